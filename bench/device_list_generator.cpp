/*
 * Makes a repeatable device list and a matching set of installed folders without random numbers:
 * everything derives from the entry or model index. The list and the folders share modelName,
 * which is what ties an installed folder to its entries.
 */
#include "device_list_generator.h"

#include <json/json.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace SdkManager::DeviceListGenerator {

namespace {

std::string modelName(int model) {
    return "model" + std::to_string(model + 1);
}

} // namespace

std::string listJson(const Shape& shape) {
    Json::Value list(Json::arrayValue);
    for (int i = 0; i < shape.entries; ++i) {
        // The first entries introduce every model; the rest add part numbers to models spread over the list.
        const int model = i < shape.models ? i : (i - shape.models) * 3 % shape.models;
        Json::Value entry(Json::objectValue);
        entry["name"] = modelName(model);
        entry["displayName"] = "Lumora Model " + std::to_string(model + 1);
        entry["group"] = "Series " + std::to_string(model % shape.groups + 1);
        // Numbered by entry, not by model, so entries that share a model still differ here.
        entry["partNumber"] = "LM-" + std::to_string(10000 + i) + "-A";
        entry["lmrInfoHash"] = "hash-" + std::to_string(model);
        entry["upcoming"] = model % 25 == 24;
        list.append(entry);
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, list);
}

void installSome(const Shape& shape, const std::string& root) {
    for (int model = 0; model < shape.models; model += 10)
        std::filesystem::create_directories(std::filesystem::path(root) / "Devices" / modelName(model));
}

void readOptions(int argc, char** argv, Shape& shape, int& runs) {
    // Arguments are read in pairs: an unknown option is skipped with its value, and a last option
    // without one is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (option == "--entries")
            shape.entries = value;
        else if (option == "--models")
            shape.models = value;
        else if (option == "--groups")
            shape.groups = value;
        else if (option == "--runs")
            runs = std::max(1, value);
    }
}

} // namespace SdkManager::DeviceListGenerator

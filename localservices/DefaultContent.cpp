#include "DefaultContent.h"

#include <cstdio>
#include <set>

namespace SdkManager::LocalServices {

namespace {

std::string sdkFile(const std::string& version) {
    return "lumora-sdk-lin-" + version + ".zip";
}

const std::vector<FontUse> pulseFonts = {{"LumoraSans-14", ""}, {"LumoraSans-20", ""}, {"FNT_DIGI_20", ""}};
const std::vector<FontUse> veraFonts = {
    {"LumoraSans-14", ""}, {"Lumora Serif 18", ""}, {"LumoraIcons-32", "fnt"}};
const std::vector<FontUse> trailFonts = {
    {"LumoraMono-16", ""}, {"LumoraSans-20", ""}, {"bitstreamVeraSans 16", ""}};
const std::vector<FontUse> ridgeFonts = {{"FNT_DIGI_12", ""}, {"FNT_DIGI_17", ""}};
const std::vector<FontUse> cadenceFonts = {{"LumoraMono-16", ""}, {"LumoraIcons-32", "fnt"}};
const std::vector<FontUse> accessoryFonts = {{"LumoraSans-14", ""}};

} // namespace

std::vector<SdkSpec> DefaultContent::sdks(int count) {
    std::vector<SdkSpec> list = {
        {"Lumora 8.2.0 Beta 1", "2025-02-03", "8.2.0.1", sdkFile("8.2.0.1")},
        {"Lumora 8.1.1", "2024-12-10", "8.1.1", sdkFile("8.1.1")},
        {"Lumora 8.0.0", "2024-09-17", "8.0.0", sdkFile("8.0.0")},
        {"Lumora 7.4.3", "2024-05-28", "7.4.3", sdkFile("7.4.3")},
    };
    if (count < static_cast<int>(list.size())) {
        list.resize(count < 0 ? 0 : count);
        return list;
    }
    for (int k = 0; static_cast<int>(list.size()) < count; ++k) {
        std::string version = "6." + std::to_string(k / 10) + "." + std::to_string(k % 10);
        char release[16];
        std::snprintf(release, sizeof release, "2023-%02d-%02d", 1 + k % 12, 1 + k % 28);
        list.push_back({"Lumora " + version, release, version, sdkFile(version)});
    }
    return list;
}

std::vector<DeviceSpec> DefaultContent::devices() {
    return {
        {"pulse2", "Lumora Pulse 2", "Wearables", "010-02001-00", false, pulseFonts},
        {"pulse2", "Lumora Pulse 2", "Wearables", "010-02001-01", false, pulseFonts},
        {"pulse9", "Lumora Pulse 9", "Wearables", "010-02009-00", false, pulseFonts},
        {"pulse10", "Lumora Pulse 10", "Wearables", "010-02010-00", false, pulseFonts},
        {"pulse11", "Lumora Pulse 11", "Wearables", "010-02011-00", true, pulseFonts},
        {"vera5", "Lumora V\xC4\x93ra 5", "Wearables", "010-02105-00", false, veraFonts},
        {"trail530", "Lumora Trail 530", "Outdoor", "010-03530-00", false, trailFonts},
        {"trail1030", "Lumora Trail 1030", "Outdoor", "010-03103-00", false, trailFonts},
        {"trail1030apac", "Lumora Trail 1030", "Outdoor", "010-03103-10", false, trailFonts},
        {"ridge", "Lumora Ridge", "Outdoor", "010-03200-00", false, ridgeFonts},
        {"cadence7", "Lumora Cadence 7", "Cycling", "010-04007-00", false, cadenceFonts},
        {"cadence7x", "Lumora Cadence 7X", "Cycling", "010-04008-00", true, cadenceFonts},
        {"indexscale", "Lumora Index Scale", "Non-LMR", "010-09001-00", false, accessoryFonts},
        {"hrmpro", "Lumora HRM Pro", "Non-LMR", "010-09002-00", true, accessoryFonts},
    };
}

std::vector<DeviceSpec> DefaultContent::bulkDevices(int count, int groups) {
    static const std::vector<std::vector<FontUse>> fontSets = {pulseFonts, trailFonts, cadenceFonts,
                                                               ridgeFonts};
    std::vector<DeviceSpec> list;
    if (groups < 1)
        groups = 1;
    int models = 0;
    for (int i = 0; i < count; ++i) {
        char partNumber[32];
        std::snprintf(partNumber, sizeof partNumber, "010-%05d-00", 10000 + i);
        DeviceSpec device;
        if (i % 20 == 19) {
            device = list.back();
        } else {
            // Groups are dealt out per model, so merged entries cannot leave a group empty.
            device.name = "model" + std::to_string(i + 1);
            device.displayName = "Lumora Model " + std::to_string(i + 1);
            device.group = "Series " + std::to_string(models++ % groups + 1);
            device.upcoming = i % 25 == 24;
            device.fonts = fontSets[i % fontSets.size()];
        }
        device.partNumber = partNumber;
        list.push_back(device);
    }
    return list;
}

bool DefaultContent::isBuiltInFont(const std::string& name) {
    static const std::set<std::string> builtIn = {
        "bitstreamVeraSans 16", "bitstreamVeraSans 21", "bitstreamVeraSans 27", "FNT_DIGI_12",
        "FNT_DIGI_17",          "FNT_DIGI_20",          "FNT_DIGI_20N",         "FNT_DIGI_32",
        "FNT_DIGI_38",          "FNT_DIGI_48",          "FNT_DIGI_62"};
    return builtIn.count(name) > 0;
}

std::vector<FontSpec> DefaultContent::fonts(const std::vector<DeviceSpec>& devices) {
    std::vector<FontSpec> list;
    std::set<std::string> seen;
    for (const DeviceSpec& device : devices) {
        for (const FontUse& use : device.fonts) {
            if (isBuiltInFont(use.name) || !seen.insert(use.name).second)
                continue;
            list.push_back({use.name, use.type.empty() ? "cft" : use.type});
        }
    }
    if (seen.insert("LumoraCondensed-24").second)
        list.push_back({"LumoraCondensed-24", "cft"});
    return list;
}

} // namespace SdkManager::LocalServices

#include "services/JsonParse.h"

#include <json/reader.h>

#include <memory>

namespace SdkManager {

bool parseJson(const std::string& text, Json::Value& root) {
    try {
        Json::CharReaderBuilder builder;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const std::exception&) {
        return false;
    }
}

std::string jsonString(const Json::Value& object, const char* name) {
    if (!object.isObject())
        return std::string();
    const Json::Value& member = object[name];
    return member.isString() ? member.asString() : std::string();
}

} // namespace SdkManager

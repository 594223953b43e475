#include "services/JsonParse.h"

#include "services/ResponseLimits.h"

#include <json/reader.h>

#include <memory>

namespace SdkManager {

bool parseJson(const std::string& text, Json::Value& root) {
    root = Json::Value();
    if (text.size() > ResponseLimits::maxJsonBytes)
        return false;
    try {
        Json::CharReaderBuilder builder;
        // The reader recurses once per level and throws past its stack limit; a low limit keeps both the
        // reader and the recursive destruction of the value far from the thread's stack size.
        // The reader counts the document itself as one level.
        builder["stackLimit"] = ResponseLimits::maxJsonDepth + 1;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        if (reader->parse(text.data(), text.data() + text.size(), &root, &errors))
            return true;
    } catch (const std::exception&) {
    }
    root = Json::Value();
    return false;
}

std::string jsonString(const Json::Value& object, const char* name) {
    if (!object.isObject())
        return std::string();
    const Json::Value& member = object[name];
    return member.isString() ? member.asString() : std::string();
}

} // namespace SdkManager

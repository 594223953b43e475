/*
 * Both readers look the member up through one helper and test its type before converting, so a
 * mismatch returns false and leaves the caller's value untouched.
 */
#include "devices/JsonFields.h"

namespace SdkManager::JsonFields {

namespace {

const Json::Value* findMember(const Json::Value& object, const char* key) {
    // Lets a number or array count as having no member, so the readers succeed with their default;
    // find would throw on it.
    if (!object.isObject())
        return nullptr;
    return object.find(key, key + std::char_traits<char>::length(key));
}

} // namespace

bool readString(const Json::Value& object, const char* key, std::string& value) {
    const Json::Value* member = findMember(object, key);
    if (!member || member->isNull()) {
        value.clear();
        return true;
    }
    if (!member->isString())
        return false;
    value = member->asString();
    return true;
}

bool readBool(const Json::Value& object, const char* key, bool& value) {
    const Json::Value* member = findMember(object, key);
    if (!member || member->isNull()) {
        value = false;
        return true;
    }
    // Nothing is coerced: 1 or "true" is refused.
    if (!member->isBool())
        return false;
    value = member->asBool();
    return true;
}

} // namespace SdkManager::JsonFields

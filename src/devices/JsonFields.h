#pragma once

#include <json/json.h>

#include <string>

// Typed reads of the members of the device and font lists and of "simulator.json" (documents are parsed with
// parseJson of the request layer).
namespace SdkManager::JsonFields {

// Reads an optional text member of an object: absent or null read as empty text. False when the member
// has another type, so the caller can skip the element instead of letting jsoncpp throw.
bool readString(const Json::Value& object, const char* key, std::string& value);

// Reads an optional boolean member: absent or null read as false. False when the member has another type.
bool readBool(const Json::Value& object, const char* key, bool& value);

} // namespace SdkManager::JsonFields

#pragma once

#include <json/value.h>

#include <string>

namespace SdkManager {

// Parses a service answer; false for anything that is not well-formed JSON. Never throws, also not for
// documents nested deeper than the parser accepts.
bool parseJson(const std::string& text, Json::Value& root);

// The member as text when it is a string; empty for a missing member, a non-string or a non-object root.
std::string jsonString(const Json::Value& object, const char* name);

} // namespace SdkManager

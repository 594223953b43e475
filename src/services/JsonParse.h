#pragma once

#include <json/value.h>

#include <string>

namespace SdkManager {

// The one way a JSON document from outside is read: false for anything that is not well-formed JSON, that
// is larger than ResponseLimits::maxJsonBytes or nested deeper than ResponseLimits::maxJsonDepth. Never
// throws. Callers still check the type of every value before reading it.
bool parseJson(const std::string& text, Json::Value& root);

// The member as text when it is a string; empty for a missing member, a non-string or a non-object root.
std::string jsonString(const Json::Value& object, const char* name);

} // namespace SdkManager

#pragma once

#include "sdk/Sdk.h"

#include <wx/string.h>

namespace SdkManager {

// The current SDK as every front end records it: the full path of its folder (with the trailing
// separator) in "current-sdk" and "current-sdk.cfg", and its version under "%s-version-from-path".
class CurrentSdk {
public:
    static wxString folderPathOf(const Sdk& sdk);
    static bool isCurrent(const Sdk& sdk);
    // False when the SDK is older than a custom download location allows and such a location is in force.
    static bool isAllowed(const Sdk& sdk);
    static void set(const Sdk& sdk);
    static void clear();
};

} // namespace SdkManager

/*
 * Records the chosen SDK in the persisted settings as a folder path and compares other SDKs with
 * that record; no state is kept here.
 */
#include "sdk/CurrentSdk.h"

#include "sdk/SdkManager.h"
#include "storage/FileSystem.h"
#include "storage/PersistedSettings.h"

namespace SdkManager {

namespace {

wxString wide(const std::string& utf8) {
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

} // namespace

wxString CurrentSdk::folderPathOf(const Sdk& sdk) {
    return sdkDirectory(wide(sdk.getFile())).GetFullPath();
}

bool CurrentSdk::isCurrent(const Sdk& sdk) {
    // A plain text comparison, so it relies on set() storing exactly what folderPathOf() builds.
    return folderPathOf(sdk) == PersistedSettings::instance().getCurrentSdk();
}

bool CurrentSdk::isAllowed(const Sdk& sdk) {
    // A version equal to the minimum counts as new enough, and the location matters only for older
    // ones.
    return !SdkManager::isTooOldForCustomLocation(sdk.getVersion()) ||
           PersistedSettings::instance().getDownloadLocation() ==
               PersistedSettings::defaultDataDirectoryPath();
}

void CurrentSdk::set(const Sdk& sdk) {
    const wxString path = folderPathOf(sdk);
    PersistedSettings& settings = PersistedSettings::instance();
    settings.setCurrentSdk(path);
    settings.setSdkVersionFromPath(path, wide(sdk.getVersion()));
}

void CurrentSdk::clear() {
    PersistedSettings::instance().setCurrentSdk(wxString());
}

} // namespace SdkManager

#include "storage/PersistedSettings.h"

#include "core/Clock.h"
#include "core/Instance.h"
#include "storage/AtomicFile.h"
#include "storage/CredentialStore.h"

#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/mstream.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <climits>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace SdkManager {

namespace {

const char* const ConfigFileName = "sdkmanager-config.ini";
const char* const LocationFileNames[] = {"sdkmanager-location.cfg", "current-sdk.cfg",
                                         "sdkmanager-download-location.cfg"};
const char* const FirstSeenFormat = "%Y-%m-%d %H:%M:%S";

const char* const KeyAgreementHash = "agreement-hash";
const char* const KeyMirror = "mirror";
const char* const KeyCurrentSdk = "current-sdk";
const char* const KeySdkUpdate = "sdk-update";
const char* const KeyDeviceUpdate = "device-update";
const char* const KeyAppUpdate = "install-sdk-updates";
const char* const KeyWizardRun = "wizard-run";
const char* const KeyDownloadLocation = "download-location";
const char* const KeyLocation = "location";
const char* const KeySslNoRevoke = "ssl-no-revoke";
const char* const KeyDeletedSdkVersion = "sdk-deleted-version";

// An older build kept its Production credentials in this file under their secret-store service names.
wxString legacyKey(CredentialStore::Credential credential) {
    return CredentialStore::serviceName(credential, LocationProduction);
}

// Keys of the four SDK facts lose every space; device keys keep theirs.
wxString sdkKey(const char* format, const wxString& name) {
    wxString key = wxString::Format(format, name);
    key.Replace(" ", "");
    return key;
}

wxString deviceKey(const char* format, const wxString& name) {
    return wxString::Format(format, name);
}

// wxStandardPaths needs an application object; tools and tests that use the core without one get the same
// answers from the places the toolkit itself would look.
bool haveStandardPaths() {
    return wxAppConsole::GetTraitsIfExists() != nullptr;
}

wxString homeDirectory() {
    if (!haveStandardPaths())
        return wxGetHomeDir();
    // The per-user data directory is a hidden folder in the home folder: its parent is the home folder.
    wxFileName directory = wxFileName::DirName(wxStandardPaths::Get().GetUserDataDir());
    directory.RemoveLastDir();
    return directory.GetPath();
}

wxString executablePath() {
    if (haveStandardPaths())
        return wxStandardPaths::Get().GetExecutablePath();
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? wxString(path, wxConvFile, static_cast<size_t>(length)) : wxString();
}

} // namespace

namespace {

Instance<PersistedSettings>& shared() {
    static Instance<PersistedSettings> holder;
    return holder;
}

} // namespace

PersistedSettings& PersistedSettings::instance() {
    return shared().get([] { return new PersistedSettings; });
}

void PersistedSettings::startOverForTests() {
    shared().startOver();
}

PersistedSettings::PersistedSettings() {
    defaultDataDirectory().Mkdir(wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    m_config = openConfig();

    std::lock_guard<std::mutex> lock(m_mutex);
    m_diskStamp = diskStamp(configFilePath().GetFullPath());
    writeLocationFileLocked(ExecutableLocationFile, executablePath());
}

PersistedSettings::~PersistedSettings() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Leaves nothing unsaved for the toolkit's own writer, which would write without reaching the disk first.
    if (m_unsaved)
        flushLocked();
    m_config.reset();
}

// ---- folders

wxFileName PersistedSettings::defaultDataDirectory() {
    wxFileName directory = wxFileName::DirName(homeDirectory());
    directory.AppendDir(".Tarvex");
    directory.AppendDir("Lumora");
    return directory;
}

wxString PersistedSettings::defaultDataDirectoryPath() {
    return defaultDataDirectory().GetFullPath();
}

wxFileName PersistedSettings::configFilePath() {
    wxFileName path = defaultDataDirectory();
    path.SetFullName(ConfigFileName);
    return path;
}

// ---- configuration access

std::unique_ptr<wxFileConfig> PersistedSettings::openConfig() {
    auto config = std::make_unique<wxFileConfig>(
        wxEmptyString, wxEmptyString, configFilePath().GetFullPath(), wxEmptyString,
        wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE, wxConvAuto());
    // Values are paths, titles and fingerprints that must read back exactly as written; a "$" in a folder
    // name must not be taken for an environment variable.
    config->SetExpandEnvVars(false);
    return config;
}

PersistedSettings::DiskStamp PersistedSettings::diskStamp(const wxString& path) {
    struct stat status {};
    if (::stat(path.fn_str(), &status) != 0)
        return {};
    return {static_cast<long long>(status.st_ino), static_cast<long long>(status.st_size),
            static_cast<long long>(status.st_mtim.tv_sec), static_cast<long long>(status.st_mtim.tv_nsec)};
}

std::unique_lock<std::mutex> PersistedSettings::lockCurrent() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Another process (the command line, a second build) may have written the file since this one last read
    // or wrote it: its values are taken in before this read or write, so a write here never puts back what
    // the other process changed. Every write replaces the file, so a new file means new content. What this
    // process could not save yet (a full disk) is kept rather than replaced.
    if (m_config && !m_unsaved) {
        const DiskStamp stamp = diskStamp(configFilePath().GetFullPath());
        if (stamp != m_diskStamp) {
            m_config = openConfig();
            m_diskStamp = stamp;
        }
    }
    return lock;
}

bool PersistedSettings::flushLocked() {
    if (!m_config)
        return false;
    // Someone may have removed the folder while the program runs; the write must not be lost for that.
    const wxFileName folder = defaultDataDirectory();
    if (!folder.DirExists())
        folder.Mkdir(wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    // The toolkit's own flush renames a file that may not have reached the disk yet; the whole text goes
    // through AtomicFile instead.
    wxMemoryOutputStream text;
    // Saving marks the configuration clean for the toolkit; m_unsaved keeps the truth.
    m_unsaved = true;
    if (!m_config->Save(text, wxConvUTF8))
        return false;
    std::string bytes(static_cast<std::size_t>(text.GetLength()), '\0');
    if (!bytes.empty())
        bytes.resize(text.CopyTo(&bytes[0], bytes.size()));
    // A failure is not logged here: on a full disk every later write would repeat it. Callers for which a
    // lost write matters (a secret that must leave the file) say so themselves.
    m_unsaved = !AtomicFile::write(configFilePath().GetFullPath(), bytes);
    if (!m_unsaved)
        m_diskStamp = diskStamp(configFilePath().GetFullPath());
    return !m_unsaved;
}

// The ".cfg" file other tools read follows only what the configuration file says, so the two never disagree:
// when the configuration cannot be written, the old value stays, in memory as on disk.
void PersistedSettings::writeWithCompanionLocked(const wxString& key, const wxString& value, int companion) {
    const bool existed = m_config->HasEntry(key);
    const wxString previous = m_config->Read(key, wxString());
    m_config->Write(key, value);
    if (flushLocked()) {
        writeLocationFileLocked(companion, value);
        return;
    }
    if (existed)
        m_config->Write(key, previous);
    else
        m_config->DeleteEntry(key, false);
}

wxString PersistedSettings::readString(const wxString& key) {
    const auto lock = lockCurrent();
    return m_config ? m_config->Read(key, wxString()) : wxString();
}

void PersistedSettings::writeString(const wxString& key, const wxString& value) {
    const auto lock = lockCurrent();
    if (!m_config)
        return;
    m_config->Write(key, value);
    flushLocked();
}

long PersistedSettings::readLong(const wxString& key, long defaultValue) {
    const auto lock = lockCurrent();
    return m_config ? m_config->ReadLong(key, defaultValue) : defaultValue;
}

void PersistedSettings::writeLong(const wxString& key, long value) {
    const auto lock = lockCurrent();
    if (!m_config)
        return;
    m_config->Write(key, value);
    flushLocked();
}

bool PersistedSettings::readBool(const wxString& key) {
    const auto lock = lockCurrent();
    return m_config ? m_config->ReadBool(key, false) : false;
}

bool PersistedSettings::removeKeys(std::initializer_list<wxString> keys) {
    const auto lock = lockCurrent();
    if (!m_config)
        return false;
    bool removed = false;
    for (const wxString& key : keys)
        removed = m_config->DeleteEntry(key, false) || removed;
    // Written at once: a removed legacy token must not stay on disk in clear text until some later write.
    // Nothing removed, nothing to write (every start asks), unless an earlier write is still owed.
    return removed || m_unsaved ? flushLocked() : true;
}

// ---- server environment and the tokens of an older build

int PersistedSettings::serverEnvironmentLocked() {
    const long production = LocationProduction;
    const long stored = m_config ? m_config->ReadLong(KeyLocation, production) : production;
    if (stored == LocationStage || stored == LocationTest)
        return static_cast<int>(stored);
    return LocationProduction;
}

int PersistedSettings::getServerEnvironment() {
    const auto lock = lockCurrent();
    return serverEnvironmentLocked();
}

void PersistedSettings::setServerEnvironment(int value) {
    writeLong(KeyLocation, value);
}

void PersistedSettings::getLegacyTokens(wxString& accessToken, wxString& refreshToken) {
    accessToken = readString(legacyKey(CredentialStore::AccessToken));
    refreshToken = readString(legacyKey(CredentialStore::RefreshToken));
}

bool PersistedSettings::deleteLegacyAccessToken() {
    return removeKeys({legacyKey(CredentialStore::AccessToken)});
}

bool PersistedSettings::deleteLegacyRefreshToken() {
    return removeKeys({legacyKey(CredentialStore::RefreshToken)});
}

bool PersistedSettings::deleteLegacyUserName() {
    return removeKeys({legacyKey(CredentialStore::UserName)});
}

void PersistedSettings::clearSignInEntries() {
    {
        const auto lock = lockCurrent();
        if (m_config) {
            m_config->DeleteEntry(KeyAgreementHash, false);
            // An older build may have left the user name here under the entry's own name.
            m_config->DeleteEntry(
                CredentialStore::serviceName(CredentialStore::UserName, serverEnvironmentLocked()), false);
            flushLocked();
        }
    }
    defaultDataDirectory().Mkdir(wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
}

// ---- preferences and facts

wxString PersistedSettings::getAgreementHash() {
    return readString(KeyAgreementHash);
}
void PersistedSettings::setAgreementHash(const wxString& value) {
    writeString(KeyAgreementHash, value);
}

wxString PersistedSettings::getMirror() {
    return readString(KeyMirror);
}
void PersistedSettings::setMirror(const wxString& value) {
    writeString(KeyMirror, value);
}

wxString PersistedSettings::getCurrentSdk() {
    return readString(KeyCurrentSdk);
}

void PersistedSettings::setCurrentSdk(const wxString& value) {
    const auto lock = lockCurrent();
    if (!m_config)
        return;
    writeWithCompanionLocked(KeyCurrentSdk, value, CurrentSdkFile);
}

wxString PersistedSettings::getDeletedSdkVersion() {
    return readString(KeyDeletedSdkVersion);
}
void PersistedSettings::setDeletedSdkVersion(const wxString& value) {
    writeString(KeyDeletedSdkVersion, value);
}

int PersistedSettings::getSdkUpdatePolicy() {
    return static_cast<int>(readLong(KeySdkUpdate, 0));
}
void PersistedSettings::setSdkUpdatePolicy(int value) {
    writeLong(KeySdkUpdate, value);
}
int PersistedSettings::getDeviceUpdatePolicy() {
    return static_cast<int>(readLong(KeyDeviceUpdate, 0));
}
void PersistedSettings::setDeviceUpdatePolicy(int value) {
    writeLong(KeyDeviceUpdate, value);
}
int PersistedSettings::getAppUpdatePolicy() {
    return static_cast<int>(readLong(KeyAppUpdate, 0));
}
void PersistedSettings::setAppUpdatePolicy(int value) {
    writeLong(KeyAppUpdate, value);
}

wxDateTime PersistedSettings::getFirstSeen(const wxString& deviceName) {
    const wxString text = readString(deviceKey("%s-first-seen", deviceName));
    wxDateTime time;
    wxString::const_iterator end;
    // The stored text is a UTC wall-clock time; it is read back as that same wall-clock time.
    if (text.empty() || !time.ParseFormat(text, FirstSeenFormat, &end) || end != text.end())
        return wxDateTime();
    return time;
}

void PersistedSettings::setFirstSeen(const wxString& deviceName) {
    setFirstSeen(std::vector<wxString>{deviceName});
}

void PersistedSettings::setFirstSeen(const std::vector<wxString>& deviceNames) {
    if (deviceNames.empty())
        return;
    const wxString now = Clock::now().Format(FirstSeenFormat, wxDateTime::UTC);
    const auto lock = lockCurrent();
    if (!m_config)
        return;
    for (const wxString& name : deviceNames)
        m_config->Write(deviceKey("%s-first-seen", name), now);
    flushLocked();
}

wxString PersistedSettings::getDeviceHash(const wxString& deviceName) {
    return readString(deviceKey("%s-hash", deviceName));
}

void PersistedSettings::setDeviceHash(const wxString& deviceName, const wxString& hash) {
    writeString(deviceKey("%s-hash", deviceName), hash);
}

bool PersistedSettings::getWizardRun() {
    return readBool(KeyWizardRun);
}

void PersistedSettings::setWizardRun() {
    const auto lock = lockCurrent();
    if (!m_config)
        return;
    m_config->Write(KeyWizardRun, true);
    flushLocked();
}

wxString PersistedSettings::getDownloadLocation() {
    const auto lock = lockCurrent();
    const wxString fallback = defaultDataDirectoryPath();
    return m_config ? m_config->Read(KeyDownloadLocation, fallback) : fallback;
}

void PersistedSettings::setDownloadLocation(const wxString& value) {
    const auto lock = lockCurrent();
    if (!m_config)
        return;
    writeWithCompanionLocked(KeyDownloadLocation, value, DownloadLocationFile);
}

wxString PersistedSettings::getSdkRelease(const wxString& name) {
    return readString(sdkKey("%s-release", name));
}
wxString PersistedSettings::getSdkTitle(const wxString& name) {
    return readString(sdkKey("%s-title", name));
}
wxString PersistedSettings::getSdkVersion(const wxString& name) {
    return readString(sdkKey("%s-version", name));
}

wxString PersistedSettings::getSdkVersionFromPath(const wxString& path) {
    return readString(sdkKey("%s-version-from-path", path));
}

void PersistedSettings::setSdkRelease(const wxString& name, const wxString& value) {
    writeString(sdkKey("%s-release", name), value);
}

void PersistedSettings::setSdkTitle(const wxString& name, const wxString& value) {
    writeString(sdkKey("%s-title", name), value);
}

void PersistedSettings::setSdkVersion(const wxString& name, const wxString& value) {
    writeString(sdkKey("%s-version", name), value);
}

void PersistedSettings::setSdkVersionFromPath(const wxString& path, const wxString& value) {
    writeString(sdkKey("%s-version-from-path", path), value);
}

void PersistedSettings::deleteSdkInfo(const wxString& name) {
    removeKeys({sdkKey("%s-release", name), sdkKey("%s-title", name), sdkKey("%s-version", name)});
}

bool PersistedSettings::getSslNoRevoke() {
    return readBool(KeySslNoRevoke);
}

// ---- the ".cfg" files

bool PersistedSettings::writeLocationFile(int which, const wxString& text) {
    const auto lock = lockCurrent();
    return writeLocationFileLocked(which, text);
}

bool PersistedSettings::writeLocationFileLocked(int which, const wxString& text) {
    if (which < ExecutableLocationFile || which > DownloadLocationFile)
        return false;
    wxFileName path = configFilePath();
    path.SetFullName(LocationFileNames[which]);
    // Read by other tools: exactly the text in UTF-8, no line end.
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const std::string bytes(utf8.data(), utf8.length());
    // A file that already says so is left alone: every start writes the program's place, and a write that
    // must reach the disk costs the start a wait for it.
    std::ifstream current(std::string(path.GetFullPath().fn_str()), std::ios::binary);
    std::string stored(bytes.size() + 1, '\0');
    if (current && !current.read(&stored[0], static_cast<std::streamsize>(stored.size())) &&
        static_cast<std::size_t>(current.gcount()) == bytes.size() &&
        stored.compare(0, bytes.size(), bytes) == 0)
        return true;
    return AtomicFile::write(path.GetFullPath(), bytes);
}

} // namespace SdkManager

#pragma once

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/string.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

class wxFileConfig;

namespace SdkManager {

// Stored values of the "location" key.
enum ServerLocationValue : int {
    LocationProduction = 0,
    LocationStage = 604127,
    LocationTest = 1862049375,
};

// The configuration file and the three ".cfg" files: what is kept between runs, except the credentials,
// which live in the secret store (CredentialStore) and are never written here or logged. Safe to use from
// any thread: the file configuration is not, so every access to it (and to the ".cfg" files written with
// it) holds m_mutex.
class PersistedSettings {
public:
    static PersistedSettings& instance();
    // Tests only: the next instance() is a new object, as in a new process (see core/Instance.h).
    static void startOverForTests();
    virtual ~PersistedSettings();

    // Tokens an older build kept in the configuration file. A removal returns false when the file could not
    // be written: the secret is then still on disk.
    void getLegacyTokens(wxString& accessToken, wxString& refreshToken);
    bool deleteLegacyAccessToken();
    bool deleteLegacyRefreshToken();
    bool deleteLegacyUserName();

    // One of the three ServerLocationValue values: anything else stored (or nothing) reads as Production.
    int getServerEnvironment();
    void setServerEnvironment(int value);
    wxString getAgreementHash();
    void setAgreementHash(const wxString& value);
    // The address of a mirror of the catalogue and archives (Preferences); empty for the maker's own.
    wxString getMirror();
    void setMirror(const wxString& value);
    wxString getCurrentSdk();
    void setCurrentSdk(const wxString& value);
    int getSdkUpdatePolicy();
    void setSdkUpdatePolicy(int value);
    int getDeviceUpdatePolicy();
    void setDeviceUpdatePolicy(int value);
    int getAppUpdatePolicy();
    void setAppUpdatePolicy(int value);
    wxDateTime getFirstSeen(const wxString& deviceName);
    void setFirstSeen(const wxString& deviceName);
    // Stores the same time for every device in one write of the file: a new list names thousands at once.
    void setFirstSeen(const std::vector<wxString>& deviceNames);
    wxString getDeviceHash(const wxString& deviceName);
    void setDeviceHash(const wxString& deviceName, const wxString& hash);
    bool getWizardRun();
    void setWizardRun();
    wxString getDownloadLocation();
    void setDownloadLocation(const wxString& value);
    wxString getSdkRelease(const wxString& name);
    wxString getSdkTitle(const wxString& name);
    wxString getSdkVersion(const wxString& name);
    wxString getSdkVersionFromPath(const wxString& path);
    // "sdk-deleted-version": the newest SDK version the user deleted (empty when none); the automatic SDK
    // policy does not download that version or an older one again.
    wxString getDeletedSdkVersion();
    void setDeletedSdkVersion(const wxString& value);
    void setSdkRelease(const wxString& name, const wxString& value);
    void setSdkTitle(const wxString& name, const wxString& value);
    void setSdkVersion(const wxString& name, const wxString& value);
    void setSdkVersionFromPath(const wxString& path, const wxString& value);
    void deleteSdkInfo(const wxString& name);
    bool getSslNoRevoke();

    // Log-out's share of this file: the agreement fingerprint, so that the next sign-in is asked to accept
    // the agreement again, and a user name an older build left here for the current environment. Recreates
    // the data folder if it is gone.
    void clearSignInEntries();

    enum LocationFile { ExecutableLocationFile = 0, CurrentSdkFile = 1, DownloadLocationFile = 2 };
    // Replaces the file as a whole; false (the file as it was, or none) when it cannot be written.
    bool writeLocationFile(int which, const wxString& text);

    // "~/.Tarvex/Lumora/" and its configuration file.
    static wxFileName defaultDataDirectory();
    static wxString defaultDataDirectoryPath(); // full path with its trailing separator
    static wxFileName configFilePath();

private:
    PersistedSettings();
    PersistedSettings(const PersistedSettings&) = delete;
    PersistedSettings& operator=(const PersistedSettings&) = delete;

    // Each takes the lock. Writes and removals reach the disk at once; a write that fails keeps the file as
    // it was and the value in memory, and the next write tries again with everything.
    wxString readString(const wxString& key);
    void writeString(const wxString& key, const wxString& value);
    long readLong(const wxString& key, long defaultValue);
    void writeLong(const wxString& key, long value);
    bool readBool(const wxString& key);
    bool removeKeys(std::initializer_list<wxString> keys);

    // The file's identity, size and change time: what tells this process that another one wrote it.
    using DiskStamp = std::array<long long, 4>;
    static DiskStamp diskStamp(const wxString& path);
    static std::unique_ptr<wxFileConfig> openConfig();
    // Holds the settings lock, with the file's newest content in memory.
    std::unique_lock<std::mutex> lockCurrent();

    int serverEnvironmentLocked();
    // The whole configuration, written atomically; false when the file is unchanged.
    bool flushLocked();
    bool writeLocationFileLocked(int which, const wxString& text);
    void writeWithCompanionLocked(const wxString& key, const wxString& value, int companion);

    std::mutex m_mutex; // the file configuration is not safe for concurrent use
    std::unique_ptr<wxFileConfig> m_config;
    // The last write of the configuration file failed: what is in memory is not on disk yet.
    bool m_unsaved = false;
    DiskStamp m_diskStamp{};
};

} // namespace SdkManager

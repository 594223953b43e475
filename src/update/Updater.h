#pragma once

#include "core/ErrorCode.h"
#include "update/UpdateSignature.h"

#include <wx/filename.h>
#include <wx/string.h>

#include <chrono>
#include <memory>
#include <string>

namespace SdkManager {

// Keeps the program itself up to date: finds a newer build in the manifest of the download site, stages its
// archive in the folder "new" beside the installation, and after the restart replaces the installation with
// it. A build configured with an update key installs a staged archive only when its detached signature checks
// against that key; the check runs when the archive is downloaded and again right before it is installed. A
// build without a key installs what the download site offers, which outside the local profile is reached
// over https only.
class Updater {
public:
    // The running program's installation and the update key this build was configured with.
    Updater();
    // The installation of the given executable (normally ".../bin/sdkmanager"), trusting the given key.
    Updater(const wxString& executablePath, UpdateSignature signature);

    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Checks the manifest on a detached worker; queues EVT_APP_UPDATE_AVAILABLE when a newer build is
    // offered.
    void checkForAppUpdates();
    // The same check on the calling thread; true when it announced a newer build.
    bool checkManifest();
    // The archive name of a manifest that offers a build newer than this one; empty for anything else.
    static std::string newerBuildArchive(const std::string& manifestBody);

    // Downloads the announced archive into the staging folder (user-interface thread, blocking); with a key,
    // also its signature, and checks it. A failed transfer is reported to the user here and leaves nothing
    // behind; a build that fails the signature check comes back as UpdateSignatureInvalid, also with nothing
    // left behind, for the caller to report.
    ErrorCode downloadSdkManager();

    // Success when a staging folder exists, otherwise NoPendingUpdate.
    ErrorCode hasPendingUpdate() const;
    // Replaces the installation from the staged archive; removes the staging folder whatever happens.
    ErrorCode installUpdate();
    // Deletes the executable an earlier installation moved aside.
    void removeOldExecutable();

    // The archive named by the last manifest that announced a newer build.
    std::string updateFile() const;

    wxFileName installDirectory() const;
    wxFileName updateDirectory() const;
    wxString oldExecutablePath() const;
    wxString installedExecutablePath() const;
    wxString sharedDataDirectory() const;
    // Where the signature of an archive is kept in the staging folder: hidden, so it is not counted as a
    // build.
    static wxString stagedSignatureName(const wxString& archiveName);

    // The pause after an installation, which keeps the update window up long enough to be read.
    void setInstallPause(std::chrono::milliseconds pause) { m_installPause = pause; }

private:
    struct Announcement;
    static bool checkManifestInto(Announcement& announcement);

    bool moveExecutableAside();
    void restoreExecutable();
    bool moveSharedDataAside(const wxString& backup);
    void restoreSharedData(const wxString& backup);
    ErrorCode verifyStagedArchive(const wxString& archive) const;
    void removeUpdateDirectory() const;

    wxString m_executablePath;
    UpdateSignature m_signature;
    std::chrono::milliseconds m_installPause{4000};
    // Shared with the manifest worker, which may outlive this object.
    std::shared_ptr<Announcement> m_updateFile;
};

} // namespace SdkManager

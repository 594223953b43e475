#include "update/Updater.h"

#include "core/Events.h"
#include "core/UiBridge.h"
#include "core/VersionNumber.h"
#include "services/JsonParse.h"
#include "services/WebRequest.h"
#include "storage/FileSystem.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <json/value.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace SdkManager {

struct Updater::Announcement {
    std::mutex mutex;
    std::string updateFile;
};

namespace {

const char* const ExecutableName = "sdkmanager";
const char* const OldExecutableName = "old_executable";
const char* const StagingFolderName = "new";
// Where the shared data waits in the staging folder until the new build is in place.
const char* const SharedDataBackupName = ".previous-shared-data";

fs::path toPath(const wxString& path) {
    return fs::path(path.utf8_string());
}

void showError(const wxString& message) {
    UiBridge::get().queueMessage(message, UiBridge::DialogKind::Error);
}

// Regular files directly inside the folder: hidden ones, folders and symbolic links do not count.
std::vector<wxString> stagedFiles(const wxString& directory) {
    std::vector<wxString> files;
    std::error_code error;
    for (fs::directory_iterator it(toPath(directory), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code statusError;
        if (name.empty() || name[0] == '.' ||
            it->symlink_status(statusError).type() != fs::file_type::regular)
            continue;
        files.push_back(wxString::FromUTF8(it->path().string()));
    }
    return files;
}

// A build is laid out like the installation; one without the program would leave nothing to start.
bool archiveHoldsExecutable(const wxString& archive) {
    wxFileInputStream file(archive);
    if (!file.IsOk())
        return false;
    wxZipInputStream zip(file);
    const wxString wanted = wxString("bin/") + ExecutableName;
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry; entry.reset(zip.GetNextEntry())) {
        if (!entry->IsDir() && entry->GetInternalName() == wanted)
            return true;
    }
    return false;
}

} // namespace

Updater::Updater() : Updater(wxStandardPaths::Get().GetExecutablePath(), UpdateSignature::configured()) {}

Updater::Updater(const wxString& executablePath, UpdateSignature signature)
    : m_executablePath(executablePath), m_signature(signature),
      m_updateFile(std::make_shared<Announcement>()) {
    removeOldExecutable();
}

wxFileName Updater::installDirectory() const {
    wxFileName directory = wxFileName::DirName(wxFileName(m_executablePath).GetPath());
    directory.RemoveLastDir();
    return directory;
}

wxFileName Updater::updateDirectory() const {
    wxFileName directory = installDirectory();
    directory.AppendDir(StagingFolderName);
    return directory;
}

wxString Updater::oldExecutablePath() const {
    return wxFileName(wxFileName(m_executablePath).GetPath(), OldExecutableName).GetFullPath();
}

wxString Updater::installedExecutablePath() const {
    wxFileName executable(installDirectory().GetPath(), ExecutableName);
    executable.AppendDir("bin");
    return executable.GetFullPath();
}

wxString Updater::sharedDataDirectory() const {
    wxFileName directory = installDirectory();
    directory.AppendDir("share");
    directory.AppendDir(ExecutableName);
    return directory.GetPath();
}

wxString Updater::stagedSignatureName(const wxString& archiveName) {
    return "." + archiveName + ".sig";
}

std::string Updater::updateFile() const {
    std::lock_guard<std::mutex> lock(m_updateFile->mutex);
    return m_updateFile->updateFile;
}

std::string Updater::newerBuildArchive(const std::string& manifestBody) {
    // A manifest that cannot be read announces nothing.
    Json::Value manifest;
    if (!parseJson(manifestBody, manifest) || !manifest.isObject())
        return {};
    const Json::Value& version = manifest["version"];
    const Json::Value& archive = manifest["linux"];
    if (!version.isString() || !isNewerThanCurrent(version.asString()) || !archive.isString())
        return {};
    // The name becomes a file in the staging folder, where hidden files are not builds.
    const std::string name = archive.asString();
    if (name.empty() || name[0] == '.' || !isPlainFileName(wxString::FromUTF8(name)))
        return {};
    return name;
}

bool Updater::checkManifestInto(Announcement& announcement) {
    WebRequest request;
    request.getSdkManagerManifest();
    if (!request.isSuccess())
        return false;
    const std::string archive = Updater::newerBuildArchive(request.responseBody());
    if (archive.empty())
        return false;
    {
        std::lock_guard<std::mutex> lock(announcement.mutex);
        announcement.updateFile = archive;
    }
    queueToApp(new wxThreadEvent(EVT_APP_UPDATE_AVAILABLE, 0));
    return true;
}

bool Updater::checkManifest() {
    return checkManifestInto(*m_updateFile);
}

void Updater::checkForAppUpdates() {
    std::thread([announcement = m_updateFile] { checkManifestInto(*announcement); }).detach();
}

ErrorCode Updater::downloadSdkManager() {
    const std::string file = updateFile();
    if (file.empty())
        return NoPendingUpdate;

    const wxString name = wxString::FromUTF8(file);
    const wxString archive = wxFileName(updateDirectory().GetPath(), name).GetFullPath();
    const wxString signature =
        wxFileName(updateDirectory().GetPath(), stagedSignatureName(name)).GetFullPath();

    ErrorCode status;
    {
        WebRequest request;
        request.downloadSdkManagerArchive(name, archive);
        status = request.errorCode();
    }
    // A build without a key takes what the download site offers (over https only, outside the local
    // profile); a build with a key takes only what that key signed.
    if (status.isSuccess() && m_signature.hasKey()) {
        WebRequest request;
        request.downloadSdkManagerArchive(name + ".sig", signature);
        status = request.errorCode();
        // The site has no signature for this build: it is not one to install.
        if (status.category() == ErrorCategory::Http && status.code() == 404)
            status = UpdateSignatureInvalid;
        if (status.isSuccess() && !m_signature.verify(archive, signature))
            status = UpdateSignatureInvalid;
    }
    if (status.isSuccess())
        return status;

    std::error_code ignored;
    fs::remove(toPath(archive), ignored);
    fs::remove(toPath(signature), ignored);
    // Removes the folder only when it is one and nothing else is in it.
    ::rmdir(updateDirectory().GetPath().fn_str());

    if (status == ErrorCode(FileWriteFailed))
        showError(
            _("Unable to write the update file. Please make sure the folder containing the executable is "
              "writable before trying again."));
    else if (status != ErrorCode(UpdateSignatureInvalid))
        showError(wxString::Format(_("Unable to write the update file. Error %u."), status.value()));
    return status;
}

ErrorCode Updater::hasPendingUpdate() const {
    if (wxFileName::DirExists(updateDirectory().GetPath()))
        return ErrorCode();
    return NoPendingUpdate;
}

ErrorCode Updater::verifyStagedArchive(const wxString& archive) const {
    const wxFileName archiveName(archive);
    const wxString signature =
        wxFileName(archiveName.GetPath(), stagedSignatureName(archiveName.GetFullName())).GetFullPath();
    if (m_signature.hasKey() && !m_signature.verify(archive, signature))
        return UpdateSignatureInvalid;
    if (!archiveHoldsExecutable(archive))
        return NoPendingUpdate;
    return ErrorCode();
}

ErrorCode Updater::installUpdate() {
    ErrorCode result = NoPendingUpdate;
    const wxString staging = updateDirectory().GetPath();
    if (!wxFileName::DirExists(staging))
        return result;

    const std::vector<wxString> files = stagedFiles(staging);
    if (files.size() == 1) {
        // The staged files could have changed since the download: check them again before touching anything.
        const ErrorCode verified = verifyStagedArchive(files.front());
        if (!verified.isSuccess()) {
            result = verified;
        } else if (moveExecutableAside()) {
            const wxString sharedDataBackup = wxFileName(staging, SharedDataBackupName).GetFullPath();
            const bool sharedDataMoved = moveSharedDataAside(sharedDataBackup);
            {
                // Quiet: the failure is reported once, by the update window, in the program's words.
                wxLogNull quiet;
                result = extractZip(files.front(), installDirectory().GetPath());
            }
            if (result.isSuccess()) {
                std::error_code ignored;
                fs::permissions(toPath(installedExecutablePath()),
                                fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec,
                                fs::perm_options::replace, ignored);
            } else {
                restoreExecutable();
                if (sharedDataMoved)
                    restoreSharedData(sharedDataBackup);
            }
        }
    }

    removeUpdateDirectory();
    std::this_thread::sleep_for(m_installPause);
    return result;
}

bool Updater::moveExecutableAside() {
    std::error_code error;
    fs::rename(toPath(m_executablePath), toPath(oldExecutablePath()), error);
    return !error;
}

void Updater::restoreExecutable() {
    std::error_code ignored;
    fs::rename(toPath(oldExecutablePath()), toPath(m_executablePath), ignored);
}

// The old build's shared data is kept until the new build is unpacked, so a failed unpacking can put it back.
bool Updater::moveSharedDataAside(const wxString& backup) {
    const wxString shared = sharedDataDirectory();
    if (!wxFileName::DirExists(shared))
        return false;
    std::error_code error;
    fs::rename(toPath(shared), toPath(backup), error);
    if (!error)
        return true;
    // It cannot be moved (another file system): make room for the new build's copy as before.
    deleteDirectoryContents(shared, wxArrayString());
    fs::remove(toPath(shared), error);
    return false;
}

void Updater::restoreSharedData(const wxString& backup) {
    const wxString shared = sharedDataDirectory();
    std::error_code ignored;
    // Whatever the failed unpacking left there belongs to neither build.
    fs::remove_all(toPath(shared), ignored);
    fs::rename(toPath(backup), toPath(shared), ignored);
}

void Updater::removeUpdateDirectory() const {
    const wxString staging = updateDirectory().GetPath();
    deleteDirectoryContents(staging, wxArrayString());
    ::rmdir(staging.fn_str());
}

void Updater::removeOldExecutable() {
    std::error_code ignored;
    const fs::path old = toPath(oldExecutablePath());
    if (fs::is_regular_file(fs::symlink_status(old, ignored)))
        fs::remove(old, ignored);
}

} // namespace SdkManager

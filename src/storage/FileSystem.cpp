/*
 * Composes the paths of the data folders, checks single names and empties folders. The path
 * functions create nothing; deviceDirectory and sdkDirectory ask the settings for the download
 * location on each call, so they follow a change of it. Emptying a folder takes two steps: a
 * traversal that spares the excluded paths, then the removal of the folders it collected.
 */
#include "storage/FileSystem.h"

#include "storage/DeleteTraverser.h"
#include "storage/PersistedSettings.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace SdkManager {

namespace {

wxFileName subdirectory(const wxString& root, const wxString& name) {
    // DirName takes the whole text as a folder, with or without a final separator: "/data" and
    // "Sdks" give "/data/Sdks/".
    wxFileName directory = wxFileName::DirName(root);
    directory.AppendDir(name);
    return directory;
}

} // namespace

wxFileName devicesDirectory(const wxString& root) {
    return subdirectory(root, "Devices");
}
wxFileName sdksDirectory(const wxString& root) {
    return subdirectory(root, "Sdks");
}
wxFileName fontsDirectory(const wxString& root) {
    return subdirectory(root, "Fonts");
}

wxFileName deviceDirectory(const wxString& deviceName) {
    wxFileName directory = devicesDirectory(PersistedSettings::instance().getDownloadLocation());
    directory.AppendDir(deviceName);
    return directory;
}

wxFileName sdkDirectory(const wxString& archiveFileName) {
    wxFileName directory = sdksDirectory(PersistedSettings::instance().getDownloadLocation());
    // Searches from the end, so only the last extension goes: "sdk-4.1.0.zip" gives "sdk-4.1.0".
    const int dot = archiveFileName.Find('.', true);
    directory.AppendDir(dot == wxNOT_FOUND ? archiveFileName : archiveFileName.Left(dot));
    return directory;
}

wxFileName resourcesDirectory() {
    // A run from the build folder, and the tests, name their own resources folder; an installation is found
    // from the prefix of the running executable.
    wxString overridden;
    if (wxGetEnv("SDKMANAGER_RESOURCES_DIR", &overridden) && !overridden.empty())
        return wxFileName::DirName(overridden);
    return wxFileName::DirName(wxStandardPaths::Get().GetResourcesDir());
}

bool isPlainFileName(const wxString& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (wxUniChar c : name) {
        // A "/" would lead into another folder, and a null character would end the name early in
        // system calls.
        if (c == '/' || c == '\0')
            return false;
    }
    return true;
}

void deleteDirectoryContents(const wxString& root, const wxArrayString& excluded) {
    if (!wxDir::Exists(root))
        return;
    wxDir directory(root);
    if (!directory.IsOpened())
        return;

    const wxString rootPath = wxFileName::DirName(root).GetFullPath();
    wxArrayString excludedPaths;
    for (const wxString& name : excluded) {
        // Parsed as a file name, so the result has no final separator: "keep" below "/data"
        // becomes "/data/keep".
        wxFileName path(name);
        path.MakeAbsolute(rootPath);
        excludedPaths.Add(path.GetFullPath());
    }

    DeleteTraverser traverser(excludedPaths);
    // Links are never followed: a link to a folder elsewhere is removed, not what it points to.
    directory.Traverse(traverser, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW);
    // wxRmdir removes only empty folders: inner ones must go before those around them, and a
    // folder still holding something excluded stays.
    for (const wxString& path : traverser.directoriesDeepestFirst())
        wxRmdir(path);
}

} // namespace SdkManager

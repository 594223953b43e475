#include "storage/FileSystem.h"

#include "core/UiBridge.h"
#include "storage/PersistedSettings.h"

#include <wx/filefn.h>
#include <wx/intl.h>

#include <sys/stat.h>
#include <vector>

namespace SdkManager {

namespace {

// One data folder on its way from the current download location to the new one.
struct FolderMove {
    wxString from;
    wxString to;
    wxString setAside; // what stood at "to" before, kept until the whole move has succeeded
    bool moved = false;
};

bool lstatPath(const wxString& path, struct stat& info) {
    return ::lstat(path.fn_str(), &info) == 0;
}

bool exists(const wxString& path) {
    struct stat info;
    return lstatPath(path, info);
}

bool sameFolder(const wxString& first, const wxString& second) {
    struct stat a;
    struct stat b;
    return ::stat(first.fn_str(), &a) == 0 && ::stat(second.fn_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// A free name beside the folder, on the same file system, so that setting it aside is a plain rename.
wxString setAsideName(const wxString& folder) {
    const wxString base = folder + ".replaced";
    wxString candidate = base;
    for (int n = 2; exists(candidate); ++n)
        candidate = wxString::Format("%s-%d", base, n);
    return candidate;
}

wxString withoutTrailingSeparator(const wxFileName& directory) {
    return directory.GetPath();
}

// Moves one folder. Whatever stood at the target is set aside first, not deleted: if this or a later move
// fails, everything can be put back as it was.
bool moveFolder(FolderMove& move) {
    if (!exists(move.from))
        return false;
    if (exists(move.to)) {
        // The new location already is the current one (another spelling of the same folder): nothing to do.
        if (sameFolder(move.from, move.to))
            return true;
        const wxString aside = setAsideName(move.to);
        if (!wxRenameFile(move.to, aside, false))
            return false;
        move.setAside = aside;
    }
    if (!wxRenameFile(move.from, move.to, true)) {
        if (!move.setAside.empty() && wxRenameFile(move.setAside, move.to, false))
            move.setAside.clear();
        return false;
    }
    move.moved = true;
    return true;
}

void rollBack(std::vector<FolderMove>& moves) {
    for (FolderMove& move : moves) {
        if (move.moved && wxRenameFile(move.to, move.from, true))
            move.moved = false;
        // The replaced folder goes back only where its place is free again; otherwise it stays set aside.
        if (!move.moved && !move.setAside.empty() && !exists(move.to) &&
            wxRenameFile(move.setAside, move.to, false))
            move.setAside.clear();
    }
}

} // namespace

ErrorCode moveDownloadLocation(const wxString& newLocation, ErrorCode& status) {
    status.reset();
    const wxString current = PersistedSettings::instance().getDownloadLocation();
    using FolderFunction = wxFileName (*)(const wxString&);
    const FolderFunction folders[] = {devicesDirectory, sdksDirectory, fontsDirectory};

    std::vector<FolderMove> moves;
    for (FolderFunction folder : folders) {
        FolderMove move;
        move.from = withoutTrailingSeparator(folder(current));
        move.to = withoutTrailingSeparator(folder(newLocation));
        const bool moved = moveFolder(move);
        moves.push_back(move);
        if (!moved) {
            status = MoveFailed;
            break;
        }
    }

    if (!status.isSuccess()) {
        const wxString message =
            wxString::Format(
                _("Could not move files to their new location. Restoring moved files to their previous "
                  "location. Error code: %d"),
                static_cast<int>(status.value())) +
            _("\nTry closing Visual Studio Code and try again.");
        UiBridge::get().queueMessage(message, UiBridge::DialogKind::Error);
        rollBack(moves);
        return status;
    }

    // The user agreed to replace what stood at the new location; only now that everything has moved is it
    // gone.
    for (const FolderMove& move : moves) {
        struct stat info;
        if (move.setAside.empty() || !lstatPath(move.setAside, info))
            continue;
        if (S_ISDIR(info.st_mode)) {
            deleteDirectoryContents(move.setAside, wxArrayString());
            wxRmdir(move.setAside);
        } else {
            // A link is removed itself; what it points to was never part of the download location.
            wxRemoveFile(move.setAside);
        }
    }
    return status;
}

} // namespace SdkManager

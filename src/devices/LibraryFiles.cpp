/*
 * Loads files into memory under a size limit and creates folders, with false as the only sign of
 * failure.
 */
#include "devices/LibraryFiles.h"

#include <wx/ffile.h>
#include <wx/filename.h>

namespace SdkManager::LibraryFiles {

bool readWholeFile(const wxString& path, std::string& content, std::size_t maxBytes) {
    wxFFile file;
    if (!wxFileName::FileExists(path) || !file.Open(path, "rb"))
        return false;
    content.clear();
    char buffer[65536];
    while (!file.Eof()) {
        const size_t count = file.Read(buffer, sizeof buffer);
        if (file.Error())
            return false;
        content.append(buffer, count);
        // Checked after each 64 KiB chunk, so content outgrows maxBytes by at most one chunk
        // before it is emptied; exactly maxBytes still passes.
        if (content.size() > maxBytes) {
            content.clear();
            return false;
        }
        if (count == 0)
            break;
    }
    return true;
}

bool ensureDirectory(const wxString& path) {
    return wxFileName::DirExists(path) || wxFileName::Mkdir(path, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
}

} // namespace SdkManager::LibraryFiles

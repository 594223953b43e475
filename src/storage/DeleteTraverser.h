#pragma once

#include <wx/arrstr.h>
#include <wx/dir.h>

namespace SdkManager {

// Walks a tree for deleteDirectoryContents: removes every file on the way (a symbolic link is removed as
// a file, never followed) and remembers the folders, which can only be removed once they are empty.
class DeleteTraverser : public wxDirTraverser {
public:
    // excludedPaths: full paths that are kept, with everything below them.
    explicit DeleteTraverser(const wxArrayString& excludedPaths);

    wxDirTraverseResult OnFile(const wxString& path) override;
    wxDirTraverseResult OnDir(const wxString& path) override;

    // The folders seen, not excluded, children before their parents.
    wxArrayString directoriesDeepestFirst() const;

private:
    bool isExcluded(const wxString& path) const;

    wxArrayString m_excluded;
    wxArrayString m_directories;
};

} // namespace SdkManager

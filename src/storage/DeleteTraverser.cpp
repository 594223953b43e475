#include "storage/DeleteTraverser.h"

#include <wx/filefn.h>
#include <wx/filename.h>

namespace SdkManager {

DeleteTraverser::DeleteTraverser(const wxArrayString& excludedPaths) {
    const wxString separator = wxFileName::GetPathSeparator();
    for (wxString path : excludedPaths) {
        if (path.length() > 1 && path.EndsWith(separator))
            path.RemoveLast();
        m_excluded.Add(path);
    }
}

bool DeleteTraverser::isExcluded(const wxString& path) const {
    // The excluded path itself or anything below it; "keep" does not protect a sibling named "keeper".
    const wxChar separator = wxFileName::GetPathSeparator();
    for (const wxString& excluded : m_excluded) {
        if (path == excluded)
            return true;
        if (path.length() > excluded.length() && path.StartsWith(excluded) &&
            (path[excluded.length()] == separator || excluded.EndsWith(wxString(separator))))
            return true;
    }
    return false;
}

wxDirTraverseResult DeleteTraverser::OnFile(const wxString& path) {
    if (!isExcluded(path))
        wxRemoveFile(path);
    return wxDIR_CONTINUE;
}

wxDirTraverseResult DeleteTraverser::OnDir(const wxString& path) {
    // Excluded folders are still entered: only what lies below an excluded path is kept.
    if (!isExcluded(path))
        m_directories.Add(path);
    return wxDIR_CONTINUE;
}

wxArrayString DeleteTraverser::directoriesDeepestFirst() const {
    // A child's path sorts after its parent's, so descending order removes children first.
    wxArrayString sorted = m_directories;
    sorted.Sort(true);
    return sorted;
}

} // namespace SdkManager

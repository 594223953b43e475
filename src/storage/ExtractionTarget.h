#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace SdkManager {

// The destination folder of one extraction, shared by its threads: makes the folders and creates the
// files of entries below it, and remembers which entry made what, so that everything the entries after a
// failing one made can be taken away again.
//
// Nothing is written through a link: a link standing where a folder or a file of the archive goes is
// replaced, never followed (links above the destination are the user's business and are followed).
// Folders are made with permissions 0777 and files with 0666 before the umask; a file replaces an
// existing file.
class ExtractionTarget {
public:
    explicit ExtractionTarget(std::string destination);

    // Paths are relative, "/" between components, "" for the destination itself. They are kept as given:
    // what they view must outlive the target.

    // Makes the folder with all missing parents. False when something else stands in the way.
    bool makeFolder(std::string_view relative, size_t entry);
    // Creates the file in its folder, which must exist; the descriptor, or -1.
    int createFile(std::string_view relative, size_t entry);
    // Removes the files, and the folders left empty, that entries after this one made; relativeOf gives the
    // path an entry's file was created under.
    void removeMadeAfter(size_t entry, const std::function<std::string_view(size_t entry)>& relativeOf);

private:
    bool makeFolderLocked(std::string_view relative, size_t entry);
    std::string absolute(std::string_view relative) const;
    bool makeDestination();

    const std::string m_destination; // with its trailing "/"
    std::mutex m_mutex;
    bool m_destinationMade = false;
    std::unordered_set<std::string_view> m_folders; // known to be real folders
    std::vector<size_t> m_madeFiles;                // the entries whose file this extraction created
    std::vector<std::pair<size_t, std::string_view>> m_madeDirs; // the same, for folders
};

} // namespace SdkManager

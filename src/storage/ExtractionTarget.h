#pragma once

#include <cstddef>
#include <mutex>
#include <string>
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

    // Makes the folder (relative, "/" between components, "" for the destination itself) with all
    // missing parents. False when something else stands in the way.
    bool makeFolder(const std::string& relative, size_t entry);
    // Creates the file in its folder, which must exist; the descriptor, or -1.
    int createFile(const std::string& relative, size_t entry);
    // Removes the files, and the folders left empty, that entries after this one made.
    void removeMadeAfter(size_t entry);

private:
    bool makeFolderLocked(const std::string& relative, size_t entry);
    bool makeDestination();

    const std::string m_destination; // with its trailing "/"
    std::mutex m_mutex;
    bool m_destinationMade = false;
    std::unordered_set<std::string> m_folders;              // known to be real folders
    std::vector<std::pair<size_t, std::string>> m_made;     // (entry, relative path) made by this extraction
    std::vector<std::pair<size_t, std::string>> m_madeDirs; // the same, for folders
};

} // namespace SdkManager

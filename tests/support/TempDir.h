#pragma once

#include <set>
#include <string>

namespace SdkManager::Testing {

// A fresh folder under the temporary directory, removed with everything in it at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

private:
    std::string m_path;
};

// The home of the running case: HOME (and the XDG folders) point at an empty folder of its own, so the
// settings, read from there, start from nothing. The unit and command-line test programs give every case a
// new one before it starts (TestMain); elsewhere the first call makes one for the rest of the process.
const std::string& isolateHome();
// Points HOME at a new empty folder from now on; the one before is removed.
const std::string& startNewHome();

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
bool pathExists(const std::string& path);
// Every path below the root, relative, folders with a trailing "/" and links with a trailing "@" (never
// followed); empty when the root does not exist.
std::set<std::string> listTree(const std::string& root);

} // namespace SdkManager::Testing

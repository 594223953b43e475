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

// Points HOME (and the XDG folders) at a new empty folder for the rest of this test process, so the
// settings singleton, created on first use, starts from nothing. Call before the first settings access.
const std::string& isolateHome();

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
bool pathExists(const std::string& path);
// Every path below the root, relative, folders with a trailing "/" and links with a trailing "@" (never
// followed); empty when the root does not exist.
std::set<std::string> listTree(const std::string& root);

} // namespace SdkManager::Testing

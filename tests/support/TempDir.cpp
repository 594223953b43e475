/*
 * Gives tests throwaway folders and a private HOME, with small helpers to write, read and list
 * files in them. A single static holder owns the current home, so its folder lives until the next
 * startNewHome() or the end of the process. HOME and the XDG variables belong to the whole
 * process, so a new home reaches every later reader of them.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace SdkManager::Testing {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "sdkmanager-test.XXXXXX").string();
    // mkdtemp() replaces the X's in place, so it needs the string's own writable buffer;
    // afterwards the pattern holds the real path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

namespace {

std::unique_ptr<TempDir>& currentHome() {
    static std::unique_ptr<TempDir> home;
    return home;
}

} // namespace

const std::string& startNewHome() {
    auto home = std::make_unique<TempDir>();
    setenv("HOME", home->path().c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        unsetenv(name);
    // The earlier folder is removed here, once HOME no longer points at it; references to its path
    // dangle from now on.
    currentHome() = std::move(home);
    return currentHome()->path();
}

const std::string& isolateHome() {
    return currentHome() ? currentHome()->path() : startNewHome();
}

void writeFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool pathExists(const std::string& path) {
    std::error_code ignored;
    return fs::symlink_status(path, ignored).type() != fs::file_type::not_found;
}

std::set<std::string> listTree(const std::string& root) {
    std::set<std::string> paths;
    if (!fs::exists(root))
        return paths;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string relative = fs::relative(entry.path(), root).string();
        // Links are tested before folders because is_directory() follows them.
        if (entry.is_symlink())
            relative += "@";
        else if (entry.is_directory())
            relative += "/";
        paths.insert(relative);
    }
    return paths;
}

} // namespace SdkManager::Testing

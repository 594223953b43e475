/*
 * Looks up lists and archives on disk at each call and keeps nothing but the root folder. Lists
 * are read whole as text, while archives go through fileBlob(), which checks the name and the kind
 * of file. Nothing at the expected place gives an empty result.
 */
#include "FolderCatalogue.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace SdkManager::LocalServices {

FolderCatalogue::FolderCatalogue(std::string root) : m_root(std::move(root)) {}

BlobPtr FolderCatalogue::fileBlob(const std::string& folder, const std::string& name) {
    if (!isPlainName(name))
        return nullptr;
    std::string path = folder + "/" + name;
    struct stat info {};
    // stat() follows symbolic links, so a link to a regular file is accepted while a folder is
    // refused.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    auto blob = std::make_shared<Blob>();
    blob->appendFile(path, static_cast<std::uint64_t>(info.st_size));
    return blob;
}

std::optional<std::string> FolderCatalogue::readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // A file that exists but is empty gives empty text, not a missing result.
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<std::string> FolderCatalogue::sdkList() const {
    return readText(m_root + "/sdks/sdks.json");
}

BlobPtr FolderCatalogue::sdkArchive(const std::string& file) const {
    // The list lies in the same folder as the archives and would otherwise be handed out as one.
    if (file == "sdks.json")
        return nullptr;
    return fileBlob(m_root + "/sdks", file);
}

std::optional<std::string> FolderCatalogue::deviceList(bool) const {
    return readText(m_root + "/devices/devices.json");
}

BlobPtr FolderCatalogue::deviceArchive(const std::string& partNumber) const {
    // Checked before the suffix is added, since fileBlob() sees the joined name: an empty part
    // number would reach it as ".zip".
    if (!isPlainName(partNumber))
        return nullptr;
    return fileBlob(m_root + "/devices", partNumber + ".zip");
}

std::optional<std::string> FolderCatalogue::fontList() const {
    return readText(m_root + "/fonts/fonts.json");
}

BlobPtr FolderCatalogue::fontArchive(const std::string& fontName) const {
    if (!isPlainName(fontName))
        return nullptr;
    return fileBlob(m_root + "/fonts", fontName + ".zip");
}

} // namespace SdkManager::LocalServices

#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace SdkManager {

// The disk side of the SDK catalogue: the folders under "Sdks", what they say about themselves, and the
// staging through which an installation appears, or a deletion disappears, in one step. Folder names given
// here have passed Sdk::isUsableFile; nothing below reaches outside the SDK root.
class SdkStorage {
public:
    // The "Sdks" folder of the current download location.
    static std::filesystem::path root();

    // "bin/api.db" exists: the mark of a complete installation.
    static bool isInstalled(const std::filesystem::path& folder);
    // Bytes of all regular files below the folder; links are not followed.
    static std::int64_t sizeOf(const std::filesystem::path& folder);
    // The first line of a small text file, decoded by its byte-order mark (UTF-8 otherwise), trimmed;
    // empty when the file is missing, empty or unreadable.
    static std::string readFirstLine(const std::filesystem::path& file);
    // Adds the owner's execute bit to the folder and everything below it, without following links.
    static void makeOwnerExecutable(const std::filesystem::path& folder);

    // Creates an empty staging folder beside the SDK's folder and keeps it from the leftover cleanup until
    // it is committed or discarded.
    bool beginStaging(const std::filesystem::path& root, const std::string& folderName,
                      std::filesystem::path& staging);
    // Puts a complete staging folder in place of the SDK's folder; an earlier folder of that name is
    // replaced only now.
    bool commitStaging(const std::filesystem::path& root, const std::string& folderName);
    void discardStaging(const std::filesystem::path& root, const std::string& folderName);
    // Moves the SDK's folder aside in one step, then removes it. True when nothing of it is left.
    bool removeFolder(const std::filesystem::path& root, const std::string& folderName);
    // Removes what an interrupted installation or deletion left behind, except work in progress.
    void removeLeftovers(const std::filesystem::path& root);

    static std::string stagingName(const std::string& folderName);
    static std::string removalName(const std::string& folderName);

private:
    void release(const std::string& name);

    std::mutex m_mutex; // guards m_inUse and orders the cleanup against staging
    std::set<std::string> m_inUse;
};

} // namespace SdkManager

/*
 * Puts SDK folders on disk and takes them away by working under hidden names in the same root and
 * switching them in or out by rename. An installation calls beginStaging, fills the folder, then
 * ends with commitStaging or discardStaging; a deletion goes through removeFolder. The set m_inUse
 * holds the hidden names being worked on, and removeLeftovers deletes hidden folders missing from
 * it, so a name is entered before its folder is made and released only after the cleanup. The
 * static helpers inspect or adjust a folder and keep no state.
 */
#include "sdk/SdkStorage.h"

#include "storage/FileSystem.h"
#include "storage/PersistedSettings.h"

#include <wx/strconv.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace SdkManager {

namespace {

const char* const kStagingSuffix = ".partial";
const char* const kRemovalSuffix = ".removing";

bool endsWith(const std::string& text, const std::string& suffix) {
    // The size test comes first because the subtraction would wrap round for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool entryExists(const fs::path& path) {
    std::error_code error;
    // Looks at the entry itself, so a link whose target is missing still counts as present. An
    // entry that cannot be examined counts as absent.
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// Swaps two folder entries in one step, so there is no moment without either of them.
bool exchange(const fs::path& a, const fs::path& b) {
    // Needs both entries to exist on one file system; it fails where the file system does not
    // support the exchange, and commitStaging then takes its slower path.
    return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

std::string decodeLine(std::string bytes) {
    wxString text;
    auto decode = [&](const wxMBConv& conv, std::size_t skip, std::size_t unit) {
        bytes.erase(0, skip);
        bytes.resize(bytes.size() - bytes.size() % unit); // a read may end inside a character
        text = wxString(bytes.data(), conv, bytes.size());
    };
    auto starts = [&](const char* bom, std::size_t length) {
        // The length is passed explicitly because some marks contain zero bytes. Input shorter
        // than the mark simply compares unequal.
        return bytes.compare(0, length, bom, length) == 0;
    };
    // The four-byte marks are tested before the two-byte ones: FF FE 00 00 also begins with FF FE,
    // so UTF-32 text would otherwise be decoded as UTF-16.
    if (starts("\x00\x00\xFE\xFF", 4))
        decode(wxMBConvUTF32BE(), 4, 4);
    else if (starts("\xFF\xFE\x00\x00", 4))
        decode(wxMBConvUTF32LE(), 4, 4);
    else if (starts("\xFE\xFF", 2))
        decode(wxMBConvUTF16BE(), 2, 2);
    else if (starts("\xFF\xFE", 2))
        decode(wxMBConvUTF16LE(), 2, 2);
    else {
        const std::size_t skip = starts("\xEF\xBB\xBF", 3) ? 3 : 0;
        // The line is cut out before decoding, because FromUTF8 gives an empty string for invalid
        // input: a character split at the end of the read, or stray bytes on later lines, would
        // otherwise lose the first line too.
        const std::size_t end = bytes.find_first_of("\r\n", skip);
        bytes = bytes.substr(skip, end == std::string::npos ? std::string::npos : end - skip);
        text = wxString::FromUTF8(bytes.data(), bytes.size());
    }
    text = text.BeforeFirst('\n').BeforeFirst('\r');
    text.Trim(true).Trim(false);
    return std::string(text.utf8_str());
}

} // namespace

fs::path SdkStorage::root() {
    const wxFileName folder = sdksDirectory(PersistedSettings::instance().getDownloadLocation());
    return fs::path(std::string(folder.GetFullPath().fn_str()));
}

bool SdkStorage::isInstalled(const fs::path& folder) {
    std::error_code error;
    return fs::is_regular_file(folder / "bin" / "api.db", error);
}

// A folder that cannot be opened gives 0, and a walk that breaks off gives the sum so far, so the
// result can be lower than the real size.
std::int64_t SdkStorage::sizeOf(const fs::path& folder) {
    std::int64_t total = 0;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code statusError;
        if (it->symlink_status(statusError).type() != fs::file_type::regular)
            continue;
        const std::uintmax_t size = it->file_size(statusError);
        if (!statusError)
            total += static_cast<std::int64_t>(size);
    }
    return total;
}

std::string SdkStorage::readFirstLine(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::string();
    // The version sits on the first line; "api.db" can be large, so read only its start.
    std::string bytes(4096, '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer is normal; gcount tells how much arrived, and the zero
    // padding after it is dropped.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return decodeLine(bytes);
}

void SdkStorage::makeOwnerExecutable(const fs::path& folder) {
    std::error_code error;
    // Setting permissions follows links, so a folder that is itself a link is left alone, as are
    // links met during the walk; otherwise files outside the tree would change.
    if (fs::symlink_status(folder, error).type() != fs::file_type::directory)
        return;
    auto addExecute = [](const fs::path& path) {
        std::error_code ignored;
        fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add, ignored);
    };
    addExecute(folder);
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code statusError;
        const fs::file_type type = it->symlink_status(statusError).type();
        // A folder gets its bit before the increment steps into it, since the entries below cannot
        // be reached without it.
        if (type == fs::file_type::regular || type == fs::file_type::directory)
            addExecute(it->path());
    }
}

// For "7.2.0" this gives ".7.2.0.partial". The leading dot and the suffix are what removeLeftovers
// recognises, so the three must change together.
std::string SdkStorage::stagingName(const std::string& folderName) {
    return "." + folderName + kStagingSuffix;
}

std::string SdkStorage::removalName(const std::string& folderName) {
    return "." + folderName + kRemovalSuffix;
}

bool SdkStorage::beginStaging(const fs::path& root, const std::string& folderName, fs::path& staging) {
    const std::string name = stagingName(folderName);
    staging = root / name;
    // The lock is held during the disk work as well, so removeLeftovers cannot run between
    // entering the name and creating the folder. A second staging of the same name is refused
    // until the first is released.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_inUse.insert(name).second)
        return false;
    std::error_code error;
    fs::remove_all(staging, error); // an earlier run's leftover
    fs::create_directories(root, error);
    // create_directory returns false without an error when the folder already exists, which
    // catches a leftover that could not be removed: staging has to start empty.
    if (error || !fs::create_directory(staging, error) || error) {
        m_inUse.erase(name);
        return false;
    }
    return true;
}

// Call only after beginStaging succeeded for this name. Whatever the outcome, the staging folder
// is removed and its name released, so a failed commit cannot be repeated without staging anew.
bool SdkStorage::commitStaging(const fs::path& root, const std::string& folderName) {
    const fs::path staging = root / stagingName(folderName);
    const fs::path target = root / folderName;
    std::error_code error;
    bool placed = false;
    if (!entryExists(target)) {
        fs::rename(staging, target, error);
        placed = !error;
    } else if (exchange(staging, target)) {
        // The earlier installation now sits in the staging folder.
        placed = true;
    } else {
        // A file system without the exchange: move the earlier folder aside first.
        const std::string asideName = removalName(folderName);
        const fs::path aside = root / asideName;
        {
            // Entered before the move, so that removeLeftovers does not take the earlier
            // installation for a leftover while it may still have to be moved back.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_inUse.insert(asideName);
        }
        // The name must be free, because a folder cannot be renamed onto one that has content.
        fs::remove_all(aside, error);
        fs::rename(target, aside, error);
        if (!error) {
            fs::rename(staging, target, error);
            placed = !error;
            if (!placed)
                fs::rename(aside, target, error);
        }
        fs::remove_all(aside, error);
        release(asideName);
    }
    // After an exchange this deletes the earlier installation, after a failure the new files, and
    // after a plain rename it finds nothing. The name is released afterwards, so a new staging
    // cannot start in a folder still being deleted.
    fs::remove_all(staging, error);
    release(stagingName(folderName));
    return placed;
}

void SdkStorage::discardStaging(const fs::path& root, const std::string& folderName) {
    std::error_code error;
    fs::remove_all(root / stagingName(folderName), error);
    release(stagingName(folderName));
}

bool SdkStorage::removeFolder(const fs::path& root, const std::string& folderName) {
    const fs::path target = root / folderName;
    // A folder that is already absent counts as removed.
    if (!entryExists(target))
        return true;
    const std::string asideName = removalName(folderName);
    const fs::path aside = root / asideName;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The name is taken when another removal or a commit is using it; its files must not be
        // touched, so the call gives up.
        if (!m_inUse.insert(asideName).second)
            return false;
    }
    std::error_code error;
    fs::remove_all(aside, error);
    // Once renamed, the SDK is gone from view at once, even if removing its files takes long or fails
    // halfway.
    fs::rename(target, aside, error);
    bool removed = false;
    if (!error) {
        fs::remove_all(aside, error);
        removed = !error && !entryExists(aside);
    }
    release(asideName);
    return removed;
}

// Holds the lock for the whole cleanup, so beginStaging waits until it ends. With ".7.2.0.partial"
// in m_inUse and ".7.1.0.removing" not, only the second is deleted. Paths are collected first so
// that the folder does not change while it is being read.
void SdkStorage::removeLeftovers(const fs::path& root) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<fs::path> leftovers;
    std::error_code error;
    for (fs::directory_iterator it(root, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] != '.' || m_inUse.count(name))
            continue;
        if (endsWith(name, kStagingSuffix) || endsWith(name, kRemovalSuffix))
            leftovers.push_back(it->path());
    }
    for (const fs::path& leftover : leftovers)
        fs::remove_all(leftover, error);
}

// Takes m_mutex itself, so it must not be called with the lock held; beginStaging erases its name
// directly for that reason.
void SdkStorage::release(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inUse.erase(name);
}

} // namespace SdkManager

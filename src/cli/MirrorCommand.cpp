/*
 * Copies the SDK, font and device catalogue into a folder, skipping files that have not changed.
 * One run loads the fingerprints of the last run, mirrors SDKs, fonts and devices in that order,
 * and stops at the first failure. Each archive passes through the same fetch step, which records
 * it among the current fingerprints once it is in place. The difference between the previous and
 * the current record then decides what is deleted, and the current record is saved for the next
 * run. Records and counters add up over the object's life, so an object serves one run.
 */
#include "cli/MirrorCommand.h"

#include "cli/Session.h"
#include "core/VersionNumber.h"
#include "sdk/Sdk.h"
#include "services/JsonParse.h"
#include "services/MirrorAddress.h"
#include "services/WebRequest.h"
#include "storage/FileSystem.h"

#include <json/writer.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace SdkManager::Cli {

namespace {

// Lies in the root of the mirror, outside the three folders, so the removal of stale files cannot
// reach it.
const char* const kStateFile = ".mirror-state.json";

// A list element that is a number or a text instead of an object yields an empty string, so a
// malformed entry does not stop the run here.
std::string memberText(const Json::Value& element, const char* name) {
    return element.isObject() ? jsonString(element, name) : std::string();
}

bool isPlain(const std::string& name) {
    return isPlainFileName(wxString::FromUTF8(name));
}

// The newest release of the list (no prerelease), by the program's version order.
int newestRelease(const Json::Value& list) {
    // -1 means that no release was found; the caller has to check before using it as an index.
    int newest = -1;
    std::string newestVersion;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const std::string version = memberText(list[i], "version");
        int major, minor, micro;
        bool fourth;
        // Skips versions that cannot be read as well as those with a fourth part, which mark
        // prereleases.
        if (!parseVersion(version, major, minor, micro, fourth) || fourth)
            continue;
        // The first candidate is taken without a comparison, as there is no earlier version to
        // compare it with.
        if (newest < 0 || isVersionOlder(newestVersion, version)) {
            newest = static_cast<int>(i);
            newestVersion = version;
        }
    }
    return newest;
}

// Despite the name the output is indented by two spaces. Characters beyond ASCII stay as UTF-8
// instead of becoming escapes, and the line break is added because the writer does not end with
// one.
std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value) + "\n";
}

} // namespace

ExitCode MirrorCommand::run() {
    ExitCode code = ExitSuccess;
    if (!m_session.acceptOnly({"--latest"}, code))
        return code;
    const auto& words = m_session.arguments().words();
    // Word 0 is the command and word 1 the folder; versions, if given, begin at word 2.
    if (words.size() < 2)
        return m_session.usage("mirror needs the folder to write to");
    if (m_session.arguments().hasMirror())
        return m_session.usage("mirror copies from the maker's services; --mirror does not apply to it");
    if (m_session.arguments().has("--latest") && words.size() > 2)
        return m_session.usage("mirror takes --latest or versions, not both");
    // The copy is always made from the maker, also where a mirror is configured for everything else.
    MirrorAddress::setOverride(wxString());
    m_directory = words[1];
    std::error_code error;
    for (const char* folder : {"sdks", "devices", "fonts"})
        fs::create_directories(fs::path(m_directory) / folder, error);
    if (error) {
        m_session.console().error("cannot create the folders of " + m_directory);
        return ExitDisk;
    }
    std::ifstream state(fs::path(m_directory) / kStateFile, std::ios::binary);
    std::string stateText((std::istreambuf_iterator<char>(state)), std::istreambuf_iterator<char>());
    // On a first run, or with a damaged state file, the record starts as an empty object, so
    // everything is fetched. It must be an object because its member names are read later.
    if (!parseJson(stateText, m_previous) || !m_previous.isObject())
        m_previous = Json::Value(Json::objectValue);

    // The chain stops at the first step that fails, and that step has set the exit code.
    const bool done =
        m_session.signInFromEnvironment(code) && mirrorSdks(code) && mirrorFonts(code) && mirrorDevices(code);
    // Deleting is allowed only after a full pass. After a failure the entries not reached are
    // missing from the current record, and their good files would be taken for stale.
    if (done)
        removeStale();
    else
        // What was fetched stays fetched; the entries not reached keep their old fingerprints.
        for (const std::string& name : m_previous.getMemberNames()) {
            // A file fetched in this run already has its new fingerprint, which the old one must
            // not replace.
            if (!m_current.isMember(name))
                m_current[name] = m_previous[name];
        }
    // The state gets a code of its own, so trouble in writing it does not hide the failure that
    // ended the run.
    ExitCode stateCode = ExitSuccess;
    writeFile(kStateFile, compact(m_current), stateCode);
    if (done)
        m_session.console().note("Mirror " + m_directory + ": " + std::to_string(m_fetched) + " fetched, " +
                                 std::to_string(m_unchanged) + " unchanged");
    return done ? stateCode : code;
}

bool MirrorCommand::mirrorSdks(ExitCode& code) {
    WebRequest request;
    request.getSdkList();
    Json::Value list;
    if (!request.isSuccess() || !parseJson(request.responseBody(), list) || !list.isArray()) {
        // An answer that arrived but is not a JSON array is reported as an invalid list, a failed
        // request with its own error.
        code = m_session.failure(request.isSuccess() ? ErrorCode(SdkListInvalid) : request.errorCode(),
                                 "could not fetch the SDK list");
        return false;
    }
    const auto& words = m_session.arguments().words();
    std::vector<Json::ArrayIndex> chosen;
    if (m_session.arguments().has("--latest")) {
        // When the list holds no release, nothing is chosen and no archive is fetched.
        const int newest = newestRelease(list);
        if (newest >= 0)
            chosen.push_back(static_cast<Json::ArrayIndex>(newest));
    } else if (words.size() > 2) {
        for (std::size_t w = 2; w < words.size(); ++w) {
            bool found = false;
            for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
                if (memberText(list[i], "version") == words[w]) {
                    chosen.push_back(i);
                    found = true;
                }
            }
            // All versions are looked up before the first archive is fetched, so a mistyped one
            // costs no download.
            if (!found) {
                code = m_session.usage("the SDK list has no version " + words[w]);
                return false;
            }
        }
    } else {
        for (Json::ArrayIndex i = 0; i < list.size(); ++i)
            chosen.push_back(i);
    }
    Json::Value served(Json::arrayValue);
    for (const Json::ArrayIndex i : chosen) {
        const std::string file = memberText(list[i], "linux");
        // An entry whose archive name could leave the folder is neither fetched nor listed.
        if (!Sdk::isUsableFile(file))
            continue;
        // Size and headers are asked for first, so that an unchanged archive need not be
        // downloaded.
        WebRequest head;
        const int size = head.getSdkSize(wxString::FromUTF8(file));
        if (!head.isSuccess()) {
            code = m_session.failure(head.errorCode(), "could not reach the archive " + file);
            return false;
        }
        // Size, etag and modification date are joined by spaces, for instance 1200, then the etag,
        // then the date. The result is never empty, so the rule in fetch for empty fingerprints
        // does not touch SDKs.
        const std::string fingerprint = std::to_string(size) + " " + head.responseHeader("etag") + " " +
                                        head.responseHeader("last-modified");
        if (!fetch(
                "sdks/" + file, fingerprint,
                [&file](WebRequest& r, const wxString& target) {
                    r.downloadSdk(wxString::FromUTF8(file), target);
                },
                code))
            return false;
        // Added only after the archive is in place; skipped entries never get here.
        served.append(list[i]);
    }
    // With every entry chosen the list is served as the maker wrote it.
    const bool whole = served.size() == list.size();
    return writeFile("sdks/sdks.json", whole ? request.responseBody() : compact(served), code);
}

// Fonts and devices are published alike: a list whose elements name an archive and its hash.
struct MirrorCommand::ArchiveList {
    const char* folder;  // "fonts", "devices": the archives and the list ("fonts.json") are kept there
    const char* nameKey; // the member naming the archive (without ".zip")
    const char* hashKey; // the member holding its fingerprint
    ErrorCode invalid;   // the code of a list that cannot be read
    // The two member pointers are called on a fresh request, which lets one function serve both
    // fonts and devices.
    void (WebRequest::*getList)();
    void (WebRequest::*download)(const wxString& name, const wxString& target);
};

bool MirrorCommand::mirrorFonts(ExitCode& code) {
    static const ArchiveList fonts{
        "fonts", "name", "fontHash", FontListInvalid, &WebRequest::getFontList, &WebRequest::downloadFont};
    return mirrorArchives(fonts, code);
}

bool MirrorCommand::mirrorDevices(ExitCode& code) {
    // Device archives are named by part number: a part number "X1" is stored as devices/X1.zip.
    static const ArchiveList devices{"devices",
                                     "partNumber",
                                     "lmrInfoHash",
                                     DeviceListInvalid,
                                     &WebRequest::getDeviceList,
                                     &WebRequest::downloadDevice};
    return mirrorArchives(devices, code);
}

bool MirrorCommand::mirrorArchives(const ArchiveList& kind, ExitCode& code) {
    const std::string folder = kind.folder;
    WebRequest request;
    (request.*kind.getList)();
    Json::Value list;
    if (!request.isSuccess() || !parseJson(request.responseBody(), list) || !list.isArray()) {
        // The message drops the last letter of the folder: "fonts" has 5 characters, the first 4
        // are kept, and it reads "font list".
        code = m_session.failure(request.isSuccess() ? kind.invalid : request.errorCode(),
                                 "could not fetch the " + folder.substr(0, folder.size() - 1) + " list");
        return false;
    }
    for (const Json::Value& element : list) {
        const std::string name = memberText(element, kind.nameKey);
        // This path is both the place of the file under the mirror folder and its key in the
        // state.
        const std::string relative = folder + "/" + name + ".zip";
        // A name listed twice is fetched once.
        if (!isPlain(name) || !isPlain(name + ".zip") || m_current.isMember(relative))
            continue;
        // The captured references stay valid because fetch calls the function before it returns
        // and does not keep it.
        const Download download = [&kind, &name](WebRequest& r, const wxString& target) {
            (r.*kind.download)(wxString::FromUTF8(name), target);
        };
        if (!fetch(relative, memberText(element, kind.hashKey), download, code))
            return false;
    }
    return writeFile(folder + "/" + folder + ".json", request.responseBody(), code);
}

// Skips the download only when the file exists and the last run recorded the same, non-empty
// fingerprint. Otherwise it downloads to the partial name, renames, and records the fingerprint
// last.
bool MirrorCommand::fetch(const std::string& relative, const std::string& fingerprint,
                          const Download& download, ExitCode& code) {
    const fs::path target = fs::path(m_directory) / relative;
    std::error_code error;
    const bool present = fs::is_regular_file(target, error);
    // An empty fingerprint tells nothing about the content: such a file is fetched every time.
    if (present && !fingerprint.empty() && m_previous.isMember(relative) &&
        m_previous[relative].asString() == fingerprint) {
        // An unchanged file must be recorded too, or it would be deleted as stale at the end of
        // the run.
        m_current[relative] = fingerprint;
        ++m_unchanged;
        return true;
    }
    const fs::path partial = partialOf(target);
    m_session.console().beginTransfer("Fetching " + relative);
    WebRequest request;
    download(request, wxString(partial.c_str(), *wxConvFileName));
    // Ends the progress line on success and failure alike, before an error is printed.
    m_session.console().endTransfer();
    if (!request.isSuccess()) {
        fs::remove(partial, error);
        code = m_session.failure(request.errorCode(), "could not fetch " + relative);
        return false;
    }
    if (!moveIntoPlace(partial, target, code))
        return false;
    // Recorded only after the rename. If a step before it fails, the old file stays in place and
    // its old fingerprint still describes it.
    m_current[relative] = fingerprint;
    ++m_fetched;
    return true;
}

bool MirrorCommand::writeFile(const std::string& relative, const std::string& content, ExitCode& code) {
    const fs::path target = fs::path(m_directory) / relative;
    const fs::path partial = partialOf(target);
    bool written = false;
    {
        // The inner block closes the file before it is renamed. The flush comes before the stream
        // is tested, so a write that fails only when the buffer is emptied, as on a full disk, is
        // noticed; a file that could not be opened fails the same test.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        written = static_cast<bool>(out);
    }
    return written ? moveIntoPlace(partial, target, code) : failedWrite(partial, target, code);
}

// sdks/sdks.json becomes sdks/.sdks.json.partial. Staying in the same folder keeps the rename
// within one file system, where it needs no copying.
fs::path MirrorCommand::partialOf(const fs::path& target) {
    return target.parent_path() / ("." + target.filename().string() + ".partial");
}

bool MirrorCommand::moveIntoPlace(const fs::path& partial, const fs::path& target, ExitCode& code) {
    std::error_code error;
    // The rename replaces an existing target in one step, so a reader sees either the old file or
    // the new one.
    fs::rename(partial, target, error);
    return !error || failedWrite(partial, target, code);
}

// Always returns false, so callers can return its result directly.
bool MirrorCommand::failedWrite(const fs::path& partial, const fs::path& target, ExitCode& code) {
    std::error_code error;
    fs::remove(partial, error);
    m_session.console().error("cannot write " + target.string());
    code = ExitDisk;
    return false;
}

// Compares the two records: a path in the previous one but not in the current one is deleted.
// After a full copy, a run with --latest therefore deletes the older SDK archives. The served
// lists are never recorded, so they are never deleted here.
void MirrorCommand::removeStale() {
    for (const std::string& name : m_previous.getMemberNames()) {
        if (m_current.isMember(name))
            continue;
        // Only files this command wrote, in the three folders it owns.
        const fs::path relative(name);
        // The state file is read from disk, so its paths are checked again: "sdks/../x" has the
        // parent "sdks/.." and "sdks/a/b.zip" has "sdks/a", and both are left alone.
        const std::string folder = relative.parent_path().string();
        if ((folder != "sdks" && folder != "devices" && folder != "fonts") ||
            !isPlain(relative.filename().string()))
            continue;
        std::error_code error;
        fs::remove(fs::path(m_directory) / relative, error);
        m_session.console().note("Removed " + name + ", which the lists no longer name");
    }
}

} // namespace SdkManager::Cli

#pragma once

#include "cli/ExitStatus.h"

#include <json/value.h>
#include <wx/string.h>

#include <filesystem>
#include <functional>
#include <string>

namespace SdkManager {
class WebRequest;
}

namespace SdkManager::Cli {

class Session;

// mirror DIR: copies what the maker publishes into DIR, in the layout the local services' folder mode
// and any static web server serve (sdks/, devices/, fonts/, each with its list). Lists are written after
// their archives, so a served list never names a missing file. DIR/.mirror-state.json records the
// fingerprint each file was fetched for (the archive's size and validators, a device's or font's hash),
// so a second run fetches only what changed, and removes the files the lists no longer name.
class MirrorCommand {
public:
    explicit MirrorCommand(Session& session) : m_session(session) {}

    ExitCode run();

private:
    using Download = std::function<void(WebRequest& request, const wxString& target)>;

    bool mirrorSdks(ExitCode& code);
    bool mirrorFonts(ExitCode& code);
    bool mirrorDevices(ExitCode& code);
    struct ArchiveList;
    bool mirrorArchives(const ArchiveList& kind, ExitCode& code);
    // Fetches DIR/relative unless the state says it is current for the fingerprint.
    bool fetch(const std::string& relative, const std::string& fingerprint, const Download& download,
               ExitCode& code);
    bool writeFile(const std::string& relative, const std::string& content, ExitCode& code);
    // A file is written beside its place under a hidden name, then renamed over it, so a served file is
    // always whole. A failure removes the partial file, says so and sets the disk exit code.
    static std::filesystem::path partialOf(const std::filesystem::path& target);
    bool moveIntoPlace(const std::filesystem::path& partial, const std::filesystem::path& target,
                       ExitCode& code);
    bool failedWrite(const std::filesystem::path& partial, const std::filesystem::path& target,
                     ExitCode& code);
    void removeStale();

    Session& m_session;
    std::string m_directory;
    Json::Value m_previous{Json::objectValue}; // path relative to DIR -> fingerprint, from the last run
    Json::Value m_current{Json::objectValue};
    int m_fetched = 0;
    int m_unchanged = 0;
};

} // namespace SdkManager::Cli

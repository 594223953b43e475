#pragma once

#include "cli/ExitStatus.h"
#include "sdk/Sdk.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace SdkManager::Cli {

class Session;

// list, install, use and remove: the program's SDK catalogue, installation and current-SDK rules, so
// the program sees what these did and the other way round.
class SdkCommands {
public:
    explicit SdkCommands(Session& session) : m_session(session) {}

    ExitCode list();
    ExitCode install();
    ExitCode use();
    ExitCode remove();

private:
    // The list and the SDK folders, newest first.
    bool fetch(std::vector<std::shared_ptr<Sdk>>& sdks, ExitCode& code);
    // The installed SDK named by the command's one word; null, with the code set, when the words or options
    // are wrong or no installed SDK has that version.
    std::shared_ptr<Sdk> installedNamed(const std::set<std::string>& options, const std::string& usage,
                                        ExitCode& code);
    // The SDK a version word names: an exact version, or "latest" (the newest release, or the newest of
    // all with --include-prerelease) among those `eligible` accepts.
    std::shared_ptr<Sdk> find(const std::vector<std::shared_ptr<Sdk>>& sdks, const std::string& word,
                              bool (*eligible)(const Sdk&));
    bool makeCurrent(const Sdk& sdk, ExitCode& code);

    Session& m_session;
};

} // namespace SdkManager::Cli

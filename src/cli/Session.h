#pragma once

#include "cli/Arguments.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/TerminalBridge.h"

#include <json/value.h>

#include <set>
#include <string>

namespace SdkManager::Cli {

// What every sub-command shares: the parsed command line, the console, the terminal's side of the user
// interface seam, and the steps before the work (the mirror in force, a sign-in from the environment, the
// license agreement).
class Session {
public:
    explicit Session(const Arguments& arguments);
    ~Session();

    const Arguments& arguments() const { return m_arguments; }
    Console& console() { return m_console; }
    bool wantsJson() const { return m_arguments.has("--json"); }

    // Puts the mirror of --mirror, SDKMANAGER_MIRROR or the settings in force; false (usage) when the one
    // given is not acceptable.
    bool applyMirror(ExitCode& code);
    // A refresh token in SDKMANAGER_REFRESH_TOKEN signs this run in, in memory only. True when there is
    // none, or it was accepted.
    bool signInFromEnvironment(ExitCode& code);
    bool signedInFromEnvironment() const { return m_environmentSignIn; }
    // Runs the program's agreement check; false (ExitLicense) when it was refused or could not be asked.
    bool checkAgreement(ExitCode& code);

    // Refuses options the command does not take.
    bool acceptOnly(const std::set<std::string>& options, ExitCode& code);

    ExitCode usage(const std::string& problem);
    ExitCode failure(const ErrorCode& error, const std::string& what);
    void printJson(const Json::Value& value);

private:
    const Arguments& m_arguments;
    Console m_console;
    TerminalBridge m_bridge;
    bool m_environmentSignIn = false;
};

} // namespace SdkManager::Cli

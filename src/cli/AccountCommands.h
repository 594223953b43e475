#pragma once

#include "cli/ExitStatus.h"

#include <string>

namespace SdkManager::Cli {

class Session;

// login --with-token, logout, status and token: the sign-in the program keeps in the secret store.
class AccountCommands {
public:
    explicit AccountCommands(Session& session) : m_session(session) {}

    ExitCode login();
    ExitCode logout();
    ExitCode status();
    ExitCode token();

private:
    // The first line of standard input, without echo on a terminal.
    static std::string readSecretLine();

    Session& m_session;
};

} // namespace SdkManager::Cli

/*
 * Picks the command by the first word and returns its exit code. The command objects share one
 * Session, which is built only after help has been ruled out.
 */
#include "cli/CommandRunner.h"

#include "cli/AccountCommands.h"
#include "cli/DeviceCommands.h"
#include "cli/HelpText.h"
#include "cli/MirrorCommand.h"
#include "cli/SdkCommands.h"
#include "cli/Session.h"

#include <cstdio>

namespace SdkManager::Cli {

ExitCode CommandRunner::run() {
    const std::string command = m_arguments.word(0);
    // "--help" wins over any command, so "install --help" prints the text and installs nothing.
    if (m_arguments.has("--help") || command == "help") {
        std::fputs(helpText(), stdout);
        return ExitSuccess;
    }
    Session session(m_arguments);
    if (command.empty())
        return session.usage("no command given");
    // Runs ahead of applyMirror, which is for the commands below.
    if (command == "mirror")
        return MirrorCommand(session).run();
    ExitCode code = ExitSuccess;
    // Must precede the commands below so that they run with the mirror in place; a failure here
    // ends the run, even before an unknown command is reported.
    if (!session.applyMirror(code))
        return code;
    SdkCommands sdks(session);
    if (command == "list")
        return sdks.list();
    if (command == "install")
        return sdks.install();
    if (command == "use")
        return sdks.use();
    if (command == "remove")
        return sdks.remove();
    if (command == "devices")
        return DeviceCommands(session).run();
    AccountCommands account(session);
    if (command == "login")
        return account.login();
    if (command == "logout")
        return account.logout();
    if (command == "status")
        return account.status();
    if (command == "token")
        return account.token();
    return session.usage("unknown command \"" + command + "\"");
}

} // namespace SdkManager::Cli

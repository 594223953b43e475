#include "cli/CommandRunner.h"

#include "cli/HelpText.h"
#include "cli/SdkCommands.h"
#include "cli/Session.h"

#include <cstdio>

namespace SdkManager::Cli {

ExitCode CommandRunner::run() {
    const std::string command = m_arguments.word(0);
    if (m_arguments.has("--help") || command == "help") {
        std::fputs(helpText(), stdout);
        return ExitSuccess;
    }
    Session session(m_arguments);
    if (command.empty())
        return session.usage("no command given");
    ExitCode code = ExitSuccess;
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
    return session.usage("unknown command \"" + command + "\"");
}

} // namespace SdkManager::Cli

#pragma once

#include "cli/Arguments.h"
#include "cli/ExitStatus.h"

namespace SdkManager::Cli {

// Chooses the sub-command and runs it in a session.
class CommandRunner {
public:
    explicit CommandRunner(const Arguments& arguments) : m_arguments(arguments) {}

    ExitCode run();

private:
    const Arguments& m_arguments;
};

} // namespace SdkManager::Cli

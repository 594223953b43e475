// sdkmanager-cli: the SDK Manager's logic on a terminal or a build machine, with no display.
#include "cli/Arguments.h"
#include "cli/CommandRunner.h"

#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>

int main(int argc, char** argv) {
    using namespace SdkManager::Cli;
    Arguments arguments;
    std::string problem;
    if (!arguments.parse(argc, argv, problem)) {
        std::fprintf(stderr,
                     "sdkmanager-cli: %s\nrun \"sdkmanager-cli --help\" for the commands and options\n",
                     problem.c_str());
        return ExitUsage;
    }
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        std::fprintf(stderr, "sdkmanager-cli: could not start\n");
        return ExitFailure;
    }
    const int code = CommandRunner(arguments).run();
    // Workers of the managers are detached; nothing of theirs is still running once a command returns.
    std::fflush(stdout);
    return code;
}

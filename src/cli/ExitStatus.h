#pragma once

#include "core/ErrorCode.h"

#include <string>

namespace SdkManager::Cli {

// The exit codes of the command line, one per class of failure, so a build script can react to each.
enum ExitCode : int {
    ExitSuccess = 0,
    ExitFailure = 1, // anything not below
    ExitUsage = 2,   // a wrong command line, an unknown version or device, an unusable mirror address
    ExitNetwork = 3, // the service or mirror could not be reached, or answered with an error or bad data
    ExitSignIn = 4,  // not signed in, or the sign-in or token was refused
    ExitDisk = 5,    // a file or folder could not be written, extracted or removed
    ExitLicense = 6, // the license agreement was not accepted
    ExitBusy = 7,    // another SDK Manager is installing or removing in the same place
};

class ExitStatus {
public:
    static ExitCode of(const ErrorCode& error);
    // One line for the user: what went wrong, and the program's own "Error code: N".
    static std::string describe(const ErrorCode& error);
};

} // namespace SdkManager::Cli

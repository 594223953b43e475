#pragma once

namespace SdkManager::Cli {

// The text of --help: commands, options, environment and exit codes.
const char* helpText();

} // namespace SdkManager::Cli

/*
 * Sorts the command line into plain words, a set of flags and the mirror address. parse fills
 * these in one pass and stops at the first problem, keeping what it had gathered; unexpected then
 * compares the flags with what a command allows.
 */
#include "cli/Arguments.h"

namespace SdkManager::Cli {

namespace {

// A flag must be listed here or parse refuses it, whichever command it is meant for. "--mirror" is
// absent because it takes a value and is handled separately.
const std::set<std::string>& knownFlags() {
    static const std::set<std::string> flags = {
        "--json", "--quiet", "--accept-license", "--include-prerelease", "--all", "--latest", "--with-token",
        "--use",  "--help",  "--version"};
    return flags;
}

// Options every command takes.
const std::set<std::string>& globalFlags() {
    static const std::set<std::string> flags = {"--quiet", "--help", "--mirror", "--accept-license"};
    return flags;
}

} // namespace

bool Arguments::parse(int argc, char** argv, std::string& problem) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // A lone "-" and an empty argument count as words.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            m_words.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "-h")
            argument = "--help";
        else if (argument == "-q")
            argument = "--quiet";
        // Without "=" the position is npos and the name is the whole argument. "--mirror=a=b"
        // splits at the first "=" and gives the value "a=b".
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        if (name == "--mirror") {
            if (equals != std::string::npos) {
                m_mirror = argument.substr(equals + 1);
            } else if (i + 1 < argc) {
                // Takes the next argument as it stands, even one that begins with "-".
                m_mirror = argv[++i];
            } else {
                problem = "--mirror needs an address";
                return false;
            }
            m_hasMirror = true;
            continue;
        }
        // These flags take no value, so "--json=1" is refused too.
        if (equals != std::string::npos || knownFlags().count(name) == 0) {
            // Only the name: whatever followed "=" may be a secret.
            problem = "unknown option " + name;
            return false;
        }
        m_flags.insert(name);
    }
    return true;
}

std::vector<std::string> Arguments::unexpected(const std::set<std::string>& allowed) const {
    std::vector<std::string> names;
    for (const std::string& flag : m_flags) {
        if (allowed.count(flag) == 0 && globalFlags().count(flag) == 0)
            names.push_back(flag);
    }
    return names;
}

} // namespace SdkManager::Cli

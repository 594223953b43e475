/*
 * Carries out the commands that store, drop, describe and print the account sign-in. Each command
 * first lets the session check its options and leaves at once with the session's exit code when
 * that fails. Answers go to standard output through Console::result, while notes, errors and the
 * token prompt go to standard error, so a script can capture an answer alone. The refresh token
 * enters through standard input and is read back from the credential store before login reports
 * success.
 */
#include "cli/AccountCommands.h"

#include "cli/Console.h"
#include "cli/Session.h"
#include "services/Account.h"
#include "services/Credentials.h"
#include "services/MirrorAddress.h"
#include "services/ServiceAddresses.h"
#include "services/WebRequest.h"
#include "storage/PersistedSettings.h"

#include <json/value.h>

#include <cstdio>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace SdkManager::Cli {

namespace {

// Converts through utf8_str, so the bytes do not depend on the locale of the process.
std::string utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

// The switch has no default branch, so a compiler can warn when an enumerator is added. A value
// outside the listed ones falls through to "Production".
const char* environmentName(ServerEnvironment environment) {
    switch (environment) {
    case ServerEnvironment::Stage:
        return "Stage";
    case ServerEnvironment::Test:
        return "Test";
    case ServerEnvironment::Production:
        break;
    }
    return "Production";
}

// Hides what is typed on a terminal for as long as it lives.
class HiddenInput {
public:
    HiddenInput() : m_terminal(Console::isTerminal(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &m_saved) == 0) {
        // With piped input there is neither a prompt nor a closing line break, and the terminal
        // calls are skipped.
        if (!m_terminal)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        // The prompt goes to standard error because standard output is kept for results. It has no
        // line break, hence the explicit flush.
        std::fprintf(stderr, "Refresh token: ");
        std::fflush(stderr);
    }
    ~HiddenInput() {
        if (!m_terminal)
            return;
        tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
        std::fprintf(stderr, "\n");
    }

private:
    bool m_terminal;
    termios m_saved{};
};

} // namespace

// Reads one line and trims blanks, tabs and line ends from both sides, so a token from a file with
// Windows line ends still works. For "  abc \r" begin is 2 and end is 4, which gives the three
// characters "abc". End of input and a blank line both give empty text, which login treats as no
// token.
std::string AccountCommands::readSecretLine() {
    HiddenInput hidden;
    std::string line;
    std::getline(std::cin, line);
    const std::size_t begin = line.find_first_not_of(" \t\r\n");
    const std::size_t end = line.find_last_not_of(" \t\r\n");
    return begin == std::string::npos ? std::string() : line.substr(begin, end - begin + 1);
}

ExitCode AccountCommands::login() {
    ExitCode code = ExitSuccess;
    if (!m_session.acceptOnly({"--with-token"}, code))
        return code;
    // The command itself is the first word, so more than one word means something was typed after
    // "login". A token given that way is refused, and the message does not repeat it.
    if (!m_session.arguments().has("--with-token") || m_session.arguments().words().size() > 1)
        return m_session.usage("login reads a refresh token from standard input: use \"login --with-token\"");
    const std::string token = readSecretLine();
    if (token.empty())
        return m_session.usage("no refresh token on standard input");
    // Comes before the renewal so that the check of the store further down cannot be satisfied by
    // a token from an earlier sign-in.
    Credentials::forget();
    WebRequest renewal;
    if (!renewal.refreshAccessToken(token)) {
        const ErrorCode error = renewal.refreshError();
        m_session.console().error("the refresh token was not accepted: " + ExitStatus::describe(error));
        // An error of the Http category is reported as a sign-in failure; other errors keep the
        // exit code that ExitStatus assigns them.
        return error.category() == ErrorCategory::Http ? ExitSignIn : ExitStatus::of(error);
    }
    WebRequest profile;
    profile.fetchUserProfile();
    // Reads the token back instead of assuming it was kept: without a secret store the renewal can
    // succeed and yet leave nothing for the next run.
    if (Credentials::stored(CredentialStore::RefreshToken).empty()) {
        m_session.console().error("the sign-in could not be stored: no secret store (keyring) is available; "
                                  "give the token in SDKMANAGER_REFRESH_TOKEN instead");
        return ExitFailure;
    }
    m_session.console().note("Signed in as " + Credentials::userName());
    return code;
}

ExitCode AccountCommands::logout() {
    ExitCode code = ExitSuccess;
    if (!m_session.acceptOnly({}, code))
        return code;
    Account::logout();
    m_session.console().note("Signed out");
    return code;
}

ExitCode AccountCommands::status() {
    ExitCode code = ExitSuccess;
    // The order matters: the sign-in from the environment is tried only once the options are
    // accepted.
    if (!m_session.acceptOnly({"--json"}, code) || !m_session.signInFromEnvironment(code))
        return code;
    PersistedSettings& settings = PersistedSettings::instance();
    // Both entries are required; an access token without a customer id counts as not signed in.
    const bool stored = !Credentials::stored(CredentialStore::AccessToken).empty() &&
                        !Credentials::stored(CredentialStore::CustomerId).empty();
    const bool signedIn = m_session.signedInFromEnvironment() || stored;
    const std::string user = signedIn ? Credentials::userName() : std::string();
    const wxString currentSdk = settings.getCurrentSdk();
    const std::string mirror = utf8(MirrorAddress::current());
    // Both output forms draw on these values, so the JSON and the plain text agree.
    Json::Value status;
    status["signedIn"] = signedIn;
    // The environment wins when both kinds of sign-in are present.
    status["signIn"] = m_session.signedInFromEnvironment() ? "environment" : stored ? "stored" : "none";
    status["user"] = user;
    status["environment"] = environmentName(ServiceAddresses::currentEnvironment());
    status["downloadLocation"] = utf8(settings.getDownloadLocation());
    status["currentSdk"] = utf8(currentSdk);
    // The version is derived from the path, so it is looked up only when there is one. Without a
    // current SDK both fields are empty in the JSON, and the text form prints "none".
    status["currentSdkVersion"] =
        currentSdk.empty() ? std::string() : utf8(settings.getSdkVersionFromPath(currentSdk));
    status["mirror"] = mirror;
    if (m_session.wantsJson()) {
        m_session.printJson(status);
        return code;
    }
    Console& console = m_session.console();
    if (!signedIn)
        console.result("Not signed in");
    else
        console.result(
            "Signed in as " + user +
            (m_session.signedInFromEnvironment() ? " (SDKMANAGER_REFRESH_TOKEN, not stored)" : ""));
    console.result("Environment: " + status["environment"].asString());
    console.result("Download location: " + status["downloadLocation"].asString());
    console.result("Current SDK: " + (currentSdk.empty() ? std::string("none")
                                                         : status["currentSdkVersion"].asString() + " (" +
                                                               status["currentSdk"].asString() + ")"));
    console.result("Mirror: " + (mirror.empty() ? std::string("none") : mirror));
    return code;
}

ExitCode AccountCommands::token() {
    ExitCode code = ExitSuccess;
    if (!m_session.acceptOnly({}, code))
        return code;
    // Consults the store alone; unlike status, this command does not sign in from the environment
    // first.
    const std::string refreshToken = Credentials::stored(CredentialStore::RefreshToken);
    if (refreshToken.empty()) {
        m_session.console().error("no one is signed in: sign in with the program first");
        return ExitSignIn;
    }
    // The warning goes to standard error even with --quiet, so it is never missed.
    std::fprintf(stderr,
                 "Warning: this is the refresh token of %s. Whoever has it can act as this account until "
                 "it is revoked or expires. Keep it only in a secret store (for example the secrets of a "
                 "build service), never in a file or a command line.\n",
                 Credentials::stored(CredentialStore::UserName).c_str());
    // Only the token reaches standard output, so it can be piped on without the warning.
    m_session.console().result(refreshToken);
    return code;
}

} // namespace SdkManager::Cli

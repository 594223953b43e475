/*
 * Holds what one run of the command line shares, and turns outcomes into console messages and exit
 * codes. Construction points the process-wide progress observer at this object and destruction
 * detaches it, so the session has to live as long as the work it reports on. The steps that return
 * bool share one contract: true means go on, false means the reason is printed and the code is
 * set.
 */
#include "cli/Session.h"

#include "services/AgreementManager.h"
#include "services/Credentials.h"
#include "services/MirrorAddress.h"
#include "services/WebRequest.h"

#include <json/writer.h>

#include <cstdlib>
#include <memory>
#include <sstream>

namespace SdkManager::Cli {

// The arguments are kept by reference and must outlive the session. The console is declared before
// the bridge, so it exists when the bridge receives it.
Session::Session(const Arguments& arguments)
    : m_arguments(arguments), m_console(arguments.has("--quiet")),
      m_bridge(m_console, arguments.has("--accept-license")) {
    WebRequest::setProgressObserver(
        [this](std::int64_t received, std::int64_t total) { m_console.progress(received, total); });
}

Session::~Session() {
    // The observer captured this object; it is detached before the console it writes to is
    // destroyed.
    WebRequest::setProgressObserver(nullptr);
}

bool Session::applyMirror(ExitCode& code) {
    wxString text = MirrorAddress::configured();
    if (m_arguments.hasMirror())
        text = wxString::FromUTF8(m_arguments.mirror());
    if (text.empty()) {
        // With no mirror given, an empty override replaces whatever was set before.
        MirrorAddress::setOverride(wxString());
        return true;
    }
    wxString address;
    wxString problem;
    if (!MirrorAddress::parse(text, address, problem)) {
        code = usage(std::string(problem.utf8_str()));
        return false;
    }
    MirrorAddress::setOverride(address);
    m_console.note("Using the mirror " + std::string(address.utf8_str()));
    return true;
}

bool Session::signInFromEnvironment(ExitCode& code) {
    const char* value = std::getenv("SDKMANAGER_REFRESH_TOKEN");
    if (!value || !*value)
        return true;
    // Copied first, because the pointer from getenv leads into the environment and may not survive
    // unsetenv.
    const std::string token = value;
    // Nothing started from here needs it, and it should not outlive its use.
    unsetenv("SDKMANAGER_REFRESH_TOKEN");
    Credentials::keepInMemoryOnly();
    Credentials::forget();
    WebRequest renewal;
    if (!renewal.refreshAccessToken(token)) {
        const ErrorCode error = renewal.refreshError();
        // An HTTP status means the server answered and refused, which is a sign-in failure. Other
        // errors, such as a broken transfer, keep their own exit code, so a script can tell the
        // two apart.
        code = error.category() == ErrorCategory::Http ? ExitSignIn : ExitStatus::of(error);
        m_console.error("the refresh token in SDKMANAGER_REFRESH_TOKEN was not accepted: " +
                        ExitStatus::describe(error));
        return false;
    }
    // The display name, for status; kept in memory like the tokens.
    WebRequest profile;
    // The outcome is not checked: a missing display name does not undo an accepted token.
    profile.fetchUserProfile();
    m_environmentSignIn = true;
    return true;
}

bool Session::checkAgreement(ExitCode& code) {
    // The answer comes back through the bridge: its quit() sets the refused flag, which is read
    // next and stays set for the rest of the run.
    AgreementManager::instance().checkAgreement();
    if (!m_bridge.agreementRefused())
        return true;
    if (m_bridge.askedWithoutTerminal())
        m_console.error("the license agreement has to be accepted first: on a machine without a terminal, "
                        "pass --accept-license to accept it");
    else
        m_console.error("the license agreement was not accepted");
    code = ExitLicense;
    return false;
}

bool Session::acceptOnly(const std::set<std::string>& options, ExitCode& code) {
    const std::vector<std::string> extra = m_arguments.unexpected(options);
    if (extra.empty())
        return true;
    code = usage("option " + extra.front() + " does not apply to \"" + m_arguments.word(0) + "\"");
    return false;
}

ExitCode Session::usage(const std::string& problem) {
    m_console.error(problem);
    m_console.error("run \"sdkmanager-cli --help\" for the commands and options");
    return ExitUsage;
}

ExitCode Session::failure(const ErrorCode& error, const std::string& what) {
    m_console.error(what + ": " + ExitStatus::describe(error));
    return ExitStatus::of(error);
}

void Session::printJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    m_console.result(Json::writeString(builder, value));
}

} // namespace SdkManager::Cli

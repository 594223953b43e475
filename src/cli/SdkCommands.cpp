/*
 * Carries out the SDK sub-commands through the SdkManager and CurrentSdk, and reports through the
 * session. Each command checks its options and words before it fetches the list, so a mistyped
 * command line costs no request. The commands that take a version turn it into one Sdk object with
 * find and then act on that object. The exit code starts as success and is passed by reference: a
 * helper that stops a command sets the code which that command returns.
 */
#include "cli/SdkCommands.h"

#include "cli/Console.h"
#include "cli/Session.h"
#include "sdk/CurrentSdk.h"
#include "sdk/SdkManager.h"

#include <json/value.h>

#include <algorithm>
#include <cstdio>

namespace SdkManager::Cli {

namespace {

// Eligibility for install: a listed SDK also needs a usable file. Like installed below, it is a
// plain function so that find can take its address.
bool onServer(const Sdk& sdk) {
    return sdk.isOnServer() && sdk.hasUsableFile();
}

bool installed(const Sdk& sdk) {
    return sdk.isInstalled();
}

// Text that fills the column still gets one space, so neighbours never run together: at width 12,
// "4.0.2" gains 7 spaces, while a 12-character text becomes 13 and pushes the rest of its row one
// to the right.
std::string padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

} // namespace

bool SdkCommands::fetch(std::vector<std::shared_ptr<Sdk>>& sdks, ExitCode& code) {
    const ErrorCode status = SdkManager::instance().fetchSdkList();
    if (!status.isSuccess()) {
        code = m_session.failure(status, "could not fetch the SDK list");
        return false;
    }
    sdks = SdkManager::instance().getSdks();
    // find depends on this order for "latest"; without it, that word could name an older SDK.
    SdkManager::sortForDisplay(sdks);
    return true;
}

// Eligibility comes first, so a listed version that fails it is treated as absent.
// --include-prerelease matters for "latest" alone: with 4.1.0 a prerelease and 4.0.2 a release,
// "latest" skips to 4.0.2, but the word "4.1.0" finds the prerelease without the option. Null
// means no match, and the caller words the error.
std::shared_ptr<Sdk> SdkCommands::find(const std::vector<std::shared_ptr<Sdk>>& sdks, const std::string& word,
                                       bool (*eligible)(const Sdk&)) {
    const bool prerelease = m_session.arguments().has("--include-prerelease");
    for (const auto& sdk : sdks) {
        if (!eligible(*sdk))
            continue;
        // The list is newest first, so the first eligible one is the latest.
        if (word == "latest" && (prerelease || !sdk->isPrerelease()))
            return sdk;
        if (sdk->getVersion() == word)
            return sdk;
    }
    return nullptr;
}

ExitCode SdkCommands::list() {
    ExitCode code = ExitSuccess;
    std::vector<std::shared_ptr<Sdk>> sdks;
    // Whichever of the two fails has already set the code and printed the reason.
    if (!m_session.acceptOnly({"--json"}, code) || !fetch(sdks, code))
        return code;
    if (m_session.wantsJson()) {
        // Created as an array so that an empty list prints as [] and not as null.
        Json::Value array(Json::arrayValue);
        for (const auto& sdk : sdks) {
            Json::Value entry;
            entry["version"] = sdk->getVersion();
            entry["title"] = sdk->getTitle();
            entry["release"] = sdk->getRelease();
            // The explicit 64-bit type keeps sizes above 2 GB whole.
            entry["size"] = Json::Int64(sdk->getSize());
            entry["installed"] = sdk->isInstalled();
            entry["current"] = CurrentSdk::isCurrent(*sdk);
            entry["prerelease"] = sdk->isPrerelease();
            entry["onServer"] = sdk->isOnServer();
            array.append(entry);
        }
        m_session.printJson(array);
        return code;
    }
    m_session.console().result(padded("VERSION", 12) + padded("TITLE", 26) + padded("RELEASE", 12) +
                               padded("SIZE", 10) + "STATE");
    for (const auto& sdk : sdks) {
        // "current" takes the place of "installed", and a prerelease mark is appended, as in
        // "current, prerelease". An SDK that is none of these leaves the column empty.
        std::string state = CurrentSdk::isCurrent(*sdk) ? "current" : sdk->isInstalled() ? "installed" : "";
        if (sdk->isPrerelease())
            state += state.empty() ? "prerelease" : ", prerelease";
        m_session.console().result(padded(sdk->getVersion(), 12) + padded(sdk->getTitle(), 26) +
                                   padded(sdk->getRelease(), 12) +
                                   padded(Console::formatBytes(sdk->getSize()), 10) + state);
    }
    return code;
}

// A refusal leaves the present choice of SDK untouched, because the check comes before set.
bool SdkCommands::makeCurrent(const Sdk& sdk, ExitCode& code) {
    if (!CurrentSdk::isAllowed(sdk)) {
        m_session.console().error("SDK " + sdk.getVersion() + " is older than " +
                                  SdkManager::customLocationMinimumVersion +
                                  " and cannot be used with a custom download location");
        code = ExitFailure;
        return false;
    }
    CurrentSdk::set(sdk);
    m_session.console().note(sdk.getTitle() + " is the current SDK");
    return true;
}

ExitCode SdkCommands::install() {
    ExitCode code = ExitSuccess;
    const std::string word = m_session.arguments().word(1);
    if (!m_session.acceptOnly({"--include-prerelease", "--use"}, code))
        return code;
    // The words include the command itself, so "install 4.0.2" counts two and a third word is
    // refused.
    if (word.empty() || m_session.arguments().words().size() > 2)
        return m_session.usage("install takes one version, or \"latest\"");
    std::vector<std::shared_ptr<Sdk>> sdks;
    if (!fetch(sdks, code))
        return code;
    const std::shared_ptr<Sdk> sdk = find(sdks, word, &onServer);
    if (!sdk)
        return m_session.usage(word == "latest" ? "the SDK list names no SDK to install"
                                                : "the SDK list has no version " + word);
    // Not an error: the agreement and the transfer are skipped, but the steps below still run, so
    // --use can select an SDK that is already there.
    if (sdk->isInstalled()) {
        m_session.console().note(sdk->getTitle() + " is already installed");
    } else {
        if (!m_session.checkAgreement(code))
            return code;
        m_session.console().beginTransfer("Installing " + sdk->getTitle());
        const ErrorCode status = SdkManager::instance().install(sdk);
        // Ended before the status is looked at, so a failed installation closes the progress
        // display too.
        m_session.console().endTransfer();
        if (!status.isSuccess())
            return m_session.failure(status, "could not install " + sdk->getTitle());
        m_session.console().note("Installed " + sdk->getTitle());
    }
    // As a first installation in the program ends: with nothing current yet, the new SDK becomes it.
    const bool noneCurrent =
        std::none_of(sdks.begin(), sdks.end(), [](const auto& each) { return CurrentSdk::isCurrent(*each); });
    // An SDK that is already current is not set again. If makeCurrent refuses, the command returns
    // its failure code although the SDK stays installed.
    if ((m_session.arguments().has("--use") || noneCurrent) && !CurrentSdk::isCurrent(*sdk) &&
        !makeCurrent(*sdk, code))
        return code;
    return code;
}

ExitCode SdkCommands::use() {
    ExitCode code = ExitSuccess;
    const std::shared_ptr<Sdk> sdk =
        installedNamed({"--include-prerelease"}, "use takes one installed version, or \"latest\"", code);
    if (!sdk)
        return code;
    // The result can be ignored because a refusal has already changed the code.
    makeCurrent(*sdk, code);
    return code;
}

std::shared_ptr<Sdk> SdkCommands::installedNamed(const std::set<std::string>& options,
                                                 const std::string& usage, ExitCode& code) {
    const std::string word = m_session.arguments().word(1);
    if (!m_session.acceptOnly(options, code))
        return nullptr;
    if (word.empty() || m_session.arguments().words().size() > 2) {
        code = m_session.usage(usage);
        return nullptr;
    }
    std::vector<std::shared_ptr<Sdk>> sdks;
    if (!fetch(sdks, code))
        return nullptr;
    std::shared_ptr<Sdk> sdk = find(sdks, word, &installed);
    if (!sdk)
        code = m_session.usage("no installed SDK has the version " + word);
    return sdk;
}

ExitCode SdkCommands::remove() {
    ExitCode code = ExitSuccess;
    // With no options allowed, --include-prerelease is refused here, so a prerelease can be
    // removed only by its exact version.
    const std::shared_ptr<Sdk> sdk = installedNamed({}, "remove takes one installed version", code);
    if (!sdk)
        return code;
    // Asked before the removal, so that the answer cannot depend on what removing does to the SDK.
    // A failed removal returns before the current choice is cleared.
    const bool wasCurrent = CurrentSdk::isCurrent(*sdk);
    const ErrorCode status = SdkManager::instance().remove(sdk);
    if (!status.isSuccess())
        return m_session.failure(status, "could not remove " + sdk->getTitle());
    m_session.console().note("Removed " + sdk->getTitle());
    if (wasCurrent) {
        CurrentSdk::clear();
        m_session.console().note("The current SDK was removed; choose another with \"sdkmanager-cli use\"");
    }
    return code;
}

} // namespace SdkManager::Cli

/*
 * Serves the SDK downloads, the SDK Manager's own updates, a style sheet and the manual download
 * page to GET and HEAD requests. handle() first recognises the path, then checks the method, and
 * then passes the last path segment to one of the helpers. A false result means the exchange was
 * left unanswered. The content is asked for at each request from the catalogue, update channel and
 * state in the shared context, so nothing is cached here.
 */
#include "DeveloperSite.h"

#include "Catalogue.h"
#include "Exchange.h"
#include "Pages.h"
#include "ServiceState.h"
#include "UpdateChannel.h"

#include <sstream>

namespace SdkManager::LocalServices {

namespace {

const char* const htmlType = "text/html; charset=utf-8";

// The length is compared first because the subtraction would wrap round for a text shorter than
// the ending.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

bool DeveloperSite::handle(Exchange& exchange) {
    // segment() gives empty text beyond the end, so a short path fails here without a length
    // check.
    if (!ServiceContext::isDeveloperSite(exchange.segment(0)) || exchange.segment(1) != "developer")
        return false;
    const bool sdks = exchange.matches({"*", "developer", "downloads", "lumora", "sdks", "*"});
    const bool sdkManager = exchange.matches({"*", "developer", "downloads", "lumora", "sdk-manager", "*"});
    const bool styleSheet =
        exchange.matches({"*", "developer", "downloads", "lumora", "sdk-manager-login.css"});
    // A trailing slash shows up as an empty last segment, hence the two forms.
    const bool manualPage = exchange.matches({"*", "developer", "lumora", "sdk", ""}) ||
                            exchange.matches({"*", "developer", "lumora", "sdk"});
    if (!sdks && !sdkManager && !styleSheet && !manualPage)
        return false;
    // The method is checked after the path, so a POST to an unknown path returns false instead of
    // being answered with 405.
    if (!exchange.isRead()) {
        exchange.methodNotAllowed("GET, HEAD");
        return true;
    }
    if (sdks)
        onSdks(exchange, exchange.segment(5));
    else if (sdkManager)
        onSdkManager(exchange, exchange.segment(5));
    else if (styleSheet)
        exchange.sendText(200, "text/css; charset=utf-8", Pages::loginStyleSheet());
    else
        onManualPage(exchange);
    return true;
}

void DeveloperSite::onSdks(Exchange& exchange, const std::string& file) {
    if (file == "sdks.json") {
        auto list = m_context.catalogue.sdkList();
        if (list)
            exchange.sendText(200, "application/json", *list);
        else
            exchange.notFound();
    } else if (file == "agreement.html") {
        // A client may keep the page but has to revalidate it before using it again.
        exchange.setHeader("Cache-Control", "no-cache");
        exchange.sendText(200, htmlType, m_context.state.agreementHtml());
    } else if (BlobPtr archive = m_context.catalogue.sdkArchive(file)) {
        exchange.sendBlob(archive, "application/zip", true);
    } else {
        exchange.notFound();
    }
}

void DeveloperSite::onSdkManager(Exchange& exchange, const std::string& file) {
    if (file == "sdk-manager.json") {
        auto manifest = m_context.updates.manifest();
        if (manifest)
            exchange.sendText(200, "application/json", *manifest);
        else
            exchange.notFound();
    } else if (endsWith(file, ".sig")) {
        // The four characters of ".sig" are cut off to get the archive's name: "a.zip.sig" asks
        // for the signature of "a.zip". This branch comes before the archive lookup, so a name
        // with this ending is not looked up as an archive.
        auto signature = m_context.updates.signature(file.substr(0, file.size() - 4));
        if (signature)
            exchange.sendText(200, "application/octet-stream", *signature);
        else
            exchange.notFound();
    } else if (BlobPtr archive = m_context.updates.archive(file)) {
        exchange.sendBlob(archive, "application/zip", true);
    } else {
        exchange.notFound();
    }
}

void DeveloperSite::onManualPage(Exchange& exchange) {
    std::string version = m_context.updates.offeredVersion();
    std::string archive = UpdateChannel::archiveName(version);
    // The manifest's values replace the defaults one by one, so the page agrees with what the
    // manifest publishes. A missing manifest, one that does not parse or a value that is not text
    // leaves the default in place. isObject() has to come before the lookups, because JsonCpp
    // refuses a key lookup on an array or a plain value.
    if (auto manifest = m_context.updates.manifest()) {
        Json::Value parsed;
        std::istringstream in(*manifest);
        std::string errors;
        if (Json::parseFromStream(Json::CharReaderBuilder(), in, &parsed, &errors) && parsed.isObject()) {
            if (parsed["version"].isString())
                version = parsed["version"].asString();
            if (parsed["linux"].isString())
                archive = parsed["linux"].asString();
        }
    }
    // The link names the production site whichever site the page was requested from. The archive
    // name may come from the manifest, so it is encoded before it joins the path.
    exchange.sendText(200, htmlType,
                      Pages::manualUpdate(version, m_context.root +
                                                       "/production/developer/downloads/lumora/"
                                                       "sdk-manager/" +
                                                       UrlCoding::encodeComponent(archive)));
}

} // namespace SdkManager::LocalServices

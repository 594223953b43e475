/*
 * Routes catalogue requests and answers them from the shared catalogue. A path that fits no route
 * returns false unanswered, so another handler can take it; from then on every outcome is answered
 * here and returns true. The checks run in a fixed order: path, method, bearer token, then what
 * the single resource asks for.
 */
#include "CatalogueApi.h"

#include "BearerCheck.h"
#include "Catalogue.h"
#include "Exchange.h"
#include "ServiceState.h"

#include <regex>

namespace SdkManager::LocalServices {

bool CatalogueApi::handle(Exchange& exchange) {
    const std::string environment = exchange.segment(0);
    if (!ServiceContext::isEnvironment(environment) || exchange.segment(1) != "api" ||
        exchange.segment(2) != "lmr-product-onboarding")
        return false;
    // The patterns may use "*" for the environment and the product segment because both were
    // checked above.
    const bool deviceList = exchange.matches({"*", "api", "*", "devices"});
    const bool deviceArchive = exchange.matches({"*", "api", "*", "devices", "*", "lmrInfo"});
    const bool fontList = exchange.matches({"*", "api", "*", "fonts"});
    const bool fontArchive = exchange.matches({"*", "api", "*", "fonts", "font"});
    if (!deviceList && !deviceArchive && !fontList && !fontArchive)
        return false;
    // Comes before the token check, so a wrong method gets 405 even without a token.
    if (!exchange.isRead()) {
        exchange.methodNotAllowed("GET");
        return true;
    }
    std::string customerId;
    if (!BearerCheck::authorise(m_context.tokens, exchange, environment, customerId))
        return true;
    if (deviceList) {
        onDeviceList(exchange, environment);
    } else if (deviceArchive) {
        // Segment 4 is the part number, the second "*" after "devices" in the pattern's order. A
        // null archive becomes 404.
        BlobPtr archive = m_context.catalogue.deviceArchive(exchange.segment(4));
        archive ? exchange.sendBlob(archive, "application/zip", true) : exchange.notFound();
    } else if (fontList) {
        // The two JSON lists check the Accept header; the archives do not.
        if (!BearerCheck::acceptsJson(exchange))
            return true;
        auto list = m_context.catalogue.fontList();
        list ? exchange.sendText(200, "application/json", *list) : exchange.notFound();
    } else {
        onFontArchive(exchange);
    }
    return true;
}

void CatalogueApi::onDeviceList(Exchange& exchange, const std::string& environment) {
    if (!BearerCheck::acceptsJson(exchange))
        return;
    static const std::regex version(R"(\d+\.\d+\.\d+)");
    // regex_match needs the whole value to fit: "4.1.10" passes, "4.1" and "4.1.10-beta" get 400.
    // Only the form counts, as the value does not affect which list is sent.
    if (!std::regex_match(exchange.queryValue("sdkManagerVersion"), version)) {
        exchange.sendError(400, "invalid_request", "sdkManagerVersion=MAJOR.MINOR.MICRO is required.");
        return;
    }
    const bool withUpcoming = environment != "production" || m_context.state.upcomingInProduction();
    auto list = m_context.catalogue.deviceList(withUpcoming);
    list ? exchange.sendText(200, "application/json", *list) : exchange.notFound();
}

void CatalogueApi::onFontArchive(Exchange& exchange) {
    const std::string name = exchange.queryValue("fontName");
    // An empty name is a bad request (400), while a name the catalogue has no archive for is 404.
    if (name.empty()) {
        exchange.sendError(400, "invalid_request", "fontName is required.");
        return;
    }
    BlobPtr archive = m_context.catalogue.fontArchive(name);
    archive ? exchange.sendBlob(archive, "application/zip", true) : exchange.notFound();
}

} // namespace SdkManager::LocalServices

/*
 * Lets a test steer the running services through small HTTP commands. handle answers the read and
 * log commands itself, parses the body of a POST and passes it to onPost, which checks the fields
 * and then changes the shared objects in the context: fault plan, tokens, state, update channel or
 * catalogue. Fields are checked before anything is changed, so a refused command leaves those
 * objects as they were. Each command gets one answer, either an error from the place that found it
 * or the common ok at the end of onPost.
 */
#include "ControlPanel.h"

#include "Catalogue.h"
#include "Exchange.h"
#include "FaultPlan.h"
#include "RequestLog.h"
#include "ServiceState.h"
#include "TokenStore.h"
#include "UpdateChannel.h"

#include <sstream>

namespace SdkManager::LocalServices {

namespace {

Json::Value ok() {
    Json::Value json(Json::objectValue);
    json["ok"] = true;
    return json;
}

// A value of the wrong type counts as absent and gives the fallback. The body must be a JSON
// object, which handle ensures, because isMember does not accept arrays or plain values.
std::string text(const Json::Value& body, const char* key, const std::string& fallback = std::string()) {
    return body.isMember(key) && body[key].isString() ? body[key].asString() : fallback;
}

// Follows the same rule as text: the string "3" or a number outside the int range gives the
// fallback, so callers choose a fallback that is either a sensible default or fails their range
// check.
int number(const Json::Value& body, const char* key, int fallback) {
    return body.isMember(key) && body[key].isInt() ? body[key].asInt() : fallback;
}

} // namespace

void ControlPanel::handle(Exchange& exchange) {
    const std::string name = exchange.segment(1);
    // The path must be exactly the control prefix and one command name; anything deeper or shorter
    // is 404.
    if (exchange.segments().size() != 2) {
        exchange.notFound();
        return;
    }
    if (name == "ping" && exchange.isRead()) {
        Json::Value json = ok();
        json["root"] = m_context.root;
        exchange.sendJson(200, json);
        return;
    }
    if (name == "log" && exchange.isRead()) {
        exchange.sendJson(200, m_context.log.toJson());
        return;
    }
    if (name == "log" && exchange.method() == "DELETE") {
        m_context.log.clear();
        exchange.sendJson(200, ok());
        return;
    }
    // The name is not looked at yet, so a GET of an unknown command gets 405, and only a POST of
    // one gets 404.
    if (exchange.method() != "POST") {
        exchange.methodNotAllowed("POST");
        return;
    }
    Json::Value body(Json::objectValue);
    const std::string& raw = exchange.request().body;
    // An empty body stands for {}, so reset and expire-tokens can be posted without one.
    if (!raw.empty()) {
        std::istringstream in(raw);
        std::string errors;
        // A well-formed array or number is refused too, since the field helpers need an object.
        if (!Json::parseFromStream(Json::CharReaderBuilder(), in, &body, &errors) || !body.isObject()) {
            exchange.sendError(400, "invalid_request", "The body must be a JSON object.");
            return;
        }
    }
    onPost(exchange, name, body);
}

// Fills one action according to kind and adds it to the plan only after its fields have passed.
// onPost has already refused an empty path. On false the error is sent, so the caller must not
// answer again.
bool ControlPanel::addFault(Exchange& exchange, const std::string& path, const Json::Value& body, int count) {
    auto bad = [&](const std::string& why) {
        exchange.sendError(400, "invalid_request", why);
        return false;
    };
    FaultPlan::Action action;
    const std::string kind = text(body, "kind");
    if (kind == "drop") {
        action.kind = FaultPlan::Kind::Drop;
    } else if (kind == "truncate") {
        action.kind = FaultPlan::Kind::Truncate;
    } else if (kind == "endless") {
        action.kind = FaultPlan::Kind::Endless;
    } else if (kind == "drip") {
        action.kind = FaultPlan::Kind::Drip;
        // Without the field the drip runs at 2 bytes per second. Zero is refused along with
        // negative rates.
        action.bytesPerSecond = number(body, "bytesPerSecond", 2);
        if (action.bytesPerSecond < 1 || action.bytesPerSecond > 1000000)
            return bad("bytesPerSecond must be 1 to 1000000");
    } else if (kind == "redirect") {
        action.kind = FaultPlan::Kind::Redirect;
        action.status = number(body, "status", 302);
        action.location = text(body, "location");
        // Only the status has a default, 302; an absent location arrives as empty text and is
        // refused.
        if (action.status < 300 || action.status > 399 || action.location.empty())
            return bad("a redirect needs a location and a 3xx status");
    } else {
        return bad("kind must be drop, truncate, endless, drip or redirect");
    }
    m_context.faults.add(path, action, count);
    return true;
}

// A branch that succeeds falls through to the ok answer at the end. A branch that fails sends its
// error and returns, because falling through would answer the exchange twice.
void ControlPanel::onPost(Exchange& exchange, const std::string& name, const Json::Value& body) {
    auto bad = [&](const std::string& why) { exchange.sendError(400, "invalid_request", why); };
    if (name == "status" || name == "fault") {
        const std::string path = text(body, "path");
        const int count = number(body, "count", 1);
        if (path.empty())
            return bad("path is required");
        if (name == "status") {
            FaultPlan::Action action;
            // The fallback 0 lies outside 100 to 599, so a missing status is refused by the same
            // check as a wrong one.
            action.status = number(body, "status", 0);
            if (action.status < 100 || action.status > 599)
                return bad("status must be an HTTP status");
            m_context.faults.add(path, action, count);
        } else {
            if (!addFault(exchange, path, body, count))
                return;
        }
    } else if (name == "latency") {
        // Here 0 is a valid value that removes the latency, so the fallback for a missing field
        // has to be -1.
        const int milliseconds = number(body, "milliseconds", -1);
        if (milliseconds < 0 || milliseconds > 600000)
            return bad("milliseconds must be 0 to 600000");
        m_context.faults.setLatency(text(body, "path", "*"), milliseconds);
    } else if (name == "expire-tokens") {
        m_context.tokens.expireAccessTokens();
    } else if (name == "agreement") {
        // If both fields are present, html wins and date is ignored.
        if (body.isMember("html") && body["html"].isString())
            m_context.state.setAgreementHtml(body["html"].asString());
        else if (body.isMember("date") && body["date"].isString())
            m_context.state.setAgreementUpdated(body["date"].asString());
        else
            return bad("date or html is required");
    } else if (name == "consent") {
        const std::string customerId = text(body, "customerId");
        if (customerId.empty())
            return bad("customerId is required");
        // A record wins over revoked. Null is a legal record, and "revoked": false stores that
        // same null, while true stores the record built by revokedRecord.
        if (body.isMember("record") && (body["record"].isObject() || body["record"].isNull()))
            m_context.state.setConsentRecord(customerId, body["record"]);
        else if (body.isMember("revoked") && body["revoked"].isBool())
            m_context.state.setConsentRecord(customerId, body["revoked"].asBool()
                                                             ? ServiceState::revokedRecord(customerId)
                                                             : Json::Value());
        else
            return bad("revoked or record is required");
    } else if (name == "profile") {
        const std::string customerId = text(body, "customerId");
        // On a const value, operator[] gives null for a missing key instead of inserting it, so an
        // absent profile fails isObject.
        if (customerId.empty() || !body["profile"].isObject())
            return bad("customerId and profile are required");
        m_context.state.setProfile(customerId, body["profile"]);
    } else if (name == "offer-update") {
        const std::string version = text(body, "version");
        if (!UpdateChannel::isVersionText(version))
            return bad("version must be letters, digits, '.', '+' or '-'");
        m_context.updates.setOfferedVersion(version);
    } else if (name == "upcoming") {
        if (!body["production"].isBool())
            return bad("production must be true or false");
        m_context.state.setUpcomingInProduction(body["production"].asBool());
    } else if (name == "revise-device" || name == "revise-font") {
        const std::string target = text(body, "name");
        // A missing name is passed on as empty text. False covers both an unknown name and a
        // catalogue that cannot change, hence the joint 404 message.
        bool done = name == "revise-device" ? m_context.catalogue.reviseDevice(target)
                                            : m_context.catalogue.reviseFont(target);
        if (!done) {
            exchange.sendError(404, "not_found", "No such item in a catalogue that can change.");
            return;
        }
    } else if (name == "reset") {
        // Neither the tokens nor the catalogue is touched, so expired tokens and revised devices
        // or fonts outlast a reset.
        m_context.faults.clear();
        m_context.state.reset();
        m_context.updates.reset();
        m_context.log.clear();
    } else {
        exchange.notFound();
        return;
    }
    exchange.sendJson(200, ok());
}

} // namespace SdkManager::LocalServices

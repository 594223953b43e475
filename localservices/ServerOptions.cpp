/*
 * Turns the command line into the fields of ServerOptions and holds the help text that describes
 * them. parse() walks the arguments once; each branch fetches its value through a small lambda
 * that accepts both "--name value" and "--name=value", checks it and stores it. The first problem
 * ends the walk with false and a message in `error`, and fields set up to then keep their new
 * values, so the options are usable only after true. Rules that involve several options are
 * checked after the loop.
 */
#include "ServerOptions.h"

#include "UpdateChannel.h"
#include "ZipWriter.h"

#include <cerrno>
#include <cstdlib>
#include <type_traits>

namespace SdkManager::LocalServices {

namespace {

// Accepts a decimal number that fills the whole text and lies within low and high, both included.
// `out` is written only on success, so a rejected value leaves the caller's number alone.
bool parseNumber(const std::string& text, long long low, long long high, long long& out) {
    // strtoll turns an empty text into 0 with the end pointer at the terminator, so "--port="
    // would otherwise pass as port 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtoll sets errno when the number overflows but does not reset it on success, so an old
    // error has to be cleared first. The end pointer catches the rest: for "12x" it stops at "x",
    // for "abc" at the first letter.
    errno = 0;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high)
        return false;
    out = value;
    return true;
}

} // namespace

bool ServerOptions::parse(int argc, char** argv, std::string& error) {
    bool accountsGiven = false;
    // Starts at 1 because argv[0] is the program. next() also advances i when it takes the
    // following argument as a value, so the loop then goes on behind it.
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        std::string value;
        size_t equals = option.find('=');
        // Only arguments that begin with two dashes are split, and only at the first "=":
        // "--account=me:a=b" gives the option "--account" and the value "me:a=b".
        bool hasInlineValue = option.rfind("--", 0) == 0 && equals != std::string::npos;
        if (hasInlineValue) {
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
        }
        // Makes `value` ready for the branch that calls it. An inline value is already there and i
        // stays put; otherwise the following argument is used up. At the end of the line it sets
        // the error and returns false.
        auto next = [&]() -> bool {
            if (hasInlineValue)
                return true;
            if (i + 1 >= argc) {
                error = option + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        // Fetches and checks a number for a field of whatever integer type. The bounds appear in
        // the message, so "--port 70000" yields "--port needs a number from 0 to 65535".
        auto number = [&](long long low, long long high, auto& target) -> bool {
            long long parsed = 0;
            if (!next())
                return false;
            if (!parseNumber(value, low, high, parsed)) {
                error =
                    option + " needs a number from " + std::to_string(low) + " to " + std::to_string(high);
                return false;
            }
            // decltype(target) is a reference type, hence the remove_reference. The cast does not
            // check for overflow, so the bounds a branch passes must fit the type of its field.
            target = static_cast<std::remove_reference_t<decltype(target)>>(parsed);
            return true;
        };
        bool ok = true;
        if (option == "-h" || option == "--help") {
            // Only sets the flag. Parsing goes on, so "--help --nonsense" still returns false with
            // an error; what to do with the flag is up to the caller.
            help = true;
        } else if (option == "--port") {
            // 0 is valid and makes LocalServer::bind pick a free port.
            ok = number(0, 65535, port);
        } else if (option == "--account") {
            ok = next();
            // The first colon divides the two, so a password may contain more of them: "me:a:b" is
            // user "me" with password "a:b". A colon in first or last place means an empty user or
            // password and is refused. Testing `ok` first keeps the message of next() when the
            // value is missing.
            size_t colon = value.find(':');
            if (ok && (colon == std::string::npos || colon == 0 || colon + 1 == value.size())) {
                error = "--account needs USER:PASSWORD";
                ok = false;
            }
            if (ok) {
                // The first account given replaces what the list held before, and later ones are
                // added to it. The flag outlives the single pass of the loop for that reason.
                if (!accountsGiven)
                    accounts.clear();
                accountsGiven = true;
                std::string user = value.substr(0, colon);
                accounts.push_back({user, value.substr(colon + 1), TokenStore::customerIdFor(user)});
            }
        } else if (option == "--catalogue") {
            ok = next();
            // Stored without looking at the disk, as are the other file and directory options; a
            // wrong path does not show up here.
            catalogueDir = value;
        } else if (option == "--sdk-count") {
            ok = number(0, 10000, sdkCount);
        } else if (option == "--sdk-size") {
            // A plain zip keeps every offset below 4 GiB.
            ok = number(0, static_cast<long long>(ZipWriter::maxEntrySize) - 65536, sdkSize);
        } else if (option == "--device-count") {
            // 0 is allowed because GeneratedCatalogue::Settings takes it to mean the hand-written
            // list.
            ok = number(0, 1000000, deviceCount);
        } else if (option == "--group-count") {
            // Starts at 1, since entries cannot be spread over no groups.
            ok = number(1, 100000, groupCount);
        } else if (option == "--offer-update") {
            ok = next();
            // The format is checked only if a value was found, so that a missing one keeps its own
            // message.
            if (ok && !UpdateChannel::isVersionText(value)) {
                error = "--offer-update needs a version such as 1.0.17";
                ok = false;
            }
            offerUpdate = value;
            // Records that the version was asked for, which the text alone cannot show if it
            // equals the default.
            offerUpdateGiven = true;
        } else if (option == "--update-from") {
            ok = next();
            updateFrom = value;
        } else if (option == "--signing-key") {
            ok = next();
            signingKey = value;
        } else if (option == "--token-lifetime") {
            // In seconds and at least 1, so a token cannot be issued already expired by this
            // setting.
            ok = number(1, 100000000, tokenLifetime);
        } else if (option == "--keep-refresh-tokens") {
            // This flag and the one for upcoming devices take no value and work one way: no option
            // switches them back.
            rotateRefreshTokens = false;
        } else if (option == "--upcoming-in-production") {
            upcomingInProduction = true;
        } else if (option == "--latency") {
            // In milliseconds; the upper bound is ten minutes.
            ok = number(0, 600000, latency);
        } else if (option == "--log") {
            ok = next();
            logFile = value;
        } else if (option == "--tls-cert") {
            ok = next();
            tlsCert = value;
        } else if (option == "--tls-key") {
            ok = next();
            tlsKey = value;
        } else {
            // Plain words without dashes end up here too, as there are no positional arguments. An
            // inline value has been cut off by now, so "--foo=1" is reported as "--foo".
            error = "unknown option " + option + " (see --help)";
            ok = false;
        }
        if (!ok)
            return false;
    }
    // True when exactly one of the two is empty. This has to wait until after the loop because
    // they may come in either order. An empty value such as "--tls-cert=" counts as not given.
    if (tlsCert.empty() != tlsKey.empty()) {
        error = "--tls-cert and --tls-key go together";
        return false;
    }
    // Runs after the loop so that the example account is added only when the list is still empty,
    // never beside accounts from the command line.
    if (accounts.empty())
        accounts.push_back(
            {"developer@example.com", "lumora", TokenStore::customerIdFor("developer@example.com")});
    return true;
}

std::string ServerOptions::helpText() {
    // A raw string, so quotes and line breaks appear as they are printed; a closing parenthesis
    // directly followed by a double quote would end it early. The text starts on this line to
    // avoid a blank first line. Option names, defaults such as 8470 and 3600 and the addresses are
    // typed in by hand, so a change to a branch of parse(), a default or a route has to be
    // repeated here.
    return R"(Usage: sdkmanager-localservices [OPTIONS]

Local stand-in for the Lumora developer web services: sign-in page and tokens, profile,
consent, license agreement, SDK list and archives, device and font catalogue, and the
SDK Manager's own update manifest and signed archives, for the environments production,
stage and test. Listens on 127.0.0.1 only and prints "listening on <root>" when ready.

Options:
  --port N                 port to listen on (default 8470; 0 picks a free one)
  --account USER:PASSWORD  sign-in account (default developer@example.com:lumora);
                           repeat to add more; the first one replaces the default
  --catalogue DIR          serve the catalogue of DIR instead of generating one:
                             DIR/sdks/sdks.json and DIR/sdks/<archive>
                             DIR/devices/devices.json and DIR/devices/<partNumber>.zip
                             DIR/fonts/fonts.json and DIR/fonts/<fontName>.zip
                             DIR/sdk-manager/sdk-manager.json, <archive> and <archive>.sig
                               (a missing .sig is made with the signing key)
                             DIR/agreement.html (optional agreement page)
                           anything missing is answered with 404
  --sdk-count N            generated SDK versions (default 4: 8.2.0.1, 8.1.1, 8.0.0,
                           7.4.3; more adds 6.x.y versions)
  --sdk-size BYTES         size of every generated SDK archive (default: a few KB)
  --device-count N         generate N device list entries instead of the default list
  --group-count M          spread them over M groups (default N/50)
  --offer-update VERSION   version the update manifest offers (default 1.0.16, the
                           program's own, so no update is offered)
  --update-from DIR        the update archive holds the files of DIR (for example an
                           installation prefix) instead of a stand-in build
  --signing-key FILE       Ed25519 secret key that signs update archives (default: the
                           throwaway test key in ../share/sdkmanager-localservices/
                           beside this program)
  --token-lifetime SECONDS lifetime of access tokens (default 3600)
  --keep-refresh-tokens    answer a refresh with the same refresh token (default: a new
                           one each time, and the old one stops working)
  --upcoming-in-production list upcoming devices in production too (stage and test
                           always list them)
  --latency MS             delay every answer by MS milliseconds
  --log FILE               append every request (JSON, one per line) to FILE; tokens,
                           tickets and passwords are masked
  --tls-cert FILE --tls-key FILE
                           serve HTTPS with this certificate and key (PEM)
  -h, --help               show this text

Addresses (R is the root, E is production, stage or test):
  R/E/sso/sso/embed?clientId=LumoraSdkManager   sign-in page; POST username and password;
                                                success answers 303 to ...?ticket=ST-...
  R/E/auth/oauth/service_ticket/token            POST grant_type=service_ticket&client_id=
                                                 NRH_BUO_AZZPNTX&service_ticket=...&service_url=...
  R/E/auth/oauth/refresh_token/token             POST grant_type=refresh_token&refresh_token=...
                                                 &client_id=...
  R/E/auth/api/oauth/revoke                      POST access_token=... (204, or 400 if unknown)
  R/E/account/accountProcessServices/customerAccounts/<customerId>        profile
  R/E/consent/consentBusinessServices/consents/<customerId>-GLOBAL_PRIVACY_POLICY
                                                 404 unless a record was set
  R/E/api/lmr-product-onboarding/devices?sdkManagerVersion=1.0.16          device list
  R/E/api/lmr-product-onboarding/devices/<partNumber>/lmrInfo              device archive
  R/E/api/lmr-product-onboarding/fonts                                     font list
  R/E/api/lmr-product-onboarding/fonts/font?fontName=<name>                font archive
  R/S/developer/downloads/lumora/sdks/sdks.json and /<archive>   (S: production or preview)
  R/S/developer/downloads/lumora/sdks/agreement.html
  R/S/developer/downloads/lumora/sdk-manager/sdk-manager.json, /<archive>, /<archive>.sig
  R/production/developer/downloads/lumora/sdk-manager-login.css
  R/production/developer/lumora/sdk/             manual download page
  R/mirror/sdks/sdks.json, /sdks/<archive>, /devices/devices.json,
  R/mirror/devices/<partNumber>.zip, /fonts/fonts.json, /fonts/<fontName>.zip
                                                 the catalogue as a mirror serves it, no sign-in
                                                 (point sdkmanager-cli --mirror at R/mirror)
The catalogue API, profile and consent need "Authorization: Bearer <access token>" of the
same environment (401 when missing, unknown or expired); lists and consent need
"Accept: application/json"; profile and consent need "x-tarvex-client-id".

Test controls (JSON bodies, not logged), under R/__control/. A POST must carry a body
(an empty one is fine: curl -d '' ...):
  GET  ping                                     readiness
  POST status   {"path","status","count":1}     answer the next count requests with status
  POST fault    {"path","kind":"drop"|"truncate","count":1}
                                                close the connection without an answer, or
                                                announce the full length and send half
                {"path","kind":"endless","count":1}
                                                a chunked 200 body that never ends
                {"path","kind":"drip","bytesPerSecond":2,"count":1}
                                                the real answer at that pace
                {"path","kind":"redirect","location","status":302,"count":1}
                                                a redirect to the location
  POST latency  {"milliseconds","path":"*"}     delay answers (0 removes the delay)
  POST expire-tokens                            every access token expires now
  POST agreement {"date"} or {"html"}           change the "Updated" line or the whole page
  POST consent  {"customerId","revoked":true}   or {"customerId","record":{...}|null}
  POST profile  {"customerId","profile":{...}}  profile answer of that customer
  POST offer-update {"version"}                 version the manifest offers
  POST upcoming {"production":true|false}
  POST revise-device {"name"}, revise-font {"name"}   new files, new fingerprint
  GET  log, DELETE log                          read or clear the request log
  POST reset                                    faults, latency, state, offered version, log
A "path" is a decoded request path without query ("/production/api/lmr-product-
onboarding/devices"); a trailing "*" matches every path that starts with the rest.
count -1 keeps a fault until reset.
)";
}

} // namespace SdkManager::LocalServices

#pragma once

#include "ServiceContext.h"

#include <json/json.h>

namespace SdkManager::LocalServices {

class Exchange;

// Test controls under R/__control/. Requests here are not logged. Bodies are JSON objects.
//   GET    ping                                     {"ok": true, "root": R}
//   POST   status   {"path", "status", "count"=1}   answer the next count requests to path with status
//   POST   fault    {"path", "kind": "drop"|"truncate", "count"=1}
//   POST   latency  {"milliseconds", "path"="*"}    0 removes it
//   POST   expire-tokens                            every access token expires now
//   POST   agreement {"date"} | {"html"}            new "Updated <date>" line, or a whole new page
//   POST   consent  {"customerId", "revoked": bool} | {"customerId", "record": object or null}
//   POST   profile  {"customerId", "profile": object}
//   POST   offer-update {"version"}
//   POST   upcoming {"production": bool}           Production lists upcoming devices too
//   POST   revise-device {"name"} | revise-font {"name"}   new files and fingerprint
//   GET    log                                      the request log (JSON array); DELETE log clears it
//   POST   reset                                    faults, latency, state, offered version and log
// Paths are decoded request paths without query; a trailing "*" matches every path with that start.
class ControlPanel {
public:
    explicit ControlPanel(ServiceContext& context) : m_context(context) {}

    void handle(Exchange& exchange);

private:
    void onPost(Exchange& exchange, const std::string& name, const Json::Value& body);
    // A "fault" control; false when the body was refused (the exchange is then answered with 400).
    bool addFault(Exchange& exchange, const std::string& path, const Json::Value& body, int count);

    ServiceContext& m_context;
};

} // namespace SdkManager::LocalServices

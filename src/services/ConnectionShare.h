#pragma once

#include <curl/curl.h>

namespace SdkManager {

// One cache of open connections, name lookups and TLS sessions shared by requests of any thread: the tens of
// size queries that follow a list reuse a few connections instead of opening one each. Created on first use
// (after curl_global_init) and kept for the life of the process.
class ConnectionShare {
public:
    static CURLSH* handle();
};

} // namespace SdkManager

#pragma once

#include <wx/string.h>

#include <string>

namespace SdkManager {

// A small log for support under the settings folder ("logs/sdkmanager.log", the previous one kept as
// "sdkmanager.log.1" once it grows past a few hundred kilobytes). It holds what a request did and how it
// ended — never a query string, a body, a header, a token, a ticket, a password or a cookie: callers hand
// it addresses, and requestLine keeps only their scheme, host and path.
class SupportLog {
public:
    static void write(const std::string& line);
    // One finished transfer: method, host, path, outcome (HTTP status or transfer error), time taken.
    static std::string requestLine(const char* method, const std::string& url, long httpStatus,
                                   int transferResult, long milliseconds);
    // "scheme://host/path" of an address: no user, password, query or fragment.
    static std::string redactedAddress(const std::string& url);

    static wxString folder();
    static wxString path();

    // The size past which the log is moved aside to "<path>.1".
    static constexpr long long defaultRotationBytes = 256 * 1024;
    // Tests only: another size than the default.
    static void setRotationBytesForTests(long long bytes);
};

} // namespace SdkManager

#pragma once

#include "Blob.h"
#include "UrlCoding.h"

#include <httplib.h>
#include <json/json.h>

#include <string>
#include <vector>

namespace SdkManager::LocalServices {

// One request and its answer, with the target split the way the services route: path segments and
// query arguments, each percent-decoded on its own. Every answer goes through the send functions, so a
// truncation fault can be applied to any endpoint.
class Exchange {
public:
    Exchange(const httplib::Request& request, httplib::Response& response);

    // False when the target had a malformed escape (the exchange has then been answered with 400).
    bool isValid() const { return m_valid; }

    const httplib::Request& request() const { return m_request; }
    const std::vector<std::string>& segments() const { return m_segments; }
    // Decoded path joined with "/", used to match test faults.
    const std::string& path() const { return m_path; }
    const std::string& rawPath() const { return m_rawPath; }
    const std::string& rawQuery() const { return m_rawQuery; }
    const UrlCoding::Params& query() const { return m_query; }
    std::string queryValue(const std::string& key) const { return UrlCoding::first(m_query, key); }
    std::string header(const std::string& name) const;
    const std::string& method() const { return m_request.method; }
    bool isRead() const { return method() == "GET" || method() == "HEAD"; }

    // Segment i, or empty text beyond the end.
    std::string segment(size_t i) const { return i < m_segments.size() ? m_segments[i] : std::string(); }
    // True when the segments are exactly `expected` ("*" matches any one segment).
    bool matches(const std::vector<std::string>& expected) const;

    void setTruncate(bool on) { m_truncate = on; }
    // The body, whatever it is, goes out at this many bytes per second (0: at once).
    void setDrip(int bytesPerSecond) { m_dripBytesPerSecond = bytesPerSecond; }
    void setHeader(const std::string& name, const std::string& value) { m_response.set_header(name, value); }

    void sendText(int status, const std::string& contentType, std::string body);
    void sendJson(int status, const Json::Value& json);
    // {"error": code, "error_description": description}, the shape OAuth services use.
    void sendError(int status, const std::string& code, const std::string& description);
    void sendBlob(const BlobPtr& blob, const std::string& contentType);
    void sendEmpty(int status);
    // 200 with a chunked JSON-looking body that does not end until the client goes away (or, so that a
    // forgotten client cannot keep the server busy for ever, after ten minutes or 4 GiB).
    void sendEndless();
    void redirect(int status, const std::string& location);
    void notFound();
    void methodNotAllowed(const std::string& allowed);

    int status() const { return m_response.status; }

private:
    const httplib::Request& m_request;
    httplib::Response& m_response;
    bool m_valid = true;
    bool m_truncate = false;
    int m_dripBytesPerSecond = 0;
    std::vector<std::string> m_segments;
    std::string m_path;
    std::string m_rawPath;
    std::string m_rawQuery;
    UrlCoding::Params m_query;
};

} // namespace SdkManager::LocalServices

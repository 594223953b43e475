#include "Exchange.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace SdkManager::LocalServices {

Exchange::Exchange(const httplib::Request& request, httplib::Response& response)
    : m_request(request), m_response(response) {
    const std::string& target = request.target;
    size_t question = target.find('?');
    m_rawPath = target.substr(0, question);
    m_rawQuery = question == std::string::npos ? std::string() : target.substr(question + 1);
    auto segments = UrlCoding::splitPath(m_rawPath);
    auto query = UrlCoding::parseForm(m_rawQuery);
    if (!segments || !query) {
        m_valid = false;
        sendError(400, "invalid_request", "The request target is not correctly percent-encoded.");
        return;
    }
    m_segments = std::move(*segments);
    m_query = std::move(*query);
    for (const std::string& segment : m_segments)
        m_path += "/" + segment;
}

std::string Exchange::header(const std::string& name) const {
    return m_request.get_header_value(name);
}

bool Exchange::matches(const std::vector<std::string>& expected) const {
    if (expected.size() != m_segments.size())
        return false;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != "*" && expected[i] != m_segments[i])
            return false;
    }
    return true;
}

void Exchange::sendText(int status, const std::string& contentType, std::string body) {
    auto blob = std::make_shared<Blob>();
    blob->append(std::move(body));
    m_response.status = status;
    sendBlob(blob, contentType);
}

void Exchange::sendJson(int status, const Json::Value& json) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    sendText(status, "application/json", Json::writeString(writer, json));
}

void Exchange::sendError(int status, const std::string& code, const std::string& description) {
    Json::Value json(Json::objectValue);
    json["error"] = code;
    json["error_description"] = description;
    sendJson(status, json);
}

namespace {

// A strong validator that changes with the content: the size and a digest of the first and last pieces,
// cheap for archives of any size (a revised device or font changes its bytes near the start).
std::string entityTag(const Blob& blob) {
    std::string sample;
    const std::uint64_t size = blob.size();
    const std::uint64_t piece = 64 * 1024;
    blob.read(0, std::min(size, piece), sample);
    if (size > piece)
        blob.read(size - std::min(size - piece, piece), piece, sample);
    std::uint64_t hash = 1469598103934665603ull;
    for (const unsigned char c : sample)
        hash = (hash ^ c) * 1099511628211ull;
    char text[64];
    std::snprintf(text, sizeof text, "\"%llx-%016llx\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(hash));
    return text;
}

} // namespace

void Exchange::ignoreRanges() {
    // httplib parses "Range" before the handler runs and slices whatever the handler answers by it; an
    // answer that does not honour the range has to take it away.
    const_cast<httplib::Request&>(m_request).ranges.clear();
}

void Exchange::sendBlob(const BlobPtr& blob, const std::string& contentType, bool ranges) {
    if (m_response.status < 0)
        m_response.status = 200;
    const std::uint64_t size = blob->size();
    if (!ranges || m_response.status != 200) {
        ignoreRanges();
    } else {
        const std::string tag = entityTag(*blob);
        m_response.set_header("Accept-Ranges", "bytes");
        m_response.set_header("ETag", tag);
        const std::string ifRange = header("If-Range");
        if (m_request.ranges.size() != 1 || (!ifRange.empty() && ifRange != tag)) {
            ignoreRanges(); // several ranges are not offered; a changed document goes out whole
        } else {
            const auto [first, last] = m_request.ranges.front();
            const bool valid = first >= 0
                                   ? static_cast<std::uint64_t>(first) < size && (last < 0 || last >= first)
                                   : last > 0 && size > 0;
            if (!valid) {
                ignoreRanges();
                m_response.set_header("Content-Range", "bytes */" + std::to_string(size));
                sendError(416, "range_not_satisfiable", "The range lies outside the document.");
                return;
            }
            m_response.status = 206;
        }
    }
    // A truncated body announces its full length and then stops half way, closing the connection.
    const std::uint64_t limit = m_truncate ? size / 2 : size;
    const bool truncate = m_truncate;
    const int drip = m_dripBytesPerSecond;
    // A drop after so many bytes counts the bytes this answer sent, whatever range it covers.
    auto sent = std::make_shared<std::uint64_t>(0);
    const long long dropAfter = m_dropAfter;
    m_response.set_content_provider(
        static_cast<size_t>(size), contentType,
        [blob, limit, truncate, drip, sent, dropAfter](size_t offset, size_t length,
                                                       httplib::DataSink& sink) {
            if (offset >= limit)
                return !truncate;
            std::string chunk;
            std::uint64_t count = std::min<std::uint64_t>({length, limit - offset, 256 * 1024});
            if (drip > 0)
                count = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(drip));
            if (dropAfter >= 0) {
                if (*sent >= static_cast<std::uint64_t>(dropAfter))
                    return false;
                count = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(dropAfter) - *sent);
            }
            if (!blob->read(offset, count, chunk) || chunk.empty())
                return false;
            if (!sink.write(chunk.data(), chunk.size()))
                return false;
            *sent += chunk.size();
            // A second per piece, in steps, so that a client that gives up frees the worker soon.
            for (int step = 0; drip > 0 && step < 10 && sink.is_writable(); ++step)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return true;
        });
}

void Exchange::sendEndless() {
    m_response.status = 200;
    const auto start = std::chrono::steady_clock::now();
    m_response.set_chunked_content_provider(
        "application/json", [start](size_t offset, httplib::DataSink& sink) {
            constexpr std::uint64_t kMaxBytes = 4ull << 30;
            if (offset >= kMaxBytes || std::chrono::steady_clock::now() - start > std::chrono::minutes(10)) {
                sink.done();
                return true;
            }
            static const std::string piece = [] {
                std::string text;
                while (text.size() < 64 * 1024)
                    text += R"({"title":"Lumora","version":"0.0.0"},)";
                return text;
            }();
            if (offset == 0)
                return sink.write("[", 1);
            return sink.write(piece.data(), piece.size());
        });
}

void Exchange::sendEmpty(int status) {
    m_response.status = status;
    m_response.body.clear();
}

void Exchange::redirect(int status, const std::string& location) {
    m_response.status = status;
    m_response.set_header("Location", location);
    m_response.set_header("Cache-Control", "no-store");
}

void Exchange::notFound() {
    sendError(404, "not_found", "Nothing is published at " + m_rawPath + ".");
}

void Exchange::methodNotAllowed(const std::string& allowed) {
    m_response.set_header("Allow", allowed);
    sendError(405, "method_not_allowed", "Use " + allowed + " here.");
}

} // namespace SdkManager::LocalServices

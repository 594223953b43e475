/*
 * Takes a request target apart and builds the answer on the httplib response. Errors, JSON and
 * text all end in sendBlob(), which is where truncation and dripping are applied. Both settings
 * are copied there, so they must be set before the answer is sent. The endless body, empty answers
 * and redirects do not pass through it. Request and response are held by reference and must
 * outlive the exchange.
 */
#include "Exchange.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace SdkManager::LocalServices {

// The target is cut at the first "?" while still encoded, so an escaped "%3F" stays part of the
// path. On a malformed escape the 400 answer is already filled in and the segments stay empty, so
// callers need to check isValid() before routing.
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
    // An escaped slash inside a segment looks like a separator in the joined text, which is why
    // matches() compares segments instead.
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
    // Set before sendBlob(), which puts 200 in place of a status that is still negative, httplib's
    // mark for "not set".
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

void Exchange::sendBlob(const BlobPtr& blob, const std::string& contentType) {
    if (m_response.status < 0)
        m_response.status = 200;
    const std::uint64_t size = blob->size();
    // A truncated body announces its full length and then stops half way, closing the connection.
    const std::uint64_t limit = m_truncate ? size / 2 : size;
    const bool truncate = m_truncate;
    const int drip = m_dripBytesPerSecond;
    // httplib calls the provider after this function has returned, so everything is captured by
    // value, and the shared pointer keeps the blob alive until the body is out. With truncation, a
    // 1000-byte blob announces 1000 bytes, and the call at offset 500 returns false, which ends
    // the connection.
    m_response.set_content_provider(
        static_cast<size_t>(size), contentType,
        [blob, limit, truncate, drip](size_t offset, size_t length, httplib::DataSink& sink) {
            if (offset >= limit)
                return !truncate;
            std::string chunk;
            // A piece is at most 256 KiB, and with a drip at most one second's worth. A drip of
            // 100 sends 100 bytes and then pauses ten times for 100 ms; a drip above 256 KiB is
            // held to one such piece per second.
            std::uint64_t count = std::min<std::uint64_t>({length, limit - offset, 256 * 1024});
            if (drip > 0)
                count = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(drip));
            // An empty chunk counts as a failure, since the offset would not advance and httplib
            // would ask for the same place again.
            if (!blob->read(offset, count, chunk) || chunk.empty())
                return false;
            if (!sink.write(chunk.data(), chunk.size()))
                return false;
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
            // Built once and shared by all endless answers.
            static const std::string piece = [] {
                std::string text;
                while (text.size() < 64 * 1024)
                    text += R"({"title":"Lumora","version":"0.0.0"},)";
                return text;
            }();
            // The first call opens a JSON array and moves the offset to 1, so later calls send
            // elements; the array is not closed even when a limit ends the body.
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
    // Keeps clients from remembering the redirect, even a permanent one such as 301.
    m_response.set_header("Cache-Control", "no-store");
}

void Exchange::notFound() {
    // The raw path is still percent-encoded and has no query, so query values stay out of the
    // message.
    sendError(404, "not_found", "Nothing is published at " + m_rawPath + ".");
}

void Exchange::methodNotAllowed(const std::string& allowed) {
    m_response.set_header("Allow", allowed);
    sendError(405, "method_not_allowed", "Use " + allowed + " here.");
}

} // namespace SdkManager::LocalServices

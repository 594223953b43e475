/*
 * Keeps a bounded list of received requests in memory and, if a path was given, appends each one
 * to a file as a line of JSON. record() first masks the target, the headers and the body of its
 * own copy, then takes the mutex, numbers the entry, writes it and stores it. toJson() and clear()
 * take the same mutex, so they can run while worker threads record. What is stored is already
 * masked, so reading it back needs no further masking.
 */
#include "RequestLog.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <set>

namespace SdkManager::LocalServices {

namespace {

// Enough for any test or benchmark run; older entries fall out so a long run cannot exhaust memory.
constexpr size_t maxEntries = 20000;
// Limits the masked text of one body, not what the server accepts.
constexpr size_t maxBody = 4096;
const char* const masked = "****";

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Compares whole names without regard to case: "Access_Token" matches, "token_type" does not.
bool isSecretKey(const std::string& key) {
    static const std::set<std::string> secrets = {"password",       "access_token", "refresh_token",
                                                  "service_ticket", "ticket",       "token",
                                                  "client_secret",  "code"};
    return secrets.count(lower(key)) > 0;
}

// Masks the values of secret keys in "k=v&k=v" text, leaving everything else byte for byte.
std::string maskPairs(const std::string& text) {
    // Splits at each "&" and, within a pair, at the first "=", so "user=a&token=x=y" becomes
    // "user=a&token=****". A piece without "=" is copied as it is. After a trailing "&", start
    // equals the text's size, which substr accepts and answers with an empty piece.
    std::string out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        std::string pair = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t equals = pair.find('=');
        if (equals != std::string::npos && isSecretKey(pair.substr(0, equals)))
            pair = pair.substr(0, equals + 1) + masked;
        out += pair;
        if (end == std::string::npos)
            break;
        out += '&';
        start = end + 1;
    }
    return out;
}

} // namespace

RequestLog::RequestLog(const std::string& path) : m_path(path) {
    // Append mode keeps the lines of earlier runs. If opening fails, isOpen() reports it and
    // record() goes on in memory only.
    if (!m_path.empty())
        m_file.open(m_path, std::ios::out | std::ios::app);
}

std::string RequestLog::maskTarget(const std::string& target) {
    size_t question = target.find('?');
    if (question == std::string::npos)
        return target;
    return target.substr(0, question + 1) + maskPairs(target.substr(question + 1));
}

std::string RequestLog::maskHeader(const std::string& name, const std::string& value) {
    std::string key = lower(name);
    // The scheme stays readable: "Bearer abc" becomes "Bearer ****". Without a blank there is no
    // telling scheme from secret, so the whole value is masked.
    if (key == "authorization" || key == "proxy-authorization") {
        size_t blank = value.find(' ');
        return blank == std::string::npos ? masked : value.substr(0, blank + 1) + masked;
    }
    if (key == "cookie" || key == "set-cookie")
        return masked;
    return value;
}

std::string RequestLog::maskBody(const std::string& contentType, const std::string& body) {
    std::string type = lower(contentType);
    if (type.find("multipart/") != std::string::npos)
        return "(multipart body of " + std::to_string(body.size()) + " bytes not logged)";
    // Bodies that look like forms are masked whatever their declared type, because a client that
    // forgets the content type still sends secrets in them.
    bool formLike = type.find("application/x-www-form-urlencoded") != std::string::npos ||
                    (type.find("json") == std::string::npos && body.find('=') != std::string::npos);
    // Masking comes before the cut to maxBody, because JSON that was cut first would no longer
    // parse and its members could not be found.
    std::string out = formLike ? maskPairs(body) : body;
    if (!formLike && type.find("json") != std::string::npos) {
        Json::Value parsed;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        if (reader->parse(body.data(), body.data() + body.size(), &parsed, &errors) && parsed.isObject()) {
            for (const std::string& member : parsed.getMemberNames()) {
                if (isSecretKey(member))
                    parsed[member] = masked;
            }
            Json::StreamWriterBuilder writer;
            writer["indentation"] = "";
            writer["emitUTF8"] = true;
            out = Json::writeString(writer, parsed);
        } else if (body.find("password") != std::string::npos || body.find("token") != std::string::npos) {
            // Text that does not parse to an object has no members to mask, so it is dropped as a
            // whole if it mentions a password or token.
            out = "(unparsable body that may hold a secret, " + std::to_string(body.size()) + " bytes)";
        }
    }
    // The size shown is that of the body received: 5000 plain bytes are kept as the first 4096
    // followed by "...(5000 bytes)".
    if (out.size() > maxBody)
        out = out.substr(0, maxBody) + "...(" + std::to_string(body.size()) + " bytes)";
    return out;
}

Json::Value RequestLog::entryJson(const Entry& entry) {
    Json::Value json(Json::objectValue);
    json["method"] = entry.method;
    json["target"] = entry.target;
    size_t question = entry.target.find('?');
    // Without a query `question` is npos and substr returns the whole target. The path stays in
    // its raw, still encoded form.
    json["path"] = entry.target.substr(0, question);
    Json::Value headers(Json::objectValue);
    // Names are lowered so that readers can look them up in one spelling; of repeated headers the
    // last one wins.
    for (const auto& header : entry.headers)
        headers[lower(header.first)] = header.second;
    json["headers"] = headers;
    json["body"] = entry.body;
    json["outcome"] = entry.outcome;
    return json;
}

void RequestLog::record(Entry entry) {
    entry.target = maskTarget(entry.target);
    for (auto& header : entry.headers)
        header.second = maskHeader(header.first, header.second);
    std::string contentType;
    for (const auto& header : entry.headers) {
        if (lower(header.first) == "content-type")
            contentType = header.second;
    }
    entry.body = maskBody(contentType, entry.body);

    // The masking above works on the caller's copy and needs no lock. From here on the lock keeps
    // file lines whole and in the order of their sequence numbers.
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_sequence;
    if (m_file.is_open()) {
        Json::Value json = entryJson(entry);
        json["sequence"] = static_cast<Json::UInt64>(m_sequence);
        json["time"] = static_cast<Json::Int64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::system_clock::now().time_since_epoch())
                                                    .count());
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        writer["emitUTF8"] = true;
        m_file << Json::writeString(writer, json) << '\n';
        // Flushed per line so that another process can read an entry while the server is still
        // running.
        m_file.flush();
    }
    // Must follow the file output, since the move empties the entry. Each call adds one entry, so
    // removing one is enough to hold the limit.
    m_entries.push_back(std::move(entry));
    if (m_entries.size() > maxEntries)
        m_entries.pop_front();
}

Json::Value RequestLog::toJson() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value list(Json::arrayValue);
    for (const Entry& entry : m_entries)
        list.append(entryJson(entry));
    return list;
}

void RequestLog::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Empties the memory only: the file keeps its lines, and the sequence goes on counting instead
    // of starting again.
    m_entries.clear();
}

} // namespace SdkManager::LocalServices

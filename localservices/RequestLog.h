#pragma once

#include <json/json.h>

#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace SdkManager::LocalServices {

// Every request the services received: method, target, headers, body and the outcome. Secrets never
// reach it in clear: bearer tokens, passwords, tickets and tokens in form bodies and queries are masked
// before an entry is stored or written.
class RequestLog {
public:
    struct Entry {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::string outcome; // the status sent, or "dropped"
    };

    // `path` empty: memory only. Lines of the file are JSON objects, one per request.
    explicit RequestLog(const std::string& path);
    bool isOpen() const { return m_path.empty() || m_file.is_open(); }

    void record(Entry entry);
    Json::Value toJson() const;
    void clear();

    static std::string maskTarget(const std::string& target);
    static std::string maskHeader(const std::string& name, const std::string& value);
    static std::string maskBody(const std::string& contentType, const std::string& body);

private:
    static Json::Value entryJson(const Entry& entry);

    const std::string m_path;
    mutable std::mutex m_mutex;
    std::ofstream m_file;
    std::deque<Entry> m_entries;
    unsigned long m_sequence = 0;
};

} // namespace SdkManager::LocalServices

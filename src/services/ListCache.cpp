/*
 * Keeps the last answer of a named list on disk, wrapped with its environment and time of saving.
 * save() replaces the file and load() accepts it only if every check passes, leaving the caller's
 * variables untouched otherwise.
 */
#include "services/ListCache.h"

#include "services/JsonParse.h"
#include "services/ResponseLimits.h"
#include "services/ServiceAddresses.h"
#include "storage/AtomicFile.h"
#include "storage/PersistedSettings.h"

#include <json/writer.h>

#include <wx/filename.h>

#include <fstream>
#include <sstream>

namespace SdkManager {

namespace {

// This number is stored in the file, so the enumerators must keep their values between versions of
// the program.
int environmentNumber() {
    return static_cast<int>(ServiceAddresses::currentEnvironment());
}

} // namespace

ListCache::ListCache(const std::string& name) : m_name(name) {}

wxString ListCache::path() const {
    // The environments share one file per name, so saving in one replaces the answer of another.
    wxFileName file = PersistedSettings::defaultDataDirectory();
    file.SetFullName(wxString::FromUTF8(m_name + "-cache.json"));
    return file.GetFullPath();
}

bool ListCache::save(const std::string& body) const {
    Json::Value root(Json::objectValue);
    root["environment"] = environmentNumber();
    root["savedAt"] = static_cast<Json::Int64>(std::time(nullptr));
    root["body"] = body;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return AtomicFile::write(path(), Json::writeString(writer, root));
}

bool ListCache::load(std::string& body, std::time_t& savedAt) const {
    std::ifstream in(static_cast<const char*>(path().fn_str()), std::ios::binary);
    if (!in)
        return false;
    // The file holds one answer and its envelope; anything larger was not written by us.
    std::string text;
    char buffer[65536];
    // The last, short read fails yet still delivers bytes, hence the gcount() test: 100000 bytes
    // arrive as 65536, then 34464, then none.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > ResponseLimits::maxJsonBytes)
            return false;
    }
    Json::Value root;
    if (!parseJson(text, root) || !root.isObject())
        return false;
    const Json::Value& environment = root["environment"];
    const Json::Value& stamp = root["savedAt"];
    const Json::Value& stored = root["body"];
    // A missing member reads as null and fails its type test.
    if (!environment.isInt() || environment.asInt() != environmentNumber() || !stamp.isInt64() ||
        !stored.isString())
        return false;
    const Json::Int64 when = stamp.asInt64();
    // One day (86400 seconds) ahead is tolerated for a clock that was set back.
    if (when <= 0 || when > static_cast<Json::Int64>(std::time(nullptr)) + 86400)
        return false;
    body = stored.asString();
    savedAt = static_cast<std::time_t>(when);
    return true;
}

} // namespace SdkManager

/*
 * Appends time-stamped lines to the support log and moves the file aside when it has grown too
 * large. A request's line is built by requestLine(), which passes the address through
 * redactedAddress(); write() stores its text as given, so removing secrets has to happen before it
 * is called.
 */
#include "services/SupportLog.h"

#include "storage/PersistedSettings.h"

#include <wx/datetime.h>
#include <wx/filename.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace SdkManager {

namespace {

// Held over the size check, the rename and the append together, so that two threads cannot both
// rotate and replace the full old log with a nearly empty one.
std::mutex g_logMutex;
// Atomic because the setter changes it without taking the log mutex.
std::atomic<long long> g_rotationBytes{SupportLog::defaultRotationBytes};

} // namespace

wxString SupportLog::folder() {
    wxFileName dir = PersistedSettings::defaultDataDirectory();
    dir.AppendDir("logs");
    return dir.GetPath();
}

wxString SupportLog::path() {
    return wxFileName(folder(), "sdkmanager.log").GetFullPath();
}

void SupportLog::setRotationBytesForTests(long long bytes) {
    g_rotationBytes = bytes;
}

std::string SupportLog::redactedAddress(const std::string& url) {
    std::string::size_type start = url.find("://");
    const std::string scheme = start == std::string::npos ? std::string() : url.substr(0, start + 3);
    start = start == std::string::npos ? 0 : start + 3;
    std::string::size_type end = url.find_first_of("?#", start);
    if (end == std::string::npos)
        end = url.size();
    std::string rest = url.substr(start, end - start);
    const std::string::size_type slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    // The last '@' counts, so a password that itself holds one is removed whole.
    const std::string::size_type at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    return scheme + authority + (slash == std::string::npos ? std::string() : rest.substr(slash));
}

std::string SupportLog::requestLine(const char* method, const std::string& url, long httpStatus,
                                    int transferResult, long milliseconds) {
    std::string line = std::string(method) + " " + redactedAddress(url) + " -> ";
    // A failed transfer shows its error number and leaves out the HTTP status, even if one had
    // arrived.
    if (transferResult != 0)
        line += "transfer error " + std::to_string(transferResult);
    else
        line += "HTTP " + std::to_string(httpStatus);
    return line + " in " + std::to_string(milliseconds) + " ms";
}

void SupportLog::write(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    const wxString file = path();
    if (!wxFileName::DirExists(folder()) && !wxFileName::Mkdir(folder(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
        return;
    const wxULongLong size = wxFileName::GetSize(file);
    // The size is invalid when there is no log yet, so that is tested first. The file is measured
    // before the append and may therefore end up one line over the limit.
    if (size != wxInvalidSize && size.GetValue() > static_cast<unsigned long long>(g_rotationBytes.load()))
        wxRenameFile(file, file + ".1", true);
    // The log is a help, never a reason to fail: a full disk or a read-only folder only loses lines.
    if (FILE* out = std::fopen(static_cast<const char*>(file.fn_str()), "a")) {
        const std::string stamp = std::string(wxDateTime::UNow().Format("%Y-%m-%d %H:%M:%S.%l").utf8_str());
        std::fprintf(out, "%s %s\n", stamp.c_str(), line.c_str());
        std::fclose(out);
    }
}

} // namespace SdkManager

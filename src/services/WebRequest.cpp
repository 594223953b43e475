#include "services/WebRequest.h"

#include "core/VersionNumber.h"
#include "services/Account.h"
#include "services/ConnectionShare.h"
#include "services/Credentials.h"
#include "services/CurlLibrary.h"
#include "services/JsonParse.h"
#include "services/MirrorAddress.h"
#include "services/ResponseLimits.h"
#include "services/ServiceAddresses.h"
#include "services/SupportLog.h"
#include "services/UrlEncoding.h"
#include "storage/PersistedSettings.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace SdkManager {

namespace {

const char* const kClientId = "NRH_BUO_AZZPNTX";

std::atomic<long> g_connectTimeout{WebRequest::TransferLimits().connectTimeoutSeconds};
std::atomic<long> g_lowSpeedBytes{WebRequest::TransferLimits().lowSpeedBytesPerSecond};
std::atomic<long> g_lowSpeedSeconds{WebRequest::TransferLimits().lowSpeedSeconds};

// Renewals run one at a time, so that requests refused together share one renewal: a refresh token that the
// service replaces on every use would make a second, overlapping renewal fail.
std::mutex g_refreshMutex;
// The last renewal's outcome, under g_refreshMutex, so that a refusal answers every request that waited
// for it rather than each of them asking again with the same refused token.
struct RenewalOutcome {
    std::uint64_t number = 0;
    std::string refreshToken; // the one that was sent
    bool failed = false;
    bool unanswered = false;
    ErrorCode error;
};
RenewalOutcome g_lastRenewal;
std::atomic<std::uint64_t> g_renewalsDone{0};

std::mutex g_progressMutex;
WebRequest::ProgressObserver g_progressObserver;

std::string utf8(const wxString& text) {
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

std::string trim(const std::string& text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The decimal number at the start of the text after leading blanks, with an optional sign; 0 without digits
// or when it does not fit an int.
int leadingInt(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || value > INT_MAX || value < INT_MIN)
        return 0;
    return static_cast<int>(value);
}

std::string tokenAddress(const std::string& grantType) {
    return utf8(ServiceAddresses::current().authBase()) + "/oauth/" + grantType + "/token";
}

} // namespace

WebRequest::WebRequest() : m_curl(CurlLibrary::easyInit()) {}

WebRequest::~WebRequest() {
    closeDownloadFile();
    if (m_curl)
        CurlLibrary::easyCleanup(m_curl);
}

void WebRequest::setHeader(const std::string& name, const std::string& value) {
    // A line break in a value would start a header of its own.
    std::string clean = value;
    clean.erase(std::remove_if(clean.begin(), clean.end(), [](char c) { return c == '\r' || c == '\n'; }),
                clean.end());
    m_requestHeaders[name] = clean;
}

void WebRequest::setBearer(const std::string& token) {
    m_bearerToken = token;
    m_hasBearer = true;
    setHeader("Authorization", "Bearer " + token);
}

void WebRequest::addAuthorization() {
    setBearer(Credentials::accessToken());
}

std::string WebRequest::responseHeader(const std::string& name) const {
    const auto found = m_responseHeaders.find(name);
    return found == m_responseHeaders.end() ? std::string() : found->second;
}

void WebRequest::setTransferLimits(const TransferLimits& limits) {
    g_connectTimeout = limits.connectTimeoutSeconds;
    g_lowSpeedBytes = limits.lowSpeedBytesPerSecond;
    g_lowSpeedSeconds = limits.lowSpeedSeconds;
}

WebRequest::TransferLimits WebRequest::transferLimits() {
    TransferLimits limits;
    limits.connectTimeoutSeconds = g_connectTimeout;
    limits.lowSpeedBytesPerSecond = g_lowSpeedBytes;
    limits.lowSpeedSeconds = g_lowSpeedSeconds;
    return limits;
}

void WebRequest::setProgressObserver(ProgressObserver observer) {
    std::lock_guard<std::mutex> lock(g_progressMutex);
    g_progressObserver = std::move(observer);
}

// ---- File sink ----

bool WebRequest::openDownloadFile(const wxString& target) {
    closeDownloadFile();
    m_downloadTarget = target;
    m_keepFileOnFailure = false;
    m_resumeFrom = 0;
    const wxString folder = wxFileName(target).GetPath();
    if (!folder.empty() && !wxDirExists(folder) && !wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL)) {
        m_error = FileWriteFailed;
        return false;
    }
    // Earlier content goes; a link at the target is refused rather than followed.
    m_downloadFile = ::open(target.fn_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (m_downloadFile < 0) {
        m_error = FileWriteFailed;
        return false;
    }
    return true;
}

bool WebRequest::openResumedFile(const wxString& target, std::uint64_t offset, const std::string& validator) {
    closeDownloadFile();
    m_downloadTarget = target;
    m_keepFileOnFailure = true;
    m_downloadFile = ::open(target.fn_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_downloadFile < 0) {
        m_error = FileWriteFailed;
        return false;
    }
    m_resumeFrom = validator.empty() ? 0 : offset;
    if (m_resumeFrom > 0) {
        setHeader("Range", "bytes=" + std::to_string(m_resumeFrom) + "-");
        setHeader("If-Range", validator);
    }
    if (!emptyDownloadFile()) {
        m_error = FileWriteFailed;
        return false;
    }
    return true;
}

std::uint64_t WebRequest::contentTotal() const {
    const std::string range = responseHeader("content-range");
    const std::size_t slash = range.rfind('/');
    const std::string total = m_httpStatus == 206 && slash != std::string::npos
                                  ? range.substr(slash + 1)
                                  : responseHeader("content-length");
    if (total.empty() || total.size() > 19 || total.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoull(total);
}

bool WebRequest::acceptBodyStart() {
    CurlLibrary::easyGetinfo(m_curl, CURLINFO_RESPONSE_CODE, &m_httpStatus);
    if (m_httpStatus == 206 && m_resumeFrom > 0) {
        // Only the rest that was asked for may be appended.
        const std::string range = responseHeader("content-range");
        return range.rfind("bytes " + std::to_string(m_resumeFrom) + "-", 0) == 0;
    }
    if (m_resumeFrom > 0 && isSuccess()) {
        // The whole content after all: what was kept does not belong to it.
        m_resumeFrom = 0;
        return emptyDownloadFile();
    }
    return true;
}

void WebRequest::closeDownloadFile() {
    if (m_downloadFile >= 0)
        ::close(m_downloadFile);
    m_downloadFile = -1;
}

// Back to the bytes kept from an earlier attempt (none for a plain download).
bool WebRequest::emptyDownloadFile() {
    const off_t kept = static_cast<off_t>(m_resumeFrom);
    // A file already of that length is not truncated: on some file systems a truncation to nothing makes
    // the file's close wait for all of its new content to be written out.
    struct stat status {};
    const bool cut = ::fstat(m_downloadFile, &status) != 0 || status.st_size != kept;
    return (!cut || ::ftruncate(m_downloadFile, kept) == 0) &&
           ::lseek(m_downloadFile, kept, SEEK_SET) == kept;
}

void WebRequest::failDownloadFile() {
    closeDownloadFile();
    if (!m_keepFileOnFailure)
        wxRemoveFile(m_downloadTarget);
}

// ---- Transfer ----

size_t WebRequest::onBody(char* data, size_t size, size_t count, void* request) {
    WebRequest& self = *static_cast<WebRequest*>(request);
    const size_t total = size * count;
    if (total > ResponseLimits::maxBodyBytes - self.m_responseBody.size()) {
        // A body without an announced length that keeps coming: the transfer ends here.
        self.m_bodyTooLarge = true;
        return 0;
    }
    self.m_responseBody.append(data, total);
    return total;
}

size_t WebRequest::onDiscardedBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

size_t WebRequest::onFileBody(char* data, size_t size, size_t count, void* request) {
    WebRequest& self = *static_cast<WebRequest*>(request);
    const size_t total = size * count;
    if (!self.m_bodyStarted) {
        self.m_bodyStarted = true;
        if (!self.acceptBodyStart())
            return 0;
    }
    // The body of a refusal or a redirect is not the content: it never reaches the file.
    if (!self.isSuccess())
        return total;
    const int file = self.m_downloadFile;
    size_t written = 0;
    while (written < total) {
        const ssize_t result = ::write(file, data + written, total - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return 0; // libcurl ends the transfer with a write error
        written += static_cast<size_t>(result);
    }
    return total;
}

int WebRequest::onTransferInfo(void* request, long long total, long long now, long long, long long) {
    WebRequest& self = *static_cast<WebRequest*>(request);
    if (self.m_observer)
        self.m_observer(now, total);
    if (!self.m_progress || !self.m_bodyStarted || !self.isSuccess())
        return 0;
    const std::uint64_t whole = total > 0 ? self.m_resumeFrom + static_cast<std::uint64_t>(total) : 0;
    return self.m_progress(self.m_resumeFrom + static_cast<std::uint64_t>(now), whole) ? 0 : 1;
}

size_t WebRequest::onHeaderLine(char* data, size_t size, size_t count, void* request) {
    const size_t total = size * count;
    const std::string line(data, total);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        static_cast<WebRequest*>(request)->m_responseHeaders[name] = trim(line.substr(colon + 1));
    }
    return total;
}

void WebRequest::perform(const wxString& url, RequestMethod method, ResponseSink sink) {
    const std::string address = utf8(url);
    if (sink == ResponseSink::File && m_downloadFile < 0) {
        m_error = FileWriteFailed;
        return;
    }
    // A request transfers at most twice: once, and once more after a successful token renewal.
    while (attempt(address, method, sink)) {
        if (sink == ResponseSink::File && !emptyDownloadFile()) {
            m_error = FileWriteFailed;
            break;
        }
    }
    if (sink == ResponseSink::File && m_downloadFile >= 0) {
        if (m_error.isSuccess())
            closeDownloadFile();
        else
            failDownloadFile();
    }
}

// One request, redirects included; true when it was refused with 401 and the token was renewed, so it should
// be repeated.
bool WebRequest::attempt(const std::string& url, RequestMethod method, ResponseSink sink) {
    ++m_attempts;
    m_responseHeaders.clear();
    if (!m_curl) {
        m_responseBody.clear();
        m_httpStatus = 0;
        m_transportResult = CURLE_FAILED_INIT;
        m_error.set(ErrorCategory::Transfer, CURLE_FAILED_INIT);
        return false;
    }
    // Redirects are followed here rather than by libcurl, which would keep sending our own Authorization
    // header to another path of the same host. The token goes only to the address that was asked for.
    std::string address = url;
    bool redirected = false;
    for (long hop = 0;; ++hop) {
        const auto started = std::chrono::steady_clock::now();
        const int result = transfer(address, method, sink, !redirected);
        m_transportResult = result;
        if (result != CURLE_OK) {
            m_error.set(ErrorCategory::Transfer, static_cast<std::uint32_t>(result));
            logTransfer(method, address, result, started);
            return false;
        }
        CurlLibrary::easyGetinfo(m_curl, CURLINFO_RESPONSE_CODE, &m_httpStatus);
        logTransfer(method, address, result, started);
        char* location = nullptr;
        CurlLibrary::easyGetinfo(m_curl, CURLINFO_REDIRECT_URL, &location);
        if (m_httpStatus < 300 || m_httpStatus > 399 || !location || !*location)
            break;
        // A form may carry a token or a ticket: it is sent again to no other address.
        if (method == RequestMethod::Post && (m_httpStatus == 307 || m_httpStatus == 308))
            break;
        if (hop >= kMaxRedirects) {
            m_error.set(ErrorCategory::Transfer, CURLE_TOO_MANY_REDIRECTS);
            return false;
        }
        if (sink == ResponseSink::File && !emptyDownloadFile()) {
            m_error = FileWriteFailed;
            return false;
        }
        if (method == RequestMethod::Post)
            method = RequestMethod::Get;
        address = location;
        redirected = true;
    }
    if (isSuccess()) {
        m_error.reset();
        return false;
    }
    m_error.set(ErrorCategory::Http, static_cast<std::uint32_t>(m_httpStatus));
    // A refusal from an address the token was not sent to says nothing about the token: it is that host's
    // own, and neither renews nor ends the sign-in.
    if (redirected && (m_httpStatus == 401 || m_httpStatus == 403)) {
        m_error = HostRefused;
        return false;
    }
    return m_httpStatus == 401 && refreshAccessToken(std::string());
}

void WebRequest::logTransfer(RequestMethod method, const std::string& url, int result,
                             std::chrono::steady_clock::time_point started) const {
    static const char* const names[] = {"POST", "GET", "HEAD"};
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    SupportLog::write(SupportLog::requestLine(names[static_cast<int>(method)], url, m_httpStatus, result,
                                              static_cast<long>(elapsed.count())));
}

int WebRequest::transfer(const std::string& url, RequestMethod method, ResponseSink sink, bool withBearer) {
    m_responseBody.clear();
    m_bodyTooLarge = false;
    m_bodyStarted = false;
    m_httpStatus = 0;
    CurlLibrary::easyReset(m_curl);

    if (PersistedSettings::instance().getSslNoRevoke())
        CurlLibrary::easySetopt(m_curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NO_REVOKE));
    switch (method) {
    case RequestMethod::Post:
        CurlLibrary::easySetopt(m_curl, CURLOPT_POST, 1L);
        CurlLibrary::easySetopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE,
                                static_cast<curl_off_t>(m_requestBody.size()));
        CurlLibrary::easySetopt(m_curl, CURLOPT_POSTFIELDS, m_requestBody.c_str());
        break;
    case RequestMethod::Head:
        CurlLibrary::easySetopt(m_curl, CURLOPT_NOBODY, 1L);
        break;
    case RequestMethod::Get:
        break;
    }
    if (sink == ResponseSink::Memory) {
        CurlLibrary::easySetopt(m_curl, CURLOPT_WRITEFUNCTION, &WebRequest::onBody);
        // An announced length past the limit ends the transfer before the body; onBody holds the rest.
        CurlLibrary::easySetopt(m_curl, CURLOPT_MAXFILESIZE_LARGE,
                                static_cast<curl_off_t>(ResponseLimits::maxBodyBytes));
    } else if (sink == ResponseSink::File) {
        CurlLibrary::easySetopt(m_curl, CURLOPT_WRITEFUNCTION, &WebRequest::onFileBody);
    } else {
        CurlLibrary::easySetopt(m_curl, CURLOPT_WRITEFUNCTION, &WebRequest::onDiscardedBody);
    }
    CurlLibrary::easySetopt(m_curl, CURLOPT_WRITEDATA, this);
    CurlLibrary::easySetopt(m_curl, CURLOPT_HEADERFUNCTION, &WebRequest::onHeaderLine);
    CurlLibrary::easySetopt(m_curl, CURLOPT_HEADERDATA, this);
    CurlLibrary::easySetopt(m_curl, CURLOPT_URL, url.c_str());
    CurlLibrary::easySetopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    // Header-only questions (the sizes of a list's SDKs, tens at a time) share the process's open
    // connections. Other requests keep a connection of their own: on a reused connection that dies before the
    // answer the transfer library silently tries again, and a download or a sign-in must see that failure
    // itself.
    if (method == RequestMethod::Head)
        CurlLibrary::easySetopt(m_curl, CURLOPT_SHARE, ConnectionShare::handle());
    // Every hop, redirects included, may use only the schemes this build allows; a mirror's plain http only
    // for the mirror's own address, never along a redirect.
    CurlLibrary::easySetopt(m_curl, CURLOPT_FOLLOWLOCATION, 0L);
    const char* protocols = ServiceAddresses::allowedProtocols();
    if (m_protocols)
        protocols = withBearer ? m_protocols : m_redirectProtocols;
    CurlLibrary::easySetopt(m_curl, CURLOPT_PROTOCOLS_STR, protocols);

    m_observer = nullptr;
    if (sink == ResponseSink::File) {
        std::lock_guard<std::mutex> lock(g_progressMutex);
        m_observer = g_progressObserver;
    }
    if (m_observer || m_progress) {
        CurlLibrary::easySetopt(m_curl, CURLOPT_NOPROGRESS, 0L);
        CurlLibrary::easySetopt(m_curl, CURLOPT_XFERINFOFUNCTION, &WebRequest::onTransferInfo);
        CurlLibrary::easySetopt(m_curl, CURLOPT_XFERINFODATA, this);
    }

    // A peer that stops answering, or answers too slowly to ever finish, ends the transfer instead of
    // holding the thread for ever.
    CurlLibrary::easySetopt(m_curl, CURLOPT_CONNECTTIMEOUT, g_connectTimeout.load());
    CurlLibrary::easySetopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, g_lowSpeedBytes.load());
    CurlLibrary::easySetopt(m_curl, CURLOPT_LOW_SPEED_TIME, g_lowSpeedSeconds.load());

    curl_slist* headers = nullptr;
    for (const auto& [name, value] : m_requestHeaders) {
        if (!withBearer && name == "Authorization")
            continue;
        headers = CurlLibrary::slistAppend(headers, (name + ": " + value).c_str());
    }
    CurlLibrary::easySetopt(m_curl, CURLOPT_HTTPHEADER, headers);

    CURLcode result = CurlLibrary::easyPerform(m_curl);
    CurlLibrary::slistFreeAll(headers);
    if (m_bodyTooLarge) {
        result = CURLE_FILESIZE_EXCEEDED;
        std::string().swap(m_responseBody);
    }
    return result;
}

// ---- Credentials ----

bool WebRequest::refreshAccessToken(const std::string& overrideRefreshToken) {
    if (m_refreshTried)
        return false;
    m_refreshTried = true;

    const std::uint64_t renewalsSeen = g_renewalsDone.load();
    std::lock_guard<std::mutex> renewal(g_refreshMutex);
    if (overrideRefreshToken.empty() && m_hasBearer) {
        // Refused together with other requests, one of which has renewed the token meanwhile: use its result.
        const std::string current = Credentials::accessToken();
        if (!current.empty() && current != m_bearerToken) {
            setBearer(current);
            return true;
        }
    }
    if (!overrideRefreshToken.empty())
        Credentials::setRefreshToken(overrideRefreshToken);
    const std::string refreshToken = Credentials::refreshToken();
    // A renewal with this very token failed while this request waited for its turn: that is the answer.
    if (g_lastRenewal.failed && g_lastRenewal.number > renewalsSeen &&
        g_lastRenewal.refreshToken == refreshToken) {
        m_refreshError = g_lastRenewal.error;
        m_renewalUnanswered = g_lastRenewal.unanswered;
        return false;
    }

    WebRequest renew;
    renew.m_refreshTried = true; // a 401 to the renewal itself starts no other renewal
    renew.setRequestBody("grant_type=refresh_token&refresh_token=" + formEncode(refreshToken) +
                         "&client_id=" + formEncode(kClientId));
    renew.perform(wxString::FromUTF8(tokenAddress("refresh_token")), RequestMethod::Post,
                  ResponseSink::Memory);
    m_refreshError = renew.errorCode();
    g_lastRenewal = {g_lastRenewal.number + 1, refreshToken, !renew.isSuccess(),
                     !Account::isDefiniteAnswer(renew.httpStatus()), renew.errorCode()};
    g_renewalsDone.store(g_lastRenewal.number);
    if (!renew.isSuccess()) {
        m_renewalUnanswered = g_lastRenewal.unanswered;
        return false;
    }
    readTokenResponse(renew);
    setBearer(Credentials::accessToken());
    return true;
}

void WebRequest::readTokenResponse(const WebRequest& answer) {
    Json::Value root;
    if (answer.httpStatus() != 200 || !parseJson(answer.responseBody(), root) || !root.isObject())
        return;
    Credentials::setTokens(jsonString(root, "access_token"), jsonString(root, "refresh_token"),
                           jsonString(root, "customerId"));
    Credentials::save();
}

// ---- Endpoints ----

bool WebRequest::performOnMirror(const wxString& path, RequestMethod method, ResponseSink sink) {
    const wxString mirror = MirrorAddress::current();
    if (mirror.empty())
        return false;
    m_requestHeaders.erase("Authorization");
    m_hasBearer = false;
    m_refreshTried = true; // a 401 from the mirror must not send a token there on the repetition
    // Plain http only for the mirror's own private address, never along a redirect.
    m_protocols = MirrorAddress::isPlainHttp(mirror) ? "http" : "https";
    m_redirectProtocols = "https";
    perform(mirror + path, method, sink);
    // No token went to the mirror: its refusal is its own.
    if (m_error.category() == ErrorCategory::Http && (m_httpStatus == 401 || m_httpStatus == 403))
        m_error = HostRefused;
    return true;
}

void WebRequest::getSdkManagerManifest() {
    perform(ServiceAddresses::current().developerBase() + "/downloads/lumora/sdk-manager/sdk-manager.json",
            RequestMethod::Get, ResponseSink::Memory);
}

void WebRequest::downloadSdkManagerArchive(const wxString& fileName, const wxString& target) {
    if (!openDownloadFile(target))
        return;
    perform(ServiceAddresses::current().developerBase() + "/downloads/lumora/sdk-manager/" +
                percentEncode(fileName),
            RequestMethod::Get, ResponseSink::File);
}

void WebRequest::getSdkList() {
    if (!performOnMirror("/sdks/sdks.json", RequestMethod::Get, ResponseSink::Memory))
        perform(ServiceAddresses::current().developerBase() + "/downloads/lumora/sdks/sdks.json",
                RequestMethod::Get, ResponseSink::Memory);
}

wxString WebRequest::ArchiveSource::effectiveAddress() const {
    const wxString mirror = mirrorPath.empty() ? wxString() : MirrorAddress::current();
    return mirror.empty() ? address : mirror + mirrorPath;
}

WebRequest::ArchiveSource WebRequest::sdkArchive(const wxString& fileName) {
    ArchiveSource source;
    source.address =
        ServiceAddresses::current().developerBase() + "/downloads/lumora/sdks/" + percentEncode(fileName);
    source.mirrorPath = "/sdks/" + percentEncode(fileName);
    return source;
}

void WebRequest::downloadSdk(const wxString& fileName, const wxString& target) {
    if (openDownloadFile(target))
        download(sdkArchive(fileName));
}

void WebRequest::download(const ArchiveSource& source) {
    if (!source.mirrorPath.empty() &&
        performOnMirror(source.mirrorPath, RequestMethod::Get, ResponseSink::File))
        return;
    if (source.withBearer)
        addAuthorization();
    perform(source.address, RequestMethod::Get, ResponseSink::File);
}

int WebRequest::getSdkSize(const wxString& fileName) {
    if (!performOnMirror("/sdks/" + percentEncode(fileName), RequestMethod::Head, ResponseSink::None))
        perform(ServiceAddresses::current().developerBase() + "/downloads/lumora/sdks/" +
                    percentEncode(fileName),
                RequestMethod::Head, ResponseSink::None);
    // The length of an error page is not the archive's: no size is known then.
    return isSuccess() ? leadingInt(responseHeader("content-length")) : 0;
}

void WebRequest::getAgreement() {
    perform(ServiceAddresses::agreementPage(), RequestMethod::Get, ResponseSink::Memory);
}

void WebRequest::getDeviceList() {
    setHeader("Accept", "application/json");
    if (performOnMirror("/devices/devices.json", RequestMethod::Get, ResponseSink::Memory))
        return;
    addAuthorization();
    perform(ServiceAddresses::current().apiBase() +
                wxString::Format("/lmr-product-onboarding/devices?sdkManagerVersion=%d.%d.%d",
                                 AppVersionMajor, AppVersionMinor, AppVersionMicro),
            RequestMethod::Get, ResponseSink::Memory);
}

WebRequest::ArchiveSource WebRequest::deviceArchive(const wxString& partNumber) {
    ArchiveSource source;
    source.address = ServiceAddresses::current().apiBase() + "/lmr-product-onboarding/devices/" +
                     percentEncode(partNumber) + "/lmrInfo";
    source.mirrorPath = "/devices/" + percentEncode(partNumber) + ".zip";
    source.withBearer = true;
    return source;
}

void WebRequest::downloadDevice(const wxString& partNumber, const wxString& target) {
    if (openDownloadFile(target))
        download(deviceArchive(partNumber));
}

void WebRequest::getFontList() {
    setHeader("Accept", "application/json");
    if (performOnMirror("/fonts/fonts.json", RequestMethod::Get, ResponseSink::Memory))
        return;
    addAuthorization();
    perform(ServiceAddresses::current().apiBase() + "/lmr-product-onboarding/fonts", RequestMethod::Get,
            ResponseSink::Memory);
}

void WebRequest::downloadFont(const wxString& fontName, const wxString& target) {
    if (!openDownloadFile(target) ||
        performOnMirror("/fonts/" + percentEncode(fontName) + ".zip", RequestMethod::Get, ResponseSink::File))
        return;
    addAuthorization();
    perform(ServiceAddresses::current().apiBase() +
                "/lmr-product-onboarding/fonts/font?fontName=" + percentEncode(fontName),
            RequestMethod::Get, ResponseSink::File);
}

void WebRequest::exchangeServiceTicket(const wxString& serviceUrl, const wxString& ticket) {
    setHeader("Content-Type", "application/x-www-form-urlencoded");
    setHeader("Accept-Encoding", "en_US");
    setHeader("Accept-Charset", "UTF-8");
    setRequestBody("grant_type=service_ticket&client_id=" + formEncode(kClientId) +
                   "&service_ticket=" + formEncode(ticket) + "&service_url=" + formEncode(serviceUrl));
    perform(wxString::FromUTF8(tokenAddress("service_ticket")), RequestMethod::Post, ResponseSink::Memory);
    readTokenResponse(*this);

    WebRequest profile;
    profile.fetchUserProfile();
}

void WebRequest::fetchUserProfile() {
    addAuthorization();
    setHeader("x-tarvex-client-id", kClientId);
    perform(ServiceAddresses::current().accountBase() + "/accountProcessServices/customerAccounts/" +
                percentEncode(Credentials::customerId()),
            RequestMethod::Get, ResponseSink::Memory);
    std::string userName;
    if (m_httpStatus == 200 && Account::userNameFromProfile(m_responseBody, userName)) {
        Credentials::setUserName(userName);
        Credentials::save();
    }
}

bool WebRequest::isConsentRevoked(const wxString& customerId) {
    if (customerId.empty())
        return false;
    setHeader("Accept", "application/json");
    addAuthorization();
    setHeader("x-tarvex-client-id", kClientId);
    perform(ServiceAddresses::current().consentBase() + "/consentBusinessServices/consents/" +
                percentEncode(customerId) + "-GLOBAL_PRIVACY_POLICY",
            RequestMethod::Get, ResponseSink::Memory);
    // A 401 whose renewal could not reach the token service says nothing about the tokens.
    if (m_renewalUnanswered)
        return false;
    return Account::isConsentRevokedAnswer(m_httpStatus, m_responseBody, utf8(customerId));
}

bool WebRequest::revokeAccessToken(const wxString& token) {
    setRequestBody("access_token=" + formEncode(token));
    perform(ServiceAddresses::current().authBase() + "/api/oauth/revoke", RequestMethod::Post,
            ResponseSink::Memory);
    return m_httpStatus == 204 || m_httpStatus == 400;
}

} // namespace SdkManager

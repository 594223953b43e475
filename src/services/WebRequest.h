#pragma once

#include "core/ErrorCode.h"

#include <wx/string.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

typedef void CURL;

namespace SdkManager {

enum class RequestMethod { Post, Get, Head };
// Memory keeps the body in responseBody; File writes it to the file of openDownloadFile; None expects no
// body.
enum class ResponseSink { Memory, File, None };

// One synchronous HTTP exchange with the maker's services, run on the calling thread. Every endpoint has a
// named operation that builds its address for the current server environment. An answer with status 401
// renews the token pair once and repeats the request. A request object is used by one thread only; create
// one on the stack per exchange.
class WebRequest {
public:
    WebRequest();
    virtual ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // Setting a name again replaces its value.
    void setHeader(const std::string& name, const std::string& value);
    void setRequestBody(const std::string& body) { m_requestBody = body; }
    // "Authorization: Bearer <access token>", the token loaded from the secret store when not yet known.
    void addAuthorization();
    // Prepares the File sink: creates missing folders and an empty target. False (error General 15) when the
    // target cannot be created or opened.
    bool openDownloadFile(const wxString& target);
    // The File sink for a resumable download: keeps the first `offset` bytes of the target and asks for the
    // rest ("Range", "If-Range" with the validator). A 206 for exactly that rest is appended; any other
    // success (the server offers no ranges, or the content changed) empties the file and fills it from the
    // start. The file stays on failure. Without a validator or offset the whole content is asked for.
    bool openResumedFile(const wxString& target, std::uint64_t offset, const std::string& validator);
    // Where the body of the last answer began in the content (the resume offset, or 0).
    std::uint64_t bodyOffset() const { return m_resumeFrom; }
    // The whole size of the content the last answer belongs to, from "Content-Range" or "Content-Length";
    // 0 when unknown.
    std::uint64_t contentTotal() const;
    // Called with (body bytes so far, the whole size or 0) as the body arrives, from the transfer's thread,
    // at least twice a second while bytes flow; false ends the transfer (error Transfer 42).
    void setProgress(std::function<bool(std::uint64_t, std::uint64_t)> progress) {
        m_progress = std::move(progress);
    }
    void perform(const wxString& url, RequestMethod method, ResponseSink sink);

    bool isSuccess() const { return m_httpStatus >= 200 && m_httpStatus <= 299; }
    long httpStatus() const { return m_httpStatus; }
    ErrorCode errorCode() const { return m_error; }
    const std::string& responseBody() const { return m_responseBody; }
    // By lower-case name; empty when the answer had no such header.
    std::string responseHeader(const std::string& name) const;
    const std::map<std::string, std::string>& responseHeaders() const { return m_responseHeaders; }

    // Renews the token pair, at most once per request object; the override, when not empty, becomes the
    // refresh token first. True when the renewal succeeded, or when another thread renewed the token this
    // request was refused with meanwhile.
    bool refreshAccessToken(const std::string& overrideRefreshToken);
    // The renewal after a 401 got no answer that decides anything (no connection, a server failure): the
    // tokens may still be good.
    bool renewalUnanswered() const { return m_renewalUnanswered; }
    // The outcome of this object's renewal request (success when none was made): tells a refused token
    // (category Http) from a service that could not be reached (category Transfer).
    ErrorCode refreshError() const { return m_refreshError; }
    // Takes the tokens and customer id of a 200 JSON token answer and saves them; other answers change
    // nothing.
    static void readTokenResponse(const WebRequest& answer);

    // Developer download site.
    void getSdkManagerManifest();
    void downloadSdkManagerArchive(const wxString& fileName, const wxString& target);
    void getSdkList();
    void downloadSdk(const wxString& fileName, const wxString& target);
    // Where an archive comes from: the maker's address (with the token when withBearer is set), or its
    // path below a mirror when one is in force.
    struct ArchiveSource {
        wxString address;
        wxString mirrorPath;
        bool withBearer = false;
        // The address the archive is fetched from now, which names a kept partial download.
        wxString effectiveAddress() const;
    };
    static ArchiveSource sdkArchive(const wxString& fileName);
    // A GET of the archive into the File sink that was opened before.
    void download(const ArchiveSource& source);
    // The "content-length" of the archive; 0 when the answer has none or it is not a number.
    int getSdkSize(const wxString& fileName);
    void getAgreement();

    // Device and font catalogue.
    void getDeviceList();
    void downloadDevice(const wxString& partNumber, const wxString& target);
    static ArchiveSource deviceArchive(const wxString& partNumber);
    void getFontList();
    void downloadFont(const wxString& fontName, const wxString& target);

    // Account: sign-in with a single-sign-on ticket (then the profile), the profile alone, the privacy
    // consent check at start-up and the revocation of an old access token.
    void exchangeServiceTicket(const wxString& serviceUrl, const wxString& ticket);
    void fetchUserProfile();
    bool isConsentRevoked(const wxString& customerId);
    bool revokeAccessToken(const wxString& token);

    // Limits that end a transfer which cannot connect, or which receives less than a useful rate over a
    // whole window (a stall, or a drip that would take days); settable so tests need not wait.
    struct TransferLimits {
        long connectTimeoutSeconds = 30;
        long lowSpeedBytesPerSecond = 1024;
        long lowSpeedSeconds = 60;
    };
    static void setTransferLimits(const TransferLimits& limits);
    static TransferLimits transferLimits();

    // Told the bytes received so far and the expected total (0 when unknown) of every transfer into a
    // file, on the thread that runs it; for a terminal's progress bar. None is set in the program.
    using ProgressObserver = std::function<void(std::int64_t received, std::int64_t total)>;
    static void setProgressObserver(ProgressObserver observer);

private:
    static constexpr long kMaxRedirects = 20;

    // Sends a catalogue or archive request to the mirror when one is in force (true), without credentials
    // and without a token renewal, so no bearer token ever reaches it.
    bool performOnMirror(const wxString& path, RequestMethod method, ResponseSink sink);
    bool attempt(const std::string& url, RequestMethod method, ResponseSink sink);
    // One exchange with one address, its libcurl result; the Authorization header goes along only when
    // withBearer is set.
    int transfer(const std::string& url, RequestMethod method, ResponseSink sink, bool withBearer);
    void setBearer(const std::string& token);
    // One line of the support log for a finished transfer.
    void logTransfer(RequestMethod method, const std::string& url, int result,
                     std::chrono::steady_clock::time_point started) const;
    void closeDownloadFile();
    bool emptyDownloadFile();
    void failDownloadFile();

    static size_t onBody(char* data, size_t size, size_t count, void* request);
    static size_t onDiscardedBody(char* data, size_t size, size_t count, void* request);
    static size_t onFileBody(char* data, size_t size, size_t count, void* request);
    static size_t onHeaderLine(char* data, size_t size, size_t count, void* request);
    // Tells both the request's own progress callback and the program-wide observer; a false from the
    // former cancels the transfer.
    static int onTransferInfo(void* request, long long total, long long now, long long, long long);
    // Decides, at the first body bytes of an answer, whether they append to the kept part or start over.
    bool acceptBodyStart();

    CURL* m_curl = nullptr;
    std::string m_requestBody;
    std::string m_responseBody;
    bool m_bodyTooLarge = false;
    wxString m_downloadTarget;
    int m_downloadFile = -1;
    bool m_keepFileOnFailure = false;
    std::uint64_t m_resumeFrom = 0;
    bool m_bodyStarted = false;
    std::function<bool(std::uint64_t, std::uint64_t)> m_progress;
    // The program-wide observer, copied for the one transfer in progress.
    ProgressObserver m_observer;
    int m_transportResult = 0;
    ErrorCode m_error;
    long m_httpStatus = 0;
    int m_attempts = 0;
    bool m_refreshTried = false;
    bool m_renewalUnanswered = false;
    std::map<std::string, std::string> m_responseHeaders;
    std::map<std::string, std::string> m_requestHeaders;
    // The access token this request sends, to tell whether another thread renewed it after a 401.
    std::string m_bearerToken;
    bool m_hasBearer = false;
    ErrorCode m_refreshError;
    // The schemes of this request and of its redirects; the build's own when null.
    const char* m_protocols = nullptr;
    const char* m_redirectProtocols = nullptr;
};

} // namespace SdkManager

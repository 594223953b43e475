#include "services/ResumableDownload.h"

#include "services/RetryPolicy.h"
#include "services/WebRequest.h"
#include "storage/FileDigest.h"

#include <curl/curl.h>

#include <thread>

namespace SdkManager {

ResumableDownload::ResumableDownload(wxString address, bool withBearer) {
    m_source.address = std::move(address);
    m_source.withBearer = withBearer;
}

ResumableDownload::ResumableDownload(WebRequest::ArchiveSource source) : m_source(std::move(source)) {}

wxString ResumableDownload::path() const {
    return m_partial ? m_partial->path() : wxString();
}

void ResumableDownload::remove() {
    if (m_partial)
        m_partial->remove();
}

bool ResumableDownload::wait(std::chrono::milliseconds delay) {
    const auto end = std::chrono::steady_clock::now() + delay;
    while (!isCancelled() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return !isCancelled();
}

ErrorCode ResumableDownload::run() {
    m_attempts = 0;
    if (!m_partial)
        m_partial = DownloadFolder::openPartial(std::string(m_source.effectiveAddress().utf8_str()));
    if (!m_partial)
        return FileWriteFailed;
    for (;;) {
        ++m_attempts;
        const ErrorCode status = attempt();
        if (m_noRoom) {
            m_partial->remove();
            m_partial.reset();
            return DiskSpaceLow;
        }
        if (isCancelled())
            return Transfer::cancelledStatus();
        if (status.isSuccess())
            return verify();
        if (!RetryPolicy::shouldRetry(status, m_attempts)) {
            // A partial with nothing in it cannot be resumed: it goes now rather than at the next start.
            if (m_partial->size() == 0) {
                m_partial->remove();
                m_partial.reset();
            }
            return status;
        }
        if (!wait(RetryPolicy::delayBefore(m_attempts + 1)))
            return Transfer::cancelledStatus();
    }
}

ErrorCode ResumableDownload::verify() {
    const bool sizeDiffers = m_expectedSize != 0 && m_partial->size() != m_expectedSize;
    if (!sizeDiffers && (m_expectedSha256.empty() ||
                         FileDigest::sha256(std::string(m_partial->path().fn_str())) == m_expectedSha256))
        return ErrorCode();
    // Whole, yet not what was published: asking for the rest of it again could only give more of the same.
    m_partial->remove();
    m_partial.reset();
    return DownloadMismatch;
}

ErrorCode ResumableDownload::attempt() {
    const std::uint64_t kept = m_partial->size();
    WebRequest request;
    if (!request.openResumedFile(m_partial->path(), kept, m_partial->validator()))
        return request.errorCode();
    // The progress call is also where a cancel reaches the transfer.
    request.setProgress([this](std::uint64_t done, std::uint64_t total) {
        if (m_progress)
            m_progress(done, total);
        if (m_transfer)
            m_transfer->setBytes(done, total);
        if (m_roomCheck && !m_roomChecked && total > 0) {
            m_roomChecked = true;
            m_noRoom = !m_roomCheck(total);
        }
        return !isCancelled() && !m_noRoom;
    });
    request.download(m_source);
    ErrorCode status = request.errorCode();
    if (request.httpStatus() == 416) {
        // Nothing past the end: the archive was complete already (an earlier run ended before using it).
        if (kept > 0 && request.responseHeader("content-range") == "bytes */" + std::to_string(kept))
            return ErrorCode();
        // What was kept is not a prefix of anything the server has: the next try starts over.
        m_partial->restart();
        status.set(ErrorCategory::Transfer, CURLE_PARTIAL_FILE);
        return status;
    }
    if (request.isSuccess() || status.category() == ErrorCategory::Transfer) {
        // Whatever arrived belongs to the content the answer named; keep its description for the rest.
        const std::string validator = request.responseHeader("etag");
        const bool ranges = request.responseHeader("accept-ranges") == "bytes" || request.httpStatus() == 206;
        if (request.isSuccess())
            m_partial->describe(request.contentTotal(), ranges ? validator : std::string());
    }
    if (status.isSuccess() && m_partial->total() != 0 && m_partial->size() != m_partial->total()) {
        // The server said how long the archive is and the file is not that long.
        status.set(ErrorCategory::Transfer, CURLE_PARTIAL_FILE);
    }
    return status;
}

} // namespace SdkManager

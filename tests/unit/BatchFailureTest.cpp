// Which failed downloads end the downloads waiting after them.
#include "services/BatchFailure.h"
#include "services/Transfer.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

using namespace SdkManager;

namespace {

// Sets category and code apart, because the one-argument constructor used in the table takes named
// failures such as FileWriteFailed, not a curl code or an HTTP status.
ErrorCode error(ErrorCategory category, std::uint32_t code) {
    ErrorCode value;
    value.set(category, code);
    return value;
}

} // namespace

// The question behind each row is whether the next download would meet the same fault. A 401 or
// 503 would greet the next archive too, so the queue ends; a 404 or 403 concerns one archive, so
// the queue goes on. Disk faults fall on both sides: a failed write ends the queue, while
// DiskSpaceLow does not, as it depends on the size of one archive. Cancelling and success must not
// end it either.
TEST(BatchFailure, FaultsOfTheServerTheConnectionOrTheDiskEndTheQueueFaultsOfOneArchiveDoNot) {
    const struct {
        ErrorCode error;
        bool endsQueue;
        const char* what;
    } cases[] = {
        {error(ErrorCategory::Transfer, CURLE_COULDNT_CONNECT), true, "server stopped"},
        {error(ErrorCategory::Transfer, CURLE_COULDNT_RESOLVE_HOST), true, "no network"},
        {error(ErrorCategory::Transfer, CURLE_OPERATION_TIMEDOUT), true, "timeout"},
        {error(ErrorCategory::Transfer, CURLE_WRITE_ERROR), true, "disk full while fetching"},
        {error(ErrorCategory::Http, 503), true, "server failing after every try"},
        {error(ErrorCategory::Http, 429), true, "too many requests"},
        {error(ErrorCategory::Http, 401), true, "sign-in refused"},
        {ErrorCode(FileWriteFailed), true, "download folder not writable"},
        {ErrorCode(ExtractCreateFileFailed), true, "target folder not writable"},
        {error(ErrorCategory::Http, 404), false, "archive missing"},
        {error(ErrorCategory::Http, 403), false, "archive not for this account"},
        {error(ErrorCategory::Transfer, CURLE_PARTIAL_FILE), false, "body cut short"},
        {ErrorCode(ExtractEmptyArchive), false, "not an archive"},
        {ErrorCode(ExtractCopyFailed), true, "an unpacked file could not be written"},
        {ErrorCode(ExtractArchiveDamaged), false, "damaged entry"},
        {ErrorCode(HostRefused), false, "refused by a redirect's target, which got no token"},
        {ErrorCode(ExtractMethodPpmd), false, "a method this program cannot unpack"},
        {ErrorCode(ExtractArchiveUnusable), false, "a name too long, or a file where a folder goes"},
        {ErrorCode(DiskSpaceLow), false, "this one too large; a smaller one may fit"},
        {Transfer::cancelledStatus(), false, "cancelled"},
        {ErrorCode(), false, "success"},
    };
    // EXPECT lets the loop go on after a wrong row, and the text in what names that row in the
    // report.
    for (const auto& c : cases)
        EXPECT_EQ(BatchFailure::endsTheQueue(c.error), c.endsQueue) << c.what;
}

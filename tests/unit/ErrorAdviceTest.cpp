// The one table from error codes to the sentence a user can act on.
#include "services/ErrorAdvice.h"

#include "support/WxStringPrinter.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

using namespace SdkManager;

namespace {

// Transfer and Http codes are numbers from outside, a curl result or an HTTP status, so they need
// their category set beside them. The project's own codes carry their meaning alone and are built
// directly in the tables below, as in ErrorCode(MoveFailed).
ErrorCode error(ErrorCategory category, std::uint32_t code) {
    ErrorCode value;
    value.set(category, code);
    return value;
}

} // namespace

// Neighbouring rows mark the borders between kinds. Of the curl results, a partial file is Damaged
// while a connection lost in other ways is Unreachable; of the HTTP statuses, 401 and 403 mean an
// expired login while 404 falls in with 500 and 503. None does not mean success by itself:
// NoPendingUpdate is an error code that has no advice.
TEST(ErrorAdvice, EachCodeFindsItsKind) {
    using Kind = ErrorAdvice::Kind;
    const struct {
        ErrorCode code;
        Kind kind;
    } cases[] = {
        {ErrorCode(), Kind::None},
        {error(ErrorCategory::Transfer, CURLE_COULDNT_RESOLVE_HOST), Kind::Unreachable},
        {error(ErrorCategory::Transfer, CURLE_COULDNT_CONNECT), Kind::Unreachable},
        {error(ErrorCategory::Transfer, CURLE_OPERATION_TIMEDOUT), Kind::Unreachable},
        {error(ErrorCategory::Transfer, CURLE_GOT_NOTHING), Kind::Unreachable},
        {error(ErrorCategory::Transfer, CURLE_RECV_ERROR), Kind::Unreachable},
        {error(ErrorCategory::Transfer, CURLE_PARTIAL_FILE), Kind::Damaged},
        {error(ErrorCategory::Transfer, CURLE_WRITE_ERROR), Kind::DiskWrite},
        {error(ErrorCategory::Transfer, CURLE_FILESIZE_EXCEEDED), Kind::ServerFailed},
        {error(ErrorCategory::Http, 500), Kind::ServerFailed},
        {error(ErrorCategory::Http, 503), Kind::ServerFailed},
        {error(ErrorCategory::Http, 404), Kind::ServerFailed},
        {error(ErrorCategory::Http, 401), Kind::LoginExpired},
        {error(ErrorCategory::Http, 403), Kind::LoginExpired},
        {ErrorCode(FileWriteFailed), Kind::DiskWrite},
        {ErrorCode(ExtractCreateDirFailed), Kind::DiskWrite},
        {ErrorCode(MoveFailed), Kind::DiskWrite},
        {ErrorCode(ExtractCopyFailed), Kind::DiskWrite},
        {ErrorCode(ExtractArchiveDamaged), Kind::ArchiveDamaged},
        {ErrorCode(ExtractMethodDeflate64), Kind::ArchiveUnsupported},
        {ErrorCode(ExtractMethodUnsupported), Kind::ArchiveUnsupported},
        {ErrorCode(ExtractArchiveTooLarge), Kind::ArchiveUnsupported},
        {ErrorCode(HostRefused), Kind::HostRefused},
        {ErrorCode(ExtractArchiveUnusable), Kind::ArchiveUnsupported},
        {ErrorCode(ExtractEmptyArchive), Kind::Damaged},
        {ErrorCode(ExtractOpenEntryFailed), Kind::Damaged},
        {ErrorCode(DeviceDownloadFailed), Kind::Damaged},
        {ErrorCode(UpdateSignatureInvalid), Kind::Damaged},
        {ErrorCode(SdkListInvalid), Kind::ServerFailed},
        {ErrorCode(FontListInvalid), Kind::ServerFailed},
        {ErrorCode(NoPendingUpdate), Kind::None},
    };
    // The rows have no label, so the numeric code is printed to tell which one failed. EXPECT lets
    // the remaining rows run after a mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorAdvice::kindOf(c.code), c.kind) << c.code.value();
}

TEST(ErrorAdvice, SentencesSayWhatToDo) {
    const struct {
        ErrorCode code;
        // Empty when the caller has no folder to name. FileWriteFailed is tried both ways: with
        // "/data/Sdks" the sentence must name that folder, with "" it must still say to make room
        // on the disk.
        wxString folder;
        // A fragment that must occur somewhere in the sentence, so the words around it may change
        // without breaking the test.
        const char* needle;
    } cases[] = {
        {error(ErrorCategory::Transfer, CURLE_COULDNT_CONNECT), "", "check your internet connection"},
        {error(ErrorCategory::Http, 502), "", "try again later"},
        {error(ErrorCategory::Http, 401), "",
         "Your login has expired. Please log out using File > Logout and log back in."},
        {ErrorCode(FileWriteFailed), "/data/Sdks", "The folder /data/Sdks could not be written"},
        {ErrorCode(FileWriteFailed), "", "make room on the disk"},
        {ErrorCode(ExtractEmptyArchive), "", "The download was damaged. Please try again."},
        {ErrorCode(ExtractCopyFailed), "/data/Sdks/sdk-8.0.0",
         "The folder /data/Sdks/sdk-8.0.0 could not be"},
        // What the archive holds is its own fault, not the disk's, and the method is named.
        {ErrorCode(ExtractArchiveDamaged), "/data/Sdks", "The archive is damaged"},
        {ErrorCode(ExtractMethodDeflate64), "/data/Sdks", "compressed with Deflate64, a method"},
        {ErrorCode(ExtractMethodPpmd), "", "compressed with PPMd, a method"},
        {ErrorCode(ExtractMethodUnsupported), "", "encrypted or compressed with a method"},
        {ErrorCode(ExtractArchiveTooLarge), "", "lists more files than this program can unpack"},
        {ErrorCode(ExtractArchiveUnusable), "/data/Devices", "a name too long for this system"},
    };
    // Find returns a position, and 0 is a valid one for a fragment that opens the sentence. The
    // result is therefore compared with wxNOT_FOUND and not used as a truth value.
    for (const auto& c : cases)
        EXPECT_NE(ErrorAdvice::sentence(c.code, c.folder).Find(c.needle), wxNOT_FOUND)
            << c.code.value() << ": " << ErrorAdvice::sentence(c.code, c.folder);
    EXPECT_TRUE(ErrorAdvice::sentence(ErrorCode()).empty());
}

// withAdvice appends to the caller's message and leaves it as it was: first the text with its
// number, then a blank line, then the sentence for the code.
TEST(ErrorAdvice, TheMessageKeepsItsTextAndCode) {
    ErrorCode refused;
    refused.set(ErrorCategory::Transfer, CURLE_COULDNT_CONNECT);
    const wxString text =
        ErrorAdvice::withAdvice("Unable to download the list of SDKs. Error code: 33554439", refused);
    // The two line breaks belong to the prefix, so this fails both when the original text is
    // altered and when the advice is joined to it without a blank line.
    EXPECT_TRUE(text.StartsWith("Unable to download the list of SDKs. Error code: 33554439\n\n"));
    EXPECT_NE(text.Find("check your internet connection"), wxNOT_FOUND);
    // Compared for equality, since with no error not even the separating blank line may be added.
    EXPECT_EQ(ErrorAdvice::withAdvice("Done.", ErrorCode()), "Done.");
}

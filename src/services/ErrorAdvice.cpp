/*
 * Turns an error code into advice for the user in two steps: kindOf() sorts the code into a kind,
 * and sentence() words that kind. Archive codes that deserve a more exact text are caught by code
 * before the kind is consulted. An empty sentence means there is no advice, and withAdvice() then
 * leaves the message as it was.
 */
#include "services/ErrorAdvice.h"

#include <wx/intl.h>

#include <curl/curl.h>

namespace SdkManager {

ErrorAdvice::Kind ErrorAdvice::kindOf(const ErrorCode& error) {
    if (error.isSuccess())
        return Kind::None;
    const std::uint32_t code = error.code();
    // The category must be looked at first, because the same number means different things in
    // different categories: 23 is a libcurl result under Transfer but an HTTP status under Http.
    switch (error.category()) {
    case ErrorCategory::Transfer:
        switch (code) {
        // libcurl reports this when the receiving side does not take all the bytes it is handed,
        // so the fault lies on this machine and not with the connection.
        case CURLE_WRITE_ERROR:
            return Kind::DiskWrite;
        // Data arrived but was cut short or could not be decoded, so a fresh download may succeed.
        case CURLE_PARTIAL_FILE:
        case CURLE_BAD_CONTENT_ENCODING:
            return Kind::Damaged;
        // The server did answer, but with too much data or an endless chain of redirects; checking
        // the internet connection would not help the user.
        case CURLE_FILESIZE_EXCEEDED:
        case CURLE_TOO_MANY_REDIRECTS:
            return Kind::ServerFailed;
        default:
            // No resolution, no connection, a timeout, a dropped or refused connection, TLS failures.
            return Kind::Unreachable;
        }
    case ErrorCategory::Http:
        // Only these two statuses ask the user to sign in again. A 404 or a 503 falls through to
        // ServerFailed.
        if (code == 401 || code == 403)
            return Kind::LoginExpired;
        return Kind::ServerFailed;
    case ErrorCategory::General:
        switch (code) {
        case FileWriteFailed:
        case ExtractCreateDirFailed:
        case ExtractCreateFileFailed:
        case MoveFailed:
            return Kind::DiskWrite;
        case ExtractCopyFailed: // the entry's file could not be written
            return Kind::DiskWrite;
        case ExtractArchiveDamaged:
            return Kind::ArchiveDamaged;
        case ExtractMethodUnsupported:
        case ExtractMethodDeflate64:
        case ExtractMethodPpmd:
        case ExtractArchiveTooLarge:
        case ExtractArchiveUnusable:
            return Kind::ArchiveUnsupported;
        case DeviceDownloadFailed:
        case ExtractOpenEntryFailed:
        case ExtractEmptyArchive:
        case UpdateSignatureInvalid:
            return Kind::Damaged;
        case DownloadMismatch:
            return Kind::Mismatch;
        case HostRefused:
            return Kind::HostRefused;
        // The answer arrived but is no usable list, which the user cannot mend, so it is treated
        // like any other server failure.
        case SdkListInvalid:
        case DeviceListInvalid:
        case FontListInvalid:
        case SimulatorJsonInvalid:
            return Kind::ServerFailed;
        // General codes not listed above get no advice; a new code needs a case here before its
        // message gains a sentence.
        default:
            return Kind::None;
        }
    }
    return Kind::None;
}

wxString ErrorAdvice::sentence(const ErrorCode& error, const wxString& folder) {
    if (error.category() == ErrorCategory::General) {
        // What the archive uses is named, so that whoever publishes it knows what to change; trying again
        // would meet the same archive.
        const auto unsupported = [](const wxString& what) {
            return what + " " + _("Installing again will not help: please report the problem.");
        };
        const wxString method = _("The archive is compressed with %s, a method this program cannot unpack, "
                                  "so it was not installed.");
        // These five codes are the ones kindOf() sorts as ArchiveUnsupported. A new code of that
        // kind without a case here still gets a sentence, but the general one that names no cause.
        switch (error.code()) {
        case ExtractMethodDeflate64:
            // The method name is filled in after translation, so one translated text serves both
            // methods and must keep its %s.
            return unsupported(wxString::Format(method, "Deflate64"));
        case ExtractMethodPpmd:
            return unsupported(wxString::Format(method, "PPMd"));
        case ExtractMethodUnsupported:
            return unsupported(_("The archive is encrypted or compressed with a method this program cannot "
                                 "unpack, so it was not installed."));
        case ExtractArchiveUnusable:
            return unsupported(_("The archive holds a name too long for this system, or a file where it also "
                                 "needs a folder, so it was not installed."));
        case ExtractArchiveTooLarge:
            return unsupported(
                _("The archive lists more files than this program can unpack, so it was not installed."));
        default:
            break;
        }
    }
    return sentence(kindOf(error), folder);
}

wxString ErrorAdvice::sentence(Kind kind, const wxString& folder) {
    switch (kind) {
    case Kind::Unreachable:
        return _("The server could not be reached. Please check your internet connection and try again.");
    case Kind::ServerFailed:
        return _("The server could not complete the request. Please try again later.");
    case Kind::LoginExpired:
        // The text the device list has always shown for a refused sign-in.
        return _("Your login has expired. Please log out using File > Logout and log back in.");
    case Kind::DiskWrite:
        // Without a folder the other text would show a gap where the path belongs. This is the
        // only kind that uses the folder.
        if (folder.empty())
            return _("A file could not be written. Please make room on the disk or check the folder's "
                     "permissions.");
        return wxString::Format(_("The folder %s could not be written. Please make room on the disk or check "
                                  "the folder's permissions."),
                                folder);
    case Kind::Damaged:
        return _("The download was damaged. Please try again.");
    case Kind::HostRefused:
        return _("The server the download was sent to refused it. Your sign-in is not affected. Please try "
                 "again later.");
    case Kind::ArchiveDamaged:
        return _(
            "The archive is damaged: a file in it could not be unpacked, so it was not installed. Please "
            "try again; if it fails again, the server's copy may be damaged.");
    // Reached when a caller passes the kind itself, or for a code of this kind that has no text of
    // its own.
    case Kind::ArchiveUnsupported:
        return _("The archive cannot be unpacked by this program, so it was not installed.");
    case Kind::Mismatch:
        return _("The download did not match the size or checksum the server lists for it, so it was "
                 "discarded and nothing was installed. Please try again; if it fails again, the server's "
                 "copy may be damaged.");
    case Kind::None:
        break;
    }
    return wxString();
}

// The advice follows after a blank line. For HTTP 503 the result is the text, an empty line and
// the request to try again later.
wxString ErrorAdvice::withAdvice(const wxString& text, const ErrorCode& error, const wxString& folder) {
    const wxString advice = sentence(error, folder);
    return advice.empty() ? text : text + "\n\n" + advice;
}

} // namespace SdkManager

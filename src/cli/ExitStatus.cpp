/*
 * Turns the program's error into an exit code and into one line of text for the user. The exit
 * code is chosen first by where the error arose (transfer, HTTP or the program itself) and then,
 * for the program's own errors, by its number. The text is built on that same choice, so message
 * and exit code agree, except for a few archive and host errors that have a more exact sentence.
 */
#include "cli/ExitStatus.h"

#include "services/CurlLibrary.h"
#include "services/ErrorAdvice.h"

namespace SdkManager::Cli {

// Gives success, failure, network, sign-in, disk or busy; the usage and license codes never come
// from here.
ExitCode ExitStatus::of(const ErrorCode& error) {
    if (error.isSuccess())
        return ExitSuccess;
    switch (error.category()) {
    case ErrorCategory::Transfer:
        // libcurl could not write what it received: the disk, not the network.
        return error.code() == CURLE_WRITE_ERROR ? ExitDisk : ExitNetwork;
    case ErrorCategory::Http:
        // 401 and 403 mean the sign-in was not accepted; another status, such as 404 or 503,
        // counts as a network failure.
        return error.code() == 401 || error.code() == 403 ? ExitSignIn : ExitNetwork;
    case ErrorCategory::General:
        // Leaves only the first switch; the program's own codes are sorted by the second.
        break;
    }
    switch (error.code()) {
    case DownloadLocked:
        return ExitBusy;
    case FileWriteFailed:
    case ExtractCreateDirFailed:
    case ExtractCopyFailed:
    case ExtractCreateFileFailed:
    case MoveFailed:
    case DeleteFailed:
        return ExitDisk;
    case DeviceDownloadFailed:
    case SdkListInvalid:
    case DeviceListInvalid:
    case FontListInvalid:
    case SimulatorJsonInvalid:
    case ExtractOpenEntryFailed: // a damaged or cut archive arrived
    case ExtractEmptyArchive:
    case ExtractArchiveDamaged:
    case DownloadMismatch:
    case HostRefused:
        return ExitNetwork;
    default:
        return ExitFailure;
    }
}

std::string ExitStatus::describe(const ErrorCode& error) {
    std::string text;
    // Codes of libcurl and HTTP are numbered separately, so they are replaced by 0 here and cannot
    // be mistaken for one of the program's own numbers.
    switch (error.category() == ErrorCategory::General ? error.code() : 0) {
    case ExtractArchiveDamaged:
    case ExtractMethodUnsupported:
    case ExtractMethodDeflate64:
    case ExtractMethodPpmd:
    case ExtractArchiveTooLarge:
    case ExtractArchiveUnusable:
    case HostRefused:
        // What was met, in the words the windows use.
        return ErrorAdvice::sentence(error).utf8_string() + " (Error code: " + std::to_string(error.value()) +
               ")";
    default:
        break;
    }
    // HTTP status 503 maps to the network code and reads "the service answered with HTTP status
    // 503", followed by the error code.
    switch (of(error)) {
    case ExitNetwork:
        if (error.category() == ErrorCategory::Transfer)
            text = std::string("could not reach the service: ") +
                   CurlLibrary::easyStrerror(static_cast<CURLcode>(error.code()));
        else if (error.category() == ErrorCategory::Http)
            text = "the service answered with HTTP status " + std::to_string(error.code());
        else
            text = "the service sent something that could not be used";
        break;
    case ExitSignIn:
        text = "the sign-in was refused or has expired; sign in again with \"sdkmanager-cli login "
               "--with-token\" or set SDKMANAGER_REFRESH_TOKEN";
        break;
    case ExitDisk:
        text = "a file or folder could not be written, extracted or removed";
        break;
    case ExitBusy:
        text = "another SDK Manager (the program or a command line) is installing or removing right now; "
               "try again when it has finished";
        break;
    default:
        text = "the operation failed";
        break;
    }
    return text + " (Error code: " + std::to_string(error.value()) + ")";
}

} // namespace SdkManager::Cli

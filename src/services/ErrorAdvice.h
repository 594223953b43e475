#pragma once

#include "core/ErrorCode.h"

#include <wx/string.h>

namespace SdkManager {

// The one table from an error code to the plain sentence shown after a message's own text and code: what
// happened and what the user can do about it.
class ErrorAdvice {
public:
    // Mismatch: a download that arrived whole differs from what the list published for it.
    // HostRefused: a host that was sent no token (a redirect's target, a mirror) refused a request.
    // ArchiveDamaged: an archive arrived whole but an entry of it does not unpack.
    // ArchiveUnsupported: an archive this program cannot unpack (encrypted, a compression method it has
    // no decoder for, a table of entries over its limit); the sentence says which.
    enum class Kind {
        Unreachable,
        ServerFailed,
        LoginExpired,
        DiskWrite,
        Damaged,
        Mismatch,
        HostRefused,
        ArchiveDamaged,
        ArchiveUnsupported,
        None
    };

    static Kind kindOf(const ErrorCode& error);
    // The sentence for the error; folder names the place that could not be written (may be empty).
    static wxString sentence(const ErrorCode& error, const wxString& folder = wxString());
    // The sentence of a kind, for failures that come with no code of ours (a page the web view could not
    // load).
    static wxString sentence(Kind kind, const wxString& folder = wxString());
    // "text" followed by the sentence, when there is one.
    static wxString withAdvice(const wxString& text, const ErrorCode& error,
                               const wxString& folder = wxString());
};

} // namespace SdkManager

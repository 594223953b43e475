#pragma once

#include <wx/string.h>

namespace SdkManager {

// The address of a mirror: a copy of the maker's catalogue and archives that a team keeps on its own
// server, laid out as the folder that `sdkmanager-cli mirror` writes (sdks/, devices/, fonts/ below it).
// Catalogue and archive downloads then go there; sign-in, tokens, consent and the agreement do not, and a
// mirror never receives a bearer token.
//
// Plain http is accepted only for a host that cannot be on the way to the internet: a loopback or
// private address literal (127/8, 10/8, 172.16/12, 192.168/16, ::1, fc00::/7) or "localhost". Anything
// else must be https.
class MirrorAddress {
public:
    // The address without trailing "/"; false, with a reason for the user, when it is not acceptable.
    static bool parse(const wxString& text, wxString& address, wxString& problem);
    // True when the parsed address uses plain http (the transfer then has to allow that scheme).
    static bool isPlainHttp(const wxString& address);

    // The mirror in force for this process, checked each time: the command line's choice, else
    // SDKMANAGER_MIRROR, else the Preferences setting. Empty when none is set or the one set is not
    // acceptable (the command line refuses to start then; the program goes to the maker).
    static wxString current();
    // The command line's choice; an empty text means "no mirror", whatever the environment and settings say.
    static void setOverride(const wxString& address);

    // Where the environment or the settings point, before the check (for messages).
    static wxString configured();
};

} // namespace SdkManager

#pragma once

#include <wx/string.h>

class wxWindow;

namespace SdkManager {

// The windows that show web pages, the sign-in page and the license agreement, live in a module of their own
// ("sdkmanager-webpages.so" in the installation's "lib/sdkmanager" folder). The web view and the hundred or
// so libraries it needs are loaded with that module the first time one of these windows opens, not at every
// start: most starts show neither window. Called on the user-interface thread unless said otherwise.
class WebPages {
public:
    // What the module offers; its one exported function, `sdkmanager_web_pages`, returns it.
    struct Entries {
        // The program version the module was built with: a module left over from another build is refused,
        // since it takes the program's classes as that build laid them out.
        const char* version;
        // Brings the open sign-in window of the parent to the front, or opens one.
        void (*showLoginWindow)(wxWindow* parent);
        // Asks the license question in place and returns whether the user accepted.
        bool (*askLicense)(const wxString& html);
    };
    static constexpr const char* EntryName = "sdkmanager_web_pages";

    // For a program that has the pages linked in (the window tests): no module is loaded.
    static void provide(const Entries* entries);

    static void showLoginWindow(wxWindow* parent);
    // Any thread: the question is asked on the user-interface thread and the caller waits for the answer.
    // False when the user declined, and when the pages cannot be loaded (after saying so).
    static bool askLicense(const wxString& html);

    // Where the module is looked for: "lib/sdkmanager" beside the folder of the running program, unless
    // another place was set (tests: an installation whose module is missing or damaged).
    static wxString modulePath();
    static void setModulePath(const wxString& path);

private:
    // Loads the module the first time; null, after telling the user, when it cannot be loaded.
    static const Entries* entries();
};

} // namespace SdkManager

// The module's one export; defined only where the pages are (the module, and programs that link them in).
extern "C" const SdkManager::WebPages::Entries* sdkmanager_web_pages();

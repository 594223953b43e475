#include "ui/account/WebPages.h"

#include "core/UiThread.h"
#include "core/VersionNumber.h"
#include "services/SupportLog.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace SdkManager {

namespace {

const WebPages::Entries* g_entries = nullptr;
wxString g_modulePath;

} // namespace

void WebPages::provide(const Entries* entries) {
    g_entries = entries;
}

void WebPages::setModulePath(const wxString& path) {
    g_modulePath = path;
}

wxString WebPages::modulePath() {
    if (!g_modulePath.empty())
        return g_modulePath;
    wxFileName module(wxStandardPaths::Get().GetExecutablePath());
    module.RemoveLastDir();
    module.AppendDir("lib");
    module.AppendDir("sdkmanager");
    module.SetFullName("sdkmanager-webpages.so");
    module.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return module.GetFullPath();
}

const WebPages::Entries* WebPages::entries() {
    if (g_entries)
        return g_entries;
    const wxString path = modulePath();
    // Every symbol now, so that a module that does not fit this program fails here and not in the middle of
    // a window; kept for the rest of the run, like the libraries it brings.
    void* module = ::dlopen(path.fn_str(), RTLD_NOW | RTLD_LOCAL);
    using EntryFunction = const Entries* (*)();
    auto entry = module ? reinterpret_cast<EntryFunction>(::dlsym(module, EntryName)) : nullptr;
    const Entries* offered = entry ? entry() : nullptr;
    std::string reason;
    if (!offered) {
        const char* error = ::dlerror();
        reason = error ? error : "no entry";
    } else if (std::strcmp(offered->version, AppVersionText) != 0) {
        reason = std::string("built for version ") + offered->version;
    } else {
        g_entries = offered;
    }
    if (!g_entries) {
        SupportLog::write("web pages module " + path.utf8_string() + " not loaded: " + reason);
        wxMessageDialog(
            nullptr,
            wxString::Format(_("The sign-in and license pages cannot be shown: the file %s of this "
                               "installation is missing or damaged. Please reinstall the Lumora "
                               "SDK Manager."),
                             path),
            _("Error"), wxOK)
            .ShowModal();
    }
    return g_entries;
}

void WebPages::showLoginWindow(wxWindow* parent) {
    if (const Entries* pages = entries())
        pages->showLoginWindow(parent);
}

bool WebPages::askLicense(const wxString& html) {
    // The text travels as a plain wide string, so no toolkit string is shared between the threads. A question
    // that cannot be asked (the program ends first) counts as declined.
    return UiThread::callAndWait<bool>(
        [page = html.ToStdWstring()] {
            const Entries* pages = entries();
            return pages && pages->askLicense(wxString(page));
        },
        false);
}

} // namespace SdkManager

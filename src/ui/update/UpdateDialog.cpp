#include "ui/update/UpdateDialog.h"

#include "core/UiThread.h"
#include "services/ServiceAddresses.h"
#include "update/Updater.h"
#include "widgets/Accessible.h"
#include "widgets/Utils.h"

#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <thread>

namespace SdkManager {

UpdateDialog::UpdateDialog(wxWindow* parent, Environment environment)
    : wxFrame(parent, wxID_ANY, _("Updating"), wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSTAY_ON_TOP,
              "frame"),
      m_environment(std::move(environment)) {
    Utils::setWindowIcon(this);

    const wxString title = _("Updating the Lumora SDK Manager");
    auto* text = new wxStaticText(this, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    text->Wrap(300);
    auto* gauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL,
                              wxDefaultValidator, "gauge");
    // How long the installation takes is unknown: the bar only shows that something is happening.
    gauge->Pulse();
    // The bar is read by what it measures.
    Accessible::setName(gauge, title);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(text, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 20);
    auto* gaugeSizer = new wxBoxSizer(wxVERTICAL);
    gaugeSizer->Add(gauge, 1, wxEXPAND | wxTOP, 5);
    sizer->Add(gaugeSizer, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 20);
    SetSizerAndFit(sizer);

    // Without a close box the window manager may still ask to close (Alt+F4); ending the program halfway
    // through the installation could leave it without its executable.
    Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
        if (event.CanVeto())
            event.Veto();
        else
            event.Skip();
    });
}

void UpdateDialog::update() {
    // The worker holds the window weakly: the result is dropped if the window is gone.
    std::thread([back = UiThread::weakCall(this), makeUpdater = m_environment.makeUpdater,
                 delay = m_environment.startDelay] {
        std::this_thread::sleep_for(delay);
        const ErrorCode result = makeUpdater()->installUpdate();
        back([result](UpdateDialog& dialog) { dialog.onUpdateFinished(result); });
    }).detach();
}

void UpdateDialog::onUpdateFinished(const ErrorCode& result) {
    Hide();
    if (result.isSuccess()) {
        m_environment.relaunch();
        return;
    }
    showUpdateError(result, m_environment.openBrowser);
    // The staging folder is gone, so the ordinary start finds nothing to install.
    const auto startNormally = m_environment.startNormally;
    Destroy();
    startNormally();
}

void UpdateDialog::showUpdateError(const ErrorCode& result,
                                   const std::function<void(const wxString& url)>& openBrowser) {
    const wxString message =
        wxString::Format(_("Unable to update the SDK Manager. Please try again later, or you "
                           "can install the update manually.\n\nError code: %d"),
                         static_cast<int>(result.value()));
    wxMessageDialog dialog(nullptr, message, _("Update Error"), wxOK | wxCANCEL | wxCENTRE);
    dialog.SetOKCancelLabels(_("Update Manually"), _("Close"));
    if (dialog.ShowModal() != wxID_OK)
        return;
    if (openBrowser)
        openBrowser(ServiceAddresses::manualUpdatePage());
    else
        wxLaunchDefaultBrowser(ServiceAddresses::manualUpdatePage());
}

} // namespace SdkManager

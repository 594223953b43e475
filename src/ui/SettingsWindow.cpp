/*
 * Shows the program's preferences in a modal dialog and applies them when the user presses OK. The
 * constructor creates the controls, fills them from PersistedSettings and binds the handlers; from
 * then on the handlers for the location change nothing but the controls. onOk() does the real
 * work: it checks the entries, asks what has to be asked, moves the data folders if the location
 * changed, and then writes the settings. The helpers at the top decide whether two paths mean the
 * same folder or overlap. The dialog ends with wxID_RESET when the server was changed, on which
 * MainWindow::onPreferences() quits the program.
 */
#include "ui/SettingsWindow.h"

#include "sdk/SdkManager.h"
#include "services/Account.h"
#include "services/Credentials.h"
#include "services/MirrorAddress.h"
#include "services/ServiceAddresses.h"
#include "storage/FileSystem.h"
#include "storage/PersistedSettings.h"
#include "widgets/Accessible.h"
#include "widgets/Utils.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <system_error>

namespace SdkManager {

namespace {

// Server choice entries, in the order of the choice.
const int kServerLocations[] = {LocationProduction, LocationStage, LocationTest};

// The index must follow the order of kServerLocations and of the names given to the server choice
// in the constructor: 0 is Production, 1 Stage, 2 Test. A new server has to be added in the three
// places alike.
int serverIndex(ServerEnvironment environment) {
    switch (environment) {
    case ServerEnvironment::Stage:
        return 1;
    case ServerEnvironment::Test:
        return 2;
    case ServerEnvironment::Production:
        break;
    }
    // Production leaves the switch and arrives here, and so would a value that is none of the
    // enumerators.
    return 0;
}

// The default folder in the form in which the location field's text is compared with it, to decide
// whether Restore is offered.
wxString defaultLocationText() {
    return PersistedSettings::defaultDataDirectoryPath();
}

// A stored preference outside the offered values has no entry in its choice; OK then keeps the stored value.
int selectionOr(const wxChoice* choice, int stored) {
    const int selection = choice->GetSelection();
    return selection == wxNOT_FOUND ? stored : selection;
}

// Selects nothing when the stored number has no entry. With two entries, 0 and 1 are selected,
// while 2 or -1 leave the choice empty, which selectionOr() later takes as "keep what is stored".
void selectStored(wxChoice* choice, int stored) {
    if (stored >= 0 && stored < static_cast<int>(choice->GetCount()))
        choice->SetSelection(stored);
}

// The folder with "..", "." and symbolic links of its existing part resolved, so two spellings of one folder
// compare equal.
std::filesystem::path resolved(const wxString& folder) {
    // With an error code passed in, weakly_canonical reports a file system error here instead of
    // throwing it through the event handler.
    std::error_code error;
    std::filesystem::path path =
        std::filesystem::weakly_canonical(std::filesystem::path(folder.utf8_string()), error);
    // Where the file system cannot be asked, "." and ".." are still removed from the text alone;
    // symbolic links then stay unresolved.
    if (error)
        path = std::filesystem::path(folder.utf8_string()).lexically_normal();
    // Without a trailing separator, so that "a/b" and "a/b/" are one folder.
    if (path.has_parent_path() && !path.has_filename())
        path = path.parent_path();
    return path;
}

// Compares whole path components, not characters: "/data/Sdks/new" is inside "/data/Sdks", but
// "/data/Sdks2" is not. Both paths must have gone through resolved() first, since a ".." or a link
// would be compared as a plain name.
bool isInsideOrSame(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    auto innerPart = inner.begin();
    for (auto outerPart = outer.begin(); outerPart != outer.end(); ++outerPart, ++innerPart) {
        // When inner runs out first it is the shorter path, so it lies above outer and not in it.
        // The end must be tested before the iterator is read.
        if (innerPart == inner.end() || *innerPart != *outerPart)
            return false;
    }
    return true;
}

// True when moving the data folders from one location to the other would move a folder into itself or replace
// the folder being moved: one location lies in a data folder of the other.
bool locationsOverlap(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Tests the data folders, not the location as a whole. From "/data" to "/data/Sdks/new"
    // overlaps, and so does the way back, but "/data" to "/data/new" is allowed because "new" is
    // not one of the folders moved.
    for (const char* folder : {"Devices", "Sdks", "Fonts"}) {
        if (isInsideOrSame(to, from / folder) || isInsideOrSame(from, to / folder))
            return true;
    }
    return false;
}

} // namespace

// The controls must exist before loadValues() and layOut() use them through the members. The
// layout comes last, so the dialog is fitted around controls that already hold their values.
SettingsWindow::SettingsWindow(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, _("Sdk Manager Settings"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "dialog") {
    // Decided once: every later step loads and saves the server only when its controls exist.
    if (Account::instance().hasUpcomingAccess()) {
        m_serverLabel = new wxStaticText(this, wxID_ANY, "Server");
        // Same order as kServerLocations, because onOk() uses the selected index to look up the
        // location there.
        const wxString servers[] = {"Production", "Stage", "Test"};
        m_serverChoice = new wxChoice(this, ServerChoiceId, wxDefaultPosition, wxDefaultSize, 3, servers);
    }

    // The position in this list is itself the number stored as the policy: 0 for "Automatic", 1
    // for "Notify Me". Reordering the entries would change the meaning of settings already saved.
    const wxString policies[] = {"Automatic", "Notify Me"};
    m_sdkUpdatesLabel = new wxStaticText(this, wxID_ANY, "SDK Updates");
    m_deviceUpdatesLabel = new wxStaticText(this, wxID_ANY, "Device Updates");
    m_appUpdatesLabel = new wxStaticText(this, wxID_ANY, "SDK Manager Updates");
    m_sdkUpdatesChoice =
        new wxChoice(this, SdkUpdatesChoiceId, wxDefaultPosition, wxDefaultSize, 2, policies);
    m_deviceUpdatesChoice =
        new wxChoice(this, DeviceUpdatesChoiceId, wxDefaultPosition, wxDefaultSize, 2, policies);
    m_appUpdatesChoice =
        new wxChoice(this, AppUpdatesChoiceId, wxDefaultPosition, wxDefaultSize, 2, policies);
    m_locationLabel = new wxStaticText(this, wxID_ANY, "Download Location");
    m_locationText = new wxTextCtrl(this, LocationTextId, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "text");
    m_locationText->SetMinSize(wxSize(200, -1));
    m_restoreButton = new wxButton(this, RestoreButtonId, "Restore");
    m_selectButton = new wxButton(this, SelectButtonId, "Select");
    m_mirrorLabel = new wxStaticText(this, wxID_ANY, "Mirror");
    m_mirrorText = new wxTextCtrl(this, MirrorTextId, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "mirror");
    m_mirrorText->SetHint("https://... (empty: the maker's own servers)");
    m_okButton = new wxButton(this, OkButtonId, "OK");
    m_cancelButton = new wxButton(this, CancelButtonId, "Cancel");

    // A choice or a field is read by the label above it, not by its current value alone.
    if (m_serverChoice)
        Accessible::setName(m_serverChoice, m_serverLabel->GetLabel());
    Accessible::setName(m_sdkUpdatesChoice, m_sdkUpdatesLabel->GetLabel());
    Accessible::setName(m_deviceUpdatesChoice, m_deviceUpdatesLabel->GetLabel());
    Accessible::setName(m_appUpdatesChoice, m_appUpdatesLabel->GetLabel());
    Accessible::setName(m_locationText, m_locationLabel->GetLabel());
    Accessible::setName(m_mirrorText, m_mirrorLabel->GetLabel());

    loadValues();

    // Bound after loading, so that filling the field does not count as a change.
    m_okButton->Bind(wxEVT_BUTTON, &SettingsWindow::onOk, this);
    m_cancelButton->Bind(wxEVT_BUTTON, &SettingsWindow::onCancel, this);
    m_selectButton->Bind(wxEVT_BUTTON, &SettingsWindow::onSelect, this);
    m_restoreButton->Bind(wxEVT_BUTTON, &SettingsWindow::onRestore, this);
    m_locationText->Bind(wxEVT_TEXT, &SettingsWindow::onLocationChanged, this);

    // Loading the field sent no change event, so the button's first state has to be set here;
    // afterwards onLocationChanged() keeps it up to date.
    if (PersistedSettings::instance().getDownloadLocation() == defaultLocationText())
        m_restoreButton->Disable();

    // Return in the dialog (outside an open choice) is OK, Escape is Cancel, as in every other dialog.
    SetAffirmativeId(OkButtonId);
    SetEscapeId(CancelButtonId);
    m_okButton->SetDefault();
    // A long path shows its end, the folder's own name, rather than its start; the tooltip shows all of it.
    m_locationText->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        // Without Skip() the text control would not see the focus event itself, which the toolkit
        // needs for its own handling.
        event.Skip();
        showLocationEnd();
    });
    showLocationEnd();

    layOut();
}

// Called when the program sets the text and when the field loses the focus, not on each key typed:
// moving the insertion point to the end would pull the cursor away from someone editing in the
// middle.
void SettingsWindow::showLocationEnd() {
    const wxString text = m_locationText->GetValue();
    m_locationText->SetToolTip(text);
    m_locationText->SetInsertionPointEnd();
    m_locationText->ShowPosition(m_locationText->GetLastPosition());
}

void SettingsWindow::loadValues() {
    PersistedSettings& settings = PersistedSettings::instance();
    selectStored(m_appUpdatesChoice, settings.getAppUpdatePolicy());
    selectStored(m_sdkUpdatesChoice, settings.getSdkUpdatePolicy());
    selectStored(m_deviceUpdatesChoice, settings.getDeviceUpdatePolicy());
    // Shows the environment now in use, the same value that onOk() compares the selection with to
    // see whether the server was changed.
    if (m_serverChoice)
        m_serverChoice->SetSelection(serverIndex(ServiceAddresses::currentEnvironment()));
    // ChangeValue() sends no text event, unlike the SetValue() used by onSelect() and onRestore().
    m_locationText->ChangeValue(settings.getDownloadLocation());
    m_mirrorText->ChangeValue(settings.getMirror());
}

void SettingsWindow::layOut() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Puts a label above its choice as one block, so that the outer margin separates one setting
    // from the next and not a label from its own control.
    auto addChoiceBlock = [&](wxStaticText* label, wxChoice* choice) {
        auto* block = new wxBoxSizer(wxVERTICAL);
        block->Add(label);
        block->Add(choice, 0, wxTOP | wxBOTTOM, 5);
        sizer->Add(block, 0, wxALL, 10);
    };

    if (m_serverChoice)
        addChoiceBlock(m_serverLabel, m_serverChoice);

    auto* account = new wxBoxSizer(wxVERTICAL);
    account->Add(new wxStaticText(this, wxID_ANY,
                                  "Logged in as " +
                                      wxString::FromUTF8(Credentials::stored(CredentialStore::UserName))));
    sizer->Add(account, 0, wxALL, 10);

    addChoiceBlock(m_appUpdatesLabel, m_appUpdatesChoice);
    addChoiceBlock(m_sdkUpdatesLabel, m_sdkUpdatesChoice);
    addChoiceBlock(m_deviceUpdatesLabel, m_deviceUpdatesChoice);

    auto* location = new wxBoxSizer(wxVERTICAL);
    location->Add(m_locationLabel, 0, wxTOP | wxBOTTOM, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Proportion 1 gives the field the width that the two buttons leave over.
    row->Add(m_locationText, 1, wxRIGHT | wxTOP | wxBOTTOM, 5);
    row->Add(m_restoreButton, 0, wxALIGN_CENTER_VERTICAL);
    // Two buttons side by side need air between them, or they read as one.
    row->Add(m_selectButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
    location->Add(row, 0, wxEXPAND);
    sizer->Add(location, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    auto* mirror = new wxBoxSizer(wxVERTICAL);
    mirror->Add(m_mirrorLabel, 0, wxTOP | wxBOTTOM, 5);
    mirror->Add(m_mirrorText, 0, wxEXPAND | wxTOP | wxBOTTOM, 5);
    sizer->Add(mirror, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // Takes up the free width on the left, which keeps Cancel and OK at the right edge.
    buttons->AddStretchSpacer();
    buttons->Add(m_cancelButton, 0, wxALL, 10);
    buttons->Add(m_okButton, 0, wxALL, 10);
    sizer->Add(buttons, 0, wxEXPAND);

    SetSizerAndFit(sizer);
}

// Reads the field as a folder whatever its last character is: "/data/lumora" and "/data/lumora/"
// both give the full path "/data/lumora/". Otherwise "lumora" would be taken for a file name.
// White space at the end is dropped.
wxFileName SettingsWindow::enteredLocation() const {
    wxString text = m_locationText->GetValue();
    text.Trim(true);
    return wxFileName::DirName(text);
}

// Runs for typing and also for the SetValue() calls in onSelect() and onRestore().
void SettingsWindow::onLocationChanged(wxCommandEvent&) {
    m_restoreButton->Enable(enteredLocation().GetFullPath() != defaultLocationText());
    m_locationText->SetToolTip(m_locationText->GetValue());
}

// The chooser starts at the stored location, not at what was typed into the field. The chosen
// folder is just put into the field; nothing is moved before OK.
void SettingsWindow::onSelect(wxCommandEvent&) {
    wxDirDialog dialog(this, _("Select Download Location"),
                       PersistedSettings::instance().getDownloadLocation(), wxDD_DEFAULT_STYLE & ~wxCLOSE_BOX,
                       wxDefaultPosition, wxDefaultSize, "wxDirCtrl");
    // The toolkit's native chooser ignores the name given to its constructor.
    dialog.SetName("wxDirCtrl");
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Brings the chosen path into the same form as enteredLocation(), with a separator at the end,
    // so the comparison with the default below is made on like texts.
    const wxString text = wxFileName::DirName(dialog.GetPath()).GetFullPath();
    m_locationText->SetValue(text);
    showLocationEnd();
    if (text == defaultLocationText())
        m_restoreButton->Disable();
}

// Changes the field only. Moving the data back to the default folder is left to onOk(), with the
// same checks as for any other location.
void SettingsWindow::onRestore(wxCommandEvent&) {
    wxMessageDialog question(this, _("Restore the SDK file download location to the default location?"),
                             _("Confirm Restore"), wxOK | wxCANCEL);
    question.SetOKLabel(_("Restore"));
    if (question.ShowModal() != wxID_OK)
        return;
    m_locationText->SetValue(defaultLocationText());
    showLocationEnd();
    m_restoreButton->Disable();
}

void SettingsWindow::onCancel(wxCommandEvent&) {
    EndModal(wxID_CANCEL);
}

// Asks separately for each data folder that already exists in the new location and stops at the
// first refusal. It deletes nothing itself; with none of the folders present it returns true
// without a question.
bool SettingsWindow::confirmOverwrite(const wxFileName& location) {
    const wxString root = location.GetFullPath();
    for (const wxFileName& folder : {devicesDirectory(root), sdksDirectory(root), fontsDirectory(root)}) {
        if (!folder.DirExists())
            continue;
        wxMessageDialog question(
            this, wxString::Format(_("%s already exists. Overwrite folder contents?"), folder.GetFullPath()),
            _("Confirm overwrite"), wxYES_NO);
        if (question.ShowModal() != wxID_YES)
            return false;
    }
    return true;
}

// The order matters: checks and questions first, then the move, then the settings. A return on the
// way leaves the dialog open with no setting written, so the user can correct the entry and press
// OK again.
void SettingsWindow::onOk(wxCommandEvent&) {
    PersistedSettings& settings = PersistedSettings::instance();
    wxFileName newLocation = enteredLocation();
    // "a/../b" is stored and compared as "b".
    newLocation.Normalize(wxPATH_NORM_DOTS);
    const wxString newLocationText = newLocation.GetFullPath();

    // Read before anything is moved, since both the path and the version recorded for it are
    // needed again at the end to point at the SDK in its new place.
    const wxString current = settings.getCurrentSdk();
    const wxString version = settings.getSdkVersionFromPath(current);
    if (version.empty()) {
        Utils::showErrorDialog(
            wxString::Format(_("No SDK currently selected. Please select a SDK. Note: SDKs older "
                               "than %s are not compatible with a custom download location"),
                             SdkManager::customLocationMinimumVersion));
        return;
    }
    // Applies even when the location was not edited: an SDK that is too old is accepted with the
    // default location alone.
    if (SdkManager::isTooOldForCustomLocation(version.utf8_string()) &&
        !newLocation.SameAs(PersistedSettings::defaultDataDirectory())) {
        Utils::showErrorDialog(
            wxString::Format(_("Current SDK %s is older than %s and is not compatible with a custom download "
                               "location. Older SDKs can only be used with the default download location."),
                             version, SdkManager::customLocationMinimumVersion));
        return;
    }
    // A relative folder would land wherever the program happened to be started.
    if (!newLocation.IsAbsolute()) {
        Utils::showErrorDialog(_("Please choose a full folder path for the download location."));
        return;
    }
    // Stays empty when the field is empty, and saving it then clears a mirror set earlier.
    wxString mirror;
    wxString mirrorProblem;
    const wxString mirrorText = m_mirrorText->GetValue().Strip(wxString::both);
    if (!mirrorText.empty() && !MirrorAddress::parse(mirrorText, mirror, mirrorProblem)) {
        Utils::showErrorDialog(mirrorProblem);
        return;
    }

    const wxString storedLocation = settings.getDownloadLocation();
    const std::filesystem::path from = resolved(storedLocation);
    const std::filesystem::path to = resolved(newLocationText);
    // Another spelling of the same folder moves nothing: its data folders would replace themselves.
    const bool changed = storedLocation != newLocationText && from != to;
    if (changed) {
        // Comes before the folder is created, so a refused location leaves no new folder behind.
        if (locationsOverlap(from, to)) {
            Utils::showErrorDialog(
                wxString::Format(_("%s cannot be used as the download location: it lies inside the data "
                                   "folders of the current one, or they lie inside it. Please choose another "
                                   "folder."),
                                 newLocationText));
            return;
        }
        if (newLocation.DirExists()) {
            if (!confirmOverwrite(newLocation))
                return;
        } else if (!newLocation.Mkdir(wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) {
            Utils::showErrorDialog(wxString::Format(_("Could not create the folder %s."), newLocationText));
            return;
        }
    }

    // The server question is asked before the move, so that answering No leaves the data folders
    // where they are.
    int newServer = LocationProduction;
    bool serverChanged = false;
    if (m_serverChoice) {
        const int selection = m_serverChoice->GetSelection();
        // With nothing selected the index would be -1, outside the array; the first entry,
        // Production, is taken instead.
        newServer = kServerLocations[selection == wxNOT_FOUND ? 0 : selection];
        if (ServiceAddresses::environmentFromLocation(newServer) != ServiceAddresses::currentEnvironment()) {
            wxMessageDialog question(
                this, _("SDK Manager will need to be relaunched for server change to take effect. Continue?"),
                _("Confirm server change"), wxYES_NO);
            if (question.ShowModal() != wxID_YES)
                return;
            serverChanged = true;
        }
    }

    // The settings still name the old location at this point. If the move reports a failure, the
    // return keeps them that way.
    if (changed) {
        ErrorCode status;
        moveDownloadLocation(newLocationText, status);
        if (!status.isSuccess())
            return;
    }

    // The current SDK moved with the "Sdks" folder (or stays where it is): point at it in the new location.
    const wxArrayString currentDirs = wxFileName::DirName(current).GetDirs();
    // The last part of the old path is the SDK's own folder name, and it is put under the new
    // location's SDK folder: "/old/Sdks/abc" becomes "/new/Sdks/abc". DirName() makes "abc" count
    // as a folder even without a separator at the end.
    if (!currentDirs.empty()) {
        wxFileName moved = sdksDirectory(newLocationText);
        moved.AppendDir(currentDirs.Last());
        settings.setCurrentSdk(moved.GetFullPath());
    }
    settings.setAppUpdatePolicy(selectionOr(m_appUpdatesChoice, settings.getAppUpdatePolicy()));
    settings.setSdkUpdatePolicy(selectionOr(m_sdkUpdatesChoice, settings.getSdkUpdatePolicy()));
    settings.setDeviceUpdatePolicy(selectionOr(m_deviceUpdatesChoice, settings.getDeviceUpdatePolicy()));
    // Stored even when nothing was moved, so another spelling of the same folder replaces the old
    // one.
    settings.setDownloadLocation(newLocationText);
    settings.setMirror(mirror);
    // The version is recorded by SDK path, and the path may just have changed. This must follow
    // setCurrentSdk(), so that getCurrentSdk() returns the new one.
    settings.setSdkVersionFromPath(settings.getCurrentSdk(), version);
    if (m_serverChoice)
        settings.setServerEnvironment(newServer);

    if (serverChanged) {
        Credentials::dropIncompleteStored();
    }

    EndModal(serverChanged ? wxID_RESET : wxID_OK);
}

} // namespace SdkManager

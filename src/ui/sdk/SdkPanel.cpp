#include "ui/sdk/SdkPanel.h"

#include "sdk/CurrentSdk.h"
#include "sdk/Sdk.h"
#include "sdk/SdkManager.h"
#include "services/ErrorAdvice.h"
#include "services/Transfer.h"
#include "services/TransferWatch.h"
#include "storage/FileSystem.h"
#include "storage/PersistedSettings.h"
#include "ui/TransferView.h"
#include "widgets/Accessible.h"
#include "widgets/DeleteConfirmation.h"
#include "widgets/DialogQueue.h"
#include "widgets/Gif.h"
#include "widgets/MessageFace.h"
#include "widgets/Utils.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/msgdlg.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdint>

namespace SdkManager {

namespace {

wxString wide(const std::string& utf8) {
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

// The SDK folder as the current-SDK setting stores it: full path with its trailing separator.
wxString folderPathOf(const Sdk& sdk) {
    return CurrentSdk::folderPathOf(sdk);
}

// The text as label markup shows it literally ("&" in a translation stays "&").
wxString markupText(wxString text) {
    text.Replace("&", "&amp;");
    text.Replace("<", "&lt;");
    text.Replace(">", "&gt;");
    return text;
}

} // namespace

SdkPanel::SdkData::SdkData(Gif* actionButton, std::shared_ptr<Sdk> sdk, wxStaticText* sizeText,
                           wxButton* useButton)
    : m_sdk(std::move(sdk)), m_actionButton(actionButton), m_sizeText(sizeText), m_useButton(useButton) {}

SdkPanel::SdkPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel") {
    refresh();
    wxTheApp->Bind(EVT_SDK_LIST_DOWNLOADED, &SdkPanel::onSdkListDownloaded, this);
    wxTheApp->Bind(EVT_SDK_DOWNLOADED, &SdkPanel::onSdkDownloaded, this);
    wxTheApp->Bind(EVT_SDK_DELETED, &SdkPanel::onSdkDeleted, this);
    m_transferWatch = TransferWatch::instance().subscribe([this] {
        for (const auto& row : m_rows)
            updateTransfer(*row);
    });
}

SdkPanel::~SdkPanel() {
    TransferWatch::instance().unsubscribe(m_transferWatch);
    wxTheApp->Unbind(EVT_SDK_LIST_DOWNLOADED, &SdkPanel::onSdkListDownloaded, this);
    wxTheApp->Unbind(EVT_SDK_DOWNLOADED, &SdkPanel::onSdkDownloaded, this);
    wxTheApp->Unbind(EVT_SDK_DELETED, &SdkPanel::onSdkDeleted, this);
    m_rows.clear();
}

void SdkPanel::refresh() {
    DestroyChildren();
    m_rows.clear();
    std::vector<std::shared_ptr<Sdk>> records = SdkManager::instance().getSdks();
    if (records.empty()) {
        if (!m_listStatus.isSuccess())
            showListFailure();
        else if (m_listArrived)
            showMessage(_("The service lists no SDKs at the moment."), false); // not "Fetching" for ever
        else
            showMessage(_("Fetching SDKs"), true);
        return;
    }

    auto* scrolled = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxHSCROLL | wxVSCROLL, "panel");
    auto* grid = new wxFlexGridSizer(static_cast<int>(records.size()) + 1, 6, 0, 0);
    const int cellFlags = wxLEFT | wxRIGHT | wxALIGN_CENTER_VERTICAL;
    for (const wxString& heading :
         {_("Version"), _("Release Date"), _("Size"), wxString(), wxString(), wxString()}) {
        // Bold through markup rather than a bold font: the toolkit applies a changed font only at the next
        // redraw, so the heading would be measured, and cut, at the regular width.
        auto* text = new wxStaticText(scrolled, wxID_ANY, wxString());
        text->SetLabelMarkup("<b>" + markupText(heading) + "</b>");
        grid->Add(text, 0, cellFlags, 10);
    }

    SdkManager::sortForDisplay(records);
    for (const auto& sdk : records) {
        const int index = static_cast<int>(m_rows.size());
        auto* action = new Gif(scrolled, 0, ActionButtonBase + index);
        auto* size = new wxStaticText(scrolled, wxID_ANY, sizeLabel(*sdk));
        auto* use = new wxButton(scrolled, UseButtonBase + index, wxString(), wxDefaultPosition,
                                 wxDefaultSize, 0, wxDefaultValidator, "button");
        reserveUseButtonSize(use);
        auto* transfer = new TransferView(scrolled, [sdk] { SdkManager::instance().cancelDownload(sdk); });
        m_rows.push_back(std::make_shared<SdkData>(action, sdk, size, use));
        m_rows.back()->m_transferView = transfer;
        grid->Add(new wxStaticText(scrolled, wxID_ANY, wide(sdk->getTitle())), 0, cellFlags, 10);
        grid->Add(new wxStaticText(scrolled, wxID_ANY, wide(sdk->getRelease())), 0, cellFlags, 10);
        grid->Add(size, 0, cellFlags, 10);
        grid->Add(action, 0, cellFlags, 10);
        // The use button keeps its room while hidden: a row does not grow when its SDK is installed, and
        // every row has the same height whichever buttons it shows.
        grid->Add(use, 0, cellFlags | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 10);
        grid->Add(transfer, 0, cellFlags | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 10);
        action->Bind(wxEVT_BUTTON, &SdkPanel::onActionClicked, this);
        use->Bind(wxEVT_BUTTON, &SdkPanel::onUseClicked, this);
        updateRow(*m_rows.back());
    }

    scrolled->SetSizer(grid);
    auto* box = new wxBoxSizer(wxVERTICAL);
    if (!m_listStatus.isSuccess())
        box->Add(makeOfflineLine(), 0, wxEXPAND | wxALL, 5);
    box->Add(scrolled, 1, wxEXPAND);
    SetSizer(box);
    scrolled->FitInside();
    scrolled->SetScrollRate(5, 5);
    // A window that scrolls both ways asks for almost no room of its own: ask for the whole table, up to most
    // of the screen, so fitting the main window shows it.
    const wxSize table = grid->GetMinSize();
    const wxRect screen = wxGetClientDisplayRect();
    scrolled->SetMinSize(
        wxSize(std::min(table.x, screen.width * 9 / 10), std::min(table.y, screen.height * 8 / 10)));
    Layout();
    SetMinSize(GetBestSize());
    // The notebook has a minimum size of its own, and a window with one is fitted to it, not to its pages:
    // it grows to hold the table, or the table's right columns (a download's figures and its Cancel button)
    // lie past the window's edge.
    if (wxWindow* book = GetParent()) {
        book->InvalidateBestSize();
        const wxSize least = book->GetMinSize();
        const wxSize needed = book->GetBestSize();
        book->SetMinSize(wxSize(std::max(least.x, needed.x), std::max(least.y, needed.y)));
    }
    fitMainWindow();
    if (GetParent())
        GetParent()->Fit();
}

wxString SdkPanel::listFailureText() const {
    const std::time_t listTime = SdkManager::instance().staleListTime();
    if (listTime > 0)
        return wxString::Format(
            wxGetTranslation(wxString::FromUTF8("Offline \u2014 showing the list from %s")),
            wxDateTime(static_cast<time_t>(listTime)).Format("%Y-%m-%d %H:%M"));
    return ErrorAdvice::withAdvice(wxString::Format(_("Unable to download the list of SDKs. Error code: %d"),
                                                    static_cast<int>(m_listStatus.value())),
                                   m_listStatus);
}

wxSizer* SdkPanel::makeOfflineLine() {
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    auto* text = new wxStaticText(this, wxID_ANY, listFailureText(), wxDefaultPosition, wxDefaultSize, 0,
                                  "offlineLine");
    auto* retry = new wxButton(this, wxID_ANY, _("Retry"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "retryButton");
    retry->Bind(wxEVT_BUTTON, &SdkPanel::onRetryClicked, this);
    // Retry right after the text, where it stays in view however wide the table below grows.
    line->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
    line->Add(retry, 0, wxALIGN_CENTER_VERTICAL);
    line->AddStretchSpacer();
    return line;
}

void SdkPanel::showListFailure() {
    DestroyChildren();
    m_rows.clear();
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(new MessageFace(this, listFailureText(), false), 1, wxEXPAND);
    auto* retry = new wxButton(this, wxID_ANY, _("Retry"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "retryButton");
    retry->Bind(wxEVT_BUTTON, &SdkPanel::onRetryClicked, this);
    box->Add(retry, 0, wxALIGN_CENTER | wxALL, 10);
    SetSizerAndFit(box);
    fitMainWindow();
}

void SdkPanel::onRetryClicked(wxCommandEvent& event) {
    // The table stays as it is until the answer is in; a second press meanwhile starts nothing more.
    if (auto* button = wxDynamicCast(event.GetEventObject(), wxButton))
        button->Disable();
    SdkManager::instance().downloadSdkList();
}

void SdkPanel::showMessage(const wxString& text, bool animate) {
    DestroyChildren();
    m_rows.clear();
    auto* box = new wxBoxSizer(wxHORIZONTAL);
    box->Add(new MessageFace(this, text, animate), 1, wxEXPAND);
    SetSizerAndFit(box);
    fitMainWindow();
}

wxString SdkPanel::sizeLabel(const Sdk& sdk) {
    const int megabytes = static_cast<int>(sdk.getSize() / 1000000);
    return wxString::Format("%d MB %s", megabytes, sdk.isInstalled() ? "on disk" : "to download");
}

void SdkPanel::reserveUseButtonSize(wxButton* button) {
    // Room for the longer of the two labels, so that a label change moves nothing.
    wxSize size;
    for (const wxString& label : {_("Use as SDK"), _("Current SDK")}) {
        button->SetLabel(label);
        button->InvalidateBestSize();
        size.IncTo(button->GetBestSize());
    }
    button->SetMinSize(size);
}

void SdkPanel::showProcessing(SdkData& row) {
    // A disabled button cannot keep the keyboard focus: rather than lose it, the window gives it to the tab
    // strip, from where Tab leads back into the table.
    if (wxWindow::FindFocus() == row.m_actionButton && GetParent())
        GetParent()->SetFocus();
    row.m_actionButton->start();
    row.m_actionButton->Disable();
    row.m_actionButton->SetToolTip(_("Processing"));
    Accessible::setName(row.m_actionButton,
                        wxString::Format(_("Processing %s"), wide(row.m_sdk->getTitle())));
}

void SdkPanel::updateTransfer(SdkData& row) {
    if (!row.m_transferView)
        return;
    const std::shared_ptr<Transfer> transfer = row.m_sdk->isProcessing() ? row.m_sdk->getTransfer() : nullptr;
    if (!transfer) {
        row.m_transferView->show(nullptr, wxString());
        return;
    }
    const Transfer::Snapshot state = transfer->snapshot();
    row.m_transferView->show(&state, wide(row.m_sdk->getTitle()));
}

void SdkPanel::updateRow(SdkData& row) {
    updateUseButton(row);
    updateTransfer(row);
    row.m_sizeText->SetLabel(sizeLabel(*row.m_sdk));
    if (row.m_sdk->isProcessing()) {
        showProcessing(row);
        return;
    }
    const bool installed = row.m_sdk->isInstalled();
    row.m_actionButton->setStaticBitmap(installed ? IconId::Delete : IconId::Download);
    row.m_actionButton->SetToolTip(installed ? _("Delete") : _("Download"));
    // The tooltip only describes; the name says what the picture button does and to which SDK.
    Accessible::setName(row.m_actionButton, wxString::Format(installed ? _("Delete %s") : _("Download %s"),
                                                             wide(row.m_sdk->getTitle())));
    row.m_actionButton->stop();
    // An archive name from the list that is not one plain file name is shown but never downloaded or deleted.
    row.m_actionButton->Enable(row.m_sdk->hasUsableFile());
}

void SdkPanel::updateUseButton(SdkData& row) {
    wxButton* button = row.m_useButton;
    if (!row.m_sdk->isInstalled()) {
        button->Hide();
        return;
    }
    button->Show();
    if (isCurrentSdk(*row.m_sdk)) {
        button->Disable();
        button->SetLabel(_("Current SDK"));
        PersistedSettings::instance().setSdkVersionFromPath(folderPathOf(*row.m_sdk),
                                                            wide(row.m_sdk->getVersion()));
    } else {
        button->Enable();
        button->SetLabel(_("Use as SDK"));
    }
    // The button's room was reserved when the row was built: laying it out again only places it.
    button->GetParent()->Layout();
}

bool SdkPanel::isCurrentSdk(const Sdk& sdk) {
    return CurrentSdk::isCurrent(sdk);
}

bool SdkPanel::refuseTooOldSdk(SdkData& row) {
    const std::string version = row.m_sdk->getVersion();
    if (CurrentSdk::isAllowed(*row.m_sdk))
        return false;
    Utils::showErrorDialog(
        wxString::Format(_("SDK %s is older than %s and cannot be set due to the custom download "
                           "location. Older SDKs can be used by restoring the download location "
                           "through the settings panel."),
                         wide(version), SdkManager::customLocationMinimumVersion));
    return true;
}

void SdkPanel::makeCurrent(SdkData& row) {
    CurrentSdk::set(*row.m_sdk);
    for (const auto& each : m_rows)
        updateUseButton(*each);
}

void SdkPanel::onActionClicked(wxCommandEvent& event) {
    SdkData* row = rowAt(event.GetId() - ActionButtonBase);
    if (!row)
        return;
    const std::shared_ptr<Sdk> sdk = row->m_sdk;
    const bool installed = sdk->isInstalled();
    const bool hadFocus = wxWindow::FindFocus() == row->m_actionButton;
    // A deletion cannot be undone: it waits for the user's word.
    if (installed &&
        !DeleteConfirmation::ask(this, wide(sdk->getTitle()),
                                 static_cast<std::uint64_t>(std::max<std::int64_t>(0, sdk->getSize()))))
        return;
    // The question runs a modal loop, in which the table may have been rebuilt.
    row = findRow(sdk);
    if (!row)
        return;
    // The question had the focus; it comes back to the button first, so that showProcessing passes it on.
    if (hadFocus)
        row->m_actionButton->SetFocus();
    showProcessing(*row);
    if (installed)
        SdkManager::instance().deleteSdk(sdk);
    else
        SdkManager::instance().queueDownload(sdk);
}

void SdkPanel::onUseClicked(wxCommandEvent& event) {
    SdkData* row = rowAt(event.GetId() - UseButtonBase);
    if (!row || refuseTooOldSdk(*row))
        return;
    makeCurrent(*row);
}

void SdkPanel::onSdkListDownloaded(DownloadedEvent<void*>& event) {
    event.Skip();
    m_listStatus = event.getStatus();
    m_listArrived = true;
    // A failure keeps the table (the last good list, or the installed SDKs) under the offline line.
    refresh();
}

void SdkPanel::onSdkDownloaded(DownloadedEvent<std::shared_ptr<Sdk>>& event) {
    event.Skip();
    const ErrorCode status = event.getStatus();
    const std::shared_ptr<Sdk> sdk = event.getItem();
    // A cancelled download is no failure: the row simply becomes a download button again.
    if (Transfer::isCancellation(status)) {
        bringUpToDate(sdk);
        return;
    }
    wxWeakRef<SdkPanel> self(this);
    // The question must not open on top of another queued box, so the whole step waits its turn.
    DialogQueue::instance().push([self, status, sdk] {
        if (self)
            self->finishDownload(status, sdk);
    });
}

void SdkPanel::finishDownload(const ErrorCode& status, const std::shared_ptr<Sdk>& sdk) {
    // Too little disk space was explained already, naming the folder and the space needed.
    if (status == ErrorCode(DiskSpaceLow)) {
        bringUpToDate(sdk);
        return;
    }
    if (!status.isSuccess()) {
        // The manager has queued the box that says what happened; the row only goes back to its button.
        bringUpToDate(sdk);
        return;
    }
    SdkData* row = findRow(sdk);
    if (!row)
        return;
    updateRow(*row);
    wxMessageDialog question(this, wxString::Format(_("Set %s as your current SDK?"), wide(sdk->getTitle())),
                             _("Set downloaded SDK as current"), wxYES_NO);
    if (question.ShowModal() != wxID_YES)
        return;
    // The table may have been rebuilt while the question was open.
    row = findRow(sdk);
    if (!row || refuseTooOldSdk(*row))
        return;
    makeCurrent(*row);
}

void SdkPanel::onSdkDeleted(DeletedEvent<std::shared_ptr<Sdk>>& event) {
    event.Skip();
    const std::shared_ptr<Sdk> sdk = event.getItem();
    if (!event.getResult()) {
        Utils::showErrorDialog(wxString::Format(_("Unable to delete the %s SDK."), wide(sdk->getTitle())));
        bringUpToDate(sdk);
        return;
    }
    if (!findRow(sdk))
        return;
    bringUpToDate(sdk);
    if (isCurrentSdk(*sdk)) {
        CurrentSdk::clear();
        Utils::showInfoDialog(_("The current SDK was deleted. Please select another SDK to use."));
    }
}

void SdkPanel::bringUpToDate(const std::shared_ptr<Sdk>& sdk) {
    SdkData* row = findRow(sdk);
    if (!row)
        return;
    const auto catalogue = SdkManager::instance().getSdks();
    if (std::find(catalogue.begin(), catalogue.end(), sdk) != catalogue.end())
        updateRow(*row);
    else
        refresh();
}

SdkPanel::SdkData* SdkPanel::findRow(const std::shared_ptr<Sdk>& sdk) {
    for (const auto& row : m_rows) {
        if (row->m_sdk == sdk)
            return row.get();
    }
    return nullptr;
}

SdkPanel::SdkData* SdkPanel::rowAt(int index) {
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return nullptr;
    return m_rows[static_cast<std::size_t>(index)].get();
}

void SdkPanel::fitMainWindow() {
    // The panel lives in the main window's notebook: its top-level parent is the main window.
    if (wxWindow* top = wxGetTopLevelParent(this))
        top->Fit();
}

} // namespace SdkManager

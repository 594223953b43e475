#pragma once

#include "core/ErrorCode.h"
#include "core/Events.h"

#include <wx/panel.h>

#include <functional>
#include <memory>
#include <vector>

class wxButton;
class wxSizer;
class wxStaticText;

namespace SdkManager {

class Gif;
class Sdk;
class TransferView;

// The "SDK" tab: the SDK catalogue as a table, newest first, with a download or delete button per row and
// the choice of the current SDK. Every message goes through the application's dialog queue.
class SdkPanel : public wxPanel {
public:
    // Window identifiers of the row at index i: action button 5156 + i, use button 5257 + i.
    static constexpr int ActionButtonBase = 5156;
    static constexpr int UseButtonBase = 5257;

    // One row of the table. The windows belong to the panel's scrolled area.
    class SdkData {
    public:
        SdkData(Gif* actionButton, std::shared_ptr<Sdk> sdk, wxStaticText* sizeText, wxButton* useButton);

        std::shared_ptr<Sdk> m_sdk;
        Gif* m_actionButton;
        wxStaticText* m_sizeText;
        wxButton* m_useButton;
        TransferView* m_transferView = nullptr;
    };

    explicit SdkPanel(wxWindow* parent);
    ~SdkPanel() override;

    // Rebuilds the whole content from the catalogue.
    void refresh();
    // Replaces the content by a centred message, with the processing animation below it when asked.
    void showMessage(const wxString& text, bool animate);
    void updateRow(SdkData& row);
    void updateUseButton(SdkData& row);
    // The row's download: queued with its place, the bytes, speed and time left, the unpacking.
    void updateTransfer(SdkData& row);
    static bool isCurrentSdk(const Sdk& sdk);
    // True (and an error box) when the SDK is too old to be current while the download location is custom.
    bool refuseTooOldSdk(SdkData& row);

    static wxString sizeLabel(const Sdk& sdk);
    // The rows in display order (empty while the panel shows a message).
    const std::vector<std::shared_ptr<SdkData>>& getRows() const { return m_rows; }

private:
    void makeCurrent(SdkData& row);
    static void reserveUseButtonSize(wxButton* button);
    // The row's action button plays the animation and waits for its record's download or deletion.
    void showProcessing(SdkData& row);
    void finishDownload(const ErrorCode& status, const std::shared_ptr<Sdk>& sdk);
    // After a deletion or a failed download: the row follows its record, or the table is rebuilt when the
    // record has left the catalogue.
    void bringUpToDate(const std::shared_ptr<Sdk>& sdk);
    SdkData* findRow(const std::shared_ptr<Sdk>& sdk);
    SdkData* rowAt(int index);
    void fitMainWindow();

    void onActionClicked(wxCommandEvent& event);
    void onUseClicked(wxCommandEvent& event);
    void onSdkListDownloaded(DownloadedEvent<void*>& event);
    void onRetryClicked(wxCommandEvent& event);
    // The failed fetch's line: the date of the list shown, or the error with its advice.
    wxString listFailureText() const;
    wxSizer* makeOfflineLine();
    void showListFailure();
    void onSdkDownloaded(DownloadedEvent<std::shared_ptr<Sdk>>& event);
    void onSdkDeleted(DeletedEvent<std::shared_ptr<Sdk>>& event);

    std::vector<std::shared_ptr<SdkData>> m_rows;
    int m_transferWatch = 0;
    ErrorCode m_listStatus; // of the last list fetch
    bool m_listArrived = false;
};

} // namespace SdkManager

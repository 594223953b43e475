#pragma once

#include "core/ErrorCode.h"

#include <wx/event.h>

#include <memory>
#include <vector>

namespace SdkManager {

class Sdk;
class Device;

// A worker's result (status and item), queued to the application object and delivered on the UI thread.
template <typename T> class DownloadedEvent : public wxEvent {
public:
    DownloadedEvent(const ErrorCode& status, T item, wxEventType type)
        : wxEvent(0, type), m_status(status), m_item(std::move(item)) {}

    wxEvent* Clone() const override { return new DownloadedEvent(*this); }
    wxEventCategory GetEventCategory() const override { return wxEVT_CATEGORY_UI; }

    ErrorCode getStatus() const { return m_status; }
    T getItem() const { return m_item; }

private:
    ErrorCode m_status;
    T m_item;
};

template <typename T> class DeletedEvent : public wxEvent {
public:
    DeletedEvent(bool result, T item, wxEventType type)
        : wxEvent(0, type), m_result(result), m_item(std::move(item)) {}

    wxEvent* Clone() const override { return new DeletedEvent(*this); }
    wxEventCategory GetEventCategory() const override { return wxEVT_CATEGORY_UI; }

    bool getResult() const { return m_result; }
    T getItem() const { return m_item; }

private:
    bool m_result;
    T m_item;
};

// Holds its own copy of the items, so the worker may reuse its vector as soon as the event is queued.
template <typename T> class ListEvent : public wxEvent {
public:
    ListEvent(const std::vector<T>& items, wxEventType type) : wxEvent(0, type), m_items(items) {}

    wxEvent* Clone() const override { return new ListEvent(*this); }
    wxEventCategory GetEventCategory() const override { return wxEVT_CATEGORY_UI; }

    std::vector<T> getItems() const { return m_items; }

private:
    std::vector<T> m_items;
};

using SdkPtr = std::shared_ptr<Sdk>;
using DevicePtr = std::shared_ptr<Device>;

wxDECLARE_EVENT(EVT_FONT_LIST_DOWNLOADED, DownloadedEvent<void*>);
wxDECLARE_EVENT(EVT_DEVICE_LIST_DOWNLOADED, DownloadedEvent<void*>);
wxDECLARE_EVENT(EVT_SDK_LIST_DOWNLOADED, DownloadedEvent<void*>);
wxDECLARE_EVENT(EVT_LOGIN_COMPLETE, wxCommandEvent);
wxDECLARE_EVENT(EVT_WIZARD_COMPLETE, wxCommandEvent);
wxDECLARE_EVENT(EVT_SDK_DOWNLOADED, DownloadedEvent<SdkPtr>);
wxDECLARE_EVENT(EVT_SDK_DELETED, DeletedEvent<SdkPtr>);
wxDECLARE_EVENT(EVT_DEVICE_DELETED, DeletedEvent<DevicePtr>);
wxDECLARE_EVENT(EVT_DEVICE_DOWNLOADED, DownloadedEvent<DevicePtr>);
wxDECLARE_EVENT(EVT_DEVICES_DOWNLOADED, ListEvent<DevicePtr>);
wxDECLARE_EVENT(EVT_DEVICES_AVAILABLE, ListEvent<DevicePtr>);
wxDECLARE_EVENT(EVT_SDKS_DOWNLOADED, ListEvent<SdkPtr>);
wxDECLARE_EVENT(EVT_SDKS_AVAILABLE, ListEvent<SdkPtr>);
// A thread event, not a command event: the update check runs in the core, which has no GUI library.
wxDECLARE_EVENT(EVT_APP_UPDATE_AVAILABLE, wxThreadEvent);
wxDECLARE_EVENT(EVT_PROCESS_DIALOG_QUEUE, wxCommandEvent);

// Hands an event to the application object from any thread; a process without one (a test) drops it.
void queueToApp(wxEvent* event);

} // namespace SdkManager

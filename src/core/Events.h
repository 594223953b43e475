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

// The application events. Each is queued to the application object (queueToApp) by the thread named here and
// handled on the user-interface thread by whoever bound it there (the tabs, App). Together with UiThread.h
// they are the only ways a result reaches a window.

// Font list worker that App starts with each main window.
wxDECLARE_EVENT(EVT_FONT_LIST_DOWNLOADED, DownloadedEvent<void*>);
// Device list worker; App itself (user-interface thread) after a failed font list.
wxDECLARE_EVENT(EVT_DEVICE_LIST_DOWNLOADED, DownloadedEvent<void*>);
// SDK list worker.
wxDECLARE_EVENT(EVT_SDK_LIST_DOWNLOADED, DownloadedEvent<void*>);
// User-interface thread (login window, sent to its parent only, by the weak call its sign-in worker posts).
wxDECLARE_EVENT(EVT_LOGIN_COMPLETE, wxCommandEvent);
// User-interface thread (wizard).
wxDECLARE_EVENT(EVT_WIZARD_COMPLETE, wxCommandEvent);
// SDK download queue worker.
wxDECLARE_EVENT(EVT_SDK_DOWNLOADED, DownloadedEvent<SdkPtr>);
// SDK deletion worker.
wxDECLARE_EVENT(EVT_SDK_DELETED, DeletedEvent<SdkPtr>);
// Device deletion worker.
wxDECLARE_EVENT(EVT_DEVICE_DELETED, DeletedEvent<DevicePtr>);
// Device download queue worker.
wxDECLARE_EVENT(EVT_DEVICE_DOWNLOADED, DownloadedEvent<DevicePtr>);
// Device list worker (the update check after the list).
wxDECLARE_EVENT(EVT_DEVICES_DOWNLOADED, ListEvent<DevicePtr>);
wxDECLARE_EVENT(EVT_DEVICES_AVAILABLE, ListEvent<DevicePtr>);
// SDK list worker (the update check after the list).
wxDECLARE_EVENT(EVT_SDKS_DOWNLOADED, ListEvent<SdkPtr>);
wxDECLARE_EVENT(EVT_SDKS_AVAILABLE, ListEvent<SdkPtr>);
// Manifest check worker of the updater. A thread event, not a command event: the update check runs in the
// core, which has no GUI library.
wxDECLARE_EVENT(EVT_APP_UPDATE_AVAILABLE, wxThreadEvent);

// Hands an event to the application object from any thread; a process without one (a test) drops it.
void queueToApp(wxEvent* event);

} // namespace SdkManager

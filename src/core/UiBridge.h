#pragma once

#include <wx/string.h>

namespace SdkManager {

// The few things the logic needs from the user interface, with no window types in sight.
// The application implements it and registers itself at start; tests register a recording fake.
class UiBridge {
public:
    enum class DialogKind { Info, Error };

    virtual ~UiBridge() = default;

    // Queues a message box; callable from any thread, never waits.
    virtual void queueMessage(const wxString& text, DialogKind kind) = 0;

    // Shows the license agreement on the user-interface thread and waits for the answer (any thread).
    virtual bool confirmAgreement(const wxString& html) = 0;

    // False while an SDK archive is being installed: the main window refuses to close.
    virtual void setCanExit(bool canExit) = 0;
    // What setCanExit said last; the main window reads it before it closes.
    virtual bool canExit() const { return true; }

    // Ends the program (the agreement was refused).
    virtual void quit() = 0;

    static void install(UiBridge* bridge);
    // The registered bridge, or a silent one when none is registered.
    static UiBridge& get();
};

} // namespace SdkManager

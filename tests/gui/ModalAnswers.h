#pragma once

// Helpers for the GUI tests of the program's windows: answering modal dialogs without a nested loop that
// nobody ends, running a real dialog modally while the test drives it, and clicking controls.

#include "support/WxStringPrinter.h"

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/window.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace SdkManager::Testing {

// Answers every modal dialog that opens while it lives, so the test never waits on a real modal loop.
// Message boxes are recorded (caption and text) and answered from the queue of scripted answers, then with
// the fallback answer. A dialog the test wants to run for real is let through by `letThrough`.
class ModalAnswers : public wxModalDialogHook {
public:
    struct Seen {
        wxString caption;
        wxString message;
        long style; // of a message box
        wxDialog* dialog;
    };

    ModalAnswers() { Register(); }
    ~ModalAnswers() override { Unregister(); }

    // The next message boxes get these answers, in order (wxID_YES, wxID_NO, wxID_OK, wxID_CANCEL ...).
    void script(std::initializer_list<int> answers) { m_answers.insert(m_answers.end(), answers); }
    void setFallback(int answer) { m_fallback = answer; }
    // Decides for dialogs other than message boxes: wxID_NONE shows the dialog for real.
    void setOtherDialogs(std::function<int(wxDialog*)> answer) { m_other = std::move(answer); }

    const std::vector<Seen>& seen() const { return m_seen; }
    std::vector<wxString> messages() const {
        std::vector<wxString> texts;
        for (const Seen& box : m_seen)
            if (!box.message.empty())
                texts.push_back(box.message);
        return texts;
    }

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            m_seen.push_back({box->GetTitle(), box->GetMessage(), box->GetMessageDialogStyle(), dialog});
            if (m_answers.empty())
                return m_fallback;
            const int answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        }
        const int answer = m_other ? m_other(dialog) : wxID_NONE;
        // Dialogs shown for real are the test's own business; only answered ones are recorded.
        if (answer != wxID_NONE)
            m_seen.push_back({dialog->GetTitle(), wxString(), 0, dialog});
        return answer;
    }
    void Exit(wxDialog*) override {}

private:
    std::deque<int> m_answers;
    int m_fallback = wxID_CANCEL;
    std::function<int(wxDialog*)> m_other;
    std::vector<Seen> m_seen;
};

// Shows the dialog modally and runs the steps inside its modal loop; a dialog the steps left open is then
// ended with wxID_ABORT. Returns the modal result.
inline int runModal(wxDialog& dialog, std::function<void()> steps) {
    dialog.CallAfter([&dialog, steps] {
        steps();
        if (dialog.IsModal())
            dialog.EndModal(wxID_ABORT);
    });
    return dialog.ShowModal();
}

// Sends the click of the button with this identifier, as the toolkit does.
inline void click(wxWindow* parent, int id) {
    wxWindow* button = parent->FindWindow(id);
    ASSERT_NE(button, nullptr) << "no control with id " << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

template <typename T> T* findById(wxWindow* parent, int id) {
    return dynamic_cast<T*>(parent->FindWindow(id));
}

} // namespace SdkManager::Testing

#pragma once

#include <string>

class wxWindow;

namespace SdkManager {

namespace QuietToolTips {
// Gives the window's widget the tooltip (none when null or empty) through the toolkit's tooltip query, and
// the same text as its accessible description, as the toolkit would. Stores the text in storage, which
// must live as long as the widget's tooltip can be asked for: until detach.
void apply(wxWindow* window, std::string& storage, const char* tip);
// Stops answering for the window's tooltip from storage.
void detach(wxWindow* window, std::string& storage);
} // namespace QuietToolTips

// A control whose tooltip can change without the toolkit looking for the pointer at once: setting a
// tooltip the usual way makes it ask the display where the pointer is (three round trips) at the next idle
// time, so that a tooltip in view follows, and a busy display makes every click that changes one wait for
// it. The tooltip is given when the pointer comes to rest on the control instead, as any other one.
template <class Control> class QuietToolTip : public Control {
public:
    using Control::Control;
    ~QuietToolTip() override { QuietToolTips::detach(this, m_tip); }

    void GTKApplyToolTip(const char* tip) override { QuietToolTips::apply(this, m_tip, tip); }

private:
    std::string m_tip;
};

} // namespace SdkManager

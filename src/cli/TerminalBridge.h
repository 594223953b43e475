#pragma once

#include "core/UiBridge.h"

#include <atomic>

namespace SdkManager::Cli {

class Console;

// The command line's side of the seam between the logic and its user: messages go to standard error, and
// the license agreement is shown and asked on a terminal. Without a terminal it is accepted only with
// --accept-license; otherwise it counts as refused, which ends the command.
class TerminalBridge : public UiBridge {
public:
    TerminalBridge(Console& console, bool acceptLicense);
    ~TerminalBridge() override;

    void queueMessage(const wxString& text, DialogKind kind) override;
    bool confirmAgreement(const wxString& html) override;
    void setCanExit(bool canExit) override { m_canExit = canExit; }
    bool canExit() const override { return m_canExit; }
    void quit() override { m_refused = true; }

    // The agreement was refused (or could not be asked) during this run.
    bool agreementRefused() const { return m_refused; }
    bool askedWithoutTerminal() const { return m_withoutTerminal; }

    // The readable text of the agreement page: tags dropped, paragraphs kept, entities decoded.
    static std::string plainText(const std::string& html);

private:
    Console& m_console;
    bool m_acceptLicense;
    std::atomic<bool> m_canExit{true};
    std::atomic<bool> m_refused{false};
    std::atomic<bool> m_withoutTerminal{false};
};

} // namespace SdkManager::Cli

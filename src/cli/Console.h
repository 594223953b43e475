#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace SdkManager::Cli {

// Where the command line writes: results on standard output (plain text or JSON), everything else
// (progress, notes, errors) on standard error, so a script can read the results alone. A progress line
// is redrawn in place on a terminal and printed as a few plain lines otherwise; --quiet keeps only
// results and errors.
class Console {
public:
    explicit Console(bool quiet);

    void result(const std::string& text);
    void note(const std::string& text);
    void error(const std::string& text);

    // One transfer at a time: its label, then the bytes as they arrive, then the end.
    void beginTransfer(const std::string& label);
    void progress(std::int64_t received, std::int64_t total);
    void endTransfer();

    bool isQuiet() const { return m_quiet; }
    static bool isTerminal(int descriptor);
    static std::string formatBytes(std::int64_t bytes);

private:
    void clearLine();

    bool m_quiet;
    bool m_terminal;
    std::string m_label;
    bool m_inTransfer = false;
    bool m_lineShown = false;
    std::int64_t m_received = 0;
    int m_lastQuarter = 0;
    std::chrono::steady_clock::time_point m_started;
    std::chrono::steady_clock::time_point m_lastDrawn;
};

} // namespace SdkManager::Cli

/*
 * Prints results to standard output and notes, errors and transfer progress to standard error. On
 * a terminal the progress is one line redrawn in place, and m_lineShown records that it is there
 * so other output erases it first. Progress counts only between beginTransfer and endTransfer.
 */
#include "cli/Console.h"

#include <cstdio>
#include <unistd.h>

namespace SdkManager::Cli {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds to whole seconds before splitting: 59.6 becomes 60 and prints "1:00", and 3725 prints
// "1:02:05".
std::string formatDuration(double seconds) {
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

} // namespace

// Standard error is tested because the progress goes there; redirecting standard output leaves the
// bar in place.
Console::Console(bool quiet) : m_quiet(quiet), m_terminal(isTerminal(STDERR_FILENO)) {}

bool Console::isTerminal(int descriptor) {
    return ::isatty(descriptor) == 1;
}

std::string Console::formatBytes(std::int64_t bytes) {
    const char* units[] = {"B", "kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // Units step by 1000, so 1500000 prints as "1.5 MB". The limit of 4 keeps the index inside the
    // table, and larger amounts stay in TB.
    while (value >= 1000 && unit < 4) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return text;
}

void Console::result(const std::string& text) {
    clearLine();
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
}

void Console::note(const std::string& text) {
    if (m_quiet)
        return;
    clearLine();
    std::fprintf(stderr, "%s\n", text.c_str());
}

void Console::error(const std::string& text) {
    clearLine();
    std::fprintf(stderr, "sdkmanager-cli: %s\n", text.c_str());
}

void Console::clearLine() {
    if (m_lineShown) {
        // Returns to the first column and erases to the end of the line.
        std::fprintf(stderr, "\r\033[K");
        m_lineShown = false;
    }
}

void Console::beginTransfer(const std::string& label) {
    m_label = label;
    m_inTransfer = true;
    m_received = 0;
    m_lastQuarter = 0;
    m_started = m_lastDrawn = Clock::now();
    if (!m_terminal)
        note(label + "...");
}

void Console::progress(std::int64_t received, std::int64_t total) {
    if (m_quiet || !m_inTransfer)
        return;
    m_received = received;
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - m_started).count();
    const double speed = elapsed > 0 ? received / elapsed : 0;
    if (!m_terminal) {
        // A few plain lines for a log: each quarter of a transfer whose size is known.
        const int quarter = total > 0 ? static_cast<int>(received * 4 / total) : 0;
        // Prints only when a new quarter is reached: 60 of 100 bytes is quarter 2, "50%". A jump
        // from 1 to 3 prints just "75%", and the end prints nothing.
        if (quarter > m_lastQuarter && quarter < 4)
            std::fprintf(stderr, "  %d%% of %s\n", quarter * 25, formatBytes(total).c_str());
        m_lastQuarter = std::max(m_lastQuarter, quarter);
        return;
    }
    // Limits redrawing to ten times a second, but lets the final update through.
    if (now - m_lastDrawn < std::chrono::milliseconds(100) && received != total)
        return;
    m_lastDrawn = now;
    const int width = 24;
    const int filled = total > 0 ? static_cast<int>(received * width / total) : 0;
    std::string bar(static_cast<std::size_t>(filled), '#');
    // Pads the bar to 24 cells, or cuts it there if more arrived than announced. Half a transfer
    // gives 12 filled cells; an unknown size gives none.
    bar.resize(width, '.');
    std::string line = m_label + " [" + bar + "] " + formatBytes(received);
    if (total > 0)
        line += " / " + formatBytes(total);
    line += "  " + formatBytes(static_cast<std::int64_t>(speed)) + "/s";
    // Uses the average speed since the start: 30 MB left at 2 MB/s shows "0:15".
    if (total > 0 && speed > 0 && received < total)
        line += "  " + formatDuration((total - received) / speed) + " left";
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    m_lineShown = true;
}

void Console::endTransfer() {
    if (!m_inTransfer)
        return;
    m_inTransfer = false;
    clearLine();
}

} // namespace SdkManager::Cli

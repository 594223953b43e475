/*
 * Answers the program's user interface calls on a terminal, registered as the UiBridge for as long
 * as the object lives. Messages pass to the console; the agreement page is reduced to text by
 * plainText and followed by a question. Both are written to standard error, which leaves standard
 * output to the results. What happened is kept in flags that the session reads afterwards.
 */
#include "cli/TerminalBridge.h"

#include "cli/Console.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace SdkManager::Cli {

namespace {

// A case-sensitive prefix test. A text too short for the word simply does not match, but a
// position beyond the end would make compare throw.
bool startsWithAt(const std::string& text, std::size_t at, const char* word) {
    return text.compare(at, std::char_traits<char>::length(word), word) == 0;
}

} // namespace

TerminalBridge::TerminalBridge(Console& console, bool acceptLicense)
    : m_console(console), m_acceptLicense(acceptLicense) {
    UiBridge::install(this);
}

TerminalBridge::~TerminalBridge() {
    UiBridge::install(nullptr);
}

void TerminalBridge::queueMessage(const wxString& text, DialogKind kind) {
    const std::string line(text.utf8_str());
    if (kind == DialogKind::Error)
        m_console.error(line);
    else
        m_console.note(line);
}

// Works in two passes, first dropping tags and decoding entities, then tidying blanks: "<p>A &amp;
// B</p>" becomes a newline, "A & B" and a newline, and ends as "A & B".
std::string TerminalBridge::plainText(const std::string& html) {
    std::string text;
    bool inTag = false;
    bool skipping = false; // inside <script> or <style>
    for (std::size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (c == '<') {
            const std::size_t end = html.find('>', i);
            // A "<" that is never closed gives an empty tag name, and the text after it is
            // dropped.
            const std::string tag = html.substr(i + 1, end == std::string::npos ? 0 : end - i - 1);
            // Tags are examined even while skipping; otherwise the closing tag would go unseen and
            // the rest of the page would be lost.
            if (startsWithAt(tag, 0, "script") || startsWithAt(tag, 0, "style"))
                skipping = true;
            else if (startsWithAt(tag, 0, "/script") || startsWithAt(tag, 0, "/style"))
                skipping = false;
            // Prefixes are enough: "h" covers h1 to h6 and also matches "html", and surplus
            // newlines are removed below.
            if (startsWithAt(tag, 0, "p") || startsWithAt(tag, 0, "/p") || startsWithAt(tag, 0, "br") ||
                startsWithAt(tag, 0, "li") || startsWithAt(tag, 0, "h") || startsWithAt(tag, 0, "/h") ||
                startsWithAt(tag, 0, "div"))
                text += '\n';
            inTag = true;
            continue;
        }
        if (inTag) {
            inTag = c != '>';
            continue;
        }
        if (skipping)
            continue;
        if (c == '&') {
            static const std::pair<const char*, char> entities[] = {{"&amp;", '&'},  {"&lt;", '<'},
                                                                    {"&gt;", '>'},   {"&quot;", '"'},
                                                                    {"&#39;", '\''}, {"&nbsp;", ' '}};
            bool decoded = false;
            for (const auto& [name, value] : entities) {
                if (startsWithAt(html, i, name)) {
                    text += value;
                    // The loop's own step passes the last character. Decoded output is not read
                    // again, so "&amp;lt;" yields "&lt;" and not "<".
                    i += std::char_traits<char>::length(name) - 1;
                    decoded = true;
                    break;
                }
            }
            if (decoded)
                continue;
        }
        // Terminal control characters from the page are not passed on.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t')
            text += ' ';
        else
            text += c;
    }
    // Runs of blanks and blank lines collapse.
    std::string collapsed;
    int newlines = 0;
    for (const char c : text) {
        if (c == '\n') {
            // Two newlines in a row make one blank line; further ones, and those before the first
            // text, are dropped.
            if (++newlines <= 2 && !collapsed.empty())
                collapsed += '\n';
            continue;
        }
        if ((c == ' ' || c == '\t') &&
            (collapsed.empty() || collapsed.back() == ' ' || collapsed.back() == '\n'))
            continue;
        // Reached only by characters that are kept, so a line of skipped blanks does not restart
        // the count.
        newlines = 0;
        collapsed += c == '\t' ? ' ' : c;
    }
    while (!collapsed.empty() && (collapsed.back() == '\n' || collapsed.back() == ' '))
        collapsed.pop_back();
    return collapsed;
}

bool TerminalBridge::confirmAgreement(const wxString& html) {
    if (m_acceptLicense) {
        m_console.note("The license agreement was accepted with --accept-license.");
        return true;
    }
    // Both ends matter, since the question goes to standard error and the answer comes from
    // standard input. The flag lets the session explain this refusal differently from a typed no.
    if (!Console::isTerminal(STDIN_FILENO) || !Console::isTerminal(STDERR_FILENO)) {
        m_withoutTerminal = true;
        return false;
    }
    std::fprintf(stderr, "\nLumora License Agreement\n\n%s\n\n",
                 plainText(std::string(html.utf8_str())).c_str());
    std::fprintf(stderr, "Do you accept the terms of the license agreement? [y/N] ");
    std::fflush(stderr);
    std::string answer;
    // End of input counts as a refusal.
    if (!std::getline(std::cin, answer))
        return false;
    // Anything else refuses, including a bare Enter.
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

} // namespace SdkManager::Cli

#pragma once

#include <set>
#include <string>
#include <vector>

namespace SdkManager::Cli {

// The words and options of one command line. Options may stand anywhere; "--" ends them. Option values
// are never part of a message, so a secret typed by mistake in place of one is not repeated back.
class Arguments {
public:
    // False, with a message, for an unknown option or a missing value.
    bool parse(int argc, char** argv, std::string& problem);

    const std::vector<std::string>& words() const { return m_words; }
    // The word at i, or empty text beyond the end.
    std::string word(std::size_t i) const { return i < m_words.size() ? m_words[i] : std::string(); }
    bool has(const std::string& option) const { return m_flags.count(option) > 0; }
    bool hasMirror() const { return m_hasMirror; }
    const std::string& mirror() const { return m_mirror; }

    // The options given that are not among those allowed (the global ones always are).
    std::vector<std::string> unexpected(const std::set<std::string>& allowed) const;

private:
    std::vector<std::string> m_words;
    std::set<std::string> m_flags;
    bool m_hasMirror = false;
    std::string m_mirror;
};

} // namespace SdkManager::Cli

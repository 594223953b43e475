#pragma once

#include "core/ErrorCode.h"

#include <wx/string.h>

#include <map>
#include <mutex>
#include <string>

namespace SdkManager {

// Keeps the "Fonts" folder supplied with the simulator fonts that downloaded devices name.
class FontManager {
public:
    static FontManager& instance();
    // Tests only: the next instance() is a new object, as in a new process (see core/Instance.h).
    static void startOverForTests();
    virtual ~FontManager();

    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    // Fetches the font list on the calling thread, then queues EVT_FONT_LIST_DOWNLOADED to the application.
    void downloadFontList();
    // The same, without the event: the status of the request or of reading its answer.
    ErrorCode fetchFontList();

    // Makes sure the font file is present and current; fetches it when it is missing or its fingerprint
    // changed. Built-in fonts are never fetched. Runs on the device download worker.
    ErrorCode downloadFont(const wxString& name, const wxString& type = "cft");

    // Reads a font list answer into the table; FontListInvalid when it is not a JSON array.
    ErrorCode readFontList(const std::string& body);

private:
    FontManager();

    struct FontEntry {
        std::string serverHash; // from the font list; empty when the list did not name the font
        std::string localHash;  // known to be on disk; empty until read or written
    };

    bool needsFetch(const std::string& key, const wxString& fontFile, const wxString& hashFile);
    ErrorCode fetchFont(const std::string& key, const wxString& name, const wxString& fontsDirectory,
                        const wxString& hashFile);

    std::map<std::string, FontEntry> m_fonts;
    std::mutex m_fontsMutex;
};

} // namespace SdkManager

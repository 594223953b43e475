#include "devices/FontManager.h"

#include "core/Events.h"
#include "core/Instance.h"
#include "devices/JsonFields.h"
#include "devices/LibraryFiles.h"
#include "services/JsonParse.h"
#include "services/ListCache.h"
#include "services/WebRequest.h"
#include "storage/DownloadFolder.h"
#include "storage/FileSystem.h"
#include "storage/PersistedSettings.h"

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/textfile.h>

#include <set>

namespace SdkManager {

namespace {

// Fonts that ship with the simulator itself and are never fetched.
const std::set<wxString>& builtInFonts() {
    static const std::set<wxString> fonts = {
        "bitstreamVeraSans 16", "bitstreamVeraSans 21", "bitstreamVeraSans 27", "FNT_DIGI_12",
        "FNT_DIGI_17",          "FNT_DIGI_20",          "FNT_DIGI_20N",         "FNT_DIGI_32",
        "FNT_DIGI_38",          "FNT_DIGI_48",          "FNT_DIGI_62"};
    return fonts;
}

std::string toKey(const wxString& name) {
    const wxScopedCharBuffer utf8 = name.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

// Replaces the fingerprint file as a whole, so a half-written fingerprint never claims a font is current.
bool writeFingerprint(const wxString& path, const std::string& hash) {
    wxTempFile file;
    return file.Open(path) && file.Write(hash.data(), hash.size()) && file.Commit();
}

const char kCacheName[] = "font-list";

} // namespace

namespace {

Instance<FontManager>& shared() {
    static Instance<FontManager> holder;
    return holder;
}

} // namespace

FontManager& FontManager::instance() {
    return shared().get([] { return new FontManager; });
}

void FontManager::startOverForTests() {
    shared().startOver();
}

FontManager::FontManager() = default;
FontManager::~FontManager() = default;

void FontManager::downloadFontList() {
    queueToApp(new DownloadedEvent<void*>(fetchFontList(), nullptr, EVT_FONT_LIST_DOWNLOADED));
}

ErrorCode FontManager::fetchFontList() {
    WebRequest request;
    request.getFontList();
    ErrorCode result = request.errorCode();
    if (request.isSuccess())
        result = readFontList(request.responseBody());
    if (result.isSuccess()) {
        ListCache(kCacheName).save(request.responseBody());
    } else {
        // The fonts of the devices on the last good list can still be checked against their hashes.
        std::string body;
        std::time_t savedAt = 0;
        if (ListCache(kCacheName).load(body, savedAt))
            readFontList(body);
    }
    return result;
}

ErrorCode FontManager::readFontList(const std::string& body) {
    Json::Value root;
    if (!parseJson(body, root) || !root.isArray())
        return ErrorCode(FontListInvalid);
    for (const Json::Value& element : root) {
        std::string name;
        std::string hash;
        if (!element.isObject() || !JsonFields::readString(element, "name", name) ||
            !JsonFields::readString(element, "fontHash", hash))
            continue;
        std::lock_guard<std::mutex> lock(m_fontsMutex);
        m_fonts[name].serverHash = hash;
    }
    return ErrorCode();
}

ErrorCode FontManager::downloadFont(const wxString& name, const wxString& type) {
    if (builtInFonts().count(name) > 0)
        return ErrorCode();
    // The names come from a device's "simulator.json": they may only name files inside "Fonts".
    const wxString fontFileName = name + "." + type;
    if (!isPlainFileName(name) || !isPlainFileName(fontFileName))
        return ErrorCode(SimulatorJsonInvalid);

    const std::string key = toKey(name);
    {
        std::lock_guard<std::mutex> lock(m_fontsMutex);
        const FontEntry& entry = m_fonts[key];
        if (!entry.localHash.empty() && entry.localHash == entry.serverHash)
            return ErrorCode();
    }

    const wxString fontsFolder =
        fontsDirectory(PersistedSettings::instance().getDownloadLocation()).GetPath();
    const wxString fontFile = wxFileName(fontsFolder, fontFileName).GetFullPath();
    const wxString hashFile = wxFileName(fontsFolder, name + ".md5").GetFullPath();
    if (!needsFetch(key, fontFile, hashFile))
        return ErrorCode();
    return fetchFont(key, name, fontsFolder, hashFile);
}

bool FontManager::needsFetch(const std::string& key, const wxString& fontFile, const wxString& hashFile) {
    if (!wxFileName::FileExists(fontFile) || !wxFileName::FileExists(hashFile))
        return true;
    std::string content;
    // A fingerprint is 32 hexadecimal digits; anything much longer is not one.
    if (!LibraryFiles::readWholeFile(hashFile, content, 4096))
        return false;
    std::lock_guard<std::mutex> lock(m_fontsMutex);
    FontEntry& entry = m_fonts[key];
    entry.localHash = content;
    return content != entry.serverHash;
}

ErrorCode FontManager::fetchFont(const std::string& key, const wxString& name, const wxString& fontsFolder,
                                 const wxString& hashFile) {
    const auto archive = DownloadFolder::create(name.utf8_string());
    if (!archive)
        return ErrorCode(FileWriteFailed);

    ErrorCode result;
    {
        WebRequest request;
        request.downloadFont(name, archive->path());
        result = request.errorCode();
        if (request.isSuccess()) {
            // Quiet: the toolkit's messages would open its own error boxes quoting names the server chose;
            // the failure is reported once, as the status of the download.
            wxLogNull quiet;
            result = extractZip(archive->path(), fontsFolder);
        }
    }
    if (result.isSuccess()) {
        std::string serverHash;
        {
            std::lock_guard<std::mutex> lock(m_fontsMutex);
            serverHash = m_fonts[key].serverHash;
        }
        // A fingerprint that cannot be written only means the font is checked again next time.
        if (writeFingerprint(hashFile, serverHash)) {
            std::lock_guard<std::mutex> lock(m_fontsMutex);
            m_fonts[key].localHash = serverHash;
        }
    }
    return result;
}

} // namespace SdkManager

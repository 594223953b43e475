#pragma once

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <string>

namespace SdkManager {

// The one folder of the program's own where archives wait between their download and their extraction:
// "sdkmanager-<user id>" in the system's temporary folder, made by and for this user only. Each temporary
// file is owned by the Download that made it for as long as that object lives (an advisory lock on the
// file says so to other processes); whatever no running transfer owns, for instance what a killed process
// left, is removed by removeLeftovers at start, except a resumable partial download with its description,
// which stays for a week so that the next attempt fetches only the rest.
class DownloadFolder {
public:
    // A temporary download file; removed, and its ownership given up, when the object goes.
    class Download {
    public:
        ~Download();
        Download(const Download&) = delete;
        Download& operator=(const Download&) = delete;

        const wxString& path() const { return m_path; }

    private:
        friend class DownloadFolder;
        Download(wxString path, int lock) : m_path(std::move(path)), m_lock(lock) {}

        wxString m_path;
        int m_lock;
    };

    // A download that can be resumed: "<digest of the key>.part" and its description beside it
    // ("<...>.part.info": the key, the whole size and the server's validator). Owned, like a Download, while
    // the object lives; unlike a Download, the files stay when it goes unless remove() was called.
    class Partial {
    public:
        ~Partial();
        Partial(const Partial&) = delete;
        Partial& operator=(const Partial&) = delete;

        const wxString& path() const { return m_path; }
        // The bytes on disk now.
        std::uint64_t size() const;
        // What the description says; 0 and empty when there is none (nothing to resume from).
        std::uint64_t total() const { return m_total; }
        const std::string& validator() const { return m_validator; }
        // Records what identifies the content being fetched; false when it cannot be written.
        bool describe(std::uint64_t total, const std::string& validator);
        // Empties the file and forgets the description: the next bytes start over.
        bool restart();
        // Removes both files now (the archive was used, or is not worth keeping).
        void remove();

    private:
        friend class DownloadFolder;
        Partial(wxString path, std::string key, int lock)
            : m_path(std::move(path)), m_key(std::move(key)), m_lock(lock) {}
        void readDescription();
        std::string infoPath() const;

        wxString m_path;
        std::string m_key;
        int m_lock;
        std::uint64_t m_total = 0;
        std::string m_validator;
        bool m_removed = false;
    };

    // The folder, made when missing; empty when it cannot be made or is not safely this user's own.
    static wxString path();
    // A new empty file whose name begins with a file-name-safe form of the prefix (a title or a name from
    // the server); null when none can be made.
    static std::unique_ptr<Download> create(const std::string& prefix);
    // The partial download for the key (its address), with what an earlier attempt left of it; null when the
    // folder is unusable or another transfer owns it.
    static std::unique_ptr<Partial> openPartial(const std::string& key);
    // Removes every file that no living Download owns, in this process or any other; the number removed.
    static int removeLeftovers();
};

} // namespace SdkManager

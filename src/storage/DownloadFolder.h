#pragma once

#include <wx/string.h>

#include <memory>
#include <string>

namespace SdkManager {

// The one folder of the program's own where archives wait between their download and their extraction:
// "sdkmanager-<user id>" in the system's temporary folder, made by and for this user only. Each temporary
// file is owned by the Download that made it for as long as that object lives (an advisory lock on the
// file says so to other processes); whatever no running transfer owns, for instance what a killed process
// left, is removed by removeLeftovers at start.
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

    // The folder, made when missing; empty when it cannot be made or is not safely this user's own.
    static wxString path();
    // A new empty file whose name begins with a file-name-safe form of the prefix (a title or a name from
    // the server); null when none can be made.
    static std::unique_ptr<Download> create(const std::string& prefix);
    // Removes every file that no living Download owns, in this process or any other; the number removed.
    static int removeLeftovers();
};

} // namespace SdkManager

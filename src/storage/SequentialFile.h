#pragma once

#include <wx/stream.h>

#include <vector>

namespace SdkManager {

// A file read front to back through a large buffer, as a stream that cannot seek. Given such a stream,
// the toolkit's zip reader takes each entry from its local header instead of seeking to the central
// directory and back for every entry; the buffer turns its many small reads (headers, names, 16 KiB of
// compressed data at a time) into few system calls.
class SequentialFile : public wxInputStream {
public:
    explicit SequentialFile(const wxString& path);
    ~SequentialFile() override;
    SequentialFile(const SequentialFile&) = delete;
    SequentialFile& operator=(const SequentialFile&) = delete;

    bool IsSeekable() const override { return false; }

protected:
    size_t OnSysRead(void* buffer, size_t size) override;
    wxFileOffset OnSysTell() const override;

private:
    size_t readFile(void* buffer, size_t size);

    int m_fd;
    std::vector<char> m_buffer;
    size_t m_start = 0;
    size_t m_end = 0;
    wxFileOffset m_position = 0; // in the file, after what the buffer holds
};

} // namespace SdkManager

/*
 * Serves stream reads from a block in memory, where m_start to m_end is still to be handed out,
 * and calls readFile only once the two meet.
 */
#include "storage/SequentialFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace SdkManager {

namespace {
constexpr size_t ReadAheadSize = 256 << 10;
}

SequentialFile::SequentialFile(const wxString& path)
    : m_fd(::open(path.fn_str(), O_RDONLY | O_CLOEXEC)), m_buffer(ReadAheadSize) {
    if (m_fd < 0)
        m_lasterror = wxSTREAM_READ_ERROR;
}

SequentialFile::~SequentialFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

size_t SequentialFile::OnSysRead(void* buffer, size_t size) {
    if (m_start == m_end) {
        // A large request skips the buffer; a small one refills it.
        if (size >= m_buffer.size())
            return readFile(buffer, size);
        // Without this, a refill that gets nothing would leave m_end at 0, below m_start.
        m_start = 0;
        m_end = readFile(m_buffer.data(), m_buffer.size());
        if (m_end == 0)
            return 0;
    }
    const size_t n = std::min(size, m_end - m_start);
    std::memcpy(buffer, m_buffer.data() + m_start, n);
    m_start += n;
    return n;
}

wxFileOffset SequentialFile::OnSysTell() const {
    // With a full first block and 10 bytes handed out: 262144 - 262134 = 10.
    return m_position - static_cast<wxFileOffset>(m_end - m_start);
}

size_t SequentialFile::readFile(void* buffer, size_t size) {
    if (m_fd < 0) {
        m_lasterror = wxSTREAM_READ_ERROR;
        return 0;
    }
    ssize_t got;
    // A signal that interrupts the read before any data arrives is no failure.
    do {
        got = ::read(m_fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        // The result is 0 either way; only m_lasterror tells the end from an error.
        m_lasterror = got == 0 ? wxSTREAM_EOF : wxSTREAM_READ_ERROR;
        return 0;
    }
    m_position += got;
    return static_cast<size_t>(got);
}

} // namespace SdkManager

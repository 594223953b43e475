#pragma once

#include "core/ErrorCode.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace SdkManager {

// Creates and fills the files of an extraction on a thread of its own, so that decompressing the next
// data overlaps with the system calls that write the data before it. Work is done in the order given; the
// first failure (ExtractCreateFileFailed, ExtractCopyFailed) stops every later write. Memory stays bounded:
// data travels in a few fixed buffers, and the caller waits for a free one.
//
// Files are created with permissions 0666 before the umask, replacing an existing file; a symbolic link
// standing at the target is replaced, never written through. When no thread can be started, the work is
// done in the caller, in the same order.
class ExtractionWriter {
public:
    using Buffer = std::unique_ptr<char[]>;
    static constexpr size_t BufferSize = 1 << 20;

    ExtractionWriter();
    ~ExtractionWriter();
    ExtractionWriter(const ExtractionWriter&) = delete;
    ExtractionWriter& operator=(const ExtractionWriter&) = delete;

    // A buffer of BufferSize bytes to fill; hand it back through write.
    Buffer takeBuffer();
    void open(const std::string& path);
    void write(Buffer buffer, size_t length);
    void close();

    // True once a write has failed: the caller may stop feeding.
    bool failed() const { return m_failed.load(); }
    // Waits until everything given is done; the first failure, or success.
    ErrorCode finish();

private:
    enum class Kind { Open, Write, Close };
    struct Job {
        Kind kind;
        std::string path;
        Buffer buffer;
        size_t length = 0;
    };

    void enqueue(Job job);
    void run();
    void perform(Job& job);
    void fail(GeneralError code);

    std::mutex m_mutex;
    std::condition_variable m_jobReady;
    std::condition_variable m_bufferFree;
    std::deque<Job> m_jobs;
    std::vector<Buffer> m_free;
    int m_buffersMade = 0;
    bool m_stopping = false;
    ErrorCode m_status;
    std::atomic<bool> m_failed{false};
    int m_fd = -1; // the file being written; only the writing side touches it
    bool m_threaded = false;
    std::thread m_thread;
};

} // namespace SdkManager

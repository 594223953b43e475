/*
 * Passes open, write and close jobs from the caller to one worker thread, which performs them in
 * order; without a thread the caller performs each job itself. Buffers circulate: takeBuffer hands
 * one out, write queues it with its data, and it returns to the free list once its job is done.
 * The mutex guards queue, free list and status, while the open descriptor belongs to whichever
 * side performs the jobs. finish lets the queue run empty, joins the worker and reports the first
 * failure.
 */
#include "storage/ExtractionWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace SdkManager {

namespace {

// With BufferSize at 1 << 20 bytes, the queued data stays within 8 MiB while the thread runs.
constexpr int MaxBuffers = 8;

int createFile(const std::string& path) {
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW;
    int fd = ::open(path.c_str(), flags, 0666);
    // O_NOFOLLOW makes open fail with ELOOP when the last path component is a link; links in the
    // folders above it are still followed.
    if (fd < 0 && errno == ELOOP) {
        // A link already standing at the target is replaced by the file, never written through.
        if (::unlink(path.c_str()) == 0)
            fd = ::open(path.c_str(), flags, 0666);
    }
    return fd;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        // A write may take only part of the data, so the loop goes on from the first byte not yet
        // written.
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

ExtractionWriter::ExtractionWriter() {
    try {
        // m_thread is the last member declared, so everything run uses is already constructed when
        // the thread starts.
        m_thread = std::thread(&ExtractionWriter::run, this);
        m_threaded = true;
    } catch (const std::system_error&) {
        m_threaded = false; // the work is done in the caller instead
    }
}

ExtractionWriter::~ExtractionWriter() {
    finish();
}

ExtractionWriter::Buffer ExtractionWriter::takeBuffer() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Without a worker nobody would signal m_bufferFree, so the caller must not wait.
    if (m_threaded)
        m_bufferFree.wait(lock, [this] { return !m_free.empty() || m_buffersMade < MaxBuffers; });
    if (!m_free.empty()) {
        Buffer buffer = std::move(m_free.back());
        m_free.pop_back();
        return buffer;
    }
    ++m_buffersMade;
    return Buffer(new char[BufferSize]);
}

void ExtractionWriter::open(const std::string& path) {
    enqueue(Job{Kind::Open, path, nullptr, 0});
}

void ExtractionWriter::write(Buffer buffer, size_t length) {
    enqueue(Job{Kind::Write, std::string(), std::move(buffer), length});
}

void ExtractionWriter::close() {
    enqueue(Job{Kind::Close, std::string(), nullptr, 0});
}

void ExtractionWriter::enqueue(Job job) {
    if (!m_threaded) {
        perform(job);
        if (job.buffer)
            m_free.push_back(std::move(job.buffer));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_jobReady.notify_one();
}

ErrorCode ExtractionWriter::finish() {
    if (m_threaded) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the mutex, so that the worker cannot miss it between testing its condition
            // and going to sleep.
            m_stopping = true;
        }
        m_jobReady.notify_one();
        m_thread.join();
        // Keeps a second finish, such as the destructor's, from joining again.
        m_threaded = false;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

void ExtractionWriter::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_jobReady.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
            // Stopping counts only once the queue is empty: jobs queued before finish are still
            // performed.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Performed outside the lock, so that the caller can queue more while the disk is busy.
        perform(job);
        if (job.buffer) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_free.push_back(std::move(job.buffer));
            }
            m_bufferFree.notify_one();
        }
    }
}

void ExtractionWriter::perform(Job& job) {
    switch (job.kind) {
    case Kind::Open:
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        // After a failure no further file is created, and with m_fd at -1 the writes that follow
        // do nothing.
        if (failed())
            return;
        m_fd = createFile(job.path);
        if (m_fd < 0)
            fail(ExtractCreateFileFailed);
        return;
    case Kind::Write:
        if (!failed() && m_fd >= 0 && job.length > 0 && !writeAll(m_fd, job.buffer.get(), job.length))
            fail(ExtractCopyFailed);
        return;
    case Kind::Close:
        // close can report a write error that was delayed until then, so it counts as a failed
        // copy.
        if (m_fd >= 0 && ::close(m_fd) != 0)
            fail(ExtractCopyFailed);
        m_fd = -1;
        return;
    }
}

void ExtractionWriter::fail(GeneralError code) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_status.isSuccess())
        m_status = code;
    m_failed.store(true);
}

} // namespace SdkManager

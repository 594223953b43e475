/*
 * Holds the state of one transfer as its row shows it, written by the working thread and read as a
 * copy through snapshot(). The phase moves forward from Queued through Downloading and Unpacking
 * to Finished, and calls that come too late for their phase are ignored. Changes are passed to the
 * watch after the mutex is released, so a watch that calls snapshot() in response does not
 * deadlock.
 */
#include "services/Transfer.h"

#include "services/TransferWatch.h"

#include <curl/curl.h>

namespace SdkManager {

Transfer::Transfer(TransferWatch* watch) : m_watch(watch ? watch : &TransferWatch::instance()) {}

Transfer::Snapshot Transfer::snapshot() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

void Transfer::setPlace(int place) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A place matters only while queued; an unchanged one is not announced.
        if (m_state.phase != Phase::Queued || m_state.place == place)
            return;
        m_state.place = place;
    }
    announce(true);
}

void Transfer::setBytes(std::uint64_t done, std::uint64_t total, Clock::time_point now) {
    bool urgent = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The first bytes end the queueing. This change of phase is announced as urgent, later
        // figures are not.
        if (m_state.phase == Phase::Queued) {
            m_state.phase = Phase::Downloading;
            m_state.place = 0;
            urgent = true;
        }
        if (m_state.phase != Phase::Downloading)
            return;
        // The second test also protects the unsigned subtraction below, which would wrap if done
        // fell below the window's start.
        if (!m_measuring || done < m_windowBytes) {
            // The first figure, or a download that started over: measure from here.
            m_measuring = true;
            m_windowStart = now;
            m_windowBytes = done;
        } else if (now - m_windowStart >= speedWindow) {
            const double seconds = std::chrono::duration<double>(now - m_windowStart).count();
            // If 4000 bytes came in 2 seconds the rate is 2000; with an earlier figure of 1000 the
            // new one is 0.6 * 1000 + 0.4 * 2000 = 1400.
            const double rate = static_cast<double>(done - m_windowBytes) / seconds;
            // Smoothed, so a short stall or burst moves the figure without throwing it about.
            m_state.bytesPerSecond =
                m_state.bytesPerSecond > 0 ? 0.6 * m_state.bytesPerSecond + 0.4 * rate : rate;
            m_windowStart = now;
            m_windowBytes = done;
        }
        m_state.done = done;
        m_state.total = total;
        // A total of 0 means unknown, and one below done would wrap in the subtraction; both give
        // -1, no estimate.
        if (total >= done && total > 0 && m_state.bytesPerSecond > 0)
            m_state.secondsLeft = static_cast<double>(total - done) / m_state.bytesPerSecond;
        else
            m_state.secondsLeft = -1;
    }
    announce(urgent);
}

void Transfer::setUnpacked(std::uint64_t done, std::uint64_t total) {
    bool urgent = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state.phase == Phase::Finished)
            return;
        if (m_state.phase != Phase::Unpacking) {
            // Starts from a fresh snapshot so that the download's speed and time left do not
            // linger beside the unpacking figures.
            m_state = Snapshot();
            m_state.phase = Phase::Unpacking;
            urgent = true;
        }
        m_state.done = done;
        m_state.total = total;
    }
    announce(urgent);
}

void Transfer::finish() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state.phase = Phase::Finished;
    }
    announce(true);
}

void Transfer::cancel() {
    // Only raises the flag; the phase stays as it is until the working thread notices and stops.
    m_cancelled = true;
    announce(true);
}

ErrorCode Transfer::cancelledStatus() {
    ErrorCode status;
    // The code libcurl itself gives when a progress callback aborts. RetryPolicy does not count it
    // as transient, so a cancelled download is not tried again.
    status.set(ErrorCategory::Transfer, CURLE_ABORTED_BY_CALLBACK);
    return status;
}

void Transfer::announce(bool urgent) {
    m_watch->changed(urgent);
}

} // namespace SdkManager

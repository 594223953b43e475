/*
 * Runs a one-thread HTTP server whose answers come from the test's handler. The constructor binds
 * a free loopback port and starts the thread, so a client can connect as soon as the object
 * exists. The thread takes one connection at a time, reads one request, records it, calls the
 * handler and sends the returned bytes unaltered. The handler therefore runs beside the test, and
 * state that both touch needs an atomic or an order given by the answers. A pipe ends the waits
 * for input when the destructor stops the thread.
 */
#pragma once

// A bare HTTP peer on the loopback for the wire-level cases the local services deliberately smooth over:
// every byte of an answer is the test's (odd header lines, a HEAD answer without a length), an answer can
// stop half-way and hold the connection, and the request arrives exactly as the client wrote it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace SdkManager::Testing {

class WebRequestTestPeer {
public:
    struct Request {
        std::string method;
        std::string target;
        std::string head; // request line and header lines as received
        std::string body;

        // The value of a header (name compared without case), or "<absent>".
        std::string header(const std::string& name) const {
            // Starts at the line break that ends the request line. With "GET / HTTP/1.1\r\nHost:
            // x\r\n", start is 14, the line runs from 16 to 23, and the next start of 23 ends the
            // loop because 25 is the size.
            std::size_t start = head.find("\r\n");
            while (start != std::string::npos && start + 2 < head.size()) {
                const std::size_t end = head.find("\r\n", start + 2);
                const std::string line = head.substr(start + 2, end - start - 2);
                const std::size_t colon = line.find(':');
                if (colon != std::string::npos && lower(line.substr(0, colon)) == lower(name)) {
                    std::size_t value = colon + 1;
                    while (value < line.size() && line[value] == ' ')
                        ++value;
                    // Blanks after the value stay, so a bare "Bearer " can be told from "Bearer".
                    return line.substr(value);
                }
                start = end;
            }
            return "<absent>";
        }
    };
    struct Response {
        std::string bytes;     // written as they are
        bool holdOpen = false; // then keep the connection open without another byte
    };
    using Handler = std::function<Response(const Request&)>;

    explicit WebRequestTestPeer(Handler handler) : m_handler(std::move(handler)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zero-initialised, so the port is 0 and bind picks a free one; getsockname then writes
        // the chosen port back here.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ::pipe(m_wake) != 0)
            throw std::runtime_error("cannot listen on the loopback");
        m_port = ntohs(address.sin_port);
        // Started last, in the body: m_held, m_mutex and m_requests are declared after m_thread
        // and have to exist before serve() uses them.
        m_thread = std::thread([this] { serve(); });
    }

    ~WebRequestTestPeer() {
        // The flag goes first because waitReadable looks at it after poll wakes. The byte is never
        // read, so later polls return at once too. Joining comes before the closing, since the
        // thread uses these descriptors and m_held without a lock.
        m_stop = true;
        (void)!::write(m_wake[1], "x", 1);
        m_thread.join();
        for (int connection : m_held)
            ::close(connection);
        ::close(m_listener);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }

    int port() const { return m_port; }
    // Another host name for the same listener, such as "localhost", makes a redirect cross hosts
    // without a second machine.
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return "http://" + host + ":" + std::to_string(m_port) + path;
    }
    // A copy, because the server thread may append while the caller reads.
    std::vector<Request> requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

    // Each line in extraHeaders must bring its own "\r\n", as the blank line that ends the head
    // follows directly.
    static Response answer(int status, const std::string& body, const std::string& extraHeaders = "") {
        return {"HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body,
                false};
    }

private:
    static std::string lower(std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    }

    // Waits without a time limit. A hang-up counts as readable, so the recv that follows sees the
    // end of the stream.
    bool waitReadable(int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        return ::poll(fds, 2, -1) > 0 && !m_stop && (fds[0].revents & (POLLIN | POLLHUP)) != 0;
    }

    void serve() {
        while (waitReadable(m_listener)) {
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            Request request;
            if (!readRequest(connection, request)) {
                ::close(connection);
                continue;
            }
            {
                // Recorded before the answer goes out, so a client that has its answer finds its
                // request in requests(). The lock is released before the handler runs, which may
                // therefore call requests() itself.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(request);
            }
            const Response response = m_handler(request);
            std::size_t written = 0;
            // send may take only part of the bytes. MSG_NOSIGNAL turns a client that has gone away
            // into an error result instead of a signal that ends the process.
            while (written < response.bytes.size()) {
                const ssize_t result = ::send(connection, response.bytes.data() + written,
                                              response.bytes.size() - written, MSG_NOSIGNAL);
                if (result <= 0)
                    break;
                written += static_cast<std::size_t>(result);
            }
            if (response.holdOpen)
                m_held.push_back(connection);
            else
                ::close(connection);
        }
    }

    bool readRequest(int connection, Request& request) {
        std::string data;
        char buffer[4096];
        std::size_t headEnd;
        // Searches all data so far, so a blank line split between two reads is still found.
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            if (!waitReadable(connection))
                return false;
            const ssize_t got = ::recv(connection, buffer, sizeof(buffer), 0);
            if (got <= 0)
                return false;
            data.append(buffer, static_cast<std::size_t>(got));
        }
        // Keeps the line break of the last header line, which header() needs to find that line's
        // end.
        request.head = data.substr(0, headEnd + 2);
        const std::size_t firstBlank = request.head.find(' ');
        const std::size_t secondBlank = request.head.find(' ', firstBlank + 1);
        request.method = request.head.substr(0, firstBlank);
        request.target = request.head.substr(firstBlank + 1, secondBlank - firstBlank - 1);
        const std::string length = request.header("Content-Length");
        // Without a Content-Length the body counts as empty; a chunked body is not read.
        const std::size_t bodyLength = length == "<absent>" ? 0 : std::stoul(length);
        // The read that completed the head may already have brought part of the body.
        request.body = data.substr(headEnd + 4);
        while (request.body.size() < bodyLength) {
            if (!waitReadable(connection))
                return false;
            const ssize_t got = ::recv(connection, buffer, sizeof(buffer), 0);
            if (got <= 0)
                return false;
            request.body.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    Handler m_handler;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // Left to the server thread alone until the destructor has joined it.
    std::vector<int> m_held;
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
};

} // namespace SdkManager::Testing

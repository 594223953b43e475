#include "LocalServer.h"

#include "Exchange.h"
#include "FaultPlan.h"
#include "Pages.h"
#include "RequestLog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

namespace SdkManager::LocalServices {

namespace {

// Enough workers that a few slow answers (latency faults, big archives) do not hold up the rest.
constexpr size_t workerCount = 24;

int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// The server library listens with a queue of 5 pending connections: a client that opens a dozen at once (the
// program's parallel size queries) sees the rest refused and retried a second later. Listening again on the
// same socket only makes its queue longer; the socket is found by its port among the process's own.
void lengthenListenQueue(int port) {
    for (int fd = 0; fd < 1024; ++fd) {
        int listening = 0;
        socklen_t length = sizeof listening;
        sockaddr_storage address{};
        socklen_t addressLength = sizeof address;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) == 0 &&
            portOf(address) == port)
            ::listen(fd, SOMAXCONN);
    }
}

} // namespace

LocalServer::LocalServer(std::unique_ptr<httplib::Server> server, ServiceContext& context)
    : m_server(std::move(server)), m_context(context), m_auth(context), m_catalogueApi(context),
      m_developerSite(context), m_mirrorSite(context), m_signIn(context), m_controls(context) {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        onRequest(request, response);
    };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Put(".*", handler);
    m_server->Patch(".*", handler);
    m_server->Delete(".*", handler);
    m_server->Options(".*", handler);
    m_server->new_task_queue = [] { return new httplib::ThreadPool(workerCount); };
    m_server->set_payload_max_length(16 * 1024 * 1024);
}

bool LocalServer::bind(int port, bool tls) {
    const char* host = "127.0.0.1";
    if (port == 0) {
        port = m_server->bind_to_any_port(host);
        if (port <= 0)
            return false;
    } else if (!m_server->bind_to_port(host, port)) {
        return false;
    }
    lengthenListenQueue(port);
    m_context.root = std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port);
    return true;
}

void LocalServer::run() {
    m_server->listen_after_bind();
}

void LocalServer::stop() {
    m_server->stop();
}

void LocalServer::onRequest(const httplib::Request& request, httplib::Response& response) {
    Exchange exchange(request, response);
    if (!exchange.isValid()) {
        record(request, std::to_string(exchange.status()));
        return;
    }
    if (exchange.segment(0) == "__control") {
        m_controls.handle(exchange);
        return;
    }
    if (int delay = m_context.faults.latencyFor(exchange.path()))
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (auto fault = m_context.faults.take(exchange.path())) {
        switch (fault->kind) {
        case FaultPlan::Kind::Drop:
            dropConnection(request);
            record(request, "dropped");
            return;
        case FaultPlan::Kind::Status:
            exchange.sendError(fault->status, "injected", "Status set by a test control.");
            record(request, std::to_string(fault->status));
            return;
        case FaultPlan::Kind::Truncate:
            exchange.setTruncate(true);
            break;
        case FaultPlan::Kind::Drip:
            exchange.setDrip(fault->bytesPerSecond);
            break;
        case FaultPlan::Kind::Endless:
            exchange.sendEndless();
            record(request, "endless");
            return;
        case FaultPlan::Kind::Redirect:
            exchange.redirect(fault->status, fault->location);
            record(request, std::to_string(fault->status));
            return;
        }
    }
    route(exchange);
    record(request, std::to_string(exchange.status()));
}

void LocalServer::route(Exchange& exchange) {
    if (m_auth.handle(exchange) || m_catalogueApi.handle(exchange) || m_developerSite.handle(exchange) ||
        m_mirrorSite.handle(exchange) || m_signIn.handle(exchange))
        return;
    if (exchange.segments().size() == 1 && exchange.segment(0).empty() && exchange.isRead()) {
        exchange.sendText(200, "text/html; charset=utf-8", Pages::index(m_context.root));
        return;
    }
    exchange.notFound();
}

void LocalServer::record(const httplib::Request& request, const std::string& outcome) {
    RequestLog::Entry entry;
    entry.method = request.method;
    entry.target = request.target;
    for (const auto& header : request.headers) {
        // httplib adds these itself; they were not sent by the client.
        if (header.first == "REMOTE_ADDR" || header.first == "REMOTE_PORT" || header.first == "LOCAL_ADDR" ||
            header.first == "LOCAL_PORT")
            continue;
        entry.headers.emplace_back(header.first, header.second);
    }
    entry.body = request.body;
    entry.outcome = outcome;
    m_context.log.record(std::move(entry));
}

void LocalServer::dropConnection(const httplib::Request& request) {
    // httplib does not hand the socket to handlers, so find it by its two ends. shutdown() leaves the
    // descriptor to httplib, which closes it as usual after its write fails.
    rlimit limit{};
    rlim_t highest = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? std::min<rlim_t>(limit.rlim_cur, 65536) : 1024;
    for (int fd = 3; fd < static_cast<int>(highest); ++fd) {
        sockaddr_storage local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue;
        if (portOf(local) == request.local_port && portOf(peer) == request.remote_port) {
            shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

} // namespace SdkManager::LocalServices

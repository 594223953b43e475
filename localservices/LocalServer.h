#pragma once

#include "AuthService.h"
#include "CatalogueApi.h"
#include "ControlPanel.h"
#include "DeveloperSite.h"
#include "MirrorSite.h"
#include "ServiceContext.h"
#include "SignInPage.h"

#include <httplib.h>

#include <memory>
#include <string>

namespace SdkManager::LocalServices {

class Exchange;

// The HTTP(S) server: routes every request itself from the raw target, applies the test faults, and
// logs what it received.
class LocalServer {
public:
    // `server` is an httplib::Server or, for HTTPS, an httplib::SSLServer; `context.root` is filled in by
    // `bind`.
    LocalServer(std::unique_ptr<httplib::Server> server, ServiceContext& context);

    // Binds 127.0.0.1:port (0 picks a free port); false when the port is taken.
    bool bind(int port, bool tls);
    void run();
    void stop();

private:
    void onRequest(const httplib::Request& request, httplib::Response& response);
    void route(Exchange& exchange);
    void record(const httplib::Request& request, const std::string& outcome);
    // Closes the client's connection before any answer is written.
    static void dropConnection(const httplib::Request& request);

    std::unique_ptr<httplib::Server> m_server;
    ServiceContext& m_context;
    AuthService m_auth;
    CatalogueApi m_catalogueApi;
    DeveloperSite m_developerSite;
    MirrorSite m_mirrorSite;
    SignInPage m_signIn;
    ControlPanel m_controls;
};

} // namespace SdkManager::LocalServices

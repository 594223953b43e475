// sdkmanager-localservices: the local stand-in for the maker's web services.

#include "FaultPlan.h"
#include "FolderCatalogue.h"
#include "GeneratedCatalogue.h"
#include "LocalServer.h"
#include "Pages.h"
#include "RequestLog.h"
#include "ServerOptions.h"
#include "ServiceState.h"
#include "SigningKey.h"
#include "TokenStore.h"
#include "UpdateChannel.h"

#include <signal.h>
#include <sodium.h>
#include <unistd.h>

#include <climits>
#include <iostream>
#include <memory>
#include <thread>

using namespace SdkManager::LocalServices;

namespace {

std::string executableDirectory() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    // readlink() adds no terminating zero, so the string is built from the returned length.
    std::string text(path, static_cast<size_t>(length));
    return text.substr(0, text.rfind('/'));
}

// The throwaway test key lies in share/sdkmanager-localservices/ both in an installation and in the build
// folder, one level above the program's own folder.
std::string defaultSigningKey() {
    return executableDirectory() + "/../share/sdkmanager-localservices/update-test-key.secret";
}

std::shared_ptr<const SigningKey> loadSigningKey(const ServerOptions& options, bool& failed) {
    failed = false;
    std::string path = options.signingKey.empty() ? defaultSigningKey() : options.signingKey;
    std::string error;
    auto key = SigningKey::loadSecret(path, error);
    if (!key) {
        // A key file named in the options must load, or start-up ends; the default one may be
        // absent. Both cases return null, so failed tells them apart, and with a null key
        // UpdateChannel makes no signatures.
        if (!options.signingKey.empty()) {
            std::cerr << "sdkmanager-localservices: " << error << "\n";
            failed = true;
        } else {
            std::cerr << "sdkmanager-localservices: warning: " << error
                      << "; update archives are served without signatures\n";
        }
        return nullptr;
    }
    return std::make_shared<const SigningKey>(std::move(*key));
}

std::unique_ptr<httplib::Server> makeServer(const ServerOptions& options) {
    if (options.tlsCert.empty())
        return std::make_unique<httplib::Server>();
    auto server = std::make_unique<httplib::SSLServer>(options.tlsCert.c_str(), options.tlsKey.c_str());
    // The constructor does not throw on a bad certificate or key, so validity has to be asked for.
    if (!server->is_valid()) {
        std::cerr << "sdkmanager-localservices: cannot use the certificate " << options.tlsCert << " and key "
                  << options.tlsKey << "\n";
        return nullptr;
    }
    return server;
}

} // namespace

// Exit codes are 2 for a bad command line, 1 for a failed start, and 0 for the help text or a
// normal stop.
int main(int argc, char** argv) {
    ServerOptions options;
    std::string error;
    if (!options.parse(argc, argv, error)) {
        std::cerr << "sdkmanager-localservices: " << error << "\n";
        return 2;
    }
    if (options.help) {
        std::cout << ServerOptions::helpText();
        return 0;
    }
    // A return of 1 means the library was already initialised, so only a negative value is a
    // failure.
    if (sodium_init() < 0) {
        std::cerr << "sdkmanager-localservices: libsodium cannot be initialised\n";
        return 1;
    }

    bool keyFailed = false;
    auto key = loadSigningKey(options, keyFailed);
    if (keyFailed)
        return 1;
    if (!options.updateFrom.empty()) {
        // Zips the folder once and drops the result, so an unreadable folder ends start-up here;
        // later, generatedArchive() would fall back to its built-in archive without a message.
        Blob probe;
        if (!UpdateChannel::zipFolder(options.updateFrom, probe, error)) {
            std::cerr << "sdkmanager-localservices: --update-from: " << error << "\n";
            return 1;
        }
    }

    std::unique_ptr<Catalogue> catalogue;
    std::string agreement = Pages::agreement(ServiceState::defaultAgreementDate);
    if (!options.catalogueDir.empty()) {
        catalogue = std::make_unique<FolderCatalogue>(options.catalogueDir);
        if (auto page = FolderCatalogue::readText(options.catalogueDir + "/agreement.html"))
            agreement = *page;
    } else {
        GeneratedCatalogue::Settings settings;
        settings.sdkCount = options.sdkCount;
        settings.sdkSize = options.sdkSize;
        settings.deviceCount = options.deviceCount;
        settings.groupCount = options.groupCount;
        catalogue = std::make_unique<GeneratedCatalogue>(settings);
    }

    RequestLog log(options.logFile);
    if (!log.isOpen()) {
        std::cerr << "sdkmanager-localservices: cannot write the log file " << options.logFile << "\n";
        return 1;
    }
    TokenStore tokens(options.accounts, std::chrono::seconds(options.tokenLifetime),
                      options.rotateRefreshTokens);
    ServiceState state(agreement, options.upcomingInProduction);
    // With a catalogue folder set, archive() answers from there and options.updateFrom is not used
    // for it.
    UpdateChannel updates(options.offerUpdate, options.offerUpdateGiven, options.catalogueDir,
                          options.updateFrom, key);
    FaultPlan faults;
    if (options.latency > 0)
        faults.setLatency("*", options.latency);
    // TokenStore and UpdateChannel own a mutex and cannot be copied, so the context refers to
    // these locals, which must outlive the server. They do, as server is declared after them and
    // destroyed before them.
    ServiceContext context{std::string(), tokens, state, *catalogue, updates, faults, log};

    auto httpServer = makeServer(options);
    if (!httpServer)
        return 1;
    LocalServer server(std::move(httpServer), context);
    // The flag repeats the test by which makeServer() chose between plain and TLS, so the two must
    // stay in step.
    if (!server.bind(options.port, !options.tlsCert.empty())) {
        std::cerr << "sdkmanager-localservices: cannot listen on 127.0.0.1:" << options.port
                  << " (is the port in use?)\n";
        return 1;
    }

    // Signals are taken by one thread, so a stop never runs inside a request.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // Must happen before the thread below starts: new threads inherit the mask, and a signal left
    // unblocked in one of them would end the process instead of waiting for sigwait().
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
    std::thread([&stopSignals, &server] {
        int received = 0;
        sigwait(&stopSignals, &received);
        // Runs as ordinary thread code, not in a signal handler, so it is free to take locks.
        server.stop();
    }).detach();

    // Printed once the port is bound and flushed by endl, so a program reading this output through
    // a pipe gets the line at once.
    std::cout << "listening on " << context.root << std::endl;
    server.run();
    return 0;
}

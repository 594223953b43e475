// How long the user-interface thread is kept from its events while the program starts against slow services.
// Run it inside tests/support/sandbox (a display and a keyring):
//   main_window_bench [--latency MS] [--seconds S]
// Defaults: every answer of the local services 2,000 ms late, 12 s watched. A signed-in user starts the
// program (the real App: consent check, agreement check, font list, then device list, SDK list); the bench
// times every event the loop handles and reports the longest, the time until the main window showed, and
// how long its tabs kept the "processing" face. The anchor, interleaved in the same run, is one request made
// on the calling thread at the same latency: what every start waited per request when they ran there.
#include "app/App.h"
#include "core/Md5.h"
#include "devices/DeviceManager.h"
#include "sdk/SdkManager.h"
#include "services/AgreementManager.h"
#include "services/WebRequest.h"
#include "storage/CredentialStore.h"
#include "storage/PersistedSettings.h"
#include "support/LocalServices.h"
#include "support/TempDir.h"
#include "ui/MainWindow.h"

#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The longest single piece of work the event loop did: one dispatched event, or one round of pending
// (queued) events, each timed alone.
struct LoopWatch {
    Clock::time_point start = Clock::now();
    double longest = 0;
    double longestEndedAt = 0; // milliseconds after start
    long handled = 0;

    void step() {
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        while (loop && loop->Pending()) {
            const auto start = Clock::now();
            loop->Dispatch();
            note(millisecondsSince(start));
        }
        const auto start = Clock::now();
        wxTheApp->ProcessPendingEvents();
        note(millisecondsSince(start));
    }
    void note(double milliseconds) {
        if (milliseconds > longest) {
            longest = milliseconds;
            longestEndedAt = millisecondsSince(start);
        }
        ++handled;
    }
};

// The agreement of the local services as already accepted, so no question waits for a click.
void acceptAgreement(LocalServices& services) {
    const std::string page = services.get("/production/developer/downloads/lumora/sdks/agreement.html").body;
    const std::string updated = AgreementManager::updatedText(page);
    PersistedSettings::instance().setAgreementHash(md5Hex(updated.data(), updated.size()));
}

double anchorRequest() {
    const auto start = Clock::now();
    WebRequest request;
    request.getAgreement();
    return millisecondsSince(start);
}

} // namespace

int main(int argc, char** argv) {
    int latency = 2000;
    int seconds = 12;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--latency") == 0)
            latency = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atoi(argv[i + 1]);
    }
    isolateHome();
    auto* app = new App;
    wxApp::SetInstance(app);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "no display: run inside tests/support/sandbox\n");
        return 1;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);

    LocalServices services;
    const LocalServices::Tokens tokens = services.signIn();
    PersistedSettings& settings = PersistedSettings::instance();
    CredentialStore::save(CredentialStore::AccessToken, wxString::FromUTF8(tokens.accessToken));
    CredentialStore::save(CredentialStore::RefreshToken, wxString::FromUTF8(tokens.refreshToken));
    CredentialStore::save(CredentialStore::CustomerId, wxString::FromUTF8(tokens.customerId));
    settings.setWizardRun();
    // Messages about new SDKs or devices would wait for a click: the bench watches the loop, not a box.
    settings.setSdkUpdatePolicy(2);
    settings.setDeviceUpdatePolicy(2);
    acceptAgreement(services);
    services.setLatency(latency);

    const double anchorBefore = anchorRequest();

    LoopWatch watch;
    const auto start = watch.start;
    const bool started = app->CallOnInit();
    // The start-up call runs before the event loop does: it is reported apart, as the time to the first
    // window.
    const double onInit = millisecondsSince(start);
    if (!started) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    double shown = -1;
    double devicesListed = -1;
    double sdksListed = -1;
    const auto deadline = start + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        watch.step();
        MainWindow* window = app->mainWindow();
        if (shown < 0 && window && window->IsShown())
            shown = millisecondsSince(start);
        std::vector<std::shared_ptr<Device>> devices;
        DeviceManager::instance().getDevices(devices);
        if (devicesListed < 0 && !devices.empty())
            devicesListed = millisecondsSince(start);
        if (sdksListed < 0 && !SdkManager::SdkManager::instance().getSdks().empty())
            sdksListed = millisecondsSince(start);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    const double anchorAfter = anchorRequest();
    const double anchor = (anchorBefore + anchorAfter) / 2;
    std::printf("services answer %d ms late; %d s watched, %ld steps of the event loop\n", latency, seconds,
                watch.handled);
    std::printf("%-54s %8.1f ms\n", "start-up call (OnInit, first window built):", onInit);
    std::printf("%-54s %8.1f ms\n", "main window shown after:", shown);
    std::printf("%-54s %8.1f ms\n", "SDK tab left its processing face after:", sdksListed);
    std::printf("%-54s %8.1f ms\n", "Devices tab left its processing face after:", devicesListed);
    std::printf("%-54s %8.1f ms (target < 100 ms, ratio %.2f), ending %.0f ms after start\n",
                "longest time the event loop was blocked:", watch.longest, watch.longest / 100.0,
                watch.longestEndedAt);
    std::printf("%-54s %8.1f ms (ratio blocked / anchor %.3f)\n",
                "anchor, one request on the calling thread:", anchor, watch.longest / anchor);
    if (app->mainWindow())
        app->mainWindow()->Destroy();
    watch.step();
    wxEntryCleanup();
    return watch.longest < 100 ? 0 : 2;
}

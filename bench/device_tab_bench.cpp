// Times the Devices tab with a large catalogue, under a display (run it inside tests/support/sandbox):
// building the tab, expanding one group, expanding every group one after another and destroying the tab,
// against the same steps on the toolkit's stock tree control holding the same groups and devices (the
// anchor), interleaved in the same run.
//   device_tab_bench [--entries N] [--models N] [--groups N] [--runs N]
// Defaults: 2,000 list entries for 1,500 devices in 40 groups. The catalogue comes from the local services
// through the real list procedure. Each time includes laying the window out and handling what the toolkit
// queued, so it is what a user waits for before the tab reacts again.
#include "device_list_generator.h"

#include "core/Events.h"
#include "devices/DeviceList.h"
#include "devices/DeviceManager.h"
#include "services/Credentials.h"
#include "storage/PersistedSettings.h"
#include "support/LocalServices.h"
#include "support/TempDir.h"
#include "ui/devices/DeviceGroupPanel.h"
#include "ui/devices/DevicesPanel.h"

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/treectrl.h>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

using Clock = std::chrono::steady_clock;

void pump() {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        while (loop->Pending())
            loop->Dispatch();
    }
    wxTheApp->ProcessPendingEvents();
    wxYieldIfNeeded();
}

double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// What a step cost: the time the user waits, and the processor time of this (the user-interface) thread,
// which a busy machine inflates less.
struct Cost {
    double wall = 0;
    double cpu = 0;
};

// Runs the step, then lets the toolkit handle what it queued.
Cost timed(const std::function<void()>& step) {
    const auto start = Clock::now();
    const double cpuStart = threadCpuMilliseconds();
    step();
    pump();
    return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
            threadCpuMilliseconds() - cpuStart};
}

void clickExpand(DeviceGroupPanel* group) {
    wxCommandEvent click(wxEVT_BUTTON, group->expandButton()->GetId());
    click.SetEventObject(group->expandButton());
    group->expandButton()->GetEventHandler()->ProcessEvent(click);
}

std::vector<DeviceGroupPanel*> groupsOf(DevicesPanel* panel) {
    std::vector<DeviceGroupPanel*> groups;
    if (wxWindow* scrolled = panel->scrolledWindow()) {
        for (wxWindow* child : scrolled->GetChildren())
            if (auto* group = dynamic_cast<DeviceGroupPanel*>(child))
                groups.push_back(group);
    }
    return groups;
}

// The four steps of one run.
struct Steps {
    std::vector<Cost> build;
    std::vector<Cost> expandOne; // the slowest single click
    std::vector<Cost> expandAll;
    std::vector<Cost> destroy;
};

void expandEach(const std::vector<std::function<Cost()>>& clicks, Steps& steps) {
    Cost slowest;
    Cost total;
    for (const auto& click : clicks) {
        const Cost cost = click();
        slowest.wall = std::max(slowest.wall, cost.wall);
        slowest.cpu = std::max(slowest.cpu, cost.cpu);
        total.wall += cost.wall;
        total.cpu += cost.cpu;
    }
    steps.expandOne.push_back(slowest);
    steps.expandAll.push_back(total);
}

// The anchor: a stock tree control with one item per group (its title) and one child per device.
void runTree(wxWindow* frame, const std::vector<DeviceGroup>& groups, Steps& steps) {
    wxTreeCtrl* tree = nullptr;
    std::vector<wxTreeItemId> items;
    steps.build.push_back(timed([&] {
        tree = new wxTreeCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT);
        const wxTreeItemId root = tree->AddRoot("Devices");
        for (const DeviceGroup& group : groups) {
            const wxTreeItemId item = tree->AppendItem(root, group.name);
            for (const std::shared_ptr<Device>& device : group.devices)
                tree->AppendItem(item, device->getDisplayName());
            items.push_back(item);
        }
        frame->SendSizeEvent();
    }));
    std::vector<std::function<Cost()>> clicks;
    for (const wxTreeItemId& item : items)
        clicks.push_back([tree, item] { return timed([&] { tree->Expand(item); }); });
    expandEach(clicks, steps);
    steps.destroy.push_back(timed([&] { tree->Destroy(); }));
}

Cost median(std::vector<Cost> values) {
    Cost result;
    std::sort(values.begin(), values.end(), [](const Cost& a, const Cost& b) { return a.wall < b.wall; });
    result.wall = values[values.size() / 2].wall;
    std::sort(values.begin(), values.end(), [](const Cost& a, const Cost& b) { return a.cpu < b.cpu; });
    result.cpu = values[values.size() / 2].cpu;
    return result;
}

} // namespace

int main(int argc, char** argv) {
    DeviceListGenerator::Shape shape;
    int runs = 5;
    DeviceListGenerator::readOptions(argc, argv, shape, runs);
    isolateHome();
    curl_global_init(CURL_GLOBAL_ALL);
    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "no display: run inside tests/support/sandbox\n");
        return 1;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxInitAllImageHandlers();
    PersistedSettings::instance().setDeviceUpdatePolicy(2);

    TempDir catalogue;
    writeFile(catalogue / "devices/devices.json", DeviceListGenerator::listJson(shape));
    LocalServices services({"--catalogue", catalogue.path()});
    const LocalServices::Tokens tokens = services.signIn();
    Credentials::setTokens(tokens.accessToken, tokens.refreshToken, tokens.customerId);

    bool listed = false;
    wxTheApp->Bind(EVT_DEVICE_LIST_DOWNLOADED, [&](DownloadedEvent<void*>& event) {
        listed = true;
        event.Skip();
    });
    DeviceManager::instance().downloadDevices();
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!listed && Clock::now() < deadline) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<std::shared_ptr<Device>> devices;
    DeviceManager::instance().getDevices(devices);

    auto* frame = new wxFrame(nullptr, wxID_ANY, "Devices", wxDefaultPosition, wxSize(800, 600));
    frame->Show();
    pump();

    const std::vector<DeviceGroup> groups = groupDevices(devices);
    Steps tab;
    Steps tree;
    for (int run = 0; run < runs; ++run) {
        DevicesPanel* panel = nullptr;
        tab.build.push_back(timed([&] {
            panel = new DevicesPanel(frame);
            frame->SendSizeEvent();
        }));
        std::vector<std::function<Cost()>> clicks;
        for (DeviceGroupPanel* group : groupsOf(panel)) {
            clicks.push_back([group] {
                const Cost cost = timed([&] { clickExpand(group); });
                if (std::getenv("DEVICE_TAB_BENCH_VERBOSE"))
                    std::printf("  expand %s: %.1f ms (%.1f ms processor)\n",
                                group->groupName().utf8_str().data(), cost.wall, cost.cpu);
                return cost;
            });
        }
        expandEach(clicks, tab);
        // What a rebuild after the next list (or a log-out) throws away when every group was open.
        tab.destroy.push_back(timed([&] { panel->Destroy(); }));

        runTree(frame, groups, tree);
    }

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("Devices tab: %zu devices in %zu groups, %d runs (median), load average %.1f %.1f %.1f\n",
                devices.size(), groups.size(), runs, load[0], load[1], load[2]);
    std::printf("%-44s %10s %10s %10s %10s %8s\n", "", "tab wall", "tab cpu", "tree wall", "tree cpu",
                "ratio");
    const auto report = [](const char* what, const std::vector<Cost>& ours, const std::vector<Cost>& anchor) {
        const Cost a = median(ours);
        const Cost b = median(anchor);
        std::printf("%-44s %7.1f ms %7.1f ms %7.1f ms %7.1f ms %7.1fx\n", what, a.wall, a.cpu, b.wall, b.cpu,
                    b.wall > 0 ? a.wall / b.wall : 0.0);
    };
    report("build (every group collapsed)", tab.build, tree.build);
    report("expand the slowest group (one click)", tab.expandOne, tree.expandOne);
    report("expand every group, one click each, in all", tab.expandAll, tree.expandAll);
    report("destroy with every group expanded", tab.destroy, tree.destroy);
    frame->Destroy();
    pump();
    wxEntryCleanup();
    return 0;
}

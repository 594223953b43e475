// Times reading a large device list into the catalogue: parsing, the per-entry checks against the disk and
// the settings (installed, fingerprint, first sight) and the merge by display name.
//   device_list_bench [--entries N] [--models N] [--groups N] [--runs N]
// Defaults: 2,000 entries for 1,500 display names in 40 groups, as a large catalogue. The first run on a
// fresh home stores a first-seen time for every device; later runs only read. Prints both, with the best
// and median of the later runs, and the time to group and sort the records as the Devices tab does.
#include "device_list_generator.h"

#include "devices/DeviceList.h"
#include "storage/PersistedSettings.h"
#include "support/EventCollector.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double readList(const std::string& body, DeviceSet& devices) {
    const auto start = Clock::now();
    const ErrorCode status =
        parseDeviceList(body, [&](const std::shared_ptr<Device>& device, const wxString& pn) {
            mergeDevice(devices, device, pn);
        });
    const double elapsed = millisecondsSince(start);
    if (!status.isSuccess())
        std::fprintf(stderr, "the list did not parse: %u\n", status.value());
    return elapsed;
}

} // namespace

int main(int argc, char** argv) {
    DeviceListGenerator::Shape shape;
    int runs = 10;
    DeviceListGenerator::readOptions(argc, argv, shape, runs);
    isolateHome();
    EventCollector application; // the settings' standard paths need an application object
    const std::string body = DeviceListGenerator::listJson(shape);
    DeviceListGenerator::installSome(shape,
                                     PersistedSettings::instance().getDownloadLocation().ToStdString());

    DeviceSet first;
    const double firstRun = readList(body, first);

    std::vector<double> later;
    std::size_t records = 0;
    for (int run = 0; run < runs; ++run) {
        DeviceSet devices;
        later.push_back(readList(body, devices));
        records = devices.size();
    }
    std::sort(later.begin(), later.end());

    std::vector<std::shared_ptr<Device>> catalogue(first.begin(), first.end());
    const auto groupStart = Clock::now();
    const std::vector<DeviceGroup> groups = groupDevices(catalogue);
    const double grouping = millisecondsSince(groupStart);

    std::printf("device list: %d entries, %zu records in %zu groups, %zu bytes\n", shape.entries, records,
                groups.size(), body.size());
    std::printf("parse and merge, first run (stores first-seen times): %.1f ms\n", firstRun);
    std::printf("parse and merge, later runs: best %.1f ms, median %.1f ms (%d runs)\n", later.front(),
                later[later.size() / 2], runs);
    std::printf("group and sort for the Devices tab: %.1f ms\n", grouping);
    return 0;
}

// Times the SDK list procedure, from downloadSdkList() to EVT_SDK_LIST_DOWNLOADED, against the local services
// with a generated list of SDKs of which none is installed (so each one's size is asked from the site).
//   sdk_list_bench [--count N] [--runs N] [--latency MS]
// --latency delays every answer of the services, as a distant server would. Prints each run, the best and
// the median, and a digest of the records (file and size in catalogue order) so runs of different builds
// can be compared for equal results.
#include "core/Events.h"
#include "sdk/SdkManager.h"
#include "storage/PersistedSettings.h"
#include "support/EventCollector.h"
#include "support/LocalServices.h"
#include "support/TempDir.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

struct Options {
    int count = 40;
    int runs = 5;
    int latency = 0;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return false;
        const int value = std::atoi(argv[++i]);
        if (arg == "--count")
            options.count = value;
        else if (arg == "--runs")
            options.runs = std::max(1, value);
        else if (arg == "--latency")
            options.latency = value;
        else
            return false;
    }
    return true;
}

std::size_t digestOf(const std::vector<std::shared_ptr<Sdk>>& records) {
    std::size_t digest = records.size();
    for (const auto& sdk : records)
        digest =
            digest * 31 + std::hash<std::string>()(sdk->getFile() + "=" + std::to_string(sdk->getSize()));
    return digest;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--count N] [--runs N] [--latency MS]\n", argv[0]);
        return 2;
    }
    isolateHome();
    curl_global_init(CURL_GLOBAL_ALL);
    EventCollector events;
    events.listen(EVT_SDK_LIST_DOWNLOADED);
    // Only the list procedure is timed: no background downloads afterwards.
    PersistedSettings::instance().setSdkUpdatePolicy(2);
    LocalServices services(
        {"--sdk-count", std::to_string(options.count), "--latency", std::to_string(options.latency)});

    SdkManager::SdkManager& manager = SdkManager::SdkManager::instance();
    std::vector<double> times;
    std::size_t digest = 0;
    for (int run = 0; run < options.runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        manager.downloadSdkList();
        if (!events.waitForCount(EVT_SDK_LIST_DOWNLOADED, static_cast<std::size_t>(run) + 1,
                                 std::chrono::minutes(10))) {
            std::fprintf(stderr, "no list event\n");
            return 1;
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const auto event = events.received(EVT_SDK_LIST_DOWNLOADED).back();
        const auto records = manager.getSdks();
        if (!event.getStatus().isSuccess() || records.size() != static_cast<std::size_t>(options.count)) {
            std::fprintf(stderr, "unexpected result: status %u, %zu records\n", event.getStatus().value(),
                         records.size());
            return 1;
        }
        digest = digestOf(records);
        times.push_back(ms);
        std::printf("run %d: %.1f ms\n", run + 1, ms);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::printf("sdks %d, latency %d ms: best %.1f ms, median %.1f ms, records digest %zx\n", options.count,
                options.latency, sorted.front(), sorted[sorted.size() / 2], digest);
    return 0;
}

// Times the SDK list procedure, from downloadSdkList() to EVT_SDK_LIST_DOWNLOADED, against the local services
// with a generated list of SDKs of which none is installed (so each one's size is asked from the site).
//   sdk_list_bench [--count N] [--runs N] [--latency MS]
// --latency delays every answer of the services, as a distant server would. Prints each run, the best and
// the median, and a digest of the records (file and size in catalogue order) so runs of different builds
// can be compared for equal results. Each run is preceded by the anchor: the same list and size queries one
// after the other, each on a connection of its own (plain libcurl), and the ratio of the medians is printed.
#include "core/Events.h"
#include "sdk/SdkManager.h"
#include "services/ServiceAddresses.h"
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

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// One request on a fresh handle (so a fresh connection), waiting for its whole answer.
bool serialRequest(const std::string& url, bool head) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOBODY, head ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
    const bool ok = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_cleanup(curl);
    return ok;
}

// The anchor: the list, then every SDK's size, one request after the other.
double serialBaseline(const std::vector<std::string>& files) {
    const std::string sdks =
        ServiceAddresses::current().developerBase().utf8_string() + "/downloads/lumora/sdks/";
    const auto start = std::chrono::steady_clock::now();
    bool ok = serialRequest(sdks + "sdks.json", false);
    for (const std::string& file : files)
        ok = serialRequest(sdks + file, true) && ok;
    if (!ok)
        std::fprintf(stderr, "a baseline request failed\n");
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    std::vector<double> baselines;
    std::vector<std::string> files;
    std::size_t digest = 0;
    for (int run = 0; run < options.runs; ++run) {
        if (!files.empty()) {
            baselines.push_back(serialBaseline(files));
            std::printf("run %d: serial baseline %.1f ms\n", run + 1, baselines.back());
        }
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
        files.clear();
        for (const auto& sdk : records)
            files.push_back(sdk->getFile());
        times.push_back(ms);
        std::printf("run %d: %.1f ms\n", run + 1, ms);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::printf("sdks %d, latency %d ms: best %.1f ms, median %.1f ms, records digest %zx\n", options.count,
                options.latency, sorted.front(), sorted[sorted.size() / 2], digest);
    // The first run (before any baseline) warms the services' caches; the ratio uses the runs that follow.
    if (!baselines.empty()) {
        const std::vector<double> paired(times.begin() + 1, times.end());
        std::printf("serial baseline median %.1f ms; list ready / baseline = %.3f\n", median(baselines),
                    median(paired) / median(baselines));
    }
    return 0;
}

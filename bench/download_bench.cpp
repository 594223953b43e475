// Download throughput and peak memory of an SDK archive from the local services, against `curl -s -o` on the
// same archive in the same run, interleaved: the request class alone, and the program's SDK download (the
// resumable download with its row's progress reporting on, each notice read as a window would). Run inside
// tests/support/sandbox:
//   download_bench [--megabytes N] [--runs N]
// Defaults: a 1,024 MiB archive, 3 runs each. Each transfer runs in a child process of its own, so the peak
// resident memory reported is that transfer's alone; the files are written to the temporary folder and
// removed.
#include "services/ResumableDownload.h"
#include "services/ServiceAddresses.h"
#include "services/Transfer.h"
#include "services/TransferWatch.h"
#include "services/WebRequest.h"
#include "storage/DownloadFolder.h"
#include "support/LocalServices.h"
#include "support/TempDir.h"

#include <curl/curl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

struct Measured {
    double seconds = 0;
    double cpuSeconds = 0; // user and system time of the child and its children
    long peakKiB = 0;
    bool ok = false;
};

// Runs the work in a child process and measures it: wall time and the child's peak resident memory.
template <typename Work> Measured inChild(Work work) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Measured result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakKiB = usage.ru_maxrss;
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    long megabytes = 1024;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--megabytes")
            megabytes = std::max(1L, std::atol(argv[i + 1]));
        else if (option == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    isolateHome();
    curl_global_init(CURL_GLOBAL_ALL);
    const long long bytes = static_cast<long long>(megabytes) * 1024 * 1024;
    LocalServices services({"--sdk-size", std::to_string(bytes)});
    const std::string file = "lumora-sdk-lin-8.1.1.zip";
    const std::string url =
        ServiceAddresses::current().developerBase().utf8_string() + "/downloads/lumora/sdks/" + file;
    TempDir folder;
    const std::string target = folder.path() + "/archive.zip";

    const std::string partialKey =
        std::string(WebRequest::sdkArchive(wxString::FromUTF8(file)).effectiveAddress().utf8_str());
    // Each contender's file is removed by this process, outside every measure: freeing half a gigabyte of
    // blocks is not part of a download.
    const auto removeFiles = [&] {
        std::remove(target.c_str());
        if (auto partial = DownloadFolder::openPartial(partialKey))
            partial->remove();
    };
    struct Contender {
        Contender(const char* name, std::function<bool()> work) : name(name), work(std::move(work)) {}
        const char* name;
        std::function<bool()> work;
        std::vector<double> throughput;
        std::vector<double> cpuSeconds;
        long peakKiB = 0;
    };
    std::vector<Contender> contenders;
    contenders.emplace_back("curl", [&] {
        const std::string command = "curl -s -o '" + target + "' '" + url + "'";
        return std::system(command.c_str()) == 0;
    });
    contenders.emplace_back("request", [&] {
        WebRequest request;
        request.downloadSdk(wxString::FromUTF8(file), wxString::FromUTF8(target));
        return request.isSuccess();
    });
    contenders.emplace_back("SDK download with progress", [&] {
        // Notices delivered at once on the transfer's thread, each reading the
        // figures as a row does.
        TransferWatch watch([](std::function<void()> call) { call(); }, std::chrono::milliseconds(100));
        auto transfer = std::make_shared<SdkManager::Transfer>(&watch);
        std::uint64_t seen = 0;
        watch.subscribe([&] { seen = transfer->snapshot().done; });
        ResumableDownload archive(WebRequest::sdkArchive(wxString::FromUTF8(file)));
        archive.report(transfer);
        return archive.run().isSuccess() && seen > 0;
    });
    for (int run = 0; run < runs; ++run) {
        // The order turns with every run, so that no contender always follows the same one.
        std::printf("run %d:", run + 1);
        for (std::size_t i = 0; i < contenders.size(); ++i) {
            Contender& contender = contenders[(i + static_cast<std::size_t>(run)) % contenders.size()];
            const Measured measured = inChild(contender.work);
            removeFiles();
            if (!measured.ok) {
                std::fprintf(stderr, "\nrun %d: %s failed\n", run + 1, contender.name);
                return 1;
            }
            contender.throughput.push_back(megabytes / measured.seconds);
            contender.cpuSeconds.push_back(measured.cpuSeconds);
            // curl runs under a shell here: its own peak is the larger of the two children's.
            contender.peakKiB = std::max(contender.peakKiB, measured.peakKiB);
            std::printf(" %s %.0f MiB/s", contender.name, contender.throughput.back());
        }
        std::printf("\n");
    }
    const Contender& anchor = contenders[0];
    for (const Contender& contender : contenders)
        std::printf("%s: median %.0f MiB/s, processor %.2f s, peak %.1f MiB; throughput / curl %.2f, "
                    "processor / curl %.2f\n",
                    contender.name, median(contender.throughput), median(contender.cpuSeconds),
                    contender.peakKiB / 1024.0, median(contender.throughput) / median(anchor.throughput),
                    median(contender.cpuSeconds) / median(anchor.cpuSeconds));
    return 0;
}

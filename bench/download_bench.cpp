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
#include <string>
#include <vector>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

struct Measured {
    double seconds = 0;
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

    std::vector<double> ours, anchor, reported;
    long oursPeak = 0, anchorPeak = 0, reportedPeak = 0;
    for (int run = 0; run < runs; ++run) {
        const Measured curl = inChild([&] {
            const std::string command = "curl -s -o '" + target + "' '" + url + "'";
            return std::system(command.c_str()) == 0;
        });
        std::remove(target.c_str());
        const Measured program = inChild([&] {
            WebRequest request;
            request.downloadSdk(wxString::FromUTF8(file), wxString::FromUTF8(target));
            return request.isSuccess();
        });
        std::remove(target.c_str());
        const Measured withProgress = inChild([&] {
            // Notices delivered at once on the transfer's thread, each reading the figures as a row does.
            TransferWatch watch([](std::function<void()> call) { call(); }, std::chrono::milliseconds(100));
            auto transfer = std::make_shared<SdkManager::Transfer>(&watch);
            std::uint64_t seen = 0;
            watch.subscribe([&] { seen = transfer->snapshot().done; });
            ResumableDownload archive(WebRequest::sdkArchive(wxString::FromUTF8(file)));
            archive.report(transfer);
            const bool ok = archive.run().isSuccess() && seen > 0;
            archive.remove();
            return ok;
        });
        if (!curl.ok || !program.ok || !withProgress.ok) {
            std::fprintf(stderr, "run %d: a transfer failed (curl %d, program %d)\n", run + 1, curl.ok,
                         program.ok);
            return 1;
        }
        anchor.push_back(megabytes / curl.seconds);
        ours.push_back(megabytes / program.seconds);
        reported.push_back(megabytes / withProgress.seconds);
        reportedPeak = std::max(reportedPeak, withProgress.peakKiB);
        // curl runs under a shell here: its own peak is the larger of the two children's.
        anchorPeak = std::max(anchorPeak, curl.peakKiB);
        oursPeak = std::max(oursPeak, program.peakKiB);
        std::printf("run %d: request %.0f MiB/s, SDK download with progress %.0f MiB/s, curl %.0f MiB/s\n",
                    run + 1, ours.back(), reported.back(), anchor.back());
    }
    std::printf("%ld MiB: request median %.0f MiB/s (peak %.1f MiB), SDK download with progress median %.0f "
                "MiB/s (peak %.1f MiB), curl median %.0f MiB/s (peak %.1f MiB)\n",
                megabytes, median(ours), oursPeak / 1024.0, median(reported), reportedPeak / 1024.0,
                median(anchor), anchorPeak / 1024.0);
    std::printf("throughput / curl: request %.2f, SDK download with progress %.2f\n",
                median(ours) / median(anchor), median(reported) / median(anchor));
    return 0;
}

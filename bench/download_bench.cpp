// Download throughput and peak memory of an SDK archive from the local services, against `curl -s -o` on the
// same archive in the same run, interleaved. Run inside tests/support/sandbox:
//   download_bench [--megabytes N] [--runs N]
// Defaults: a 1,024 MiB archive, 3 runs each. Each transfer runs in a child process of its own, so the peak
// resident memory reported is that transfer's alone; the files are written to the temporary folder and
// removed.
#include "services/ServiceAddresses.h"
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

struct Transfer {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

// Runs the work in a child process and measures it: wall time and the child's peak resident memory.
template <typename Work> Transfer inChild(Work work) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Transfer result;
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

    std::vector<double> ours, anchor;
    long oursPeak = 0, anchorPeak = 0;
    for (int run = 0; run < runs; ++run) {
        const Transfer curl = inChild([&] {
            const std::string command = "curl -s -o '" + target + "' '" + url + "'";
            return std::system(command.c_str()) == 0;
        });
        std::remove(target.c_str());
        const Transfer program = inChild([&] {
            WebRequest request;
            request.downloadSdk(wxString::FromUTF8(file), wxString::FromUTF8(target));
            return request.isSuccess();
        });
        std::remove(target.c_str());
        if (!curl.ok || !program.ok) {
            std::fprintf(stderr, "run %d: a transfer failed (curl %d, program %d)\n", run + 1, curl.ok,
                         program.ok);
            return 1;
        }
        anchor.push_back(megabytes / curl.seconds);
        ours.push_back(megabytes / program.seconds);
        // curl runs under a shell here: its own peak is the larger of the two children's.
        anchorPeak = std::max(anchorPeak, curl.peakKiB);
        oursPeak = std::max(oursPeak, program.peakKiB);
        std::printf("run %d: program %.0f MiB/s, curl %.0f MiB/s\n", run + 1, ours.back(), anchor.back());
    }
    std::printf("%ld MiB: program median %.0f MiB/s (peak %.1f MiB), curl median %.0f MiB/s (peak %.1f MiB); "
                "throughput program / curl = %.2f\n",
                megabytes, median(ours), oursPeak / 1024.0, median(anchor), anchorPeak / 1024.0,
                median(ours) / median(anchor));
    return 0;
}

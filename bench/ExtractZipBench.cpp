// Times extractZip against bsdtar (and, with --unzip, unzip) on one generated SDK-like archive, the tools
// taking turns within each round.
//   extract_zip_bench [--size-mb N] [--files N] [--runs N] [--dir FOLDER] [--keep] [--reuse] [--unzip]
// Prints each tool's best and median wall-clock time, its best and median processor time (user + system,
// all threads), the ratio extractZip / bsdtar of every round and their median (below 1.0: extractZip is
// faster; the target is 0.75), and the machine's load average before and after. --reuse takes the archive
// left in --dir by an earlier --keep run instead of generating one.
#include "SdkArchiveGenerator.h"

#include "storage/FileSystem.h"

#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace SdkManager;
namespace fs = std::filesystem;

namespace {

struct Options {
    std::uint64_t sizeMb = 200;
    int files = 5000;
    int runs = 3;
    std::string dir;
    bool keep = false;
    bool reuse = false;
    bool unzip = false;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--size-mb" && hasValue)
            options.sizeMb = std::stoull(argv[++i]);
        else if (arg == "--files" && hasValue)
            options.files = std::stoi(argv[++i]);
        else if (arg == "--runs" && hasValue)
            options.runs = std::max(1, std::stoi(argv[++i]));
        else if (arg == "--dir" && hasValue)
            options.dir = argv[++i];
        else if (arg == "--keep")
            options.keep = true;
        else if (arg == "--reuse")
            options.reuse = true;
        else if (arg == "--unzip")
            options.unzip = true;
        else
            return false;
    }
    return true;
}

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

bool haveTool(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

struct Tool {
    using Extract = std::function<bool(const std::string& archive, const std::string& destination)>;
    Tool(const char* toolName, Extract how) : name(toolName), extract(std::move(how)) {}

    const char* name;
    Extract extract;
    std::vector<double> seconds;
    std::vector<double> cpuSeconds;
    std::uint64_t files = 0, bytes = 0;
};

void measureTree(const std::string& root, std::uint64_t& files, std::uint64_t& bytes) {
    files = bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            ++files;
            bytes += entry.file_size();
        }
    }
}

// Processor time of this process and of the children it has waited for.
double cpuTime() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

double best(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The peak resident memory of this process, which runs extractZip itself (bsdtar runs in children).
long peakMemoryKb() {
    std::FILE* file = std::fopen("/proc/self/status", "r");
    long kb = -1;
    char line[256];
    while (file && std::fgets(line, sizeof line, file)) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    }
    if (file)
        std::fclose(file);
    return kb;
}

// The peak resident memory of a command run alone (GNU time's figure), or -1; a failing command counts
// only when it is expected to fail.
long peakOfProcessKb(const std::string& command, bool expectFailure = false) {
    char report[] = "/tmp/sdkmanager-bench-peak.XXXXXX";
    const int fd = mkstemp(report);
    if (fd < 0)
        return -1;
    ::close(fd);
    long kb = -1;
    const int status =
        std::system(("/usr/bin/time -q -f %M -o " + std::string(report) + " " + command).c_str());
    if ((status == 0) != expectFailure) {
        std::ifstream in(report);
        in >> kb;
    }
    std::remove(report);
    return kb;
}

std::string loadAverage() {
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    char line[128] = "unknown";
    if (file) {
        if (!std::fgets(line, sizeof line, file))
            std::snprintf(line, sizeof line, "unknown");
        std::fclose(file);
    }
    std::string text = line;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--extract-only") {
        wxInitializer toolkit;
        return extractZip(wxString::FromUTF8(argv[2]), wxString::FromUTF8(argv[3])).isSuccess() ? 0 : 1;
    }
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(
            stderr,
            "usage: %s [--size-mb N] [--files N] [--runs N] [--dir FOLDER] [--keep] [--reuse] [--unzip]\n",
            argv[0]);
        return 2;
    }
    wxInitializer toolkit;
    for (const char* tool : {"unzip", "bsdtar", "/usr/bin/time"}) {
        if ((options.unzip || std::string(tool) != "unzip") && !haveTool(tool)) {
            std::fprintf(stderr, "%s is missing: run scripts/setup\n", tool);
            return 1;
        }
    }

    std::string work = options.dir;
    if (work.empty()) {
        std::string pattern = (fs::temp_directory_path() / "sdkmanager-bench.XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        work = pattern;
    }
    fs::create_directories(work);
    const std::string archive = work + "/sdk.zip";

    Bench::ArchiveShape shape;
    shape.totalBytes = options.sizeMb << 20;
    shape.files = options.files;
    Bench::ArchiveFigures figures;
    if (options.reuse && fs::exists(archive)) {
        std::printf("reusing %s (%.1f MB packed)\n", archive.c_str(), fs::file_size(archive) / 1048576.0);
    } else {
        std::printf("generating %s ...\n", archive.c_str());
        if (!generateSdkArchive(archive, shape, figures)) {
            std::fprintf(stderr, "could not write %s\n", archive.c_str());
            return 1;
        }
        std::printf("archive: %d files, %d folders, %.1f MB unpacked, %.1f MB packed\n", figures.files,
                    figures.folders, figures.bytes / 1048576.0, figures.archiveBytes / 1048576.0);
    }

    std::vector<Tool> tools = {
        {"extractZip",
         [](const std::string& a, const std::string& d) {
             return extractZip(wxString::FromUTF8(a), wxString::FromUTF8(d)).isSuccess();
         }},
        {"bsdtar",
         [](const std::string& a, const std::string& d) {
             fs::create_directories(d);
             return std::system(("bsdtar -xf " + quoted(a) + " -C " + quoted(d)).c_str()) == 0;
         }},
    };
    if (options.unzip)
        tools.emplace_back("unzip", [](const std::string& a, const std::string& d) {
            return std::system(("unzip -q " + quoted(a) + " -d " + quoted(d)).c_str()) == 0;
        });
    std::printf("processors: %u, load average before: %s\n", std::thread::hardware_concurrency(),
                loadAverage().c_str());

    // Every round runs each tool once, so a busy moment of the machine does not fall on one tool only, and
    // every other round reverses their order, so neither always runs right after the other.
    for (int run = 0; run < options.runs; ++run) {
        for (size_t turn = 0; turn < tools.size(); ++turn) {
            Tool& tool = tools[run % 2 ? tools.size() - 1 - turn : turn];
            const std::string destination = work + "/out-" + tool.name;
            fs::remove_all(destination);
            std::system("sync");
            const double cpuStart = cpuTime();
            const auto start = std::chrono::steady_clock::now();
            const bool ok = tool.extract(archive, destination);
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            tool.cpuSeconds.push_back(cpuTime() - cpuStart);
            if (!ok) {
                std::fprintf(stderr, "%s failed\n", tool.name);
                return 1;
            }
            tool.seconds.push_back(elapsed.count());
            measureTree(destination, tool.files, tool.bytes);
        }
    }

    std::printf("load average after: %s\n", loadAverage().c_str());
    std::printf("\n%-11s %9s %9s %9s %9s %7s %12s\n", "tool", "best s", "median s", "cpu best", "cpu med",
                "files", "MB written");
    for (const Tool& tool : tools)
        std::printf("%-11s %9.3f %9.3f %9.3f %9.3f %7llu %12.1f\n", tool.name, best(tool.seconds),
                    median(tool.seconds), best(tool.cpuSeconds), median(tool.cpuSeconds),
                    static_cast<unsigned long long>(tool.files), tool.bytes / 1048576.0);
    const Tool& ours = tools[0];
    const Tool& bsdtar = tools[1];
    // The ratio within each round, where both tools met the same moment of the machine.
    std::vector<double> rounds;
    std::printf("\nextractZip / bsdtar per round:");
    for (size_t i = 0; i < ours.seconds.size(); ++i) {
        rounds.push_back(ours.seconds[i] / bsdtar.seconds[i]);
        std::printf(" %.2f", rounds.back());
    }
    std::printf(
        "\nratio extractZip / bsdtar: %.2f (median of rounds) %.2f (best) %.2f (median)   target <= 0.75\n",
        median(rounds), best(ours.seconds) / best(bsdtar.seconds),
        median(ours.seconds) / median(bsdtar.seconds));
    std::printf("processor time extractZip / bsdtar: %.2f (median)\n",
                median(ours.cpuSeconds) / median(bsdtar.cpuSeconds));
    std::printf("peak memory of this process: %.1f MB%s\n", peakMemoryKb() / 1024.0,
                options.reuse ? "" : " (generating the archive included; --reuse leaves it out)");
    // Each tool once more in a fresh process of its own, measured by GNU time: the peak a process that
    // only extracts reaches, libraries included (a child's own figure from the kernel would count this
    // process's memory, which it starts with). Each tool is also run on a missing archive, so that what
    // the extraction itself adds to a process of that tool shows apart.
    fs::create_directories(work + "/memory-bsdtar");
    const std::string self = quoted(fs::read_symlink("/proc/self/exe").string()) + " --extract-only ";
    const std::string missing = quoted(work + "/missing.zip");
    const long oursKb = peakOfProcessKb(self + quoted(archive) + " " + quoted(work + "/memory-extractZip"));
    const long oursIdleKb = peakOfProcessKb(self + missing + " " + quoted(work + "/memory-none"), true);
    const std::string bsdtarCommand = "bsdtar -C " + quoted(work + "/memory-bsdtar") + " -xf ";
    const long bsdtarKb = peakOfProcessKb(bsdtarCommand + quoted(archive));
    const long bsdtarIdleKb = peakOfProcessKb(bsdtarCommand + missing + " 2>/dev/null", true);
    if (oursKb > 0 && bsdtarKb > 0 && oursIdleKb > 0 && bsdtarIdleKb > 0) {
        std::printf(
            "peak memory of a process that extracts: extractZip %.1f MB, bsdtar %.1f MB, ratio %.2f\n",
            oursKb / 1024.0, bsdtarKb / 1024.0, static_cast<double>(oursKb) / bsdtarKb);
        std::printf(
            "of which the extraction itself: extractZip %.1f MB, bsdtar %.1f MB (idle processes %.1f and "
            "%.1f MB)\n",
            (oursKb - oursIdleKb) / 1024.0, (bsdtarKb - bsdtarIdleKb) / 1024.0, oursIdleKb / 1024.0,
            bsdtarIdleKb / 1024.0);
    }
    if (options.unzip)
        std::printf("ratio extractZip / unzip: %.2f (median), processor time %.2f\n",
                    median(ours.seconds) / median(tools[2].seconds),
                    median(ours.cpuSeconds) / median(tools[2].cpuSeconds));

    bool same = true;
    for (const Tool& tool : tools)
        same = same && tool.files == ours.files && tool.bytes == ours.bytes;
    if (!same)
        std::printf("warning: the tools extracted different trees\n");

    if (!options.keep && options.dir.empty())
        fs::remove_all(work);
    else
        std::printf("kept %s\n", work.c_str());
    return same ? 0 : 1;
}

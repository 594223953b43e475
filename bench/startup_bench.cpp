// Start-up to the first window: the program against a minimal wxWidgets GTK frame, interleaved in the same
// run. Run it inside tests/support/sandbox (a virtual display and a keyring):
//   startup_bench [--runs N] [--program PATH] [--anchor PATH]
// Defaults: 10 runs of each; the program and the anchor as built beside this bench. Each start is timed from
// the fork to the moment the display maps the process's first top-level window (watched on the display, so
// nothing in the program is instrumented); the process is then killed. The program starts as a new user
// (its first-run window), with a home of its own for every run.
#include <X11/Xlib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds from the start of the program until a top-level window is mapped; negative when none showed
// within the limit or the program ended first.
double timeToFirstWindow(Display* display, const std::string& program, const std::string& home) {
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    double elapsed = -1;
    const int connection = ConnectionNumber(display);
    while (elapsed < 0 && std::chrono::duration<double>(Clock::now() - start).count() < 30) {
        if (waitpid(child, nullptr, WNOHANG) == child)
            return -1;
        if (!XPending(display)) {
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(connection, &ready);
            timeval wait{0, 20000};
            select(connection + 1, &ready, nullptr, nullptr, &wait);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        // Menus and tooltips map override-redirect windows; a real window is the first that is not one.
        if (event.type == MapNotify && !event.xmap.override_redirect)
            elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    XSelectInput(display, root, NoEventMask);
    XSync(display, True);
    return elapsed;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 10;
    std::string program = SDKMANAGER_PROGRAM;
    std::string anchor = SDKMANAGER_MINIMAL_FRAME;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--program")
            program = argv[i + 1];
        else if (option == "--anchor")
            anchor = argv[i + 1];
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display: run inside tests/support/sandbox\n");
        return 1;
    }
    char pattern[] = "/tmp/startup-bench.XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string base = pattern;
    // One start of each first, unmeasured: the first start of a program reads its files from disk.
    timeToFirstWindow(display, anchor, base + "/warm-anchor");
    timeToFirstWindow(display, program, base + "/warm-program");
    std::vector<double> ours, theirs;
    for (int run = 0; run < runs; ++run) {
        const double frame = timeToFirstWindow(display, anchor, base + "/anchor-" + std::to_string(run));
        const double start = timeToFirstWindow(display, program, base + "/program-" + std::to_string(run));
        if (frame < 0 || start < 0) {
            std::fprintf(stderr, "run %d: no window showed (anchor %.0f, program %.0f)\n", run + 1, frame,
                         start);
            return 1;
        }
        theirs.push_back(frame);
        ours.push_back(start);
        std::printf("run %d: program %.0f ms, minimal frame %.0f ms\n", run + 1, start, frame);
    }
    std::system(("rm -rf '" + base + "'").c_str());
    std::printf("first window: program median %.0f ms, minimal frame median %.0f ms, ratio %.2f\n",
                median(ours), median(theirs), median(ours) / median(theirs));
    XCloseDisplay(display);
    return 0;
}

// The frame rate of a grab-move drag across US4MD81M in the real program, under Xvfb with xdotool:
// the program is started in an empty home with an exchange set of that cell (its catalogue written
// here, the cell and its updates linked beside it) and the chart at the cell's centre at 1:75,000
// (the program's scale step nearest 1:80,000, where the whole cell is in view). Its chart window is
// moved clear of the others (without a window manager every window opens at 0,0) and sized to
// 1920x1080, the pointer pressed in it and moved 8 pixels at a time, first left, then back. (A wheel
// is not measured: xdotool sends whole notches, which zoom the chart by their vertical turn, and a
// horizontal notch does nothing; only precise scrolling, as a touchpad sends, pans.) The
// program writes a mark for every paint of the chart view (MARLIX_STARTUP_TRACE, "chart frame");
// the frames painted between the press and the release give the rate:
//   fps          frames painted per second of the drag
//   frames       frames painted during the drag
//   longest_ms   the longest time between two frames (a stall the hand feels)
//   moves_s      pointer moves sent per second (the most frames could reach)
// A program that draws its picture on a worker paints a frame with the strips the drag uncovers
// still to come; it marks each picture it takes from the worker ("chart picture"):
//   pictures_s      pictures taken per second of the drag (a program that draws in its paint
//                   takes one with every frame: the frames' figure)
//   picture_gap_ms  the longest time between two of them during the drag
//   catch_up_ms     from the release until the last picture (the whole view drawn again at full
//                   detail), within 5 s
// Skips when Xvfb or xdotool is missing. MARLIX_DRAG_KEEP keeps the run's folder. MARLIX_SHARED_TESTDATA names the shared test data. MARLIX_STARTUP_PROGRAM names another build to start.

#include "BenchSmoke.h"
#include "BenchTemp.h"
#include "tests/support/SyntheticCatalogue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kScreenWidth = 3840;
constexpr int kScreenHeight = 1200;
constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;
constexpr int kSteps = 120;      // pointer moves each way
constexpr int kStepPixels = 8;   // per move
constexpr double kStepPause = 0.008;

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

bool onPath(const char* tool)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((fs::path(folder) / tool).c_str(), X_OK) == 0)
            return true;
    return false;
}

pid_t spawn(std::vector<std::string> args, const std::vector<std::string>& env, const fs::path& log,
            const fs::path& errors = {})
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env;
    std::vector<char*> envp;
    for (std::string& e : envCopy)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const fs::path& errorLog = errors.empty() ? log : errors;
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Runs a command to its end and answers its standard output (its errors are dropped: xdotool
// writes notes there).
std::optional<std::string> run(const std::vector<std::string>& args, const std::vector<std::string>& env,
                               const fs::path& scratch)
{
    const fs::path out = scratch / "command-output";
    fs::remove(out);
    const pid_t pid = spawn(args, env, out, "/dev/null");
    if (pid < 0)
        return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text.str();
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The marks written so far: name and monotonic ns.
std::vector<std::pair<std::string, long long>> marks(const fs::path& trace)
{
    std::vector<std::pair<std::string, long long>> found;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.rfind(' ');
        if (space == std::string::npos)
            continue;
        found.emplace_back(line.substr(0, space), std::atoll(line.c_str() + space + 1));
    }
    return found;
}

std::vector<long long> frames(const fs::path& trace, const char* mark = "chart frame")
{
    std::vector<long long> at;
    for (const auto& [name, ns] : marks(trace))
        if (name == mark)
            at.push_back(ns);
    return at;
}

// Waits until the chart has painted nothing for `quietMs` (the loading and first pictures done).
void waitQuiet(const fs::path& trace, int quietMs, int limitMs)
{
    const long long end = monotonicNs() + limitMs * 1000000LL;
    while (monotonicNs() < end) {
        const std::vector<long long> at = frames(trace);
        if (!at.empty() && monotonicNs() - at.back() > quietMs * 1000000LL)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

struct Home {
    fs::path root;
    ~Home()
    {
        // MARLIX_DRAG_KEEP keeps the run's folder (trace, logs) to look into.
        if (std::getenv("MARLIX_DRAG_KEEP"))
            std::fprintf(stderr, "bench_drag: kept %s\n", root.c_str());
        else if (!root.empty()) {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        }
    }
};

void BM_GrabMoveDrag(benchmark::State& state)
{
    if (!onPath("Xvfb") || !onPath("xdotool")) {
        state.SkipWithError("Xvfb or xdotool missing");
        for (auto _ : state) {
        }
        return;
    }
    // MARLIX_SHARED_TESTDATA names the shared test data when it is not beside the tree.
    const char* named = std::getenv("MARLIX_SHARED_TESTDATA");
    const fs::path cellFolder = fs::path(named && *named ? named : MARLIX_SHARED_TESTDATA) / "s57" / "US4MD81M";
    if (!fs::exists(cellFolder / "US4MD81M.000")) {
        state.SkipWithError("US4MD81M missing from the shared test data");
        for (auto _ : state) {
        }
        return;
    }

    for (auto _ : state) {
        std::string pattern = marlix::bench::temporaryPattern("marlix-drag");
        const char* made = mkdtemp(pattern.data());
        if (!made) {
            state.SkipWithError("no temporary folder");
            break;
        }
        Home home{fs::path(made)};
        const fs::path runtime = home.root / "run";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);

        // The exchange set: the cell, listed in a catalogue of its own, and its updates beside it.
        const fs::path enc = home.root / "ENC_ROOT";
        std::vector<marlix::test::CatalogueEntry> entries;
        fs::create_directories(enc);
        for (const char* name : {"US4MD81M.000", "US4MD81M.001", "US4MD81M.002", "US4MD81M.003"})
            fs::create_symlink(cellFolder / name, enc / name);
        entries.push_back({"US4MD81M.000", 38.346803, -76.622289, 39.053232, -75.997517});
        const std::string catalogue = marlix::test::writeCatalogue(enc.string(), entries, false);
        const fs::path prefs = home.root / "data" / "Marlix" / "Preferences";
        fs::create_directories(prefs);
        std::ofstream(prefs / "com.marlix.Marlix.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>lastChartPositionLatitude</key>
	<real>38.70</real>
	<key>lastChartPositionLongitude</key>
	<real>-76.31</real>
	<key>scaleIndex</key>
	<integer>6</integer>
</dict>
</plist>
)";

        std::vector<std::string> base;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool drop = false;
            for (const char* prefix : {"HOME=", "XDG_", "QT_QPA_PLATFORM=", "MARLIX_", "DISPLAY=", "WAYLAND_DISPLAY="})
                drop = drop || entry.rfind(prefix, 0) == 0;
            if (!drop)
                base.push_back(entry);
        }
        // A display of our own, numbered by the server itself (-displayfd: it writes the number
        // once it accepts clients), so runs at once never pick the same one.
        const fs::path displayFile = home.root / "xvfb.display";
        const pid_t xvfb = spawn({"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0",
                                  std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24",
                                  "-nolisten", "tcp"},
                                 base, displayFile, home.root / "xvfb.log");
        std::string number;
        for (int i = 0; xvfb > 0 && i < marlix::bench::kHangBoundMs / 50 && number.find('\n') == std::string::npos;
             ++i) {
            std::ifstream in(displayFile);
            std::getline(in, number, '\0');
            if (number.find('\n') == std::string::npos)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const std::string display = number.substr(0, number.find('\n'));
        const std::string displayName = ":" + display;
        const fs::path socket = "/tmp/.X11-unix/X" + display;
        std::vector<std::string> env = base;
        env.push_back("DISPLAY=" + displayName);
        env.push_back("HOME=" + home.root.string());
        env.push_back("XDG_DATA_HOME=" + (home.root / "data").string());
        env.push_back("XDG_CONFIG_HOME=" + (home.root / "config").string());
        env.push_back("XDG_CACHE_HOME=" + (home.root / "cache").string());
        env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
        const fs::path trace = home.root / "trace";
        std::vector<std::string> programEnv = env;
        programEnv.push_back("QT_QPA_PLATFORM=xcb");
        programEnv.push_back("MARLIX_STARTUP_TRACE=" + trace.string());
        const char* other = std::getenv("MARLIX_STARTUP_PROGRAM");
        const std::string program = other && *other ? other : MARLIX_PROGRAM;
        const pid_t marlix = xvfb > 0 && !display.empty() && fs::exists(socket) && !catalogue.empty()
                                 ? spawn({program, catalogue}, programEnv, home.root / "marlix.log")
                                 : -1;
        auto fail = [&](const char* why) {
            stop(marlix);
            stop(xvfb);
            state.SkipWithError(why);
        };
        if (marlix < 0) {
            fail("Xvfb or the program did not start");
            break;
        }

        // The chart drawn, then the loading settled.
        bool drawn = false;
        for (int i = 0; i < marlix::bench::kHangBoundMs / 100 && !drawn; ++i) {
            for (const auto& mark : marks(trace))
                drawn = drawn || mark.first == "chart drawn";
            if (!drawn)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!drawn) {
            fail("no chart drawn within five minutes");
            break;
        }
        waitQuiet(trace, 1500, 20000);

        // The chart window: the program's window whose title is not one of the other windows'.
        std::optional<std::string> chartWindow;
        if (const auto ids = run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(marlix)}, env,
                                 home.root)) {
            std::stringstream list(*ids);
            int largest = 0;
            for (std::string id; std::getline(list, id);) {
                const auto geometry = run({"xdotool", "getwindowgeometry", "--shell", id}, env, home.root);
                if (!geometry)
                    continue;
                int width = 0, height = 0;
                std::stringstream lines(*geometry);
                for (std::string line; std::getline(lines, line);) {
                    if (line.rfind("WIDTH=", 0) == 0)
                        width = std::atoi(line.c_str() + 6);
                    if (line.rfind("HEIGHT=", 0) == 0)
                        height = std::atoi(line.c_str() + 7);
                }
                // The chart window opens 1024x700, larger than any other at start.
                if (width * height > largest) {
                    largest = width * height;
                    chartWindow = id;
                }
            }
        }
        if (!chartWindow) {
            fail("no chart window found");
            break;
        }
        if (std::getenv("MARLIX_DRAG_KEEP"))
            std::fprintf(stderr, "bench_drag: chart window %s\n", chartWindow->c_str());
        const int left = kScreenWidth - kViewWidth - 40;
        run({"xdotool", "windowmove", *chartWindow, std::to_string(left), "0", "windowsize", *chartWindow,
             std::to_string(kViewWidth), std::to_string(kViewHeight + 80)},
            env, home.root);
        waitQuiet(trace, 1500, 20000);

        // The gesture at the view's centre: a grab-move drag (pressed, moved left, then back).
        std::vector<std::string> gesture = {"xdotool", "mousemove", std::to_string(left + kViewWidth / 2),
                                            std::to_string(kViewHeight / 2 + 40), "sleep", "0.3", "mousedown", "1"};
        char pause[32];
        std::snprintf(pause, sizeof pause, "%.3f", kStepPause);
        for (int i = 0; i < 2 * kSteps; ++i) {
            const std::string dx = std::to_string(i < kSteps ? -kStepPixels : kStepPixels);
            gesture.insert(gesture.end(), {"mousemove_relative", "--", dx, "0", "sleep", pause});
        }
        gesture.insert(gesture.end(), {"mouseup", "1"});
        const long long started = monotonicNs() + 300000000LL; // after the press's pause
        const bool dragged = run(gesture, env, home.root).has_value();
        const long long ended = monotonicNs();
        waitQuiet(trace, 1000, 10000);
        stop(marlix);
        stop(xvfb);
        if (!dragged) {
            state.SkipWithError("xdotool could not move the pointer");
            break;
        }

        std::vector<long long> during;
        for (long long at : frames(trace))
            if (at >= started && at <= ended)
                during.push_back(at);
        long long longest = 0;
        for (size_t i = 1; i < during.size(); ++i)
            longest = std::max(longest, during[i] - during[i - 1]);
        const double seconds = static_cast<double>(ended - started) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["fps"] = static_cast<double>(during.size()) / seconds;
        state.counters["frames"] = static_cast<double>(during.size());
        state.counters["longest_ms"] = static_cast<double>(longest) / 1e6;
        state.counters["moves_s"] = 2.0 * kSteps / seconds;
        std::vector<long long> pictures = frames(trace, "chart picture");
        const bool onWorker = !pictures.empty();
        if (!onWorker)
            pictures = frames(trace);
        std::vector<long long> taken;
        long long last = ended;
        for (long long at : pictures) {
            if (at >= started && at <= ended)
                taken.push_back(at);
            if (at > ended && at - ended < 5000000000LL)
                last = std::max(last, at);
        }
        long long gap = 0;
        for (size_t i = 1; i < taken.size(); ++i)
            gap = std::max(gap, taken[i] - taken[i - 1]);
        state.counters["pictures_s"] = static_cast<double>(taken.size()) / seconds;
        state.counters["picture_gap_ms"] = static_cast<double>(gap) / 1e6;
        state.counters["catch_up_ms"] = static_cast<double>(last - ended) / 1e6;
    }
}
BENCHMARK(BM_GrabMoveDrag)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// A first start, as scripts/run makes it: the program started with the bundled sample exchange
// set in an empty home (no chart library, the chart set at 15.07 N 5.07 W, 1:50,000), timed from
// the moment it is started to the first chart picture drawn. The program writes its start-up
// marks (platform/StartupTrace) into a FIFO this bench reads; each mark is reported as a counter
// in milliseconds after the start, so the steps a first start waits on stand side by side:
//   main         the process is loaded and main() runs (dynamic linking, static initialisers)
//   application  QApplication made (platform plugin, fonts)
//   interface    every window controller made and woken (MainInterface::load)
//   event loop   the first turn of the event loop (the windows are shown)
//   catalogs read the listed exchange sets' catalogues read (the sample handed over)
//   loading pass the chart-loading thread's first pass over the visible area
//   cell read    the first cell read by that thread
//   chart drawn  the first chart picture with a cell drawn (the measured time)
// The program then gets SIGTERM and quits through its quit path. MARLIX_STARTUP_PROGRAM names
// another build to start instead (an earlier one, for a before/after in the same run).

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kSteps[] = {"main", "application", "interface", "event loop", "catalogs read", "loading pass", "cell read",
                                  "chart drawn"};
constexpr int kTimeoutMs = 60000;

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The preferences scripts/run writes on a first start.
void writeFirstStartPreferences(const fs::path& dataHome)
{
    const fs::path prefs = dataHome / "Marlix" / "Preferences";
    fs::create_directories(prefs);
    std::ofstream out(prefs / "com.marlix.Marlix.plist");
    out << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>lastChartPositionLatitude</key>
	<real>15.07</real>
	<key>lastChartPositionLongitude</key>
	<real>-5.07</real>
	<key>scaleIndex</key>
	<integer>5</integer>
</dict>
</plist>
)";
}

struct Run {
    std::map<std::string, double> msAfterStart;
    std::string error;
};

// One first start in a fresh home; the marks in milliseconds after the spawn.
Run firstStart()
{
    Run run;
    char pattern[] = "/tmp/marlix-startup-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) {
        run.error = "no temporary folder";
        return run;
    }
    const fs::path home(made);
    const fs::path runtime = home / "run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    writeFirstStartPreferences(home / "data");
    const fs::path fifo = home / "trace";
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        run.error = "no FIFO";
        fs::remove_all(home);
        return run;
    }

    // The bench's own environment without what would point the program at a real home or display.
    auto kept = [](const std::string& entry) {
        for (const char* drop : {"HOME=", "XDG_", "QT_QPA_PLATFORM=", "MARLIX_", "DISPLAY=", "WAYLAND_DISPLAY="})
            if (entry.rfind(drop, 0) == 0)
                return false;
        return true;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (kept(*e))
            env.emplace_back(*e);
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("MARLIX_STARTUP_TRACE=" + fifo.string());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // MARLIX_STARTUP_PROGRAM runs another build of the program (an earlier one, for a before/after).
    const char* other = std::getenv("MARLIX_STARTUP_PROGRAM");
    std::string program = other && *other ? other : MARLIX_PROGRAM;
    std::string sample = std::string(MARLIX_SOURCE_DIR) + "/resources/samples/ENC_ROOT/CATALOG.031";
    char* argv[] = {program.data(), sample.data(), nullptr};

    // Opened before the spawn, without waiting for a writer, so the program's open never blocks.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const long long start = monotonicNs();
    pid_t pid = -1;
    const int spawned = reader < 0 ? -1 : posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.error = "the program did not start: " + program;
        if (reader >= 0)
            close(reader);
        fs::remove_all(home);
        return run;
    }

    std::string pending;
    bool drawn = false;
    bool exited = false;
    while (!drawn) {
        const long long waited = (monotonicNs() - start) / 1000000;
        if (waited > kTimeoutMs) {
            run.error = "no chart drawn within a minute";
            break;
        }
        pollfd p{reader, POLLIN, 0};
        poll(&p, 1, 100);
        char buffer[512];
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n > 0) {
            pending.append(buffer, static_cast<size_t>(n));
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                const size_t space = line.rfind(' ');
                if (space == std::string::npos)
                    continue;
                const std::string name = line.substr(0, space);
                const double ms = static_cast<double>(std::atoll(line.c_str() + space + 1) - start) / 1e6;
                run.msAfterStart[name] = ms;
                drawn = drawn || name == "chart drawn";
            }
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            if (!drawn)
                run.error = "the program ended before a chart was drawn";
            break;
        }
    }
    close(reader);
    if (!exited) {
        kill(pid, SIGTERM);
        // The quit path saves and joins its threads; a program that hangs there is killed.
        int status = 0;
        const long long asked = monotonicNs();
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (monotonicNs() - asked > 20LL * 1000000000LL) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                run.error = "the program did not quit on SIGTERM";
                break;
            }
            usleep(10000);
        }
    }
    fs::remove_all(home);
    return run;
}

void BM_FirstStartToChartDrawn(benchmark::State& state)
{
    std::map<std::string, double> sums;
    for (auto _ : state) {
        const Run run = firstStart();
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            return;
        }
        state.SetIterationTime(run.msAfterStart.at("chart drawn") / 1000.0);
        for (const auto& [name, ms] : run.msAfterStart)
            sums[name] += ms;
    }
    for (const char* step : kSteps)
        if (auto it = sums.find(step); it != sums.end())
            state.counters[step] = benchmark::Counter(it->second, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstStartToChartDrawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();

// The GPS reader's output while the main thread is busy: a receiver on one pseudo-terminal, the
// repeat port on another, a goto of our own and a clock that makes every line due for an
// autopilot pass, so each line is followed by its repeat and the goto's set. Per iteration two
// lines go in 50 ms apart (20 sentences a second) and the time from writing each line to the
// last byte of its output on the repeat port is measured on a watcher thread, while the main
// thread either
//   - BM_RepeatMainServing: serves its queue for 500 ms (the baseline), or
//   - BM_RepeatMainStalled: sleeps 500 ms without serving anything (an injected stall: a long
//     redraw, a modal wait, a slow disk).
// The second line is the one a reader that waits for the main thread would hold up for the rest
// of the stall. Reported per benchmark: the longest delay of any line (goal under 5 ms while
// stalled) and the stalled-to-serving ratio of the longest delays.

#include "BenchRatio.h"

#include "navinput/AutopilotSentences.h"
#include "navinput/GPSController.h"
#include "navinput/GPSReader.h"
#include "navinput/GPSSettingsController.h"
#include "navinput/nmea/NMEA.h"
#include "platform/MainQueue.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Pty {
    int master = -1;
    QString path;
    Pty()
    {
        int slave = -1;
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            path = QString::fromLocal8Bit(name);
            ::close(slave);
        }
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
    }
    void send(const std::string& bytes) const
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return;
            done += std::size_t(n);
        }
    }
    // Reads until `count` bytes came; false after 5 s without them.
    bool receive(std::size_t count) const
    {
        std::size_t got = 0;
        char buffer[4096];
        while (got < count) {
            pollfd p { master, POLLIN, 0 };
            if (::poll(&p, 1, 5000) <= 0)
                return false;
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            got += std::size_t(n);
        }
        return true;
    }
};

marlix::AutopilotSnapshot gotoSnapshot()
{
    marlix::AutopilotSnapshot s;
    marlix::AutopilotSnapshot::Goto g;
    g.name = QStringLiteral("HOME");
    g.position = QPointF(151.2, -33.5);
    g.start = QPointF(151.2, -34.0);
    s.gotoWaypoint = g;
    s.distance = 1.5f;
    s.bearing = 5.0f;
    return s;
}

const std::string kGGA = marlix::NMEA::withChecksum("$GPGGA,123456,3330.000,S,15100.000,E,1,08,1.0,10.0,M,20.0,M,,");

struct Rig {
    Pty gpsPty;
    Pty repeatPty;
    marlix::GPSSettingsController settings;
    marlix::GPSController gps;
    std::size_t outputSize = 0; // one line's repeat and set

    Rig()
    {
        settings.fillLists({ gpsPty.path, repeatPty.path });
        settings.portComboBox()->setCurrentIndex(0);
        settings.repeatButton()->setChecked(true);
        settings.repeatPortComboBox()->setCurrentIndex(1);
        settings.repeatRateComboBox()->setCurrentIndex(1);
        settings.getGPSSettingsSelection();
        gps.setGPSSettingsController(&settings);
        marlix::GPSReader::Pacing pacing;
        pacing.startDelay = 0ms;
        pacing.idle = 5ms;
        pacing.readSlice = 5ms;
        pacing.lineSilence = 1000ms;
        gps.reader().setPacing(pacing);
        // Every reading of the clock is 3 s after the last: every line brings a pass.
        auto ticks = std::make_shared<std::atomic<long long>>(0);
        gps.setClock([ticks] { return std::chrono::system_clock::time_point(std::chrono::seconds(3 * ticks->fetch_add(1))); });
        marlix::GPSLinks links = gps.links();
        const marlix::AutopilotSnapshot snapshot = gotoSnapshot();
        links.autopilotSnapshot = [snapshot] { return snapshot; };
        gps.setLinks(std::move(links));
        // The set that follows the line: its figures are those of the line's own fix.
        marlix::AutopilotSnapshot following = gps.autopilotSnapshot();
        if (const auto fix = marlix::GPSController::positionFix(kGGA))
            marlix::AutopilotSentences::follow(following, *fix);
        for (const std::string& text : marlix::AutopilotSentences::forGoto(following, {}))
            outputSize += marlix::NMEA::withChecksum(text).size();
        outputSize += kGGA.size();
        gps.startReader();
        gps.onGPSConnect();
        const auto end = Clock::now() + 10s;
        while (!(gps.hasConnection() && gps.hasRepeatConnection()) && Clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ~Rig() { gps.stopReader(); }
};

std::map<bool, double> longest; // ms, by stalled or not

void run(benchmark::State& state, bool stall)
{
    Rig rig;
    if (!rig.gps.hasRepeatConnection()) {
        state.SkipWithError("the ports did not open");
        return;
    }
    double worst = 0.0;
    for (auto _ : state) {
        std::atomic<double> delay { 0.0 };
        std::atomic<bool> lost { false };
        std::thread watcher([&] {
            for (int line = 0; line < 2; ++line) {
                if (line == 1)
                    std::this_thread::sleep_for(50ms);
                const auto start = Clock::now();
                rig.gpsPty.send(kGGA);
                if (!rig.repeatPty.receive(rig.outputSize))
                    lost = true;
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (ms > delay.load())
                    delay.store(ms);
            }
        });
        const auto end = Clock::now() + 500ms;
        if (stall)
            std::this_thread::sleep_until(end);
        else
            while (Clock::now() < end) {
                marlix::MainQueue::drain();
                std::this_thread::sleep_for(1ms);
            }
        watcher.join();
        marlix::MainQueue::drain();
        if (lost) {
            state.SkipWithError("the repeat port stayed silent");
            return;
        }
        state.SetIterationTime(delay.load() / 1000.0);
        worst = std::max(worst, delay.load());
    }
    state.counters["longest_ms"] = worst;
    longest[stall] = worst;
}

void BM_RepeatMainServing(benchmark::State& state) { run(state, false); }
void BM_RepeatMainStalled(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_RepeatMainServing)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepeatMainStalled)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    const auto serving = longest.find(false);
    const auto stalled = longest.find(true);
    if (serving != longest.end() && stalled != longest.end()) {
        std::printf("repeat and autopilot output under a 500 ms main-thread stall: longest %.2f ms (goal under 5 ms)\n",
            stalled->second);
        std::printf("stalled to serving ratio of the longest delays: %.2f (goal about 1)\n",
            serving->second > 0.0 ? stalled->second / serving->second : 0.0);
    } else {
        std::printf("repeat delay under a stall: not measured\n");
    }
    return 0;
}

// The AIS window over a busy stream: 300 class A targets (a position report and a two-part
// static report each, made with the tests' AIS encoder) on the GPS port beside the receiver's
// own NMEA (RMC, GGA, GSA, VTG), all through the program's road (GPS input, its copy to the AIS
// input, the hand-off to the main thread, the handlers, the shared table), with the chart's
// overlay of the targets painted where its requests invalidated it.
//
//   BM_StreamGap/window:W   the longest main-thread gap (event-loop watchdog) while a reader
//                           thread sends AIS at 50 sentences/s and NMEA at 20/s for 4 s over
//                           the 300 targets already held, the chart painted every 16 ms.
//                           W = 0: the window closed (the baseline); 1: open throughout; 2:
//                           opened 1 s into the stream, its Distance and Name headers clicked
//                           after (the table keeps the table's own order: distance with a fix,
//                           else name; a header click changes neither).
//   BM_PacedLoad/window:W/chart:C
//                           the main thread's processor time per sentence of that stream, the
//                           loop waiting between sentences as in the program, so the table's
//                           idle refresh runs after each; the window closed against open, the
//                           chart hidden against painted. "table_paints_per_sentence" counts
//                           the table's paints.
//   BM_Arrival/targets:N/window:W
//                           the N targets' first reports (new rows, then their names), each
//                           sentence followed by a turn of the loop; the longest one.
//   BM_SentenceCost/targets:N/window:W/chart:C
//                           the stream handed in as fast as it goes, each sentence followed by
//                           a turn of the loop and, with C, the overlay's paint: N = 30 against
//                           300 shows what grows with the targets. The loop never waits here,
//                           so the table's idle refresh runs at most every 20 ms: the window's
//                           cost at the stream's rate is BM_PacedLoad's.
//   BM_PaintPass/targets:N  one display pass of the overlay over what one target's report
//                           invalidated (its symbol, name and vector), N targets held and
//                           shown with their names: the pass alone, the targets taken in turn.
//                           "targets_drawn" counts those the pass laid out and drew.

#include "BenchOverlay.h"

#include "chartwindow/NSChartAnnotateView.h"
#include "core/S57Controller.h"
#include "navinput/AISController.h"
#include "navinput/AISSettingsController.h"
#include "navinput/GPSController.h"
#include "navinput/GPSSettingsController.h"
#include "navinput/ais/AISModel.h"
#include "navinput/nmea/NMEA.h"
#include "platform/MainQueue.h"
#include "BenchWatchdog.h"
#include "tests/navinput/ais/AISTestEncoder.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QTableView>
#include <QTimer>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace marlix;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const QPointF kOwn(-5.0, 50.0);
constexpr int kHeld = 300;
constexpr int kAisPerSecond = 50;
constexpr int kNmeaPerSecond = 20;

std::string vdm(const std::string& payload, const std::string& fill)
{
    return NMEA::withChecksum("!AIVDM,1,1,,A," + payload + "," + fill);
}

std::uint32_t mmsiOf(int i) { return 244000000u + std::uint32_t(i); }

// Target i's position report; `pass` moves it on a little each time round.
std::string positionLine(int i, int pass)
{
    const double lon = kOwn.x() + ((i % 20) - 10) * 0.004 + pass * 0.00005;
    const double lat = kOwn.y() + ((i / 20) - 7) * 0.002 + pass * 0.00003;
    const auto e = test::AISTestEncoder::positionA(1, mmsiOf(i), 20 + i % 100, std::llround(lon * 600000.0),
        std::llround(lat * 600000.0), (i * 37 + pass * 10) % 3600, (i * 7 + pass) % 360);
    return vdm(e.payload(), e.fillBits());
}

// Target i's static report in its two sentences, as receivers send a type 5.
std::vector<std::string> staticLines(int i)
{
    const auto e = test::AISTestEncoder::staticVoyage(mmsiOf(i), "CS" + std::to_string(i),
        "VESSEL " + std::to_string((i * 7919) % 1000), 70, 80, 20, 8, 8, "ROTTERDAM");
    const std::string payload = e.payload();
    const std::string id = std::to_string(i % 10);
    return { NMEA::withChecksum("!AIVDM,2,1," + id + ",A," + payload.substr(0, 60) + ",0"),
        NMEA::withChecksum("!AIVDM,2,2," + id + ",A," + payload.substr(60) + "," + e.fillBits()) };
}

// The receiver's k-th sentence: RMC, GGA, GSA, VTG in turn, the own ship moving north-east.
std::string nmeaLine(int k)
{
    const int second = k / 4;
    const double lat = kOwn.y() + second * 0.00002;
    const double lon = kOwn.x() + second * 0.00002;
    char latText[32], lonText[32], time[16];
    std::snprintf(latText, sizeof latText, "%02d%07.4f", int(lat), (lat - int(lat)) * 60.0);
    const double west = -lon;
    std::snprintf(lonText, sizeof lonText, "%03d%07.4f", int(west), (west - int(west)) * 60.0);
    std::snprintf(time, sizeof time, "%02d%02d%02d", 12 + second / 3600, (second / 60) % 60, second % 60);
    switch (k % 4) {
    case 0:
        return NMEA::withChecksum(std::string("$GPRMC,") + time + ",A," + latText + ",N," + lonText
            + ",W,5.5,045.0,161226,,");
    case 1:
        return NMEA::withChecksum(std::string("$GPGGA,") + time + "," + latText + ",N," + lonText
            + ",W,1,08,1.0,10.0,M,20.0,M,,");
    case 2:
        return NMEA::withChecksum("$GPGSA,A,3,04,05,09,12,,,,,,,,,2.5,1.3,2.1");
    default:
        return NMEA::withChecksum("$GPVTG,045.0,T,046.0,M,005.5,N,010.2,K");
    }
}

// The held targets' first reports: a position and the static report of each.
std::vector<std::string> preloadLines(int targets)
{
    std::vector<std::string> out;
    for (int i = 0; i < targets; ++i) {
        out.push_back(positionLine(i, 0));
        for (std::string& line : staticLines(i))
            out.push_back(std::move(line));
    }
    return out;
}

// `seconds` of the stream over `targets` targets: every second 50 AIS sentences (one in ten a
// static report's part, the rest position reports going round the targets) and 20 NMEA,
// interleaved evenly.
std::vector<std::string> streamLines(int targets, int seconds)
{
    std::vector<std::string> out;
    int ais = 0, nmea = 0, target = 0;
    std::vector<std::string> pendingStatic;
    for (int s = 0; s < seconds; ++s)
        for (int slot = 0; slot < kAisPerSecond + kNmeaPerSecond; ++slot) {
            // 70 slots a second: slots 0, 3.5, 7, ... carry the NMEA.
            if (slot * kNmeaPerSecond / (kAisPerSecond + kNmeaPerSecond)
                != (slot + 1) * kNmeaPerSecond / (kAisPerSecond + kNmeaPerSecond)) {
                out.push_back(nmeaLine(nmea++));
                continue;
            }
            if (!pendingStatic.empty()) {
                out.push_back(pendingStatic.back());
                pendingStatic.pop_back();
            } else if (ais % 20 == 19) {
                std::vector<std::string> parts = staticLines(target % targets);
                pendingStatic = { parts[1], parts[0] };
                out.push_back(pendingStatic.back());
                pendingStatic.pop_back();
            } else {
                out.push_back(positionLine(target % targets, 1 + target / targets));
                ++target;
            }
            ++ais;
        }
    return out;
}

// The program's road as the main interface links it, a chart overlay showing the shared table.
struct Rig {
    GPSSettingsController gpsSettings;
    GPSController gps;
    AISSettingsController aisSettings;
    AISController ais;
    S57Controller projection;
    bench::CollectingOverlay overlay;
    QImage chart { 1920, 1080, QImage::Format_ARGB32_Premultiplied };
    bool paintChart = true;

    // `targets` held before the run (their reports handed in, the loop turned).
    explicit Rig(int targets, bool chartShown)
        : paintChart(chartShown)
    {
        AISModel::ais()->removeAll();
        gpsSettings.fillLists({});
        gpsSettings.getGPSSettingsSelection();
        gps.setGPSSettingsController(&gpsSettings);
        aisSettings.fillLists({});
        aisSettings.useGPSPortButton()->setChecked(true);
        aisSettings.getAISSettingsSelection();
        ais.setAISSettingsController(&aisSettings);
        GPSLinks links = gps.links();
        links.aisRawSentence = [this](std::string_view raw) { ais.setRawSentenceFromGPS(raw); };
        links.aisPlotPosition = [this](QPointF position) { ais.plotPosition(position); };
        links.setSog = [this](float knots) { ais.setSog(knots); };
        links.setCog = [this](float degrees) { ais.setCog(degrees); };
        gps.setLinks(std::move(links));
        ais.awakeFromNib();
        ais.aisShowUnderwayMenuItem()->setChecked(true);
        ais.aisShowStationaryMenuItem()->setChecked(true);
        ais.aisShowVesselNamesMenuItem()->setChecked(true);

        bench::setUpOverlayView(projection, overlay, kOwn, QSizeF(chart.width(), chart.height()));
        overlay.setTargetSource({ {}, [this](const AISPosition& p) { return ais.showPosition(p); },
            [this] { return ais.showVesselNames(); } });
        AISModel::ais()->setView(&overlay);

        for (const std::string& line : preloadLines(targets))
            gps.processRawSentence(line);
        for (int k = 0; k < 4; ++k)
            gps.processRawSentence(nmeaLine(k));
        settle();
    }
    ~Rig()
    {
        AISModel::ais()->setView(nullptr);
        ais.window()->hide();
        AISModel::ais()->removeAll();
    }

    // The chart container's display pass: what the overlay's requests invalidated.
    void paint()
    {
        if (paintChart && !overlay.dirty.isEmpty())
            bench::paintOverlay(chart, overlay, overlay.dirty);
        overlay.dirty = QRectF();
    }
    void turn()
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        MainQueue::drain();
        paint();
    }
    void settle()
    {
        const auto end = Clock::now() + 60ms;
        while (Clock::now() < end)
            turn();
    }
    void openWindow()
    {
        ais.window()->show();
        ais.window()->resize(720, 420);
    }
    // A click on a column's header, as the user's mouse gives it.
    void clickHeader(int column)
    {
        QHeaderView* header = ais.aisTableView()->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
            QMouseEvent event(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(header->viewport(), &event);
        }
    }
};

// The main thread's processor time while `lines` arrive from a reader thread at 70 a second,
// the loop waiting for events between them as in the program (so the idle refresh runs after
// each burst), the chart's display pass every 16 ms. Milliseconds.
double pacedMainThreadTime(Rig& rig, const std::vector<std::string>& lines)
{
    QTimer display;
    QObject::connect(&display, &QTimer::timeout, [&rig] { rig.paint(); });
    display.start(16);
    QEventLoop loop;
    std::thread feeder([&] {
        const auto start = Clock::now();
        const auto step = std::chrono::microseconds(1000000 / (kAisPerSecond + kNmeaPerSecond));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::this_thread::sleep_until(start + step * i);
            rig.gps.processRawSentence(lines[i]);
        }
        std::this_thread::sleep_for(100ms);
        MainQueue::async([&loop] { loop.quit(); });
    });
    timespec before {}, after {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    loop.exec();
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    feeder.join();
    MainQueue::drain();
    return (after.tv_sec - before.tv_sec) * 1e3 + (after.tv_nsec - before.tv_nsec) / 1e6;
}

std::map<std::string, double> pacedMicroseconds; // main-thread time a sentence, by case

void BM_PacedLoad(benchmark::State& state)
{
    Rig rig(kHeld, state.range(1) != 0);
    if (AISModel::ais()->count() < std::size_t(kHeld)) {
        state.SkipWithError("the reports did not make 300 targets");
        return;
    }
    if (state.range(0) != 0) {
        rig.openWindow();
        rig.settle();
    }
    const std::vector<std::string> lines = streamLines(kHeld, 4);
    bench::PaintCounter tablePaints;
    rig.ais.aisTableView()->viewport()->installEventFilter(&tablePaints);
    double ms = 0;
    for (auto _ : state) {
        ms = pacedMainThreadTime(rig, lines);
        state.SetIterationTime(ms / 1000.0);
    }
    rig.ais.aisTableView()->viewport()->removeEventFilter(&tablePaints);
    state.counters["table_paints_per_sentence"] = double(tablePaints.paints) / double(lines.size());
    const double perSentence = ms * 1000.0 / double(lines.size());
    state.counters["main_us_per_sentence"] = perSentence;
    state.counters["main_thread_pct"] = ms / (double(lines.size()) / (kAisPerSecond + kNmeaPerSecond)) / 10.0;
    pacedMicroseconds["window:" + std::to_string(state.range(0)) + "/chart:" + std::to_string(state.range(1))]
        = perSentence;
}
BENCHMARK(BM_PacedLoad)->ArgNames({ "window", "chart" })->ArgsProduct({ { 0, 1 }, { 0, 1 } })->UseManualTime()
    ->Iterations(1)->Unit(benchmark::kMillisecond);

std::map<int, double> gaps; // ms, by window case

void BM_StreamGap(benchmark::State& state)
{
    const int windowCase = int(state.range(0));
    Rig rig(kHeld, true);
    if (AISModel::ais()->count() < std::size_t(kHeld)) {
        state.SkipWithError("the reports did not make 300 targets");
        return;
    }
    const std::vector<std::string> lines = streamLines(kHeld, 4);
    if (windowCase == 1) {
        rig.openWindow();
        rig.settle();
    }
    QTimer display; // the chart's display passes
    QObject::connect(&display, &QTimer::timeout, [&rig] { rig.paint(); });
    display.start(16);
    double worst = 0;
    for (auto _ : state) {
        std::atomic<bool> fed { false };
        std::thread feeder;
        const double gap = bench::longestMainThreadGap(
            [&] {
                if (windowCase == 2) {
                    MainQueue::after(1000ms, [&rig] { rig.openWindow(); });
                    MainQueue::after(2000ms, [&rig] { rig.clickHeader(AISModel::DistanceColumn); });
                    MainQueue::after(2500ms, [&rig] { rig.clickHeader(AISModel::NameColumn); });
                }
                feeder = std::thread([&] {
                    const auto start = Clock::now();
                    const auto step = std::chrono::microseconds(1000000 / (kAisPerSecond + kNmeaPerSecond));
                    for (std::size_t i = 0; i < lines.size(); ++i) {
                        std::this_thread::sleep_until(start + step * i);
                        rig.gps.processRawSentence(lines[i]);
                    }
                    std::this_thread::sleep_until(start + 3000ms); // the window case's clicks are in
                    fed = true;
                });
            },
            [&] { return fed.load(); });
        feeder.join();
        worst = std::max(worst, gap);
        state.SetIterationTime(gap / 1000.0);
        if (windowCase == 2)
            rig.ais.window()->hide();
    }
    state.counters["longest_gap_ms"] = worst;
    state.counters["targets"] = double(AISModel::ais()->count());
    gaps[windowCase] = worst;
}
BENCHMARK(BM_StreamGap)->ArgName("window")->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_SentenceCost(benchmark::State& state)
{
    const int targets = int(state.range(0));
    Rig rig(targets, state.range(2) != 0);
    if (AISModel::ais()->count() < std::size_t(targets)) {
        state.SkipWithError("the reports did not make the targets");
        return;
    }
    if (state.range(1) != 0) {
        rig.openWindow();
        rig.settle();
    }
    const std::vector<std::string> lines = streamLines(targets, 6);
    for (auto _ : state)
        for (const std::string& line : lines) {
            rig.gps.processRawSentence(line);
            rig.turn();
        }
    state.SetItemsProcessed(std::int64_t(state.iterations() * lines.size()));
}
// The targets' first reports arriving (a receiver connected in a busy harbour): every one a new
// row sorted into the table, then its name from the static report (the chart not painted).
void BM_Arrival(benchmark::State& state)
{
    const int targets = int(state.range(0));
    const std::vector<std::string> lines = preloadLines(targets);
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<Rig>(0, false);
        if (state.range(1) != 0) {
            rig->openWindow();
            rig->settle();
        }
        state.ResumeTiming();
        for (const std::string& line : lines) {
            const auto start = Clock::now();
            rig->gps.processRawSentence(line);
            rig->turn();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        state.PauseTiming();
        const bool made = AISModel::ais()->count() >= std::size_t(targets);
        rig.reset();
        state.ResumeTiming();
        if (!made) {
            state.SkipWithError("the reports did not make the targets");
            break;
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * lines.size()));
    state.counters["longest_sentence_ms"] = longest;
}
BENCHMARK(BM_Arrival)->ArgNames({ "targets", "window" })->ArgsProduct({ { 30, 300 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SentenceCost)->ArgNames({ "targets", "window", "chart" })->ArgsProduct({ { 30, 300 }, { 0, 1 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond);

void BM_PaintPass(benchmark::State& state)
{
    const int targets = int(state.range(0));
    Rig rig(targets, true);
    AISModel* model = AISModel::ais();
    if (model->count() < std::size_t(targets)) {
        state.SkipWithError("the reports did not make the targets");
        return;
    }
    std::size_t next = 0;
    double area = 0, drawn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.overlay.dirty = QRectF();
        rig.overlay.setNeedsDisplayForAISPosition(model->aisPosition(qint64(next++ % model->count())));
        const QRectF dirty = rig.overlay.dirty;
        area += dirty.width() * dirty.height();
        const QRectF unset(0, 0, -1, -1);
        for (std::size_t i = 0; i < model->count(); ++i)
            model->aisPosition(qint64(i))->setHitRect(unset);
        state.ResumeTiming();
        bench::paintOverlay(rig.chart, rig.overlay, dirty);
        state.PauseTiming();
        for (std::size_t i = 0; i < model->count(); ++i)
            drawn += model->aisPosition(qint64(i))->hitRect() != unset;
        state.ResumeTiming();
    }
    state.counters["dirty_px"] = benchmark::Counter(area, benchmark::Counter::kAvgIterations);
    state.counters["targets_drawn"] = benchmark::Counter(drawn, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PaintPass)->ArgName("targets")->Arg(30)->Arg(300)->Unit(benchmark::kMicrosecond);

class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.counters.count("items_per_second"))
                microseconds_[run.benchmark_name()] = 1e6 / double(run.counters.at("items_per_second"));
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [name, us] : pacedMicroseconds)
            std::printf("paced stream, %s: main thread %.0f us a sentence (%.1f %% of a core)\n", name.c_str(), us,
                us * (kAisPerSecond + kNmeaPerSecond) / 1e4);
        for (const auto& [windowCase, ms] : gaps)
            std::printf("longest main-thread gap, window %s: %.1f ms (goal under 50 ms)\n",
                windowCase == 0 ? "closed (baseline)" : windowCase == 1 ? "open" : "opened during the stream, headers clicked",
                ms);
        const auto cost = [this](int targets, int window, int chart) {
            const std::string name = "BM_SentenceCost/targets:" + std::to_string(targets) + "/window:"
                + std::to_string(window) + "/chart:" + std::to_string(chart);
            const auto it = microseconds_.find(name);
            return it == microseconds_.end() ? -1.0 : it->second;
        };
        for (int chart = 0; chart <= 1; ++chart) {
            const double closed = cost(kHeld, 0, chart), open = cost(kHeld, 1, chart), few = cost(30, 1, chart);
            if (closed > 0 && open > 0)
                std::printf("chart %s: %.0f us a sentence with the window open, %.0f closed (ratio %.2f); "
                            "main thread at 70 sentences/s: %.1f %%\n",
                    chart ? "shown" : "hidden", open, closed, open / closed, open * 70.0 / 1e4);
            if (few > 0 && open > 0)
                std::printf("chart %s, window open: 300 targets against 30: ratio %.2f a sentence\n",
                    chart ? "shown" : "hidden", open / few);
        }
    }

private:
    std::map<std::string, double> microseconds_;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// The route list's search at 1,000 routes of 10 references over 10,000 waypoints: setMatch (one
// keystroke in the routes window's search field; the waypoint search runs once per text)
// beside the same rules with the waypoint search recomputed for every route, in the same run.
// The goal is under 20 ms a keystroke; the last lines say whether it was met and what the
// per-route form would cost.

#include "BenchRatio.h"

#include "navdata/Route.h"
#include "navdata/RoutesModel.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <unordered_set>

namespace {

using namespace marlix;

constexpr int kWaypoints = 10000;
constexpr int kRoutes = 1000;
constexpr int kLegs = 10;

const char* const kKeystrokes[] = {"h", "ha", "har", "harbour 12", "rt05", "moor", "zz"};

struct Lists {
    WaypointsModel waypoints;
    RoutesModel routes{&waypoints};
    Lists()
    {
        const char* places[] = {"Harbour", "Anchorage", "Buoy", "Reef", "Point", "Bay", "Cove", "Light"};
        for (int i = 0; i < kWaypoints; ++i) {
            auto w = Waypoint::waypoint();
            w->setName(QStringLiteral("%1 %2").arg(QLatin1String(places[i % 8])).arg(i));
            w->setDescription(i % 3 == 0 ? QStringLiteral("visitors' moorings %1").arg(i) : QString());
            w->setLatitude(50.0f + float(i) * 1e-4f);
            w->setLongitude(-4.0f - float(i) * 1e-4f);
            waypoints.ChartMarkersModel::add(w);
        }
        for (int r = 0; r < kRoutes; ++r) {
            auto route = Route::route();
            route->setName(QStringLiteral("RT%1").arg(r, 4, 10, QLatin1Char('0')));
            for (int k = 0; k < kLegs; ++k)
                route->addWaypointReference(WaypointReference::withWaypoint(
                    waypoints.waypoint(qsizetype((r * 7919 + k * 104729) % kWaypoints))));
            routes.add(route);
        }
    }
};

Lists& lists()
{
    static Lists* l = new Lists;
    return *l;
}

void BM_RoutesSetMatch(benchmark::State& state)
{
    RoutesModel& routes = lists().routes;
    for (auto _ : state) {
        for (const char* text : kKeystrokes)
            routes.setMatch(QString::fromLatin1(text));
        benchmark::DoNotOptimize(routes.countMatch());
    }
}
BENCHMARK(BM_RoutesSetMatch)->Unit(benchmark::kMillisecond);

// The same rules with the waypoint search made again for each route.
void BM_RoutesPerRouteSearch(benchmark::State& state)
{
    const WaypointsModel& waypoints = lists().waypoints;
    const RoutesModel& routes = lists().routes;
    for (auto _ : state) {
        for (const char* keystroke : kKeystrokes) {
            const QString text = QString::fromLatin1(keystroke);
            RoutesModel::Routes found;
            for (const auto& r : routes.routeArray()) {
                bool match = r->name().startsWith(text, Qt::CaseInsensitive)
                    || (text.size() >= 2 && r->name().contains(text, Qt::CaseInsensitive));
                if (!match) {
                    std::unordered_set<const Waypoint*> hits;
                    for (const auto& w : waypoints.waypointsThatMatch(text))
                        hits.insert(w.get());
                    for (const auto& ref : r->waypointReferenceArray())
                        match = match || hits.count(ref->waypoint().get()) != 0;
                }
                if (match)
                    found.push_back(r);
            }
            benchmark::DoNotOptimize(found.data());
        }
    }
}
BENCHMARK(BM_RoutesPerRouteSearch)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    const double keystrokes = double(std::size(kKeystrokes));
    const auto ours = reporter.times.find("BM_RoutesSetMatch");
    const auto base = reporter.times.find("BM_RoutesPerRouteSearch/iterations:1");
    if (ours != reporter.times.end()) {
        // Adjusted real time is in the benchmark's unit (ms) for all keystrokes of one iteration.
        const double perKeystroke = ours->second / keystrokes;
        std::printf("route setMatch over %d routes and %d waypoints: %.2f ms a keystroke (goal < 20 ms: %s)\n",
                    kRoutes, kWaypoints, perKeystroke, perKeystroke < 20.0 ? "met" : "NOT met");
    }
    if (ours != reporter.times.end() && base != reporter.times.end() && ours->second > 0.0)
        std::printf("per-route waypoint search: %.2f ms a keystroke, %.0f times the once-per-text search\n",
                    base->second / keystrokes, base->second / ours->second);
    else
        std::printf("per-route ratio: not measured\n");
    return 0;
}

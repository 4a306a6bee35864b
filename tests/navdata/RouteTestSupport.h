#pragma once
// Shared pieces of the route tests: preferences with only what the goto and the route
// controller read, waypoints made in a list, GeodSolve on the program's sphere
// (GeodSolve -e 6366707.02 0: one arc-minute of a great circle is one nautical mile), and a
// chart view that records the route list's requests.

#include "support/FakePreferences.h"
#include "navdata/ChartMarkerView.h"
#include "navdata/Route.h"
#include "navdata/RouteChartView.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointsModel.h"
#include "platform/Process.h"

#include <QColor>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace marlix::test {

// No arrival until a test sets its distance; a cross-track limit of 1 NM.
struct RoutePreferences : FakePreferences {
    RoutePreferences()
    {
        approach = 0.0f;
        crossTrackLimit = 1.0f;
    }
};

// Every request of the route list, as "reset" or "route <name> <waypoint name or ->".
class RecordingRouteView : public ChartMarkerView, public RouteChartView {
public:
    std::vector<std::string> calls;
    void setNeedsDisplayForRoute(const Route* route, const Waypoint* waypoint) override
    {
        calls.push_back("route " + route->name().toStdString() + " "
                        + (waypoint ? waypoint->name().toStdString() : std::string("-")));
    }
    void buildRoutePath(const Route* route) override
    {
        calls.push_back(route ? "path" : "reset");
    }
};

inline std::shared_ptr<Waypoint> addWaypoint(WaypointsModel& list, const QString& name, double lon, double lat)
{
    auto w = Waypoint::waypoint();
    w->setName(name);
    w->setPositionOnGPS(QPointF(lon, lat));
    list.add(w, false);
    return w;
}

inline bool ciRun()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// GeodSolve -i on the program's sphere: for each (lon1, lat1, lon2, lat2), azi1 (degrees, [0, 360)) and
// s12 (nautical miles). Empty when GeodSolve could not run.
struct Inverse {
    double azimuth;
    double nm;
};
inline std::vector<Inverse> geodInverse(const std::vector<std::array<double, 4>>& legs)
{
    QByteArray input;
    for (const auto& l : legs)
        input += QByteArray::number(l[1], 'f', 12) + ' ' + QByteArray::number(l[0], 'f', 12) + ' '
            + QByteArray::number(l[3], 'f', 12) + ' ' + QByteArray::number(l[2], 'f', 12) + '\n';
    const ProcessResult r = Process::run(QStringLiteral("GeodSolve"),
        {QStringLiteral("-i"), QStringLiteral("-e"), QStringLiteral("6366707.02"), QStringLiteral("0"),
            QStringLiteral("-p"), QStringLiteral("12")},
        ProcessOptions{input, 30000});
    std::vector<Inverse> out;
    if (!r.started || r.timedOut || r.exitCode != 0)
        return out;
    for (const QByteArray& line : r.output.trimmed().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 3) {
            const double azimuth = f[0].toDouble(); // (-180, 180]
            out.push_back({azimuth < 0 ? azimuth + 360.0 : azimuth, f[2].toDouble() / 1852.0});
        }
    }
    return out;
}

} // namespace marlix::test

#define REQUIRE_GEODSOLVE()                                                      \
    if (QStandardPaths::findExecutable(QStringLiteral("GeodSolve")).isEmpty()) { \
        if (marlix::test::ciRun())                                               \
            FAIL() << "GeodSolve (geographiclib-tools) missing";                 \
        GTEST_SKIP() << "GeodSolve (geographiclib-tools) not installed";         \
    }

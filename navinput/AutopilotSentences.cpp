/*
 * Turns a snapshot of the ship and its goto, or a route, into the NMEA sentences for an autopilot.
 * follow brings the snapshot up to a new fix and works out the goto figures again; forGoto then
 * formats what the snapshot holds, working out only the bearing from the start and the magnetic
 * bearings itself. The texts are returned without checksum or line end.
 */
#include "navinput/AutopilotSentences.h"

#include "core/NavMath.h"
#include "navinput/devices/GPSTransfer.h"
#include "navinput/nmea/NMEA.h"
#include "platform/Format.h"

#include <cmath>

namespace marlix {

namespace {

// The NMEA texts of one position: latitude, N/S, longitude, E/W.
struct PositionText {
    std::string lat;
    char ns;
    std::string lon;
    char ew;
};

PositionText positionText(QPointF position)
{
    // Single precision, as the waypoint keeps it and the receivers' own sentences carry it.
    const float lat = static_cast<float>(position.y());
    const float lon = static_cast<float>(position.x());
    // The sign picks the hemisphere letter: a latitude of -33.5 gives S, and zero counts as N or
    // E.
    return {
        GPSTransfer::stringFromPosition(0, lat).toStdString(),
        lat < 0 ? 'S' : 'N',
        GPSTransfer::stringFromPosition(1, lon).toStdString(),
        lon < 0 ? 'W' : 'E',
    };
}

bool knownValue(float value)
{
    // -1000 marks a missing speed or course. A float holds it exactly, so plain equality is
    // enough.
    return value != -1000.0f;
}

std::string utcText(std::chrono::system_clock::time_point now)
{
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
    // Taking off the whole days since the epoch leaves the time of day. Fractions are cut, not
    // rounded: 13:05:09.8 becomes 130509.
    const std::chrono::hh_mm_ss<std::chrono::seconds> t(seconds - std::chrono::floor<std::chrono::days>(seconds));
    return format("%02d%02d%02d", int(t.hours().count()), int(t.minutes().count()), int(t.seconds().count()));
}

} // namespace

std::string AutopilotSentences::name(const QString& text)
{
    // Kept in a local because the view handed to NMEA::name points into its bytes.
    const QByteArray utf8 = text.toUtf8();
    return NMEA::name(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// A fix without speed or course leaves the earlier values in place, but its position is taken even
// when unknown. Without a goto, or with the ship or target position unknown, the goto figures and
// the arrival flag stay as they were.
void AutopilotSentences::follow(AutopilotSnapshot& s, const AutopilotSnapshot::Fix& fix)
{
    s.position = fix.position;
    if (fix.sog)
        s.sog = *fix.sog;
    if (fix.cog)
        s.cog = *fix.cog;
    if (!s.gotoWaypoint || !isKnown(fix.position) || !isKnown(s.gotoWaypoint->position))
        return;
    AutopilotSnapshot::Goto& g = *s.gotoWaypoint;
    const NavPoint here { fix.position.x(), fix.position.y() };
    const NavPoint target { g.position.x(), g.position.y() };
    const std::optional<NavPoint> start
        = isKnown(g.start) ? std::optional<NavPoint>(NavPoint { g.start.x(), g.start.y() }) : std::nullopt;
    const GotoFigures f = NavMath::gotoFigures(here, target, start, s.cog, s.sog);
    // The arrival field goes out beside these figures: it is their fix's answer, not the one
    // the main thread gave for the fix before.
    g.arrival = !g.fromGPS && NavMath::arrived(here, target, start, g.approach);
    // A figure that could not be worked out becomes 0, so none is left over from the fix before.
    s.crossTrack = f.crossTrack.value_or(0.0f);
    s.distance = f.distance.value_or(0.0f);
    s.bearing = f.bearing.value_or(0.0f);
    s.vmg = f.vmg.value_or(0.0f);
}

std::vector<std::string> AutopilotSentences::placeholders()
{
    return { "$GPRMB,A,,,,,,,,,,,,V", "$GPAPB,A,A,,,,,,,,,,,," };
}

std::vector<std::string> AutopilotSentences::forGoto(const AutopilotSnapshot& s,
    std::chrono::system_clock::time_point now)
{
    if (!s.gotoWaypoint)
        return {};
    const AutopilotSnapshot::Goto& g = *s.gotoWaypoint;
    // Stricter than follow, which accepts an unknown start: the bearing from start to target below
    // needs both ends.
    if (g.fromGPS || !isKnown(g.position) || !isKnown(g.start))
        return {};

    const std::string utc = utcText(now);
    const PositionText p = positionText(g.position);
    const std::string dest = name(g.name);
    const std::string orig = name(g.origin);
    // The sentences carry the cross-track error as a size and a letter: -0.25 goes out as 0.250,R
    // and 0.25 as 0.250,L.
    const double xte = std::fabs(double(s.crossTrack));
    const char dir = s.crossTrack < 0 ? 'R' : 'L';
    // This bearing runs from the start of the leg and stays the same while the ship moves; btw is
    // the bearing from the ship, renewed by follow.
    const double obear = NavMath::bearingFromPoint(NavPoint { g.start.x(), g.start.y() },
        NavPoint { g.position.x(), g.position.y() });
    const double btw = s.bearing;
    const double dtw = s.distance;
    const auto mag = [&s](double bearing) { return double(NavMath::magneticBearing(bearing, s.variation)); };
    const char arr = g.arrival ? 'A' : 'V';

    std::vector<std::string> out;
    out.push_back(format("$GPXTE,A,A,%.3f,%c,N", xte, dir));
    // Left out unless both values are known, else the -1000 mark would go out as a real speed or
    // course.
    if (knownValue(s.sog) && knownValue(s.cog))
        out.push_back(format("$GPVTG,%05.1f,T,%05.1f,M,%.1f,N,%.1f,K", double(s.cog), mag(s.cog), double(s.sog),
            double(s.sog * kKnotsToKilometresPerHour)));
    out.push_back(format("$GPBOD,%05.1f,T,%05.1f,M,%s,%s", obear, mag(obear), dest.c_str(), orig.c_str()));
    out.push_back(format("$GPWPL,%s,%c,%s,%c,%s", p.lat.c_str(), p.ns, p.lon.c_str(), p.ew, dest.c_str()));
    out.push_back(format("$GPBWC,%s,%s,%c,%s,%c,%05.1f,T,%05.1f,M,%.2f,N,%s", utc.c_str(), p.lat.c_str(), p.ns,
        p.lon.c_str(), p.ew, btw, mag(btw), dtw, dest.c_str()));
    out.push_back(format("$GPRMB,A,%.3f,%c,%s,%s,%s,%c,%s,%c,%.2f,%05.1f,%.1f,%c", xte, dir, orig.c_str(),
        dest.c_str(), p.lat.c_str(), p.ns, p.lon.c_str(), p.ew, dtw, btw, double(s.vmg), arr));
    // The ship's bearing to the target stands twice, as the present bearing and as the heading to
    // steer.
    out.push_back(format("$GPAPB,A,A,%.3f,%c,N,%c,V,%05.1f,T,%s,%05.1f,T,%05.1f,T", xte, dir, arr, obear,
        dest.c_str(), btw, btw));
    out.push_back(format("$PSILTBS,%.2f,N", double(s.tack1Speed)));
    return out;
}

std::vector<std::string> AutopilotSentences::forRoute(const AutopilotSnapshot::Route& route)
{
    std::vector<std::string> out;
    if (route.points.empty())
        return out;
    for (const AutopilotSnapshot::RoutePoint& point : route.points) {
        // A point without a position gets no waypoint sentence, though its name still takes its
        // place in the route sentences below.
        if (!isKnown(point.position))
            continue;
        const PositionText p = positionText(point.position);
        out.push_back(format("$GPWPL,%s,%c,%s,%c,%s", p.lat.c_str(), p.ns, p.lon.c_str(), p.ew,
            name(point.name).c_str()));
    }
    // Rounds up, so a last, partly filled sentence is counted. If kNamesPerRoute were 4, nine
    // points would give (9 + 3) / 4 = 3 sentences, holding 4, 4 and 1 names.
    const std::size_t total = (route.points.size() + kNamesPerRoute - 1) / kNamesPerRoute;
    const std::string routeName = name(route.name);
    std::string names;
    std::size_t inSentence = 0;
    std::size_t number = 0;
    for (std::size_t i = 0; i < route.points.size(); ++i) {
        if (inSentence > 0)
            names += ',';
        names += name(route.points[i].name);
        ++inSentence;
        // The last point closes its sentence even when it is not full, so number ends equal to
        // total.
        if (inSentence == kNamesPerRoute || i + 1 == route.points.size()) {
            ++number;
            out.push_back(format("$GPRTE,%zu,%zu,c,%s,%s", total, number, routeName.c_str(), names.c_str()));
            names.clear();
            inSentence = 0;
        }
    }
    return out;
}

} // namespace marlix

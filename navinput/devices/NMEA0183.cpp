/*
 * Uploads waypoints and a route as text sentences over a port that each upload opens and closes
 * itself. Both uploads turn their source into a list of optional waypoint fields and hand it to
 * sendSelectedWaypoints, which needs the port already open. A route sends its waypoints first and
 * then one sentence that lists them by name; both steps use the same formattedName, so the names
 * agree.
 */
#include "navinput/devices/NMEA0183.h"

#include "core/OldSettings.h"

#include <QThread>

#include <cstdio>
#include <string>

namespace marlix {

namespace {

std::string latin1(const QString& text) { return text.toLatin1().toStdString(); }

} // namespace

NMEA0183::NMEA0183()
    : skipFormattingWaypointNames_(OldSettings::boolItem(kSkipFormattingKey, false))
{
}

NMEA0183::~NMEA0183() = default;

QString NMEA0183::formattedName(const QString& name, int length, bool pad) const
{
    if (!skipFormattingWaypointNames_)
        return GPSTransfer::formattedName(name, length, pad);
    // A "*" would pass for the checksum mark (the sentence would go out without checksum and
    // line end), a "," would add a field, "$", "!" and line ends would start another sentence;
    // and the sentence is written as Latin-1. Those characters become "-"; the rest stays.
    QString out = name;
    // Replacement is one for one and neither length nor pad applies on this path: "A,B*1" becomes
    // "A-B-1", and a name longer than six characters stays long.
    for (QChar& c : out)
        if (c == u'*' || c == u',' || c == u'$' || c == u'!' || c.unicode() < 0x20 || c.unicode() > 0xFF)
            c = u'-';
    return out;
}

bool NMEA0183::sendSelectedWaypoints(const std::vector<std::optional<WaypointFields>>& waypoints)
{
    qsizetype written = 0;
    for (const std::optional<WaypointFields>& w : waypoints) {
        if (!w)
            continue;
        const std::optional<std::string> position = sentencePosition(w->position);
        const QString name = formattedName(w->name, 6, false);
        // A waypoint that cannot be written is passed over without failing the upload, but a list
        // that holds no other kind returns false, since nothing was written.
        if (!position || name.isEmpty())
            continue;
        const std::string sentence = "$GPWPL," + *position + ',' + latin1(name);
        if (!sendNMEACommand(sentence))
            return false;
        stepProgress(written, name);
        ++written;
        QThread::msleep(static_cast<unsigned long>(waypointPause_.count()));
    }
    return written > 0;
}

bool NMEA0183::sendWaypoints()
{
    if (!openDevicePort(true, false))
        return false;
    startProgress(count());
    const bool ok = sendSelectedWaypoints(matchListFields());
    closeDevicePort();
    return ok;
}

bool NMEA0183::sendRoute(const Route* route, const QString& number)
{
    if (!openDevicePort(true, false))
        return false;
    const std::vector<std::optional<WaypointFields>> points = routeFields(route);
    startProgress(qsizetype(points.size()));
    bool ok = sendSelectedWaypoints(points);
    if (ok) {
        std::string names;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const QString name = points[i] ? formattedName(points[i]->name, 6, false) : QString();
            if (name.isEmpty())
                continue;
            names += latin1(name);
            if (i + 1 < points.size())
                names += ',';
        }
        char head[48];
        // The route number takes at least two digits: "3" gives "$GPRTE,1,1,c,03,", and text that
        // is not a number gives 00.
        std::snprintf(head, sizeof head, "$GPRTE,1,1,c,%02d,", number.toInt());
        ok = sendNMEACommandWithOutCheckSum(head + names);
    }
    closeDevicePort();
    return ok;
}

} // namespace marlix

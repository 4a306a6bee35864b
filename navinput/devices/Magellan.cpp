/*
 * Exchanges waypoints, tracks and routes with a unit through $PMGN sentences on a serial port. A
 * transfer calls begin(), which opens the port, reads the version and sends HANDON, then exchanges
 * its sentences and calls end(), which sends HANDOFF and closes the port. getResponse() is the
 * common reader: it delivers records and stores the version text itself, and returns the line's
 * code, by which the callers decide how to go on. delivered_ and tracksBefore_ carry the counts it
 * needs for progress and track dates.
 */
#include "navinput/devices/Magellan.h"

#include "navinput/devices/WaitBound.h"
#include "navinput/nmea/NMEA.h"
#include "navinput/serial/Serial.h"

#include <QApplication>
#include <QThread>
#include <QTimeZone>

#include <cstdio>

namespace marlix {

namespace {

constexpr std::size_t kLineLength = 256;

std::string latin1(const QString& text) { return text.toLatin1().toStdString(); }

QString fromUnit(const std::string& text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

} // namespace

Magellan::Magellan() = default;
Magellan::~Magellan() = default;

QString Magellan::formattedDescription(const QString& text, int length, bool) const
{
    // The base's rules without its padding: the name rules give the same characters unpadded,
    // with "-" where the description has a blank.
    QString out = formattedName(text, length, false);
    out.replace(u'-', u' ');
    return out;
}

bool Magellan::sendSentence(const std::string& sentence) { return sendNMEACommand(sentence); }

// Gives kMagellanNothing without a port or a line, and then leaves the checksum untouched. A
// record whose position is unreadable or out of range is not delivered, but its code is still
// returned, so download() acknowledges it and the transfer goes on.
int Magellan::getResponse(unsigned* checksum)
{
    if (!serialPort())
        return kMagellanNothing;
    const std::optional<std::string> line = serialPort()->readPortUntilChar('\n', kLineLength);
    if (!line || line->empty())
        return kMagellanNothing;
    const MagellanLine answer = readMagellanLine(*line);
    if (checksum)
        *checksum = answer.checksum;
    switch (answer.code) {
    case kMagellanWaypoint: {
        float latitude = 0, longitude = 0;
        // The bounds are strict: exactly ±180 or ±90 is refused.
        if (magellanPosition(answer.body, latitude, longitude) && longitude > -180 && longitude < 180
            && latitude > -90 && latitude < 90) {
            const QString name = fromUnit(NMEA::field(answer.body, 7));
            deliverReceivedWaypoint(name, QPointF(longitude, latitude), fromUnit(NMEA::field(answer.body, 8)));
            // Progress counts from 0, so the old value is passed and the increment follows.
            stepProgress(delivered_++, name);
        }
        break;
    }
    case kMagellanTrack: {
        float latitude = 0, longitude = 0;
        if (magellanPosition(answer.body, latitude, longitude) && longitude > -180 && longitude < 180
            && latitude > -90 && latitude < 90) {
            // The sentence's own time is not read: the points are dated backwards from
            // 1970 + 99999 s in the order they come, so the list keeps the unit's order.
            const qsizetype n = tracksBefore_ + delivered_;
            const QDateTime date = QDateTime::fromSecsSinceEpoch(99999 - n, QTimeZone::utc());
            createTrackFromGPS(date, QPointF(longitude, latitude), kMissing, kMissing, kMissing, kMissing, kMissing,
                               kMissing, kMissing, kMissing, 0);
            ++delivered_;
            stepProgress(delivered_ - 1, QString::number(n + 1));
        }
        break;
    }
    case kMagellanVersion:
        statusString_ = fromUnit(NMEA::field(answer.body, 3)) + QStringLiteral(" - ") +
                        fromUnit(NMEA::field(answer.body, 2));
        // The pause leaves the version on show; without an indicator nothing waits.
        if (hasProgressIndicator()) {
            stepProgress(0, statusString_);
            QThread::msleep(static_cast<unsigned long>(versionPause_.count()));
        }
        break;
    default:
        break;
    }
    return answer.code;
}

// Other lines are passed over within the WaitBound, and a few acknowledgements are tolerated; a
// different answer, or none, ends the wait with false.
bool Magellan::getVersion()
{
    if (!sendSentence("$PMGNCMD,VERSION"))
        return false;
    int acknowledgements = 0;
    WaitBound bound;
    for (;;) {
        const int code = getResponse();
        if (code == kMagellanVersion)
            return true;
        if (code == kMagellanOther) {
            if (!bound.passOver())
                return false;
            continue;
        }
        // Counted before the comparison, so exactly kVersionAcknowledgements of them pass and the
        // next one fails.
        if (code == kMagellanChecksum && ++acknowledgements <= kVersionAcknowledgements)
            continue;
        return false;
    }
}

// After false the callers return without end(), so a failure past the opening closes the port
// here.
bool Magellan::begin()
{
    handedOn_ = false;
    delivered_ = 0;
    if (!openDevicePort(true, false))
        return false;
    // HANDON goes out only once the unit has answered the version request.
    if (!getVersion() || !sendSentence("$PMGNCMD,HANDON")) {
        closeDevicePort();
        return false;
    }
    handedOn_ = true;
    return true;
}

void Magellan::end()
{
    // Sent only if HANDON went out, and before closing, since it needs the open port.
    if (handedOn_)
        sendSentence("$PMGNCMD,HANDOFF");
    handedOn_ = false;
    closeDevicePort();
}

// Sends the request, then acknowledges each record with its own checksum until the unit's end
// sentence, which is acknowledged too. True only if that end came and its acknowledgement went
// out; silence or an unexpected code gives false, and records delivered so far stay delivered.
bool Magellan::download(const char* request, bool tracks)
{
    startProgress(0);
    if (!sendSentence(request))
        return false;
    const auto isRecord = [tracks](int code) {
        return tracks ? code == kMagellanTrack : (code == kMagellanWaypoint || code == kMagellanRoute);
    };
    const auto keepsGoing = [&](int code) {
        return isRecord(code) || code == kMagellanChecksum || code == kMagellanOther;
    };
    int code = getResponse(); // the unit's acknowledgement of the request, not answered
    WaitBound bound;
    while (keepsGoing(code)) {
        unsigned checksum = 0;
        code = getResponse(&checksum);
        if (isRecord(code) || code == kMagellanEnd) {
            // A record renews the bound, so it limits only a run of other lines and not the length
            // of the whole transfer.
            bound.restart();
            char ack[24];
            // Two hexadecimal digits with a leading zero: a checksum of 5 is answered with
            // $PMGNCSM,05.
            std::snprintf(ack, sizeof ack, "$PMGNCSM,%02X", checksum & 0xFF);
            if (!sendSentence(ack))
                return false;
            if (code == kMagellanEnd)
                return true;
        } else if (keepsGoing(code) && !bound.passOver()) {
            return false;
        }
    }
    return false;
}

bool Magellan::receiveWaypoints()
{
    if (!begin())
        return false;
    const bool ok = download("$PMGNCMD,WAYPOINT", false);
    end();
    return ok;
}

bool Magellan::receiveTracks()
{
    if (!begin())
        return false;
    // Has to be taken before the download, because getResponse() dates each point from it.
    tracksBefore_ = trackCount();
    const bool ok = download("$PMGNCMD,TRACK", true);
    // Done after a failed download as well, since points may have arrived before the failure.
    sortTracks();
    end();
    return ok;
}

// Sends one waypoint at a time and waits for its answer before the next. Entries that are empty,
// have no usable position or have an empty fitted name are skipped; one acknowledged waypoint is
// enough for true.
bool Magellan::sendSelectedWaypoints(const std::vector<std::optional<WaypointFields>>& waypoints)
{
    qsizetype acknowledged = 0;
    for (const std::optional<WaypointFields>& w : waypoints) {
        if (!w)
            continue;
        const std::optional<std::string> position = sentencePosition(w->position);
        const QString name = formattedName(w->name, 6, false);
        if (!position || name.isEmpty())
            continue;
        const std::string sentence = "$PMGNWPL," + *position + ",0,F," +
                                     latin1(name) + ',' + latin1(formattedDescription(w->description, 20, false)) +
                                     ",a";
        if (!sendSentence(sentence))
            continue;
        WaitBound bound;
        int code = getResponse();
        // When the bound runs out, the code is still kMagellanOther and the waypoint counts as not
        // acknowledged.
        while (code == kMagellanOther && bound.passOver())
            code = getResponse();
        if (code == kMagellanChecksum) {
            stepProgress(acknowledged, name);
            ++acknowledged;
        }
    }
    return acknowledged > 0;
}

bool Magellan::sendWaypoints()
{
    if (!begin())
        return false;
    startProgress(count());
    const bool ok = sendSelectedWaypoints(matchListFields());
    end();
    return ok;
}

bool Magellan::sendRoute(const Route* route, const QString& number)
{
    if (!begin())
        return false;
    const std::vector<std::optional<WaypointFields>> points = routeFields(route);
    const qsizetype n = qsizetype(points.size());
    startProgress(n + 1);
    // The waypoints go first because the route sentences carry only their names. A route without
    // points ends here with false.
    bool ok = sendSelectedWaypoints(points) && n > 0;
    if (ok) {
        // Fits names exactly as sendSelectedWaypoints() does, so that both agree. An index past
        // the end gives an empty name, which leaves the last point of an odd route without a
        // partner.
        const auto nameOf = [&](qsizetype i) {
            return i < n && points[std::size_t(i)] ? formattedName(points[std::size_t(i)]->name, 6, false) : QString();
        };
        // Two names to a sentence, rounded up: 5 points need 3 sentences, numbered 1, 2 and 3 for
        // i = 0, 2 and 4.
        const unsigned messages = unsigned((n + 1) / 2);
        bool anyAcknowledged = false;
        for (qsizetype i = 0; i < n; i += 2) {
            const QString first = nameOf(i);
            bool acknowledged = false;
            if (!first.isEmpty()) {
                char head[64];
                std::snprintf(head, sizeof head, "$PMGNRTE,%u,%u,c,", messages, unsigned(i / 2 + 1));
                std::string sentence = head + latin1(number) + ',' + latin1(first);
                const QString second = nameOf(i + 1);
                if (!second.isEmpty())
                    sentence += ',' + latin1(second);
                if (sendSentence(sentence)) {
                    WaitBound bound;
                    int code = getResponse();
                    while (code == kMagellanOther && bound.passOver())
                        code = getResponse();
                    acknowledged = code == kMagellanChecksum || code == kMagellanUnable;
                }
            }
            if (acknowledged) {
                anyAcknowledged = true;
                stepProgress(i + 1, first);
            } else if (!anyAcknowledged) {
                // Until a sentence has been acknowledged, a failure ends the loop; after that, a
                // failed one is passed over and the result stays true.
                break;
            }
        }
        ok = anyAcknowledged;
    }
    end();
    return ok;
}

// Asks only for the version, without HANDON, on a port of its own. The text is cleared first, so a
// unit that does not answer gives an empty one.
QString Magellan::ident()
{
    statusString_.clear();
    handedOn_ = false;
    auto port = std::make_shared<Serial>();
    if (!port->openPort(portString(), rateString(), true, false))
        return {};
    // getVersion() talks through serialPort(), so the port must be set before the call.
    setPort(port, portString(), rateString());
    (void)getVersion();
    closeDevicePort();
    return statusString_;
}

} // namespace marlix

/*
 * Moves waypoints to and from a Furuno unit over a port opened and closed around each transfer.
 * Sending walks the match list, writes one sentence per usable waypoint and ends the batch with
 * the transfer-end sentence. Receiving loops over lines classified by readFurunoLine and hands
 * waypoints on as they come, so those already delivered stay delivered when the download ends in
 * failure.
 */
#include "navinput/devices/Furuno.h"

#include "core/Alert.h"
#include "navinput/devices/DeviceLines.h"
#include "navinput/devices/WaitBound.h"
#include "navinput/serial/Serial.h"

#include <optional>
#include <string>

namespace marlix {

namespace {

constexpr std::size_t kLineLength = 256;

std::string latin1(const QString& text) { return text.toLatin1().toStdString(); }

QString fromUnit(const std::string& text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

} // namespace

Furuno::Furuno() = default;
Furuno::~Furuno() = default;

bool Furuno::sendWaypoints()
{
    Alert::showMessageWithKey(QStringLiteral("NSStartUpload"));
    if (!openDevicePort(true, false))
        return false;
    startProgress(count());
    qsizetype written = 0;
    for (const std::optional<WaypointFields>& w : matchListFields()) {
        if (!w)
            continue;
        const std::optional<std::string> position = sentencePosition(w->position);
        const QString name = formattedName(w->name, 6, false);
        if (!position || name.isEmpty())
            continue;
        const QString comment = formattedName(w->description, 12, false);
        // Name "Buoy 1" and description "Reef" give ",BUOY-1,Y,@9REEF,A,,,," after the position.
        // readFurunoLine finds the name in field 6 and drops the "@9" again.
        const std::string sentence = "$PFEC,GPwpl," + *position + ',' + latin1(name) + ",Y,@9" + latin1(comment) + ",A,,,,";
        if (!sendNMEACommandWithOutCheckSum(sentence))
            continue;
        stepProgress(written, name);
        ++written;
    }
    // Skipped or failed waypoints do not stop the rest; one success is enough for the end sentence
    // and for returning true.
    if (written > 0)
        sendNMEACommandWithOutCheckSum("$PFEC,GPxfr,CTL,E");
    closeDevicePort();
    return written > 0;
}

bool Furuno::receiveWaypoints()
{
    Alert::showMessageWithKey(QStringLiteral("NSStartDownload"));
    if (!openDevicePort(true, false))
        return false;
    const bool ok = readWaypoints();
    closeDevicePort();
    return ok;
}

bool Furuno::readWaypoints()
{
    if (!serialPort())
        return false;
    startProgress(0);
    qsizetype delivered = 0;
    int others = 0;
    bool ok = false;
    WaitBound bound;
    for (;;) {
        const std::optional<std::string> line = serialPort()->readPortUntilChar('\n', kLineLength);
        if (!line || line->empty())
            break;
        const FurunoLine read = readFurunoLine(*line);
        if (read.kind == FurunoKind::end) {
            ok = true;
            break;
        }
        if (read.kind == FurunoKind::waypoint) {
            // A waypoint sentence shows that the unit is still sending, so the bound restarts even
            // when the position is refused below.
            bound.restart();
            if (read.hasPosition && read.longitude > -180 && read.longitude < 180 && read.latitude > -90
                && read.latitude < 90) {
                const QString name = fromUnit(read.name);
                deliverReceivedWaypoint(name, QPointF(read.longitude, read.latitude), fromUnit(read.description));
                stepProgress(delivered++, name);
            }
            continue;
        }
        // Waypoints do not reset others: the 102nd other sentence of the whole download ends it.
        // Attribute lines and lines without "$" go to passOver() instead.
        if (read.kind == FurunoKind::other) {
            if (++others > kOtherSentences || bound.expired())
                break;
        } else if (!bound.passOver()) {
            break;
        }
    }
    return ok;
}

} // namespace marlix

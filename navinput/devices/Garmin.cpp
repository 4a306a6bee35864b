/*
 * Exchanges waypoints, routes and track logs with a Garmin unit as framed packets on a serial
 * port. An operation opens the port with beginTransfer(), identifies the unit with getIdent(),
 * then moves a record count, the records and a completion packet, and closes with endTransfer().
 * The flags getIdent() sets choose the record formats, so identification has to come before the
 * first record. Packets go out through sendCommand() and come in through getResponse(); received
 * records are decoded, tested for a usable position and handed to the delegate by the base class.
 * initialize() stands apart: it writes NMEA sentences to a port that is already open.
 */
#include "navinput/devices/Garmin.h"

#include "core/Alert.h"
#include "core/NoPosition.h"
#include "navinput/devices/GarminFrame.h"
#include "navinput/serial/Serial.h"

#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace marlix {

using namespace garmin;

namespace {

// The braces build the string from a list of characters, so the result is two bytes long even when
// the second is zero; built from a C string it would end at that zero.
std::string twoBytes(std::uint8_t first, std::uint8_t second = 0)
{
    return std::string { char(first), char(second) };
}

} // namespace

Garmin::Garmin() = default;
Garmin::~Garmin() = default;

// The first flag set wins: a unit that reports both D108 and D109 is served with D108. With none
// of the four set the answer is D100.
garmin::WaypointFormat Garmin::waypointFormat() const
{
    if (usesD108WaypointType_)
        return WaypointFormat::d108;
    if (usesD109WaypointType_)
        return WaypointFormat::d109;
    if (usesD110WaypointType_)
        return WaypointFormat::d110;
    if (usesD150WaypointType_)
        return WaypointFormat::d150;
    return WaypointFormat::d100;
}

// D301 goes before D302 when a unit reports both; with neither, points are read as D300.
garmin::TrackFormat Garmin::trackFormat() const
{
    if (usesD301TrackType_)
        return TrackFormat::d301;
    if (usesD302TrackType_)
        return TrackFormat::d302;
    return TrackFormat::d300;
}

// The given rate counts only for a port that is already open. A transfer that opens its own port
// later does so at 9600, whatever rate the settings hold.
void Garmin::setPort(std::shared_ptr<Serial> port, const QString& portName, const QString& rate)
{
    // Read before the next line moves the port away; after the move the pointer would be null.
    const bool open = port && port->isOpen();
    GPSTransfer::setPort(std::move(port), portName, open ? rate : QStringLiteral("9600"));
}

// A byteTimeout of zero leaves the port's own read timeout, and an identPause of zero skips the
// pause in getIdent(). The waitBound limits one whole getResponse() call, so it must be above zero
// for an answer to be read at all.
void Garmin::setLinkTimes(std::chrono::milliseconds byteTimeout, std::chrono::milliseconds waitBound,
                          std::chrono::milliseconds identPause)
{
    byteTimeout_ = byteTimeout;
    waitBound_ = waitBound;
    identPause_ = identPause;
}

bool Garmin::initialize()
{
    // The rate becomes the code near the end of the first sentence: "19200" gives "...,A,5,1,1,1",
    // "9600" gives 4, and any other text gives 3.
    const int code = rateString() == QLatin1String("19200") ? 5 : rateString() == QLatin1String("9600") ? 4 : 3;
    const bool setUp = sendNMEACommand("$PGRMC,A,0,100,0,0,0,0,0,A," + std::to_string(code) + ",1,1,1");
    // Both results are stored before they are combined, so the second sentence goes out even when
    // the first fails. The texts hold no "*", so sendNMEACommand() adds the checksum.
    const bool sentences = sendNMEACommand("$PGRMO,,3");
    return setUp && sentences;
}

// ---- link ----

bool Garmin::sendCommand(std::uint8_t id, std::string_view data)
{
    // A partial write counts as failure: the unit could not make use of half a frame, and the
    // callers that retry then send the whole packet again.
    const std::shared_ptr<Serial>& port = serialPort();
    if (!port || !port->isOpen())
        return false;
    const std::string frame = encodeFrame(id, data);
    return port->writePort(frame) == frame.size();
}

// The data names the packet being acknowledged, not the acknowledgement itself.
bool Garmin::sendAck(std::uint8_t id) { return sendCommand(Pid_Ack_Byte, twoBytes(id)); }

// Reads frames until one carries a wanted id. Frames with other ids are dropped for good, so calls
// must follow the order in which the unit sends. A caller that waits for one kind passes its id
// twice. On failure found is left as it was.
std::optional<std::string> Garmin::getResponse(std::uint8_t wanted1, std::uint8_t wanted2, std::uint8_t* found)
{
    const std::shared_ptr<Serial>& port = serialPort();
    if (!port || !port->isOpen())
        return std::nullopt;
    // A unit that keeps sending other packets must not hold the wait for ever.
    const auto deadline = std::chrono::steady_clock::now() + waitBound_;
    // The deadline is tested before each character and covers the whole call, not one frame. The
    // steady clock keeps a change of the system time from stretching or cutting the wait.
    const std::function<bool(char&)> next = [&port, deadline](char& c) {
        return std::chrono::steady_clock::now() < deadline && port->readPortChar(c);
    };
    Frame frame;
    for (;;) {
        // A damaged frame ends the wait like a timeout does; sendCommandWaitForResponse() then
        // sends its command again.
        if (readFrame(next, frame) != FrameStatus::ok)
            return std::nullopt;
        if (frame.id == wanted1 || frame.id == wanted2) {
            if (found)
                *found = frame.id;
            return std::move(frame.data);
        }
    }
}

// Makes up to kAttempts rounds of send and wait, each with a fresh deadline. A failed write uses
// up a round too, so without an open port the loop still ends.
std::optional<std::string> Garmin::sendCommandWaitForResponse(std::uint8_t id, std::string_view data,
                                                              std::uint8_t wanted1, std::uint8_t wanted2,
                                                              std::uint8_t* found)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!sendCommand(id, data))
            continue;
        if (auto response = getResponse(wanted1, wanted2, found))
            return response;
    }
    return std::nullopt;
}

// ---- identification ----

void Garmin::clearFlags()
{
    usesD108WaypointType_ = usesD109WaypointType_ = usesD110WaypointType_ = usesD150WaypointType_ = false;
    usesD210RouteType_ = false;
    usesD300TrackType_ = usesD301TrackType_ = usesD302TrackType_ = false;
    usesD310TrackType_ = usesD311TrackType_ = usesD312TrackType_ = false;
}

namespace {

// The product data: identifier (16 bits), version (16 bits), description from byte 4 up to its
// zero or the end of the packet.
bool readProductData(const std::optional<std::string>& data, int& product, QString& description)
{
    // Four bytes hold the two numbers; a packet of exactly that length is accepted and gives an
    // empty description.
    if (!data || data->size() < 4)
        return false;
    product = readU16(*data, 0);
    std::string_view text = std::string_view(*data).substr(4);
    text = text.substr(0, text.find('\0'));
    description = QString::fromLatin1(text.data(), qsizetype(text.size()));
    return true;
}

} // namespace

// Returns the product number, or 0 when the unit does not answer, which callers take as the end of
// the transfer. Flags and product are cleared first, so a failed identification cannot leave the
// formats of an earlier unit in force.
int Garmin::getIdent()
{
    clearFlags();
    productID_ = 0;
    productDescription_.clear();
    if (!sendCommandWaitForResponse(Pid_Product_Rqst, {}, Pid_Ack_Byte, Pid_Ack_Byte, nullptr))
        return 0;
    int product = 0;
    if (!readProductData(getResponse(Pid_Product_Data, Pid_Product_Data, nullptr), product, productDescription_))
        return 0;

    // Acknowledging the product data prompts the next packet. Some units put extended product data
    // before the protocol array; that packet needs its own acknowledgement before the array can be
    // awaited.
    std::uint8_t found = 0;
    std::optional<std::string> array = sendCommandWaitForResponse(Pid_Ack_Byte, twoBytes(Pid_Product_Data),
                                                                  Pid_Protocol_Array, Pid_Ext_Product_Data, &found);
    if (array && found == Pid_Ext_Product_Data)
        array = sendCommandWaitForResponse(Pid_Ack_Byte, twoBytes(Pid_Ext_Product_Data), Pid_Protocol_Array,
                                           Pid_Protocol_Array, &found);
    if (array && array->size() >= 3) {
        // Entries are three bytes, a letter and a 16-bit number. An incomplete one at the end is
        // not read: with 10 bytes the loop reads at 0, 3 and 6 and stops at 9, since 12 is past
        // the end.
        for (std::size_t at = 0; at + 3 <= array->size(); at += 3) {
            if ((*array)[at] != 'D')
                continue;
            switch (readU16(*array, at + 1)) {
            case 108: usesD108WaypointType_ = true; break;
            case 109: usesD109WaypointType_ = true; break;
            case 110: usesD110WaypointType_ = true; break;
            case 150: usesD150WaypointType_ = true; break;
            case 210: usesD210RouteType_ = true; break;
            case 300: usesD300TrackType_ = true; break;
            case 301: usesD301TrackType_ = true; break;
            case 302: usesD302TrackType_ = true; break;
            case 310: usesD310TrackType_ = true; break;
            case 311: usesD311TrackType_ = true; break;
            case 312: usesD312TrackType_ = true; break;
            default: break;
            }
        }
    } else {
        // Units older than the protocol array: these use D150 waypoints, the rest D100.
        static constexpr int kD150Products[] = {20, 33, 34, 52, 64, 98};
        // Product 20 sets the D150 flag; product 21 is not listed, leaves every flag clear and so
        // gets D100 waypoints.
        usesD150WaypointType_ = std::find(std::begin(kD150Products), std::end(kD150Products), product)
            != std::end(kD150Products);
    }
    productID_ = product;
    stepProgress(0, productDescription_);
    if (identPause_.count() > 0)
        std::this_thread::sleep_for(identPause_);
    return productID_;
}

// With showFailure false the port is opened here instead of in openDevicePort(), so a missing unit
// gives no "NSFailConnect" message. After true, the caller must reach endTransfer() on every path.
bool Garmin::beginTransfer(bool showFailure)
{
    Alert::showMessageWithKey(QStringLiteral("NSSlaveMode"));
    if (showFailure) {
        if (!openDevicePort(false, false))
            return false;
    } else {
        auto port = std::make_shared<Serial>();
        if (!port->openPort(portString(), rateString(), false, false))
            return false;
        GPSTransfer::setPort(std::move(port), portString(), rateString());
    }
    if (byteTimeout_.count() > 0)
        serialPort()->setReadTimeout(byteTimeout_);
    return true;
}

void Garmin::endTransfer() { closeDevicePort(); }

// Returns a null string when the port does not open or the unit does not answer;
// garminReceiverIdent() relies on that. The protocol array is not evaluated, so the format flags
// stay as they are.
QString Garmin::ident()
{
    if (!beginTransfer(false))
        return {};
    QString text;
    int product = 0;
    QString description;
    if (sendCommandWaitForResponse(Pid_Product_Rqst, {}, Pid_Ack_Byte, Pid_Ack_Byte, nullptr)
        && readProductData(getResponse(Pid_Product_Data, Pid_Product_Data, nullptr), product, description)) {
        productID_ = product;
        productDescription_ = description;
        text = QStringLiteral("Version: %1\nID: %2").arg(description).arg(product);
        // The unit expects its product data acknowledged; what comes back is not used.
        sendCommandWaitForResponse(Pid_Ack_Byte, twoBytes(Pid_Product_Data), Pid_Protocol_Array,
                                   Pid_Ext_Product_Data, nullptr);
    }
    endTransfer();
    return text;
}

// Needs a port that is already open. The acknowledgement alone is not enough: the unit must also
// follow it with a records packet.
bool Garmin::startPrivate()
{
    return sendCommandWaitForResponse(Pid_Command_Data, twoBytes(Cmnd_Start_Pvt_Data), Pid_Ack_Byte, Pid_Ack_Byte,
                                      nullptr)
        && getResponse(Pid_Records, Pid_Records, nullptr);
}

// The same two steps as startPrivate(), with the stop command.
bool Garmin::stopPrivate()
{
    return sendCommandWaitForResponse(Pid_Command_Data, twoBytes(Cmnd_Stop_Pvt_Data), Pid_Ack_Byte, Pid_Ack_Byte,
                                      nullptr)
        && getResponse(Pid_Records, Pid_Records, nullptr);
}

// ---- transfers ----

bool Garmin::receiveWaypoints()
{
    if (!beginTransfer(true))
        return false;
    // The exchange runs in a lambda so that each early return still passes through endTransfer()
    // below.
    const bool done = [this] {
        if (getIdent() == 0)
            return false;
        if (!sendCommandWaitForResponse(Pid_Command_Data, twoBytes(Cmnd_Transfer_Wpt), Pid_Ack_Byte, Pid_Ack_Byte,
                                        nullptr))
            return false;
        const std::optional<std::string> records = getResponse(Pid_Records, Pid_Records, nullptr);
        if (!records || records->size() < 2)
            return false;
        const unsigned n = readU16(*records, 0);
        startProgress(n);
        const WaypointFormat format = waypointFormat();
        // One more round than there are waypoints: for n = 2 the acknowledgements answer the
        // records packet, waypoint 0 and waypoint 1, and the last round then waits for the
        // completion packet. With n = 0 that wait follows at once.
        for (unsigned i = 0;; ++i) {
            sendAck(Pid_Wpt_Data); // the first one acknowledges the records packet
            if (i == n)
                return getResponse(Pid_Xfer_Cmplt, Pid_Xfer_Cmplt, nullptr).has_value();
            const std::optional<std::string> data = getResponse(Pid_Wpt_Data, Pid_Wpt_Data, nullptr);
            if (!data)
                return false;
            QString name;
            // A null waypoint is excused only when the record was readable and its position
            // unusable. An unreadable record, or a delegate that made no waypoint, ends the
            // transfer as failed.
            if (!deliverWaypoint(format, *data, &name) && !offTheEarth(format, *data))
                return false;
            stepProgress(i, name);
        }
    }();
    endTransfer();
    return done;
}

bool Garmin::sendWaypoints()
{
    // The count goes out in 16 bits: a longer list sends its first 65535.
    const std::vector<std::optional<WaypointFields>> list = matchListFields();
    const qsizetype n = std::min<qsizetype>(qsizetype(list.size()), 0xFFFF);
    if (!beginTransfer(true))
        return false;
    startProgress(n);
    const bool done = [this, n, &list] {
        if (getIdent() == 0)
            return false;
        if (!sendCommandWaitForResponse(Pid_Records, u16Data(std::uint16_t(n)), Pid_Ack_Byte, Pid_Ack_Byte,
                                        nullptr))
            return false;
        for (qsizetype i = 0; i < n; ++i) {
            // An absent waypoint is already part of the announced count, so it ends the transfer
            // rather than being passed over. A record goes out once here; without an
            // acknowledgement it is not sent again.
            const std::optional<WaypointFields>& fields = list[std::size_t(i)];
            if (!fields || !sendCommand(Pid_Wpt_Data, waypointRecord(waypointFormat(), &*fields))
                || !getResponse(Pid_Ack_Byte, Pid_Ack_Byte, nullptr))
                return false;
            stepProgress(i, fields->name);
        }
        return sendCommandWaitForResponse(Pid_Xfer_Cmplt, twoBytes(Cmnd_Transfer_Wpt), Pid_Ack_Byte, Pid_Ack_Byte,
                                          nullptr)
            .has_value();
    }();
    endTransfer();
    return done;
}

bool Garmin::sendRoute(const Route* route, const QString& number)
{
    if (!route)
        return false;
    // References without waypoint are passed over; the count announced is of what is sent.
    std::vector<WaypointFields> points;
    for (std::optional<WaypointFields>& fields : routeFields(route))
        if (fields)
            points.push_back(std::move(*fields));
    // The limit keeps the doubled count below within 16 bits: 2 * 32767 - 1 = 65533.
    const qsizetype n = std::min<qsizetype>(qsizetype(points.size()), 0x7FFF);
    if (!beginTransfer(true))
        return false;
    startProgress(n);
    const bool done = [&] {
        if (getIdent() == 0)
            return false;
        const auto ack = [this](std::uint8_t id, const std::string& data) {
            return sendCommandWaitForResponse(id, data, Pid_Ack_Byte, Pid_Ack_Byte, nullptr).has_value();
        };
        const bool links = usesD210RouteType_;
        // Links stand between waypoints: 3 points make 5 records, point, link, point, link, point.
        // The header is not counted. The test for n > 0 keeps an empty route from announcing -1,
        // which would go out as 65535.
        const qsizetype records = links && n > 0 ? 2 * n - 1 : n;
        if (!ack(Pid_Records, u16Data(std::uint16_t(records))))
            return false;
        // A number text that is not an integer converts to 0.
        if (!ack(Pid_Rte_Hdr, makeD201RouteType(route, number.toInt())))
            return false;
        for (qsizetype i = 0; i < n; ++i) {
            const WaypointFields& here = points[std::size_t(i)];
            if (!ack(Pid_Rte_Wpt_Data, waypointRecord(waypointFormat(), &here)))
                return false;
            // The link carries the name of the waypoint it leads to, so the last point has none.
            if (links && i < n - 1 && !ack(Pid_Rte_Link_Data, linkRecord(points[std::size_t(i) + 1].name)))
                return false;
            stepProgress(i, here.name);
        }
        // The waypoint transfer's command number, also for a route.
        return ack(Pid_Xfer_Cmplt, twoBytes(Cmnd_Transfer_Wpt));
    }();
    endTransfer();
    return done;
}

bool Garmin::receiveTracks()
{
    if (!beginTransfer(true))
        return false;
    // Set once the record count is known, so the list is sorted even when the transfer breaks off
    // later: points delivered up to then stay in it.
    bool recordsCame = false;
    const bool done = [this, &recordsCame] {
        if (getIdent() == 0)
            return false;
        if (!sendCommandWaitForResponse(Pid_Command_Data, twoBytes(Cmnd_Transfer_Trk), Pid_Ack_Byte, Pid_Ack_Byte,
                                        nullptr))
            return false;
        const std::optional<std::string> records = getResponse(Pid_Records, Pid_Records, nullptr);
        if (!records || records->size() < 2)
            return false;
        recordsCame = true;
        const unsigned n = readU16(*records, 0);
        startProgress(n);
        // A log of several tracks has a header before each; a header counts as a record.
        const bool headers = expectsTrackHeader();
        // When no headers are expected both wanted ids are the same, and getResponse() drops a
        // header that comes anyway.
        const std::uint8_t other = headers ? Pid_Trk_Hdr : Pid_Trk_Data;
        for (unsigned i = 0; i <= n; ++i) {
            const bool acknowledged = sendAck(Pid_Trk_Data);
            if (i == n)
                return acknowledged && getResponse(Pid_Xfer_Cmplt, Pid_Xfer_Cmplt, nullptr).has_value();
            if (!acknowledged)
                continue; // the unit did not hear us: that record is not waited for
            std::uint8_t found = 0;
            const std::optional<std::string> data = getResponse(Pid_Trk_Data, other, &found);
            if (!data)
                return false;
            if (found == Pid_Trk_Hdr)
                continue;
            QDateTime date;
            // Only an unreadable or refused point stops the log; a skipped one still counts as a
            // record but leaves the progress where it was.
            switch (readTrackPoint(*data, &date)) {
            case TrackRead::failed: return false;
            case TrackRead::skipped: break;
            case TrackRead::delivered: stepProgress(i, statusDate(date)); break;
            }
        }
        return false;
    }();
    if (recordsCame)
        sortTracks();
    endTransfer();
    return done;
}

// ---- records ----

std::string Garmin::waypointRecord(garmin::WaypointFormat format, const WaypointFields* waypoint) const
{
    // D100 and D150 take the short fields, with the identifier padded with blanks to its full
    // length; the other formats get an unpadded one.
    const bool shortFormat = format == WaypointFormat::d100 || format == WaypointFormat::d150;
    WaypointBytes bytes;
    // A waypoint without a position, or whose name formats to nothing, yields a zero-filled record
    // of the right length instead of no record, so the number of packets still matches the count
    // announced.
    if (waypoint && isKnown(waypoint->position) && !formattedName(waypoint->name, kLongIdentLength, false).isEmpty()) {
        const int identLength = shortFormat ? kShortIdentLength : kLongIdentLength;
        const int commentLength = shortFormat ? kShortCommentLength : kLongCommentLength;
        bytes.ident = formattedName(waypoint->name, identLength, shortFormat).toLatin1().toStdString();
        if (!waypoint->description.isEmpty())
            bytes.comment = formattedDescription(waypoint->description, commentLength, false).toLatin1().toStdString();
        const QPointF position = waypoint->position;
        bytes.latitude = semicirclesFromDegrees(float(position.y()));
        bytes.longitude = semicirclesFromDegrees(float(position.x()));
    } else {
        // Nothing to fill: the record's length in zero bytes.
        return std::string(makeWaypointRecord(format, {}).size(), '\0');
    }
    return makeWaypointRecord(format, bytes);
}

std::string Garmin::waypointRecord(garmin::WaypointFormat format, const Waypoint* waypoint) const
{
    // An absent waypoint becomes a null pointer and thus a zero-filled record. The pointer refers
    // to this local value, which lives until the call returns.
    const std::optional<WaypointFields> fields = waypointFields(waypoint);
    return waypointRecord(format, fields ? &*fields : nullptr);
}

// These makers fix the format whatever the unit reported; makeWaypointType() follows the flags
// from getIdent().
std::string Garmin::makeD100WaypointType(const Waypoint* w) const { return waypointRecord(WaypointFormat::d100, w); }
std::string Garmin::makeD108WaypointType(const Waypoint* w) const { return waypointRecord(WaypointFormat::d108, w); }
std::string Garmin::makeD109WaypointType(const Waypoint* w) const { return waypointRecord(WaypointFormat::d109, w); }
std::string Garmin::makeD110WaypointType(const Waypoint* w) const { return waypointRecord(WaypointFormat::d110, w); }
std::string Garmin::makeD150WaypointType(const Waypoint* w) const { return waypointRecord(WaypointFormat::d150, w); }
std::string Garmin::makeWaypointType(const Waypoint* w) const { return waypointRecord(waypointFormat(), w); }

// The number is stored in one byte, so 257 would go out as 1. A route without a name gets an empty
// comment.
std::string Garmin::makeD201RouteType(const Route* route, int number) const
{
    std::string comment;
    const QString name = routeName(route);
    if (!name.isEmpty())
        comment = formattedDescription(name, kRouteCommentLength, false).toLatin1().toStdString();
    return makeD201Record(std::uint8_t(number), comment);
}

// Uses the character rules of the waypoint identifiers, so a name reads alike in both records:
// "Buoy 7" becomes "BUOY-7" where the length allows.
std::string Garmin::linkRecord(const QString& name) const
{
    return makeD210Record(formattedName(name, kLinkIdentLength, false).toLatin1().toStdString());
}

std::string Garmin::makeD210RouteType(const Waypoint* waypoint) const
{
    const std::optional<WaypointFields> fields = waypointFields(waypoint);
    return linkRecord(fields ? fields->name : QString());
}

namespace {

// The bounds are excluded, as in createTrackFromGPS(). A semicircle value of 0x7FFFFFFF is just
// about 180 degrees, so as a latitude it fails the test against 90.
bool validPosition(const QPointF& p) { return p.x() > -180.0 && p.x() < 180.0 && p.y() > -90.0 && p.y() < 90.0; }

QPointF positionOf(const ReceivedWaypoint& w)
{
    return QPointF(degreesFromSemicircles(w.longitude), degreesFromSemicircles(w.latitude));
}

} // namespace

// False for a record that cannot be decoded, so receiveWaypoints() does not mistake damaged data
// for a missing position.
bool Garmin::offTheEarth(garmin::WaypointFormat format, std::string_view data)
{
    const std::optional<ReceivedWaypoint> w = readWaypointRecord(format, data);
    return w && !validPosition(positionOf(*w));
}

// Null means an unreadable record, a position off the earth or a delegate that made no waypoint;
// offTheEarth() tells the second case from the others. The name is filled in before the position
// test, so the progress can show a record that is left out.
std::shared_ptr<Waypoint> Garmin::deliverWaypoint(garmin::WaypointFormat format, std::string_view data, QString* name)
{
    const std::optional<ReceivedWaypoint> w = readWaypointRecord(format, data);
    if (!w)
        return nullptr;
    const QPointF position = positionOf(*w);
    const QString text = QString::fromLatin1(w->name.data(), qsizetype(w->name.size()));
    if (name)
        *name = text;
    // A unit's "no position" (0x7FFFFFFF) would put a waypoint off the earth: such a record is
    // left out, and a transfer goes on with the next one, as a track point without a fix does.
    if (!validPosition(position))
        return nullptr;
    return deliverReceivedWaypoint(text, position, QString::fromLatin1(w->comment.data(), qsizetype(w->comment.size())));
}

std::shared_ptr<Waypoint> Garmin::makeWaypointWithD100(std::string_view d) { return deliverWaypoint(WaypointFormat::d100, d); }
std::shared_ptr<Waypoint> Garmin::makeWaypointWithD108(std::string_view d) { return deliverWaypoint(WaypointFormat::d108, d); }
std::shared_ptr<Waypoint> Garmin::makeWaypointWithD109(std::string_view d) { return deliverWaypoint(WaypointFormat::d109, d); }
std::shared_ptr<Waypoint> Garmin::makeWaypointWithD110(std::string_view d) { return deliverWaypoint(WaypointFormat::d110, d); }
std::shared_ptr<Waypoint> Garmin::makeWaypointWithD150(std::string_view d) { return deliverWaypoint(WaypointFormat::d150, d); }

// Course, speed, heading and wind are passed as the missing value. Depth and temperature go on as
// decoded, and the seconds are read as UTC. The position is left to createTrackFromGPS(), which
// answers null outside its bounds.
std::shared_ptr<Track> Garmin::deliverTrack(garmin::TrackFormat format, std::string_view data)
{
    const std::optional<ReceivedTrackPoint> p = readTrackRecord(format, data);
    if (!p)
        return nullptr;
    const QPointF position(degreesFromSemicircles(p->longitude), degreesFromSemicircles(p->latitude));
    const QDateTime date = QDateTime::fromSecsSinceEpoch(p->unixSeconds, Qt::UTC);
    constexpr float m = kMissingValue;
    return createTrackFromGPS(date, position, m, m, m, m, p->depthFeet, p->temperatureF, m, m, 0);
}

// The position is tested before delivery because a null from deliverTrack() could not tell a point
// without a fix from one the delegate refused. The date is written only for a delivered point.
Garmin::TrackRead Garmin::readTrackPoint(std::string_view data, QDateTime* date)
{
    const TrackFormat format = trackFormat();
    const std::optional<ReceivedTrackPoint> p = readTrackRecord(format, data);
    if (!p)
        return TrackRead::failed;
    // A point without a fix is not a reason to lose the rest of the log.
    if (!validPosition(QPointF(degreesFromSemicircles(p->longitude), degreesFromSemicircles(p->latitude))))
        return TrackRead::skipped;
    if (!deliverTrack(format, data))
        return TrackRead::failed;
    *date = QDateTime::fromSecsSinceEpoch(p->unixSeconds, Qt::UTC);
    return TrackRead::delivered;
}

std::shared_ptr<Track> Garmin::makeTrackWithD300(std::string_view d) { return deliverTrack(TrackFormat::d300, d); }
std::shared_ptr<Track> Garmin::makeTrackWithD301(std::string_view d) { return deliverTrack(TrackFormat::d301, d); }
std::shared_ptr<Track> Garmin::makeTrackWithD302(std::string_view d) { return deliverTrack(TrackFormat::d302, d); }

// The caller owns the object and must configure port and delegate before an operation; the virtual
// destructor of the base lets it be deleted through this pointer.
std::unique_ptr<GPSTransfer> makeGarminTransfer() { return std::make_unique<Garmin>(); }

// ---- receiver links ----

void garminReceiverOpened(Serial& port, const QString& name, const QString& rate)
{
    // The shared pointer made below has no owner behind it, so destroying this local object does
    // not delete the port. With a closed port initialize() sends nothing.
    Garmin garmin;
    // The GPS connection keeps its port: the transfer only borrows it.
    garmin.setPort(std::shared_ptr<Serial>(std::shared_ptr<Serial>(), &port), name, rate);
    garmin.initialize();
}

// Opens and closes a port of its own. As setPort() gets no open port, the unit is asked at 9600
// and the rate argument has no effect.
std::optional<QString> garminReceiverIdent(const QString& port, const QString& rate)
{
    Garmin garmin;
    garmin.setPort(nullptr, port, rate);
    const QString text = garmin.ident();
    if (text.isNull())
        return std::nullopt;
    return text;
}

} // namespace marlix

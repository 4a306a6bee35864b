#pragma once
// The common base of every exchange of waypoints, routes and track points with a GPS unit and of
// the file importers (GPX, KML, CSV). It holds the serial port and its settings, writes NMEA
// command sentences with their checksum, fits names and descriptions to what a unit accepts,
// converts positions and dates to and from text, and hands everything it receives to its
// delegate (the waypoint window's and the track window's controllers). It never adds an item to
// a list itself.
//
// A transfer object lives for one operation: made, configured with the setters, one operation,
// dropped. Device operations open their own Serial (openDevicePort), show "NSFailConnect" when
// that fails, repaint the progress after each item and close the port at the end. The NMEA
// output and the instruments input make a bare transfer on a port they already hold, only to
// write sentences: sendNMEACommand writes a sentence in one write, so the two threads that share
// a repeat port never interleave their sentences.
//
// Names with characters outside plain ASCII: accents are taken off first (compatibility
// decomposition, combining marks dropped: "Île" gives "ILE"); what is still not "A"-"Z" or
// "0"-"9" then follows the character rules, one character each.

#include <QDateTime>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QLabel;
class QProgressBar;
class QWidget;

namespace marlix {

class Route;
class Serial;
class Track;
class Waypoint;

// What a transfer delivers to and reads from. The defaults answer "not handled" (null, 0), as a
// delegate that does not answer the message.
class GPSTransferDelegate {
public:
    virtual ~GPSTransferDelegate();
    // The waypoint of that name moved there, or a new one; null when none was made.
    virtual std::shared_ptr<Waypoint> createWaypointFromGPS(const QString& name, const QPointF& position,
                                                            const QString& description, bool makeGoto);
    // The new track point (returned also when the list refused it).
    virtual std::shared_ptr<Track> createTrackFromGPS(const QDateTime& date, QPointF position, float cog, float sog,
                                                      float heading, float speed, float depth, float temperature,
                                                      float windAngle, float windSpeed, unsigned interval);
    // The waypoints the waypoint list shows (its match list), for sending.
    virtual qsizetype transferWaypointCount() const;
    virtual std::shared_ptr<Waypoint> transferWaypoint(qsizetype index) const;
};

class GPSTransfer {
public:
    static constexpr float kMissing = -1000.0f;

    GPSTransfer();
    virtual ~GPSTransfer();
    GPSTransfer(const GPSTransfer&) = delete;
    GPSTransfer& operator=(const GPSTransfer&) = delete;

    // ---- configuration ----
    // Not held: the delegate outlives the operation.
    void setDelegate(GPSTransferDelegate* delegate) { delegate_ = delegate; }
    GPSTransferDelegate* delegate() const { return delegate_; }
    void setPanel(QWidget* panel);
    QWidget* panel() const;
    // Either may be null; the indicator's range becomes 0..100.
    void setProgressIndicator(QProgressBar* indicator, QLabel* statusField);
    // The port object (null for the panels, which open their own; the open port of the GPS
    // connection otherwise), the port name and the rate as the GPS settings give them.
    virtual void setPort(std::shared_ptr<Serial> port, const QString& portName, const QString& rate);
    const std::shared_ptr<Serial>& serialPort() const { return serialPort_; }
    const QString& portString() const { return portString_; }
    const QString& rateString() const { return rateString_; }

    // ---- NMEA commands (false without an open port) ----
    // The bytes as they are when those after the first hold a "*" (the caller's own checksum);
    // otherwise followed by "*", the XOR of every byte after the first as two upper-case hex
    // digits, CR and LF. One write; true only when every byte went out.
    bool sendNMEACommand(std::string_view bytes);
    // The bytes, then CR LF, in one write; true when every byte went out.
    bool sendNMEACommandWithOutCheckSum(std::string_view bytes);
    // "*XX\r\n" for a sentence (its first byte, "$" or "!", is not summed).
    static std::string checksumSuffix(std::string_view sentence);

    // ---- delivery to the delegate ----
    std::shared_ptr<Waypoint> createWaypointFromGPS(const QString& name, const QPointF& position,
                                                    const QString& description, bool makeGoto);
    // Only for -180 < longitude < 180 and -90 < latitude < 90 (bounds excluded); null otherwise.
    std::shared_ptr<Track> createTrackFromGPS(const QDateTime& date, QPointF position, float cog, float sog,
                                              float heading, float speed, float depth, float temperature,
                                              float windAngle, float windSpeed, unsigned interval);

    // ---- waypoints to send: the waypoint list's match list ----
    qsizetype count() const;
    std::shared_ptr<Waypoint> waypoint(qsizetype index) const;

    // ---- text fitting ----
    // Upper-cased, cut to `length`; every character but A-Z and 0-9 becomes "-"; with `pad`
    // filled with blanks to exactly `length`.
    static QString formattedName(const QString& name, int length, bool pad);
    // Upper-cased, cut to `length`, every character but A-Z and 0-9 a blank, padded with blanks
    // to exactly `length`. The flag is for subclasses.
    virtual QString formattedDescription(const QString& text, int length, bool flag) const;

    // ---- conversions ----
    // "DDMM.MMM" (orientation 0) or "DDDMM.MMM" (1) of |degrees|; empty when it cannot be made.
    static QString stringFromPosition(unsigned orientation, float degrees);
    // The four position fields of the waypoint sentences, "DDMM.MMM,N,DDDMM.MMM,E"; none for an
    // unknown position or one the texts cannot show.
    static std::optional<std::string> sentencePosition(const QPointF& position);
    // "YYYY-MM-DD" or "YYYY-MM-DDThh:mm:ss" by position in the local time zone (the rest of the
    // text, a "Z" or an offset, is not read; separators are not tested; a part that is not a
    // number reads 0). Invalid for a text under 10 characters.
    static QDateTime dateFromString(const QString& text);

    // ---- operations of the device classes (the base has none) ----
    virtual bool receiveWaypoints() { return false; }
    virtual bool sendWaypoints() { return false; }
    virtual bool sendRoute(const Route* route, const QString& number)
    {
        (void)route;
        (void)number;
        return false;
    }
    virtual bool receiveTracks() { return false; }
    virtual QString ident() { return {}; }
    // The names of waypoints the unit sent more than once, each once, in order: the list holds
    // one waypoint for each, at the last position sent.
    const QStringList& repeatedNames() const { return repeatedNames_; }

protected:
    // A waypoint the unit sent, delivered with createWaypointFromGPS; one the delegate answers
    // with a waypoint an earlier one of this transfer gave is noted in repeatedNames.
    std::shared_ptr<Waypoint> deliverReceivedWaypoint(const QString& name, const QPointF& position,
                                                      const QString& description);
    // Step 1 of a device operation: a new Serial opened with portString and rateString; on
    // failure "NSFailConnect" is shown and the answer is false.
    bool openDevicePort(bool softwareFlowControl, bool hardwareFlowControl);
    // Step 4: closes and drops the port.
    void closeDevicePort();
    // Step 2: a known item count gives the range 0..count-1; 0 an indeterminate indicator.
    void startProgress(qsizetype count);
    // Step 3: the item's name in the status field, the index as the value, repainted now.
    void stepProgress(qsizetype index, const QString& status);

private:
    bool writeAll(const std::string& bytes);

    GPSTransferDelegate* delegate_ = nullptr;
    QPointer<QWidget> panel_;
    QPointer<QProgressBar> progressIndicator_;
    QPointer<QLabel> statusField_;
    std::shared_ptr<Serial> serialPort_;
    QString portString_;
    QString rateString_;
    std::unordered_map<const Waypoint*, bool> received_; // true once its name is in repeatedNames_
    QStringList repeatedNames_;

public:
    // ---- what the device operations read of the lists ----
    // This folder does not see the list classes; whoever configures a device transfer (the
    // transfer panels) hands it readers. Without a reader a waypoint reads as absent, a route as
    // empty and without name, the track list as empty, and sorting does nothing.
    struct WaypointFields {
        QString name;
        QPointF position; // x longitude, y latitude; (-10000, -10000) for none
        QString description;
    };
    struct ListReaders {
        std::function<std::optional<WaypointFields>(const Waypoint& waypoint)> waypoint;
        // One entry per reference in route order; null for a reference without a waypoint.
        std::function<std::vector<std::shared_ptr<Waypoint>>(const Route& route)> routeWaypoints;
        // The route's own name (a Garmin route header carries it).
        std::function<QString(const Route& route)> routeName;
        std::function<qsizetype()> trackCount;
        std::function<void()> sortTracks;
    };
    void setListReaders(ListReaders readers) { listReaders_ = std::move(readers); }
    std::optional<WaypointFields> waypointFields(const Waypoint* waypoint) const;
    std::vector<std::optional<WaypointFields>> routeFields(const Route* route) const;
    QString routeName(const Route* route) const
    {
        return route && listReaders_.routeName ? listReaders_.routeName(*route) : QString();
    }
    qsizetype trackCount() const { return listReaders_.trackCount ? listReaders_.trackCount() : 0; }
    void sortTracks() const
    {
        if (listReaders_.sortTracks)
            listReaders_.sortTracks();
    }
    // The match list's waypoints as fields, in order (absent ones included as nullopt).
    std::vector<std::optional<WaypointFields>> matchListFields() const;
    // How the status field shows a track point's date (the track panel gives its formatter);
    // without one the date reads as ISO 8601.
    void setDateFormatter(std::function<QString(const QDateTime&)> formatter) { dateFormatter_ = std::move(formatter); }
    QString statusDate(const QDateTime& date) const
    {
        return dateFormatter_ ? dateFormatter_(date) : date.toString(Qt::ISODate);
    }

protected:
    bool hasProgressIndicator() const { return !progressIndicator_.isNull(); }

private:
    ListReaders listReaders_;
    std::function<QString(const QDateTime&)> dateFormatter_;
};

} // namespace marlix

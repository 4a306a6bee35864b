#pragma once
// The KML document reader under KMLImport: walks the XML (element names compared exactly, no
// namespace processing) and reports point placemarks, routes and track points in document
// order; Qt Core only.
//
// A line string is a route once the sink has taken a point placemark of this document (its
// placemark's name names the route), else track points. Coordinate texts are split at white
// space into tuples "lon,lat[,alt]"; a tuple without two numbers within range is left out. A
// placemark whose coordinates give no position has none (and is not delivered: the sink hears
// of it); a "color" that is not eight hexadecimal digits (aabbggrr) is ignored. Tracks written
// as "Track" or "gx:Track" (KML 2.2's timed tracks) are not read: the sink hears of each.
//
// A track this program wrote (KMLExport::exportTracks) says so in elements of its own namespace
// that other readers pass over: its line's placemark holds "marlix:times" (a time a point, ISO
// 8601 UTC, "-" for none) and each end marker holds "marlix:trackEnd". Such a line is a track
// whatever came before it, its points take those times, and neither its placemark nor its
// markers is a waypoint.

#include <QDateTime>
#include <QPointF>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

class QIODevice;

namespace marlix {

struct KMLPlacemark {
    QString name;
    QString description;
    QString icon; // the icon href's last path component without its extension
    bool hasPosition = false;
    QPointF position; // x longitude, y latitude
    qint64 coordinatesLine = 0; // of coordinates that gave no position; 0 when none did
    bool holdsLine = false;     // a line string (a track's) stood in it
    bool ofTrack = false;       // the line or an end marker of a track this program wrote
};

class KMLReader {
public:
    struct Sink {
        virtual ~Sink() = default;
        // True when a waypoint was delivered for it.
        virtual bool placemark(const KMLPlacemark& placemark) = 0;
        virtual void routePoint(const QPointF& position) = 0;
        // At the end of the route's placemark; the points came before.
        virtual void routeEnd(const QString& name) = 0;
        // A track's line string starts: its points follow.
        virtual void trackStart() {}
        // rgba 0..1, the last "color" read (opaque black at the start); the point's time when
        // the file gave one (else invalid).
        virtual void trackPoint(const QPointF& position, const float rgba[4], const QDateTime& time) = 0;
        // An element this reader does not read, at that line of the document ("gx:Track").
        virtual void notRead(const QString& element, qint64 line) { (void)element, (void)line; }
        // A placemark whose coordinates (at that line) gave no position.
        virtual void withoutPosition(const KMLPlacemark& placemark) { (void)placemark; }
    };

    // A track element of KML 2.2 ("Track", or "gx:Track" with any prefix), which this reader
    // does not read.
    static bool isTimedTrack(QStringView qualifiedName);

    // Reads the document into memory (KMLDocument) and replays it into the sink.
    static bool read(QIODevice& device, Sink& sink, QString* error);

    // The tuples of a coordinates text, in order.
    static std::vector<QPointF> tuples(QStringView text);
    // aabbggrr as rgba 0..1; nullopt unless exactly eight hexadecimal digits.
    static std::optional<std::array<float, 4>> color(QStringView text);

    // The namespace of the elements that mark a track this program wrote, and their names.
    static constexpr const char* kTrackNamespace = "urn:marlix:kml:track";
    static constexpr const char* kTrackTimes = "marlix:times";
    static constexpr const char* kTrackEnd = "marlix:trackEnd";
    // The times of a "marlix:times" text, a line each ("-" or an unreadable one: invalid).
    static std::vector<QDateTime> trackTimes(QStringView text);
};

// A KML document read into memory: the elements the reader acts on, in document order, with their
// texts, the coordinates already split into positions. Reading touches no list, so it may run
// on any thread (the XML and the numbers are the costly part); replaying it gives a sink exactly
// the calls a direct read gives, the route-or-track choice included, which follows what the
// sink answers. Qt Core only.
class KMLDocument {
public:
    // A stop request ends the read early: the document then holds what came before it and is
    // not whole.
    static KMLDocument read(QIODevice& device, std::stop_token stop = {});
    // A document that could not be read at all (a missing file, a damaged KMZ).
    static KMLDocument failed(const QString& error);

    // True when the whole document was read; otherwise error() says why (the elements before
    // the fault are kept and replayed).
    bool whole() const { return whole_; }
    const QString& error() const { return error_; }
    void replay(KMLReader::Sink& sink) const;

private:
    friend class KMLRecorder;

    enum class Element : std::uint8_t {
        placemarkStart, lineStringStart, placemarkEnd, // no text
        name, description, href, color, trackTimes,   // index into texts_
        trackEnd,                                      // no text
        coordinates,                                   // index into tuples_ and tupleLines_
        notRead                                        // index into notRead_
    };
    struct Event {
        Element element;
        std::uint32_t index;
    };

    bool whole_ = false;
    QString error_;
    std::vector<Event> events_;
    std::vector<QString> texts_;
    std::vector<std::vector<QPointF>> tuples_;
    std::vector<qint64> tupleLines_;
    std::vector<std::pair<QString, qint64>> notRead_; // element and line
};

} // namespace marlix

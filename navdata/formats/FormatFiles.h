#pragma once
// What the GPX, KML and CSV writers share: the whole-or-nothing file write, the XML text
// escape of their formats, the icon name of a waypoint and the track list's segments.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace marlix {

class GPSTransferDelegate;
class Route;
class Waypoint;
class WaypointsModel;

namespace formats {

// Writes `bytes` at `path` whole or not at all (WholeFile): an older file stays intact when
// anything fails. False for an empty path.
bool writeWhole(const QString& path, const QByteArray& bytes);

// "&", "<" and ">" as entities; nothing else is escaped.
QString escapeXML(const QString& text);

// The name of the waypoint's icon image ("ANCHOR") when the icon table has an image for its
// index; empty otherwise (such a waypoint is not written).
QString iconImageName(const Waypoint& waypoint);

// The waypoints a route's references hold, in route order (references without one skipped).
std::vector<std::shared_ptr<Waypoint>> routeWaypoints(const Route& route);

// The file name without folder and extension.
QString baseName(const QString& path);

// The waypoint list an import delivers into through `delegate` (the waypoint window's
// controller), to batch its changes; null for any other delegate or none.
WaypointsModel* deliveredList(GPSTransferDelegate* delegate);

} // namespace formats
} // namespace marlix

#include <QDateTime>
#include <QPointF>
#include <QHash>
#include <QSet>

namespace marlix {

class Track;

namespace formats {

// Track points of a file import: named "%ld" of a counter that starts at the import's second
// (their key in the track file) and dated 1970 plus the counter, the next second each. Names the
// track list already holds are skipped (as captures skip them), so no two points share the
// key under which the track file keeps one of them. Points are appended without the list's interval,
// equal-date and size rules (the caller sorts).
class ImportedTrackPoints {
public:
    ImportedTrackPoints();
    // For an import made off the main thread: `used` are the track list's names, taken on the
    // main thread when the import started.
    explicit ImportedTrackPoints(QSet<QString> used);
    // `date` replaces the counter's date when valid (the name stays the counter's).
    std::shared_ptr<Track> make(const QPointF& position, float red, float green, float blue,
                                const QDateTime& date = QDateTime());
    void append(const std::shared_ptr<Track>& point);
    qsizetype appended() const { return appended_; }
    // The key the next point would start from: no point made here took it or a later one.
    qint64 nextKey() const { return key_; }
    // The last point made was dated by the counter (its key plus one second), not given a date.
    bool lastDatedByKey() const { return lastDatedByKey_; }

private:
    qint64 key_;
    QSet<QString> used_;
    bool loaded_ = false;
    bool lastDatedByKey_ = false;
    qsizetype appended_ = 0;
};

// A document read before its import (GPXImport::readFirst): while `importHere` runs, every
// import of `path` takes the document instead of reading the file. Main thread.
template <class Document>
class ReadAlready {
public:
    static void with(const QString& path, const Document& document, const std::function<void()>& importHere)
    {
        const Current outer = current();
        current() = {&path, &document};
        importHere();
        current() = outer;
    }
    // The document read for `path`, or null.
    static const Document* of(const QString& path)
    {
        const Current& now = current();
        return now.document && !path.isEmpty() && path == *now.path ? now.document : nullptr;
    }

private:
    struct Current {
        const QString* path = nullptr;
        const Document* document = nullptr;
    };
    static Current& current()
    {
        static Current now;
        return now;
    }
};

// WaypointsModel::iconIndex for the points of one import, each icon name looked up once (the
// table's 70 image names were made again for every point).
class IconIndexes {
public:
    unsigned of(const QString& icon);

private:
    QHash<QString, unsigned> known_;
};

// WaypointsModel::uniqueName for the points of one import without walking the whole list for
// each unnamed point (a file of many unnamed points cost the square of its length): the names
// the list holds are gathered once and kept up to date as the import appends to it, and since
// they only grow, the first free number never goes back.
class UniqueWaypointNames {
public:
    // What WaypointsModel::uniqueName answers now ("WP0001".."WP9999"; empty when all are taken).
    QString next();
    // After each delivery of the import: `delivered` is the waypoint it gave (or null). An
    // append of it is taken in; any other change of the list is read again at the next need.
    void noteDelivered(const Waypoint* delivered);

private:
    QSet<QString> taken_;
    bool valid_ = false;
    quint64 revision_ = 0;
    qsizetype count_ = 0;
    unsigned nextNumber_ = 1;
};

} // namespace formats
} // namespace marlix

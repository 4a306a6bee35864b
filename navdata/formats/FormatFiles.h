#pragma once
// What the GPX, KML and CSV writers share: the whole-or-nothing file write, the XML text
// escape of their formats, the icon name of a waypoint and the track list's segments.

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace marlix {

class Route;
class Waypoint;

namespace formats {

// Writes `bytes` at `path` whole or not at all (QSaveFile): an older file stays intact when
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

} // namespace formats
} // namespace marlix

#include <QDateTime>
#include <QPointF>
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
    // `date` replaces the counter's date when valid (the name stays the counter's).
    std::shared_ptr<Track> make(const QPointF& position, float red, float green, float blue,
                                const QDateTime& date = QDateTime());
    void append(const std::shared_ptr<Track>& point);
    qsizetype appended() const { return appended_; }

private:
    qint64 key_;
    QSet<QString> used_;
    bool loaded_ = false;
    qsizetype appended_ = 0;
};

} // namespace formats
} // namespace marlix

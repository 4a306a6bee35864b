#pragma once
// The GPX 1.1 document reader under GPXImport: walks the XML (QXmlStreamReader, element names
// compared exactly as they stand, no namespace processing) and reports waypoints, routes, track
// segments and track points in document order. It knows nothing of the lists; Qt Core only.
//
// A point whose "lat" or "lon" is missing, not a number or out of range has no position and is
// reported as such; times are read as UTC, honouring "Z" and numeric offsets.

#include <QDateTime>
#include <QPointF>
#include <QString>

#include <optional>

class QIODevice;

namespace marlix {

struct GPXPoint {
    QString name;
    QPointF position; // x longitude, y latitude
    bool hasPosition = false;
    QString description; // "desc", or "cmt" when there is no "desc"
    // The icon name last given by "sym" (trimmed) or "type" ("Tide Station" -> "TIDESTATION",
    // "Current Station" -> "CURRENTSTATION"); empty for none.
    QString icon;
    qint64 line = 0; // of the start tag, for a point without a position
};

struct GPXTrackPoint {
    QPointF position;
    bool hasPosition = false;
    qint64 line = 0; // of the start tag, for a point without a position
    QDateTime time; // invalid without a readable "time"
    float cog = -1000.0f;
    float sog = -1000.0f; // knots
};

class GPXReader {
public:
    struct Sink {
        virtual ~Sink() = default;
        virtual void waypoint(const GPXPoint& point) = 0;
        virtual void routeStart() = 0;
        virtual void routePoint(const GPXPoint& point) = 0;
        // The route's own name, else the first name met inside it.
        virtual void routeEnd(const QString& name) = 0;
        virtual void segmentStart() = 0;
        virtual void trackPoint(const GPXTrackPoint& point) = 0;
        // Asked at every element: true ends the read there, as a broken document would.
        virtual bool stopRequested() const { return false; }
    };

    // True when the whole document was read; otherwise `error` says where and what (what was
    // reported before the error stands).
    static bool read(QIODevice& device, Sink& sink, QString* error);

    // "YYYY-MM-DD", or with "Thh:mm:ss" (or a blank for the "T"), fractions of seconds dropped,
    // then "Z", "+hh:mm", "+hhmm", "+hh" or nothing (UTC). Invalid for anything else.
    static QDateTime parseTime(const QString& text);
    // A number as QStringView::toDouble reads it (surrounding white space ignored); nullopt when
    // it is none.
    static std::optional<double> number(QStringView text);
    // A coordinate attribute: a finite number within +-limit; nullopt otherwise.
    static std::optional<double> coordinate(QStringView text, double limit);
};

} // namespace marlix

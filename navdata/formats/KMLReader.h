#pragma once
// The KML document reader under KMLImport: walks the XML (element names compared exactly, no
// namespace processing) and reports point placemarks, routes and track points in document
// order; Qt Core only.
//
// A line string is a route once the sink has taken a point placemark of this document (its
// placemark's name names the route), else track points. Coordinate texts are split at white
// space into tuples "lon,lat[,alt]"; a tuple without two numbers within range is left out. A
// placemark whose coordinates give no position has none (and is not delivered); a "color" that
// is not eight hexadecimal digits (aabbggrr) is ignored.

#include <QPointF>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class QIODevice;

namespace marlix {

struct KMLPlacemark {
    QString name;
    QString description;
    QString icon; // the icon href's last path component without its extension
    bool hasPosition = false;
    QPointF position; // x longitude, y latitude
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
        // rgba 0..1, the last "color" read (opaque black at the start).
        virtual void trackPoint(const QPointF& position, const float rgba[4]) = 0;
    };

    static bool read(QIODevice& device, Sink& sink, QString* error);

    // The tuples of a coordinates text, in order.
    static std::vector<QPointF> tuples(QStringView text);
    // aabbggrr as rgba 0..1; nullopt unless exactly eight hexadecimal digits.
    static std::optional<std::array<float, 4>> color(QStringView text);
};

} // namespace marlix

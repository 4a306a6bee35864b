#pragma once
// A point the user keeps on the chart: the base of waypoints, track points and annotation
// points. It holds a name, a position in degrees kept as 32-bit floats (the precision the
// marker files have always carried) and the chart point the overlay worked out for it last.
//
// Saving: a subclass that adds fields overrides buildKeys and buildObject (base first, then its
// own, in the same order in both) and getDictionary; a marker with an empty name writes nothing.
// A list that files its markers by position (MarkerGrid) is told by the setters when a position
// or name changes. Main thread only.

#include "core/NoPosition.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace marlix {

class MarkerGrid;

class ChartMarker {
public:
    ChartMarker() = default;
    virtual ~ChartMarker();
    // A copy is in no list: it is filed in no grid and has no place in a list's order.
    ChartMarker(const ChartMarker& other);
    // The values only: the marker stays where it is filed (its grid is told of the new ones).
    ChartMarker& operator=(const ChartMarker& other);

    // A new marker: empty name, position (-10000, -10000), chart point not worked out.
    static std::shared_ptr<ChartMarker> chartMarker();

    // The name as setName stores it: control characters made spaces, spaces and tabs trimmed
    // at both ends. Commas stay (a CSV file quotes the field); lookups of waypoints by name
    // read them as blanks (WaypointsModel::comparableName).
    static QString normalizedName(const QString& text);
    // The text with every character that no list file can hold made a space: control
    // characters other than the tab (C0, DEL, C1), unpaired surrogates and the noncharacters
    // U+FFFE and U+FFFF. Names and descriptions pass through it when they are typed or
    // imported, so a save never meets one.
    static QString withoutControls(const QString& text);

    // A null text is ignored.
    void setName(const QString& text);
    const QString& name() const { return name_; }

    // Both reset the cached chart point.
    void setLatitude(float degrees);
    void setLongitude(float degrees);
    float latitude() const { return latitude_; }
    float longitude() const { return longitude_; }
    // x longitude, y latitude; stored through the two setters, so as floats.
    void setPositionOnGPS(const QPointF& position);
    QPointF positionOnGPS() const { return QPointF(longitude_, latitude_); }

    // The chart point of the position in the current chart view, cached by the overlay;
    // (-10000, -10000) = not worked out.
    void setPositionOnChart(const QPointF& point) { positionOnChart_ = point; }
    QPointF positionOnChart() const { return positionOnChart_; }
    void resetPositionOnChart();

    // Its place in the order of the list that files it by position (MarkerGrid): a marker
    // before another in that list has a smaller one. 0 outside such a list.
    qint64 listOrder() const { return listOrder_; }
    void setListOrder(qint64 order) { listOrder_ = order; }

    // ---- saving ----
    // The entry's key (the name) when the name is not empty.
    virtual void buildKey(QStringList& keys) const;
    // The entry's field names, and their values in the same order; nothing for an empty name.
    virtual void buildKeys(QStringList& keys) const;
    virtual void buildObject(QVariantList& objects) const;
    // One dictionary of buildObject's values under buildKeys' keys; nothing for an empty name.
    void buildDictionary(QVariantList& entries) const;
    // The reverse: the name from "name" (absent: unchanged), the position from "latitude" and
    // "longitude" (absent or not a number: 0).
    virtual void getDictionary(const QVariantMap& entry);

    // A number of an entry as a float: integers and reals count; anything else reads `missing`.
    static float floatValue(const QVariantMap& entry, const QString& key, float missing = 0.0f);

    // Reads the entries of a marker-list file's root dictionary: every value that is a
    // dictionary fills a marker made by `make`, which is appended to `out` when its position
    // lies strictly inside (-180, 180) x (-90, 90).
    struct EntriesRead {
        qsizetype dictionaries = 0;
        qsizetype kept = 0;
    };
    static EntriesRead appendEntries(const QVariantMap& root, const std::function<std::shared_ptr<ChartMarker>()>& make,
                                     std::vector<std::shared_ptr<ChartMarker>>& out);

private:
    friend class MarkerGrid;
    void setPosition(float longitude, float latitude);

    QString name_;
    float latitude_ = static_cast<float>(kNoPosition);
    float longitude_ = static_cast<float>(kNoPosition);
    QPointF positionOnChart_{kNoPosition, kNoPosition};
    MarkerGrid* grid_ = nullptr;
    qint64 listOrder_ = 0;
};

} // namespace marlix

#pragma once
// One point of an annotation drawn on the chart: a chart marker named by its sequence number,
// with the pen's colour and a flag that says it starts a drawn segment. The overlay caches the
// segment's drawn path in the start point. Main thread only.

#include "navdata/ChartMarker.h"

#include <QColor>

#include <any>

namespace marlix {

class Annotate : public ChartMarker {
public:
    Annotate() = default;
    // A new point: starts a segment, opaque black.
    static std::shared_ptr<Annotate> annotate();

    // Name through setName, position (x longitude, y latitude) through setPositionOnGPS.
    void set(const QString& name, const QPointF& position, const QColor& color, bool start);

    const QColor& color() const { return color_; }
    void setColor(const QColor& color) { color_ = color; }
    bool startSegment() const { return startSegment_; }
    void setStartSegment(bool start) { startSegment_ = start; }
    // The drawn path of the segment that starts here, as the overlay keeps it; empty = none.
    void setPath(std::any path) { path_ = std::move(path); }
    const std::any& path() const { return path_; }

    // ---- saving: "red", "green", "blue" (reals) and "start" (boolean) after the base ----
    void buildKeys(QStringList& keys) const override;
    void buildObject(QVariantList& objects) const override;
    // Colour components missing read 0 (the colour is made opaque); "start" is taken as it is
    // stored (missing: not a start).
    void getDictionary(const QVariantMap& entry) override;

private:
    bool startSegment_ = true;
    QColor color_{Qt::black};
    std::any path_;
};

} // namespace marlix

#pragma once
// A path of the chart overlay together with how it is stroked: line width, dash and join.
// Coordinates are y-up chart points. The overlay builds its shapes and lines as these, draws
// them, and invalidates their bounds when they move, so one builder fixes both what is drawn and
// what is redrawn.

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>
#include <QVector>

namespace marlix {

class OverlayPath {
public:
    OverlayPath() = default;
    explicit OverlayPath(QPainterPath path, qreal lineWidth = 1.0) : path_(std::move(path)), lineWidth_(lineWidth) {}

    QPainterPath& path() { return path_; }
    const QPainterPath& path() const { return path_; }

    qreal lineWidth() const { return lineWidth_; }
    void setLineWidth(qreal width) { lineWidth_ = width; }
    // Dash lengths in points (on, off, ...) and the phase in points; empty is solid.
    const QVector<qreal>& dash() const { return dash_; }
    qreal dashPhase() const { return dashPhase_; }
    void setDash(QVector<qreal> lengths, qreal phase = 0) { dash_ = std::move(lengths); dashPhase_ = phase; }
    Qt::PenJoinStyle joinStyle() const { return joinStyle_; }
    void setJoinStyle(Qt::PenJoinStyle style) { joinStyle_ = style; }

    // No element at all (a lone move counts as an element, as the drawing code never makes one).
    bool isEmpty() const { return path_.elementCount() == 0; }
    // The tight bounds of the geometry without the line width; a straight horizontal or
    // vertical line has a zero width or height.
    QRectF bounds() const { return path_.boundingRect(); }

    // Applies `t` to the geometry (line width and dash stay as they are).
    void transform(const QTransform& t) { path_ = t.map(path_); }
    void translate(qreal dx, qreal dy) { path_.translate(dx, dy); }

    // The pen this path is stroked with in `color`: flat caps, miter joins (limit 10) unless
    // another join is set, dash converted from points.
    QPen pen(const QColor& color) const;
    void stroke(QPainter& painter, const QColor& color) const;
    void fill(QPainter& painter, const QColor& color) const;

private:
    QPainterPath path_;
    qreal lineWidth_ = 1.0;
    QVector<qreal> dash_;
    qreal dashPhase_ = 0;
    Qt::PenJoinStyle joinStyle_ = Qt::MiterJoin;
};

} // namespace marlix

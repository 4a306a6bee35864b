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

#include <cmath>
#include <memory>
#include <vector>

namespace marlix {

class OverlayPath {
public:
    OverlayPath() = default;
    explicit OverlayPath(QPainterPath path, qreal lineWidth = 1.0) : path_(std::move(path)), lineWidth_(lineWidth) {}

    // The path to change drops the walk (buildWalk).
    QPainterPath& path()
    {
        walk_.reset();
        return path_;
    }
    const QPainterPath& path() const { return path_; }

    // Where each run of kWalkChunk elements of the path lies, and what a walk of the path from
    // its first element has reached at its start: a stroke near a small area (a fix's redraw)
    // passes over the runs that do not come near it instead of every point of a long track.
    struct WalkChunk {
        int first = 1;          // its first element
        QRectF bounds;          // of its elements and the point before the first (edges count)
        QPointF before;         // the point before its first element
        qreal length = 0;       // of the lines before it
        int along = 0;          // lines since the last move before it
    };
    static constexpr int kWalkChunk = 256;
    // Made once the path is built (and kept by copies); none while the path changed since.
    void buildWalk();
    const std::vector<WalkChunk>* walk() const
    {
        return walk_ && walkElements_ == path_.elementCount() ? walk_.get() : nullptr;
    }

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
    void transform(const QTransform& t)
    {
        path_ = t.map(path_);
        walk_.reset();
    }
    void translate(qreal dx, qreal dy)
    {
        path_.translate(dx, dy);
        walk_.reset();
    }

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
    std::shared_ptr<const std::vector<WalkChunk>> walk_;
    int walkElements_ = 0;
};

} // namespace marlix

#pragma once
// Chart views draw in y-up chart points: (0, 0) is the view's bottom-left corner and y grows
// upwards. One chart point is one logical pixel. These helpers set that flip on a QPainter, draw
// text and images upright in it, and make pens with the defaults chart drawing assumes.

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVector>

namespace marlix {

class YUpPainter {
public:
    // Saves `painter`'s state and applies flip(height) on top of its transform; the destructor
    // restores the state.
    YUpPainter(QPainter& painter, qreal height);
    ~YUpPainter();
    YUpPainter(const YUpPainter&) = delete;
    YUpPainter& operator=(const YUpPainter&) = delete;

    QPainter& painter() { return painter_; }

    // Maps y-up chart points of a view `height` points tall to Qt's y-down view coordinates:
    // (x, y) -> (x, height - y).
    static QTransform flip(qreal height);

    // Draws `text` upright with its baseline starting at `chartPoint`, in the painter's
    // current (y-up) coordinates.
    static void drawText(QPainter& painter, const QPointF& chartPoint, const QString& text);

    // Draws `image` upright filling `chartRect`, whose origin is its bottom-left corner in
    // y-up coordinates.
    static void drawImage(QPainter& painter, const QRectF& chartRect, const QImage& image);
    // Draws `image` upright at its natural size (one image pixel per point) with its
    // bottom-left corner at `chartPoint`.
    static void drawImage(QPainter& painter, const QPointF& chartPoint, const QImage& image);

    // A solid pen with the chart defaults: Qt::FlatCap, Qt::MiterJoin, miter limit 10
    // (Qt's own defaults are square caps, bevel joins and limit 2).
    static QPen pen(const QColor& color, qreal width = 1.0);

    // Converts dash lengths in points (on, off, on, off, ...) to Qt's units of pen widths.
    // A zero-width (cosmetic) pen counts as one point wide.
    static QVector<qreal> dashPattern(const QVector<qreal>& lengthsInPoints, qreal penWidth);
    // Sets `pen`'s dash from lengths and an offset (phase) in points.
    static void setDash(QPen& pen, const QVector<qreal>& lengthsInPoints, qreal phaseInPoints = 0);

private:
    QPainter& painter_;
};

} // namespace marlix

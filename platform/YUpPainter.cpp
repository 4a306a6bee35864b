/*
 * Flips a QPainter so that y grows upwards for the life of the object. Text and images would come
 * out mirrored in that state, so the draw helpers move to an anchor point and flip back there,
 * within their own save and restore. The pen helpers turn dash lengths in points into multiples of
 * the pen width.
 */
#include "platform/YUpPainter.h"

namespace marlix {

YUpPainter::YUpPainter(QPainter& painter, qreal height) : painter_(painter)
{
    painter_.save();
    painter_.setTransform(flip(height), true);
}

YUpPainter::~YUpPainter() { painter_.restore(); }

// With height 100, the point (10, 30) lands at (10, 70).
QTransform YUpPainter::flip(qreal height) { return QTransform(1, 0, 0, -1, 0, height); }

void YUpPainter::drawText(QPainter& painter, const QPointF& chartPoint, const QString& text)
{
    // Undo the flip locally around the baseline origin so glyphs stand upright.
    painter.save();
    painter.translate(chartPoint);
    painter.scale(1, -1);
    painter.drawText(QPointF(0, 0), text);
    painter.restore();
}

void YUpPainter::drawImage(QPainter& painter, const QRectF& chartRect, const QImage& image)
{
    painter.save();
    // The origin goes to the upper edge: for a rectangle from y 20 with height 30 that is y 50,
    // and the image then runs down to 20.
    painter.translate(chartRect.left(), chartRect.top() + chartRect.height());
    painter.scale(1, -1);
    painter.drawImage(QRectF(0, 0, chartRect.width(), chartRect.height()), image);
    painter.restore();
}

void YUpPainter::drawImage(QPainter& painter, const QPointF& chartPoint, const QImage& image)
{
    drawImage(painter, QRectF(chartPoint, QSizeF(image.width(), image.height())), image);
}

QPen YUpPainter::pen(const QColor& color, qreal width)
{
    QPen p(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p.setMiterLimit(10);
    return p;
}

// Lengths {6, 3} with width 2 give {3, 1.5}; the odd list {4} gives {2, 2}.
QVector<qreal> YUpPainter::dashPattern(const QVector<qreal>& lengthsInPoints, qreal penWidth)
{
    const qreal unit = penWidth > 0 ? penWidth : 1.0;
    QVector<qreal> out;
    out.reserve(lengthsInPoints.size());
    for (qreal len : lengthsInPoints)
        out << len / unit;
    // Qt needs an even number of entries; an odd list repeats once, as a dash array does.
    if (out.size() % 2 == 1)
        out += QVector<qreal>(out);
    return out;
}

// Uses the pen's width as it is now, so set the width first: a later change would scale the
// dashes.
void YUpPainter::setDash(QPen& pen, const QVector<qreal>& lengthsInPoints, qreal phaseInPoints)
{
    if (lengthsInPoints.isEmpty()) {
        pen.setStyle(Qt::SolidLine);
        return;
    }
    const qreal unit = pen.widthF() > 0 ? pen.widthF() : 1.0;
    pen.setDashPattern(dashPattern(lengthsInPoints, pen.widthF()));
    pen.setDashOffset(phaseInPoints / unit);
}

} // namespace marlix

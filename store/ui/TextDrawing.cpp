/*
 * Forwards each call to a new attributed text made from the string and the pen. No layout is kept
 * here between calls, so measuring a text and then drawing it builds it twice.
 */
#include "store/ui/TextDrawing.h"

namespace marlix::text {

QSizeF size(const QString& text, const Pen& pen) { return pen.attributed(text).size(); }

QSizeF boundingSize(const QString& text, qreal width, const Pen& pen)
{
    // Only this measurement passes a width and options; size() leaves the text unwrapped.
    return pen.attributed(text).boundingSize(width, usesLineFragmentOrigin | usesFontLeading);
}

void draw(QPainter& painter, const QString& text, const QPointF& point, const Pen& pen)
{
    pen.attributed(text).draw(painter, point);
}

void draw(QPainter& painter, const QString& text, const QRectF& rect, const Pen& pen)
{
    pen.attributed(text).draw(painter, rect);
}

void draw(QPainter& painter, const QString& text, const QRectF& rect, StringDrawingOptions options, const Pen& pen,
          StringDrawingContext* context)
{
    pen.attributed(text).draw(painter, rect, options, context);
}

AttributedString attributed(const QString& text, const Pen& pen) { return pen.attributed(text); }

} // namespace marlix::text

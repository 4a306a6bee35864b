#pragma once
// Measuring and drawing a text in one pen. Each is the same operation on pen.attributed(text);
// AttributedString.h gives the geometry, and how a point or rectangle is read in a y-up chart
// view (lower-left corner) and in a y-down widget (top-left corner).

#include "store/ui/AttributedString.h"
#include "store/ui/Pen.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace marlix::text {

// Width and height of the text on one line (one line per paragraph).
QSizeF size(const QString& text, const Pen& pen);

// Width and height of the text wrapped at `width`, line boxes with the font's leading.
QSizeF boundingSize(const QString& text, qreal width, const Pen& pen);

void draw(QPainter& painter, const QString& text, const QPointF& point, const Pen& pen);
void draw(QPainter& painter, const QString& text, const QRectF& rect, const Pen& pen);
void draw(QPainter& painter, const QString& text, const QRectF& rect, StringDrawingOptions options, const Pen& pen,
          StringDrawingContext* context = nullptr);

// A new attributed text of `text` in `pen`.
AttributedString attributed(const QString& text, const Pen& pen);

} // namespace marlix::text

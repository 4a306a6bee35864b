#pragma once
// Text in runs, each run with its pen: what the text helpers measure and draw. Our own stand-in
// for the platform's attributed strings, kept to what the chart labels and the account window
// draw: fonts, colours, paragraph alignment and wrapping, kern and baseline offset.
//
// Geometry (points, one point per logical pixel). A line box is the line's ascent plus its
// descent (plus the font's leading with `usesFontLeading`); a run with a positive baseline
// offset raises its glyphs and makes its line box that much taller above, a negative one below.
// Paragraphs end at "\n", "\r\n", "\r" and U+2029; each is aligned by the pen of its first
// character. Without a width, lines are aligned within the widest one.
//
// Drawing follows the painter: in a painter whose transform mirrors (a y-up chart view, see
// YUpPainter) a point is the lower-left corner of the text's box and a rectangle's origin its
// lower-left corner; in a y-down painter they are top-left corners. Glyphs always stand upright.

#include "store/ui/Pen.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

class QPainter;

namespace marlix {

// The string-drawing options of the platform, with their values.
enum StringDrawingOption : int {
    usesLineFragmentOrigin = 1,  // the rectangle is the box the lines fill, wrapped at its width;
                                 // without it the rectangle's origin is the first line's baseline
                                 // origin and nothing wraps
    usesFontLeading = 2,         // line boxes include the font's leading
    usesDeviceMetrics = 8,       // accepted; glyph metrics are always the layout's own
    truncatesLastVisibleLine = 32,  // accepted; lines past the rectangle are cut by its edge, without
                                    // an ellipsis
};
using StringDrawingOptions = int;

// Filled by a draw: the box of the drawn lines in the painter's coordinates (lower-left origin in
// a y-up painter, top-left in a y-down one).
struct StringDrawingContext {
    QRectF totalBounds;
};

class AttributedString {
public:
    struct Run {
        QString text;
        Pen pen;
        friend bool operator==(const Run&, const Run&) = default;
    };

    AttributedString() = default;

    // Appends `text` in `pen`; joins the last run when it has the same pen. An empty text adds
    // nothing.
    void append(const QString& text, const Pen& pen);
    void append(const AttributedString& other);

    QString string() const;
    const std::vector<Run>& runs() const { return runs_; }
    bool isEmpty() const { return runs_.empty(); }

    // The size of the text unwrapped (one line per paragraph), without the leading.
    QSizeF size() const;
    // The size of the lines filling `width` (<= 0: no limit), as the widest line and the lines'
    // total height; with `options` as for draw().
    QSizeF boundingSize(qreal width, StringDrawingOptions options = usesLineFragmentOrigin | usesFontLeading) const;

    // Draws the text unwrapped with its box's corner at `point` (see the top of this file).
    void draw(QPainter& painter, const QPointF& point) const;
    // Draws the text wrapped in `rect` from its top, clipped to it.
    void draw(QPainter& painter, const QRectF& rect) const;
    void draw(QPainter& painter, const QRectF& rect, StringDrawingOptions options,
              StringDrawingContext* context = nullptr) const;

    friend bool operator==(const AttributedString&, const AttributedString&) = default;

private:
    std::vector<Run> runs_;
};

} // namespace marlix

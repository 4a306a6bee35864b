#pragma once
// Cuts a polygonal path to the part a painter can show, before it is filled or stroked.
//
// Qt's raster engine converts, and for strokes outlines, every element of a path however small
// the painter's clip: a depth area of ten thousand points costs the same in a 64-pixel strip as
// in the whole window. Cut first, a strip costs what the strip shows.
//
// Both cuts keep every pixel inside `rect` as it was, as long as `rect` is the painter's clip
// grown by the anti-aliasing fringe (and, for strokes, by the reach of the pen's joins): the
// parts they drop or add lie outside it. Paths with curves are answered whole.

#include <QBrush>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <vector>

class QPainter;

namespace marlix::PathCut {

// The boxes and lengths of a polygonal path's elements in runs of kElements, so a cut passes
// over a run that lies wholly outside its rectangle without reading its points: a 64-row strip
// of a pan then reads the parts of a long coastline near it, not all of it. Made once for an
// outline and kept with it; the cuts take it only for a path of its element count.
class Spans {
public:
    static constexpr int kElements = 32;

    struct Span {
        // Of the points of its elements.
        QRectF box;
        // Of the line segments ending at its elements after the first (the segments a cut passes
        // over when it goes from its first element to its last).
        double length = 0;
        // How far along its subpath its first element lies (0 at a move): every segment before
        // it from the subpath's start, summed one by one.
        double lead = 0;
        // A move among its elements after the first, or a point that is not a number: its points
        // are not one run.
        bool broken = false;
        // Its first element is a move: a run of spans before it does not go on into it.
        bool startsSubpath = false;
    };

    Spans() = default;
    // Empty for a path with curves, and for one of fewer than two spans.
    explicit Spans(const QPainterPath& path);

    // The spans of the path moved by `by`: those the moved path would give, where every point
    // moves exactly (a move by whole units, as to a tile's origin), at the cost of the spans
    // rather than of the path's points.
    Spans translated(const QPointF& by) const;

    int elementCount() const { return elementCount_; }
    // Of every line segment, summed span by span.
    double length() const { return length_; }
    // The span that starts at `element` (a multiple of kElements below elementCount()).
    const Span& spanAt(int element) const { return spans_[static_cast<std::size_t>(element / kElements)]; }
    // The last element of the span that starts at `element`.
    int spanEnd(int element) const { return std::min(element + kElements, elementCount_) - 1; }
    // From `element` (the first of a span), the last element of the longest run of spans of one
    // subpath that all lie wholly beyond the same side of `rect`, or -1 when the span at
    // `element` does not (or holds a move after its first element, or a point that is not a
    // number). Every segment of the run, those joining its spans too, lies in that open
    // half-plane: a stroke drops them all, and a fill can replace the run by the segment from
    // its first point to its last, which lies in the same half-plane and so winds the same
    // around every point inside `rect`. Runs of kSpansPerBlock spans are tested at once,
    // so a cut of a large outline reads a few boxes for what lies far from it.
    int runEnd(int element, const QRectF& rect) const;
    // The spans of `path`, or null when these are not its spans (another element count).
    static const Spans* of(const Spans* spans, const QPainterPath& path)
    {
        return spans && !spans->spans_.empty() && spans->elementCount_ == path.elementCount() ? spans : nullptr;
    }

    static constexpr std::size_t kSpansPerBlock = 32;

private:
    struct Block {
        QRectF box;
        // Every span of the block can go on a run (none broken, none starting a subpath).
        bool joins = true;
    };

    int elementCount_ = 0;
    double length_ = 0;
    std::vector<Span> spans_;
    std::vector<Block> blocks_;
};

// Every subpath cut to `rect` as a closed polygon (Sutherland-Hodgman): the winding number of
// every point inside `rect` is kept, so a fill with either rule paints the same there. The new
// edges run along the border of `rect`.
QPainterPath forFill(const QPainterPath& path, const QRectF& rect, const Spans* spans = nullptr);

// The runs of every subpath that lie in `rect`, as open polylines, for a stroke with no dash
// (a dash would restart at every run). A ring (a subpath that ends where it began) cut into runs
// keeps the join Qt gives its closing point: its last run goes on into its first. Where a line
// crosses itself, Qt blends the overlap of two runs slightly differently from that of one
// subpath: a few pixels at the crossing.
// With a `tolerance` (the painter's units) the runs are thinned: a vertex within it of the
// straight line drawn in its place is dropped (each is measured against that line, so the run
// never strays further), except every 16th element of the path, which is kept; between two
// kept vertices the choice depends on nothing else, so a run cut anywhere is thinned as the
// whole run is from the first kept vertex past the cut on.
QPainterPath forStroke(const QPainterPath& path, const QRectF& rect, double tolerance = 0,
                       const Spans* spans = nullptr);

// The lines of a cut stroke (`cut`, polylines) that can paint where the painter shows `shown`
// (its clip in the painter's units, `pixelsPerUnit` device pixels to a unit) with `pen`: those
// within half the pen's width and an anti-aliasing fringe of it, and both lines at a point whose
// join reaches into it. A miter reaches further the sharper its lines turn, up to the pen's miter
// limit (ten widths for the chart's pens), but along a smooth line no further than the line's
// own half width: cut with room for the sharpest join, a strip's stroke keeps many lines that
// cannot paint in it, and Qt outlines and rasterizes each. Both ends of what is dropped lie
// outside that reach, so the flat ends made there paint nothing inside. A ring cut open keeps
// its join at the closing point within one run. Answered whole for a pen of another cap, a
// cosmetic pen, and paths with curves.
QPainterPath trimStroke(const QPainterPath& cut, const QRectF& shown, const QPen& pen, double pixelsPerUnit);

// What of a stroke with `pen` can paint where the painter shows `shown` (trimStroke's tests, for
// cuts that walk a line themselves): a line within half the pen's width and the anti-aliasing
// fringe of it (near()), and a join that reaches into it. Without a flat cap, for a cosmetic pen
// and without a scale, it trims nothing: every line meets and every join reaches.
class StrokeReach {
public:
    StrokeReach(const QRectF& shown, const QPen& pen, double pixelsPerUnit);
    bool trims() const { return valid_; }
    const QRectF& near() const { return near_; }
    bool lineMeets(const QPointF& p, const QPointF& q) const;
    // The join at `at` of the line from `in` and the line to `out`.
    bool joinReaches(const QPointF& in, const QPointF& at, const QPointF& out) const;

private:
    QRectF shown_;
    QPen pen_;
    bool valid_ = false;
    double width_ = 0;
    double fringe_ = 0;
    QRectF near_;
    QRectF reachable_;
};

// What the chart's strokes are thinned to (device pixels): Qt's stroker outlines and joins
// every segment however short, and its rasterizer walks every edge it makes, while a vertex a
// quarter of a pixel off the line moves no pixel by more than anti-aliasing noise.
constexpr double kThinPixels = 0.25;

// Strokes the parts of `path` that reach `rect` with `pen`, a dashed pen (Qt::CustomDashLine,
// flat caps, a solid brush), each dash where the whole path's stroke puts it. Qt restarts a dash
// pattern at every subpath, so each cut piece carries the pattern's phase at its start, measured
// as the stroker that will draw it measures:
// - a pen of at most one device pixel (Qt's pixel stroker, anti-aliased): along the line's longer
//   device axis, in 1/64 pixels, over every segment. That stroker measures only what lies on the
//   device, so its own dashes move as the view does: pieces are whole segments, one stroke each
//   (it paints segment by segment, so nothing is lost), and a segment that comes onto the device
//   is handed over from where it does, with the phase the whole line has there;
// - a wider pen (Qt's dasher, then the outline filled): the dashes are found here as Qt's dasher
//   finds them along a line it does not skip, along the line in the painter's units from the
//   start of its subpath. Where Qt's dasher skips a segment outside the device it may restart the
//   pattern at the next dash, so its dashes after that depend on where the view lies and move as
//   the chart pans: here the pattern goes on along every segment, so a line's dashes stay where
//   they are on the chart whatever is shown. They are handed to Qt's stroker as the subpaths of
//   a solid stroke, which outlines them as the dasher's own stroke does, a few dashes at a time:
//   Qt's rasterizer costs about the square of the dashes it fills at once, and its dasher would
//   measure every segment and every dash again. Where dashes of two runs meet (a line crossing itself), their
//   anti-aliased fringe is blended twice.
// False, with nothing drawn, where the painter's stroker is not one these follow (another paint
// engine, a rotated or sheared transform, an aliased pixel pen, curves, another cap): the caller
// strokes the path whole.
// With `thinPixels` (device pixels), a wide pen's dashes are thinned as forStroke thins, each
// dash's ends where they were: the dashes are measured along the whole outline.
bool strokeDashed(QPainter& painter, const QPainterPath& path, const QPen& pen, const QRectF& rect,
                  double thinPixels = 0, const Spans* spans = nullptr);

// Fill, solid stroke and dashed stroke of the part of `path` the painter shows (its clip, or
// its device, grown by `fringe` or `reach` device pixels: the anti-aliasing fringe, and for
// strokes the reach of the pen's joins), fills and solid strokes drawn in pieces when that part
// is large (a wide dashed stroke is drawn a few dashes at a time, see strokeDashed).
// Qt's rasterizer renders an outline in bands of rows and walks the whole outline again for
// every band, so the cost of one large fill or stroke grows with the square of its size (a
// coastline of 100,000 points at a small scale cost ten times what the same line cost in
// pieces). A cut part of more than 1,000 elements is halved at the whole device row or column
// nearest the middle of its longer side, and cut again, until each piece is small or 128 pixels
// across. Fill pieces meet exactly on the pixel border and are not clipped: every pixel's
// coverage comes from one piece, as from the whole outline. Stroke pieces are cut with the
// reach around them and clipped at the border they share, so each pixel is painted by the one
// piece whose clip holds it, with every segment that reaches it. Only under the raster engine
// and a transform that neither
// turns nor shears; otherwise the part is drawn at once. Without a shown rectangle the whole
// path is drawn (fill, stroke) or nothing is and the answer is false (dashed, as strokeDashed).
// Strokes are thinned to `thinPixels` device pixels (forStroke, strokeDashed) before they are
// cut in pieces; fills keep every vertex (neighbouring areas share their edges, and thinned
// apart they would open seams).
// `spans`, when they are the path's (Spans::of), let each cut pass over what lies outside.
void fill(QPainter& painter, const QPainterPath& path, const QBrush& brush, double fringe,
          const Spans* spans = nullptr);
void stroke(QPainter& painter, const QPainterPath& path, const QPen& pen, double reach, double thinPixels = 0,
            const Spans* spans = nullptr);
bool strokeDashed(QPainter& painter, const QPainterPath& path, const QPen& pen, double reach, double thinPixels = 0,
                  const Spans* spans = nullptr);

// How far beyond what the painter shows (device pixels) strokeBounded hands it any coordinate.
// Qt's strokers walk a line over its whole length, off the device too, and a dashed one dash by
// dash: a line whose points lie millions of pixels off (a projection far from its cell, a large
// scale) costs minutes. Cut to this, a stroke costs what the device shows.
constexpr double kBoundPixels = 4096;

// Strokes `path` with `pen`, whatever the pen (solid, dashed, cosmetic), the transform or the paint
// engine, handing the painter only what lies within `reach` device pixels (at most kBoundPixels)
// of what it shows (its clip, or its device): curves are flattened first (a path with curves that
// lies within that reach is handed over whole); a solid pen is drawn as
// stroke() draws it; a dashed one as strokeDashed() draws it, or, where that follows no stroker of
// the painter, as strokeDashedRuns() draws it. Nothing is drawn where the painter cannot tell
// what it shows (no device, a transform that cannot be inverted).
void strokeBounded(QPainter& painter, const QPainterPath& path, const QPen& pen, double reach, double thinPixels = 0,
                   const Spans* spans = nullptr);
// As above, with the reach of the pen's own joins (its miter limit) and the anti-aliasing fringe.
void strokeBounded(QPainter& painter, const QPainterPath& path, const QPen& pen, const Spans* spans = nullptr);

// The runs of `path` (no curves) that reach `rect`, each stroked alone with `pen` and the dash
// offset the whole subpath has where the run starts, measured as the stroker that draws it
// measures: a pen wider than a device pixel along the line in the painter's units, a thinner one
// (Qt's pixel stroker) in device pixels along each line's longer device axis. Of a run, only the
// lines that can paint where the painter shows (StrokeReach) are kept. For any painter, any
// transform: it is what strokeBounded falls back to.
void strokeDashedRuns(QPainter& painter, const QPainterPath& path, const QPen& pen, const QRectF& rect,
                      const Spans* spans = nullptr);

// The rectangle of `painter`'s clip (or its whole device) in the painter's own coordinates,
// grown by `margin` device pixels; empty when the painter cannot tell (no device, a transform
// that cannot be inverted).
QRectF shownRect(const QPainter& painter, double margin);

// Device pixels per unit of the painter's coordinates (the smaller axis), 0 when unknown.
double pixelsPerUnit(const QPainter& painter);

// Builds a polygonal path with the elements (and fill hints) QPainterPath's own moveTo, lineTo
// and closeSubpath give point by point, at a fraction of their cost: each of those copies on
// write, checks, and marks the path changed for every point. Points of a subpath are gathered
// and handed over at once. As there: a point equal to the one before it is dropped, a point that is not finite is
// dropped, a move after a lone move replaces it, a line with no subpath started starts one at
// the path's last point (the origin on an empty path).
class PolylineBuilder {
public:
    void moveTo(const QPointF& p);
    // Inline: outlines are built a point at a time.
    void lineTo(const QPointF& p)
    {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return;
        if (points_.empty())
            points_.push_back(path_.currentPosition());
        if (p != points_.back())
            points_.push_back(p);
    }
    void closeSubpath();
    // Nothing but a move, if that (QPainterPath::isEmpty).
    bool isEmpty() const { return points_.size() < 2 && path_.isEmpty(); }
    // The path's elementCount() as point by point (the subpath's duplicates already dropped).
    int elementCount() const
    {
        // A path with nothing but its first move (a fill rule set gives it one) has it replaced.
        const bool replaced = !points_.empty() && path_.isEmpty() && path_.elementCount() == 1;
        return static_cast<int>(path_.elementCount() - (replaced ? 1 : 0) + points_.size());
    }
    // The path, its last subpath handed over; the builder starts afresh.
    QPainterPath take();
    void setFillRule(Qt::FillRule rule) { path_.setFillRule(rule); }
    // Room for `elements` more elements in the path (and a subpath of as many points): a caller
    // that knows its outline's size saves the path's growth (each step copies it) and its slack.
    void reserve(qsizetype elements);

private:
    void flush();

    QPainterPath path_;
    // The subpath not yet handed over, its move first; and the polygon it is handed over in
    // (both kept, with their room, from subpath to subpath).
    std::vector<QPointF> points_;
    QPolygonF polygon_;
};

} // namespace marlix::PathCut

/*
 * Measures and draws text made of runs that each carry a pen. Both jobs go through layOut(), which
 * splits the runs into paragraphs, breaks each into lines with a QTextLayout and stacks the lines
 * in one frame with y growing down. The size methods return that layout's extent, while the draw
 * methods move the painter, mirror it back where it is y-up, and hand the layout to paint(). Each
 * call builds its layout afresh, and the layout points at the pens inside the runs, so the runs
 * must stay unchanged while it is in use.
 */
#include "store/ui/AttributedString.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace marlix {

void AttributedString::append(const QString& text, const Pen& pen)
{
    if (text.isEmpty())
        return;
    // Text with an equal pen joins the last run, so neighbouring runs added here differ in their
    // pens.
    if (!runs_.empty() && runs_.back().pen == pen)
        runs_.back().text += text;
    else
        runs_.push_back({text, pen});
}

void AttributedString::append(const AttributedString& other)
{
    for (const Run& run : other.runs_)
        append(run.text, run.pen);
}

QString AttributedString::string() const
{
    QString result;
    for (const Run& run : runs_)
        result += run.text;
    return result;
}

namespace {

// A stretch of one paragraph drawn with one pen.
struct Segment {
    int start = 0;  // UTF-16 offset in the paragraph
    int length = 0;
    const Pen* pen = nullptr;
};

struct Paragraph {
    QString text;
    std::vector<Segment> segments;
    const Pen* firstPen = nullptr;  // aligns the paragraph and gives an empty one its height
    std::unique_ptr<QTextLayout> layout;
};

struct Line {
    int paragraph = 0;
    int index = 0;      // line of that paragraph's layout
    qreal top = 0;      // top of the line box, y down from the text's top
    qreal baseline = 0; // baseline, y down from the text's top
};

struct Layout {
    std::vector<Paragraph> paragraphs;
    std::vector<Line> lines;
    qreal width = 0;   // widest line
    qreal height = 0;  // all line boxes
};

QFont runFont(const Pen& pen)
{
    QFont font = pen.font();
    // The kern replaces the font's own letter spacing with a fixed extra distance; without one the
    // font's spacing stays.
    if (pen.kern())
        font.setLetterSpacing(QFont::AbsoluteSpacing, *pen.kern());
    return font;
}

Qt::Alignment qtAlignment(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::right: return Qt::AlignRight;
    case TextAlignment::center: return Qt::AlignHCenter;
    case TextAlignment::justified: return Qt::AlignJustify;
    case TextAlignment::left:
    case TextAlignment::natural: break;
    }
    return Qt::AlignLeft;
}

// Splits the runs into paragraphs; an empty text still has one (empty) paragraph, so it
// measures one line of its pen, or nothing when there is no pen at all.
std::vector<Paragraph> splitParagraphs(const std::vector<AttributedString::Run>& runs)
{
    std::vector<Paragraph> paragraphs(1);
    const Pen* lastPen = nullptr;
    for (const AttributedString::Run& run : runs) {
        lastPen = &run.pen;
        const QString& text = run.text;
        int i = 0;
        while (i < text.size()) {
            int end = i;
            // Finds the end of the stretch before the next break. For "ab\ncd" the first pass
            // stops at 2 and stores a segment of length 2, then i becomes 3 and "cd" goes to a
            // second paragraph, where its offset starts at 0 again.
            while (end < text.size() && text[end] != u'\n' && text[end] != u'\r' && text[end] != QChar(0x2029))
                ++end;
            Paragraph& current = paragraphs.back();
            if (!current.firstPen)
                current.firstPen = &run.pen;
            if (end > i) {
                // The offset is the paragraph's length before this stretch is added, so this must
                // come before the text grows.
                current.segments.push_back({int(current.text.size()), end - i, &run.pen});
                current.text += QStringView(text).mid(i, end - i);
            }
            if (end < text.size()) {
                // A "\r\n" pair within a run is one break, not two, which would add an empty
                // paragraph between the lines.
                const bool crlf = text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n';
                i = end + (crlf ? 2 : 1);
                paragraphs.emplace_back();
                // The run holding the break sets the style of the paragraph after it, even if that
                // paragraph's text comes from a later run. A text ending in a break thus still
                // gets a last, empty paragraph with a pen to give it height.
                paragraphs.back().firstPen = &run.pen;
            } else {
                i = end;
            }
        }
    }
    // Only the first paragraph can lack a pen here, when no run has any text; it then takes the
    // last run's.
    for (Paragraph& p : paragraphs)
        if (!p.firstPen)
            p.firstPen = lastPen;
    return paragraphs;
}

// Lays the paragraph out in lines of `lineWidth`; returns the widest line's natural width.
qreal layOutParagraph(Paragraph& p, qreal lineWidth, bool wrap)
{
    p.layout = std::make_unique<QTextLayout>(p.text, runFont(*p.firstPen));
    QList<QTextLayout::FormatRange> formats;
    for (const Segment& s : p.segments) {
        QTextCharFormat format;
        format.setFont(runFont(*s.pen), QTextCharFormat::FontPropertiesAll);
        format.setForeground(s.pen->color());
        formats.append({s.start, s.length, format});
    }
    p.layout->setFormats(formats);
    const ParagraphStyle& style = p.firstPen->paragraphStyle();
    QTextOption option(qtAlignment(style.alignment));
    // Clipping mode keeps a paragraph on one line even when a wrapping width is given; the last
    // branch prefers word boundaries but splits a word that is too long for a line.
    if (!wrap || style.lineBreakMode == LineBreakMode::byClipping)
        option.setWrapMode(QTextOption::NoWrap);
    else if (style.lineBreakMode == LineBreakMode::byCharWrapping)
        option.setWrapMode(QTextOption::WrapAnywhere);
    else
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    p.layout->setTextOption(option);
    p.layout->setCacheEnabled(true);
    qreal widest = 0;
    p.layout->beginLayout();
    // Each line takes as much text as fits its width, until createLine() answers an invalid line
    // at the end. The lines get no position here: layOut() works out where they go and paint()
    // applies it.
    for (QTextLine line = p.layout->createLine(); line.isValid(); line = p.layout->createLine()) {
        line.setLineWidth(lineWidth);
        widest = std::max(widest, line.naturalTextWidth());
    }
    p.layout->endLayout();
    return widest;
}

// The most a line's runs are raised (up) and lowered (down), both >= 0.
std::pair<qreal, qreal> baselineShifts(const Paragraph& p, const QTextLine& line)
{
    // Starting from 0 keeps room for unshifted text: offsets of 3 and -2 on one line give 3 up and
    // 2 down, and a line without offsets gives 0 and 0.
    qreal up = 0, down = 0;
    const int from = line.textStart(), to = line.textStart() + line.textLength();
    for (const Segment& s : p.segments) {
        if (s.start >= to || s.start + s.length <= from || !s.pen->baselineOffset())
            continue;
        up = std::max(up, *s.pen->baselineOffset());
        down = std::max(down, -*s.pen->baselineOffset());
    }
    return {up, down};
}

constexpr qreal kUnlimited = 1e7;

// `width`: the wrapping width, or none for one line per paragraph.
Layout layOut(const std::vector<AttributedString::Run>& runs, std::optional<qreal> width, bool withLeading)
{
    Layout layout;
    // Besides giving an empty text no size, this guarantees that every paragraph below has a pen
    // to dereference.
    if (runs.empty())
        return layout;
    layout.paragraphs = splitParagraphs(runs);
    if (width) {
        for (Paragraph& p : layout.paragraphs)
            layout.width = std::max(layout.width, layOutParagraph(p, *width, true));
    } else {
        // Measure first, then lay out again in the widest line so alignment has a width to use.
        for (Paragraph& p : layout.paragraphs)
            layout.width = std::max(layout.width, layOutParagraph(p, kUnlimited, false));
        for (Paragraph& p : layout.paragraphs)
            layOutParagraph(p, layout.width, false);
    }
    qreal y = 0;
    for (int pi = 0; pi < int(layout.paragraphs.size()); ++pi) {
        const Paragraph& p = layout.paragraphs[pi];
        const qreal lineSpacing = std::max<qreal>(0, p.firstPen->paragraphStyle().lineSpacing);
        for (int li = 0; li < p.layout->lineCount(); ++li) {
            // Spacing goes between the lines of one paragraph, not before its first line, so
            // paragraphs follow each other without it.
            if (li > 0)
                y += lineSpacing;
            const QTextLine line = p.layout->lineAt(li);
            const auto [up, down] = baselineShifts(p, line);
            const qreal top = y;
            // Raised runs push the baseline down to make room above it. With ascent 10, descent 3,
            // up 4, spacing 2 and no leading, the first line has its top at 0 and baseline at 14
            // and ends at 17; a second such line has its top at 19 and baseline at 33 and ends at
            // 36.
            const qreal baseline = top + up + line.ascent();
            y = baseline + line.descent() + down + (withLeading ? std::max<qreal>(0, line.leading()) : 0);
            layout.lines.push_back({pi, li, top, baseline});
        }
    }
    layout.height = y;
    return layout;
}

// Draws the lines in a y-down frame whose origin is the text's top-left corner.
void paint(QPainter& painter, const Layout& layout)
{
    for (const Line& l : layout.lines) {
        const Paragraph& p = layout.paragraphs[l.paragraph];
        const QTextLine line = p.layout->lineAt(l.index);
        // QTextLine::draw puts the baseline at position.y + ascent; runs with their own baseline
        // offset are drawn once per offset, each clipped to its runs' stretch of the line.
        std::vector<qreal> offsets;
        const int from = line.textStart(), to = line.textStart() + line.textLength();
        for (const Segment& s : p.segments)
            if (s.start < to && s.start + s.length > from) {
                const qreal b = s.pen->baselineOffset().value_or(0);
                if (std::find(offsets.begin(), offsets.end(), b) == offsets.end())
                    offsets.push_back(b);
            }
        if (offsets.size() <= 1) {
            const qreal b = offsets.empty() ? 0 : offsets.front();
            // draw() adds the ascent itself, so it is taken off here. For baseline 14, ascent 10
            // and offset 4 the position is 0 and the glyphs stand on 10, which is 4 above the
            // line's baseline.
            line.draw(&painter, QPointF(0, l.baseline - line.ascent() - b));
            continue;
        }
        for (qreal b : offsets) {
            QPainterPath stretch;
            for (const Segment& s : p.segments) {
                if (s.start >= to || s.start + s.length <= from || s.pen->baselineOffset().value_or(0) != b)
                    continue;
                // Cuts the run to the part lying on this line, as a wrapped run may begin or end
                // on another one.
                const int a = std::max(s.start, from), e = std::min(s.start + s.length, to);
                qreal x1 = line.cursorToX(a), x2 = line.cursorToX(e);
                // In right-to-left text the later character lies further left, so the edges are
                // put in order.
                if (x1 > x2)
                    std::swap(x1, x2);
                // The rectangle reaches far above and below the line, so that it limits the
                // drawing sideways only and shifted glyphs keep their full height.
                stretch.addRect(QRectF(x1, l.top - 1e4, x2 - x1, 2e4));
            }
            painter.save();
            // Intersecting keeps a clip already set, such as the text rectangle's in draw(). The
            // restore() below lifts this stretch before the next offset sets its own.
            painter.setClipPath(stretch, Qt::IntersectClip);
            line.draw(&painter, QPointF(0, l.baseline - line.ascent() - b));
            painter.restore();
        }
    }
}

// A painter whose transform mirrors draws in y-up coordinates (YUpPainter's flip).
bool isYUp(const QPainter& painter) { return painter.worldTransform().determinant() < 0; }

} // namespace

QSizeF AttributedString::size() const
{
    const Layout layout = layOut(runs_, std::nullopt, false);
    return {layout.width, layout.height};
}

QSizeF AttributedString::boundingSize(qreal width, StringDrawingOptions options) const
{
    std::optional<qreal> wrapWidth;
    // Without this option, or with no positive width, the text stays unwrapped and only its own
    // breaks start new lines.
    if ((options & usesLineFragmentOrigin) && width > 0)
        wrapWidth = width;
    const Layout layout = layOut(runs_, wrapWidth, options & usesFontLeading);
    return {layout.width, layout.height};
}

void AttributedString::draw(QPainter& painter, const QPointF& point) const
{
    const Layout layout = layOut(runs_, std::nullopt, false);
    painter.save();
    painter.translate(point);
    // The point is the text's top-left corner in a y-down painter and its bottom-left corner in a
    // y-up one. With height 20, the text's top at 0 moves to -20 and is mirrored to 20 above the
    // point, and its bottom lands on the point.
    if (isYUp(painter)) {
        painter.scale(1, -1);
        painter.translate(0, -layout.height);
    }
    paint(painter, layout);
    painter.restore();
}

void AttributedString::draw(QPainter& painter, const QRectF& rect) const
{
    draw(painter, rect, usesLineFragmentOrigin, nullptr);
}

void AttributedString::draw(QPainter& painter, const QRectF& rect, StringDrawingOptions options,
                            StringDrawingContext* context) const
{
    const bool yUp = isYUp(painter);
    if (!(options & usesLineFragmentOrigin)) {
        // One unwrapped block whose first baseline starts at the rectangle's origin.
        const Layout layout = layOut(runs_, std::nullopt, options & usesFontLeading);
        const qreal firstBaseline = layout.lines.empty() ? 0 : layout.lines.front().baseline;
        painter.save();
        painter.translate(rect.topLeft());
        if (yUp)
            painter.scale(1, -1);
        // The shift follows the mirroring, so it is made in the text's own y-down frame and puts
        // the first baseline on the origin for both painter directions.
        painter.translate(0, -firstBaseline);
        paint(painter, layout);
        painter.restore();
        if (context) {
            // The bounds are in the caller's coordinates, with the smaller y as top. For y 100,
            // first baseline 14 and height 36, a y-up painter gives 100 + 14 - 36 = 78 and a
            // y-down one 100 - 14 = 86.
            const qreal top = yUp ? rect.y() + firstBaseline - layout.height : rect.y() - firstBaseline;
            context->totalBounds = QRectF(rect.x(), top, layout.width, layout.height);
        }
        return;
    }
    // Written as negated comparisons so that a NaN width or height is turned away too.
    if (!(rect.width() > 0) || !(rect.height() > 0)) {
        if (context)
            context->totalBounds = QRectF(rect.topLeft(), QSizeF(0, 0));
        return;
    }
    const Layout layout = layOut(runs_, rect.width(), options & usesFontLeading);
    painter.save();
    if (yUp) {
        // In a y-up painter the rectangle's upper edge is at y + height, so the text starts there
        // and runs down after the mirroring.
        painter.translate(rect.x(), rect.y() + rect.height());
        painter.scale(1, -1);
    } else {
        painter.translate(rect.topLeft());
    }
    // Set after the transform, so the rectangle is given in the text's frame; lines that do not
    // fit its height are cut off.
    painter.setClipRect(QRectF(0, 0, rect.width(), rect.height()), Qt::IntersectClip);
    paint(painter, layout);
    painter.restore();
    if (context) {
        // Reports only the part within the rectangle. In a y-up painter the text hangs from the
        // upper edge: y 0, rectangle height 50 and text height 36 give a top of 14.
        const qreal height = std::min(layout.height, std::max<qreal>(0, rect.height()));
        const qreal top = yUp ? rect.y() + rect.height() - height : rect.y();
        context->totalBounds = QRectF(rect.x(), top, std::min(layout.width, rect.width()), height);
    }
}

} // namespace marlix

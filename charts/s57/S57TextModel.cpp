/*
 * Collects chart texts, works out where each one goes and paints them. The constructor fills sets_
 * with fonts and colours, and setLargeText points inUse_ at the four entries that place then hands
 * to draw. The order of items_ carries the layering: add puts frames at the front, and draw walks
 * from back to front. reset empties the texts and the register of large-text points together, but
 * keeps the measured widths.
 */
#include "charts/s57/S57TextModel.h"

#include "platform/Fonts.h"
#include "platform/YUpPainter.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace marlix {

namespace {

// A chart point truncated to whole points, as one key ("%d %d" of the two).
long long wholePointKey(const QPointF& point)
{
    // Truncation goes toward zero, so 12.1 and 12.9 share 12, and -0.5 and 0.5 share 0. Values
    // that are not finite become 0, because clamp does not stop a NaN and casting one is
    // undefined.
    const auto whole = [](double value) -> long long {
        if (!std::isfinite(value))
            return 0;
        return static_cast<long long>(std::clamp(std::trunc(value), double(INT_MIN), double(INT_MAX)));
    };
    // x takes the upper 32 bits. y passes through an unsigned 32-bit type so that the sign bits of
    // a negative y do not spill into x.
    return (whole(point.x()) << 32) ^ static_cast<long long>(static_cast<std::uint32_t>(whole(point.y())));
}

} // namespace

S57TextModel* S57TextModel::s57Text()
{
    static auto* model = new S57TextModel;
    return model;
}

S57TextModel::TextAttributes S57TextModel::font(const QColor& color, int traits, qreal size)
{
    QFont face = Fonts::chartFont(size);
    face.setWeight((traits & bold) ? QFont::Bold : QFont::Normal);
    face.setItalic((traits & italicTrait) != 0);
    return {face, color};
}

S57TextModel::S57TextModel()
    : whiteColor_(QColor::fromRgbF(1, 1, 1, 0.6)), darkGrayColor_(QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3, 0.6))
{
    const QColor day = QColor::fromRgbF(0.2f, 0.2f, 0.2f);
    const QColor lowLight = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    // [large setting][item class large]: sizes 10, 14 (setting off) and 12, 16 (on); large
    // items are bold.
    const qreal sizes[2][2] = {{10, 14}, {12, 16}};
    for (int setting = 0; setting < 2; ++setting) {
        for (int large = 0; large < 2; ++large) {
            for (int italic = 0; italic < 2; ++italic) {
                const int traits = (large ? bold : plain) | (italic ? italicTrait : plain);
                sets_[setting][large][italic][0] = font(day, traits, sizes[setting][large]);
                sets_[setting][large][italic][1] = font(lowLight, traits, sizes[setting][large]);
            }
        }
    }
    // Fills inUse_, whose pointers are null until now and which place dereferences without a
    // check.
    setLargeText(false);
}

// Only pointers change here. They lead into sets_ inside this object, so they stay valid for its
// lifetime and can serve as keys of measures_.
void S57TextModel::setLargeText(bool on)
{
    const int setting = on ? 1 : 0;
    const int palette = lowLight_ ? 1 : 0;
    for (int large = 0; large < 2; ++large) {
        for (int italic = 0; italic < 2; ++italic)
            inUse_[large][italic] = &sets_[setting][large][italic][palette];
    }
}

void S57TextModel::add(std::shared_ptr<const S57Text> item)
{
    if (!item)
        return;
    // The front is drawn last, so a newer frame covers the older ones.
    if (item->filledFrame() && !items_.empty()) {
        items_.insert(items_.begin(), std::move(item));
        return;
    }
    // Only large texts reach the register. The first at a whole point stays: one at (100.2, 50)
    // keeps out a later one at (100.9, 50).
    if (item->largeText() && !register_.insert(wholePointKey(item->positionOnChart())).second)
        return;
    items_.push_back(std::move(item));
}

void S57TextModel::reset()
{
    items_.clear();
    // Left filled, the register would reject the same large texts when they are added again for
    // the next picture.
    register_.clear();
}

S57TextModel::Placement S57TextModel::place(const S57Text& item) const
{
    Placement placement;
    placement.attributes = inUse_[item.largeText() ? 1 : 0][item.italic() ? 1 : 0];
    // Every text of a cell is placed on every pass, however small the part redrawn: measured
    // once per font and kept (the fonts of the sets never change).
    Measures& measures = measures_[placement.attributes];
    // A height of -1 marks an entry that operator[] has just created for a font not measured
    // before.
    if (measures.height < 0)
        measures.height = QFontMetricsF(placement.attributes->font).height();
    auto found = measures.widths.constFind(item.text());
    if (found == measures.widths.constEnd()) {
        // Past 50000 widths the whole table is emptied, not trimmed; found is assigned anew right
        // after, so no stale iterator is used.
        if (measures.widths.size() > kMeasuresKept)
            measures.widths.clear();
        found = measures.widths.insert(item.text(), QFontMetricsF(placement.attributes->font).horizontalAdvance(item.text()));
    }
    const qreal width = found.value();
    const qreal height = measures.height;
    const QPointF anchor = item.positionOnChart();
    // A framed text 40 wide and 12 high at (100, 50) gets its origin at (120, 44) and a box from
    // (118, 43) to (162, 57), centred on the anchor's height. Unframed, its origin is (103, 50).
    const qreal x = anchor.x() + (item.filledFrame() ? 20 : 3);
    const qreal y = item.filledFrame() ? anchor.y() - height / 2 : anchor.y();
    placement.origin = QPointF(x, y);
    placement.box = QRectF(x - 2, y - 1, width + 4, height + 2);
    return placement;
}

std::vector<QFont> S57TextModel::allFonts()
{
    std::vector<QFont> faces;
    // Makes all 16 pairs of size and traits. sets_ uses bold with 14 and 16 only, so the extra
    // faces can raise the bound but never lower it.
    for (qreal size : {10.0, 12.0, 14.0, 16.0})
        for (int traits : {int(plain), int(bold), int(italicTrait), bold | italicTrait})
            faces.push_back(font(Qt::black, traits, size).font);
    return faces;
}

QRectF S57TextModel::boxBound(qsizetype characters)
{
    struct Largest {
        qreal advance = 0;
        qreal height = 0;
    };
    // Measured at the first call only; the language guarantees that threads arriving together wait
    // for one initialization.
    static const Largest largest = [] {
        Largest found;
        for (const QFont& face : allFonts()) {
            const QFontMetricsF metrics(face);
            found.height = std::max(found.height, metrics.height());
            found.advance = std::max({found.advance, metrics.maxWidth(), metrics.height()});
        }
        return found;
    }();
    // As place() puts a box: from the anchor (20 to the right when framed) and on it (centred on
    // it when framed), with a margin of 2 and 1.
    const qreal width = 20 + 2 + static_cast<qreal>(std::max<qsizetype>(characters, 0)) * largest.advance + 2;
    // Reaches from the bottom of a framed box to the top of an unframed one: for a height of 16,
    // from -9 to 17, which is 26 in all.
    return QRectF(0, -largest.height / 2 - 1, width, largest.height * 1.5 + 2);
}

void S57TextModel::draw(QPainter& painter) const
{
    const bool clipped = painter.hasClipping();
    const QRectF clip = clipped ? painter.clipBoundingRect() : QRectF();
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        const S57Text& item = **it;
        const Placement placement = place(item);
        // The view's test, when set, replaces the clip test. With neither a test nor a clip, no
        // item is skipped.
        if (needsToDraw_ ? !needsToDraw_(placement.box) : (clipped && !clip.intersects(placement.box)))
            continue;
        if (item.filledFrame()) {
            painter.fillRect(placement.box, boxColor());
            painter.setPen(YUpPainter::pen(darkGrayColor_, 1.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(placement.box);
        }
        painter.setFont(placement.attributes->font);
        painter.setPen(placement.attributes->color);
        // The text's line box stands on y: its baseline lies a descent above.
        const QFontMetricsF metrics(placement.attributes->font);
        YUpPainter::drawText(painter, QPointF(placement.origin.x(), placement.origin.y() + metrics.descent()), item.text());
    }
}

} // namespace marlix

#pragma once
// The chart text layer. The renderers do not draw chart texts where they meet them: they hand
// each one to this layer (add), and the chart picture has it draw them all (draw) after the
// features of a cell, so texts lie above that cell's symbols and lines. Large texts repeated at
// the same whole chart point are dropped; framed texts are drawn last, on top.
//
// Fonts: the chart face (Helvetica metrics, Fonts::chartFont), plain 10 and bold 14 points for
// small and large items, 12 and 16 with the large-text setting, italic variants of each; text
// grey 0.2 by day and 0.5 in low light. setLowLight takes effect at the next setLargeText (the
// box colour follows the flag at once).
//
// Threads: main thread only.

#include "charts/s57/S57Text.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QPainter;

namespace marlix {

class S57TextModel {
public:
    // A font and the colour of its text.
    struct TextAttributes {
        QFont font;
        QColor color;
    };
    enum Traits { plain = 0, bold = 1, italicTrait = 2 };

    // The shared layer, made at the first call and never freed.
    static S57TextModel* s57Text();

    S57TextModel();
    S57TextModel(const S57TextModel&) = delete;
    S57TextModel& operator=(const S57TextModel&) = delete;

    // The chart face with the traits (bold, italic or both) at `size` points, and the colour.
    static TextAttributes font(const QColor& color, int traits, qreal size);

    void add(std::shared_ptr<const S57Text> item);
    void reset();
    // Draws the items from the last to the first into `painter`, whose coordinates are y-up
    // chart points; an item whose box the view does not need drawn is skipped.
    void draw(QPainter& painter) const;

    // The view's test of which chart rectangles need drawing (none: every item is drawn).
    using NeedsToDraw = std::function<bool(const QRectF&)>;
    void setView(NeedsToDraw needsToDrawRect) { needsToDraw_ = std::move(needsToDrawRect); }

    void setLowLight(bool on) { lowLight_ = on; }
    bool lowLight() const { return lowLight_; }
    // Chooses the four attribute sets in use by `on` and the low-light flag.
    void setLargeText(bool on);

    // What draw would do with an item: its text origin (left, bottom; y up), its box and the
    // attributes it is drawn with.
    struct Placement {
        QPointF origin;
        QRectF box;
        const TextAttributes* attributes = nullptr;
    };
    Placement place(const S57Text& item) const;
    // A box, relative to a text's anchor, that holds the placed box of any text of at most
    // `characters` UTF-16 units in any of the layer's fonts (large or not, framed or not): each
    // character is counted as wide as the widest glyph of the largest face, or an em where that
    // is narrower (a glyph taken from a fallback face). Any thread.
    static QRectF boxBound(qsizetype characters);
    // Every face of the layer, with the large-text setting and without (what boxBound measures).
    static std::vector<QFont> allFonts();

    const std::vector<std::shared_ptr<const S57Text>>& s57Texts() const { return items_; }
    QColor boxColor() const { return lowLight_ ? darkGrayColor_ : whiteColor_; }
    QColor boxOutlineColor() const { return darkGrayColor_; }

private:
    // Index: [large setting][item class large][italic][low light].
    TextAttributes sets_[2][2][2][2];
    // In use: [item class large][italic].
    const TextAttributes* inUse_[2][2] = {};
    // Text widths and the line height measured per font set, for place.
    struct Measures {
        qreal height = -1;
        QHash<QString, qreal> widths;
    };
    static constexpr qsizetype kMeasuresKept = 50000;
    mutable std::unordered_map<const TextAttributes*, Measures> measures_;
    QColor whiteColor_;
    QColor darkGrayColor_;
    std::vector<std::shared_ptr<const S57Text>> items_;
    std::unordered_set<long long> register_;
    NeedsToDraw needsToDraw_;
    bool lowLight_ = false;
};

} // namespace marlix

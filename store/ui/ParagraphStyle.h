#pragma once
// The paragraph side of a text style: how the lines of a paragraph sit in the width they are
// given. A plain value; a `Pen` keeps its own copy.

#include <QtGlobal>

namespace marlix {

// The alignment values are the ones stored pens and callers pass as numbers: 0 left, 1 right,
// 2 centre. Natural is left for the left-to-right texts of this program.
enum class TextAlignment : int { left = 0, right = 1, center = 2, justified = 3, natural = 4 };

enum class LineBreakMode : int {
    byWordWrapping = 0,  // break between words; a word longer than the width breaks anywhere
    byCharWrapping = 1,  // break between any two characters
    byClipping = 2,      // no wrapping: one line per paragraph, cut at the width
};

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::natural;
    LineBreakMode lineBreakMode = LineBreakMode::byWordWrapping;
    qreal lineSpacing = 0;  // points added between the lines of a paragraph (>= 0)

    // The platform's default paragraph style: natural alignment, word wrapping, no extra spacing.
    static ParagraphStyle defaultStyle() { return {}; }

    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

} // namespace marlix

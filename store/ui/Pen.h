#pragma once
// A text style: font, colour, paragraph style with its alignment, and optionally a kern and a
// baseline offset. Immutable once made, so one pen may be kept in a shared variable and used
// from any thread (copies share their font and colour data; nothing in a pen changes).
//
// Units: kern and baseline offset are in points (one point is one logical pixel). The kern is
// added after every character; the baseline offset raises the text (positive is up, in a y-up
// view as in a y-down one).

#include "store/ui/ParagraphStyle.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

namespace marlix {

class AttributedString;

// The arguments of with(): each one left empty takes this pen's value. A kern or baseline
// offset this pen lacks stays absent when left empty; a new paragraph style keeps this
// pen's alignment unless an alignment is given too.
struct PenChanges {
    std::optional<QFont> font = std::nullopt;
    std::optional<QColor> color = std::nullopt;
    std::optional<TextAlignment> alignment = std::nullopt;
    std::optional<ParagraphStyle> paragraphStyle = std::nullopt;
    std::optional<qreal> kern = std::nullopt;
    std::optional<qreal> baselineOffset = std::nullopt;
};

class Pen {
public:
    // The alignment is written into the pen's own copy of `paragraphStyle`, over the alignment
    // that style had: a centred style passed with TextAlignment::left draws left-aligned.
    // A kern of 0 is a kern; no kern (std::nullopt) is none.
    Pen(const QFont& font, const QColor& color, TextAlignment alignment,
        const ParagraphStyle& paragraphStyle = ParagraphStyle::defaultStyle(),
        std::optional<qreal> kern = std::nullopt, std::optional<qreal> baselineOffset = std::nullopt);
    Pen() = delete;

    const QFont& font() const { return font_; }
    const QColor& color() const { return color_; }
    TextAlignment alignment() const { return paragraphStyle_.alignment; }
    const ParagraphStyle& paragraphStyle() const { return paragraphStyle_; }
    std::optional<qreal> kern() const { return kern_; }
    std::optional<qreal> baselineOffset() const { return baselineOffset_; }

    using Changes = PenChanges;

    // A new pen; for example pen.with({.color = Qt::red}).
    Pen with(const Changes& changes = {}) const;

    // A new attributed text holding `text` as one run in this pen (no run for an empty text).
    AttributedString attributed(const QString& text) const;

    friend bool operator==(const Pen&, const Pen&) = default;

private:
    QFont font_;
    QColor color_;
    ParagraphStyle paragraphStyle_;
    std::optional<qreal> kern_;
    std::optional<qreal> baselineOffset_;
};

} // namespace marlix

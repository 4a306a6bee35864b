/*
 * Makes pens, changed copies of pens and text in a pen, with the constructor settling the
 * alignment for all of them.
 */
#include "store/ui/Pen.h"

#include "store/ui/AttributedString.h"

namespace marlix {

Pen::Pen(const QFont& font, const QColor& color, TextAlignment alignment, const ParagraphStyle& paragraphStyle,
         std::optional<qreal> kern, std::optional<qreal> baselineOffset)
    : font_(font), color_(color), paragraphStyle_(paragraphStyle), kern_(kern), baselineOffset_(baselineOffset)
{
    paragraphStyle_.alignment = alignment;
}

Pen Pen::with(const Changes& changes) const
{
    // Presence is what counts: a kern of 0 replaces one of 1.5, while an empty kern keeps it, so
    // with() cannot take a kern away.
    return Pen(changes.font.value_or(font_), changes.color.value_or(color_),
               changes.alignment.value_or(alignment()), changes.paragraphStyle.value_or(paragraphStyle_),
               changes.kern ? changes.kern : kern_, changes.baselineOffset ? changes.baselineOffset : baselineOffset_);
}

AttributedString Pen::attributed(const QString& text) const
{
    AttributedString result;
    result.append(text, *this);
    return result;
}

} // namespace marlix

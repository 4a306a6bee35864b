// Measuring sounding texts in the chart font (Qt).
#include "charts/s57/S57Depth.h"
#include "platform/Fonts.h"

#include <QFontMetricsF>
#include <QString>

namespace marlix {

// Measures in one font when nothing is lowered, otherwise adds the widths of the two parts, each
// in its own font.
S57TextSize S57Depth::size(const S57DepthText& text)
{
    const QFontMetricsF large(Fonts::chartFont(text.fontSize));
    // An index at or past the end leaves no character to lower, so it counts as none.
    if (text.smallIndex < 0 || text.smallIndex >= static_cast<int>(text.text.size())) {
        const QSizeF size = large.size(Qt::TextSingleLine, QString::fromStdString(text.text));
        return {size.width(), size.height()};
    }
    const QFontMetricsF small(Fonts::chartFont(text.fontSize - 1));
    const auto split = static_cast<std::size_t>(text.smallIndex);
    const QString head = QString::fromStdString(text.text.substr(0, split));
    const QString tail = QString::fromStdString(text.text.substr(split));
    // The lowered part hangs below the baseline by |offset|.
    const double width = large.horizontalAdvance(head) + small.horizontalAdvance(tail);
    // The offset is negative, so subtracting it adds the drop: at 9 points the small font's height
    // grows by 3.6.
    const double height = std::max(large.height(), small.height() - text.smallBaselineOffset());
    return {width, height};
}

} // namespace marlix

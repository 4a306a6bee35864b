/*
 * Draws a label's plain text with its own line breaking in place of QLabel's. Measuring, line
 * counting and painting all go through one layout routine, so the height reported for a width
 * matches the lines painted at that width.
 */
#include "library/downloads/WrappingLabel.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace marlix {

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Ignored makes layouts disregard the hint's width, and the height-for-width flag makes them
    // ask heightForWidth.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

qreal WrappingLabel::layOut(QTextLayout& layout, qreal width) const
{
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font());
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Margins wider than the label would make the width negative, so it is kept at 1 or more.
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

int WrappingLabel::heightForWidth(int width) const
{
    if (text().isEmpty())
        return 0;
    const QMargins m = contentsMargins();
    QTextLayout layout(text());
    // Rounding up keeps the last line whole: a text height of 43.2 takes 44 pixels plus the
    // margins.
    return int(std::ceil(layOut(layout, width - m.left() - m.right()))) + m.top() + m.bottom();
}

int WrappingLabel::lineCount() const
{
    const QMargins m = contentsMargins();
    QTextLayout layout(text());
    layOut(layout, width() - m.left() - m.right());
    return layout.lineCount();
}

QSize WrappingLabel::sizeHint() const
{
    // Wide enough for a few words; the layout gives it the width there is.
    const int width = std::max(this->width(), fontMetrics().averageCharWidth() * 20);
    return {width, heightForWidth(width)};
}

// The zero width lets the label shrink freely, while the height still covers the text as wrapped
// at the current width.
QSize WrappingLabel::minimumSizeHint() const { return {0, heightForWidth(std::max(width(), 1))}; }

void WrappingLabel::paintEvent(QPaintEvent*)
{
    if (text().isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRect area = contentsRect();
    QTextLayout layout(text());
    layOut(layout, area.width());
    layout.draw(&painter, area.topLeft());
}

} // namespace marlix

/*
 * Draws a rounded box around a centred label and turns mouse events into a pressed look and a
 * click. A press stores the current colours; the pressed look swaps text and background from that
 * store, and the normal look puts them back. The box's colours pass through `inPalette` only while
 * painting, so the stored ones stay as given.
 */
#include "store/ui/Link.h"

#include "platform/DimImages.h"
#include "store/ui/Label.h"
#include "store/ui/Placement.h"
#include "store/ui/RGB.h"

#include <QMouseEvent>
#include <QPainter>

namespace marlix {

Link::Link(QWidget* parent) : QWidget(parent), label_(Label::withText(QString(), this))
{
    setGeometry(0, 0, 0, 0);
    // Pale yellow: yellow a long way towards grey, then towards white.
    const RGB towardsGray = RGB(NamedColor::yellow()).blend(RGB::gray(), 0.7);
    // With the default grey and white, (1, 1, 0) becomes (0.65, 0.65, 0.35) and then about (0.895,
    // 0.895, 0.805).
    background_ = RGB(towardsGray.nsColor()).blend(RGB::white(), 0.7).nsColor();
    border_ = RGB::fromRedGreenBlue(97, 97, 53).nsColor();
    label_->setTextColor(RGB(border_).blend(RGB::black(), 0.2).nsColor());
    label_->setAlignment(Qt::AlignCenter);
}

void Link::setLabel(Label* label)
{
    // The label in place is refused as well as null: it would be deleted below and then used. A
    // new label becomes the link's child, and pointers to the old one go stale.
    if (!label || label == label_)
        return;
    delete label_;
    label_ = label;
    label_->setParent(this);
    label_->show();
    layoutLabel();
}

void Link::showNormal()
{
    label_->setTextColor(foreColor);
    background_ = backColor;
    border_ = borderColor;
    update();
}

void Link::showPressed()
{
    label_->setTextColor(backColor);
    background_ = foreColor;
    border_ = borderColor;
    update();
}

void Link::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(inPalette(border_, palette()), kBorderWidth);
    painter.setPen(pen);
    painter.setBrush(inPalette(background_, palette()));
    // The border is centred on the box's edge, as a layer's border is drawn inside its bounds.
    const QRectF box = QRectF(rect()).adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2,
                                               -kBorderWidth / 2);
    // In a 100 by 40 link the box is 98 by 38 at (1, 1), so the pen, 2 wide, just reaches the
    // widget's edge.
    painter.drawRoundedRect(box, cornerRadius, cornerRadius);
}

void Link::resizeEvent(QResizeEvent*)
{
    layoutLabel();
}

void Link::layoutLabel()
{
    // Must come first, because the -1 sizes below take the label's current size.
    label_->adjustSize();
    placeCentered(label_, 0, 0, -1, -1);
}

void Link::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Stored before showPressed(), which reads these three and overwrites the live colours.
    foreColor = label_->textColor();
    backColor = background_;
    borderColor = border_;
    showPressed();
    currentlyInside = true;
}

void Link::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    // Qt keeps sending moves to the pressed widget while the button is held, so positions outside
    // the box arrive here too.
    const bool inside = rect().contains(event->position().toPoint());
    if (inside && !currentlyInside) {
        currentlyInside = true;
        showPressed();
    } else if (!inside && currentlyInside) {
        currentlyInside = false;
        showNormal();
    }
}

void Link::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    showNormal();
    // The flag left by the last press or move decides, not the position of the release.
    if (currentlyInside && onClick)
        onClick();
    currentlyInside = false;
}

} // namespace marlix

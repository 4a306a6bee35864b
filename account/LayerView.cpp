/*
 * Paints the backgrounds, borders and rules of the account views and helps place their children.
 * The setters only store a value and request a repaint; the day's colours stay stored as given and
 * are turned for the palette at each paint. A resize runs the virtual layout, where a subclass
 * places its children, often through placeFrame.
 */
#include "account/LayerView.h"

#include "platform/DimImages.h"
#include "store/ui/Label.h"
#include "store/ui/Link.h"
#include "store/ui/Placement.h"

#include <QPainter>

#include <cmath>

namespace marlix {

LayerView::LayerView(QWidget* parent) : QWidget(parent)
{
    setGeometry(0, 0, 0, 0);
}

void LayerView::setBackground(const QColor& color)
{
    background_ = color;
    update();
}

void LayerView::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    update();
}

void LayerView::setBorder(const QColor& color, double width)
{
    borderColor_ = color;
    borderWidth_ = width;
    update();
}

void LayerView::paintEvent(QPaintEvent*)
{
    if (background_.alpha() == 0 && borderWidth_ <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, cornerRadius_ > 0);
    // A pen is centred on its path, so the box moves in by half the border's width to keep the
    // whole stroke inside the view: a border of 2 moves each edge in by 1.
    const double inset = borderWidth_ / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.setPen(borderWidth_ > 0 ? QPen(inPalette(borderColor_, palette()), borderWidth_) : QPen(Qt::NoPen));
    painter.setBrush(inPalette(background_, palette()));
    if (cornerRadius_ > 0)
        painter.drawRoundedRect(box, cornerRadius_, cornerRadius_);
    else
        painter.drawRect(box);
}

void LayerView::resizeEvent(QResizeEvent*)
{
    layout();
}

void placeFrame(QWidget* view, double x, double y, double w, double h)
{
    // The container's height is read at this moment, so a frame has to be placed again when that
    // height changes. In a container 600 high, y 8 and h 30 give a top of 562.
    const double H = containerSize(view).height();
    view->setGeometry(int(std::lround(x)), int(std::lround(H - y - h)), int(std::lround(w)), int(std::lround(h)));
}

void setLinkText(Link* link, const QString& text)
{
    link->label()->setText(text);
    link->label()->adjustSize();
    placeCentered(link->label(), 0, 0, -1, -1);
}

RuleView::RuleView(const QColor& color, QWidget* parent) : QWidget(parent), color_(color)
{
    setGeometry(0, 0, 0, 0);
}

void RuleView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), inPalette(color_, palette()));
}

} // namespace marlix

/*
 * Draws and animates a two-state switch and joins it with a clickable caption. Pressing the switch
 * and clicking the caption both set the new state first and then call onSwitch, so the callback
 * reads the state it has to act on. The switch keeps that state apart from the drawn knob
 * position, which trails behind it while a slide runs. A press makes the knob jump, a caption
 * click makes it slide.
 */
#include "account/Toggle.h"

#include "account/AccountPalette.h"
#include "platform/DimImages.h"
#include "platform/Fonts.h"
#include "store/ui/ControlAction.h"
#include "store/ui/Label.h"
#include "store/ui/Placement.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace marlix {

Switch::Switch(QWidget* parent) : QAbstractButton(parent)
{
    setGeometry(0, 0, 0, 0);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void Switch::setOn(bool on, bool animated)
{
    on_ = on;
    // Stopped before the knob is set, or a slide still running would overwrite the jump with its
    // next value.
    if (animation_)
        animation_->stop();
    if (!animated) {
        knob_ = on ? 1 : 0;
        update();
        return;
    }
    if (!animation_) {
        // Made at the first animated change and used again for later ones; the switch is its
        // parent and deletes it.
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(150);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            knob_ = value.toDouble();
            update();
        });
    }
    // Starts from where the knob is drawn, so a change in the middle of a slide turns back
    // smoothly: stopped at 0.4 on the way to on, it runs from 0.4 to 0.
    animation_->setStartValue(knob_);
    animation_->setEndValue(on ? 1.0 : 0.0);
    animation_->start();
}

void Switch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the outline, one pixel wide and centred on this edge, is
    // not clipped.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    const QPalette& colours = palette();
    const QColor offColor = inPalette(AccountPalette::color(AccountColor::switchBorder), colours);
    const QColor onColor = inPalette(AccountPalette::color(AccountColor::olive), colours);
    const QColor fill = QColor::fromRgbF(float(offColor.redF() + (onColor.redF() - offColor.redF()) * knob_),
                                         float(offColor.greenF() + (onColor.greenF() - offColor.greenF()) * knob_),
                                         float(offColor.blueF() + (onColor.blueF() - offColor.blueF()) * knob_));
    painter.setPen(QPen(inPalette(AccountPalette::color(AccountColor::darkRule), colours), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const double d = track.height() - 4;
    // At 38 by 22 the track is 37 by 21 and the knob 17 across, so x runs from 2.5 (off) to 18.5
    // (on), two pixels clear of either end.
    const double x = track.left() + 2 + (track.width() - 4 - d) * knob_;
    painter.setPen(Qt::NoPen);
    painter.setBrush(inPalette(Qt::white, colours));
    painter.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

Toggle::Toggle(const QString& text, QWidget* parent)
    : LayerView(parent), toggle_(new Switch(this)), label_(Label::withText(QString(), this))
{
    setBackground(AccountPalette::color(AccountColor::paper));
    setCornerRadius(12);
    setBorder(AccountPalette::color(AccountColor::switchBorder), 2);
    // The state is the new one when onSwitch runs: the switch turns over at the press.
    marlix::addAction(toggle_, ControlEvent::LeftMouseDown, [this] {
        toggle_->setOn(!toggle_->isOn());
        onSwitch();
    });
    label_->setText(text);
    label_->setFont(Fonts::named(QStringLiteral("Kodchasan"), 17));
    label_->setTextColor(AccountPalette::color(AccountColor::switchInk));
    // Mouse events on the caption go to the label, so the box learns of them through this filter.
    label_->installEventFilter(this);
}

void Toggle::flip()
{
    toggle_->setOn(!toggle_->isOn(), true);
    onSwitch();
}

void Toggle::layout()
{
    placeLeftCenterY(toggle_, 8, 0, 38, 22);
    placeLeftCenterY(label_, 49, 0, width() - 38, 22);
}

bool Toggle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == label_ && event->type() == QEvent::MouseButtonPress) {
        // Taken, so the release comes back to the caption.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            return true;
    }
    if (watched == label_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Qt sends the release to the widget that took the press even when the pointer has left
        // it, so the position decides: dragging off the caption cancels the click.
        if (mouse->button() == Qt::LeftButton && label_->rect().contains(mouse->position().toPoint())) {
            onClick();
            return true;
        }
    }
    return LayerView::eventFilter(watched, event);
}

} // namespace marlix

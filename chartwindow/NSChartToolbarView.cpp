#include "chartwindow/NSChartToolbarView.h"

#include "chartwindow/LowLightColors.h"
#include "platform/Notification.h"
#include "platform/NotificationCenter.h"

#include <QPainter>

namespace marlix {

NSChartToolbarView::NSChartToolbarView(QWidget* parent)
    : QWidget(parent)
{
    lightObserver_ = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("lightNotification"), nullptr, [this](const Notification& n) { light(n); });
}

NSChartToolbarView::~NSChartToolbarView() = default;

QSize NSChartToolbarView::sizeHint() const
{
    // The row of buttons laid out in it, at least a thin strip without them.
    const QSize laidOut = QWidget::sizeHint();
    return laidOut.isValid() ? laidOut.expandedTo(QSize(400, 24)) : QSize(400, 24);
}

void NSChartToolbarView::light(const Notification& notification)
{
    const QString name = notification.object.toString();
    const bool was = lowLight_;
    if (name == QLatin1String("dayLight"))
        lowLight_ = false;
    else if (name == QLatin1String("duskLight") || name == QLatin1String("nightLight"))
        lowLight_ = true;
    if (lowLight_ != was) {
        // The buttons, the scale box and their texts go dark with the strip.
        LowLightColors::night().applyPalette(*this, lowLight_);
        Q_EMIT lowLightChanged(lowLight_);
    }
    update();
}

void NSChartToolbarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const LowLightColors& night = LowLightColors::night();
    if (lowLight_)
        painter.fillRect(rect(), night.stripFill());
    // The strip's lower edge, a one-point line inside the bounds.
    painter.setPen(QPen(lowLight_ ? night.stripEdge() : QColor(Qt::darkGray), 1.0, Qt::SolidLine, Qt::FlatCap));
    const qreal y = height() - 0.5;
    painter.drawLine(QPointF(0, y), QPointF(width(), y));
}

} // namespace marlix

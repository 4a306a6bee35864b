#include "chartwindow/NSChartToolbarView.h"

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
    return QSize(400, 24);
}

void NSChartToolbarView::light(const Notification& notification)
{
    const QString name = notification.object.toString();
    if (name == QLatin1String("dayLight"))
        lowLight_ = false;
    else if (name == QLatin1String("duskLight") || name == QLatin1String("nightLight"))
        lowLight_ = true;
    update();
}

void NSChartToolbarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (lowLight_)
        painter.fillRect(rect(), Qt::gray);
    // The strip's lower edge, a one-point line inside the bounds.
    painter.setPen(QPen(Qt::darkGray, 1.0, Qt::SolidLine, Qt::FlatCap));
    const qreal y = height() - 0.5;
    painter.drawLine(QPointF(0, y), QPointF(width(), y));
}

} // namespace marlix

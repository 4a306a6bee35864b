#include "chartwindow/ChartController.h"

#include <QMainWindow>

namespace marlix {

ChartController::ChartController(QObject* parent) : QObject(parent)
{
    window_ = new QMainWindow;
    window_->setObjectName(QStringLiteral("chartWindow"));
    window_->setWindowTitle(QStringLiteral("Marlix"));
    window_->resize(1024, 700);
}

ChartController::~ChartController()
{
    delete window_;
}

void ChartController::awakeFromNib()
{
    loadSettings();
    open();
}

void ChartController::loadSettings() {}

void ChartController::saveSettings() {}

void ChartController::applicationWillSleep(const Notification&) {}

void ChartController::applicationWillWake(const Notification&) {}

void ChartController::shouldSave() {}

void ChartController::open()
{
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void ChartController::setLastPositionOnGPS(const QPointF& position)
{
    lastPositionOnGPSPoint_ = position;
}

} // namespace marlix

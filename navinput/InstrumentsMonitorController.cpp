/*
 * Gives the inherited GPS monitor drawer its own object name and localized window title;
 * everything else comes from GPSMonitorController.
 */
#include "navinput/InstrumentsMonitorController.h"

#include "core/Alert.h"

#include <QWidget>

namespace marlix {

InstrumentsMonitorController::InstrumentsMonitorController(QObject* parent) : GPSMonitorController(parent)
{
    monitorView()->setObjectName(QStringLiteral("instrumentsMonitorView"));
    monitorView()->setWindowTitle(Alert::localizedStringWithKey(QStringLiteral("NSInstrumentsMonitor")));
}

} // namespace marlix

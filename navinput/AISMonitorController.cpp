/*
 * Turns the GPS monitor's drawer into the AIS panel's own by renaming its view and localizing the
 * title.
 */
#include "navinput/AISMonitorController.h"

#include "core/Alert.h"

#include <QWidget>

namespace marlix {

AISMonitorController::AISMonitorController(QObject* parent) : GPSMonitorController(parent)
{
    monitorView()->setObjectName(QStringLiteral("aisMonitorView"));
    monitorView()->setWindowTitle(Alert::localizedStringWithKey(QStringLiteral("NSAISMonitor")));
}

} // namespace marlix

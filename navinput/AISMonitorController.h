#pragma once
// The raw-sentence monitor drawer of the AIS panel: the GPS monitor's drawer (same bound of
// kMaximumLines lines, so a monitor left running on a busy AIS feed does not grow without end;
// same colours: handled sentences green, others and notes yellow), under the AIS's own names.
// Main thread only.

#include "navinput/GPSMonitorController.h"

namespace marlix {

class AISMonitorController : public GPSMonitorController {
    Q_OBJECT
public:
    explicit AISMonitorController(QObject* parent = nullptr);

    void onAISMonitorStart() { onGPSMonitorStart(); }
    void onAISMonitorClear() { onGPSMonitorClear(); }
};

} // namespace marlix

#pragma once
// The raw-sentence monitor drawer of the instruments panel: the GPS monitor's drawer (same
// bound of kMaximumLines lines, same colours: handled sentences green, others and notes
// yellow), under the instruments' own names. Main thread only.

#include "navinput/GPSMonitorController.h"

namespace marlix {

class InstrumentsMonitorController : public GPSMonitorController {
    Q_OBJECT
public:
    explicit InstrumentsMonitorController(QObject* parent = nullptr);

    void onInstrumentsMonitorStart() { onGPSMonitorStart(); }
    void onInstrumentsMonitorClear() { onGPSMonitorClear(); }
};

} // namespace marlix

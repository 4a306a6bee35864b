#pragma once
// The facade of the chart account and the second chart engine: what the chart plotter's
// windows ask of them. Main thread only.

class QWidget;

namespace marlix {

class Derovoz {
public:
    Derovoz() = delete;

    // Starts the start-up task graph of the chart account and the second chart engine; a
    // second request while it runs does nothing.
    static void launchSyncPond();

    // The single chart-account window, made on first use.
    static QWidget* kelvaraWindow();
};

} // namespace marlix

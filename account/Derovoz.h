#pragma once
// The facade of the chart account and the second chart engine: what the chart plotter's
// windows ask of them. Main thread only.

#include <QString>

class QWidget;

namespace marlix {

class Derovoz {
public:
    Derovoz() = delete;

    // stand-in: filled by the start-up task graph of the chart account and the second chart
    // engine, which this will start (a second request while it runs doing nothing). Until then
    // it starts nothing.
    static void launchSyncPond();

    // The single chart-account window, made on first use. stand-in: filled by the chart-account
    // window; until then an empty window with its title.
    static QWidget* kelvaraWindow();

    // Unpacks the ZIP archive into `destination` (made with its missing parents) through
    // Archive::unpack: every entry's CRC is checked, names that leave the folder, links and
    // entries whose target exists are refused, and a failure leaves nothing half-unpacked.
    // On failure prints "unzipFile failed [<why>]" on standard output and answers false.
    static bool unzipFileAtPath(const QString& archive, const QString& destination);
};

} // namespace marlix

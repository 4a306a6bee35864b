#pragma once
// The shared track-point list. stand-in: filled by the track list; until then it holds no
// points.

#include <QColor>
#include <QObject>
#include <QString>

namespace marlix {

class WaypointController;

class TracksModel : public QObject {
    Q_OBJECT
public:
    // The shared instance, made on first use and kept for the whole run.
    static TracksModel* tracks();

    // Has the table that shows the list read it again.
    void reloadData();

    // Imports a KML or KMZ file, handing waypoints to `delegate`; true on success.
    // stand-in: filled by the KML and GPX import; until then nothing is imported and both
    // answer false.
    virtual bool kmlImport(const QString& path, WaypointController* delegate);
    // Imports a GPX file; new track points get `color`; true on success.
    virtual bool gpxImport(const QString& path, const QColor& color, WaypointController* delegate);

Q_SIGNALS:
    // The list's table is to be read again.
    void dataReloaded();

protected:
    TracksModel();
};

} // namespace marlix

#pragma once
// The shared track-point list. stand-in: filled by the track list; until then it holds no
// points of its own kind (the marker list's base does the rest).

#include "navdata/ChartMarkersModel.h"

#include <QObject>

namespace marlix {

class TracksModel : public QObject, public ChartMarkersModel {
    Q_OBJECT
public:
    // The shared instance, made on first use and kept for the whole run.
    static TracksModel* tracks();

    // Has the table that shows the list read it again.
    void reloadData() override;

Q_SIGNALS:
    // The list's table is to be read again.
    void dataReloaded();

protected:
    TracksModel();
};

} // namespace marlix

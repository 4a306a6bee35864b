#include "navdata/TracksModel.h"

namespace marlix {

TracksModel* TracksModel::tracks()
{
    static TracksModel* instance = new TracksModel();
    return instance;
}

TracksModel::TracksModel() = default;

void TracksModel::reloadData()
{
    Q_EMIT dataReloaded();
}

bool TracksModel::kmlImport(const QString&, WaypointController*)
{
    return false;
}

bool TracksModel::gpxImport(const QString&, const QColor&, WaypointController*)
{
    return false;
}

} // namespace marlix

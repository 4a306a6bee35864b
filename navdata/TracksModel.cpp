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
    ChartMarkersModel::reloadData();
    Q_EMIT dataReloaded();
}

} // namespace marlix

#include "navdata/WaypointsModel.h"

#include "navdata/GroupsModel.h"

namespace marlix {

WaypointsModel* WaypointsModel::waypoints()
{
    static WaypointsModel* instance = new WaypointsModel();
    return instance;
}

WaypointsModel::WaypointsModel() : groups_(new GroupsModel(this)) {}

void WaypointsModel::reloadData()
{
    Q_EMIT dataReloaded();
}

GroupsModel* WaypointsModel::groups() const
{
    return groups_;
}

} // namespace marlix

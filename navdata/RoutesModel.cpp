#include "navdata/RoutesModel.h"

namespace marlix {

RoutesModel* RoutesModel::routes()
{
    static RoutesModel* instance = new RoutesModel();
    return instance;
}

RoutesModel::RoutesModel() = default;

void RoutesModel::reloadData()
{
    Q_EMIT dataReloaded();
}

} // namespace marlix

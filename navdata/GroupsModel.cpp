#include "navdata/GroupsModel.h"

namespace marlix {

GroupsModel::GroupsModel(QObject* parent) : QObject(parent) {}

void GroupsModel::reloadData()
{
    Q_EMIT dataReloaded();
}

} // namespace marlix

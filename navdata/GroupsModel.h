#pragma once
// The waypoint groups shown in the groups table of the waypoint window. stand-in: filled by the
// waypoint groups; until then there are none.

#include <QObject>

namespace marlix {

class GroupsModel : public QObject {
    Q_OBJECT
public:
    explicit GroupsModel(QObject* parent = nullptr);
    // Has the table that shows the list read it again.
    void reloadData();

Q_SIGNALS:
    // The list's table is to be read again.
    void dataReloaded();
};

} // namespace marlix

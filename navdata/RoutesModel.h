#pragma once
// The shared route list. stand-in: filled by the route list; until then it holds no routes.

#include <QObject>

namespace marlix {

class RoutesModel : public QObject {
    Q_OBJECT
public:
    // The shared instance, made on first use and kept for the whole run.
    static RoutesModel* routes();

    // Has the table that shows the list read it again.
    void reloadData();

Q_SIGNALS:
    // The list's table is to be read again.
    void dataReloaded();

protected:
    RoutesModel();
};

} // namespace marlix

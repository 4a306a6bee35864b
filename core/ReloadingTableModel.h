#pragma once
// A table model over a list that changes under it, read again as a table reloads: the rows that
// stay keep their numbers (and so the view's selection), rows are added or removed at the end,
// and every cell is read again. Main thread only.

#include <QAbstractTableModel>

namespace marlix {

class ReloadingTableModel : public QAbstractTableModel {
protected:
    explicit ReloadingTableModel(QObject* parent = nullptr, int rows = 0)
        : QAbstractTableModel(parent)
        , rows_(rows)
    {
    }

    // Brings the rows the view knows to `now`, and announces every cell as changed.
    void reloadRows(int now)
    {
        if (now > rows_) {
            beginInsertRows(QModelIndex(), rows_, now - 1);
            rows_ = now;
            endInsertRows();
        } else if (now < rows_) {
            beginRemoveRows(QModelIndex(), now, rows_ - 1);
            rows_ = now;
            endRemoveRows();
        }
        if (rows_ > 0)
            Q_EMIT dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
    }

    // The rows the view knows; the list may hold more or fewer until the next reload.
    int rows_;
};

} // namespace marlix

#pragma once
// The item model of the download manager's entry list: one level, one row per entry the
// controller shows, columns "title", "status", "latest" and "reason" (why a failed entry
// failed; identifiers under ColumnIdentifierRole). Every cell is asked of the controller, the
// list's data source.
// Main thread only.

#include <QAbstractTableModel>

namespace marlix {

class DownloadManagerController;

class ChartListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TitleColumn, StatusColumn, LatestColumn, ReasonColumn, ColumnCount };

    explicit ChartListModel(DownloadManagerController* controller, QObject* parent = nullptr);
    ~ChartListModel() override;

    static QString columnIdentifier(int column);

    // The rows follow the controller's entries (a reset).
    void reloadData();
    // The same rows, their texts asked again (statuses changed).
    void refreshData();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    DownloadManagerController* controller_;
};

} // namespace marlix

/*
 * Presents the download manager's entries through Qt's table interface without keeping a copy: row
 * count, texts and tool tips are asked of the controller at each call. When entries come or go,
 * reloadData has to be called so that views drop their old indexes; when only texts change,
 * refreshData does and leaves the selection alone.
 */
#include "library/ChartListModel.h"

#include "core/TableColumn.h"
#include "library/DownloadManagerController.h"
#include "library/downloads/DownloadManagerCatalogItem.h"
#include "platform/Bundle.h"

namespace marlix {

ChartListModel::ChartListModel(DownloadManagerController* controller, QObject* parent)
    : QAbstractTableModel(parent)
    , controller_(controller)
{
}

ChartListModel::~ChartListModel() = default;

QString ChartListModel::columnIdentifier(int column)
{
    switch (column) {
    case TitleColumn:
        return QStringLiteral("title");
    case StatusColumn:
        return QStringLiteral("status");
    case LatestColumn:
        return QStringLiteral("latest");
    case ReasonColumn:
        return QStringLiteral("reason");
    default:
        return {};
    }
}

void ChartListModel::reloadData()
{
    // Nothing stands between the two calls because the rows live in the controller, which must
    // already hold the new entries.
    beginResetModel();
    endResetModel();
}

void ChartListModel::refreshData()
{
    const int rows = rowCount();
    // With no rows the last index would be row -1, so nothing is sent.
    if (rows > 0)
        Q_EMIT dataChanged(index(0, 0), index(rows - 1, ColumnCount - 1), {Qt::DisplayRole, Qt::ToolTipRole});
}

int ChartListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : controller_->numberOfChildrenOfItem();
}

int ChartListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ChartListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const auto item = controller_->child(index.row());
    if (!item)
        return {};
    if (role == Qt::ToolTipRole) {
        const QString tip = controller_->toolTip(*item);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    return controller_->objectValue(columnIdentifier(index.column()), *item);
}

QVariant ChartListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The range check also guards the index into kHeaders, whose order must follow the Column
    // enum.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == ColumnIdentifierRole)
        return columnIdentifier(section);
    if (role == Qt::DisplayRole) {
        static const char* const kHeaders[] = {"Title", "Status", "Latest", "Reason"};
        return Bundle::localizedString(QString::fromLatin1(kHeaders[section]));
    }
    return {};
}

} // namespace marlix

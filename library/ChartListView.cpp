/*
 * Shows the entries as flat rows and offers selection commands in a context menu. Inverting, and
 * choosing updated or new entries, each work out a list of row numbers and hand it to selectRows,
 * which replaces the selection in one step. Commands that lack the model or download manager they
 * need do nothing.
 */
#include "library/ChartListView.h"

#include "library/DownloadManagerController.h"
#include "platform/Bundle.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QMenu>

#include <memory>

namespace marlix {

ChartListView::ChartListView(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);  // thousands of entries: no per-row size queries
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
}

ChartListView::~ChartListView() = default;

QMenu* ChartListView::menuForEvent(QContextMenuEvent*)
{
    // The view is the menu's parent, so a menu the caller has not deleted goes with the view, and
    // the slots' captured this outlives it.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("chartListMenu"));
    const auto add = [menu](const char* title, const char* name, auto slot) {
        QAction* action = menu->addAction(Bundle::localizedString(QString::fromLatin1(title)));
        action->setObjectName(QString::fromLatin1(name));
        QObject::connect(action, &QAction::triggered, menu, slot);
    };
    add("Select all", "selectAllMenuItem", [this] { selectAll(); });
    add("Deselect all", "unselectAllMenuItem", [this] { unselectAll(); });
    add("Invert selection", "invertSelectionMenuItem", [this] { invertSelection(); });
    add("Select updated", "selectUpdatedMenuItem", [this] { selectUpdated(); });
    add("Select new", "selectNewMenuItem", [this] { selectNew(); });
    return menu;
}

void ChartListView::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu(menuForEvent(event));
    // exec returns only after the menu has closed, so the chosen command has run before the
    // unique_ptr deletes the menu.
    menu->exec(event->globalPos());
}

void ChartListView::unselectAll()
{
    if (selectionModel())
        selectionModel()->clearSelection();
}

void ChartListView::invertSelection()
{
    if (!model() || !selectionModel())
        return;
    std::vector<int> rows;
    // The rows are gathered before the selection is touched. Of five rows with 1 and 2 selected,
    // this gives 0, 3 and 4.
    for (int row = 0; row < model()->rowCount(rootIndex()); ++row)
        if (!selectionModel()->isRowSelected(row, rootIndex()))
            rows.push_back(row);
    selectRows(rows);
}

void ChartListView::selectUpdated()
{
    if (downloadManager_)
        selectRows(downloadManager_->rowIndexesForCatalogItemsUpdated(true, false));
}

void ChartListView::selectNew()
{
    if (downloadManager_)
        selectRows(downloadManager_->rowIndexesForCatalogItemsUpdated(false, true));
}

void ChartListView::selectRows(const std::vector<int>& rows)
{
    if (!model() || !selectionModel())
        return;
    // One selection of row ranges, so a list of thousands changes in one notification.
    QItemSelection selection;
    const int lastColumn = model()->columnCount(rootIndex()) - 1;
    // Each pass takes one run of consecutive numbers: 2, 3, 4, 7 becomes the ranges 2 to 4 and 7
    // to 7. An unsorted list gives more ranges but the same rows.
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        selection.select(model()->index(rows[i], 0, rootIndex()), model()->index(rows[j], lastColumn, rootIndex()));
        i = j + 1;
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

} // namespace marlix

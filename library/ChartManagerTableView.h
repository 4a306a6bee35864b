#pragma once
// The chart manager's outline (a tree view over ChartManagerOutlineModel), its context menu on
// catalog rows (rename, reveal in the file manager) with the rename prompt, and the show
// column's combo box.
//
// The outline keeps its open rows, its selection and its scroll position across the model's
// resets (every reloadCharts is one), by the items' identity. The context menu's actions act
// on the catalog the menu was opened on, held weakly beside its row: a load that finishes
// while the menu is open renumbers the rows, and a row number alone would then name another
// catalog. Main thread only.

#include "library/ChartManagerModel.h"

#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace marlix {

class ChartManagerOutlineModel;
class ChartManagerTableView;
class OldCatalog;

class ChartManagerTableViewDelegate {
public:
    virtual ~ChartManagerTableViewDelegate() = default;
    virtual void chartManagerTableViewSetName(ChartManagerTableView* view, const QString& name,
                                              const std::shared_ptr<OldCatalog>& catalog) = 0;
    virtual void chartManagerTableViewShowFinder(ChartManagerTableView* view,
                                                 const std::shared_ptr<OldCatalog>& catalog) = 0;
};

class ChartManagerTableView : public QTreeView {
    Q_OBJECT
public:
    // The rename field's width limits (points) and its first size.
    static constexpr int kNameFieldMinimumWidth = 200;
    static constexpr int kNameFieldMaximumWidth = 800;
    static constexpr int kNameFieldInitialWidth = 500;
    static constexpr int kNameFieldHeight = 24;

    explicit ChartManagerTableView(QWidget* parent = nullptr);
    ~ChartManagerTableView() override;

    void setOutlineModel(ChartManagerOutlineModel* model);
    ChartManagerOutlineModel* outlineModel() const { return outlineModel_; }

    ChartManagerTableViewDelegate* tableViewDelegate() const { return tableViewDelegate_; }
    void setTableViewDelegate(ChartManagerTableViewDelegate* delegate) { tableViewDelegate_ = delegate; }
    // The display names of the chart account's subscriptions (asked when a menu opens).
    void setSubscriptionNames(std::function<QStringList()> names) { subscriptionNames_ = std::move(names); }

    // The row's item when it is a catalog.
    std::shared_ptr<OldCatalog> catalogAtRow(const QModelIndex& index) const;
    // The item of the one selected row; the root (monostate) without one.
    ChartLibraryItem selectedItem() const;
    // Selects the item's row alone and scrolls to it; false when the item has no row.
    bool selectItem(const ChartLibraryItem& item);
    // Opens the rows with one layout of the outline afterwards: opening rows one by one in a
    // laid-out outline lays it out again for each (a search opening every catalog of a large
    // library cost a layout per catalog).
    void expandRows(const std::vector<QModelIndex>& rows);

    // The context menu for a point of the viewport; null on anything but a catalog row. The
    // row is selected alone and remembered with its catalog.
    std::unique_ptr<QMenu> menuForEvent(const QPoint& viewportPosition);
    int selectedCatalogRowIndex() const { return selectedCatalogRowIndex_; }
    void setSelectedCatalogRowIndex(int row) { selectedCatalogRowIndex_ = row; }
    // The menu's actions, on the catalog the menu was opened on (nothing when it is gone).
    void editChartName();
    void showInFinder();

    // Application-modal: the message, a text field holding the value, "OK" and "Cancel". The
    // text when confirmed, nothing otherwise.
    static std::optional<QString> promptChartNameWithMessage(const QString& message, const QString& defaultValue);
    // The field's width for a text: fitted, then kept between the two limits.
    static int nameFieldWidth(const QString& text, const QFont& font);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rememberBeforeReset();
    void restoreAfterReset();
    std::shared_ptr<OldCatalog> menuCatalog() const;

    ChartManagerOutlineModel* outlineModel_ = nullptr;
    ChartManagerTableViewDelegate* tableViewDelegate_ = nullptr;
    std::function<QStringList()> subscriptionNames_;
    int selectedCatalogRowIndex_ = -1;
    std::weak_ptr<OldCatalog> selectedCatalog_;
    // Kept across a reset: the open rows (parents before children), the selected row, the scroll.
    std::vector<ChartLibraryItem> expandedItems_;
    ChartLibraryItem selectedBeforeReset_;
    int scrollBeforeReset_ = 0;
};

// The show column: a combo box with "ChartStatusOn" and "ChartStatusOff" on catalog rows (the
// only editable cells of the column); other rows show their empty text.
class VisibilityComboBoxDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QStringList items();

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace marlix

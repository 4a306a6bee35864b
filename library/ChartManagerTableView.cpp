/*
 * Shows the chart outline as a tree and keeps it steady while the model is rebuilt: open rows and
 * the selection are stored as items just before a reset, with the scroll position, and looked up
 * again just after. A right click on a catalog row builds a menu and remembers that catalog; the
 * menu's actions check that it is still listed, then pass the rename or reveal to the view's
 * delegate. The show column's delegate paints editable cells as combo boxes and writes a choice
 * back through the model's setData. Without a model from setOutlineModel the lookups answer empty.
 */
#include "library/ChartManagerTableView.h"

#include "core/Alert.h"
#include "library/ChartManagerOutlineModel.h"
#include "library/OldCatalog.h"
#include "platform/MainQueue.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>

namespace marlix {

namespace {

QString localized(const char* key)
{
    return Alert::localizedStringWithKey(QString::fromLatin1(key));
}

} // namespace

ChartManagerTableView::ChartManagerTableView(QWidget* parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("chartManagerOutlineView"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // selectedItem answers only for exactly one selected row, which this mode and whole-row
    // selection provide for.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::DoubleClicked);
    // A double click is the controller's (a catalog opens or closes, other rows scroll the chart).
    setExpandsOnDoubleClick(false);
    // Cell and raster-chart rows are in a larger bold font than the catalogs above them.
    setUniformRowHeights(false);
    setAllColumnsShowFocus(true);
}

ChartManagerTableView::~ChartManagerTableView() = default;

void ChartManagerTableView::setOutlineModel(ChartManagerOutlineModel* model)
{
    // Cuts the old model off first, so a later reset of it cannot overwrite the remembered state.
    if (outlineModel_)
        outlineModel_->disconnect(this);
    outlineModel_ = model;
    setModel(model);
    if (!model)
        return;
    // After the view's own reset, which closes every row.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &ChartManagerTableView::rememberBeforeReset);
    // Qt runs slots in connection order. Connected before setModel, this would open rows that the
    // view's own reset then closes again.
    connect(model, &QAbstractItemModel::modelReset, this, &ChartManagerTableView::restoreAfterReset);
}

// Null for a cell, chart or object row as well as without a model, so callers use it as the test
// for a catalog row.
std::shared_ptr<OldCatalog> ChartManagerTableView::catalogAtRow(const QModelIndex& index) const
{
    if (!outlineModel_)
        return nullptr;
    const ChartLibraryItem item = outlineModel_->itemAt(index);
    if (const auto* c = std::get_if<std::shared_ptr<OldCatalog>>(&item))
        return *c;
    return nullptr;
}

ChartLibraryItem ChartManagerTableView::selectedItem() const
{
    if (!outlineModel_ || !selectionModel())
        return {};
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.size() != 1)
        return {};
    return outlineModel_->itemAt(rows.front());
}

// Climbs first, then opens downward: for an object, reveal asks for its cell, the cell asks for
// its catalog, and the catalog is looked up directly. On the way back each parent is opened before
// its child is looked up. When it fails the selection stays as it was, though rows opened on the
// way remain open.
bool ChartManagerTableView::selectItem(const ChartLibraryItem& item)
{
    if (!outlineModel_)
        return false;
    // The rows that hold it are opened first, from the catalog down.
    std::function<QModelIndex(const ChartLibraryItem&)> reveal = [&](const ChartLibraryItem& wanted) -> QModelIndex {
        const ChartLibraryItem up = outlineModel_->parentItem(wanted);
        // An empty parent has two meanings: for a catalog it is the root, for any other kind it
        // means the item has no known place.
        if (std::holds_alternative<std::monostate>(up)) {
            if (!std::holds_alternative<std::shared_ptr<OldCatalog>>(wanted))
                return {};  // not known to the list
            return outlineModel_->indexForItem(wanted);
        }
        const QModelIndex parentIndex = reveal(up);
        if (!parentIndex.isValid())
            return {};
        expand(parentIndex);
        // Called for its effect, not its answer: the model makes child rows when first asked, and
        // indexForItem finds only rows already made.
        outlineModel_->rowCount(parentIndex);
        return outlineModel_->indexForItem(wanted);
    };
    const QModelIndex index = reveal(item);
    if (!index.isValid())
        return false;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
    return true;
}

// Opens many rows for the cost of one layout, which runs later from the event loop.
void ChartManagerTableView::expandRows(const std::vector<QModelIndex>& rows)
{
    if (rows.empty())
        return;
    // With a layout pending, an expand only records the row.
    scheduleDelayedItemsLayout();
    for (const QModelIndex& row : rows)
        expand(row);
}

void ChartManagerTableView::rememberBeforeReset()
{
    expandedItems_.clear();
    // Items are kept rather than indexes, because a reset invalidates every index, persistent ones
    // included.
    selectedBeforeReset_ = selectedItem();
    scrollBeforeReset_ = verticalScrollBar()->value();
    if (!outlineModel_)
        return;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        const int rows = outlineModel_->rowCount(parent);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = outlineModel_->index(row, 0, parent);
            // Nothing below a closed row is visited, so its child rows are not made just for this,
            // and open rows hidden inside it are not remembered.
            if (!isExpanded(index))
                continue;
            // Stored before the walk goes deeper: an open catalog with an open cell, followed by a
            // second open catalog, gives catalog, cell, second catalog.
            expandedItems_.push_back(outlineModel_->itemAt(index));
            walk(index);
        }
    };
    walk(QModelIndex());
}

void ChartManagerTableView::restoreAfterReset()
{
    if (!outlineModel_)
        return;
    // Parents come before their children, so each is found once its parent is open again.
    for (const ChartLibraryItem& item : expandedItems_) {
        const QModelIndex index = outlineModel_->indexForItem(item);
        // The item has left the list; the rest are still restored.
        if (!index.isValid())
            continue;
        expand(index);
        // Makes the child rows, so that a remembered child later in the list can be found.
        outlineModel_->rowCount(index);
    }
    expandedItems_.clear();
    if (!std::holds_alternative<std::monostate>(selectedBeforeReset_)) {
        const QModelIndex index = outlineModel_->indexForItem(selectedBeforeReset_);
        if (index.isValid())
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    selectedBeforeReset_ = {};
    // The rows are laid out again before the scroll position can be given back.
    executeDelayedItemsLayout();
    // The scroll bar clamps the value to its new range, so a shorter list ends up at its bottom.
    verticalScrollBar()->setValue(scrollBeforeReset_);
}

// ---- context menu ----

std::unique_ptr<QMenu> ChartManagerTableView::menuForEvent(const QPoint& viewportPosition)
{
    // The position must be in viewport coordinates, which exclude the header; contextMenuEvent
    // converts to them.
    const QModelIndex index = indexAt(viewportPosition);
    const std::shared_ptr<OldCatalog> catalog = catalogAtRow(index);
    if (!catalog)
        return nullptr;
    // Without this callback no name counts as a subscription, and every catalog offers the rename.
    // The match is on the exact name, case included.
    const QStringList subscriptions = subscriptionNames_ ? subscriptionNames_() : QStringList();
    const bool accountPackage = subscriptions.contains(catalog->name());

    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    auto menu = std::make_unique<QMenu>(QString(), this);
    if (!accountPackage) {
        QAction* rename = menu->addAction(localized("Edit chart name"));
        rename->setObjectName(QStringLiteral("editChartNameMenuItem"));
        connect(rename, &QAction::triggered, this, &ChartManagerTableView::editChartName);
    }
    QAction* reveal = menu->addAction(localized("Show in finder"));
    reveal->setObjectName(QStringLiteral("showInFinderMenuItem"));
    connect(reveal, &QAction::triggered, this, &ChartManagerTableView::showInFinder);
    selectedCatalogRowIndex_ = index.row();
    // Held weakly, so the remembered choice does not keep a removed catalog alive; menuCatalog has
    // to lock it.
    selectedCatalog_ = catalog;
    return menu;
}

void ChartManagerTableView::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu = menuForEvent(viewport()->mapFromGlobal(event->globalPos()));
    if (!menu)
        return;
    // Runs an event loop until the menu closes, so the library can change meanwhile. The chosen
    // action is triggered before the menu is destroyed at the end of this function.
    menu->exec(event->globalPos());
}

// Compares pointers, not names, so another catalog that happens to have the same name is not taken
// for the one clicked.
std::shared_ptr<OldCatalog> ChartManagerTableView::menuCatalog() const
{
    std::shared_ptr<OldCatalog> catalog = selectedCatalog_.lock();
    if (!catalog || !outlineModel_ || !outlineModel_->source())
        return nullptr;
    // Taken off the library while the menu was open: nothing to act on.
    for (const auto& listed : outlineModel_->source()->catalogs())
        if (listed == catalog)
            return catalog;
    return nullptr;
}

void ChartManagerTableView::editChartName()
{
    // This shared pointer keeps the catalog alive while the prompt runs its own event loop.
    const std::shared_ptr<OldCatalog> catalog = menuCatalog();
    if (!catalog)
        return;
    const QString current = catalog->name();
    const std::optional<QString> answer = promptChartNameWithMessage(localized("Edit chart name"), current);
    // Quitting may begin while the prompt is open, hence the check after it returns. A cancelled
    // or unchanged name never reaches the delegate.
    if (!answer || *answer == current || MainQueue::isQuitting())
        return;
    if (tableViewDelegate_)
        tableViewDelegate_->chartManagerTableViewSetName(this, *answer, catalog);
}

void ChartManagerTableView::showInFinder()
{
    const std::shared_ptr<OldCatalog> catalog = menuCatalog();
    if (catalog && tableViewDelegate_)
        tableViewDelegate_->chartManagerTableViewShowFinder(this, catalog);
}

// Sums text width, side margins and 8 spare pixels, then clamps to the two limits. Text 100 wide
// with margins of 2 on each side gives 100 + 2 + 2 + 8 = 112 before clamping.
int ChartManagerTableView::nameFieldWidth(const QString& text, const QFont& font)
{
    // Fitted: the text and the field's frame and margins.
    QLineEdit probe;
    probe.setFont(font);
    const QMargins margins = probe.textMargins() + probe.contentsMargins();
    const int fitted = QFontMetrics(font).horizontalAdvance(text) + margins.left() + margins.right() + 8;
    if (fitted < kNameFieldMinimumWidth)
        return kNameFieldMinimumWidth;
    if (fitted > kNameFieldMaximumWidth)
        return kNameFieldMaximumWidth;
    return fitted;
}

// Blocks until answered. Cancel, Escape and closing the window all give nullopt, which stays
// distinct from an accepted empty text.
std::optional<QString> ChartManagerTableView::promptChartNameWithMessage(const QString& message,
                                                                         const QString& defaultValue)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("chartNamePrompt"));
    dialog.setWindowTitle(localized("CFBundleName"));
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(&dialog);
    // Made without a parent; adding it to the layout hands it to the dialog, which deletes it on
    // return. The field and the buttons work the same way.
    auto* text = new QLabel(message);
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
    layout->addWidget(text);
    auto* field = new QLineEdit(defaultValue);
    field->setObjectName(QStringLiteral("chartNameField"));
    field->resize(kNameFieldInitialWidth, kNameFieldHeight);
    // Fixes the size over the resize above. The width follows the default name and does not grow
    // as the user types.
    field->setFixedSize(nameFieldWidth(defaultValue, field->font()), kNameFieldHeight);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(localized("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(localized("Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    field->selectAll();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text();
}

// ---- the show column ----

QStringList VisibilityComboBoxDelegate::items()
{
    // These texts are both what the list shows and what setData receives, so the model's edit role
    // has to use the same translated strings for setEditorData to find them.
    return {localized("ChartStatusOn"), localized("ChartStatusOff")};
}

QWidget* VisibilityComboBoxDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                  const QModelIndex& index) const
{
    if (!(index.flags() & Qt::ItemIsEditable))
        return nullptr;
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("visibilityComboBox"));
    combo->addItems(items());
    combo->setMaxVisibleItems(2);
    // Emitting closeEditor needs a non-const object, while createEditor is const.
    auto* self = const_cast<VisibilityComboBoxDelegate*>(this);
    // A choice applies at once (the file is written then), like the cell it stands for. The
    // editor is closed first: the change reloads the outline, which lets go of its editors.
    const QPersistentModelIndex row(index);
    connect(combo, &QComboBox::activated, self, [self, combo, row] {
        // Read before closeEditor, after which the view lets go of the combo box.
        const QString choice = combo->currentText();
        Q_EMIT self->closeEditor(combo);
        // The persistent index turns invalid if its row goes away in the meantime. Picking the
        // value already shown writes nothing.
        if (row.isValid() && choice != row.data(Qt::EditRole).toString())
            const_cast<QAbstractItemModel*>(row.model())->setData(row, choice, Qt::EditRole);
    });
    return combo;
}

void VisibilityComboBoxDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // A text that is neither choice gives -1: the box is then blank and disabled, and
        // setModelData writes nothing for it.
        const int at = combo->findText(index.data(Qt::EditRole).toString());
        combo->setCurrentIndex(at);
        combo->setEnabled(at >= 0);
    }
}

// Serves the view's own commits, such as on loss of focus. If the activated handler has already
// set the same value, the comparison below prevents a second write.
void VisibilityComboBoxDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo || combo->currentIndex() < 0)
        return;
    if (combo->currentText() == index.data(Qt::EditRole).toString())
        return;
    model->setData(index, combo->currentText(), Qt::EditRole);
}

// Draws the look of a combo box without creating a widget; a real one exists only while a cell is
// edited. Cells that cannot be edited get the plain item painting.
void VisibilityComboBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!(index.flags() & Qt::ItemIsEditable)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionComboBox box;
    // Leaves one pixel free on each side: a 100 by 20 cell gets a 98 by 18 box.
    box.rect = option.rect.adjusted(1, 1, -1, -1);
    box.state = option.state | QStyle::State_Enabled;
    box.palette = option.palette;
    box.currentText = index.data(Qt::DisplayRole).toString();
    box.frame = true;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawComplexControl(QStyle::CC_ComboBox, &box, painter, widget);
    // CC_ComboBox draws only the frame and arrow. The text is a separate control and must come
    // second, or the frame would cover it.
    style->drawControl(QStyle::CE_ComboBoxLabel, &box, painter, widget);
}

} // namespace marlix

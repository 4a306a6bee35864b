// The chart manager's window side: the window laid out in code, search, selection and
// buttons, the add panels, renaming and revealing catalogs, and the day/dusk/night colours.

#include "library/ChartManagerController.h"

#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsModel.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Object.h"
#include "core/Alert.h"
#include "core/NoPosition.h"
#include "core/OSXUtil.h"
#include "library/ChartLibraryS57Model.h"
#include "library/ChartLibraryView.h"
#include "library/ChartManagerOutlineModel.h"
#include "library/ChartManagerPeers.h"
#include "library/ChartManagerReveal.h"
#include "library/OldCatalog.h"
#include "platform/FilePanels.h"
#include "platform/MainQueue.h"
#include "platform/Notification.h"
#include "platform/ColumnFit.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace marlix {

namespace {

QString localized(const char* key)
{
    return Alert::localizedStringWithKey(QString::fromLatin1(key));
}

// The exchange-set panel takes one ".031" file or one folder: choosing with a folder selected
// takes the folder instead of opening it (a double click still opens it).
class CatalogOpenPanel : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // Path the panel ended with. It stays empty when the user cancels, which onAddCatalog treats
    // as no choice.
    QString chosen;

    // In ExistingFile mode QFileDialog::accept answers a selected folder by moving into it, so for
    // a folder this calls QDialog::accept directly and closes the panel. The path is recorded
    // first, because the caller reads only `chosen`.
    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && QFileInfo(files.front()).isDir()) {
            chosen = files.front();
            QDialog::accept();
            return;
        }
        // The base class may refuse, for example when a typed name does not exist, and leave the
        // panel open. The result is therefore tested before anything is recorded.
        QFileDialog::accept();
        if (result() == QDialog::Accepted && !selectedFiles().isEmpty())
            chosen = selectedFiles().front();
    }
};

// The button starts without a parent; it gets one, and with it an owner, when the layouts are
// installed in the window. The object name lets it be looked up with findChild.
QPushButton* makeButton(const char* key, const char* name)
{
    auto* button = new QPushButton(localized(key));
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Peers given from outside win. Otherwise a default set is made on first need and kept, so later
// calls get the same object; the const_cast is there only to store it from a const method.
ChartManagerPeers& ChartManagerController::peers() const
{
    if (peers_)
        return *peers_;
    auto* self = const_cast<ChartManagerController*>(this);
    if (!self->ownPeers_)
        self->ownPeers_ = std::make_unique<ChartManagerPeers>();
    return *self->ownPeers_;
}

// ---- the window ----

void ChartManagerController::ensureWindow()
{
    // Makes repeated calls cheap. The other methods call this before touching the widgets, or test
    // a pointer and return.
    if (chartManagerWindow_)
        return;
    // The outline model below is built over model_, so one must be set by now. The shared model
    // reads its list from disk the first time it is asked for.
    if (!model_)
        setModel(ChartManagerModel::chartManager());

    // The window has no parent widget, so the unique_ptr owns it. Everything placed in its layouts
    // becomes its child, and the members such as searchField_ are plain pointers that live no
    // longer than the window.
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("chartManagerWindow"));
    window->setWindowTitle(localized("NSChartManager"));
    window->resize(760, 520);

    searchField_ = new QLineEdit;
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setClearButtonEnabled(true);
    searchField_->setPlaceholderText(localized("NSSearch"));
    nameFilterButtonCell_ = new QRadioButton(localized("NSSearchByName"));
    nameFilterButtonCell_->setObjectName(QStringLiteral("nameFilterButtonCell"));
    objectFilterButtonCell_ = new QRadioButton(localized("NSSearchByObject"));
    objectFilterButtonCell_->setObjectName(QStringLiteral("objectFilterButtonCell"));
    // The filter kind can have been chosen through setFilter before there was a window, so the
    // buttons are set from nameFilter_ and not from a fixed default.
    nameFilterButtonCell_->setChecked(nameFilter_);
    objectFilterButtonCell_->setChecked(!nameFilter_);
    // A button group is not a widget and no layout adopts it, hence the window as parent. It is
    // exclusive by default, so checking one of the two buttons unchecks the other.
    auto* filterMatrix = new QButtonGroup(window.get());
    filterMatrix->addButton(nameFilterButtonCell_);
    filterMatrix->addButton(objectFilterButtonCell_);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(searchField_, 1);
    searchRow->addWidget(nameFilterButtonCell_);
    searchRow->addWidget(objectFilterButtonCell_);

    outlineModel_ = new ChartManagerOutlineModel(model_, window.get());
    chartManagerOutlineView_ = new ChartManagerTableView;
    chartManagerOutlineView_->setOutlineModel(outlineModel_);
    // A view does not take ownership of a delegate set for a column; the view is passed as its
    // parent so that the delegate is deleted with it.
    chartManagerOutlineView_->setItemDelegateForColumn(ChartManagerOutlineModel::statusColumn,
                                                       new VisibilityComboBoxDelegate(chartManagerOutlineView_));
    chartManagerOutlineView_->setTableViewDelegate(this);
    // A function is handed over instead of a list, so the names come from whatever peers() returns
    // at the time of asking.
    chartManagerOutlineView_->setSubscriptionNames([this] { return peers().subscriptionDisplayNames(); });
    QHeaderView* header = chartManagerOutlineView_->header();
    header->resizeSection(ChartManagerOutlineModel::objectColumn, 170);
    header->resizeSection(ChartManagerOutlineModel::valueColumn, 330);
    header->resizeSection(ChartManagerOutlineModel::statusColumn, 90);
    header->setStretchLastSection(false);
    // Catalogue, cell and object names, and editions with their updates, read whole until the
    // user sizes the columns. The edition, last, is not stretched to the window's edge: a
    // stretched last column takes what the others leave, and long names left it too little
    // ("Jun-26-20 (40…").
    fitColumnToContents(chartManagerOutlineView_, ChartManagerOutlineModel::objectColumn);
    fitColumnToContents(chartManagerOutlineView_, ChartManagerOutlineModel::valueColumn, 640);
    fitColumnToContents(chartManagerOutlineView_, ChartManagerOutlineModel::revisionColumn);

    auto* addCatalogButton = makeButton("NSAddCatalog", "addCatalogButton");
    auto* addFolderButton = makeButton("NSAddFolder", "addFolderButton");
    removeButton_ = makeButton("NSRemove", "removeButton");
    showAllButton_ = makeButton("NSShowAll", "showAllButton");
    hideAllButton_ = makeButton("NSHideAll", "hideAllButton");
    scrollToButton_ = makeButton("NSScrollTo", "scrollToButton");
    auto* accountButton = makeButton("NSChartAccount", "chartAccountButton");
    // Nothing is selected yet; outlineViewSelectionDidChange enables it when the selected row has
    // a place on the chart.
    scrollToButton_->setEnabled(false);

    auto* buttonRow = new QHBoxLayout;
    for (QPushButton* b : {addCatalogButton, addFolderButton, removeButton_})
        buttonRow->addWidget(b);
    buttonRow->addSpacing(12);
    for (QPushButton* b : {showAllButton_, hideAllButton_})
        buttonRow->addWidget(b);
    buttonRow->addStretch(1);
    buttonRow->addWidget(scrollToButton_);
    buttonRow->addWidget(accountButton);

    auto* layout = new QVBoxLayout(window.get());
    layout->addLayout(searchRow);
    layout->addWidget(chartManagerOutlineView_, 1);
    layout->addLayout(buttonRow);

    // textEdited reports the user's typing and not a text set by code, so the clear() in
    // resetSearch does not come back here and start another search.
    connect(searchField_, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    // buttonClicked likewise follows a click and not setChecked, so resetting the buttons in code
    // runs no filter.
    connect(filterMatrix, &QButtonGroup::buttonClicked, this, [this] { onFilter(); });
    // This must follow setOutlineModel: a Qt view gets a new selection model with each model it is
    // given, and a connection to an earlier one would report nothing.
    connect(chartManagerOutlineView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { outlineViewSelectionDidChange(); });
    connect(chartManagerOutlineView_, &QAbstractItemView::doubleClicked, this, [this] { onDoubleClick(); });
    connect(addCatalogButton, &QPushButton::clicked, this, [this] { onAddCatalog(); });
    connect(addFolderButton, &QPushButton::clicked, this, [this] { onAddFolder(); });
    connect(removeButton_, &QPushButton::clicked, this, [this] { onRemove(); });
    connect(showAllButton_, &QPushButton::clicked, this, [this] { onShowAll(); });
    connect(hideAllButton_, &QPushButton::clicked, this, [this] { onHideAll(); });
    connect(scrollToButton_, &QPushButton::clicked, this, [this] { onScrollTo(); });
    connect(accountButton, &QPushButton::clicked, this, [this] { onKelvaraChartAccount(); });
    connect(this, &ChartManagerController::selectionRequested, this,
            [this](const ChartLibraryItem& item, bool expandRow) { showSelection(item, expandRow); });
    // The outline's model resets with every reloadCharts (after the outline has found its
    // selection again, which a reset does not report): the buttons follow.
    connect(outlineModel_, &QAbstractItemModel::modelReset, this, [this] { outlineViewSelectionDidChange(); });
    // Taken before the unique_ptr is moved into the member below; the window itself does not move,
    // so the pointer captured by the lambda still leads to it.
    QWidget* raw = window.get();
    connect(this, &ChartManagerController::sheetRequested, this, [raw](const QString& key, const QString& details) {
        // Without details the key alone names the message. With details the key gives the
        // headline, the details go under it and the warning icon is used.
        if (details.isEmpty()) {
            Alert::showMessageWithKey(raw, key);
            return;
        }
        // A read nobody watched in this window (the start's) is said in a window of its own.
        Alert::showMessage(raw->isVisible() ? raw : nullptr, Alert::localizedStringWithKey(key), details,
                           Alert::Icon::warning);
    });

    // Stored only now, when every widget exists. Until this line updateButtonStates and
    // outlineViewSelectionDidChange see no window and return, so a signal during the set-up cannot
    // reach half-made members.
    chartManagerWindow_ = std::move(window);
    // light() may have run before there was a window and then only noted the colour type; it is
    // applied here.
    OSXUtil::setBackgroundColor(searchField_, lightColorType_);
    OSXUtil::setBackgroundColor(chartManagerOutlineView_, lightColorType_);
    updateButtonStates();
}

// Builds the window on first use. The controller keeps ownership, so the caller must not delete
// it.
QWidget* ChartManagerController::chartManagerWindow()
{
    ensureWindow();
    return chartManagerWindow_.get();
}

// Each accessor builds the window first, so its pointer is set even when the window was never
// opened. The member's name is the accessor's with an underscore added: searchField returns
// searchField_.
#define MARLIX_WINDOW_PART(Type, name)       \
    Type* ChartManagerController::name()     \
    {                                        \
        ensureWindow();                      \
        return name##_;                      \
    }
MARLIX_WINDOW_PART(ChartManagerTableView, chartManagerOutlineView)
MARLIX_WINDOW_PART(ChartManagerOutlineModel, outlineModel)
MARLIX_WINDOW_PART(QLineEdit, searchField)
MARLIX_WINDOW_PART(QRadioButton, nameFilterButtonCell)
MARLIX_WINDOW_PART(QRadioButton, objectFilterButtonCell)
MARLIX_WINDOW_PART(QPushButton, removeButton)
MARLIX_WINDOW_PART(QPushButton, showAllButton)
MARLIX_WINDOW_PART(QPushButton, hideAllButton)
MARLIX_WINDOW_PART(QPushButton, scrollToButton)
#undef MARLIX_WINDOW_PART

void ChartManagerController::open()
{
    // show() alone would leave a window that is already open behind the others, so it is also
    // raised and given the focus.
    ensureWindow();
    chartManagerWindow_->show();
    chartManagerWindow_->raise();
    chartManagerWindow_->activateWindow();
}

// The mode's name comes as the notification's object, and a notification without one changes
// nothing. The colour type is kept even when there is no window, for ensureWindow to apply later.
void ChartManagerController::light(const Notification& notification)
{
    if (!notification.object.isValid() || notification.object.isNull())
        return;
    const QString mode = notification.object.toString();
    // 3 is night, 2 is dusk, and any other text counts as day, 1.
    lightColorType_ = mode == QLatin1String("nightLight") ? 3 : mode == QLatin1String("duskLight") ? 2 : 1;
    if (!chartManagerWindow_)
        return;
    OSXUtil::setBackgroundColor(searchField_, lightColorType_);
    OSXUtil::setBackgroundColor(chartManagerOutlineView_, lightColorType_);
}

// ---- search ----

void ChartManagerController::setFilter(bool byName)
{
    // Passes the search text and its kind to the S-57 and the raster model. The outline does not
    // change by this alone: the rows follow at the next reloadCharts, which the callers here run
    // straight after.
    nameFilter_ = byName;
    // Without a window the text of the last search is kept and used again.
    if (searchField_)
        searchText_ = searchField_->text();
    if (s57Model_)
        s57Model_->setDescriptionFilter(s57Controller_, searchText_, byName);
    BSBChartsModel::bsbCharts()->setDescriptionFilter(s57Controller_, searchText_, byName);
}

// resetSearch only empties the filters; the reload here is what brings the hidden rows back into
// the outline.
void ChartManagerController::clearSearch()
{
    resetSearch();
    reloadCharts();
}

void ChartManagerController::resetSearch()
{
    searchText_ = QString();
    if (searchField_)
        searchField_->clear();
    if (nameFilterButtonCell_) {
        // The order matters. The checked button of an exclusive group cannot be unchecked
        // directly, so the name button is checked first, which releases the other.
        nameFilterButtonCell_->setChecked(true);
        objectFilterButtonCell_->setChecked(false);
    }
    nameFilter_ = true;
    // An absent text, not an empty one: every row comes back.
    if (s57Model_)
        s57Model_->setDescriptionFilter(s57Controller_, QString(), true);
    BSBChartsModel::bsbCharts()->setDescriptionFilter(s57Controller_, QString(), true);
}

void ChartManagerController::controlTextDidChange()
{
    ensureWindow();
    // Taken before the filter changes, because the reload rebuilds the rows and the new text may
    // hide the selected one.
    const ChartLibraryItem remembered = chartManagerOutlineView_->selectedItem();
    setFilter(nameFilter());
    reloadCharts();
    // A search by name opens every catalog that has a row; a search by object opens only sets
    // already loaded. An empty text opens nothing.
    if (!searchField_->text().isEmpty())
        expand(!nameFilter());
    if (std::holds_alternative<std::monostate>(remembered))
        return;
    // An invalid index means the new text hides the remembered row; the selection is then left as
    // the reload made it.
    const QModelIndex row = outlineModel_->indexForItem(remembered);
    if (!row.isValid())
        return;
    chartManagerOutlineView_->selectionModel()->setCurrentIndex(
        row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    chartManagerOutlineView_->scrollTo(row);
}

// Runs after a click on either button, so isChecked already gives the new kind. Only loaded sets
// are opened, whichever kind was chosen and even when the search text is empty.
void ChartManagerController::onFilter()
{
    ensureWindow();
    setFilter(nameFilterButtonCell_->isChecked());
    reloadCharts();
    expand(true);
}

void ChartManagerController::expand(bool loadedOnly)
{
    if (!chartManagerOutlineView_ || !model_)
        return;
    // The rows are gathered first and opened in one call. The indexes stay good because nothing
    // resets the outline model in between.
    std::vector<QModelIndex> rows;
    for (const auto& catalog : model_->catalogs()) {
        const QModelIndex row = outlineModel_->indexForItem(catalog);
        if (!row.isValid())
            continue;
        // With loadedOnly a catalog without an S-57 set, such as a raster folder, is passed over,
        // as is a set the S-57 model has not loaded.
        if (loadedOnly) {
            const auto set = catalog->s57Chart();
            if (!set || !s57Model_ || !s57Model_->loaded(*set))
                continue;
        }
        rows.push_back(row);
    }
    chartManagerOutlineView_->expandRows(rows);
}

// ---- selection and buttons ----

void ChartManagerController::showSelection(const ChartLibraryItem& item, bool expandRow)
{
    if (!chartManagerOutlineView_)
        return;
    ChartManagerTableView* outline = chartManagerOutlineView_;
    // Tells whether the item has a row now. If it does not and a search is active, the search is
    // given up and the selection tried once more; an item that still has no row leaves the outline
    // as it is.
    bool shown = outline->selectItem(item);
    // A row the search hides: the search is cleared, and the row comes back.
    if (!shown && !searchText_.isEmpty()) {
        clearSearch();
        shown = outline->selectItem(item);
    }
    // The index is asked for here and not earlier, since clearSearch may have rebuilt the rows.
    // Only catalogs are expanded.
    if (shown && expandRow && std::holds_alternative<std::shared_ptr<OldCatalog>>(item))
        outline->expand(outlineModel_->indexForItem(item));
}

// Goes by whether the library holds any catalog at all. What the selected row allows is decided in
// outlineViewSelectionDidChange.
void ChartManagerController::updateButtonStates()
{
    if (!chartManagerWindow_)
        return;
    const bool any = model_ && model_->count() > 0;
    removeButton_->setEnabled(any);
    showAllButton_->setEnabled(any);
    hideAllButton_->setEnabled(any);
}

void ChartManagerController::outlineViewSelectionDidChange()
{
    if (!chartManagerWindow_)
        return;
    const ChartLibraryItem item = chartManagerOutlineView_->selectedItem();
    // Comes before the settings below, which narrow it: this enables Remove for any library that
    // is not empty, and the selection then has the last word.
    updateButtonStates();
    scrollToButton_->setEnabled(false);
    // Remove acts on a selected catalog only.
    const auto* catalog = std::get_if<std::shared_ptr<OldCatalog>>(&item);
    removeButton_->setEnabled(catalog && *catalog && !(*catalog)->loading());
    // The user chose a catalog that was not there: read it once it is back, after this turn
    // (the read resets the outline, which is reporting its selection now).
    if (catalog && *catalog && (*catalog)->absent() && QFileInfo::exists((*catalog)->path()))
        MainQueue::async([self = QPointer<ChartManagerController>(this), chosen = std::weak_ptr<OldCatalog>(*catalog)] {
            // Both captures are weak, because the controller or the catalog may be gone when this
            // runs, and a removed catalog must not be kept alive by the wait. lock() gives null
            // for a catalog that no longer exists.
            if (self)
                self->reviveCatalog(chosen.lock());
        });
    // Stays false for a catalog and for an empty selection. An object needs its cell, its feature,
    // a chart view and a known position; a raster chart needs an outline that is not empty.
    bool canScroll = false;
    if (const auto* r = std::get_if<std::shared_ptr<S57CatalogRecord>>(&item)) {
        canScroll = canScrollToS57CatalogRecord(r->get());
    } else if (const auto* o = std::get_if<std::shared_ptr<S57Object>>(&item)) {
        const auto& object = *o;
        S57ChartItems* cell = object ? object->s57ChartItems() : nullptr;
        const auto feature = object ? object->s57Feature() : nullptr;
        ChartLibraryView* view = chartView();
        if (cell && feature && view)
            canScroll = isKnown(view->positionOnChartForFeature(*cell, *feature));
    } else if (const auto* b = std::get_if<std::shared_ptr<BSBChart>>(&item)) {
        if (*b) {
            const std::optional<QPainterPath> extent = (*b)->extentOnChart();
            canScroll = extent && !extent->isEmpty();
        }
    }
    scrollToButton_->setEnabled(canScroll);
}

// Reached from the button and from a double click, so the Scroll To button may be disabled when
// this runs. A selected catalog matches none of the branches and nothing happens.
void ChartManagerController::onScrollTo()
{
    if (!chartManagerOutlineView_)
        return;
    const ChartLibraryItem item = chartManagerOutlineView_->selectedItem();
    if (const auto* r = std::get_if<std::shared_ptr<S57CatalogRecord>>(&item))
        scrollToS57CatalogRecord(*r);
    else if (const auto* o = std::get_if<std::shared_ptr<S57Object>>(&item))
        scrollToS57Object(*o);
    else if (const auto* b = std::get_if<std::shared_ptr<BSBChart>>(&item))
        scrollToBSBChart(*b);
}

void ChartManagerController::onDoubleClick()
{
    if (!chartManagerOutlineView_)
        return;
    const ChartLibraryItem item = chartManagerOutlineView_->selectedItem();
    if (std::holds_alternative<std::shared_ptr<OldCatalog>>(item)) {
        const QModelIndex row = outlineModel_->indexForItem(item);
        // A double click opens a closed catalog and closes an open one; for any other row it means
        // the same as Scroll To.
        chartManagerOutlineView_->setExpanded(row, !chartManagerOutlineView_->isExpanded(row));
        return;
    }
    onScrollTo();
}

void ChartManagerController::onRemove()
{
    if (!chartManagerOutlineView_)
        return;
    // The item is a copy holding its own reference, so the catalog outlives its removal from the
    // list until this method ends.
    const ChartLibraryItem item = chartManagerOutlineView_->selectedItem();
    if (const auto* c = std::get_if<std::shared_ptr<OldCatalog>>(&item))
        removeCatalog(*c);
    updateButtonStates();
}

// ---- adding ----

void ChartManagerController::onAddCatalog()
{
    CatalogOpenPanel panel(chartManagerWindow_.get());
    panel.setObjectName(QStringLiteral("addCatalogPanel"));
    // Qt's own dialog is needed, because choosing a folder works through the accept() override
    // above; a platform dialog has its own rules for folders.
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setWindowModality(Qt::ApplicationModal);
    panel.setFileMode(QFileDialog::ExistingFile);
    // A cell of a set may be chosen too: it stands for its folder.
    panel.setNameFilter(QStringLiteral("CATALOG.031 or S-57 cell (*.031 *.000)"));
    panel.setWindowTitle(localized("NSAddCatalog"));
    panel.setLabelText(QFileDialog::Accept, localized("NSAddCatalog"));
    // The cast holds because the panel passed in is the CatalogOpenPanel declared above. The list
    // has one entry even when `chosen` is empty, so the test below looks at the entry as well as
    // at the list.
    const QStringList chosen =
        runFilePanel(panel, [](QFileDialog& accepted) { return QStringList{static_cast<CatalogOpenPanel&>(accepted).chosen}; });
    // The application may have begun to quit while the panel was open; nothing is then added.
    if (chosen.isEmpty() || chosen.front().isEmpty() || MainQueue::isQuitting())
        return;
    addCatalogWithPath(chosen.front(), chosen.front(), true);
}

void ChartManagerController::onAddFolder()
{
    QFileDialog panel(chartManagerWindow_.get());
    panel.setObjectName(QStringLiteral("addFolderPanel"));
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setWindowModality(Qt::ApplicationModal);
    // Has to come before the views' selection mode is changed below, as setFileMode itself sets
    // them to single selection for this mode.
    panel.setFileMode(QFileDialog::Directory);
    panel.setWindowTitle(localized("NSAddFolder"));
    panel.setLabelText(QFileDialog::Accept, localized("NSAddFolder"));
    // Several folders at once.
    for (auto* view : panel.findChildren<QAbstractItemView*>(QRegularExpression(QStringLiteral("^(listView|treeView)$"))))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The message goes into a new last row across all columns: with 4 rows, numbered 0 to 3, it is
    // put in row 4. Should the panel's layout not be a grid, the panel is simply shown without it.
    if (auto* grid = qobject_cast<QGridLayout*>(panel.layout())) {
        auto* message = new QLabel(localized("NSSelectFolderWhereChartsAreLocated"));
        message->setObjectName(QStringLiteral("addFolderMessage"));
        message->setWordWrap(true);
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    const QStringList paths = runFilePanel(panel);
    // The answer is not needed here, so a single raster folder is read off the main thread too.
    if (!paths.isEmpty() && !MainQueue::isQuitting())
        addFolderWithPaths(paths, QString(), true, [](bool) {});
}

void ChartManagerController::onKelvaraChartAccount()
{
    peers().onKelvaraChartAccount();
}

// ---- renaming and revealing ----

void ChartManagerController::chartManagerTableViewSetName(ChartManagerTableView*, const QString& name,
                                                          const std::shared_ptr<OldCatalog>& catalog)
{
    // The name is the sort key, so the alphabetical list has to be rebuilt after a change. Left
    // stale, it would show the old order and mislead the binary search that places new catalogs.
    if (!catalog || !model_)
        return;
    catalog->setName(name);
    model_->reloadSortedCatalogsArray();
    reloadCharts();
}

void ChartManagerController::chartManagerTableViewShowFinder(ChartManagerTableView*,
                                                             const std::shared_ptr<OldCatalog>& catalog)
{
    if (!catalog)
        return;
    // The session bus is used unless another connection was set in revealBus_.
    ChartManagerReveal::reveal(catalog->path(), revealBus_ ? *revealBus_ : QDBusConnection::sessionBus());
}

} // namespace marlix

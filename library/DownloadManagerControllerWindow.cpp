// The download manager's window side: the window laid out in code, opening and closing it, the
// button states and the source commands (add, edit and delete through the source panel, the
// local folder).

#include "library/DownloadManagerController.h"

#include "core/Alert.h"
#include "core/Preferences.h"
#include "library/ChartListModel.h"
#include "library/ChartListView.h"
#include "library/downloads/CatalogPanelController.h"
#include "library/downloads/DownloadManagerCatalog.h"
#include "library/downloads/DownloadManagerModel.h"
#include "library/downloads/WrappingLabel.h"
#include "platform/Bundle.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace marlix {

namespace {

// The keys are read as UTF-8 because some hold characters outside ASCII, such as the ellipsis in
// "Add Source…"; a Latin-1 reading would produce a different key.
QString localized(const char* key) { return Bundle::localizedString(QString::fromUtf8(key)); }

// The button comes back without a parent. It gets its parent, and so its owner, when ensureWindow
// puts it in a pane's layout. `title` is a key for localized(), while `name` is the plain object
// name by which the widget can be found.
QPushButton* makeButton(const char* title, const char* name)
{
    auto* button = new QPushButton(localized(title));
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

// Wraps within the width the window gives it: a long failure text never widens the window.
WrappingLabel* makeStatusLabel(const char* name)
{
    auto* label = new WrappingLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// Why a download failed names its address first and what happened last: both ends stay.
class MiddleElidingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The view puts its own elide mode into the option before the delegate paints, so the mode has
    // to be replaced here, after the base class has filled in the item's text. The change reaches
    // only the columns this delegate is set on.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideMiddle;
    }
};

// A warning sheet on `window` (it deletes itself once closed); the first button accepts.
QMessageBox* warningSheet(QWidget* window, const QString& message, const QString& informative, const QString& first,
                          const QString& second)
{
    // The sheet is returned unopened, so that the caller can name it and connect to finished()
    // before calling open(). It is window-modal: it blocks `window` but not the event loop, so
    // downloads go on behind it. Callers tell the answers apart by button role, since both buttons
    // are custom ones without a standard result code. Return presses the first button and Escape
    // stands for the second, the only one with the reject role.
    auto* sheet = new QMessageBox(window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(localized("CFBundleName"));
    sheet->setIcon(QMessageBox::Warning);
    sheet->setText(message);
    sheet->setInformativeText(informative);
    QPushButton* yes = sheet->addButton(first, QMessageBox::AcceptRole);
    sheet->addButton(second, QMessageBox::RejectRole);
    sheet->setDefaultButton(yes);
    sheet->setWindowModality(Qt::WindowModal);
    return sheet;
}

} // namespace

// ---- the window ----

void DownloadManagerController::ensureWindow()
{
    // The finished window is the sign that everything below exists. Methods that touch a widget
    // call this first, so they also work before the window was ever opened.
    if (downloadManagerWindow_)
        return;
    // The window stays in a local until its widgets are made and connected. Widgets created below
    // without a parent are adopted when their pane's layout, and then the splitter, takes them in.
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("downloadManagerWindow"));
    window->setWindowTitle(localized("Chart Downloads"));
    window->resize(820, 600);

    catalogsOutlineView_ = new QTreeView;
    catalogsOutlineView_->setObjectName(QStringLiteral("catalogsOutlineView"));
    catalogsOutlineView_->setRootIsDecorated(false);
    catalogsOutlineView_->setItemsExpandable(false);
    catalogsOutlineView_->setUniformRowHeights(true);
    catalogsOutlineView_->setSelectionMode(QAbstractItemView::SingleSelection);
    catalogsOutlineView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    catalogsOutlineView_->setAllColumnsShowFocus(true);
    catalogsStatusLabel_ = makeStatusLabel("catalogsStatusLabel");
    addCatalogButton_ = makeButton("Add Source…", "addCatalogButton");
    deleteCatalogButton_ = makeButton("Delete", "deleteCatalogButton");
    editCatalogButton_ = makeButton("Edit…", "editCatalogButton");
    updateCatalogButton_ = makeButton("Update", "updateCatalogButton");
    updateAllButton_ = makeButton("Update All", "updateAllButton");
    stopCatalogButton_ = makeButton("Stop", "stopCatalogButton");

    // The entry list reads its rows from this controller, through shownItems_ and the data source
    // methods. Its model is set before the column widths, because a header ignores a width for a
    // column it does not have yet.
    chartListModel_ = new ChartListModel(this, window.get());
    chartsOutlineView_ = new ChartListView;
    chartsOutlineView_->setObjectName(QStringLiteral("chartsOutlineView"));
    chartsOutlineView_->setModel(chartListModel_);
    chartsOutlineView_->setDownloadManager(this);
    // The reason of a failed entry takes what the title, the status and the date leave.
    chartsOutlineView_->header()->resizeSection(ChartListModel::TitleColumn, 250);
    // Title, status and date take 250 + 100 + 125 = 475 of the 820 pixels the window starts with,
    // which leaves the reason somewhat under 345 once margins are taken off.
    chartsOutlineView_->header()->resizeSection(ChartListModel::StatusColumn, 100);
    chartsOutlineView_->header()->resizeSection(ChartListModel::LatestColumn, 125);
    // A view does not take ownership of a column delegate, so the view is passed as its parent and
    // deletes it.
    chartsOutlineView_->setItemDelegateForColumn(ChartListModel::ReasonColumn, new MiddleElidingDelegate(chartsOutlineView_));
    chartsStatusLabel_ = makeStatusLabel("chartsStatusLabel");
    abortDownloadButton_ = makeButton("Abort", "abortDownloadButton");
    downloadSelectedButton_ = makeButton("Download Selected", "downloadSelectedButton");
    tryAgainButton_ = makeButton("Try Again", "tryAgainButton");
    showLocalFilesButton_ = makeButton("Show Local Files", "showLocalFilesButton");
    applyButton_ = makeButton("Apply", "applyButton");
    closeButton_ = makeButton("Close", "closeButton");

    auto* sourcesPane = new QWidget;
    auto* sources = new QVBoxLayout(sourcesPane);
    sources->setContentsMargins(0, 0, 0, 0);
    sources->addWidget(catalogsOutlineView_, 1);
    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(catalogsStatusLabel_, 1);
    // Stop sits between Update and Update All. A box layout gives hidden widgets no room, so the
    // row closes up while Stop is hidden. Aligning to the top keeps the buttons in place when the
    // status label beside them wraps to more lines.
    for (QPushButton* b : {addCatalogButton_, deleteCatalogButton_, editCatalogButton_, updateCatalogButton_,
                           stopCatalogButton_, updateAllButton_})
        sourceRow->addWidget(b, 0, Qt::AlignTop);
    sources->addLayout(sourceRow);

    auto* chartsPane = new QWidget;
    auto* charts = new QVBoxLayout(chartsPane);
    charts->setContentsMargins(0, 0, 0, 0);
    charts->addWidget(chartsOutlineView_, 1);
    charts->addWidget(chartsStatusLabel_);
    auto* chartRow = new QHBoxLayout;
    chartRow->addWidget(showLocalFilesButton_);
    chartRow->addStretch(1);
    for (QPushButton* b : {tryAgainButton_, abortDownloadButton_, downloadSelectedButton_, applyButton_, closeButton_})
        chartRow->addWidget(b);
    charts->addLayout(chartRow);

    // Neither pane can be dragged down to nothing, and the stretch factors give the entry list the
    // larger weight when the window grows.
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(sourcesPane);
    splitter->addWidget(chartsPane);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(window.get());
    layout->addWidget(splitter);

    // The lambdas drop the checked flag that clicked() carries. With `this` as context, each
    // connection ends with the controller.
    connect(addCatalogButton_, &QPushButton::clicked, this, [this] { onAddCatalog(); });
    connect(deleteCatalogButton_, &QPushButton::clicked, this, [this] { onDeleteCatalog(); });
    connect(editCatalogButton_, &QPushButton::clicked, this, [this] { onEditCatalog(); });
    connect(updateCatalogButton_, &QPushButton::clicked, this, [this] { onUpdateCatalog(); });
    connect(updateAllButton_, &QPushButton::clicked, this, [this] { onUpdateAll(); });
    connect(stopCatalogButton_, &QPushButton::clicked, this, [this] { onStopCatalogUpdate(); });
    connect(tryAgainButton_, &QPushButton::clicked, this, [this] { onTryAgain(); });
    connect(abortDownloadButton_, &QPushButton::clicked, this, [this] { onAbortDownload(); });
    connect(downloadSelectedButton_, &QPushButton::clicked, this, [this] { onDownloadSelected(); });
    connect(showLocalFilesButton_, &QPushButton::clicked, this, [this] { onShowLocalFiles(); });
    connect(applyButton_, &QPushButton::clicked, this, [this] { onApply(); });
    connect(closeButton_, &QPushButton::clicked, this, [this] { onClose(); });
    // This must follow setModel() on the entry list: setting a model gives the view a new
    // selection model, and a connection made to an earlier one would no longer report anything.
    connect(chartsOutlineView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateForChartSelection(); });

    // The member is set before the calls below because the button updates call ensureWindow()
    // themselves. While it was still null they would build a second window, and so on without end.
    downloadManagerWindow_ = std::move(window);
    setModel(model());
    // These widths wait until the source model has been handed over, since a header without
    // columns would ignore them.
    catalogsOutlineView_->header()->resizeSection(DownloadManagerModel::NameColumn, 200);
    catalogsOutlineView_->header()->resizeSection(DownloadManagerModel::ReleasedColumn, 130);
    catalogsOutlineView_->header()->resizeSection(DownloadManagerModel::PathColumn, 200);
    catalogsOutlineView_->setItemDelegateForColumn(DownloadManagerModel::StatusColumn,
                                                   new MiddleElidingDelegate(catalogsOutlineView_));
    // Gives the buttons their first state; until here they are all visible and enabled.
    updateCatalogManagementButtons();
    updateForCatalogSelection();
}

// The controller keeps ownership of the window, so callers must not delete it.
QWidget* DownloadManagerController::downloadManagerWindow()
{
    ensureWindow();
    return downloadManagerWindow_.get();
}

// Each use defines one getter that makes the window if needed and returns the member of the same
// name with an underscore added: applyButton gives applyButton() returning applyButton_. A new
// outlet needs its declaration and that member in the class, and an assignment in ensureWindow().
#define MARLIX_OUTLET(Type, name)                                                                                      \
    Type* DownloadManagerController::name()                                                                            \
    {                                                                                                                  \
        ensureWindow();                                                                                                \
        return name##_;                                                                                                \
    }
MARLIX_OUTLET(QTreeView, catalogsOutlineView)
MARLIX_OUTLET(WrappingLabel, catalogsStatusLabel)
MARLIX_OUTLET(ChartListView, chartsOutlineView)
MARLIX_OUTLET(WrappingLabel, chartsStatusLabel)
MARLIX_OUTLET(QPushButton, addCatalogButton)
MARLIX_OUTLET(QPushButton, deleteCatalogButton)
MARLIX_OUTLET(QPushButton, editCatalogButton)
MARLIX_OUTLET(QPushButton, updateCatalogButton)
MARLIX_OUTLET(QPushButton, updateAllButton)
MARLIX_OUTLET(QPushButton, stopCatalogButton)
MARLIX_OUTLET(QPushButton, abortDownloadButton)
MARLIX_OUTLET(QPushButton, downloadSelectedButton)
MARLIX_OUTLET(QPushButton, tryAgainButton)
MARLIX_OUTLET(QPushButton, showLocalFilesButton)
MARLIX_OUTLET(QPushButton, applyButton)
MARLIX_OUTLET(QPushButton, closeButton)
#undef MARLIX_OUTLET

void DownloadManagerController::open()
{
    ensureWindow();
    downloadManagerWindow_->show();
    downloadManagerWindow_->raise();
    downloadManagerWindow_->activateWindow();
    reloadCatalogs();
    updateForCatalogSelection();
    updateCatalogManagementButtons();
    updateChartManagementButtons();
    // Stays last, so that this text replaces whatever the reload and the selection update have put
    // in the label.
    if (const auto selected = selectedCatalog(); selected && selected->updating())
        catalogsStatusLabel_->setText(localized("Updating catalog..."));
}

void DownloadManagerController::onClose()
{
    // Closing only hides the window, as it is not set to delete itself. The widgets keep their
    // state, the outlet pointers stay valid and open() can show the same window again. A window
    // that was never made is not made just to be closed.
    if (downloadManagerWindow_)
        downloadManagerWindow_->close();
    resetChartSelection();
}

void DownloadManagerController::reloadCatalogs()
{
    // Refreshes the source list and its status line only. Callers that may have changed the
    // selected source, such as edit and delete, call updateForCatalogSelection() afterwards.
    ensureWindow();
    model()->reloadData();
    showSelectedCatalogStatus();
}

// ---- buttons ----

void DownloadManagerController::updateCatalogManagementButtons()
{
    ensureWindow();
    // A source's catalog download holds only that source; entries downloading and a bulk update
    // hold them all (a catalog download would replace the queued entries).
    const bool busy = isUpdatingAllCatalogs() || downloadingCatalogItems_;
    // Adding stays possible during any activity, unlike the three commands below, which act on an
    // existing source.
    addCatalogButton_->setEnabled(true);
    const auto selected = selectedCatalog();
    const bool updatingSelected = selected && selected->updating();
    // Without a selection all three are disabled. Example: while source A's catalog downloads and
    // nothing else runs, they are disabled with A selected but enabled with B selected. Update All
    // is disabled in both cases, because updatingCatalog() looks at every source.
    for (QPushButton* b : {deleteCatalogButton_, editCatalogButton_, updateCatalogButton_})
        b->setEnabled(selected && !updatingSelected && !busy);
    updateAllButton_->setEnabled(model()->rowCount() > 0 && !busy && !updatingCatalog());
    const bool allowBulk = preferences_ && preferences_->downloadManagerAllowBulkUpdate();
    // Without preferences the button is hidden, as if the bulk switch were off. A running bulk
    // update keeps it visible, though disabled, even when the switch is turned off meanwhile.
    updateAllButton_->setHidden(!isUpdatingAllCatalogs() && !allowBulk);
    // Only while the selected source's catalog downloads: a host that never answers is stopped here.
    stopCatalogButton_->setHidden(!updatingSelected);
    stopCatalogButton_->setEnabled(updatingSelected);
}

void DownloadManagerController::updateCatalogItemDownloadButtons()
{
    ensureWindow();
    // Download Selected and Abort take turns: the first is hidden exactly while the queue runs,
    // the second while it does not. The enabled state here can therefore leave the queue out.
    downloadSelectedButton_->setEnabled(!selectedCatalogItems().empty() && !isUpdatingAllCatalogs());
    downloadSelectedButton_->setHidden(downloadingCatalogItems_);
    abortDownloadButton_->setEnabled(downloadingCatalogItems_);
    abortDownloadButton_->setHidden(!downloadingCatalogItems_);
    // Try Again shows only when the list has a failed or stopped entry and the queue is idle.
    // During a bulk update it stays visible but disabled, because that update fills the queue
    // itself.
    const bool failed = !catalogItemsToTryAgain().empty();
    tryAgainButton_->setHidden(!failed || downloadingCatalogItems_);
    tryAgainButton_->setEnabled(failed && !downloadingCatalogItems_ && !isUpdatingAllCatalogs());
    // Apply depends on the queue and the bulk update too, so it is refreshed along with these
    // buttons.
    updateChartManagementButtons();
}

void DownloadManagerController::updateChartManagementButtons()
{
    ensureWindow();
    // Disabled while installing, so one Apply never installs the same folders twice.
    applyButton_->setEnabled(!pathsForChartsDownloadedByType_.empty() && !isUpdatingAllCatalogs()
                             && !downloadingCatalogItems_ && !installing_);
}

// ---- source commands ----

void DownloadManagerController::onAddCatalog()
{
    ensureWindow();
    // The first argument is the source to edit; it is null here because a new one is made, and
    // onEditCatalog passes the selected source in its place.
    CatalogPanelController panel(nullptr, baseChartsPath(), nullptr, downloadManagerWindow_.get());
    const auto catalog = panel.showModal();
    if (!catalog)
        return;
    // A source whose save failed stays listed for this run; the user hears of it.
    const bool saved = model()->addCatalog(catalog);
    // The list is reloaded even after a failed save, so the new source is listed when the message
    // appears.
    reloadCatalogs();
    if (!saved)
        Alert::showMessage(downloadManagerWindow_.get(), localized("The chart source could not be saved."));
}

void DownloadManagerController::onEditCatalog()
{
    const auto catalog = selectedCatalog();
    if (!catalog)
        return;
    CatalogPanelController panel(catalog, baseChartsPath(), nullptr, downloadManagerWindow_.get());
    const auto edited = panel.showModal();
    if (!edited)
        return;
    // Takes the old source, to find its place, and the edited one to put there. On failure the
    // method returns without reloading, unlike onAddCatalog.
    if (!model()->replaceCatalog(catalog, edited)) {
        Alert::showMessage(downloadManagerWindow_.get(), localized("The chart source could not be saved."));
        return;
    }
    reloadCatalogs();
    updateForCatalogSelection();
}

void DownloadManagerController::onDeleteCatalog()
{
    // The source is fixed here and captured by the handler below. The answer therefore applies to
    // the source the user was asked about, whatever is selected by then, and the shared pointer
    // keeps it alive while the sheet is open.
    const auto catalog = selectedCatalog();
    if (!catalog)
        return;
    QMessageBox* sheet = warningSheet(
        downloadManagerWindow_.get(), localized("Chart Downloader"),
        localized("Do you really want to delete the chart source?\nThe local chart files will not be removed but you "
                  "will not be able to update the charts anymore."),
        localized("Delete"), localized("Cancel"));
    sheet->setObjectName(QStringLiteral("deleteCatalogSheet"));
    // An empty pixmap takes away the warning icon that warningSheet has set.
    sheet->setIconPixmap(QPixmap());
    QPointer<DownloadManagerController> self(this);
    // Runs after onDeleteCatalog has returned. The sheet can still be asked for its button,
    // because delete-on-close only schedules the deletion for later. Anything but the accepting
    // button, Escape included, leaves the source alone.
    connect(sheet, &QMessageBox::finished, this, [self, sheet, catalog] {
        if (!self || sheet->buttonRole(sheet->clickedButton()) != QMessageBox::AcceptRole)
            return;
        if (!self->model()->deleteCatalog(catalog))
            Alert::showMessage(self->downloadManagerWindow_.get(), localized("The chart source could not be saved."));
        // Runs after a failed save too, so the list shows what the model holds now.
        self->reloadCatalogs();
        self->updateForCatalogSelection();
    });
    sheet->open();
}

void DownloadManagerController::onUpdateAll()
{
    // The question is asked only when the bulk update will also download entries. With both
    // switches off, or without preferences, it starts at once.
    const bool selectUpdated = preferences_ && preferences_->downloadManagerAfterUpdateSelectAllUpdated();
    const bool selectNew = preferences_ && preferences_->downloadManagerAfterUpdateSelectAllNew();
    if (!selectUpdated && !selectNew) {
        startUpdateAll();
        return;
    }
    ensureWindow();
    QStringList kinds;
    if (selectNew)
        kinds << QStringLiteral("new");
    if (selectUpdated)
        kinds << QStringLiteral("updated");
    // The joining word is built from two localized pieces. With English texts " %@ " and "and"
    // give " and ", so both switches yield "new and updated" and the sheet says "Then download all
    // new and updated charts."; a single switch yields its word alone.
    const QString joined = kinds.join(localized(" %@ ").replace(QLatin1String("%@"), localized("and")));
    QMessageBox* sheet = warningSheet(
        downloadManagerWindow_.get(), localized("Update All Catalogs"),
        localized("You have chosen to update all chart catalogs.\nThen download all %@ charts.\nThis may take a long "
                  "time.")
            .replace(QLatin1String("%@"), joined),
        localized("OK"), localized("Cancel"));
    sheet->setObjectName(QStringLiteral("updateAllSheet"));
    QPointer<DownloadManagerController> self(this);
    // open() returns at once, so the update starts from this handler, and only when OK was
    // pressed.
    connect(sheet, &QMessageBox::finished, this, [self, sheet] {
        if (self && sheet->buttonRole(sheet->clickedButton()) == QMessageBox::AcceptRole)
            self->startUpdateAll();
    });
    sheet->open();
}

void DownloadManagerController::onShowLocalFiles()
{
    const auto catalog = selectedCatalog();
    if (!catalog || catalog->directory().isEmpty())
        return;
    // fromLocalFile escapes characters such as "#" or "%" in the path, which would otherwise be
    // read as parts of the URL.
    QDesktopServices::openUrl(QUrl::fromLocalFile(catalog->directory()));
}

} // namespace marlix

// The waypoint window of WaypointController: building it, waking, settings, the two tables'
// selections, the search, the buttons and menu items, import and export, and the coalescing of
// bursts of creations. The goto and the creation calls are in WaypointController.cpp.

#include "navdata/WaypointController.h"

#include "core/Alert.h"
#include "core/OSXUtil.h"
#include "core/OldSettings.h"
#include "navdata/GroupsModel.h"
#include "navdata/GroupsTableModel.h"
#include "navdata/NSTextFieldImageCell.h"
#include "navdata/RoutesModel.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointsBatch.h"
#include "navdata/WaypointsFreeing.h"
#include "navdata/WaypointsTableModel.h"
#include "navdata/formats/CSVExport.h"
#include "navdata/formats/GPXExport.h"
#include "navdata/formats/GPXImport.h"
#include "navdata/formats/ImportReport.h"
#include "navdata/formats/KMLExport.h"
#include "navdata/formats/KMLImport.h"
#include "platform/Bundle.h"
#include "platform/FilePanels.h"
#include "platform/NotificationCenter.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace marlix {

namespace {

QString localized(const char* key)
{
    return Bundle::localizedString(QString::fromLatin1(key));
}

const QString kVisible = QStringLiteral("waypointVisible");
const QString kMiniaturized = QStringLiteral("waypointMiniaturized");
const QString kSelectedGroup = QStringLiteral("selectedGroup");

// The columns whose widths are kept (the two position-edit buttons are not).
const char* const kSavedColumns[] = {"waypointShow", "waypointName", "waypointIcon", "waypointLatitude",
    "waypointLongitude", "waypointDescription", "waypointGroups"};

// A selection model that asks before the user's selection moves: Qt has no delegate question
// before a selection changes, so the question is put here, where every change of the view
// passes. Changes the controller makes itself (bypass) are not asked about.
class VetoSelectionModel : public QItemSelectionModel {
public:
    VetoSelectionModel(QAbstractItemModel* model, QObject* parent, std::function<bool()> shouldChange,
                       const bool& bypass)
        : QItemSelectionModel(model, parent), shouldChange_(std::move(shouldChange)), bypass_(bypass)
    {
    }

    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override
    {
        if (allowed())
            QItemSelectionModel::select(selection, command);
    }
    void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        if (allowed())
            QItemSelectionModel::select(index, command);
    }
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        if (command == QItemSelectionModel::NoUpdate || allowed())
            QItemSelectionModel::setCurrentIndex(index, command);
    }

private:
    bool allowed() const { return bypass_ || !shouldChange_ || shouldChange_(); }

    std::function<bool()> shouldChange_;
    const bool& bypass_;
};

WaypointController::Panels defaultPanels()
{
    WaypointController::Panels p;
    p.save = [](const QString& title, const QString& prompt, const QString& name, const QString& extension) {
        return runSavePanel(title, prompt, OSXUtil::documentsFolder(), name + QLatin1Char('.') + extension, extension);
    };
    p.open = runOpenPanel;
    return p;
}

// The editor a table has open, if any.
QWidget* openEditor(QTableView* table)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && table->viewport()->isAncestorOf(focus)) {
        while (focus->parentWidget() && focus->parentWidget() != table->viewport())
            focus = focus->parentWidget();
        return focus;
    }
    for (QWidget* child : table->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden())
            return child;
    }
    return nullptr;
}

} // namespace

// ---- building ----

void WaypointController::buildMenuItems()
{
    panels_ = defaultPanels();
    const auto item = [this](const char* key, const char* name) {
        auto* a = new QAction(localized(key), this);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    waypointsOpenMenuItem_ = item("NSWaypointsWindowItem", "waypointsOpenMenuItem");
    waypointsSaveMenuItem_ = item("NSSaveWaypointsItem", "waypointsSaveMenuItem");
    waypointsImportMenuItem_ = item("NSImportWaypointsItem", "waypointsImportMenuItem");
    waypointsExportMenuItem_ = item("NSExportCSVItem", "waypointsExportMenuItem");
    waypointsExportGoogleEarthMenuItem_ = item("NSExportKMLItem", "waypointsExportGoogleEarthMenuItem");
    waypointsExportGPXMenuItem_ = item("NSExportGPXItem", "waypointsExportGPXMenuItem");
    waypointsTransferMenuItem_ = item("NSTransferWaypointsItem", "waypointsTransferMenuItem");
    connect(waypointsOpenMenuItem_, &QAction::triggered, this, [this] { onWaypointOpen(); });
    connect(waypointsSaveMenuItem_, &QAction::triggered, this, [this] { onWaypointSave(); });
    connect(waypointsImportMenuItem_, &QAction::triggered, this, [this] { onWaypointImport(); });
    for (QAction* exporter : {waypointsExportMenuItem_, waypointsExportGoogleEarthMenuItem_, waypointsExportGPXMenuItem_})
        connect(exporter, &QAction::triggered, this, [this, exporter] { onWaypointExport(exporter); });
    connect(waypointsTransferMenuItem_, &QAction::triggered, this, [this] { onWaypointTransfer(); });
}

void WaypointController::buildWindow()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("waypointWindow"));
    window->setWindowTitle(localized("NSWaypoints") + QStringLiteral("[*]"));
    window->resize(980, 440);
    waypointWindow_ = window;

    groupTableView_ = new QTableView(window);
    groupTableView_->setObjectName(QStringLiteral("groupTableView"));
    groupTableView_->verticalHeader()->hide();
    waypointTableView_ = new QTableView(window);
    waypointTableView_->setObjectName(QStringLiteral("waypointTableView"));
    waypointTableView_->verticalHeader()->hide();
    waypointTableView_->verticalHeader()->setDefaultSectionSize(20);
    waypointTableView_->setAlternatingRowColors(true);
    waypointSearchField_ = new QLineEdit(window);
    waypointSearchField_->setObjectName(QStringLiteral("waypointSearchField"));
    waypointSearchField_->setPlaceholderText(localized("NSSearch"));
    waypointSearchField_->setClearButtonEnabled(true);
    connect(waypointSearchField_, &QLineEdit::textChanged, this, [this] { searchChanged(); });

    const auto button = [window](const char* key, const char* name) {
        auto* b = new QPushButton(localized(key), window);
        b->setObjectName(QLatin1String(name));
        b->setEnabled(false);
        return b;
    };
    newButton_ = button("NSNewWaypoint", "newButton");
    newButton_->setEnabled(true);
    deleteButton_ = button("NSDelete", "deleteButton");
    hideButton_ = button("NSHide", "hideButton");
    hideButton_->setEnabled(true);
    gotoButton_ = button("NSGoto", "gotoButton");
    saveButton_ = button("NSSave", "saveButton");
    scrollToButton_ = button("NSScrollTo", "scrollToButton");
    addButton_ = button("NSAddGroup", "addButton");
    removeButton_ = button("NSRemoveGroup", "removeButton");
    connect(newButton_, &QPushButton::clicked, this, [this] { onWaypointNew(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { onWaypointDelete(); });
    connect(hideButton_, &QPushButton::clicked, this, [this] { onWaypointHide(); });
    connect(gotoButton_, &QPushButton::clicked, this, [this] {
        abandonEditing();
        onWaypointGoto();
    });
    connect(saveButton_, &QPushButton::clicked, this, [this] { onWaypointSave(); });
    connect(scrollToButton_, &QPushButton::clicked, this, [this] { onWaypointScrollTo(); });
    connect(addButton_, &QPushButton::clicked, this, [this] { onWaypointAddGroup(); });
    connect(removeButton_, &QPushButton::clicked, this, [this] { onWaypointRemoveGroup(); });

    auto* groupsSide = new QWidget(window);
    auto* groupsLayout = new QVBoxLayout(groupsSide);
    groupsLayout->setContentsMargins(0, 0, 0, 0);
    groupsLayout->addWidget(groupTableView_, 1);
    auto* groupButtons = new QHBoxLayout;
    groupButtons->addWidget(addButton_);
    groupButtons->addWidget(removeButton_);
    groupsLayout->addLayout(groupButtons);

    auto* listSide = new QWidget(window);
    auto* listLayout = new QVBoxLayout(listSide);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(waypointSearchField_);
    listLayout->addWidget(waypointTableView_, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {newButton_, deleteButton_, hideButton_, gotoButton_, scrollToButton_})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(saveButton_);
    listLayout->addLayout(buttons);

    auto* split = new QSplitter(Qt::Horizontal, window);
    split->addWidget(groupsSide);
    split->addWidget(listSide);
    split->setStretchFactor(1, 1);
    split->setSizes({180, 800});
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(split);
    window->installEventFilter(this);
}

bool WaypointController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == waypointWindow_ && (event->type() == QEvent::Close || event->type() == QEvent::WindowStateChange))
        abandonEditing();
    return WindowController::eventFilter(watched, event);
}

// ---- waking and settings ----

void WaypointController::awakeFromNib()
{
    lightObserver_ = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("lightNotification"), nullptr, [this](const Notification& n) { light(n); });
    list_->setSaveButton(saveButton_);
    list_->setMatch(QString());
    list_->setParentWindow(waypointWindow_);
    list_->setupTableView(waypointTableView_);
    auto* waypointSelection = new VetoSelectionModel(
        waypointTableView_->model(), waypointTableView_, [this] { return waypointSelectionShouldChange(); }, selecting_);
    QItemSelectionModel* former = waypointTableView_->selectionModel();
    waypointTableView_->setSelectionModel(waypointSelection);
    delete former;
    connect(waypointSelection, &QItemSelectionModel::selectionChanged, this, [this] { waypointSelectionChanged(); });
    list_->setShouldEdit([this](const std::shared_ptr<Waypoint>& w) { return waypointShouldEdit(w); });
    connect(list_, &WaypointsModel::positionEditRequested, this,
            [this](const std::shared_ptr<Waypoint>& w, int coordinate) { editWaypointPosition(w, coordinate); });

    GroupsModel* groups = list_->groups();
    groups->setupTableView(groupTableView_);
    if (groupTableView_->model() == groups->tableModel()) {
        auto* groupSelection = new VetoSelectionModel(
            groupTableView_->model(), groupTableView_, [this] { return groupSelectionShouldChange(); }, selecting_);
        former = groupTableView_->selectionModel();
        groupTableView_->setSelectionModel(groupSelection);
        delete former;
        connect(groupSelection, &QItemSelectionModel::selectionChanged, this, [this] { groupSelectionChanged(); });
        if (auto* cell = qobject_cast<NSTextFieldImageCell*>(groupTableView_->itemDelegateForColumn(0)))
            connect(cell, &NSTextFieldImageCell::editingChanged, groups, &GroupsModel::setEditing);
    }

    setGoto(nullptr, false);
    positionOnGPSPoint_ = noPosition<QPointF>();
    startPositionOnGPSPoint_ = noPosition<QPointF>();
    awake_ = true;
    update();
    saveButton_->setEnabled(false);
    addButton_->setEnabled(true);
    loadSettings();
}

void WaypointController::loadSettings()
{
    if (!awake_)
        return;
    if (OldSettings::item(kMiniaturized, SettingClass::Number).toBool()) {
        waypointWindow_->show();
        waypointWindow_->showMinimized();
    } else if (OldSettings::item(kVisible, SettingClass::Number).toBool()) {
        openWaypoints(false);
    }
    const QVariant group = OldSettings::item(kSelectedGroup, SettingClass::String);
    const std::shared_ptr<Group> found = group.isValid() ? list_->groups()->groupFromName(group.toString()) : nullptr;
    // The groups come with the saved waypoints: a group not there yet is selected once they are.
    groupAfterRead_ = !found && group.isValid() && list_->reading();
    if (found && !list_->groups()->isAllGroup(found.get())) {
        selectGroup(found.get());
    } else if (groupTableView_->selectionModel() && !groupTableView_->selectionModel()->hasSelection()) {
        // The all-waypoints row shows as selected; nothing has to follow, the table already
        // lists every waypoint.
        const QSignalBlocker quiet(groupTableView_->selectionModel());
        selectGroupRow(0);
        list_->groups()->setSelectedRow(0);
        removeButton_->setEnabled(false);
    }
    for (const char* identifier : kSavedColumns)
        list_->loadColumnWidth(QLatin1String(identifier));
}

void WaypointController::saveSettings()
{
    if (!awake_)
        return;
    flushPending();
    const bool shown = waypointWindow_ && waypointWindow_->isVisible();
    OldSettings::setItem(kVisible, shown && !waypointWindow_->isMinimized());
    OldSettings::setItem(kMiniaturized, shown && waypointWindow_->isMinimized());
    // A group still waiting for the saved waypoints stays the one to select at the next start.
    if (!groupAfterRead_)
        OldSettings::setItem(kSelectedGroup, list_->groups()->selectedGroup()->name());
    for (const char* identifier : kSavedColumns)
        list_->saveColumnWidth(QLatin1String(identifier));
}

void WaypointController::savedWaypointsRead()
{
    if (!awake_)
        return; // waking reads the settings against the groups there are then
    if (std::exchange(groupAfterRead_, false)) {
        const QVariant group = OldSettings::item(kSelectedGroup, SettingClass::String);
        if (const std::shared_ptr<Group> found = list_->groups()->groupFromName(group.toString());
            found && !list_->groups()->isAllGroup(found.get()))
            selectGroup(found.get());
    }
    update();
}

void WaypointController::light(const Notification& notification)
{
    const QString name = notification.object.toString();
    const int type = name == QLatin1String("duskLight") ? 2 : name == QLatin1String("nightLight") ? 3 : 1;
    for (QWidget* w : {static_cast<QWidget*>(waypointTableView_), static_cast<QWidget*>(groupTableView_),
             static_cast<QWidget*>(waypointSearchField_)})
        OSXUtil::setBackgroundColor(w, type);
}

// ---- the window's operations ----

void WaypointController::openWaypoints(bool activate)
{
    if (!waypointWindow_)
        return;
    if (activate) {
        if (waypointWindow_->isMinimized())
            waypointWindow_->showNormal();
        waypointWindow_->show();
        waypointWindow_->raise();
        waypointWindow_->activateWindow();
    } else {
        if (waypointWindow_->isMinimized())
            return;
        waypointWindow_->show();
        waypointWindow_->raise();
    }
    list_->reloadData();
}

void WaypointController::clearSearch()
{
    if (!waypointSearchField_->text().isEmpty()) {
        const QSignalBlocker quiet(waypointSearchField_);
        waypointSearchField_->clear();
    }
    list_->setMatch(QString());
    list_->reloadData();
}

void WaypointController::selectWaypoint(const std::shared_ptr<Waypoint>& waypoint)
{
    flushPending();
    if (!awake_) {
        selected_ = waypoint;
        return;
    }
    if (!waypoint)
        return;
    qsizetype row = list_->indexOfMatch(waypoint.get());
    if (row == WaypointsModel::kNotFound) {
        // The all-waypoints row lists every waypoint once the search is cleared; selecting it
        // clears the search only when it changes the groups selection.
        selectGroupRow(0);
        row = list_->indexOfMatch(waypoint.get());
        if (row == WaypointsModel::kNotFound && list_->groups()->selectedRow() == 0) {
            // Row 0 was selected already, so nothing cleared the search: a waypoint added
            // to the list behind the table's back is found once it lists everything.
            clearSearch();
            row = list_->indexOfMatch(waypoint.get());
        }
    }
    if (row != WaypointsModel::kNotFound)
        selectWaypointRow(row);
}

void WaypointController::selectWaypointRow(qsizetype row)
{
    QAbstractItemModel* model = waypointTableView_->model();
    if (!model || row < 0 || row >= model->rowCount())
        return;
    const bool was = selecting_;
    selecting_ = true;
    const QModelIndex index = model->index(int(row), WaypointsTableModel::NameColumn);
    waypointTableView_->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    waypointTableView_->scrollTo(index);
    selecting_ = was;
}

void WaypointController::selectGroupRow(qsizetype row)
{
    QAbstractItemModel* model = groupTableView_->model();
    if (!model || row < 0 || row >= model->rowCount())
        return;
    const bool was = selecting_;
    selecting_ = true;
    const QModelIndex index = model->index(int(row), 0);
    groupTableView_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    groupTableView_->scrollTo(index);
    selecting_ = was;
}

std::shared_ptr<Waypoint> WaypointController::selectedRow() const
{
    if (!awake_)
        return selected_.lock();
    QItemSelectionModel* selection = waypointTableView_->selectionModel();
    if (!selection)
        return nullptr;
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), QModelIndex()))
        return list_->waypointMatch(current.row());
    // The first row selectedRows() would list, without its list: it asks about every cell of
    // every selected row, up to 0.3 s when Select All takes 200,000 rows with no current one.
    // A range over every column selects its rows whole (as in selected(first, last)).
    const int columns = selection->model() ? selection->model()->columnCount() : 0;
    for (const QItemSelectionRange& range : selection->selection()) {
        if (range.parent().isValid())
            continue;
        const bool whole = range.left() == 0 && range.right() == columns - 1;
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (whole || selection->isRowSelected(row, QModelIndex()))
                return list_->waypointMatch(row);
        }
    }
    return nullptr;
}

std::shared_ptr<Waypoint> WaypointController::selected() const
{
    const_cast<WaypointController*>(this)->flushPending();
    return selectedRow();
}

std::vector<std::shared_ptr<Waypoint>> WaypointController::selected(qsizetype* first, qsizetype* last) const
{
    const_cast<WaypointController*>(this)->flushPending();
    std::vector<std::shared_ptr<Waypoint>> waypoints;
    std::vector<int> rows;
    if (!awake_) {
        if (std::shared_ptr<Waypoint> w = selected_.lock()) {
            const qsizetype row = list_->indexOfMatch(w.get());
            if (row != WaypointsModel::kNotFound)
                rows.push_back(int(row));
        }
    } else if (QItemSelectionModel* selection = waypointTableView_->selectionModel()) {
        // The rows read off the selection's ranges: selectedRows() asks the model about every
        // cell of every row and tracks each row in a set, 0.1 to 0.2 s for 200,000 rows. A range
        // over every column selects its rows whole (every cell of the table is selectable);
        // only a row met in a narrower range is asked whether it is selected whole.
        const int columns = selection->model() ? selection->model()->columnCount() : 0;
        const QItemSelection ranges = selection->selection();
        qsizetype most = 0;
        for (const QItemSelectionRange& range : ranges)
            most += range.parent().isValid() ? 0 : range.height();
        rows.reserve(std::size_t(most));
        for (const QItemSelectionRange& range : ranges) {
            if (range.parent().isValid())
                continue;
            const bool whole = range.left() == 0 && range.right() == columns - 1;
            for (int row = range.top(); row <= range.bottom(); ++row) {
                if (whole || selection->isRowSelected(row, QModelIndex()))
                    rows.push_back(row);
            }
        }
    }
    // One range over every row (Select All) comes sorted already.
    if (!std::is_sorted(rows.begin(), rows.end()))
        std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    waypoints.reserve(rows.size());
    for (int row : rows) {
        if (std::shared_ptr<Waypoint> w = list_->waypointMatch(row))
            waypoints.push_back(std::move(w));
    }
    if (!rows.empty()) {
        if (first)
            *first = rows.front();
        if (last)
            *last = rows.back();
    }
    return waypoints;
}

void WaypointController::update()
{
    if (!awake_)
        return;
    waypointSelectionChanged();
}

void WaypointController::selectGroup(const Group* group)
{
    const qsizetype index = list_->groups()->indexOf(group);
    if (index != GroupsModel::kNotFound)
        selectGroupRow(index + 1);
}

void WaypointController::selectImportedGroup()
{
    const std::shared_ptr<Group> group = list_->groups()->groupFromName(localized("NSImported"));
    selectGroup(group.get());
}

void WaypointController::updateWaypoint(const std::shared_ptr<Waypoint>& waypoint)
{
    flushPending();
    clearSearch();
    selectWaypoint(waypoint);
}

qsizetype WaypointController::transferWaypointCount() const
{
    const_cast<WaypointController*>(this)->flushPending();
    return list_->countMatch();
}

bool WaypointController::canTransfer() const
{
    if (!gpsSettings_.canConnect || !gpsSettings_.type || !gpsSettings_.canConnect())
        return false;
    const unsigned type = gpsSettings_.type();
    return type == 0 || type == 1 || type == 3 || type == 4;
}

// ---- selections ----

void WaypointController::waypointSelectionChanged()
{
    if (!awake_)
        return;
    const std::shared_ptr<Waypoint> w = selectedRow();
    const bool rows = list_->countMatch() > 0;
    deleteButton_->setEnabled(w && w != gotoWaypoint_ && rows);
    gotoButton_->setEnabled(w && chartWindowVisible() && isKnown(positionOnGPSPoint_) && !gotoWaypointFromGPS_);
    scrollToButton_->setEnabled(w && rows);
}

void WaypointController::groupSelectionChanged()
{
    // The user's choice stands over the one the settings kept.
    groupAfterRead_ = false;
    GroupsModel* groups = list_->groups();
    const QModelIndexList rows = groupTableView_->selectionModel()->selectedRows();
    const qsizetype row = rows.isEmpty() ? -1 : rows.constFirst().row();
    groups->setSelectedRow(row);
    removeButton_->setEnabled(groups->count() > 1 && row != 0);
    clearSearch();
    list_->setNeedsDisplayForWaypoint(nullptr);
    selectWaypointRow(0);
    update();
}

bool WaypointController::waypointSelectionShouldChange()
{
    // A waypoint the user left without a name would be left out of the file at the next save.
    if (const std::shared_ptr<Waypoint> w = selectedRow(); w && w->name().isEmpty()) {
        list_->setUniqueName(*w);
        list_->setChanged(w.get());
    }
    return !list_->editing();
}

bool WaypointController::waypointShouldEdit(const std::shared_ptr<Waypoint>& waypoint)
{
    if (!waypoint)
        return false;
    if (waypoint == gotoWaypoint_) {
        beep();
        return false;
    }
    // The edit may move or rename it: the chart computes its point again.
    waypoint->resetPositionOnChart();
    return true;
}

bool WaypointController::groupSelectionShouldChange() const
{
    return !list_->groups()->editing();
}

void WaypointController::searchChanged()
{
    flushPending();
    const std::shared_ptr<Waypoint> w = selectedRow();
    list_->setMatch(waypointSearchField_->text());
    list_->reloadData();
    // Under a user group a search that hides the selected waypoint switches to all waypoints,
    // which clears it. Under all waypoints already nothing clears it: the waypoint is simply not
    // listed (selectWaypoint would clear the search the user is typing, to find it).
    if (w && (list_->indexOfMatch(w.get()) != WaypointsModel::kNotFound || list_->groups()->selectedRow() != 0))
        selectWaypoint(w);
}

void WaypointController::abandonEditing()
{
    for (QTableView* table : {waypointTableView_, groupTableView_}) {
        if (QWidget* editor = openEditor(table))
            QMetaObject::invokeMethod(table, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget*, editor),
                                      Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::RevertModelCache));
    }
}

// ---- the burst ----

void WaypointController::schedulePending()
{
    if (pendingScheduled_)
        return;
    pendingScheduled_ = true;
    QTimer::singleShot(0, this, [this] { flushPending(); });
}

void WaypointController::flushPending()
{
    nameIndex_.reset();
    if (!pendingScheduled_)
        return;
    pendingScheduled_ = false;
    const std::shared_ptr<Waypoint> select = pendingSelect_.lock();
    pendingSelect_.reset();
    const bool open = std::exchange(pendingOpen_, false);
    const bool reload = std::exchange(pendingReload_, false);
    if (open)
        openWaypoints(false);
    if (select) {
        clearSearch();
        selectWaypoint(select);
    } else if (reload) {
        list_->reloadData();
    }
}

std::shared_ptr<Waypoint> WaypointController::waypointNamed(const QString& name)
{
    if (name.isNull())
        return nullptr;
    if (nameIndex_ && nameIndexRevision_ != list_->revision())
        nameIndex_.reset();
    if (!nameIndex_) {
        // The first waypoint in list order wins, as waypointFromName finds it.
        nameIndex_ = std::make_unique<QHash<QString, std::weak_ptr<Waypoint>>>();
        nameIndex_->reserve(list_->count());
        // Built from the last so the first of equal names is the one kept.
        const auto& markers = list_->chartMarkerArray();
        for (auto it = markers.rbegin(); it != markers.rend(); ++it)
            nameIndex_->insert(WaypointsModel::comparableStoredName((*it)->name()), std::static_pointer_cast<Waypoint>(*it));
        nameIndexRevision_ = list_->revision();
        schedulePending();
    }
    const QString key = WaypointsModel::comparableName(name);
    const auto found = nameIndex_->constFind(key);
    if (found == nameIndex_->cend())
        return nullptr;
    std::shared_ptr<Waypoint> w = found->lock();
    // Nothing renames waypoints while a delivery runs (the table's edits wait for the event
    // loop); should something have renamed this one, the list itself answers.
    if (!w || WaypointsModel::comparableStoredName(w->name()) != key)
        return list_->waypointFromName(name);
    return w;
}

// ---- actions ----

void WaypointController::onWaypointOpen()
{
    abandonEditing();
    flushPending();
    openWaypoints(true);
}

void WaypointController::onWaypointNew()
{
    abandonEditing();
    flushPending();
    createWaypoint(std::nullopt, positionOnGPSPoint_, QString(), true, WaypointsModel::AssignRule::selectedGroup);
    flushPending();
}

void WaypointController::onWaypointDelete()
{
    abandonEditing();
    flushPending();
    qsizetype first = -1;
    std::vector<std::shared_ptr<Waypoint>> chosen = selected(&first, nullptr);
    if (chosen.empty())
        return;
    const std::shared_ptr<Group> group = list_->groups()->selectedGroup();
    const bool deleting = list_->groups()->isAllGroup(group.get());
    if (deleting) {
        // All in one pass: one by one, each looked its row up and shrank both lists, the square
        // of their number (20,000 selected rows held the window for a minute and a half).
        if (gotoWaypoint_)
            std::erase(chosen, gotoWaypoint_);
        list_->removeMatches(chosen);
    } else {
        // One changed mark and overlay redraw for them all, not a redraw per waypoint.
        const WaypointsBatch batch(list_);
        for (const std::shared_ptr<Waypoint>& w : chosen) {
            w->removeGroup(*group);
            list_->setChanged(w.get());
        }
    }
    list_->setMatch(waypointSearchField_->text());
    list_->reloadData();
    selectWaypointRow(first <= 1 ? 0 : first - 1);
    update();
    // Most often the last references to the deleted ones: freeing 200,000 of them was half of
    // the Delete.
    if (deleting)
        WaypointsFreeing::release(std::move(chosen));
}

void WaypointController::onWaypointHide()
{
    flushPending();
    const std::shared_ptr<Waypoint> w = selectedRow();
    if (!w || w == gotoWaypoint_)
        return;
    list_->setNeedsDisplayForWaypoint(w.get());
    w->setShow(false);
    list_->reloadData();
    list_->setChanged(w.get());
}

void WaypointController::onWaypointSave()
{
    abandonEditing();
    flushPending();
    if (!list_->save(WaypointsModel::defaultPath()))
        Alert::showMessage(SaveReports::toldByCaller(Alert::localizedStringWithKey(QStringLiteral("NSFailSaveWaypoints")),
                                                     list_->lastSaveFailure()));
    saveButton_->setEnabled(list_->changed());
}

void WaypointController::onWaypointAddGroup()
{
    abandonEditing();
    flushPending();
    list_->groups()->createGroup();
}

void WaypointController::onWaypointRemoveGroup()
{
    abandonEditing();
    flushPending();
    GroupsModel* groups = list_->groups();
    const qsizetype row = groups->selectedRow();
    const std::shared_ptr<Group> group = row >= 0 ? groups->group(row) : nullptr;
    if (!group)
        return;
    if (!groups->isAllGroup(group.get())) {
        // Only the members the table lists: those the search hid keep the membership.
        const WaypointsBatch batch(list_);
        for (const std::shared_ptr<Waypoint>& w : list_->matchArray()) {
            w->removeGroup(*group);
            list_->setChanged(w.get());
        }
    }
    groups->remove(row);
    groups->reloadData();
    selectGroupRow(0);
    // The row's group is gone: when row 0 was selected already nothing changed the selection.
    groupSelectionChanged();
}

void WaypointController::onWaypointScrollTo()
{
    abandonEditing();
    flushPending();
    const std::shared_ptr<Waypoint> w = selectedRow();
    if (!w)
        return;
    list_->scrollToChartMarker(*w);
    if (!showWaypoints())
        onWaypointShow();
}

void WaypointController::editWaypointPosition(const std::shared_ptr<Waypoint>& waypoint, int coordinate)
{
    if (!waypoint || !positionEntry_)
        return;
    positionEntry_(waypoint, coordinate);
    RoutesModel::resetRoutePath(list_->chartView());
    list_->reloadData();
}

bool WaypointController::importWaypoints(const QString& path)
{
    const bool ok = importFile(path);
    flushPending();
    return ok;
}

bool WaypointController::importFile(const QString& path)
{
    if (GPXImport::isGPX(path))
        return list_->gpxImport(path, QColor(), this);
    if (KMLImport::isKML(path))
        return list_->kmlImport(path, this);
    return list_->csvImportWaypoints(path, this);
}

bool WaypointController::exportWaypoints(const QString& path)
{
    // The saved waypoints are written too.
    list_->finishReading();
    flushPending();
    if (GPXExport::isGPX(path))
        return list_->gpxExportWaypoints(path);
    if (KMLExport::isKML(path))
        return list_->kmlExportWaypoints(path);
    if (CSVExport::isCSV(path))
        return list_->csvExportWaypoints(path);
    return false;
}

void WaypointController::onWaypointImport()
{
    const QString path = panels_.open ? panels_.open(localized("NSImportWaypoints"), localized("NSImport")) : QString();
    if (path.isEmpty())
        return;
    GPXImport::readFirst(path, [self = QPointer<WaypointController>(this), path] {
        if (!self)
            return;
        const bool ok = self->importFile(path);
        const formats::ImportMessage message =
            formats::ImportMessage::of(path, ok, self->list_->importError(), self->list_->importReport());
        if (!ok) {
            self->flushPending();
            message.show(self->waypointWindow_);
            return;
        }
        // Taking the file in, the table's rows for it (flushPending) and the import group's rows
        // each walk a list that may hold 200,000 waypoints: one turn of the event loop each, not
        // one long turn for the three. Every action of the window flushes first meanwhile.
        QTimer::singleShot(0, self, [self, message] {
            self->flushPending();
            QTimer::singleShot(0, self, [self, message] {
                self->selectImportedGroup();
                message.show(self->waypointWindow_);
                // A GPX or KML file may hold routes and tracks too.
                self->list_->reloadData();
                self->list_->groups()->reloadData();
                RoutesModel::routes()->reloadData();
                TracksModel::tracks()->reloadData();
            });
        });
    }, GPXImport::Into{this, QColor()});
}

void WaypointController::onWaypointExport(const QAction* item)
{
    const QString extension = item == waypointsExportGoogleEarthMenuItem_ ? QStringLiteral("kml")
        : item == waypointsExportGPXMenuItem_                             ? QStringLiteral("gpx")
                                                                          : QStringLiteral("csv");
    const QString path = panels_.save
        ? panels_.save(localized("NSExportWaypoints"), localized("NSExport"), QStringLiteral("Waypoints"), extension)
        : QString();
    if (path.isEmpty())
        return;
    Alert::showMessageWithKey(exportWaypoints(path) ? QStringLiteral("NSExportComplete") : QStringLiteral("NSExportIncomplete"));
}

void WaypointController::onWaypointTransfer()
{
    // A unit is sent the saved waypoints too, and what it sends merges into them.
    list_->finishReading();
    flushPending();
    if (waypointWindow_) {
        waypointWindow_->show();
        waypointWindow_->raise();
        waypointWindow_->activateWindow();
    }
    clearSearch();
    Q_EMIT transferRequested();
}

} // namespace marlix

// The routes window of RouteController: building it, waking, settings, the outline's selection
// rules, the search, the buttons and menu items, the waypoint pop-up, import and export. The
// active route is in RouteController.cpp.

#include "navdata/RouteController.h"

#include "core/Alert.h"
#include "core/OSXUtil.h"
#include "core/OldSettings.h"
#include "navdata/GroupsModel.h"
#include "navdata/Route.h"
#include "navdata/RoutesModel.h"
#include "navdata/RoutesOutlineModel.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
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
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

namespace marlix {

namespace {

// Turns one of the "NS..." keys into display text through the bundle. The key is read as Latin-1,
// so it has to stay a plain ASCII literal; accented or translated text belongs in the string
// tables, not here.
QString localized(const char* key)
{
    return Bundle::localizedString(QString::fromLatin1(key));
}

// These names are stored keys: saveSettings writes them and loadSettings and selectSavedRoute read
// them back. Renaming one makes an existing user's selected route or window state look unset at
// the next start.
const QString kSelectedRoute = QStringLiteral("selectedRoute");
const QString kVisible = QStringLiteral("routeVisible");
const QString kMiniaturized = QStringLiteral("routeMiniaturized");

// The real dialogs behind Panels, installed by buildMenuItems; setPanels replaces the whole set.
// All three run while the caller waits, and answer an empty text or -1 on cancel, so callers need
// one test for both a cancel and nothing chosen.
RouteController::Panels defaultPanels()
{
    RouteController::Panels p;
    p.save = [](const QString& title, const QString& prompt, const QString& name, const QString& extension) {
        // The save panel proposes a complete file name in the documents folder: a route "RT0001"
        // exported as "gpx" is offered as "RT0001.gpx".
        return runSavePanel(title, prompt, OSXUtil::documentsFolder(), name + QLatin1Char('.') + extension, extension);
    };
    p.open = runOpenPanel;
    p.popUp = [](QWidget* anchor, const QStringList& items, int selected) {
        QMenu menu(anchor);
        QList<QAction*> actions;
        for (const QString& item : items) {
            QAction* a = menu.addAction(item);
            a->setCheckable(true);
            actions.append(a);
        }
        // An index outside the list, -1 included, pre-selects nothing. Otherwise the entry is
        // checked and also handed to exec, which places the menu so that this entry lies at the
        // given point.
        QAction* pre = selected >= 0 && selected < actions.size() ? actions.at(selected) : nullptr;
        if (pre)
            pre->setChecked(true);
        const QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, 0)) : QCursor::pos();
        QAction* chosen = menu.exec(at, pre);
        // exec answers null when the menu is dismissed, which becomes -1. Otherwise the position
        // in `actions` equals the position in `items`, because both were filled in the same loop.
        return chosen ? int(actions.indexOf(chosen)) : -1;
    };
    return p;
}

// The editor the outline has open, if any.
QWidget* openEditor(QTreeView* outline)
{
    // The widget with the focus may sit deep inside a composite editor, so the loop climbs to the
    // direct child of the viewport, the widget the view knows as its editor. The viewport itself
    // is not its own ancestor, so focus there does not count as an editor.
    QWidget* focus = QApplication::focusWidget();
    if (focus && outline->viewport()->isAncestorOf(focus)) {
        while (focus->parentWidget() && focus->parentWidget() != outline->viewport())
            focus = focus->parentWidget();
        return focus;
    }
    // Without the focus, for instance when another window has it, an open editor is still a child
    // of the viewport. isHidden tests the child's own hidden state, so it is found even while the
    // whole window is not on screen.
    for (QWidget* child : outline->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden())
            return child;
    }
    return nullptr;
}

} // namespace

// ---- building ----

void RouteController::buildMenuItems()
{
    panels_ = defaultPanels();
    // Each action is a child of the controller and goes with it. The object name is not
    // translated, so an item can be found by it in any language.
    const auto item = [this](const char* key, const char* name) {
        auto* a = new QAction(localized(key), this);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    routesOpenMenuItem_ = item("NSRoutesWindowItem", "routesOpenMenuItem");
    routesSaveMenuItem_ = item("NSSaveRoutesItem", "routesSaveMenuItem");
    routesInvertMenuItem_ = item("NSInvertRouteItem", "routesInvertMenuItem");
    routesShowSelectedMenuItem_ = item("NSShowSelectedRouteItem", "routesShowSelectedMenuItem");
    routesTransferMenuItem_ = item("NSTransferRouteItem", "routesTransferMenuItem");
    routesImportMenuItem_ = item("NSImportRouteItem", "routesImportMenuItem");
    routesExportMenuItem_ = item("NSExportCSVItem", "routesExportMenuItem");
    routesExportGoogleEarthMenuItem_ = item("NSExportKMLItem", "routesExportGoogleEarthMenuItem");
    routesExportGPXMenuItem_ = item("NSExportGPXItem", "routesExportGPXMenuItem");
    routesNewFromTrackMenuItem_ = item("NSNewRouteFromTrackItem", "routesNewFromTrackMenuItem");
    // The selected route shows on the chart from the start; the switch is not kept.
    routesShowSelectedMenuItem_->setCheckable(true);
    routesShowSelectedMenuItem_->setChecked(true);
    connect(routesOpenMenuItem_, &QAction::triggered, this, [this] { onRouteOpen(); });
    connect(routesSaveMenuItem_, &QAction::triggered, this, [this] { onRouteSave(); });
    connect(routesInvertMenuItem_, &QAction::triggered, this, [this] { onRouteInvert(); });
    // Qt flips a checkable item before it reports; the action flips it itself.
    connect(routesShowSelectedMenuItem_, &QAction::triggered, this, [this](bool checked) {
        // Puts back the state before the click, so that onRouteShowSelected sees the old one.
        // Example: the route is shown and the item clicked; Qt unchecks it and passes false, this
        // checks it again, and the action redraws the route and then unchecks the item. setChecked
        // does not emit triggered, so there is no second round.
        routesShowSelectedMenuItem_->setChecked(!checked);
        onRouteShowSelected();
    });
    connect(routesTransferMenuItem_, &QAction::triggered, this, [this] { onRouteTransfer(); });
    connect(routesNewFromTrackMenuItem_, &QAction::triggered, this, [this] { onRouteNewFromTrack(); });
    connect(routesImportMenuItem_, &QAction::triggered, this, [this] { onRouteImport(); });
    // The three exports share one slot; the captured action tells onRouteExport which file
    // extension to use.
    for (QAction* exporter : {routesExportMenuItem_, routesExportGoogleEarthMenuItem_, routesExportGPXMenuItem_})
        connect(exporter, &QAction::triggered, this, [this, exporter] { onRouteExport(exporter); });
}

// Builds the widgets and connects them, but gives the outline no model: awakeFromNib does that
// through RoutesModel. It must therefore have run before awakeFromNib, which hands on the save
// button, the window and the outline made here.
void RouteController::buildWindow()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("routeWindow"));
    // "[*]" is Qt's place for the modified mark: it is invisible until the window is set modified,
    // and without it in the title Qt could show no mark.
    window->setWindowTitle(localized("NSRoutes") + QStringLiteral("[*]"));
    window->resize(620, 460);
    routeWindow_ = window;

    routeSearchField_ = new QLineEdit(window);
    routeSearchField_->setObjectName(QStringLiteral("routeSearchField"));
    routeSearchField_->setPlaceholderText(localized("NSSearch"));
    routeSearchField_->setClearButtonEnabled(true);
    // textChanged also fires when the program changes the text, not only on typing; clearSearch
    // blocks it for that reason.
    connect(routeSearchField_, &QLineEdit::textChanged, this, [this] { searchChanged(); });

    routeOutlineView_ = new QTreeView(window);
    routeOutlineView_->setObjectName(QStringLiteral("routeOutlineView"));
    routeOutlineView_->setAlternatingRowColors(true);
    routeOutlineView_->setUniformRowHeights(true);
    routeOutlineView_->header()->setSectionsClickable(true);
    routeOutlineView_->header()->setStretchLastSection(true);
    // Which column was clicked is not used: a click on any header switches the distances.
    connect(routeOutlineView_->header(), &QHeaderView::sectionClicked, this, [this] { onColumnClicked(); });
    connect(routeOutlineView_, &QTreeView::doubleClicked, this, [this] { onRouteDoubleClick(); });

    // Buttons start disabled, since nothing is selected yet. selectionDidChange enables most of
    // them later; New and Save are not touched there, so New is enabled right here and Save
    // follows the list's changed state.
    const auto button = [window](const char* key, const char* name) {
        auto* b = new QPushButton(localized(key), window);
        b->setObjectName(QLatin1String(name));
        b->setEnabled(false);
        return b;
    };
    newButton_ = button("NSNewRoute", "newButton");
    newButton_->setEnabled(true);
    copyButton_ = button("NSCopyRoute", "copyButton");
    addButton_ = button("NSAddRouteWaypoint", "addButton");
    moveUpButton_ = button("NSMoveUp", "moveUpButton");
    moveDownButton_ = button("NSMoveDown", "moveDownButton");
    deleteButton_ = button("NSDelete", "deleteButton");
    saveButton_ = button("NSSave", "saveButton");
    gotoButton_ = button("NSGoto", "gotoButton");
    scrollToButton_ = button("NSScrollTo", "scrollToButton");
    connect(newButton_, &QPushButton::clicked, this, [this] { onRouteNew(); });
    connect(copyButton_, &QPushButton::clicked, this, [this] { onRouteCopy(); });
    connect(addButton_, &QPushButton::clicked, this, [this] { onRouteAdd(); });
    connect(moveUpButton_, &QPushButton::clicked, this, [this] { onRouteMoveUp(); });
    connect(moveDownButton_, &QPushButton::clicked, this, [this] { onRouteMoveDown(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { onRouteDelete(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { onRouteSave(); });
    connect(gotoButton_, &QPushButton::clicked, this, [this] { onRouteGotoButton(); });
    connect(scrollToButton_, &QPushButton::clicked, this, [this] { onRouteScrollTo(); });

    auto* layout = new QVBoxLayout(window);
    layout->addWidget(routeSearchField_);
    layout->addWidget(routeOutlineView_, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {newButton_, copyButton_, addButton_, moveUpButton_, moveDownButton_, deleteButton_})
        buttons->addWidget(b);
    buttons->addStretch(1);
    for (QPushButton* b : {gotoButton_, scrollToButton_, saveButton_})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    // Lets eventFilter see the window's close and state changes, so that no cell editor stays open
    // in a window that has gone.
    window->installEventFilter(this);
}

// WindowStateChange comes for maximizing and restoring as well as for minimizing, so each of them
// drops the text being typed. The event is then passed to the base class and is not consumed here.
bool RouteController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == routeWindow_ && (event->type() == QEvent::Close || event->type() == QEvent::WindowStateChange))
        abandonEditing();
    return WindowController::eventFilter(watched, event);
}

void RouteController::beep()
{
    QApplication::beep();
}

// ---- waking and settings ----

void RouteController::awakeFromNib()
{
    lightObserver_ = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("lightNotification"), nullptr, [this](const Notification& n) { light(n); });
    // The list starts unfiltered, matching the empty search field, before the outline is attached
    // to it.
    routes_->setMatch(QString());
    routes_->setSaveButton(saveButton_);
    routes_->setParentWindow(routeWindow_);
    // Attaches the list to the outline. Everything below that needs the outline's selection model
    // depends on this step.
    routes_->setupOutlineView(routeOutlineView_);
    routes_->setSelectionShouldChange([this] { return selectionShouldChange(); });
    // Refuses to edit the name of the active route, with a beep. Routes are compared by address,
    // so another route of the same name can still be renamed.
    routes_->setShouldEdit([this](const Route& route) {
        if (gotoRoute_.get() == &route) {
            beep();
            return false;
        }
        return true;
    });
    // The view has a selection model only once it has an item model, so this connection has to
    // come after setupOutlineView. Changes made during a reload are skipped: they are the list
    // clearing and restoring rows, not the user choosing, and dataReloaded brings the buttons up
    // to date once at the end.
    connect(routeOutlineView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!routes_->reloading())
            selectionDidChange(true);
    });
    // A reload keeps the selection by identity; what it could not keep shows in the buttons.
    connect(routes_, &RoutesModel::dataReloaded, this, [this] { selectionDidChange(false); });
    // The routes file is read with the waypoints, after the window woke: the route the
    // settings name is selected once it is in, unless the user selected one meanwhile.
    connect(routes_, &RoutesModel::routesRead, this, [this] {
        if (!routes_->selectedRoute())
            selectSavedRoute();
    });

    addButton_->setEnabled(waypoints_->count() > 0);
    moveUpButton_->setEnabled(false);
    moveDownButton_->setEnabled(false);
    deleteButton_->setEnabled(routes_->count() > 0);
    saveButton_->setEnabled(false);

    clearRoute();
    positionOnGPSPoint_ = noPosition<QPointF>();
    setTitle("NSGoto");
    // Has to be set before the next two calls, since both return at once while it is false, and
    // after the outline is wired, since from here on selectRoute works on the outline's rows.
    awake_ = true;
    // Replaces the first button states set above by those that fit the selection; only Save keeps
    // its own.
    selectionDidChange(false);
    loadSettings();
}

// Does nothing before waking, when the window's parts are not connected yet. The saved route is
// selected before the window is opened, the minimized state is tested before the visible one, and
// with neither set the window stays closed.
void RouteController::loadSettings()
{
    if (!awake_)
        return;
    selectSavedRoute();
    if (OldSettings::item(kMiniaturized, SettingClass::Number).toBool()) {
        routeWindow_->show();
        routeWindow_->showMinimized();
    } else if (OldSettings::item(kVisible, SettingClass::Number).toBool()) {
        openRoutes(false);
    }
    for (int c = 0; c < RoutesOutlineModel::ColumnCount; ++c)
        routes_->loadColumnWidth(RoutesOutlineModel::identifier(c));
}

// Called from loadSettings and again when the routes have been read, since the list may still be
// empty the first time. No stored name, or one that no route has, leaves the selection as it is.
void RouteController::selectSavedRoute()
{
    const QVariant name = OldSettings::item(kSelectedRoute, SettingClass::String);
    if (name.isValid()) {
        if (const std::shared_ptr<Route> route = routes_->routeFromName(name.toString()))
            selectRoute(route);
    }
}

// Without waking nothing is written, so a run that never got that far does not overwrite the
// stored state.
void RouteController::saveSettings()
{
    if (!awake_)
        return;
    // With no route selected the name stored earlier is kept, not erased.
    if (const std::shared_ptr<Route> route = routes_->selectedRoute())
        OldSettings::setItem(kSelectedRoute, route->name());
    // Qt counts a minimized window as visible, so the two states are told apart by isMinimized. A
    // minimized window stores visible false and miniaturized true, an open one the reverse, a
    // closed one false twice; both are never true together.
    const bool shown = routeWindow_ && routeWindow_->isVisible();
    OldSettings::setItem(kVisible, shown && !routeWindow_->isMinimized());
    OldSettings::setItem(kMiniaturized, shown && routeWindow_->isMinimized());
    for (int c = 0; c < RoutesOutlineModel::ColumnCount; ++c)
        routes_->saveColumnWidth(RoutesOutlineModel::identifier(c));
}

void RouteController::light(const Notification& notification)
{
    if (!notification.object.isValid())
        return;
    const QString name = notification.object.toString();
    // 3 is night, 2 is dusk and 1 is day; any other name counts as day. A notification without an
    // object has been ignored above, so the colours stay.
    const int type = name == QLatin1String("nightLight") ? 3 : name == QLatin1String("duskLight") ? 2 : 1;
    OSXUtil::setBackgroundColor(routeOutlineView_, type);
    OSXUtil::setBackgroundColor(routeSearchField_, type);
}

// ---- the window's operations ----

void RouteController::openRoutes(bool activate)
{
    if (!routeWindow_)
        return;
    if (activate) {
        if (routeWindow_->isMinimized())
            routeWindow_->showNormal();
        routeWindow_->show();
        routeWindow_->raise();
        routeWindow_->activateWindow();
    } else {
        // Left minimized, and the reload below is skipped too. addWaypoint relies on this to bring
        // the window forward without pulling it out of the dock or taskbar.
        if (routeWindow_->isMinimized())
            return;
        routeWindow_->show();
        routeWindow_->raise();
    }
    routes_->reloadData();
}

// Filters the list again by the text already in the field. setMatch comes first because the reload
// shows the rows that the last match produced.
void RouteController::matchAgain()
{
    routes_->setMatch(routeSearchField_ ? routeSearchField_->text() : QString());
    routes_->reloadData();
}

void RouteController::clearSearch()
{
    if (routeSearchField_ && !routeSearchField_->text().isEmpty()) {
        // Clearing the field would emit textChanged and run searchChanged, with a match and a
        // reload of its own. Blocked, the work is done once below. It is done even when the field
        // was already empty, so that a route just added is listed.
        const QSignalBlocker quiet(routeSearchField_);
        routeSearchField_->clear();
    }
    routes_->setMatch(QString());
    routes_->reloadData();
}

// Refused while a cell is edited, since moving the selection would disturb the editor. Before
// waking there are no rows to select, so the choice is only recorded in the list.
void RouteController::selectRoute(const std::shared_ptr<Route>& route)
{
    if (!route || routes_->editing())
        return;
    if (!awake_) {
        routes_->setSelectedRoute(route);
        return;
    }
    routes_->selectItem(route.get());
}

void RouteController::selectWaypointReference(const std::shared_ptr<Route>& route,
                                              const std::shared_ptr<WaypointReference>& reference)
{
    if (!route || !reference || routes_->editing())
        return;
    routes_->selectItem(route.get(), reference.get());
}

bool RouteController::editing() const
{
    return routes_->editing();
}

bool RouteController::showRoute() const
{
    return routesShowSelectedMenuItem_->isChecked();
}

std::shared_ptr<Route> RouteController::showSelectedRoute() const
{
    return showRoute() ? routes_->selectedRoute() : nullptr;
}

bool RouteController::chartVisible() const
{
    return !chartVisible_ || chartVisible_();
}

// Callers may use the two outputs only when this answers true: on false `route` may already be set
// while `index` is not a usable position. A selected reference that its route no longer holds also
// answers false.
bool RouteController::selectedReferenceRow(std::shared_ptr<Route>& route, std::size_t& index) const
{
    route = routes_->selectedRoute();
    const std::shared_ptr<WaypointReference> reference = routes_->selectedReference();
    if (!route || !reference)
        return false;
    index = route->indexOf(reference.get());
    return index != Route::kNotFound;
}

// Callers run this first, because selecting a row is refused while an editor is open. closeEditor
// is protected in the view, so it is invoked by name; the direct connection closes the editor
// before this returns. The typed text is not committed.
void RouteController::abandonEditing()
{
    if (!routeOutlineView_)
        return;
    if (QWidget* editor = openEditor(routeOutlineView_))
        QMetaObject::invokeMethod(routeOutlineView_, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget*, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::RevertModelCache));
}

// ---- the selection ----

bool RouteController::selectionShouldChange()
{
    // Asked before the selection moves, so selectedRoute is still the route being left. False
    // keeps the selection where it is until the editing ends.
    if (routes_->editing())
        return false;
    if (const std::shared_ptr<Route> route = routes_->selectedRoute()) {
        if (showRoute())
            routes_->setNeedsDisplayForRoute(route.get(), nullptr);
        // Named whatever the show option: a route without a name is left out of the routes
        // file, with all its legs.
        if (route->name().isEmpty()) {
            // Given here because this is the last moment the route is known as the one being left.
            // setChanged follows so that the new name counts as a change of the list.
            routes_->setUniqueName(*route);
            routes_->setChanged(route.get(), nullptr);
        }
    }
    return true;
}

// Sets the buttons from the selection, the active route and the goto together, so it has to run
// after a change of any of them and not only after a click in the outline.
void RouteController::selectionDidChange(bool user)
{
    if (!awake_)
        return;
    const std::shared_ptr<Route> route = routes_->selectedRoute();
    const std::shared_ptr<WaypointReference> reference = routes_->selectedReference();
    // Add depends on the waypoints listed at present, not on all of them, because the pop-up it
    // opens offers just those.
    const bool listed = waypoints_->countMatch() > 0;
    std::size_t legs = 0;
    if (!route) {
        for (QPushButton* b : {deleteButton_, addButton_, moveUpButton_, moveDownButton_})
            b->setEnabled(false);
    } else {
        legs = route->count();
        addButton_->setEnabled(listed);
        if (!reference) {
            deleteButton_->setEnabled(route != gotoRoute_);
            moveUpButton_->setEnabled(false);
            moveDownButton_->setEnabled(false);
        } else {
            // The first reference cannot go up nor the last one down: of three, index 0 has only
            // Down, 1 has both, 2 has only Up since 2 + 1 is not below 3. A reference not found in
            // the route gets neither.
            const std::size_t at = route->indexOf(reference.get());
            deleteButton_->setEnabled(reference != gotoWaypointReference_);
            moveUpButton_->setEnabled(at != Route::kNotFound && at > 0);
            moveDownButton_->setEnabled(at != Route::kNotFound && at + 1 < route->count());
        }
    }
    const bool fromGPS = waypointController_ && waypointController_->gotoWaypointFromGPS();
    const bool waypointGoto = waypointController_ && waypointController_->gotoWaypoint();
    // Start: the selected route has references and there is no goto at all yet; it also needs a
    // known own position and a visible chart.
    const bool start = !fromGPS && legs != 0 && isKnown(positionOnGPSPoint_) && chartVisible() && !waypointGoto;
    // Next concerns the active route, whatever is selected. With three references and the second
    // current, the third is next and the button is enabled; on the third there is none and it is
    // disabled. A goto from the receiver rules out both cases.
    const bool next = gotoRoute_ && gotoRoute_->nextWaypointReference(gotoWaypointReference_.get()) && !fromGPS;
    gotoButton_->setEnabled(start || next);
    copyButton_->setEnabled(route && route->count() >= 1);
    scrollToButton_->setEnabled(route && routes_->countMatch() > 0);
    if (user && showRoute() && route)
        routes_->setNeedsDisplayForRoute(route.get(), nullptr);
}

void RouteController::searchChanged()
{
    const std::shared_ptr<Route> route = routes_->selectedRoute();
    // Marked for redraw before the new match is applied: the search may drop the route from the
    // list, and afterwards it could no longer be reached as the selected route.
    if (route && showRoute())
        routes_->setNeedsDisplayForRoute(route.get(), nullptr);
    // The reload selects the route again when the new search still lists it.
    routes_->setMatch(routeSearchField_->text());
    routes_->reloadData();
}

void RouteController::onColumnClicked()
{
    routes_->toggleDistance();
    routes_->reloadData();
}

bool RouteController::validateMenuItem(const QAction* item) const
{
    const std::shared_ptr<Route> route = routes_->selectedRoute();
    // The waypoint controller is held weakly, so it is tested before it is asked about the goto;
    // without it the item is disabled.
    if (item == routesAutoNextMenuItem_) {
        return chartVisible() && isKnown(positionOnGPSPoint_) && gotoRoute_ && waypointController_
            && !waypointController_->gotoWaypointFromGPS()
            && gotoRoute_->nextWaypointReference(gotoWaypointReference_.get()) != nullptr;
    }
    if (item == routesOpenMenuItem_)
        return !editing();
    if (item == routesSaveMenuItem_)
        return routes_->changed();
    if (item == routesInvertMenuItem_)
        return route && route->count() >= 2;
    if (item == routesShowSelectedMenuItem_)
        return chartVisible() && route;
    if (item == routesTransferMenuItem_) {
        // Calling an empty std::function throws, so both settings are tested for being set before
        // either is called.
        if (!route || !gpsSettings_.canConnect || !gpsSettings_.type || !gpsSettings_.canConnect())
            return false;
        const unsigned type = gpsSettings_.type();
        return type == 0 || type == 1 || type == 4;
    }
    if (item == routesExportMenuItem_ || item == routesExportGPXMenuItem_ || item == routesExportGoogleEarthMenuItem_)
        return route && route->count() >= 1;
    if (item == routesNewFromTrackMenuItem_)
        return TracksModel::tracks()->count() >= 2;
    // Items without a rule above, such as import, are always available.
    return true;
}

// ---- adding and replacing leg ends ----

std::shared_ptr<Waypoint> RouteController::showWaypointPopUpButton(QWidget* anchor, const std::shared_ptr<Waypoint>& current,
                                                                   const QPointF& position)
{
    const bool withPosition = isKnown(position);
    // Held across the menu: the list may change while it is open.
    const WaypointsModel::Waypoints listed = waypoints_->matchArray();
    // Shifts the menu index to the waypoint index when the position entry comes first. Example:
    // with a known position and waypoints A, B, C the menu holds four entries; choosing index 3
    // answers listed[2], which is C.
    const int offset = withPosition ? 1 : 0;
    QStringList items;
    if (withPosition)
        items.append(localized("NSPosition"));
    int selected = -1;
    for (const std::shared_ptr<Waypoint>& w : listed) {
        // Compared by name, not by identity, and the first match wins. items.size() is taken
        // before the append, so it already counts the position entry and is the index this
        // waypoint is about to get.
        if (current && selected < 0 && w->name() == current->name())
            selected = int(items.size());
        items.append(w->name());
    }
    if (items.isEmpty()) {
        Alert::showMessageWithKey(QStringLiteral("NSNoWaypointAvailable"));
        return nullptr;
    }
    const int chosen = panels_.popUp ? panels_.popUp(anchor, items, selected) : -1;
    // -1, or an index past the end from a replaced pop-up, counts as dismissed, so the lookup
    // below stays within the list.
    if (chosen < 0 || chosen >= items.size())
        return nullptr;
    if (withPosition && chosen == 0) {
        std::shared_ptr<Waypoint> blank = Waypoint::waypoint();
        blank->setPositionOnGPS(position);
        return blank;
    }
    return listed[std::size_t(chosen - offset)];
}

std::shared_ptr<WaypointReference> RouteController::addWaypoint(const std::shared_ptr<Waypoint>& waypoint)
{
    if (!waypoint)
        return nullptr;
    // onRouteNew makes a route and selects it. If that fails, or routes exist but none is
    // selected, there is no selected route and the waypoint is not added.
    if (routes_->count() == 0)
        onRouteNew();
    const std::shared_ptr<Route> route = routes_->selectedRoute();
    if (!route)
        return nullptr;
    const std::shared_ptr<WaypointReference> selected = routes_->selectedReference();
    std::shared_ptr<WaypointReference> reference = WaypointReference::withWaypoint(waypoint);
    if (!selected) {
        route->addWaypointReference(reference);
        routes_->reloadData();
        routes_->setChanged(route.get(), waypoint.get());
    } else {
        const std::size_t at = route->indexOf(selected.get());
        routes_->setNeedsDisplayForRoute(route.get(), nullptr);
        // With the second of three references selected, index 1, the new one goes in at 2 and the
        // old third moves to 3. If the selected one is no longer in the route, the new one goes to
        // the end.
        route->insertWaypointReference(at == Route::kNotFound ? route->count() : at + 1, reference);
        routes_->reloadData();
        routes_->setChanged(route.get(), nullptr);
    }
    // Possible only after the reload, when the new row exists. As it becomes the selected one, the
    // next waypoint goes right after it, so adding A, B and C in turn keeps that order.
    selectWaypointReference(route, reference);
    openRoutes(false);
    return reference;
}

void RouteController::onRouteAdd()
{
    abandonEditing();
    // No position is passed, so the menu offers listed waypoints only and a reference is never
    // made here to a new blank waypoint.
    if (const std::shared_ptr<Waypoint> w = showWaypointPopUpButton(addButton_, nullptr, noPosition<QPointF>()))
        addWaypoint(w);
}

void RouteController::onRouteDoubleClick()
{
    std::shared_ptr<Route> route;
    std::size_t at = 0;
    if (!selectedReferenceRow(route, at))
        return;
    const std::shared_ptr<WaypointReference> old = route->waypointReference(at);
    // The current target is not replaced, since the goto is running to its waypoint. A double
    // click on a route row has already ended above.
    if (old == gotoWaypointReference_)
        return;
    const std::shared_ptr<Waypoint> w = showWaypointPopUpButton(addButton_, old->waypoint(), noPosition<QPointF>());
    if (!w) {
        beep();
        return;
    }
    // Where the reference is now: the list may have changed while the menu was open.
    at = route->indexOf(old.get());
    // The active reference is tested a second time: the menu runs its own event loop, so the goto
    // may have moved on to this very reference while it was open.
    if (at == Route::kNotFound || old == gotoWaypointReference_)
        return;
    routes_->setNeedsDisplayForRoute(route.get(), nullptr);
    std::shared_ptr<WaypointReference> replacement = WaypointReference::withWaypoint(w);
    route->replaceWaypointReference(at, replacement);
    routes_->reloadData();
    routes_->setChanged(route.get(), w.get());
    // The replacement is a new object, so a reload that finds the selection by identity cannot
    // find the old one; the new row is selected here.
    selectWaypointReference(route, replacement);
}

// ---- the route actions ----

void RouteController::onRouteOpen()
{
    abandonEditing();
    openRoutes(true);
}

void RouteController::onRouteNew()
{
    abandonEditing();
    if (!createRoute(std::nullopt))
        Alert::showMessageWithKey(QStringLiteral("NSFailCreateRoute"));
}

void RouteController::createRouteFromSelectedRoute()
{
    const std::shared_ptr<Route> source = routes_->selectedRoute();
    std::shared_ptr<Route> copy = source ? source->copy() : nullptr;
    if (!copy) {
        Alert::showMessageWithKey(QStringLiteral("NSFailCreateRoute"));
        return;
    }
    routes_->setUniqueName(*copy);
    // The unique name is set first and then extended: copying "RT0001" may give "RT0002 (...:
    // RT0001)" with the localized words in the middle. The three texts are filled in with one arg
    // call, so a percent sign inside a route's name is not taken for a place marker.
    copy->setName(QStringLiteral("%1 (%2: %3)").arg(copy->name(), localized("NSCopyOf"), source->name()));
    routes_->add(copy);
    // The copy may not match the current search, so the search is cleared before its row is
    // selected.
    clearSearch();
    selectRoute(copy);
}

void RouteController::onRouteCopy()
{
    abandonEditing();
    createRouteFromSelectedRoute();
}

void RouteController::onRouteDelete()
{
    abandonEditing();
    const std::shared_ptr<Route> route = routes_->selectedRoute();
    if (!route)
        return;
    const std::shared_ptr<WaypointReference> reference = routes_->selectedReference();
    if (!reference) {
        if (route == gotoRoute_ || routes_->indexOfMatch(route.get()) == RoutesModel::kNotFound)
            return;
        // A route with references is removed only after the user confirms; an empty one goes
        // without a question.
        if (route->count() > 0 && !Alert::showDelete(QStringLiteral("NSDeleteRoute")))
            return;
        // The row above: its route, or the reference it is.
        const QModelIndex above = routeOutlineView_->indexAbove(routes_->outlineModel()->indexOf(route.get()));
        // The route and reference themselves are kept, not the row, because a model index is no
        // longer valid after the removal and reload. With RT0001 expanded to A and B above it,
        // deleting RT0002 selects B.
        const std::shared_ptr<Route> aboveRoute = routes_->outlineModel()->routeAt(above);
        const std::shared_ptr<WaypointReference> aboveReference = routes_->outlineModel()->referenceAt(above);
        // Looked up again after the question: the list may have changed, or this route become the
        // active one, while the dialog was open.
        const qsizetype row = routes_->indexOfMatch(route.get());
        if (row == RoutesModel::kNotFound || route == gotoRoute_)
            return;
        routes_->removeMatch(row);
        routes_->setMatch(routeSearchField_->text());
        routes_->reloadData();
        // The top row has none above it, and a row may no longer be listed under the search; then
        // the first listed route is selected, and with an empty list nothing.
        if (!aboveRoute || !routes_->selectItem(aboveRoute.get(), aboveReference.get())) {
            if (const std::shared_ptr<Route> first = routes_->routeMatch(0))
                routes_->selectItem(first.get());
        }
        updateControls();
        return;
    }
    if (reference == gotoWaypointReference_)
        return;
    const std::size_t at = route->indexOf(reference.get());
    if (at == Route::kNotFound)
        return;
    routes_->setNeedsDisplayForRoute(route.get(), nullptr);
    route->removeWaypointReference(at);
    routes_->reloadData();
    // Selects the reference before the removed one: from A, B, C without B that is A. Removing the
    // first selects the new first, and removing the last remaining one selects the route's own
    // row.
    if (route->count() > 0)
        routes_->selectItem(route.get(), route->waypointReference(at == 0 ? 0 : at - 1).get());
    else
        routes_->selectItem(route.get());
    routeOutlineView_->scrollTo(routes_->outlineModel()->indexOf(route.get()));
    routes_->setChanged(route.get(), nullptr);
    updateControls();
}

void RouteController::moveReference(int step)
{
    abandonEditing();
    std::shared_ptr<Route> route;
    std::size_t at = 0;
    if (!selectedReferenceRow(route, at))
        return;
    // The ends are tested here too and not only in the button states, so that `to` is always a
    // valid index: at 0 minus one would wrap around, since the type is unsigned.
    if ((step < 0 && at == 0) || (step > 0 && at + 1 >= route->count()))
        return;
    const std::size_t to = step < 0 ? at - 1 : at + 1;
    // Held so that the selection follows the moved reference and not its old place. Moving C up in
    // A, B, C gives A, C, B with C still selected, so a second Up brings it to the front.
    const std::shared_ptr<WaypointReference> moved = route->waypointReference(at);
    routes_->setNeedsDisplayForRoute(route.get(), nullptr);
    route->exchangeWaypointReference(at, to);
    routes_->reloadData();
    routes_->selectItem(route.get(), moved.get());
    routes_->setChanged(route.get(), nullptr);
}

void RouteController::onRouteMoveUp()
{
    moveReference(-1);
}

void RouteController::onRouteMoveDown()
{
    moveReference(1);
}

void RouteController::onRouteInvert()
{
    abandonEditing();
    const std::shared_ptr<Route> route = routes_->selectedRoute();
    if (!route)
        return;
    routes_->setNeedsDisplayForRoute(route.get(), nullptr);
    route->invertWaypointReferences();
    routes_->reloadData();
    routes_->setChanged(route.get(), nullptr);
}

void RouteController::onRouteSave()
{
    abandonEditing();
    if (!routes_->save(RoutesModel::defaultPath()))
        Alert::showMessage(SaveReports::toldByCaller(Alert::localizedStringWithKey(QStringLiteral("NSFailSaveRoutes")),
                                                     routes_->lastSaveFailure()));
    // Read from the list rather than simply switched off, so the button stays enabled for as long
    // as the list still counts as changed, after a failed save for instance.
    saveButton_->setEnabled(routes_->changed());
}

void RouteController::onRouteShowSelected()
{
    const std::shared_ptr<Route> route = routes_->selectedRoute();
    if (showRoute()) {
        // Redrawn while still shown, so that its drawing goes away.
        if (route)
            routes_->setNeedsDisplayForRoute(route.get(), nullptr);
        routesShowSelectedMenuItem_->setChecked(false);
    } else {
        // Checked first here, the opposite order, because showSelectedRoute answers null while the
        // item is off and the chart would have no route to draw.
        routesShowSelectedMenuItem_->setChecked(true);
        if (route)
            routes_->setNeedsDisplayForRoute(route.get(), nullptr);
    }
}

void RouteController::expandRoute(const std::shared_ptr<Route>& route)
{
    if (routes_ && route)
        routes_->expandRoute(route.get());
}

void RouteController::onRouteScrollTo()
{
    abandonEditing();
    const std::shared_ptr<Route> route = routes_->selectedRoute();
    if (!route)
        return;
    std::shared_ptr<WaypointReference> reference = routes_->selectedReference();
    // A route row stands for its first reference, and the route is expanded so that this reference
    // can be seen. Without a reference, or when it has no waypoint, the chart does not move.
    if (!reference) {
        reference = route->waypointReference(0);
        routes_->expandRoute(route.get());
    }
    if (reference && reference->waypoint())
        waypoints_->scrollToChartMarker(*reference->waypoint());
}

void RouteController::onRouteGotoButton()
{
    abandonEditing();
    // Either may be null: with a route active the button means Next and works without any
    // selection. update then brings the title and the buttons in line with the goto as it now is.
    onRouteGoto(routes_->selectedRoute(), routes_->selectedReference());
    update();
}

void RouteController::onRouteTransfer()
{
    openRoutes(true);
    clearSearch();
    if (const std::shared_ptr<Route> route = routes_->selectedRoute())
        Q_EMIT transferRequested(route);
}

// ---- import and export ----

bool RouteController::importRoute(const QString& path)
{
    bool ok;
    // The content test comes before the extension test, so a GPX file is read as GPX whatever its
    // name ends in.
    if (GPXImport::isGPX(path)) {
        ok = routes_->gpxImport(path, QColor(), waypointController_);
    } else if (KMLImport::isKML(path)) {
        ok = routes_->kmlImport(path, waypointController_);
    } else {
        // The new route stays, empty, when the file cannot be read.
        const std::shared_ptr<Route> route = createRoute(QFileInfo(path).completeBaseName());
        // When no route could be made the file is not read at all and the import fails.
        ok = route && routes_->csvImportRoute(path, waypointController_, route.get());
    }
    if (ok) {
        // Both searches are cleared so that the new routes and waypoints are not hidden by an old
        // filter. After a failure they stay as the user left them.
        clearSearch();
        if (waypointController_)
            waypointController_->clearSearch();
    }
    return ok;
}

// The format follows the path alone, whichever menu item was used. Without a selected route, or
// with an unknown extension, no file is written and the answer is false.
bool RouteController::exportRoute(const QString& path)
{
    const std::shared_ptr<Route> route = routes_->selectedRoute();
    if (!route)
        return false;
    if (KMLExport::isKML(path))
        return routes_->kmlExportRoute(path, route.get());
    if (GPXExport::isGPX(path))
        return routes_->gpxExportRoute(path, route.get());
    if (CSVExport::isCSV(path))
        return routes_->csvExportRoute(path, route.get());
    return false;
}

void RouteController::onRouteImport()
{
    const QString path = panels_.open ? panels_.open(localized("NSImportRoute"), localized("NSImport")) : QString();
    if (path.isEmpty())
        return;
    // The import runs in a callback, so it holds the controller weakly and does nothing if that
    // has gone by then; the path is captured by value because this function may have returned.
    GPXImport::readFirst(path, [self = QPointer<RouteController>(this), path] {
        if (!self)
            return;
        const bool ok = self->importRoute(path);
        // Built after importRoute, since the error and the report it reads from the list belong to
        // that import.
        const formats::ImportMessage message =
            formats::ImportMessage::of(path, ok, self->routes_->importError(), self->routes_->importReport());
        if (!ok) {
            message.show(self->routeWindow_);
            return;
        }
        if (self->waypointController_)
            self->waypointController_->selectImportedGroup();
        message.show(self->routeWindow_);
        self->waypoints_->reloadData();
        self->waypoints_->groups()->reloadData();
        self->routes_->reloadData();
        TracksModel::tracks()->reloadData();
    }, GPXImport::Into{waypointController_, QColor(), CSVImport::Kind::route});
}

void RouteController::onRouteExport(const QAction* item)
{
    const QString extension = item == routesExportGoogleEarthMenuItem_ ? QStringLiteral("kml")
        : item == routesExportGPXMenuItem_                             ? QStringLiteral("gpx")
                                                                       : QStringLiteral("csv");
    const std::shared_ptr<Route> route = routes_->selectedRoute();
    if (!route)
        return;
    const QString path =
        panels_.save ? panels_.save(localized("NSExportRoute"), localized("NSExport"), route->name(), extension) : QString();
    if (path.isEmpty())
        return;
    // exportRoute reads the selected route and the path's extension again, so a path without one
    // of the three extensions ends in the incomplete message.
    Alert::showMessageWithKey(exportRoute(path) ? QStringLiteral("NSExportComplete") : QStringLiteral("NSExportIncomplete"));
}

} // namespace marlix

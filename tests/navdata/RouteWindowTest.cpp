// The routes window offscreen: new and copy naming, adding and replacing leg ends through the
// waypoint pop-up, the delete question, the move limits, invert, import and export round trips,
// the search, the selection rules around the active route and blank names, the transfer
// item's rule, the header click and the settings.

#include "core/OldSettings.h"
#include "core/UnitsModel.h"
#include "navdata/GroupsModel.h"
#include "navdata/Route.h"
#include "navdata/RouteController.h"
#include "navdata/RoutesModel.h"
#include "navdata/RoutesOutlineModel.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "platform/Bundle.h"
#include "support/ScopedUnits.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace route_window_test {

using namespace marlix;

namespace {

// Counts the beeps instead of sounding them, so that a test can check that an action was refused.
class Window : public RouteController {
public:
    Window(RoutesModel* routes, WaypointsModel* list) : RouteController(nullptr, routes, list) {}
    int beeps = 0;

protected:
    void beep() override { ++beeps; }
};

// Answers every message box with its first button (or the second when `refuse`) and keeps its
// text.
std::function<void(QWidget*)> answering(QStringList* texts, const bool* refuse = nullptr)
{
    // Both pointers are kept and read again for each box, so a test may flip `refuse` between two
    // questions, and the variables must outlive the answerer. A null `refuse` always accepts.
    return [texts, refuse](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return;
        texts->append(box->text());
        // The buttons are told apart by their role, not by position or label, so the answer does
        // not depend on the platform's button order or the language.
        const QList<QAbstractButton*> buttons = box->buttons();
        QAbstractButton* first = nullptr;
        QAbstractButton* other = nullptr;
        for (QAbstractButton* b : buttons) {
            if (box->buttonRole(b) == QMessageBox::AcceptRole)
                first = b;
            else
                other = b;
        }
        // Each branch closes the box. One left open would keep its modal loop running and the test
        // would never go on. Refusing needs a second button; a box without one is accepted even
        // when `refuse` is set.
        if (refuse && *refuse && other)
            other->click();
        else if (first)
            first->click();
        else
            box->accept();
    };
}

// Expected texts are looked up by key like the program's own, so the tests hold in whatever
// language the bundle answers.
QString text(const char* key)
{
    return Bundle::localizedString(QString::fromLatin1(key));
}

// The waypoint and route lists are shared by the whole program, so what one test leaves in them
// would reach the next. They are therefore emptied before and after each test. A test normally
// fills them first and then calls wake(), which builds the window over them.
struct RouteWindow : ::testing::Test {
    QTemporaryDir dir;
    WaypointsModel* list = WaypointsModel::waypoints();
    RoutesModel* routes = RoutesModel::routes();
    std::unique_ptr<WaypointController> waypoints;
    std::unique_ptr<Window> c;
    std::shared_ptr<Waypoint> a, b, cc;
    // The pop-up: the items and pre-selection it was shown with; it answers `choose` (a name,
    // or empty: dismissed).
    QStringList popUpItems;
    // -1 already means that nothing is pre-selected, so -2 marks a pop-up that has not been shown
    // yet.
    int popUpSelected = -2;
    QString choose;

    void SetUp() override
    {
        clear();
        a = add(QStringLiteral("A"), 0, 0);
        // All three lie on the meridian of 0 degrees, B two and C five arc-minutes north of A. An
        // arc-minute of a great circle is one nautical mile on the program's sphere, so A-B is 2
        // NM and B-C is 3 NM.
        b = add(QStringLiteral("B"), 0, 2.0 / 60);
        cc = add(QStringLiteral("C"), 0, 5.0 / 60);
        list->setMatch(QString());
        waypoints = std::make_unique<WaypointController>(nullptr, list);
        waypoints->awakeFromNib();
    }
    void TearDown() override
    {
        // The window was given a plain pointer to the waypoint controller, so it has to go first.
        // The lists are emptied only when neither of them is left.
        c.reset();
        waypoints.reset();
        clear();
        // wake() reads these settings back, so values left here would decide the selected route,
        // the visibility and the column widths of the next test.
        for (const char* key : {"selectedRoute", "routeVisible", "routeMiniaturized", "routeNameColumnWidth",
                 "routeBearingColumnWidth", "routeDistanceColumnWidth"})
            OldSettings::removeItem(QLatin1String(key));
        // The shared lists go back unchanged for the other suites.
        ASSERT_TRUE(list->save(dir.filePath("w.plist")));
        ASSERT_TRUE(routes->save(dir.filePath("r.plist")));
    }
    void wake()
    {
        c = std::make_unique<Window>(routes, list);
        c->setWaypointController(waypoints.get());
        RouteController::Panels panels;
        panels.popUp = [this](QWidget*, const QStringList& items, int selected) {
            popUpItems = items;
            popUpSelected = selected;
            // indexOf gives -1 for a name that is not offered, and an empty `choose` ends the same
            // way, which the window takes as a dismissed pop-up.
            return int(items.indexOf(choose));
        };
        // The proposed name is accepted as it is and placed in the test's directory, so exporting
        // the route "Trip" as CSV writes Trip.csv there.
        panels.save = [this](const QString&, const QString&, const QString& name, const QString& extension) {
            return dir.filePath(name + QLatin1Char('.') + extension);
        };
        c->setPanels(panels);
        c->awakeFromNib();
    }
    void clear()
    {
        // Removing index 0 moves the others down, so the loop takes the routes one by one until
        // none is left. The routes go before the waypoints they refer to.
        while (routes->count() > 0)
            routes->remove(0);
        routes->setMatch(QString());
        // Naming the base class calls its removeAll directly, without going through an override in
        // the derived model. The same holds for the track list below.
        list->ChartMarkersModel::removeAll();
        list->setMatch(QString());
        TracksModel::tracks()->ChartMarkersModel::removeAll();
    }
    std::shared_ptr<Waypoint> add(const QString& name, double lon, double lat)
    {
        auto w = Waypoint::waypoint();
        w->setName(name);
        w->setPositionOnGPS(QPointF(lon, lat));
        list->add(w, false);
        return w;
    }
    // Puts the route straight into the shared list, not through the window. The filter is then
    // cleared and the outline reloaded, so that the new route has a row whatever was searched
    // before.
    std::shared_ptr<Route> route(const char* name, std::initializer_list<std::shared_ptr<Waypoint>> points)
    {
        auto r = Route::route();
        r->setName(QString::fromLatin1(name));
        for (const auto& w : points)
            r->addWaypointReference(WaypointReference::withWaypoint(w));
        routes->add(r);
        routes->setMatch(QString());
        routes->reloadData();
        return r;
    }
    // The waypoint names of a route's rows in the outline (a reference row's text begins with
    // its waypoint's name): what the user sees, not the route behind it.
    QStringList names(const Route& r) const
    {
        QStringList out;
        const QAbstractItemModel* m = c->routeOutlineView()->model();
        const QModelIndex row = routes->outlineModel()->indexOf(&r);
        // The text is cut at its first space, so waypoint names used with this helper must not
        // contain one: "North Cape" would come back as "North".
        for (int i = 0; i < m->rowCount(row); ++i)
            out.append(m->index(i, RoutesOutlineModel::NameColumn, row).data(Qt::DisplayRole).toString().section(' ', 0, 0));
        return out;
    }
    // The names of the outline's route rows.
    QStringList listed() const
    {
        QStringList out;
        const QAbstractItemModel* m = c->routeOutlineView()->model();
        for (int i = 0; i < m->rowCount(); ++i)
            out.append(m->index(i, RoutesOutlineModel::NameColumn).data(Qt::DisplayRole).toString());
        return out;
    }
    // The user presses a button of the window.
    static void press(QAbstractButton* button)
    {
        // A click on a disabled button would simply do nothing and the test would fail later for
        // no visible reason. The assertion leaves only this helper, so the test itself still goes
        // on after the failure.
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The user opens the Routes menu (its entries validated as it opens, as the program's menu
    // bar does) and clicks `item`; a disabled entry fails the test.
    void fromMenu(QAction* item)
    {
        QMenu menu;
        menu.addAction(item);
        // The entry is validated in aboutToShow, before the menu is on screen, so its state is up
        // to date when the enabled check and the click follow.
        QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&] { item->setEnabled(c->validateMenuItem(item)); });
        // popup returns at once, where exec would wait for a choice, so the click can be sent from
        // the lines after it.
        menu.popup(QPoint(0, 0));
        ASSERT_TRUE(menu.isVisible());
        ASSERT_TRUE(item->isEnabled()) << item->text().toStdString();
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(item).center());
    }
    // The user double-clicks the selected row of the outline.
    void doubleClickSelected()
    {
        // The click goes to a point in the viewport, so the window has to be exposed and the row
        // scrolled into view before visualRect gives a place that can be hit.
        c->routeWindow()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c->routeWindow()));
        QTreeView* outline = c->routeOutlineView();
        const QModelIndex index = outline->selectionModel()->currentIndex();
        ASSERT_TRUE(index.isValid());
        outline->scrollTo(index);
        const QPoint at = outline->visualRect(index).center();
        // A double-click is a press, a release and a second press that the system reports as a
        // double-click: the view acts only on a double-click at the row it saw pressed.
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(outline->viewport(), Qt::LeftButton, {}, at);
    }
    // The user's click on a row (through the selection question).
    void click(const std::shared_ptr<Route>& r, const std::shared_ptr<WaypointReference>& reference = nullptr)
    {
        // A reference row stands under its route's row, so the route is expanded before that row
        // becomes the current one.
        if (reference)
            routes->expandRoute(r.get());
        c->routeOutlineView()->selectionModel()->setCurrentIndex(routes->outlineModel()->indexOf(r.get(), reference.get()),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
};

} // namespace

TEST_F(RouteWindow, NewAndCopyTakeUniqueNamesAndAreSelected)
{
    // Takes the first number, so that the next name given out has to be RT0002.
    route("RT0001", {});
    auto alpha = route("Alpha", {a, b});
    wake();
    // The search would hide a copy whose name begins with "RT". Copying therefore has to clear the
    // field, which is checked below together with all three routes being listed again.
    c->routeSearchField()->setText(QStringLiteral("Al"));
    c->selectRoute(alpha);
    press(c->copyButton());
    const auto copy = routes->selectedRoute();
    ASSERT_NE(copy, alpha);
    EXPECT_EQ(copy->name(), QStringLiteral("RT0002 (%1: Alpha)").arg(text("NSCopyOf")));
    EXPECT_EQ(names(*copy), (QStringList{"A", "B"}));
    // The copy has references of its own to the same waypoints, so changing its legs leaves
    // Alpha's alone.
    EXPECT_NE(copy->waypointReference(0), alpha->waypointReference(0));
    EXPECT_EQ(copy->waypointReference(0)->waypoint(), a);
    EXPECT_TRUE(c->routeSearchField()->text().isEmpty());
    EXPECT_EQ(listed().size(), 3);

    // The copy's name is not "RT0002" itself.
    press(c->newButton());
    EXPECT_EQ(routes->selectedRoute()->name(), QStringLiteral("RT0002"));
    EXPECT_TRUE(c->routeWindow()->isVisible());

    // Nothing selected: nothing to copy.
    routes->setSelectedRoute(nullptr);
    EXPECT_FALSE(c->routeOutlineView()->selectionModel()->hasSelection());
    QStringList messages;
    test::ModalAnswerer answerer(answering(&messages));
    EXPECT_FALSE(c->copyButton()->isEnabled());
    c->onRouteCopy(); // the handler refuses too
    EXPECT_EQ(messages, QStringList{text("NSFailCreateRoute")});
}

TEST_F(RouteWindow, AddAndReplaceGoThroughTheWaypointPopUp)
{
    wake();
    // An empty list gets a route first (the button is off without a route row: the handler's own
    // path, as other callers than the button take it).
    choose = QStringLiteral("A");
    EXPECT_FALSE(c->addButton()->isEnabled());
    // With no route in the list the handler first makes one and then asks for the waypoint, so a
    // single call leaves one route that holds A. Nothing is pre-selected, as no reference is being
    // replaced.
    c->onRouteAdd();
    ASSERT_EQ(routes->count(), 1);
    const auto r = routes->route(0);
    EXPECT_EQ(popUpItems, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(popUpSelected, -1);
    // A route row appends; a reference row inserts right after it.
    c->selectRoute(r);
    choose = QStringLiteral("C");
    press(c->addButton());
    // Adding leaves the new reference selected. The route's row is selected again so that this
    // press, too, appends through a route row and does not insert behind a reference.
    c->selectRoute(r);
    choose = QStringLiteral("B");
    press(c->addButton());
    EXPECT_EQ(names(*r), (QStringList{"A", "C", "B"}));
    EXPECT_EQ(routes->selectedReference(), r->waypointReference(2));
    c->selectWaypointReference(r, r->waypointReference(1));
    choose = QStringLiteral("A");
    // C at index 1 is selected, so the new reference goes in at index 2 and B moves on to 3.
    const auto added = c->addWaypoint(a);
    EXPECT_EQ(names(*r), (QStringList{"A", "C", "A", "B"}));
    EXPECT_EQ(r->waypointReference(2), added);
    EXPECT_EQ(routes->selectedReference(), added);

    // Double-click: the reference's waypoint pre-selected, the choice replaces it.
    c->selectWaypointReference(r, r->waypointReference(1));
    doubleClickSelected();
    // The reference at index 1 stood for C, which is entry 2 of A, B, C. The answer is still "A"
    // from above, so C gives way to A.
    EXPECT_EQ(popUpSelected, 2);
    EXPECT_EQ(names(*r), (QStringList{"A", "A", "A", "B"}));
    choose.clear();
    doubleClickSelected();
    // A dismissed pop-up changes nothing in the route and is answered with one beep.
    EXPECT_EQ(c->beeps, 1);
    EXPECT_EQ(names(*r), (QStringList{"A", "A", "A", "B"}));

    // With a position: "NSPosition" first, answering a waypoint no list holds.
    choose = text("NSPosition");
    const auto here = c->showWaypointPopUpButton(nullptr, b, QPointF(3, 4));
    EXPECT_EQ(popUpItems.constFirst(), text("NSPosition"));
    // The position entry moves every waypoint down by one, so B is pre-selected at 2 instead of 1.
    EXPECT_EQ(popUpSelected, 2);
    ASSERT_TRUE(here);
    EXPECT_EQ(here->positionOnGPS(), QPointF(3, 4));
    EXPECT_EQ(list->count(), 3);

    // Nothing to choose from.
    list->setMatch(QStringLiteral("nothing like it"));
    QStringList messages;
    test::ModalAnswerer answerer(answering(&messages));
    EXPECT_EQ(c->showWaypointPopUpButton(nullptr, nullptr, noPosition<QPointF>()), nullptr);
    EXPECT_EQ(messages, QStringList{text("NSNoWaypointAvailable")});
}

TEST_F(RouteWindow, DeleteAsksOnlyForARouteWithReferencesAndSparesTheActiveRoute)
{
    auto empty = route("Empty", {});
    auto full = route("Full", {a, b});
    auto single = route("Single", {a});
    wake();
    QStringList asked;
    bool refuse = false;
    test::ModalAnswerer answerer(answering(&asked, &refuse));
    c->selectRoute(empty);
    press(c->deleteButton());
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(listed(), (QStringList{"Full", "Single"}));
    EXPECT_EQ(routes->selectedRoute(), full) << "row 0 after deleting row 0";

    // Full has references, so its deletion is asked about, and the refusal has to leave both
    // routes listed.
    refuse = true;
    press(c->deleteButton());
    EXPECT_EQ(asked, QStringList{text("NSDeleteRoute")});
    EXPECT_EQ(listed(), (QStringList{"Full", "Single"}));

    // The only reference goes: the empty route stays selected.
    c->selectWaypointReference(single, single->waypointReference(0));
    // Deleting a single reference raises no question, even when it is the route's last one. The
    // count of questions at the end of the test is still 1.
    press(c->deleteButton());
    EXPECT_EQ(single->count(), 0u);
    EXPECT_EQ(routes->selectedRoute(), single);
    EXPECT_EQ(routes->selectedReference(), nullptr);

    // The receiver's route is active: neither it nor its current reference goes.
    const auto active = c->createRouteFromGPS(QStringLiteral("Gps"), 0, QStringLiteral("B"));
    ASSERT_EQ(c->gotoRoute(), active);
    c->selectRoute(active);
    EXPECT_FALSE(c->deleteButton()->isEnabled());
    // The handler is called directly because the disabled button cannot reach it. It has to keep
    // the active route by itself, and without asking.
    c->onRouteDelete();
    EXPECT_NE(routes->indexOf(active.get()), RoutesModel::kNotFound);
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(RouteWindow, MoveUpAndDownStopAtTheEndsAndInvertReverses)
{
    auto r = route("R", {a, b, cc});
    wake();
    // The object is held so that it can be recognized after it has moved to another index.
    const auto first = r->waypointReference(0);
    c->selectWaypointReference(r, first);
    EXPECT_FALSE(c->moveUpButton()->isEnabled());
    EXPECT_TRUE(c->moveDownButton()->isEnabled());
    c->onRouteMoveUp();  // the handler refuses too
    EXPECT_EQ(names(*r), (QStringList{"A", "B", "C"}));
    press(c->moveDownButton());
    // The selection travels with the moved reference, so the second press moves A again: A, B, C
    // becomes B, A, C and then B, C, A. Had the selection stayed at its index, B would have moved
    // instead.
    press(c->moveDownButton());
    EXPECT_EQ(names(*r), (QStringList{"B", "C", "A"}));
    EXPECT_EQ(routes->selectedReference(), first);
    EXPECT_TRUE(c->moveUpButton()->isEnabled());
    EXPECT_FALSE(c->moveDownButton()->isEnabled());
    c->onRouteMoveDown();
    EXPECT_EQ(names(*r), (QStringList{"B", "C", "A"}));

    // On a route's own row there is no reference to move, so both buttons are off, while inverting
    // works on the whole route and turns B, C, A into A, C, B.
    c->selectRoute(r);
    EXPECT_FALSE(c->moveUpButton()->isEnabled());
    EXPECT_FALSE(c->moveDownButton()->isEnabled());
    fromMenu(c->routesInvertMenuItem());
    EXPECT_EQ(names(*r), (QStringList{"A", "C", "B"}));
    EXPECT_TRUE(routes->changed());
}

TEST_F(RouteWindow, ExportedRoutesImportAgainAndAFailedCSVImportKeepsItsRoute)
{
    auto trip = route("Trip", {a, b, cc});
    wake();
    c->selectRoute(trip);
    QStringList messages;
    test::ModalAnswerer answerer(answering(&messages));
    for (QAction* item : {c->routesExportMenuItem(), c->routesExportGPXMenuItem(), c->routesExportGoogleEarthMenuItem()})
        fromMenu(item);
    EXPECT_EQ(messages, (QStringList(3, text("NSExportComplete"))));
    for (const char* file : {"Trip.csv", "Trip.gpx", "Trip.kml"})
        EXPECT_TRUE(QFile::exists(dir.filePath(QLatin1String(file)))) << file;
    EXPECT_FALSE(c->exportRoute(dir.filePath("Trip.txt")));

    // CSV: a new route named after the file, with the same waypoints (merged by name).
    ASSERT_TRUE(QFile::copy(dir.filePath("Trip.csv"), dir.filePath("Back.csv")));
    ASSERT_TRUE(c->importRoute(dir.filePath("Back.csv")));
    const auto back = routes->routeFromName(QStringLiteral("Back"));
    ASSERT_TRUE(back);
    EXPECT_EQ(names(*back), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(back->waypointReference(1)->waypoint(), b);
    EXPECT_EQ(list->count(), 3);
    // GPX by content and KML by extension. While "Trip" is listed, its file brings it no second
    // time; once it is gone, each file brings it back.
    const qsizetype before = routes->count();
    // The import succeeds although it adds no route: the file is read, but a route named Trip is
    // already listed.
    ASSERT_TRUE(c->importRoute(dir.filePath("Trip.gpx")));
    EXPECT_EQ(routes->count(), before);
    for (const char* file : {"Trip.gpx", "Trip.kml"}) {
        // Trip is removed before each file, so the count can only return to its old value if that
        // file brought the route back. The imported route is appended, which is why the last one
        // is looked at.
        routes->remove(routes->indexOf(routes->routeFromName(QStringLiteral("Trip")).get()));
        ASSERT_EQ(routes->count(), before - 1) << file;
        ASSERT_TRUE(c->importRoute(dir.filePath(QLatin1String(file)))) << file;
        EXPECT_EQ(routes->count(), before) << file;
        EXPECT_EQ(names(*routes->route(routes->count() - 1)), (QStringList{"A", "B", "C"})) << file;
    }

    QFile bad(dir.filePath("Bad.csv"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("no,position,here\n");
    bad.close();
    // The import reports failure, yet the route named after the file was already made and stays in
    // the list without references.
    EXPECT_FALSE(c->importRoute(bad.fileName()));
    const auto kept = routes->routeFromName(QStringLiteral("Bad"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->count(), 0u);
}

TEST_F(RouteWindow, AFileThroughTheImportItemEndsAsOneImportedHere)
{
    // A CSV route (a listed waypoint moved, one name twice, a description) and a KML route of a
    // name the list has, starting at a waypoint of the file and going on where none stands.
    const marlix::test::ScopedUnits keepUnits;
    UnitsModel::units()->setPositionFormatUnits(2);
    struct Case {
        const char* file;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"Leg.csv", "B,0.100000N,000.000000E\nD,0.200000N,000.100000E,first\nD,0.300000N,000.200000E\n"
                    "E,0.400000N,000.300000E,east\n"},
        {"Trip.kml", "<?xml version=\"1.0\"?>\n<kml><Document>"
                     "<Placemark><name>B</name><Point><coordinates>0.0,0.1</coordinates></Point></Placemark>"
                     "<Placemark><name>Trip</name><LineString><coordinates>0.0,0.1 0.5,0.5</coordinates>"
                     "</LineString></Placemark></Document></kml>\n"},
    };
    // Both ways of importing have to begin with the same lists, as their saved files are compared
    // byte for byte. This restores that state and builds a new window.
    const auto start = [&] {
        clear();
        a = add(QStringLiteral("A"), 0, 0);
        b = add(QStringLiteral("B"), 0, 2.0 / 60);
        cc = add(QStringLiteral("C"), 0, 5.0 / 60);
        route("Trip", {a, b});
        wake();
    };
    // The two saved files stand for the whole result: names, positions, order and references. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    const auto saved = [&] {
        const QString w = dir.filePath("w.plist"), r = dir.filePath("r.plist");
        EXPECT_TRUE(list->save(w));
        EXPECT_TRUE(routes->save(r));
        QList<QByteArray> bytes;
        for (const QString& path : {w, r}) {
            QFile f(path);
            bytes.append(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        }
        return bytes;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        const QString source = dir.filePath(QLatin1String(k.file));
        {
            // The inner block closes the file, so that all its bytes are written before either
            // import reads it.
            QFile f(source);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(k.bytes);
        }
        start();
        ASSERT_TRUE(c->importRoute(source));
        const QList<QByteArray> here = saved();
        // Trip and the imported route. The KML file's route is also called Trip, but here it is
        // added all the same, unlike the exported file in the test before.
        EXPECT_EQ(routes->count(), 2);
        EXPECT_GT(list->count(), 3);

        start();
        QStringList messages;
        test::ModalAnswerer answerer(answering(&messages));
        RouteController::Panels panels;
        panels.open = [&](const QString&, const QString&) { return source; };
        c->setPanels(panels);
        fromMenu(c->routesImportMenuItem());
        // The menu item only starts the import; the reading goes on after the click returns. The
        // list still has its one route, and the revision taken next is the one before any change.
        EXPECT_EQ(routes->count(), 1) << "nothing is taken in before the file is read";
        const quint64 revision = list->revision();
        // The event loop has to run for the import to finish, and the completion message is the
        // sign that it has. Only then may the lists be compared.
        ASSERT_TRUE(test::spinUntil([&] { return !messages.isEmpty(); }));
        EXPECT_EQ(messages, QStringList{text("NSImportComplete")});
        EXPECT_EQ(saved(), here);
        EXPECT_EQ(list->revision(), revision + 1) << "the file's waypoints made off the main thread, appended at once";
    }
}

TEST_F(RouteWindow, SearchKeepsTheSelectedRouteOnlyWhileItIsListed)
{
    auto alpha = route("Alpha", {a});
    route("Bravo", {b});
    wake();
    c->selectRoute(alpha);
    c->routeSearchField()->setText(QStringLiteral("Al"));
    EXPECT_EQ(listed(), QStringList{"Alpha"});
    EXPECT_EQ(routes->selectedRoute(), alpha);
    c->routeSearchField()->setText(QStringLiteral("Br"));
    // "Br" takes Alpha out of the outline, and a route without a row cannot stay selected. The
    // buttons that work on the selection go off with it.
    EXPECT_EQ(routes->selectedRoute(), nullptr);
    EXPECT_FALSE(c->deleteButton()->isEnabled());
    c->clearSearch();
    EXPECT_EQ(listed(), (QStringList{"Alpha", "Bravo"}));
}

TEST_F(RouteWindow, ARouteLeftWithABlankNameIsNamedWhateverTheShowOption)
{
    auto named = route("Named", {a, b});
    auto other = route("Other", {b});
    wake();
    for (bool show : {true, false}) {
        // The handler flips the option, so it is called only when the option is not yet at the
        // wanted value.
        if (c->showRoute() != show)
            c->onRouteShowSelected();
        click(named);
        // The edit is accepted, but the name loses its blanks and becomes empty. Only when the
        // selection leaves the route does it get a generated name beginning with "RT".
        ASSERT_TRUE(routes->outlineModel()->setData(routes->outlineModel()->indexOf(named.get()), QStringLiteral("   ")));
        ASSERT_TRUE(named->name().isEmpty());
        click(other);
        EXPECT_EQ(routes->selectedRoute(), other);
        EXPECT_TRUE(named->name().startsWith(QStringLiteral("RT"))) << show;
        EXPECT_TRUE(named->isWritable());
        // The second pass, with the other option, has to start from the same name.
        named->setName(QStringLiteral("Named"));
    }
}

TEST_F(RouteWindow, TheActiveRouteIsNeitherRenamedNorItsCurrentLegReplaced)
{
    auto plain = route("Plain", {a});
    wake();
    const auto active = c->createRouteFromGPS(QStringLiteral("Gps"), 0, QStringLiteral("A"));
    // The second call has the same route name and the next index, so B is added to the route made
    // by the first call, which then holds A and B.
    c->createRouteFromGPS(QStringLiteral("Gps"), 1, QStringLiteral("B"));
    ASSERT_EQ(c->gotoRoute(), active);
    QTreeView* outline = c->routeOutlineView();
    // Opening the editor on the active route's name is refused with a beep, whereas the plain
    // route below does enter editing.
    outline->edit(routes->outlineModel()->indexOf(active.get()));
    EXPECT_FALSE(routes->editing());
    EXPECT_EQ(c->beeps, 1);
    outline->edit(routes->outlineModel()->indexOf(plain.get()));
    EXPECT_TRUE(routes->editing());
    EXPECT_FALSE(c->validateMenuItem(c->routesOpenMenuItem()));
    c->onRouteOpen(); // ends the editing
    EXPECT_FALSE(routes->editing());

    // Its current reference (the first) stays; another may be replaced.
    c->selectWaypointReference(active, c->gotoWaypointReference());
    EXPECT_FALSE(c->deleteButton()->isEnabled());
    // The answer is ready, so the leg would change if the pop-up opened. On the current reference
    // it does not open at all, and popUpItems stays empty. On the other reference the same answer
    // turns B into C.
    choose = QStringLiteral("C");
    doubleClickSelected();
    EXPECT_TRUE(popUpItems.isEmpty());
    c->selectWaypointReference(active, active->waypointReference(1));
    doubleClickSelected();
    EXPECT_EQ(names(*active), (QStringList{"A", "C"}));
}

TEST_F(RouteWindow, MenuItemsFollowTheSelectionTheReceiverAndTheTrackList)
{
    auto r = route("R", {a, b});
    auto one = route("One", {a});
    wake();
    unsigned type = 0;
    // The type is captured by reference, so the loop below changes what the window is told without
    // setting the functions again.
    c->setGPSSettings(RouteController::GPSSettings{[] { return true; }, [&type] { return type; }});
    QAction* transfer = c->routesTransferMenuItem();
    EXPECT_FALSE(c->validateMenuItem(transfer)) << "no row selected";
    c->selectRoute(one);
    for (unsigned t = 0; t <= 5; ++t) {
        type = t;
        // Types 0, 1 and 4 allow the transfer and 2, 3 and 5 do not, even with a route selected.
        EXPECT_EQ(c->validateMenuItem(transfer), t == 0 || t == 1 || t == 4) << t;
    }
    // A single reference has no order to reverse, so inverting needs at least the two that R has.
    // Exporting works with one.
    EXPECT_FALSE(c->validateMenuItem(c->routesInvertMenuItem()));
    EXPECT_TRUE(c->validateMenuItem(c->routesExportGPXMenuItem()));
    c->selectRoute(r);
    EXPECT_TRUE(c->validateMenuItem(c->routesInvertMenuItem()));
    // The track list was emptied in SetUp, so there is no track to make a route from.
    EXPECT_FALSE(c->validateMenuItem(c->routesNewFromTrackMenuItem()));
    EXPECT_TRUE(c->validateMenuItem(c->routesShowSelectedMenuItem()));

    // A header click flips the distance column between leg and cumulative.
    const bool cumulative = routes->cumulativeDistance();
    Q_EMIT c->routeOutlineView()->header()->sectionClicked(RoutesOutlineModel::BearingColumn);
    EXPECT_NE(routes->cumulativeDistance(), cumulative);
    Q_EMIT c->routeOutlineView()->header()->sectionClicked(RoutesOutlineModel::NameColumn);
    EXPECT_EQ(routes->cumulativeDistance(), cumulative);
}

TEST_F(RouteWindow, SettingsKeepTheSelectedRouteTheWindowAndTheColumnWidths)
{
    route("Alpha", {a});
    auto bravo = route("Bravo", {b});
    wake();
    c->selectRoute(bravo);
    c->routeOutlineView()->setColumnWidth(RoutesOutlineModel::BearingColumn, 123);
    c->openRoutes(true);
    c->saveSettings();
    // The route is stored by its name, so a later window can find it again in the list without
    // knowing the object.
    EXPECT_EQ(OldSettings::item(QStringLiteral("selectedRoute"), SettingClass::String).toString(), QStringLiteral("Bravo"));
    EXPECT_EQ(OldSettings::item(QStringLiteral("routeBearingColumnWidth"), SettingClass::Number).toInt(), 123);
    EXPECT_TRUE(OldSettings::item(QStringLiteral("routeVisible"), SettingClass::Number).toBool());

    // The old window is destroyed first. A plain wake() would build the new one while the old one
    // still exists, and the settings are meant to be read with only the new window there.
    c.reset();
    wake();
    EXPECT_EQ(routes->selectedRoute(), bravo);
    EXPECT_EQ(c->routeOutlineView()->columnWidth(RoutesOutlineModel::BearingColumn), 123);
    EXPECT_TRUE(c->routeWindow()->isVisible());
}

TEST_F(RouteWindow, GotoStartsTheSelectedRouteOnceThereIsAFixAndThenMeansNext)
{
    auto r = route("R", {a, b, cc});
    wake();
    c->selectWaypointReference(r, r->waypointReference(1));
    EXPECT_FALSE(c->gotoButton()->isEnabled()) << "no fix";
    // Longitude, latitude: the fix lies 0.6 NM south of A and about 2.6 NM from B.
    const QPointF fix(0.001, -0.01);
    waypoints->plotPosition(fix);
    c->plotPosition(fix);
    ASSERT_TRUE(c->gotoButton()->isEnabled());
    EXPECT_EQ(c->gotoButton()->text(), text("NSGoto"));
    c->gotoButton()->click();
    EXPECT_EQ(c->gotoRoute(), r);
    // The route starts at the selected reference, not at its beginning, and the waypoint
    // controller is given the same goal.
    EXPECT_EQ(c->gotoWaypointReference(), r->waypointReference(1));
    EXPECT_EQ(waypoints->gotoWaypoint(), b);
    EXPECT_EQ(c->gotoButton()->text(), text("NSNext"));
    // Next, whatever is selected; the last leg leaves nothing to advance to.
    c->selectRoute(r);
    // While a route is active the button steps along it and no longer looks at the selection: from
    // reference 1 it goes to 2 although the route's own row is selected. Reference 2 is the last,
    // so the button is then off.
    ASSERT_TRUE(c->gotoButton()->isEnabled());
    c->gotoButton()->click();
    EXPECT_EQ(c->gotoWaypointReference(), r->waypointReference(2));
    EXPECT_EQ(waypoints->gotoWaypoint(), cc);
    EXPECT_FALSE(c->gotoButton()->isEnabled());
    // The active route's row is not deleted.
    EXPECT_FALSE(c->deleteButton()->isEnabled());
}

} // namespace route_window_test

// The palette's information tabs: the pick report outline, the Waypoint tab's figures, the
// route and proximity rows, and the tabs coming and going.

#include "ControllerFixtures.h"

#include "chartwindow/ChartSettingsControllerTabs.h"
#include "chartwindow/LowLightColors.h"
#include "core/NSPositionFormatter.h"
#include "navdata/Route.h"
#include "navdata/RouteController.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTreeView>

#include <gtest/gtest.h>

namespace marlix {
namespace {

using test::ChartWindowFixture;

// Builds a feature from key and value pairs. The order given here does not matter to the outline:
// the pick report test passes name before color and finds color in the first row.
std::shared_ptr<S57Object> object(std::initializer_list<std::pair<const char*, S57Object::Value>> values)
{
    auto o = S57Object::s57Object();
    for (const auto& [key, value] : values)
        o->add(value, key);
    return o;
}

// Every row under `parent` (depth first) with children is expanded.
void expectAllExpanded(const QTreeView& view, const QModelIndex& parent, int& rows)
{
    const QAbstractItemModel& model = *view.model();
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        ++rows;
        // Leaves are counted but not checked for expansion, since a row without children has
        // nothing to open. The count lets the caller prove that the walk reached the whole tree.
        if (model.rowCount(index) > 0) {
            EXPECT_TRUE(view.isExpanded(index)) << index.data().toString().toStdString();
            expectAllExpanded(view, index, rows);
        }
    }
}

// Runs one report through the palette and follows it into the tab label, the outline rows and the
// view's expansion, then checks the reports that must leave the label plain: a cleared one, one
// without a position and a null one.
TEST(PaletteTabs, APickReportOpensWholeAndLabelsTheTabWithThePosition)
{
    ChartWindowFixture f;
    // Attached before the report is set, so the model's change signals are checked while rows come
    // and go; in Fatal mode an inconsistency aborts the run.
    QAbstractItemModelTester tester(f.palette.pickReport(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto buoy = object({{"name", std::string("North")}, {"color", S57Object::Codes{3}}});
    auto light = object({{"height", 12.0}});
    buoy->addChildS57Object(light);
    auto area = object({{"depth minimum", 5.0}, {"depth maximum", 10.0}});
    const QPointF position(-155.5, 20.25);
    f.palette.showS57Objects({buoy, area, object({})}, position);

    QTabWidget* tabs = f.palette.waypointTabView();
    EXPECT_EQ(tabs->currentWidget(), f.palette.infoTabViewItem());
    // The point holds longitude in x and latitude in y, but the label puts latitude first:
    // formatter 0 gets 20.25 and formatter 1 gets -155.5.
    const QString expected = QStringLiteral("Objects: %1 %2")
                                 .arg(*NSPositionFormatter(0).stringForObjectValue(20.25),
                                      *NSPositionFormatter(1).stringForObjectValue(-155.5));
    EXPECT_EQ(tabs->tabText(0), expected);

    // Attributes in key order, then the child object, all open.
    QAbstractItemModel* model = f.palette.pickReport();
    const QModelIndex first = model->index(0, 0);
    // Two attributes and the light: child objects are rows of the same parent, placed after the
    // attributes, which is why the light is at row 2.
    ASSERT_EQ(model->rowCount(first), 3);
    EXPECT_EQ(model->index(0, 0, first).data().toString(), "color");
    EXPECT_EQ(model->index(1, 0, first).data().toString(), "name");
    EXPECT_EQ(model->index(1, 1, first).data().toString(), "North");
    const QModelIndex child = model->index(2, 0, first);
    EXPECT_EQ(model->index(0, 0, child).data().toString(), "height");
    int rows = 0;
    expectAllExpanded(*f.palette.infoOutlineView(), {}, rows);
    // Three objects at the top, three rows under the buoy (color, name, light), one under the
    // light (height) and two under the area. The third object has no attributes and still gets its
    // own row.
    EXPECT_EQ(rows, 3 + 3 + 1 + 2);
    EXPECT_EQ(f.palette.infoOutlineView()->currentIndex(), first);
    // Read-only.
    EXPECT_FALSE(model->flags(model->index(1, 1, first)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->setData(model->index(1, 1, first), QStringLiteral("x")));

    // An empty report, or one without a position, keeps the plain label.
    f.palette.clearObjectsFields();
    EXPECT_EQ(tabs->tabText(0), "Objects");
    EXPECT_EQ(model->rowCount(), 0);
    // The area is a real object here, so the plain label comes from the unknown position and not
    // from an empty list.
    f.palette.showS57Objects({area}, noPosition<QPointF>());
    EXPECT_EQ(tabs->tabText(0), "Objects");
    // Null keeps what the outline shows.
    f.palette.showS57Objects(nullptr, position);
    EXPECT_EQ(tabs->tabText(0), "Objects");
}

// Two features that are each other's child would give an endless tree. The model has to stop where
// an object turns up again below itself: a, then b, then a once more as a row with no children.
TEST(PaletteTabs, FeaturesPointingAtEachOtherMakeAFiniteTree)
{
    PickReportModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto a = object({{"name", std::string("A")}});
    auto b = object({{"name", std::string("B")}});
    a->addChildS57Object(b);
    b->addChildS57Object(a);
    model.setItems({a});
    const QModelIndex ia = model.index(0, 0);
    const QModelIndex ib = model.index(1, 0, ia);
    ASSERT_EQ(model.rowCount(ib), 2); // its name and a, closed
    EXPECT_EQ(model.rowCount(model.index(1, 0, ib)), 0);
    // Cuts the ring between a and b, which would keep both objects alive if each holds the other
    // through a shared pointer.
    b->removeAllChildS57Objects();
}

// The delimiter stays with the value and the space before it stays with the object. The first case
// has both a quote and a parenthesis, so it shows that the quote decides; a line with neither goes
// whole into the first column.
TEST(PaletteTabs, TextLinesSplitBeforeTheQuoteElseTheParenthesis)
{
    struct Case {
        const char *line, *object, *value;
    };
    const Case cases[] = {
        {"Light \"Fl(2) R 10s (private)\"", "Light ", "\"Fl(2) R 10s (private)\""},
        {"Buoy (unlit)", "Buoy ", "(unlit)"},
        {"Plain", "Plain", ""},
    };
    PickReportModel model;
    std::vector<PickedItem> items;
    // Items made from a string are text lines, not features, so each must become a single row
    // without children.
    for (const Case& c : cases)
        items.emplace_back(QString::fromUtf8(c.line));
    model.setItems(items);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(model.index(r, 0).data().toString(), QString::fromUtf8(cases[r].object));
        EXPECT_EQ(model.index(r, 1).data().toString(), QString::fromUtf8(cases[r].value));
        EXPECT_EQ(model.rowCount(model.index(r, 0)), 0);
    }
}

// The limit is tried from both sides: 39 characters give no tool tip and 40 give one holding the
// full text. The key column has none even in the row whose value has one.
TEST(PaletteTabs, OnlyValueTextsOfFortyCharactersGetAToolTip)
{
    PickReportModel model;
    model.setItems({object({{"information", std::string(39, 'x')}}), object({{"information", std::string(40, 'y')}})});
    const QModelIndex short_ = model.index(0, 1, model.index(0, 0));
    const QModelIndex long_ = model.index(0, 1, model.index(1, 0));
    EXPECT_EQ(short_.data().toString().size(), 39);
    EXPECT_FALSE(short_.data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(long_.data(Qt::ToolTipRole).toString(), QString(40, QLatin1Char('y')));
    EXPECT_FALSE(model.index(0, 0, model.index(1, 0)).data(Qt::ToolTipRole).isValid());
}

// Longitude comes before latitude, matching the x and y of the stored point; swapping them would
// turn the north-going legs of these tests into east-going ones.
std::shared_ptr<Waypoint> waypoint(const char* name, double longitude, double latitude)
{
    auto w = Waypoint::waypoint();
    w->setName(QString::fromLatin1(name));
    w->setPositionOnGPS(QPointF(longitude, latitude));
    return w;
}

// The distance, bearing and speed handed to routeRows belong to the active waypoint. Rows before
// it are passed and carry no figures, its own row repeats the given ones, and later rows add the
// leg lengths to them.
TEST(PaletteTabs, RouteRowsCountAlongTheRouteFromTheActiveLeg)
{
    auto route = Route::route();
    for (int i = 0; i < 5; ++i)
        route->addWaypointReference(WaypointReference::withWaypoint(
            waypoint(("W" + std::to_string(i)).c_str(), 0.0, double(i))));
    PaletteTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The third of five waypoints, so there are two passed rows (0 and 1) and two still to come (3
    // and 4).
    const auto g = route->waypointReference(2);
    model.setRows(PaletteTableModel::routeRows(route.get(), g.get(), 30.0f, 12.0f, 6.0f));
    const auto& rows = model.rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].color, QColor(Qt::gray));
    EXPECT_EQ(rows[2].color, QColor(Qt::red));
    EXPECT_EQ(rows[4].color, QColor(Qt::black));
    EXPECT_FALSE(rows[1].distance || rows[1].bearing || rows[1].timeToGo);
    EXPECT_FLOAT_EQ(*rows[2].bearing, 12.0f);
    EXPECT_FLOAT_EQ(*rows[2].distance, 30.0f);
    // 30 NM at 6 knots is 5 hours.
    EXPECT_FLOAT_EQ(*rows[2].timeToGo, 5.0f);
    // One degree of latitude a leg: 60 NM each, due north.
    EXPECT_NEAR(*rows[4].distance, 30.0f + 120.0f, 0.2f);
    // The bearing of a later row is that of its own leg, W2 to W3 due north, not the 12 degrees
    // given for the active waypoint.
    EXPECT_NEAR(*rows[3].bearing, 0.0f, 0.01f);
    // The time runs on the summed distance: (30 + 60 + 60) / 6 is 25 hours.
    EXPECT_NEAR(*rows[4].timeToGo, 25.0f, 0.05f);
    EXPECT_EQ(model.index(2, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    // Under Low Light every row reads on the night ground (the rows to come were black on black)
    // and none is lighter than the night text.
    {
        // The palette belongs to the whole application, so the day palette is kept to prove at the
        // end of the block that later tests get it back unchanged.
        const QPalette day = QApplication::palette();
        LowLightColors::night().applyToApplication(true);
        const QPalette night = QApplication::palette();
        const int ground = qGray(night.color(QPalette::Base).rgb());
        const int text = qGray(night.color(QPalette::Text).rgb());
        // One row of each day colour: gray for passed, red for active, black for to come. The rows
        // are not set again after the switch, so the ink has to adapt when the view asks for it.
        for (int r : {0, 2, 4}) {
            const QColor ink = model.index(r, 0).data(Qt::ForegroundRole).value<QColor>();
            // At least 30 grey levels above the ground keeps the text legible; plain black could
            // never meet this, as its grey value is 0.
            EXPECT_GE(qGray(ink.rgb()), ground + 30) << "row " << r;
            EXPECT_LE(qGray(ink.rgb()), text) << "row " << r;
        }
        LowLightColors::night().applyToApplication(false);
        EXPECT_EQ(QApplication::palette(), day);
    }
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsSelectable);

    // Not moving towards it: no times.
    const auto still = PaletteTableModel::routeRows(route.get(), g.get(), 30.0f, 12.0f, 0.0f);
    EXPECT_FALSE(still[3].timeToGo);
    // An active reference the route does not hold: every cell empty.
    const auto other = WaypointReference::withWaypoint(waypoint("X", 0, 0));
    for (const PaletteTableRow& row : PaletteTableModel::routeRows(route.get(), other.get(), 30, 12, 6))
        EXPECT_TRUE(row.name.isEmpty() && !row.distance && !row.bearing && !row.timeToGo);
}

// A goto under way on a leg due north from (1, 1) to the mark at (1, 2). The fix is plotted before
// the goto so that the leg has a start to measure cross-track from, and the list is declared
// before the controller that points to it.
struct GotoFixture : ChartWindowFixture {
    WaypointsModel list;
    WaypointController waypoints{nullptr, &list};
    std::shared_ptr<Waypoint> mark = waypoint("Mark", 1.0, 2.0);
    GotoFixture()
    {
        palette.setWaypointController(&waypoints);
        list.add(mark, false);
        waypoints.plotPosition(QPointF(1.0, 1.0));
        waypoints.selectWaypoint(mark);
        waypoints.onWaypointGoto();
    }
    // Gives the palette one own position the way a fix would, but leaves the controller's fix
    // alone, so the leg keeps its start at (1, 1) wherever the ship is put.
    void update(const QPointF& own)
    {
        const QPointF to = mark->positionOnGPS();
        palette.showWaypointName(mark->name());
        palette.showWaypointDistance(own, to);
        palette.showWaypointBearing(own, to);
        palette.showWaypointVelocity(own, to);
        palette.showWaypointTimeToGo(own, to);
        palette.showWaypointCrossTrack(own, to);
    }
    QString field(const char* name) const { return palette.waypointField(name)->text(); }
};

// An empty field means that the figure cannot be worked out, not that it is zero: in the first
// position the ship is right on the leg, and the cross-track field is still filled.
TEST(PaletteTabs, WaypointFiguresEmptyWhereTheyCannotBeWorkedOut)
{
    GotoFixture f;
    f.palette.setSog(6.0f);
    f.palette.setCog(0.0f);
    // Half a degree south of the mark is 30 NM; heading straight for it at 6 knots makes VMG 6 and
    // the time 5 hours.
    f.update(QPointF(1.0, 1.5));
    EXPECT_NEAR(f.palette.distanceToWaypoint(), 30.0f, 0.1f);
    EXPECT_NEAR(f.palette.vmgToWaypoint(), 6.0f, 0.1f);
    EXPECT_NEAR(f.palette.timeToWaypoint(), 5.0f, 0.1f);
    for (const char* name : {"waypointDistanceField", "waypointBearingField", "waypointVelocityField",
                             "waypointTimeToGoField", "waypointCrossTrackField"})
        EXPECT_FALSE(f.field(name).isEmpty()) << name;

    // Stopped: only VMG and time go.
    f.palette.setSog(0.0f);
    // Moved 0.2 degrees east of the leg, so distance, bearing and cross-track still have a meaning
    // without any speed.
    f.update(QPointF(1.2, 1.5));
    EXPECT_TRUE(f.field("waypointVelocityField").isEmpty());
    EXPECT_TRUE(f.field("waypointTimeToGoField").isEmpty());
    EXPECT_EQ(f.palette.vmgToWaypoint(), 0.0f);
    EXPECT_FALSE(f.field("waypointDistanceField").isEmpty());
    EXPECT_FALSE(f.field("waypointCrossTrackField").isEmpty());

    // At the waypoint: all five empty and 0.
    f.palette.setSog(6.0f);
    f.update(f.mark->positionOnGPS());
    for (const char* name : {"waypointDistanceField", "waypointBearingField", "waypointVelocityField",
                             "waypointTimeToGoField", "waypointCrossTrackField"})
        EXPECT_TRUE(f.field(name).isEmpty()) << name;
    EXPECT_EQ(f.palette.distanceToWaypoint() + f.palette.bearingToWaypoint() + f.palette.vmgToWaypoint() +
                  f.palette.timeToWaypoint() + f.palette.crossTrackToWaypoint(),
              0.0f);
    // At the leg's start there is no cross-track either.
    f.update(QPointF(1.0, 1.0));
    EXPECT_TRUE(f.field("waypointCrossTrackField").isEmpty());
}

// The Objects tab stays throughout while the others are added and removed. The first waypoint
// figures also bring a closed palette back and select their tab; the route and proximity tabs are
// added without taking the selection.
TEST(PaletteTabs, TabsComeAndGoWithWhatTheyShow)
{
    GotoFixture f;
    QTabWidget* tabs = f.palette.waypointTabView();
    ASSERT_EQ(tabs->count(), 1);
    f.palette.close();
    f.update(QPointF(1.2, 1.5));
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->currentWidget(), f.palette.waypointTabViewItem());
    EXPECT_TRUE(f.palette.show());
    EXPECT_TRUE(f.palette.cancelGotoButton()->isEnabled());

    f.palette.showRouteName(QStringLiteral("Passage"));
    EXPECT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->currentWidget(), f.palette.waypointTabViewItem());
    f.palette.showProximity(true);
    // Repeated on purpose: showing proximity again must not add a second tab.
    f.palette.showProximity(true);
    EXPECT_EQ(tabs->count(), 4);
    // The proximity rows come from the shared waypoint list, not from the fixture's own list that
    // holds the mark, so the count is compared with the shared one.
    ASSERT_EQ(f.palette.proximityModel()->rowCount(), int(WaypointsModel::waypoints()->count()));

    // The user cancels the goto; the overlay then clears the fields.
    f.palette.cancelGotoButton()->click();
    EXPECT_EQ(f.waypoints.gotoWaypoint(), nullptr);
    f.palette.clearWaypointFields();
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->indexOf(f.palette.proximityTabViewItem()), 1);
    EXPECT_FALSE(f.palette.cancelGotoButton()->isEnabled());
    f.palette.showProximity(false);
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->widget(0), f.palette.infoTabViewItem());
}

} // namespace
} // namespace marlix

namespace marlix {
namespace {

// Without a saved frame the palette shows only once the chart window is on the screen, and
// then never over its menus (on this small screen there is no room beside it).
TEST(PalettePlacement, AFirstStartShowsThePaletteOnceTheChartWindowIsShownClearOfItsMenus)
{
    // The fixture's settings cleanup does not cover this key, so a frame left in the store would
    // turn this into a start with a saved frame.
    OldSettings::removeItem(QStringLiteral("chartSettingsWindowFrame"));
    test::ChartWindowFixture f;
    // onWindowChartSettings switches the palette on here; it is called just when the palette is
    // off, so that the later invisibility can be due to nothing but the missing chart window.
    if (!f.palette.show())
        f.palette.onWindowChartSettings();
    f.palette.open();
    QWidget* panel = f.palette.settingsPanel();
    EXPECT_FALSE(panel->isVisible()) << "shown before the chart window, over its place";

    auto* chart = qobject_cast<QMainWindow*>(f.chart.window());
    ASSERT_NE(chart, nullptr);
    const QRect area = chart->screen()->availableGeometry();
    chart->move(area.topLeft());
    chart->menuBar()->addMenu(QStringLiteral("File"));  // the program's menus
    f.chart.open();
    ASSERT_TRUE(test::spinUntil([&] { return panel->isVisible(); }));
    const QWidget* menus = chart->menuWidget();
    ASSERT_NE(menus, nullptr);
    // The band to keep clear runs from the top of the window frame, title bar included, down to
    // the last pixel row of the menus. QRect's corners are inclusive, hence height() - 1.
    const QRect band(chart->frameGeometry().topLeft(), QPoint(chart->frameGeometry().right(), menus->mapToGlobal(QPoint(0, menus->height() - 1)).y()));
    EXPECT_FALSE(panel->frameGeometry().intersects(band))
        << panel->frameGeometry().x() << "," << panel->frameGeometry().y() << " menus to " << band.bottom();
    EXPECT_TRUE(area.contains(panel->frameGeometry()));
    f.chart.close();
    panel->hide();
}

TEST(PalettePlacement, ASavedFrameIsKeptAsSaved)
{
    // The frame is stored as x, y, width and height, and is compared with the panel's geometry,
    // which leaves out the window decoration.
    OldSettings::setItem(QStringLiteral("chartSettingsWindowFrame"), QStringLiteral("40 50 600 700"));
    {
        test::ChartWindowFixture f;
        f.palette.open();
        EXPECT_EQ(f.palette.settingsPanel()->geometry(), QRect(40, 50, 600, 700));
        f.palette.settingsPanel()->setGeometry(60, 70, 600, 700);
        f.palette.saveSettings();
    }
    // Read after the fixture is gone: its cleanup leaves this key alone, so what saveSettings
    // wrote is still there. For the same reason the key has to be removed by hand below.
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("chartSettingsWindowFrame")), "60 70 600 700");
    OldSettings::removeItem(QStringLiteral("chartSettingsWindowFrame"));
}

} // namespace
} // namespace marlix

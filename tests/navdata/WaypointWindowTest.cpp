// The waypoints window offscreen: New, Delete (all waypoints and a user group), the search, the
// selection rules, the groups table (add, rename, remove, drops, the drag out as GPX read back
// by gpsbabel), import merging by name, export of what the table lists, the transfer item's
// rule, the settings, the image-and-text cell, and a burst of deliveries coalesced into one
// window update.

#include "core/OldSettings.h"
#include "core/UnitsModel.h"
#include "navdata/GroupsModel.h"
#include "navdata/GroupsTableModel.h"
#include "navdata/NSTextFieldImageCell.h"
#include "navdata/Route.h"
#include "navdata/RoutesModel.h"
#include "navdata/Track.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsFreeing.h"
#include "navdata/WaypointsModel.h"
#include "navdata/WaypointsTableModel.h"
#include "core/NoPosition.h"
#include "platform/Bundle.h"
#include "platform/Lifecycle.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/ThreadRegistry.h"
#include "support/TestBarriers.h"
#include "support/ScopedUnits.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace waypoint_window_test {

using namespace marlix;

namespace {

// Runs what the threads handed to the main thread so far, and what that queued in turn: once
// the reading thread has ended, everything it will ever deliver has run.
void serveHandedWork()
{
    do
        QCoreApplication::sendPostedEvents();
    while (MainQueue::drain() > 0);
}

class Window : public WaypointController {
public:
    explicit Window(WaypointsModel* list) : WaypointController(nullptr, list) {}
    int beeps = 0;

protected:
    void beep() override { ++beeps; }
};

// Clicks a message box's OK and keeps its text.
std::function<void(QWidget*)> okRecording(QStringList* texts)
{
    return [texts](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return;
        texts->append(box->text());
        box->accept();
    };
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct WaypointWindow : ::testing::Test {
    QTemporaryDir dir;
    WaypointsModel* list = WaypointsModel::waypoints();
    GroupsModel* groups = list->groups();
    QPointF centre{-122.5, 47.5};
    QStringList refusals;
    std::unique_ptr<Window> c;

    void SetUp() override
    {
        clear();
        list->setRefusal([this](const QString& key) { refusals.append(key); });
        wake();
    }
    void TearDown() override
    {
        c.reset();
        clear();
        list->setRefusal({});
        for (const char* key : {"waypointVisible", "waypointMiniaturized", "selectedGroup", "waypointShowColumnWidth",
                 "waypointNameColumnWidth", "waypointIconColumnWidth", "waypointLatitudeColumnWidth",
                 "waypointLongitudeColumnWidth", "waypointDescriptionColumnWidth", "waypointGroupsColumnWidth"})
            OldSettings::removeItem(QLatin1String(key));
        // The shared list goes back unchanged for the other suites.
        ASSERT_TRUE(list->save(dir.filePath("w.plist")));
    }
    // The three lists as files: waypoints and routes as saved, the track as exported (its
    // points' keys are the import's second, which differs between two imports; so do the times
    // of points a file gave none, dated by their key: those read "clock").
    QList<QByteArray> savedLists()
    {
        const QString w = dir.filePath("w.plist"), r = dir.filePath("r.plist"), t = dir.filePath("t.gpx");
        EXPECT_TRUE(list->save(w));
        EXPECT_TRUE(RoutesModel::routes()->save(r));
        EXPECT_TRUE(TracksModel::tracks()->gpxExportTracks(t));
        QString track = QString::fromUtf8(fileBytes(t));
        static const QRegularExpression time(QStringLiteral("<time>([^<]*)</time>"));
        const QString byClock = QStringLiteral("<time>clock</time>");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (qsizetype at = 0;;) {
            const QRegularExpressionMatch m = time.match(track, at);
            if (!m.hasMatch())
                break;
            const QDateTime t = QDateTime::fromString(m.captured(1), Qt::ISODate);
            const bool clock = t.isValid() && std::abs(t.secsTo(now)) < 86400;
            if (clock)
                track.replace(m.capturedStart(), m.capturedLength(), byClock);
            at = m.capturedStart() + (clock ? byClock.size() : m.capturedLength());
        }
        return QList<QByteArray>{fileBytes(w), fileBytes(r), track.toUtf8()};
    }
    // Every track point a file gave no date is dated by its key (its name), one second on: those
    // dated this year (the files' own dates and the captures' are of earlier years).
    static void expectDatedByKey(const ChartMarkersModel::Markers& points)
    {
        const int year = QDateTime::currentDateTimeUtc().date().year();
        for (const auto& m : points) {
            const auto* t = static_cast<const Track*>(m.get());
            if (t->date().date().year() >= year - 1) {
                EXPECT_EQ(t->date().toSecsSinceEpoch(), t->name().toLongLong() + 1) << t->name().toStdString();
            }
        }
    }
    // The window's open panel chooses `source`.
    void answerOpenPanel(const QString& source)
    {
        WaypointController::Panels panels;
        panels.open = [source](const QString&, const QString&) { return source; };
        c->setPanels(panels);
    }
    void wake()
    {
        c = std::make_unique<Window>(list);
        c->setChartWindow(WaypointController::ChartWindow{nullptr, [] { return true; }, [this] { return centre; }});
        c->awakeFromNib();
    }
    void clear()
    {
        RoutesModel* routes = RoutesModel::routes();
        while (routes->count() > 0)
            routes->remove(0);
        list->ChartMarkersModel::removeAll();
        while (groups->count() > 1)
            groups->remove(1);
        groups->reloadData();
        list->setMatch(QString());
        TracksModel::tracks()->ChartMarkersModel::removeAll();
    }
    std::shared_ptr<Waypoint> add(const QString& name, const QStringList& memberships = {})
    {
        auto w = Waypoint::waypoint();
        w->setName(name);
        w->setPositionOnGPS(QPointF(10.0 + list->count(), 20.0));
        QVariantMap map;
        for (const QString& g : memberships)
            map.insert(g, true);
        w->setGroups(map);
        list->add(w, false);
        return w;
    }
    // Waypoints "W0" .. "W<n-1>", listed.
    void addListed(int n, const QStringList& memberships = {})
    {
        for (int i = 0; i < n; ++i)
            add(QStringLiteral("W%1").arg(i), memberships);
        c->clearSearch();
    }
    // The names the table shows, row by row (what the user sees, not the list behind it).
    QStringList listed() const
    {
        QStringList names;
        const QAbstractItemModel* m = c->waypointTableView()->model();
        for (int row = 0; row < m->rowCount(); ++row)
            names.append(m->index(row, WaypointsTableModel::NameColumn).data(Qt::DisplayRole).toString());
        return names;
    }
    // The user presses a button of the window.
    static void press(QAbstractButton* button)
    {
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The user selects rows first..last (the table's own path, through the selection veto).
    void selectRows(int first, int last)
    {
        QAbstractItemModel* m = c->waypointTableView()->model();
        c->waypointTableView()->selectionModel()->select(QItemSelection(m->index(first, 0), m->index(last, 0)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    int selectedGroupRow() const
    {
        const QModelIndexList rows = c->groupTableView()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.constFirst().row();
    }
    GroupsTableModel* groupsTable() const { return groups->tableModel(); }
    // `n` waypoints "I0" .. "I<n-1>" as an import leaves them, each a member of the import
    // group and every third of "Crew" too; the route "Passage" through I0, every tenth and the
    // last; the table listing them all, both lists saved (neither marked changed).
    std::vector<std::shared_ptr<Waypoint>> addImported(int n)
    {
        clear();
        const std::shared_ptr<Group> crew = groups->createGroup(QStringLiteral("Crew"));
        std::vector<std::shared_ptr<Waypoint>> made;
        for (int i = 0; i < n; ++i) {
            auto w = Waypoint::waypoint();
            w->setName(QStringLiteral("I%1").arg(i));
            w->setDescription(QStringLiteral("buoy %1").arg(i));
            w->setPositionOnGPS(QPointF(-4.0 - i * 1e-4, 50.0 + i * 1e-4));
            list->assignGroup(w.get(), WaypointsModel::AssignRule::importGroup);
            if (i % 3 == 0)
                w->addGroup(*crew);
            made.push_back(w);
        }
        list->addAll(made);
        auto route = Route::route();
        route->setName(QStringLiteral("Passage"));
        for (int i = 0; i < n; ++i) {
            if (i % 10 == 0 || i == n - 1)
                route->addWaypointReference(WaypointReference::withWaypoint(made[std::size_t(i)]));
        }
        RoutesModel::routes()->add(route);
        c->clearSearch();
        savedLists();
        return made;
    }
    // Each route as "name:waypoint,waypoint,...".
    static QStringList routeLegs()
    {
        QStringList legs;
        for (const auto& r : RoutesModel::routes()->routeArray()) {
            QStringList names;
            for (const auto& ref : r->waypointReferenceArray())
                names.append(ref->waypoint()->name());
            legs.append(r->name() + ":" + names.join(','));
        }
        return legs;
    }
    QStringList groupNames() const
    {
        QStringList names;
        for (qsizetype row = 0; row < groups->count(); ++row)
            names.append(groups->group(row)->name());
        return names;
    }
    static bool allFreed(const std::vector<std::weak_ptr<Waypoint>>& waypoints)
    {
        return std::all_of(waypoints.begin(), waypoints.end(), [](const auto& w) { return w.expired(); });
    }
};

// A Delete of this many rows lets go of them on the freeing thread.
const int kManyRows = int(WaypointsFreeing::kOffMainFrom) + 100;
// The folder the quitting child saves its lists in.
const char* const kQuitChildFolder = "MARLIX_WAYPOINT_QUIT_CHILD_FOLDER";

// What a Delete of every row but the first and the last leaves, but for the freeing thread.
std::vector<std::weak_ptr<Waypoint>> inner(std::vector<std::shared_ptr<Waypoint>>& made)
{
    std::vector<std::weak_ptr<Waypoint>> weak(made.begin() + 1, made.end() - 1);
    made.clear(); // the test's references go: the Delete holds the last ones
    return weak;
}

} // namespace

TEST_F(WaypointWindow, NewWithoutAFixGoesAtTheChartCentreOnTopInTheSelectedGroup)
{
    add(QStringLiteral("WP0001"));
    add(QStringLiteral("Other"), {QStringLiteral("Crew")});
    list->createGroupsFromWaypoints();
    c->clearSearch();

    press(c->newButton());
    const auto first = list->waypoint(0);
    EXPECT_EQ(first->name(), "WP0002");
    EXPECT_EQ(first->positionOnGPS(), centre);
    EXPECT_TRUE(first->groups().isEmpty()) << "the all-waypoints row gives no membership";
    EXPECT_EQ(c->selected(), first);
    EXPECT_TRUE(c->waypointWindow()->isVisible());

    c->selectGroup(groups->groupFromName(QStringLiteral("Crew")).get());
    press(c->newButton());
    const auto second = list->waypoint(0);
    EXPECT_EQ(second->name(), "WP0003");
    EXPECT_TRUE(second->hasGroup(QStringLiteral("Crew")));
    EXPECT_EQ(c->selected(), second);
    EXPECT_EQ(listed(), (QStringList{"WP0003", "Other"}));
}

TEST_F(WaypointWindow, DeleteSelectsTheRowBeforeAndNeverTheGoto)
{
    addListed(8);
    selectRows(3, 5);
    press(c->deleteButton());
    EXPECT_EQ(listed(), (QStringList{"W0", "W1", "W2", "W6", "W7"}));
    EXPECT_EQ(c->selected()->name(), "W2");

    selectRows(0, 1);
    press(c->deleteButton());
    EXPECT_EQ(listed(), (QStringList{"W2", "W6", "W7"}));
    EXPECT_EQ(c->selected()->name(), "W2");

    // The goto waypoint stays, the others of the selection go.
    c->plotPosition(QPointF(1.0, 1.0));
    c->selectWaypoint(list->waypointFromName("W6"));
    press(c->gotoButton());
    ASSERT_EQ(c->gotoWaypoint()->name(), "W6");
    selectRows(1, 1);
    EXPECT_FALSE(c->deleteButton()->isEnabled());
    selectRows(0, 0);
    EXPECT_TRUE(c->deleteButton()->isEnabled());
    // The button follows one row of a selection that holds the goto row: the handler's own path.
    selectRows(0, 2);
    c->onWaypointDelete();
    EXPECT_EQ(listed(), QStringList{"W6"});
    EXPECT_EQ(list->count(), 1);
}

TEST_F(WaypointWindow, DeletingASelectionLeavesTheFilesThatDeletingOneByOneLeaves)
{
    // A used twice in one route and in two routes; C, in a route too, is the goto waypoint.
    RoutesModel* routes = RoutesModel::routes();
    const auto build = [&] {
        clear();
        std::map<QString, std::shared_ptr<Waypoint>> w;
        for (const char* name : {"A", "B", "C", "D", "E"})
            w[QLatin1String(name)] = add(QLatin1String(name));
        const auto route = [&](const char* name, std::initializer_list<const char*> points) {
            auto r = Route::route();
            r->setName(QLatin1String(name));
            for (const char* p : points)
                r->addWaypointReference(WaypointReference::withWaypoint(w[QLatin1String(p)]));
            routes->add(r);
        };
        route("Loop", {"A", "B", "A", "D"});
        route("Other", {"A", "C", "E"});
        route("Kept", {"D", "E"});
        c->clearSearch();
        c->plotPosition(QPointF(1.0, 1.0));
        c->selectWaypoint(w[QStringLiteral("C")]);
        c->onWaypointGoto();
        EXPECT_EQ(c->gotoWaypoint(), w[QStringLiteral("C")]);
        savedLists(); // both lists saved: neither marked changed
        return w;
    };

    auto w = build();
    selectRows(0, 2);
    c->onWaypointDelete();
    const bool listChanged = list->changed(), routesChanged = routes->changed();
    const QList<QByteArray> together = savedLists();

    w = build();
    for (const char* name : {"A", "B"})
        list->removeMatch(list->indexOfMatch(w[QLatin1String(name)].get()));
    EXPECT_EQ(list->changed(), listChanged);
    EXPECT_EQ(routes->changed(), routesChanged);
    EXPECT_EQ(savedLists(), together);

    EXPECT_TRUE(listChanged && routesChanged);
    EXPECT_EQ(listed(), (QStringList{"C", "D", "E"}));
    QStringList legs;
    for (const auto& r : routes->routeArray()) {
        QStringList names;
        for (const auto& ref : r->waypointReferenceArray())
            names.append(ref->waypoint()->name());
        legs.append(r->name() + ":" + names.join(','));
    }
    EXPECT_EQ(legs, (QStringList{"Loop:D", "Other:C,E", "Kept:D,E"}));
}

TEST_F(WaypointWindow, DeleteTakesTheRowsSelectedWholeHoweverTheSelectionIsMade)
{
    // The rows the selection model calls selected whole, whatever its ranges: rows, a row made
    // of two ranges of columns, a lone cell (not a whole row), a row taken out again, and
    // ranges that overlap.
    addListed(10);
    QAbstractItemModel* m = c->waypointTableView()->model();
    const int last = WaypointsTableModel::ColumnCount - 1;
    const auto cells = [m](int top, int left, int bottom, int right) {
        return QItemSelection(m->index(top, left), m->index(bottom, right));
    };
    QItemSelectionModel* selection = c->waypointTableView()->selectionModel();
    selection->select(cells(1, 0, 3, last), QItemSelectionModel::ClearAndSelect);
    selection->select(cells(2, 0, 4, last), QItemSelectionModel::Select);
    selection->select(cells(3, 0, 3, last), QItemSelectionModel::Deselect);
    selection->select(cells(6, 0, 6, 3), QItemSelectionModel::Select);
    selection->select(cells(6, 4, 6, last), QItemSelectionModel::Select);
    selection->select(cells(8, WaypointsTableModel::NameColumn, 8, WaypointsTableModel::NameColumn),
                      QItemSelectionModel::Select);
    QStringList whole;
    for (const QModelIndex& row : selection->selectedRows())
        whole.append(list->waypointMatch(row.row())->name());
    ASSERT_FALSE(selection->currentIndex().isValid());
    EXPECT_EQ(c->selected()->name(), whole.constFirst()) << "no current row: the first selectedRows() lists";
    whole.sort();
    ASSERT_EQ(whole, (QStringList{"W1", "W2", "W4", "W6"}));
    qsizetype first = -1, lastRow = -1;
    QStringList chosen;
    for (const auto& w : c->selected(&first, &lastRow))
        chosen.append(w->name());
    EXPECT_EQ(chosen, whole) << "in row order, each once";
    EXPECT_EQ(first, 1);
    EXPECT_EQ(lastRow, 6);

    c->onWaypointDelete();
    EXPECT_EQ(listed(), (QStringList{"W0", "W3", "W5", "W7", "W8", "W9"}));
    EXPECT_EQ(c->selected()->name(), "W0");
}

TEST_F(WaypointWindow, DeleteUnderAUserGroupOnlyEndsTheMembership)
{
    const QString crew = QStringLiteral("Crew");
    add(QStringLiteral("A"), {crew, QStringLiteral("Dive")});
    add(QStringLiteral("B"), {crew});
    add(QStringLiteral("C"), {crew});
    list->createGroupsFromWaypoints();
    c->selectGroup(groups->groupFromName(crew).get());
    ASSERT_EQ(listed(), (QStringList{"A", "B", "C"}));
    list->setChanged(nullptr);
    ASSERT_TRUE(list->save(dir.filePath("before.plist")));

    selectRows(0, 1);
    press(c->deleteButton());
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(listed(), QStringList{"C"});
    EXPECT_FALSE(list->waypointFromName("A")->hasGroup(crew));
    EXPECT_TRUE(list->waypointFromName("A")->hasGroup(QStringLiteral("Dive")));
    EXPECT_TRUE(list->changed());
    EXPECT_EQ(c->selected()->name(), "C");
}

// The deleted waypoints are freed on a thread of their own: the lists, groups, routes and files
// are those a Delete one row at a time leaves, the thread is one the quit path joins, and a
// quit right after the Delete saves the same files and leaves no thread and no waypoint behind.
TEST_F(WaypointWindow, ADeleteOfManyRowsLeavesWhatOneAtATimeLeavesAndAQuitRightAfterLosesNothing)
{
    RoutesModel* routes = RoutesModel::routes();
    auto made = addImported(kManyRows);
    const auto deleted = inner(made);
    selectRows(1, kManyRows - 2);
    c->onWaypointDelete();
    const auto live = ThreadRegistry::shared().liveThreads();
    EXPECT_NE(std::find(live.begin(), live.end(), "Waypoint free"), live.end());
    WaypointsFreeing::finish();
    EXPECT_TRUE(allFreed(deleted));
    const QString last = QStringLiteral("I%1").arg(kManyRows - 1);
    EXPECT_EQ(listed(), (QStringList{"I0", last}));
    EXPECT_EQ(routeLegs(), QStringList{"Passage:I0," + last});
    EXPECT_TRUE(list->waypoint(0)->hasGroup(QStringLiteral("Crew")));
    const bool listChanged = list->changed(), routesChanged = routes->changed();
    const QStringList groupsAfter = groupNames();
    const QList<QByteArray> together = savedLists();

    made = addImported(kManyRows);
    for (int i = 1; i < kManyRows - 1; ++i)
        list->removeMatch(list->indexOfMatch(made[std::size_t(i)].get()));
    EXPECT_TRUE(listChanged && routesChanged);
    EXPECT_EQ(list->changed(), listChanged);
    EXPECT_EQ(routes->changed(), routesChanged);
    EXPECT_EQ(groupNames(), groupsAfter);
    EXPECT_EQ(savedLists(), together);

    // While quitting (the threads joined already) they are freed on the spot.
    made = addImported(kManyRows);
    const auto onTheSpot = inner(made);
    selectRows(1, kManyRows - 2);
    MainQueue::setQuitting(true);
    c->onWaypointDelete();
    const auto quitting = ThreadRegistry::shared().liveThreads();
    MainQueue::setQuitting(false);
    EXPECT_EQ(std::find(quitting.begin(), quitting.end(), "Waypoint free"), quitting.end());
    EXPECT_TRUE(allFreed(onTheSpot));
    EXPECT_EQ(savedLists(), together);

    // The quit path stops every thread: it runs in a child process.
    QTemporaryDir childDir;
    const ProcessResult child = Process::run(
        "/usr/bin/env",
        {QString::fromLatin1(kQuitChildFolder) + "=" + childDir.path(), QCoreApplication::applicationFilePath(),
         "--gtest_filter=WaypointQuitChild.*"},
        {{}, 120000});
    ASSERT_TRUE(child.ok() && child.output.contains("[  PASSED  ] 1 test"))
        << child.output.toStdString() << child.errorOutput.toStdString();
    EXPECT_EQ(fileBytes(childDir.filePath("w.plist")), together[0]);
    EXPECT_EQ(fileBytes(childDir.filePath("r.plist")), together[1]);
}

// Run by the test above in a child process: the Delete, then at once the quit path (the save
// steps, every thread stopped and joined, the exit).
struct WaypointQuitChild : WaypointWindow {};

TEST_F(WaypointQuitChild, DeleteThenQuit)
{
    const QString folder = qEnvironmentVariable(kQuitChildFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of WaypointWindow.ADeleteOfManyRows...";
    auto made = addImported(kManyRows);
    const auto deleted = inner(made);
    std::optional<std::vector<std::string>> atExit;
    Lifecycle::shared().setExitAction([&](int, bool) { atExit = ThreadRegistry::shared().liveThreads(); });
    Lifecycle::shared().addSaveStep(QStringLiteral("lists"), [&] {
        EXPECT_TRUE(list->save(folder + "/w.plist"));
        EXPECT_TRUE(RoutesModel::routes()->save(folder + "/r.plist"));
    });
    selectRows(1, kManyRows - 2);
    c->onWaypointDelete();
    Lifecycle::shared().quit(0);
    ASSERT_TRUE(atExit.has_value());
    EXPECT_TRUE(atExit->empty()) << atExit->front();
    EXPECT_TRUE(allFreed(deleted));
}

TEST_F(WaypointWindow, ASearchThatHidesTheSelectedWaypointUnderAGroupSwitchesToAllWaypoints)
{
    const QString crew = QStringLiteral("Crew");
    add(QStringLiteral("Alpha"), {crew});
    add(QStringLiteral("Bravo"), {crew});
    add(QStringLiteral("Charlie"));
    list->createGroupsFromWaypoints();
    c->selectGroup(groups->groupFromName(crew).get());
    c->selectWaypoint(list->waypointFromName("Bravo"));

    // A search that keeps it keeps the selection.
    c->waypointSearchField()->setText(QStringLiteral("b"));
    EXPECT_EQ(c->selected()->name(), "Bravo");
    EXPECT_EQ(selectedGroupRow(), 1);

    c->waypointSearchField()->setText(QStringLiteral("Al"));
    EXPECT_EQ(selectedGroupRow(), 0);
    EXPECT_TRUE(c->waypointSearchField()->text().isEmpty());
    EXPECT_EQ(listed(), (QStringList{"Alpha", "Bravo", "Charlie"}));
    EXPECT_EQ(c->selected()->name(), "Bravo");
}

// Under all waypoints the search the user types stays, whatever it hides: after an import the
// last waypoint is selected, and every keystroke that hid it used to empty the field.
TEST_F(WaypointWindow, ASearchThatHidesTheSelectedWaypointUnderAllWaypointsStays)
{
    add(QStringLiteral("Alpha"));
    add(QStringLiteral("Bravo"));
    c->clearSearch();
    c->selectWaypoint(list->waypointFromName("Bravo"));
    ASSERT_EQ(selectedGroupRow(), 0);

    c->waypointSearchField()->setText(QStringLiteral("Al"));
    EXPECT_EQ(c->waypointSearchField()->text(), "Al");
    EXPECT_EQ(listed(), QStringList{"Alpha"});
    EXPECT_FALSE(c->selected());
    c->waypointSearchField()->setText(QString());
    EXPECT_EQ(listed(), (QStringList{"Alpha", "Bravo"}));
}

TEST_F(WaypointWindow, LeavingARowNamesItAndTheGotoRowRefusesEdits)
{
    addListed(3);
    auto nameless = list->waypointFromName("W1");
    nameless->setName(QString(""));
    selectRows(1, 1);
    selectRows(2, 2);
    EXPECT_EQ(nameless->name(), "WP0001");
    EXPECT_EQ(c->selected()->name(), "W2");

    c->plotPosition(QPointF(1.0, 1.0));
    press(c->gotoButton());
    QTableView* table = c->waypointTableView();
    table->edit(table->model()->index(2, WaypointsTableModel::NameColumn));
    EXPECT_FALSE(list->editing());
    EXPECT_EQ(c->beeps, 1);

    auto other = list->waypointFromName("W0");
    other->setPositionOnChart(QPointF(5, 5));
    table->edit(table->model()->index(0, WaypointsTableModel::DescriptionColumn));
    EXPECT_TRUE(list->editing());
    EXPECT_FALSE(isKnown(other->positionOnChart())) << "the chart computes the point again";
    EXPECT_EQ(c->beeps, 1);
    press(c->addButton()); // abandons the edit first
    EXPECT_FALSE(list->editing());
}

TEST_F(WaypointWindow, GroupsAreAddedRenamedAndRemoved)
{
    press(c->addButton());
    press(c->addButton());
    ASSERT_EQ(groups->count(), 3);
    EXPECT_EQ(groupsTable()->rowCount(), 3);
    EXPECT_EQ(groups->group(2)->name(), "GP0002");

    auto a = add(QStringLiteral("A"), {QStringLiteral("GP0001")});
    auto b = add(QStringLiteral("B"), {QStringLiteral("GP0001")});
    list->setChanged(nullptr);
    ASSERT_TRUE(list->save(dir.filePath("saved.plist")));
    ASSERT_FALSE(list->changed());

    // Only renamable rows edit; a taken name (typed with a blank) is refused, row order stays.
    EXPECT_FALSE(groupsTable()->flags(groupsTable()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(groupsTable()->setData(groupsTable()->index(2, 0), QStringLiteral("GP0001 ")));
    EXPECT_EQ(refusals, QStringList{"NSGroupAlreadyExists"});
    EXPECT_FALSE(groupsTable()->setData(groupsTable()->index(2, 0), Bundle::localizedString("NSAll")));
    // Blanks only would take the members' membership away.
    EXPECT_FALSE(groupsTable()->setData(groupsTable()->index(1, 0), QStringLiteral("  ")));
    EXPECT_TRUE(a->hasGroup(QStringLiteral("GP0001")));
    EXPECT_TRUE(groupsTable()->setData(groupsTable()->index(1, 0), QStringLiteral("Harbour")));
    EXPECT_EQ(groups->group(1)->name(), "Harbour");
    EXPECT_TRUE(a->hasGroup(QStringLiteral("Harbour")));
    EXPECT_FALSE(a->hasGroup(QStringLiteral("GP0001")));
    EXPECT_TRUE(list->changed());

    // Remove: only the members the table lists leave the group.
    c->selectGroup(groups->group(1).get());
    EXPECT_TRUE(c->removeButton()->isEnabled());
    c->waypointSearchField()->setText(QStringLiteral("A"));
    ASSERT_EQ(listed(), QStringList{"A"});
    press(c->removeButton());
    EXPECT_EQ(groups->count(), 2);
    EXPECT_EQ(groupsTable()->rowCount(), 2);
    EXPECT_FALSE(a->hasGroup(QStringLiteral("Harbour")));
    EXPECT_TRUE(b->hasGroup(QStringLiteral("Harbour"))) << "hidden by the search, it comes back at the next start";
    EXPECT_EQ(selectedGroupRow(), 0);
    EXPECT_FALSE(c->removeButton()->isEnabled());
}

TEST_F(WaypointWindow, WaypointRowsDroppedOnAGroupJoinIt)
{
    add(QStringLiteral("A"));
    add(QStringLiteral("B"));
    add(QStringLiteral("C"));
    groups->createGroup(QStringLiteral("Crew"));
    groups->createGroup(QStringLiteral("Dive"));
    c->clearSearch();
    std::unique_ptr<QMimeData> rows(list->tableModel()->mimeData(
        {list->tableModel()->index(0, 0), list->tableModel()->index(2, 0)}));
    ASSERT_TRUE(rows);
    GroupsTableModel* table = groupsTable();
    list->setChanged(nullptr);
    ASSERT_TRUE(list->save(dir.filePath("saved.plist")));

    struct Case {
        const char* what;
        int row;          // -1: between rows
        int parentRow;    // -1: none
        Qt::DropAction action;
        bool accepted;
    };
    const Case cases[] = {
        {"between rows", 1, -1, Qt::CopyAction, false},
        {"as a move", -1, 2, Qt::MoveAction, false},
        {"on row 0", -1, 0, Qt::CopyAction, true},
    };
    for (const Case& k : cases) {
        const QModelIndex parent = k.parentRow >= 0 ? table->index(k.parentRow, 0) : QModelIndex();
        EXPECT_EQ(table->canDropMimeData(rows.get(), k.action, k.row, 0, parent), k.accepted) << k.what;
        EXPECT_EQ(table->dropMimeData(rows.get(), k.action, k.row, 0, parent), k.accepted) << k.what;
    }
    EXPECT_FALSE(list->changed()) << "nothing joined the all-waypoints group";

    EXPECT_TRUE(table->dropMimeData(rows.get(), Qt::CopyAction, -1, 0, table->index(2, 0)));
    EXPECT_TRUE(list->waypointFromName("A")->hasGroup(QStringLiteral("Dive")));
    EXPECT_FALSE(list->waypointFromName("B")->hasGroup(QStringLiteral("Dive")));
    EXPECT_TRUE(list->waypointFromName("C")->hasGroup(QStringLiteral("Dive")));
    EXPECT_TRUE(list->changed());

    // Names that match nothing are skipped and the drop still counts; data that is no list
    // of names is refused.
    QMimeData stale;
    stale.setData(WaypointsTableModel::mimeType(), R"(["Gone","B"])");
    EXPECT_TRUE(table->dropMimeData(&stale, Qt::CopyAction, -1, 0, table->index(1, 0)));
    EXPECT_TRUE(list->waypointFromName("B")->hasGroup(QStringLiteral("Crew")));
    QMimeData garbage;
    garbage.setData(WaypointsTableModel::mimeType(), "\x01not json");
    EXPECT_FALSE(table->dropMimeData(&garbage, Qt::CopyAction, -1, 0, table->index(1, 0)));
}

TEST_F(WaypointWindow, AGroupDraggedOutIsAGpxFileOfItsWaypoints)
{
    add(QStringLiteral("Alpha"), {QStringLiteral("Crew")});
    add(QStringLiteral("Bravo & Co"));
    add(QStringLiteral("Charlie"), {QStringLiteral("Crew")});
    groups->createGroup(QStringLiteral("Crew"));
    groups->createGroup(QStringLiteral("Empty"));

    std::unique_ptr<QMimeData> data(groupsTable()->mimeData({groupsTable()->index(0, 0)}));
    ASSERT_TRUE(data);
    ASSERT_EQ(data->urls().size(), 1);
    const QString file = data->urls().constFirst().toLocalFile();
    EXPECT_EQ(file, GroupsTableModel::dragFilePath());
    EXPECT_TRUE(file.startsWith(Paths::tempDir()));
    EXPECT_TRUE(data->hasFormat(QStringLiteral("text/uri-list")));
    // A group without waypoints has no file to give: the drag is refused.
    EXPECT_FALSE(groupsTable()->mimeData({groupsTable()->index(2, 0)}));

    const ProcessResult r = Process::run(QStringLiteral("gpsbabel"),
        {QStringLiteral("-i"), QStringLiteral("gpx"), QStringLiteral("-f"), file, QStringLiteral("-o"),
            QStringLiteral("unicsv"), QStringLiteral("-F"), QStringLiteral("-")});
    if (test::peerMissing(r, "gpsbabel"))
        GTEST_SKIP() << "gpsbabel missing";
    ASSERT_TRUE(r.ok()) << r.errorOutput.toStdString();
    const QString text = QString::fromUtf8(r.output);
    for (const char* name : {"Alpha", "Bravo & Co", "Charlie"})
        EXPECT_TRUE(text.contains(QLatin1String(name))) << name << "\n" << text.toStdString();
    EXPECT_EQ(text.trimmed().split('\n').size(), 4) << "a header and three waypoints";
}

TEST_F(WaypointWindow, ImportingTheSameFileTwiceMovesInsteadOfCopying)
{
    const QString source = test::dataPath("gpx/sand_point1.gpx");
    QStringList texts;
    test::ModalAnswerer answerer(okRecording(&texts));
    WaypointController::Panels panels;
    QStringList asked;
    panels.open = [&](const QString& title, const QString& prompt) {
        asked << title << prompt;
        return source;
    };
    c->setPanels(panels);

    c->waypointsImportMenuItem()->trigger();
    ASSERT_TRUE(test::spinUntil([&] { return !texts.isEmpty(); }));
    EXPECT_EQ(asked, (QStringList{Bundle::localizedString("NSImportWaypoints"), Bundle::localizedString("NSImport")}));
    EXPECT_EQ(texts, QStringList{Bundle::localizedString("NSImportComplete")});
    const qsizetype count = list->count();
    ASSERT_EQ(count, 8);
    EXPECT_EQ(groups->selectedGroup()->name(), Bundle::localizedString("NSImported"));
    EXPECT_EQ(list->countMatch(), count);

    // Moved away, then imported again: the same waypoints come back to their places.
    const auto first = list->waypoint(0);
    const QPointF at = first->positionOnGPS();
    first->setPositionOnGPS(QPointF(0.5, 0.5));
    c->waypointsImportMenuItem()->trigger();
    ASSERT_TRUE(test::spinUntil([&] { return texts.size() == 2; }));
    EXPECT_EQ(list->count(), count);
    EXPECT_EQ(first->positionOnGPS(), at);

    // A file that is not whole says so.
    const QString broken = dir.filePath("broken.gpx");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><wpt lat=\"1\" lon=\"2\"><name>X</name></wpt><wpt");
    f.close();
    panels.open = [&](const QString&, const QString&) { return broken; };
    c->setPanels(panels);
    c->onWaypointImport();
    ASSERT_TRUE(test::spinUntil([&] { return texts.size() == 3; }));
    // Once, in the window, with the file and the reason.
    EXPECT_TRUE(texts.last().startsWith(Bundle::localizedString("NSImportIncomplete"))) << texts.last().toStdString();
    EXPECT_TRUE(texts.last().contains("broken.gpx: ")) << texts.last().toStdString();
    EXPECT_TRUE(list->waypointFromName("X")) << "what came before the damage stays";
}

// Waypoints (one unnamed, one named twice, one already in the list), a route whose points are
// waypoints too, and a track in two segments: everything an import hands to the three lists.
QByteArray mixedGpx()
{
    return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\">"
           "<wpt lat=\"47.1\" lon=\"-122.1\"><name>Alpha</name><desc>first</desc><sym>Anchor</sym></wpt>"
           "<wpt lat=\"47.2\" lon=\"-122.2\"></wpt>"
           "<wpt lat=\"47.3\" lon=\"-122.3\"><name>Known</name></wpt>"
           "<wpt lat=\"47.4\" lon=\"-122.4\"><name>Alpha</name><cmt>moved</cmt></wpt>"
           "<rte><name>Out</name><rtept lat=\"47.5\" lon=\"-122.5\"><name>R1</name></rtept>"
           "<rtept lat=\"47.3\" lon=\"-122.3\"><name>Known</name></rtept></rte>"
           "<trk><name>T</name><trkseg><trkpt lat=\"47.6\" lon=\"-122.6\"><time>2020-05-01T10:00:00Z</time>"
           "<course>12.5</course><speed>2</speed></trkpt></trkseg>"
           "<trkseg><trkpt lat=\"47.7\" lon=\"-122.7\"><time>2020-05-01T10:05:00Z</time></trkpt></trkseg></trk>"
           "</gpx>\n";
}

// The same waypoints as KML (a line string before any waypoint a track, the last one a route
// whose first point stands where no waypoint of the file does) and as a CSV file in position
// format 2.
QByteArray mixedKml()
{
    return "<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
           "<Placemark><name>Wake</name><Style><LineStyle><color>ff0000ff</color></LineStyle></Style>"
           "<LineString><coordinates>-122.6,47.6 -122.7,47.7</coordinates></LineString></Placemark>"
           "<Placemark><name>Alpha</name><description>first</description><Style><IconStyle><Icon>"
           "<href>http://example.com/icons/Anchor.png</href></Icon></IconStyle></Style>"
           "<Point><coordinates>-122.1,47.1,0</coordinates></Point></Placemark>"
           "<Placemark><Point><coordinates>-122.2,47.2</coordinates></Point></Placemark>"
           "<Placemark><name>Known</name><Point><coordinates>-122.3,47.3</coordinates></Point></Placemark>"
           "<Placemark><name>Alpha</name><Point><coordinates>-122.4,47.4</coordinates></Point></Placemark>"
           "<Placemark><name>Out</name><LineString><coordinates>-122.5,47.5 -122.3,47.3</coordinates>"
           "</LineString></Placemark>"
           "</Document></kml>\n";
}

QByteArray mixedCsv()
{
    return "Alpha,47.100000N,122.100000W,first\n"
           "Known,47.300000N,122.300000W\n"
           "Alpha,47.400000N,122.400000W,moved\n";
}

// `marks` more waypoints "Mark 1".."Mark n" after the file's own, in the file's format.
QByteArray withMarks(const QByteArray& file, const QString& kind, int marks)
{
    QByteArray more;
    for (int i = 1; i <= marks; ++i) {
        const QByteArray n = QByteArray::number(i), lat = QByteArray::number(10.0 + i * 0.01, 'f', 6);
        if (kind == "gpx")
            more += "<wpt lat=\"" + lat + "\" lon=\"20.5\"><name>Mark " + n + "</name></wpt>";
        else if (kind == "kml")
            more += "<Placemark><name>Mark " + n + "</name><Point><coordinates>20.5," + lat + "</coordinates></Point></Placemark>";
        else
            more += "Mark " + n + "," + lat + "N,020.500000E\n";
    }
    QByteArray out = file;
    if (kind == "csv")
        return out + more;
    // Before the route, so it stays the file's last placemark or element.
    const qsizetype at = kind == "gpx" ? out.indexOf("<rte>") : out.indexOf("<Placemark><name>Out</name>");
    return out.insert(at, more);
}

TEST_F(WaypointWindow, AnImportReadOffTheMainThreadEndsAsOneReadHere)
{
    const marlix::test::ScopedUnits keepUnits;
    UnitsModel::units()->setPositionFormatUnits(2);
    constexpr int kMarks = 300;
    struct Case {
        const char* kind;
        QByteArray bytes;
        qsizetype waypoints, routes, trackPoints;
    };
    const std::vector<Case> cases = {
        {"gpx", mixedGpx(), 4, 1, 2},
        {"kml", mixedKml(), 5, 1, 2},
        {"csv", mixedCsv(), 2, 0, 0},
    };
    // A waypoint the files name, with an icon of its own (a CSV file or a KML route position
    // leaves it), and a route of the name the files give theirs (a KML route takes another).
    const auto listed = [&] {
        clear();
        add(QStringLiteral("Known"))->setIconIndex(5);
        auto out = Route::route();
        out->setName(QStringLiteral("Out"));
        RoutesModel::routes()->add(out);
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        const QString source = dir.filePath(QStringLiteral("mixed.%1").arg(QLatin1String(k.kind)));
        {
            QFile f(source);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(withMarks(k.bytes, QLatin1String(k.kind), kMarks));
        }
        listed();
        ASSERT_TRUE(c->importWaypoints(source));
        const QList<QByteArray> here = savedLists();
        EXPECT_EQ(list->count(), k.waypoints + kMarks);
        EXPECT_EQ(RoutesModel::routes()->count(), 1 + k.routes);
        EXPECT_EQ(TracksModel::tracks()->count(), k.trackPoints);

        listed();
        QStringList texts;
        test::ModalAnswerer answerer(okRecording(&texts));
        answerOpenPanel(source);
        QSignalSpy outlineReloads(RoutesModel::routes(), &RoutesModel::dataReloaded);
        const quint64 revision = list->revision();
        c->waypointsImportMenuItem()->trigger();
        // The read runs on its own thread; the lists change only once its plan is taken in.
        EXPECT_EQ(list->count(), 1);
        EXPECT_EQ(RoutesModel::routes()->count(), 1);
        ASSERT_TRUE(test::spinUntil([&] { return !texts.isEmpty(); }));
        EXPECT_EQ(texts, QStringList{Bundle::localizedString("NSImportComplete")});
        EXPECT_EQ(savedLists(), here);
        EXPECT_FALSE(here[0].isEmpty());
        // Taken in at once: the outline read again for the whole file, not for every waypoint.
        EXPECT_LE(outlineReloads.count(), 4);
        EXPECT_EQ(list->revision(), revision + 1) << "the file's waypoints made off the main thread, appended at once";
    }
}

TEST_F(WaypointWindow, AFileTakenInAfterItsListsChangedEndsAsAnImportMadeThen)
{
    // While the file is read, the user renames the waypoint the file names and adds one under a
    // name the file uses, the track list records points under the names an import would take
    // now, or the user switches to a position format the CSV file's lines are not written in;
    // the import ends as one made on the main thread after those changes.
    const marlix::test::ScopedUnits keepUnits;
    const auto renameAndAdd = [&] {
        const std::shared_ptr<Waypoint> known = list->waypointFromName(QStringLiteral("Known"));
        known->setName(QStringLiteral("Mark 3"));
        list->setChanged(known.get());
        add(QStringLiteral("Alpha"));
    };
    // Points under the keys an import gives from this second on (and a few before).
    const auto capture = [&] {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (qint64 key = now - 10; key < now + 1000; ++key) {
            auto t = Track::track();
            t->set(QDateTime::fromSecsSinceEpoch(1500000000 + key - now, Qt::UTC), QString::number(key),
                   QPointF(1.0, 2.0), -1000, -1000, -1000, -1000, -1000, -1000, -1000, -1000, Qt::red);
            TracksModel::tracks()->ChartMarkersModel::add(t);
        }
    };
    const auto degreesAndMinutes = [] { UnitsModel::units()->setPositionFormatUnits(0); };
    struct Case {
        const char* kind;
        QByteArray bytes;
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"gpx", mixedGpx(), "waypoints", renameAndAdd},
        {"gpx", mixedGpx(), "track points", capture},
        {"kml", mixedKml(), "waypoints", renameAndAdd},
        {"kml", mixedKml(), "track points", capture},
        {"csv", mixedCsv(), "waypoints", renameAndAdd},
        {"csv", mixedCsv(), "position format", degreesAndMinutes},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.kind) + ", " + k.what);
        const QString source = dir.filePath(QStringLiteral("mixed.%1").arg(QLatin1String(k.kind)));
        {
            QFile f(source);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(withMarks(k.bytes, QLatin1String(k.kind), 20));
        }
        QStringList texts;
        test::ModalAnswerer answerer(okRecording(&texts));
        UnitsModel::units()->setPositionFormatUnits(2);
        clear();
        add(QStringLiteral("Known"));
        k.change();
        const bool ok = c->importWaypoints(source);
        const QList<QByteArray> here = savedLists();
        // What the import itself said (a CSV line it could not read); the window adds its own.
        const QStringList said = texts;
        texts.clear();

        UnitsModel::units()->setPositionFormatUnits(2);
        clear();
        add(QStringLiteral("Known"));
        answerOpenPanel(source);
        c->waypointsImportMenuItem()->trigger();
        // What the read thread makes arrives through the event loop, after these.
        k.change();
        const quint64 revision = list->revision();
        ASSERT_TRUE(test::spinUntil([&] { return texts.size() > said.size(); }));
        EXPECT_EQ(texts.mid(0, said.size()), said);
        EXPECT_EQ(texts.last().startsWith(Bundle::localizedString(ok ? "NSImportComplete" : "NSImportIncomplete")), true)
            << texts.last().toStdString();
        EXPECT_EQ(savedLists(), here);
        if (ok) {
            EXPECT_EQ(list->revision(), revision + 1) << "taken in at once";
        }
        QSet<QString> keys;
        for (const auto& m : TracksModel::tracks()->chartMarkerArray())
            keys.insert(m->name());
        EXPECT_EQ(keys.size(), TracksModel::tracks()->count()) << "no two track points share a key";
        expectDatedByKey(TracksModel::tracks()->chartMarkerArray());
    }
}

TEST_F(WaypointWindow, AWindowClosedOrGoneWhileItsFileIsReadLosesNothingAndDoesNotCrash)
{
    const marlix::test::ScopedUnits keepUnits;
    UnitsModel::units()->setPositionFormatUnits(2);
    struct Case {
        const char* kind;
        QByteArray bytes;
        const char* thread;
        qsizetype waypoints, routes, trackPoints;
    };
    const std::vector<Case> cases = {
        {"gpx", mixedGpx(), "GPX read", 4, 1, 2},
        {"kml", mixedKml(), "KML read", 5, 1, 2},
        {"csv", mixedCsv(), "CSV read", 2, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        clear();
        const QString source = dir.filePath(QStringLiteral("mixed.%1").arg(QLatin1String(k.kind)));
        {
            QFile f(source);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(k.bytes);
        }
        QStringList texts;
        test::ModalAnswerer answerer(okRecording(&texts));
        answerOpenPanel(source);

        // Closed: the import still ends in the lists.
        c->onWaypointOpen();
        c->onWaypointImport();
        c->waypointWindow()->close();
        ASSERT_TRUE(test::spinUntil([&] { return !texts.isEmpty(); }));
        EXPECT_EQ(list->count(), k.waypoints);
        EXPECT_EQ(RoutesModel::routes()->count(), k.routes);
        EXPECT_EQ(TracksModel::tracks()->count(), k.trackPoints);

        // Gone (the controller destroyed before the document arrived): nothing is half taken in.
        clear();
        c->onWaypointImport();
        c.reset();
        ASSERT_TRUE(test::spinUntil([&] {
            const auto live = ThreadRegistry::shared().liveThreads();
            return std::find(live.begin(), live.end(), k.thread) == live.end();
        }));
        serveHandedWork();
        EXPECT_EQ(list->count(), 0);
        EXPECT_EQ(RoutesModel::routes()->count(), 0);
        EXPECT_EQ(TracksModel::tracks()->count(), 0);
        EXPECT_EQ(texts.size(), 1);
        wake();

        // A quit while the file is read: the quit saved the lists before, and what arrives after
        // is not taken in (nothing would save it).
        clear();
        answerOpenPanel(source);
        c->onWaypointImport();
        MainQueue::setQuitting(true);
        ASSERT_TRUE(test::spinUntil([&] {
            const auto live = ThreadRegistry::shared().liveThreads();
            return std::find(live.begin(), live.end(), k.thread) == live.end();
        }));
        serveHandedWork();
        MainQueue::setQuitting(false);
        EXPECT_EQ(list->count(), 0);
        EXPECT_EQ(RoutesModel::routes()->count(), 0);
        EXPECT_EQ(TracksModel::tracks()->count(), 0);
        EXPECT_EQ(texts.size(), 1);
    }
}

TEST_F(WaypointWindow, ADamagedFileSaysWhyThroughTheImportItemAsOnTheMainThread)
{
    const marlix::test::ScopedUnits keepUnits;
    UnitsModel::units()->setPositionFormatUnits(2);
    struct Case {
        const char* file;
        QByteArray bytes;
        const char* reason; // text the import's error holds
        qsizetype kept;     // waypoints delivered before the damage
    };
    const std::vector<Case> cases = {
        {"cut.kml",
         "<?xml version=\"1.0\"?>\n<kml><Document><Placemark><name>X</name><Point><coordinates>2,1</coordinates>"
         "</Point></Placemark><Placemark><name>Y",
         "", 1},
        {"garbage.kmz", "this is no zip archive", "", 0},
        {"bad.csv", "X,47.100000N,122.100000W\nBad,north,west\nZ,47.200000N,122.200000W\n", "line 2", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        const QString source = dir.filePath(QLatin1String(k.file));
        {
            QFile f(source);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(k.bytes);
        }
        QStringList texts;
        test::ModalAnswerer answerer(okRecording(&texts));
        clear();
        EXPECT_FALSE(c->importWaypoints(source));
        const QString reason = list->importError();
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_TRUE(reason.contains(QLatin1String(k.reason))) << reason.toStdString();
        EXPECT_EQ(list->count(), k.kept);
        const QList<QByteArray> here = savedLists();
        const QStringList said = texts;
        texts.clear();

        clear();
        answerOpenPanel(source);
        c->waypointsImportMenuItem()->trigger();
        ASSERT_TRUE(test::spinUntil([&] { return texts.size() > said.size(); }));
        EXPECT_EQ(texts.mid(0, said.size()), said) << "a CSV line without a position names it first";
        EXPECT_EQ(texts.last(), ChartMarkersModel::importRefusedMessage(source, reason));
        EXPECT_EQ(savedLists(), here);
    }
}

TEST_F(WaypointWindow, ExportWritesWhatTheTableLists)
{
    add(QStringLiteral("Alpha"));
    add(QStringLiteral("Bravo"));
    add(QStringLiteral("Albatross"));
    c->clearSearch();
    c->waypointSearchField()->setText(QStringLiteral("Al"));
    QStringList texts;
    test::ModalAnswerer answerer(okRecording(&texts));
    QStringList asked;
    const QString out = dir.filePath("Waypoints.gpx");
    WaypointController::Panels panels;
    panels.save = [&](const QString& title, const QString& prompt, const QString& name, const QString& extension) {
        asked << title << prompt << name << extension;
        return out;
    };
    c->setPanels(panels);

    c->waypointsExportGPXMenuItem()->trigger();
    EXPECT_EQ(asked, (QStringList{Bundle::localizedString("NSExportWaypoints"), Bundle::localizedString("NSExport"),
                         "Waypoints", "gpx"}));
    EXPECT_EQ(texts, QStringList{Bundle::localizedString("NSExportComplete")});
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray gpx = f.readAll();
    EXPECT_EQ(gpx.count("<wpt "), 2);
    EXPECT_FALSE(gpx.contains("Bravo"));

    // The sender picks the extension; a path of another kind writes nothing.
    asked.clear();
    c->onWaypointExport(c->waypointsExportGoogleEarthMenuItem());
    c->onWaypointExport(nullptr);
    EXPECT_EQ(asked.at(3), "kml");
    EXPECT_EQ(asked.at(7), "csv");
    EXPECT_FALSE(c->exportWaypoints(dir.filePath("Waypoints.txt")));

    // Nothing listed: the export items are off.
    c->waypointSearchField()->setText(QStringLiteral("zzz"));
    EXPECT_FALSE(c->validateMenuItem(c->waypointsExportGPXMenuItem()));
}

TEST_F(WaypointWindow, TransferNeedsAPortAndAReceiverThatTakesWaypoints)
{
    bool port = true;
    unsigned type = 0;
    c->setGPSSettings({[&] { return port; }, [&] { return type; }});
    const struct {
        bool port;
        unsigned type;
        bool enabled;
    } cases[] = {{true, 0, true}, {true, 1, true}, {true, 2, false}, {true, 3, true}, {true, 4, true},
        {true, 5, false}, {false, 0, false}};
    for (const auto& k : cases) {
        port = k.port;
        type = k.type;
        EXPECT_EQ(c->validateMenuItem(c->waypointsTransferMenuItem()), k.enabled) << k.port << " " << k.type;
    }

    // It clears the search so every waypoint of the group goes.
    add(QStringLiteral("A"));
    add(QStringLiteral("B"));
    c->waypointSearchField()->setText(QStringLiteral("A"));
    QSignalSpy requested(c.get(), &WaypointController::transferRequested);
    c->waypointsTransferMenuItem()->trigger();
    EXPECT_EQ(requested.count(), 1);
    EXPECT_EQ(c->transferWaypointCount(), 2);
}

TEST_F(WaypointWindow, SettingsRoundTrip)
{
    add(QStringLiteral("A"), {QStringLiteral("Crew")});
    list->createGroupsFromWaypoints();
    c->selectGroup(groups->groupFromName(QStringLiteral("Crew")).get());
    c->onWaypointOpen();
    QTableView* table = c->waypointTableView();
    table->setColumnWidth(WaypointsTableModel::NameColumn, 123);
    c->saveSettings();
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("selectedGroup")), "Crew");
    EXPECT_TRUE(OldSettings::boolItem(QStringLiteral("waypointVisible"), false));
    EXPECT_FALSE(OldSettings::hasItem(QStringLiteral("waypointLatitudeEditColumnWidth")));

    c.reset();
    OldSettings::setItem(QStringLiteral("waypointMiniaturized"), QStringLiteral("yes")); // wrong kind: absent
    wake();
    EXPECT_TRUE(c->waypointWindow()->isVisible());
    EXPECT_EQ(selectedGroupRow(), 1);
    EXPECT_EQ(groups->selectedGroup()->name(), "Crew");
    EXPECT_EQ(c->waypointTableView()->columnWidth(WaypointsTableModel::NameColumn), 123);
    EXPECT_FALSE(c->saveButton()->isEnabled());
    EXPECT_TRUE(c->addButton()->isEnabled());
}

// Names show whole at the window's first sight; a width the user left is kept (above).
TEST_F(WaypointWindow, TheNameColumnFitsTheNames)
{
    const QString longName = QStringLiteral("Kahului Harbor entrance range front light");
    add(QStringLiteral("A"));
    add(longName);
    c->clearSearch();
    c->onWaypointOpen();
    QTableView* table = c->waypointTableView();
    ASSERT_TRUE(test::spinUntil([&] {
        return table->columnWidth(WaypointsTableModel::NameColumn) > table->fontMetrics().horizontalAdvance(longName);
    })) << table->columnWidth(WaypointsTableModel::NameColumn);
}

TEST_F(WaypointWindow, ABurstOfDeliveriesUpdatesTheWindowOnceWithTheSameOutcome)
{
    add(QStringLiteral("Known"));
    c->clearSearch();
    QSignalSpy resets(list->tableModel(), &QAbstractItemModel::modelReset);
    for (int i = 0; i < 500; ++i)
        c->createWaypointFromGPS(QStringLiteral("N%1").arg(i), QPointF(1.0, 1.0 + i * 0.001), QString(), false);
    // Delivered twice in one burst, and a name the list had: merged by name, not copied.
    c->createWaypointFromGPS(QStringLiteral("N7"), QPointF(3.0, 3.0), QStringLiteral("again"), false);
    c->createWaypointFromGPS(QStringLiteral(" Known "), QPointF(4.0, 4.0), QString(), false);
    EXPECT_EQ(list->count(), 501);
    EXPECT_EQ(list->waypointFromName("N7")->description(), "again");
    EXPECT_EQ(list->waypointFromName("Known")->positionOnGPS(), QPointF(4.0, 4.0));
    EXPECT_EQ(resets.count(), 0) << "nothing reloaded yet";

    ASSERT_TRUE(test::spinUntil([&] { return resets.count() > 0; }));
    test::runPending();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(list->countMatch(), 501);
    EXPECT_EQ(c->selected()->name(), "N499");
    EXPECT_TRUE(c->waypointWindow()->isVisible());

    // Removed behind the burst's back, a name is made again rather than found stale.
    auto n3 = list->waypointFromName("N3");
    c->createWaypointFromGPS(QStringLiteral("N3"), QPointF(5.0, 5.0), QString(), false);
    list->ChartMarkersModel::remove(list->indexOf(list->waypointFromName("N3").get()));
    EXPECT_NE(c->createWaypointFromGPS(QStringLiteral("N3"), QPointF(6.0, 6.0), QString(), false), n3);
}

TEST(NSTextFieldImageCell, TheImageLeftOfTheTextAndTheWholeFrameWithout)
{
    const QRect frame(10, 20, 100, 18);
    const struct {
        int width;
        QRect image;
        QRect text;
    } cases[] = {
        {18, QRect(12, 20, 18, 17), QRect(32, 20, 78, 18)},
        {0, QRect(), frame},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(NSTextFieldImageCell::imageFrame(frame, k.width), k.image) << k.width;
        EXPECT_EQ(NSTextFieldImageCell::textFrame(frame, k.width), k.text) << k.width;
    }
}

TEST_F(WaypointWindow, TheGroupNameIsEditedRightOfItsFolder)
{
    groups->createGroup(QStringLiteral("Crew"));
    c->onWaypointOpen();
    QTableView* table = c->groupTableView();
    ASSERT_FALSE(groupsTable()->folderImage().isNull()) << "folder.tif needs Qt's TIFF plugin";
    EXPECT_EQ(groupsTable()->folderImage().size(), QSize(18, 18));
    const QModelIndex crew = groupsTable()->index(1, 0);
    table->edit(crew);
    EXPECT_TRUE(groups->editing());
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->geometry().x(), table->visualRect(crew).x() + 18 + 4);
    press(c->addButton()); // abandons the edit
    EXPECT_FALSE(groups->editing());
}

} // namespace waypoint_window_test

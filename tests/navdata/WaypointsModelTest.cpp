// The waypoint list: name lookups and unique names, the search-match list, deleting, the
// waypoints file (read back by Python's plistlib), the icons, and the table as an item model
// (QAbstractItemModelTester, its set-value rules and the rows it drags).

#include "ListFileNotices.h"
#include "navdata/WaypointsModel.h"

#include "navdata/ChartMarkerView.h"
#include "navdata/WaypointChartView.h"
#include "navdata/WaypointIcons.h"
#include "navdata/WaypointsTableModel.h"
#include "platform/Bundle.h"
#include "platform/Process.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPixmap>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace marlix::waypoints_model_test {
namespace {

// Every test builds its waypoints here. The result belongs to no list yet, so a test can also use
// it as a stray one. The coordinates are floats, so a test that reads them back exactly should
// pass values a float holds exactly, such as 45.5.
std::shared_ptr<Waypoint> makeWaypoint(const QString& name, const QString& description = QString(),
                                       float lat = 10.0f, float lon = 20.0f)
{
    auto w = Waypoint::waypoint();
    w->setName(name);
    w->setDescription(description);
    w->setLatitude(lat);
    w->setLongitude(lon);
    return w;
}

// Keeps the order of the array it is given, so the comparisons built on it check the order of the
// rows as well as their contents.
QStringList namesOf(const WaypointsModel::Waypoints& list)
{
    QStringList names;
    for (const auto& w : list)
        names.append(w->name());
    return names;
}

// Reads the list itself by index, where namesOf() is mostly given the match rows. Comparing both
// shows whether a change reached the list, the rows or the two together.
QStringList listNames(const WaypointsModel& model)
{
    QStringList names;
    for (qsizetype i = 0; i < model.count(); ++i)
        names.append(model.waypoint(i)->name());
    return names;
}

// The ASSERT inside returns from this helper alone: after a failed open the calling test runs on,
// with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Wraps ready-made XML and escapes nothing, so the body must already be well formed, as what
// entry() returns is.
QByteArray plist(const QByteArray& dictBody)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + dictBody + "</dict></plist>\n";
}

// The name serves both as the key of the entry and as its "name" value. Coordinates are passed as
// text, so a test decides the exact digits in the file. What is passed as more lands inside the
// entry's own dict; without it the entry has no "show" and no "description".
QByteArray entry(const char* name, const char* lat, const char* lon, const QByteArray& more = {})
{
    return QByteArray("<key>") + name + "</key><dict><key>name</key><string>" + name + "</string><key>latitude</key><real>"
        + lat + "</real><key>longitude</key><real>" + lon + "</real>" + more + "</dict>";
}

// GoogleTest builds a new fixture object for every test, so each one starts with an empty model,
// an empty folder and no recorded refusals.
class WaypointsModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Recording the keys lets a test tell an edit turned down with a message from one that
        // merely changed nothing; both make setData() return false.
        model.setRefusal([this](const QString& key) { refused.append(key); });
    }
    // Appends, so the nth call gives list index n - 1, which the tests count on. The match rows
    // are not searched again by it: a test that wants the new waypoint in a row calls setMatch()
    // afterwards.
    void add(const QString& name, const QString& description = QString())
    {
        model.add(makeWaypoint(name, description), false);
    }

    QTemporaryDir dir;
    WaypointsModel model;
    QStringList refused;
};

// The cases fit one comparison: commas read as blanks on both sides, blanks trimmed at the ends,
// blanks inside left alone. "Quay, East" then holds two blanks inside, so "Quay  East" finds it,
// while "Quay,East" gives a single blank and finds nothing.
TEST_F(WaypointsModelTest, NameLookupFollowsTheNameRule)
{
    add("Harbour North");
    add("WP1");
    add("Pier,");
    add("Quay, East");
    struct Case {
        const char* text;
        const char* found;  // nullptr: none
    };
    // Names keep their commas; a lookup reads a comma as a blank, so a name stored before names
    // kept them ("Harbour North" for "Harbour,North") is found by the file that gave it.
    const Case cases[] = {
        {"  WP1\t", "WP1"},                   // blanks around the text
        {"wp1", nullptr},                     // case counts
        {"Harbour,North", "Harbour North"},
        {" Harbour,North ", "Harbour North"},
        {"Harbour  North", nullptr},
        {"Pier,", "Pier,"},                   // its stored name, as a drag carries it
        {"Pier ", "Pier,"},
        {"Pier", "Pier,"},
        {"Quay, East", "Quay, East"},
        {"Quay  East", "Quay, East"},
        {"Quay,East", nullptr},
    };
    for (const Case& c : cases) {
        const auto w = model.waypointFromName(QString::fromLatin1(c.text));
        if (c.found)
            EXPECT_TRUE(w && w->name() == QLatin1String(c.found)) << c.text;
        else
            EXPECT_FALSE(w) << c.text;
    }
    // A null name must find nothing, even though the list is not empty.
    EXPECT_FALSE(model.waypointFromName(QString()));
}

// The number starts at 1 and a gap is filled before the end is extended: with WP0001 and WP0003
// taken the answer is WP0002, not WP0004.
TEST_F(WaypointsModelTest, UniqueNamesTakeTheFirstFreeNumber)
{
    EXPECT_EQ(model.uniqueName(), "WP0001");
    add("WP0001");
    add("WP0003");
    EXPECT_EQ(model.uniqueName(), "WP0002");

    WaypointsModel full;
    // The number is padded to four digits, so 7 gives "WP0007". After the loop every four-digit
    // number from 0001 on is taken, which is the one state in which uniqueName() has nothing to
    // offer.
    for (int n = 1; n <= 9999; ++n)
        full.ChartMarkersModel::add(makeWaypoint(QStringLiteral("WP%1").arg(n, 4, 10, QLatin1Char('0'))));
    EXPECT_TRUE(full.uniqueName().isNull());  // WP10000 is never tried
    // This waypoint is not in the full list. When no name is free, setUniqueName() must leave the
    // old name standing instead of storing the null one.
    auto w = makeWaypoint("Mine");
    full.setUniqueName(*w);
    EXPECT_EQ(w->name(), "Mine");
}

// The length of the text decides the rule. A single letter is compared with the beginnings of name
// and description, so "a" misses Delta, which merely ends in one; from two letters on a match
// anywhere counts. The matches keep the order of the list.
TEST_F(WaypointsModelTest, SearchRulesWithinTheSelectedGroup)
{
    add("Alpha", "harbour entrance");
    add("Bravo", "anchorage");
    add("Delta", "");
    add("al", "");
    struct Case {
        const char* text;
        QStringList expected;
    };
    const Case cases[] = {
        {"a", {"Alpha", "Bravo", "al"}},               // one letter: beginnings only (Bravo's description)
        {"A", {"Alpha", "Bravo", "al"}},               // case ignored
        {"lt", {"Delta"}},                             // two letters: anywhere in the name
        {"ntr", {"Alpha"}},                            // ... or in the description
        {"   ", {"Alpha", "Bravo", "Delta", "al"}},    // blanks only: every waypoint
        {"alp", {"Alpha"}},
        {"alpha1", {}},                                // longer than the name: no beginning match
        {"z", {}},
    };
    // Each setMatch() searches the whole group afresh and does not narrow the rows left by the
    // case before; otherwise "A" or "lt" would depend on what ran earlier.
    for (const Case& c : cases) {
        model.setMatch(QString::fromLatin1(c.text));
        EXPECT_EQ(namesOf(model.matchArray()), c.expected) << "'" << c.text << "'";
    }
    model.setMatch(QString());
    EXPECT_EQ(model.countMatch(), 4);

    // Only the selected group's waypoints are searched.
    model.waypoint(0)->addGroup(*model.groups()->createGroup("G"));
    // Waypoints 0 and 3 share the group, so the search below has to skip Bravo, which matches "a"
    // through its description but is no member.
    model.waypoint(3)->addGroup(*model.groups()->groupFromName("G"));
    // Row 1 is the new group, as row 0 stands for all waypoints. The search is asked again after
    // the selection changes, and the expected names are those of that second search.
    model.groups()->setSelectedRow(1);
    model.setMatch("a");
    EXPECT_EQ(namesOf(model.matchArray()), QStringList({"Alpha", "al"}));
    // Back on row 0 the whole list is searched: Alpha, Bravo and al make the three.
    model.groups()->setSelectedRow(0);
    model.setMatch("a");
    EXPECT_EQ(model.countMatch(), 3);
}

// The search ignores case as Qt's case-insensitive comparisons do, non-ASCII letters included:
// some fold onto an ASCII letter (the Kelvin sign onto "k", the long s onto "s").
TEST_F(WaypointsModelTest, SearchFoldsCaseBeyondAscii)
{
    add(QStringLiteral("\u212Aelp Rock"));    // Kelvin sign
    add(QStringLiteral("Fjord"), QStringLiteral("\u017Found of Sleat"));  // long s
    add(QStringLiteral("\u00C9cluse"));       // É
    add(QStringLiteral("Mark 12"), QStringLiteral("buoy"));
    struct Case {
        QString text;
        QStringList expected;
    };
    // "k" is a single letter and so must match a beginning: the Kelvin sign folds onto it, while
    // the k inside "Mark 12" does not count. "RK 1" runs across the blank in "Mark 12", and "mark
    // 123" is longer than that name, so a comparison has to stop at its end.
    const Case cases[] = {
        {QStringLiteral("k"), {QStringLiteral("\u212Aelp Rock")}},
        {QStringLiteral("KELP"), {QStringLiteral("\u212Aelp Rock")}},
        {QStringLiteral("SOUND"), {QStringLiteral("Fjord")}},
        {QStringLiteral("f SL"), {QStringLiteral("Fjord")}},               // anywhere in the description
        {QStringLiteral("\u00E9cl"), {QStringLiteral("\u00C9cluse")}},     // a non-ASCII text
        {QStringLiteral("cluse"), {QStringLiteral("\u00C9cluse")}},
        {QStringLiteral("RK 1"), {QStringLiteral("Mark 12")}},
        {QStringLiteral("m"), {QStringLiteral("Mark 12")}},
        {QStringLiteral("mark 123"), {}},
    };
    for (const Case& c : cases) {
        model.setMatch(c.text);
        EXPECT_EQ(namesOf(model.matchArray()), c.expected) << c.text.toStdString();
    }
}

// The table's rows stay on their waypoints while the list changes behind the search: a
// waypoint inserted at the top or a sort moves none, and a waypoint that leaves the list takes
// its row along (the table told, as the model tester checks).
TEST_F(WaypointsModelTest, MatchRowsFollowTheListsChanges)
{
    // Added out of name order, so that the sort below really moves the waypoints under the rows.
    for (const char* name : {"Dock", "Cove", "Bay", "Anchorage", "Creek"})
        add(QString::fromLatin1(name));
    // From here on the tester listens to the table and checks the signals of every change below.
    // In Fatal mode a row inserted or removed without the proper announcement ends the test
    // program at once.
    QAbstractItemModelTester tester(model.tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // One letter, so beginnings count: Cove and Creek are listed and Dock, with its c inside, is
    // not.
    model.setMatch("c");
    const QStringList rows{"Cove", "Creek"};
    ASSERT_EQ(namesOf(model.matchArray()), rows);

    // Cape begins with c as well, yet gets no row: the rows belong to the search made earlier, and
    // adding does not run it again. It goes in at index 0 and pushes every listed waypoint one
    // index down, which rows kept as plain indexes would have to follow.
    model.add(makeWaypoint("Cape"), true);
    EXPECT_EQ(namesOf(model.matchArray()), rows) << "inserted at the top";
    model.sort();
    ASSERT_EQ(listNames(model), QStringList({"Anchorage", "Bay", "Cape", "Cove", "Creek", "Dock"}));
    EXPECT_EQ(namesOf(model.matchArray()), rows) << "sorted";
    EXPECT_EQ(model.indexOfMatch(model.waypointFromName("Creek").get()), 1);
    // In the list but without a row, since it came after the search. Callers of indexOfMatch()
    // must expect kNotFound for a waypoint the list does hold.
    EXPECT_EQ(model.indexOfMatch(model.waypointFromName("Cape").get()), WaypointsModel::kNotFound);

    model.ChartMarkersModel::remove(model.indexOf(model.waypointFromName("Cove").get()));
    EXPECT_EQ(namesOf(model.matchArray()), QStringList({"Creek"})) << "a listed waypoint removed";
    // Index 0 is Anchorage, which has no row. Creek moves from index 3 to 2 and its row must still
    // show it, as the table's own data confirms next.
    model.ChartMarkersModel::remove(0);
    EXPECT_EQ(namesOf(model.matchArray()), QStringList({"Creek"})) << "another one removed";
    EXPECT_EQ(model.tableModel()->data(model.tableModel()->index(0, WaypointsTableModel::NameColumn)), "Creek");

    // Cut takes over Creek's row without a search, because a replacement keeps the place.
    model.ChartMarkersModel::replace(model.indexOf(model.waypointFromName("Creek").get()), makeWaypoint("Cut"));
    EXPECT_EQ(namesOf(model.matchArray()), QStringList({"Cut"})) << "the row shows what took the waypoint's place";

    // The returned test holds the pointer and not a copy of the text. That is enough here, as the
    // names passed are string literals, which live as long as the program.
    const auto named = [](const char* name) {
        return [name](const ChartMarker& m) { return m.name() == QLatin1String(name); };
    };
    model.removeIf(named("Bay"));
    EXPECT_EQ(namesOf(model.matchArray()), QStringList({"Cut"})) << "many removed at once";
    model.removeIf(named("Cut"));
    EXPECT_EQ(model.countMatch(), 0);
    EXPECT_EQ(listNames(model), QStringList({"Cape", "Dock"}));

    // The null text lists both remaining waypoints again, so that removeAll() has rows to take
    // away; the count was already zero before.
    model.setMatch(QString());
    model.removeAll();
    EXPECT_EQ(model.countMatch(), 0);
}

// Row 0 of the search is B, which is index 1 of the list. Taking the row number for a list index
// would delete A.
TEST_F(WaypointsModelTest, RemoveMatchDeletesFromMatchListAndList)
{
    add("A");
    add("B");
    add("C");
    model.setMatch("b");
    ASSERT_EQ(model.countMatch(), 1);
    model.removeMatch(1);  // past the end: ignored
    EXPECT_EQ(model.count(), 3);
    // Saving resets the changed flag, so the flag checked at the end can come from removeMatch()
    // alone.
    model.save(dir.filePath("w.plist"));
    ASSERT_FALSE(model.changed());
    model.removeMatch(0);
    EXPECT_EQ(model.countMatch(), 0);
    EXPECT_EQ(listNames(model), QStringList({"A", "C"}));
    EXPECT_TRUE(model.changed());
}

// Many waypoints deleted at once leave the list, the rows and the file that deleting them one
// by one leaves, however they are asked (in the table's order or not, twice, null, not in the
// list), and the routes hear of each listed one once: together or one by one, as their links
// ask.
TEST_F(WaypointsModelTest, RemoveMatchesLeavesWhatRemovingOneByOneLeaves)
{
    // Both markers lie outside 0 to 5, so one range check in the expected-value loop skips them,
    // and neither can be mistaken for a waypoint's index.
    constexpr int kUnlisted = 9, kNull = -1;
    const struct {
        const char* what;
        const char* search;
        std::vector<int> asked;  // indexes into W0..W5; kUnlisted: a waypoint outside the list
    } cases[] = {
        {"rows in list order", "", {1, 2, 4}},
        {"every row", "", {0, 1, 2, 3, 4, 5}},
        {"out of order, twice and a null", "", {4, kNull, 1, 4}},
        {"one outside the list", "", {0, kUnlisted, 3}},
        {"only one outside the list", "", {kUnlisted}},
        {"rows of a search", "cove", {1, 5}},
    };
    // W0..W5 named so that "cove" lists W1, W3 and W5; nothing changed since.
    const auto build = [](WaypointsModel& list, const char* search) {
        // The waypoints are handed back in index order, so a case can still name W4 after it has
        // left the list and its row is gone.
        std::vector<std::shared_ptr<Waypoint>> made;
        for (int i = 0; i < 6; ++i) {
            // Odd numbers become "Cove W1", "Cove W3" and "Cove W5", even ones "Bay W0" and so on.
            // The number in the name and in the note makes every saved entry different, so a wrong
            // one left in the file shows up in the byte comparison.
            made.push_back(makeWaypoint(QStringLiteral("%1 W%2").arg(i % 2 ? "Cove" : "Bay").arg(i),
                                        QStringLiteral("note %1").arg(i), 10.0f + float(i), 20.0f));
            list.add(made.back(), false);
        }
        list.setMatch(QString::fromLatin1(search));
        return made;
    };
    const auto rows = [](const WaypointsModel& list) { return namesOf(list.matchArray()); };
    // Every case runs with both kinds of route link, since a model may be given the one that hears
    // of all leaving waypoints together or the one that is called for each.
    for (const bool together : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (together ? ", routes asked together" : ", routes asked one by one"));
            WaypointsModel many;
            const auto made = build(many, c.search);
            const QString file = dir.filePath("many.plist");
            ASSERT_TRUE(many.save(file));
            QStringList told;
            const auto outside = makeWaypoint(QStringLiteral("Outside"));
            WaypointsModel::RouteLinks links;
            if (together) {
                // Here the routes are handed a test to ask and no list. Asking it about each of
                // the six waypoints counts one that was requested twice just once, and the stray
                // one must answer false.
                links.removingWaypoints = [&](ChartMarkerView*, const WaypointsModel::LeavingTest& leaving) {
                    // What the test answers for every waypoint there is, and for none.
                    EXPECT_FALSE(leaving(nullptr));
                    for (const auto& w : made) {
                        if (leaving(w.get()))
                            told.append(w->name());
                    }
                    if (leaving(outside.get()))
                        told.append(outside->name());
                    // The answers were gathered in the order of made, not in the order asked. Both
                    // sides are therefore sorted before they are compared.
                    told.sort();
                    return false;
                };
            } else {
                // Called separately for each waypoint, so the names arrive in the order of the
                // calls. They are compared unsorted: for {4, null, 1, 4} the routes must hear of
                // W4 and then W1.
                links.removingWaypoint = [&](ChartMarkerView*, const Waypoint* w) {
                    told.append(w->name());
                    return false;
                };
            }
            many.setRouteLinks(links);
            // Order, repeats and nulls are passed on as the case gives them; sorting out what is
            // really there is left to removeMatches().
            WaypointsModel::Waypoints asked;
            for (const int i : c.asked)
                asked.push_back(i == kNull ? nullptr : i == kUnlisted ? outside : made[std::size_t(i)]);
            many.removeMatches(asked);

            // The yardstick: a second list with equal contents, emptied through removeMatch(). It
            // holds waypoint objects of its own, so the two lists are compared by name and by
            // file, not by pointer.
            WaypointsModel single;
            const auto same = build(single, c.search);
            const QString singleFile = dir.filePath("single.plist");
            ASSERT_TRUE(single.save(singleFile));
            QStringList expectTold;
            for (const int i : c.asked) {
                // The range check skips the null and the stray marker. The lookup in the list
                // skips a repeat: the second 4 finds W4 already gone, so it is expected to be told
                // once.
                if (i < 0 || i >= int(same.size()) || single.indexOf(same[std::size_t(i)].get()) == WaypointsModel::kNotFound)
                    continue;
                expectTold.append(same[std::size_t(i)]->name());
                // The row is looked up anew for every removal because earlier ones shift it: for
                // {1, 2, 4}, W4 stands in row 2 by the time its turn comes.
                single.removeMatch(single.indexOfMatch(same[std::size_t(i)].get()));
            }
            if (together)
                expectTold.sort();
            EXPECT_EQ(told, expectTold);
            EXPECT_EQ(listNames(many), listNames(single));
            EXPECT_EQ(rows(many), rows(single));
            EXPECT_EQ(many.changed(), single.changed());
            // The list was saved before the call, so the flag may be set only if a listed waypoint
            // really went. Asking for nothing but a stray one must leave it clear.
            EXPECT_EQ(many.changed(), !expectTold.isEmpty());
            ASSERT_TRUE(many.save(file));
            ASSERT_TRUE(single.save(singleFile));
            QFile a(file), b(singleFile);
            ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            EXPECT_EQ(a.readAll(), b.readAll());
        }
    }
}

// Rows deleted in list order are met in step with the list's walk; routes that change the list
// while they are told (a waypoint gone, another added) must not stop the walk short.
TEST_F(WaypointsModelTest, RemoveMatchesTakesTheListAsTheRoutesLeftIt)
{
    // Holding the waypoints here keeps C alive after the callback below takes it out of the list,
    // so the pointers asked about stay valid.
    std::vector<std::shared_ptr<Waypoint>> made;
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        made.push_back(makeWaypoint(QLatin1String(name)));
        model.add(made.back(), false);
    }
    model.setMatch(QString());
    WaypointsModel::RouteLinks links;
    links.removingWaypoints = [&](ChartMarkerView*, const WaypointsModel::LeavingTest& leaving) {
        EXPECT_TRUE(leaving(made[1].get()) && leaving(made[2].get()) && leaving(made[3].get()));
        EXPECT_FALSE(leaving(made[0].get()) || leaving(made[4].get()));
        // C, itself among those leaving, goes and a new waypoint comes in at the top. The list
        // then holds five again, as before, so its count alone would not reveal that the routes
        // changed it.
        model.ChartMarkersModel::remove(model.indexOf(made[2].get()));
        model.add(makeWaypoint(QStringLiteral("New")), true);
        return false;
    };
    model.setRouteLinks(links);
    model.removeMatches({made[1], made[2], made[3]});
    // B and D still have to go although their places shifted during the call. New stays, since it
    // was not asked for, and it has no row because it came after the search.
    EXPECT_EQ(listNames(model), (QStringList{"New", "A", "E"}));
    EXPECT_EQ(namesOf(model.matchArray()), (QStringList{"A", "E"}));
    EXPECT_TRUE(model.changed());
}

// The limits themselves are outside the range: latitude 89.99 is kept and 90 dropped, longitude
// -179.99 kept and -180 dropped. Entries left out do not make load() fail. The order WP1, wp2,
// WP10 shows names sorted without regard to case and with their digits read as numbers.
TEST_F(WaypointsModelTest, LoadKeepsValidEntriesSortsByNameAndAppends)
{
    const test::ListFileNotices notices; // the files read here are damaged or out of range on purpose
    const QString file = dir.filePath("MarlixWaypoints.plist");
    writeFile(file, plist(entry("WP10", "1", "2", "<key>show</key><true/><key>description</key><string>ten</string>")
                          + entry("wp2", "89.99", "179.99", "<key>show</key><true/>")
                          + entry("WP1", "-89.99", "-179.99")
                          + entry("North", "90", "0") + entry("West", "0", "-180")
                          + "<key>junk</key><string>not a waypoint</string>"));
    ASSERT_TRUE(model.load(file));
    EXPECT_EQ(listNames(model), QStringList({"WP1", "wp2", "WP10"}));
    EXPECT_FALSE(model.waypoint(0)->show());          // no "show": hidden
    EXPECT_EQ(model.waypoint(0)->description(), "");  // no "description": empty
    EXPECT_FALSE(model.waypoint(0)->description().isNull());
    EXPECT_TRUE(model.waypoint(2)->show());
    EXPECT_FALSE(model.changed());
    EXPECT_EQ(model.countMatch(), 0);  // loading leaves the match list alone

    // Nothing is merged by name: the same three entries come in again and make six, so a caller
    // that wants a fresh list has to empty it first.
    ASSERT_TRUE(model.load(file));  // a second load appends
    EXPECT_EQ(model.count(), 6);
}

TEST_F(WaypointsModelTest, SavedFileReadsBackInPythonWithThePropertyListTypes)
{
    // The blanks around name and description must be gone in the file while the comma stays. Both
    // coordinates are exact in binary, so they survive the way from float to the file's decimal
    // text and back without rounding.
    auto w = makeWaypoint("  Harbour,North ", "  visitors' berth  ", 45.5f, -122.25f);
    w->setIconIndex(17);
    w->setShow(false);
    // These groups are plain objects outside the model's group list. The waypoint keeps the
    // membership by name, and that name is what the file and the reader below show.
    Group a, b;
    a.setName("Cruise 2024");
    b.setName("Fuel");
    w->addGroup(a);
    w->addGroup(b);
    model.add(w, false);
    // The list now holds two waypoints, but a single key is expected in the file, because the
    // entries are keyed by name.
    model.add(Waypoint::waypoint(), false);  // no name: not written
    const QString file = dir.filePath("MarlixWaypoints.plist");
    ASSERT_TRUE(model.save(file));
    EXPECT_FALSE(model.changed());

    // Each field comes out as a pair of type name and value. The values alone would not tell
    // enough: a coordinate written as text or a flag written as a number has to show up as a wrong
    // type.
    const char* script =
        "import json, plistlib, sys\n"
        "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
        "out = {k: {f: [type(v).__name__, v] for f, v in e.items()} for k, e in d.items()}\n"
        "print(json.dumps(out, sort_keys=True))\n";
    const ProcessResult r = Process::run(test::python3(), {"-c", script, file});
    // Without Python the test is skipped on a developer's machine. Where CI is "true" a failure is
    // recorded first, so the check cannot drop out there unnoticed; ADD_FAILURE does not return,
    // so the skip still ends the test.
    if (!r.started) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            ADD_FAILURE() << "python3 missing";
        GTEST_SKIP() << "python3 missing";
    }
    ASSERT_EQ(r.exitCode, 0) << r.errorOutput.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(r.output).object();
    ASSERT_EQ(root.keys(), QStringList({"Harbour,North"}));
    const QJsonObject e = root.value("Harbour,North").toObject();
    // Index 0 of the result is the Python type name, index 1 the value.
    auto field = [&](const char* key) { return e.value(QLatin1String(key)).toArray(); };
    EXPECT_EQ(e.keys(), QStringList({"description", "groups", "icon", "latitude", "longitude", "name", "show"}));
    EXPECT_EQ(field("name")[0].toString(), "str");
    EXPECT_EQ(field("name")[1].toString(), "Harbour,North");
    EXPECT_EQ(field("latitude")[0].toString(), "float");
    EXPECT_DOUBLE_EQ(field("latitude")[1].toDouble(), 45.5);
    EXPECT_EQ(field("longitude")[0].toString(), "float");
    EXPECT_DOUBLE_EQ(field("longitude")[1].toDouble(), -122.25);
    EXPECT_EQ(field("icon")[0].toString(), "int");
    EXPECT_EQ(field("icon")[1].toInt(), 17);
    EXPECT_EQ(field("description")[0].toString(), "str");
    EXPECT_EQ(field("description")[1].toString(), "visitors' berth");
    EXPECT_EQ(field("show")[0].toString(), "bool");
    EXPECT_FALSE(field("show")[1].toBool());
    EXPECT_EQ(field("groups")[0].toString(), "dict");
    const QJsonObject groups = field("groups")[1].toObject();
    EXPECT_EQ(groups.keys(), QStringList({"Cruise 2024", "Fuel"}));
    EXPECT_EQ(groups.value("Fuel"), QJsonValue(true));

    // And our own reader takes it back whole.
    WaypointsModel again;
    ASSERT_TRUE(again.load(file));
    ASSERT_EQ(again.count(), 1);
    const auto back = again.waypoint(0);
    EXPECT_EQ(back->name(), "Harbour,North");
    EXPECT_EQ(back->latitude(), 45.5f);
    EXPECT_EQ(back->iconIndex(), 17);
    EXPECT_FALSE(back->show());
    EXPECT_EQ(back->allGroups(), "Cruise 2024, Fuel");
}

TEST_F(WaypointsModelTest, DamagedWaypointsFileIsKeptAsideBeforeASave)
{
    const test::ListFileNotices notices; // the files read here are damaged or out of range on purpose
    const QString file = dir.filePath("MarlixWaypoints.plist");
    // The first 90 bytes end inside the entry, right after "<key" of its first field. Nothing is
    // closed, so the file cannot be parsed as a property list.
    const QByteArray damaged = plist(entry("WP1", "1", "2")).left(90);
    writeFile(file, damaged);
    EXPECT_FALSE(model.load(file));
    // The new waypoint makes the save write something different, so the bytes compared below
    // cannot come from the file just saved.
    add("New");
    ASSERT_TRUE(model.save(file));
    QFile aside(file + ".unreadable");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), damaged);
}

// NaN stands for a missing distance. It compares false with every number, so a plain "less than"
// would give a sort no consistent order; the NaN has to be handled on its own to end up last.
TEST_F(WaypointsModelTest, SortedByDistanceKeepsTheListAndPutsMissingFiguresLast)
{
    add("far");
    add("none");
    add("near");
    add("mid");
    model.waypoint(0)->setDistanceFromPosition(30.0f);
    model.waypoint(1)->setDistanceFromPosition(std::numeric_limits<float>::quiet_NaN());
    model.waypoint(2)->setDistanceFromPosition(1.0f);
    model.waypoint(3)->setDistanceFromPosition(5.0f);
    EXPECT_EQ(namesOf(model.sortedByDistanceFromPosition()), QStringList({"near", "mid", "far", "none"}));
    // The sorted order is a separate result. The list keeps its own order, so indexes held
    // elsewhere still point at the same waypoints.
    EXPECT_EQ(listNames(model), QStringList({"far", "none", "near", "mid"}));
}

TEST_F(WaypointsModelTest, IconsLoadByFileNameAndAreFoundByName)
{
    // The lookup needs the exact name, capitals included. An unknown name gives 0, which is an
    // ordinary index, so a caller cannot tell from it that the name was not found.
    EXPECT_EQ(WaypointsModel::iconIndex("TIDESTATION"), 62);
    EXPECT_EQ(WaypointsModel::iconIndex("ROCKAWASH"), 60);
    EXPECT_EQ(WaypointsModel::iconIndex("tidestation"), 0);
    EXPECT_EQ(WaypointsModel::iconIndex("NOSUCH"), 0);
    EXPECT_TRUE(model.iconImage(70).isNull());
    EXPECT_TRUE(model.iconImage(-1).isNull());
    EXPECT_EQ(WaypointsModel::iconLabel(62), "Tide station");
    // Every entry has its image (the TIFF ones through Qt's TIFF plugin), drawn with
    // transparency; no two icons but the blank one look alike.
    QSet<QByteArray> seen;
    for (const WaypointIconEntry& e : WaypointIcons::entries()) {
        const QImage image = model.iconImage(e.index);
        ASSERT_FALSE(image.isNull()) << e.fileName;
        EXPECT_EQ(image.size(), QSize(32, 32)) << e.fileName;
        EXPECT_TRUE(image.hasAlphaChannel()) << e.fileName;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << e.fileName;
        // The images come from different file formats, so they are brought to one pixel layout
        // before their bytes are compared. At 32 by 32 with four bytes a pixel the rows need no
        // padding, and equal pictures give equal bytes.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        // This constructor copies the pixels, so what is stored in the set outlives the image of
        // this round.
        const QByteArray bits(reinterpret_cast<const char*>(argb.constBits()), argb.sizeInBytes());
        EXPECT_FALSE(seen.contains(bits)) << e.fileName << " looks like another icon";
        seen.insert(bits);
        EXPECT_NE(WaypointsModel::iconLabel(e.index), QString::fromLatin1(e.labelKey)) << e.labelKey << " has no text";
    }
    EXPECT_FALSE(QImage(Bundle::pathForResource(WaypointIcons::folderFileName(), QString(),
                                                WaypointIcons::subdirectory())).isNull());
}

// A chart view that records the waypoints it is asked to redraw.
class RecordingView : public ChartMarkerView, public WaypointChartView {
public:
    // A null waypoint is the request to redraw all of them and is recorded as "<all>", which keeps
    // it apart from a waypoint's name. The rectangle is a fixed one, different from the empty
    // QRectF a view without waypoint drawing leads to.
    QRectF setNeedsDisplayForWaypoint(const Waypoint* waypoint) override
    {
        redrawn.append(waypoint ? waypoint->name() : QStringLiteral("<all>"));
        return QRectF(1, 2, 3, 4);
    }
    void setNeedsDisplayForCrossTrack() override { ++crossTrack; }
    QStringList redrawn;
    int crossTrack = 0;
};

TEST_F(WaypointsModelTest, SetChangedRedrawsOnTheChartViewThatAnswers)
{
    ChartMarkerView plain;
    model.setView(&plain);
    add("A");  // a view without waypoint drawing: nothing asked, nothing breaks
    EXPECT_EQ(model.setNeedsDisplayForWaypoint(model.waypoint(0).get()), QRectF());

    RecordingView view;
    model.setView(&view);
    add("B");
    // Null marks the whole list as changed, which the view must see as a request for everything
    // after the one for B.
    model.setChanged(nullptr);
    EXPECT_EQ(view.redrawn, QStringList({"B", "<all>"}));
    model.setNeedsDisplayForCrossTrack();
    EXPECT_EQ(view.crossTrack, 1);
    EXPECT_TRUE(model.changed());
    // The view is a local and is destroyed before the fixture's model, so the model must let go of
    // it here or it would keep a pointer to a dead object.
    model.setView(nullptr);
}

// Adds four waypoints and a table showing all of them, with row n on list index n.
class WaypointsTableTest : public WaypointsModelTest {
protected:
    void SetUp() override
    {
        // The base part has to run first: it installs the recorder that the refusal checks below
        // read.
        WaypointsModelTest::SetUp();
        add("Alpha", "first");
        add("X Y");
        add("WP0003");
        add("Delta");
        // Adding alone gives the table no rows; this search for everything does.
        model.setMatch(QString());
        table = model.tableModel();
    }
    // An index is good for the rows as they stand. After rows are added or removed, ask for a new
    // one.
    QModelIndex cell(int row, int column) const { return table->index(row, column); }

    WaypointsTableModel* table = nullptr;
};

TEST_F(WaypointsTableTest, PassesTheItemModelTesterThroughEdits)
{
    QAbstractItemModelTester tester(table, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->columnCount(), 9);
    // Narrowing to the names and descriptions with "a" and widening again makes rows go and come
    // while the tester watches.
    model.setMatch("a");
    model.setMatch(QString());
    ASSERT_TRUE(table->setData(cell(0, WaypointsTableModel::NameColumn), "Alpha 2"));
    ASSERT_TRUE(table->setData(cell(1, WaypointsTableModel::ShowColumn), Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(table->setData(cell(2, WaypointsTableModel::IconColumn), 62));
    // Delta's row. The reload after it must neither bring the waypoint back nor count it twice:
    // three rows remain.
    model.removeMatch(3);
    model.reloadData();
    EXPECT_EQ(table->rowCount(), 3);
}

TEST_F(WaypointsTableTest, ColumnsCarryIdentifiersWidthsAndValues)
{
    const char* identifiers[] = {"waypointShow", "waypointName", "waypointIcon", "waypointLatitude",
                                 "waypointLatitudeEdit", "waypointLongitude", "waypointLongitudeEdit",
                                 "waypointDescription", "waypointGroups"};
    // In column order, like the identifiers above; a column moved or added has to change both
    // arrays and the count in the loop.
    const int widths[] = {32, 56, 156, 84, 24, 94, 24, 160, 160};
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(table->headerData(c, Qt::Horizontal, WaypointsTableModel::ColumnIdentifierRole).toString(),
                  identifiers[c]);
        EXPECT_EQ(table->headerData(c, Qt::Horizontal, WaypointsTableModel::ColumnWidthRole).toInt(), widths[c]);
    }
    EXPECT_EQ(table->headerData(2, Qt::Horizontal, WaypointsTableModel::ColumnMinimumWidthRole).toInt(), 54);
    EXPECT_EQ(table->headerData(1, Qt::Horizontal).toString(), "Name");
    model.waypoint(0)->setIconIndex(17);
    EXPECT_EQ(cell(0, WaypointsTableModel::IconColumn).data().toString(), "Anchorage");
    // The icon files are 32 by 32, while the cell shows them at half that size.
    EXPECT_EQ(cell(0, WaypointsTableModel::IconColumn).data(Qt::DecorationRole).value<QPixmap>().size(), QSize(16, 16));
    EXPECT_EQ(cell(0, WaypointsTableModel::LatitudeEditColumn).data().toString(), "...");
    EXPECT_FALSE(cell(0, WaypointsTableModel::LatitudeColumn).data().toString().isEmpty());
    EXPECT_EQ(cell(0, WaypointsTableModel::DescriptionColumn).data().toString(), "first");
}

TEST_F(WaypointsTableTest, NameColumnRefusesNamesThatExistAsStored)
{
    const QModelIndex name = cell(0, WaypointsTableModel::NameColumn);
    struct Case {
        const char* typed;
        bool accepted;
        const char* stored;
    };
    const Case cases[] = {
        {"WP0003", false, "Alpha"},   // another waypoint's name
        {" WP0003 ", false, "Alpha"}, // ... typed with blanks
        {"X,Y", false, "Alpha"},      // read as "X Y", which exists
        {"Alpha", false, "Alpha"},    // unchanged: nothing happens, nothing refused
        {"Al,pha", true, "Al,pha"},   // the comma stays
    };
    // All cases edit the same row one after the other, so a refused name must leave "Alpha" in
    // place for the next. The accepted one stands last because it changes what the row holds.
    for (const Case& c : cases) {
        refused.clear();
        EXPECT_EQ(table->setData(name, QString::fromLatin1(c.typed)), c.accepted) << c.typed;
        EXPECT_EQ(model.waypoint(0)->name(), c.stored) << c.typed;
        // Three outcomes are told apart: accepted, refused with a message, and unchanged, where
        // setData() returns false too but no key may be recorded.
        const bool wasRefused = !c.accepted && QLatin1String(c.typed) != QLatin1String("Alpha");
        EXPECT_EQ(refused, wasRefused ? QStringList({"NSWaypointAlreadyExists"}) : QStringList()) << c.typed;
    }
    EXPECT_TRUE(model.changed());

    // "Pier," is read as "Pier": typing "Pier" names the same waypoint, no refusal.
    add("Pier,");
    model.setMatch(QString());
    refused.clear();
    // The lookup for "Pier" finds the waypoint being edited itself. That is no clash with another
    // one, so the name stays "Pier," without a message.
    EXPECT_FALSE(table->setData(cell(4, WaypointsTableModel::NameColumn), "Pier"));
    EXPECT_TRUE(refused.isEmpty());
}

TEST_F(WaypointsTableTest, ShowColumnInvertsWhateverTheValueAndEditColumnsAskForTheEntry)
{
    const QModelIndex show = cell(1, WaypointsTableModel::ShowColumn);
    ASSERT_TRUE(model.waypoint(1)->show());
    // The waypoint is already shown and Checked is sent, yet it ends up hidden: the column
    // switches the state and ignores the value. Sending the same value twice therefore does not
    // leave the same result.
    ASSERT_TRUE(table->setData(show, Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(model.waypoint(1)->show());
    EXPECT_EQ(show.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    ASSERT_TRUE(table->setData(show, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(model.waypoint(1)->show());

    EXPECT_FALSE(table->setData(cell(1, WaypointsTableModel::IconColumn), 70));  // outside the table
    EXPECT_EQ(model.waypoint(1)->iconIndex(), 0);

    QSignalSpy spy(&model, &WaypointsModel::positionEditRequested);
    // Editing this column changes no data. It makes the model emit a signal with the waypoint of
    // that row and a number for the coordinate, 1 being the longitude.
    ASSERT_TRUE(table->setData(cell(2, WaypointsTableModel::LongitudeEditColumn), true));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].value<std::shared_ptr<Waypoint>>().get(), model.waypoint(2).get());
    EXPECT_EQ(spy[0][1].toInt(), 1);
}

TEST_F(WaypointsTableTest, ThreeDraggedRowsCarryTheirNamesInRowOrder)
{
    // The cells come in no order and row 0 twice, as a selection across several columns would give
    // them. Rows 0, 2 and 3 remain, so the names are those three from top to bottom.
    const QModelIndexList rows = {cell(3, 1), cell(0, 0), cell(2, 4), cell(0, 3)};
    // mimeData() hands over a new object that the caller must delete.
    std::unique_ptr<QMimeData> data(table->mimeData(rows));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->formats(), QStringList({"WaypointTableViewDataType"}));
    EXPECT_EQ(WaypointsTableModel::namesFromMimeData(data.get()), QStringList({"Alpha", "WP0003", "Delta"}));

    QMimeData bad;
    // Empty bytes, an object, an array of numbers, a cut-off array and bytes that are no UTF-8:
    // each must give no list at all, not an empty or partial one. Setting the format again
    // replaces the bytes of the round before.
    for (const char* bytes : {"", "{\"a\":1}", "[1,2]", "[\"A\",", "\xff\xfe"}) {
        bad.setData("WaypointTableViewDataType", bytes);
        EXPECT_FALSE(WaypointsTableModel::namesFromMimeData(&bad)) << bytes;
    }
    EXPECT_FALSE(WaypointsTableModel::namesFromMimeData(nullptr));
}

} // namespace
} // namespace marlix::waypoints_model_test

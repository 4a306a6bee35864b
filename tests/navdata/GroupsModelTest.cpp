// Waypoint groups: the list with its fixed all-waypoints row, rebuilding from the waypoints'
// memberships, the import group, renaming memberships, and the waypoint controller that loads
// the waypoints file and rebuilds the groups when it is made.

#include "navdata/GroupsModel.h"

#include "navdata/WaypointController.h"
#include "navdata/WaypointsModel.h"
#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace marlix {
namespace {

// Returns the names in row order, the all-waypoints row first, so that one list comparison checks
// order, names and count together.
QStringList rows(const GroupsModel& groups)
{
    QStringList names;
    for (qsizetype r = 0; r < groups.count(); ++r)
        names.append(groups.group(r)->name());
    return names;
}

// The map's keys are the memberships, and a QVariantMap keeps its keys sorted and unique: {"C",
// "B"} is stored as B, C however the caller lists them. All members share one position, so the
// tests tell them apart by name alone.
std::shared_ptr<Waypoint> member(const QString& name, const QStringList& groups)
{
    auto w = Waypoint::waypoint();
    w->setName(name);
    w->setLatitude(1.0f);
    w->setLongitude(2.0f);
    QVariantMap map;
    for (const QString& g : groups)
        map.insert(g, true);
    w->setGroups(map);
    return w;
}

// The fixed row's name as a literal. The first test asserts that the translation agrees with it,
// because the row comparisons in this file are built on it.
const QString kAll = QStringLiteral("All Waypoints");

TEST(GroupsModelTest, RowZeroIsTheAllGroupAndNamesAreUnique)
{
    GroupsModel groups;
    ASSERT_EQ(Bundle::localizedString("NSAll"), kAll);
    EXPECT_EQ(groups.count(), 1);
    EXPECT_TRUE(groups.isAllGroup(groups.group(0).get()));
    EXPECT_FALSE(groups.group(0)->canChangeName());
    EXPECT_FALSE(groups.group(1));
    EXPECT_EQ(groups.selectedGroup(), groups.allGroup());

    const auto gp1 = groups.createGroup();
    const auto gp2 = groups.createGroup();
    EXPECT_EQ(gp1->name(), "GP0001");
    EXPECT_EQ(gp2->name(), "GP0002");
    EXPECT_TRUE(gp1->canChangeName());
    EXPECT_EQ(groups.createGroup(" GP0001 "), gp1);     // found by its trimmed name
    EXPECT_EQ(groups.groupFromName(kAll + "\t"), groups.allGroup());
    // indexOf counts from the first group after the all-waypoints row: gp2 stands in row 2 and has
    // index 1. The all group itself has no index.
    EXPECT_EQ(groups.indexOf(gp2.get()), 1);
    EXPECT_EQ(groups.indexOf(groups.allGroup().get()), GroupsModel::kNotFound);

    groups.remove(0);  // the all-waypoints row stays
    groups.remove(3);  // past the end
    EXPECT_EQ(groups.count(), 3);
    // Row 1 is GP0001. With it gone GP0002 moves up to row 1, and the lowest free number, 1, is
    // handed out again instead of 3.
    groups.remove(1);
    EXPECT_EQ(rows(groups), QStringList({kAll, "GP0002"}));
    EXPECT_EQ(groups.uniqueName(), "GP0001");

    groups.setSelectedRow(1);
    EXPECT_EQ(groups.selectedGroup(), gp2);
    groups.setSelectedRow(7);  // a row that is gone: all waypoints
    EXPECT_EQ(groups.selectedGroup(), groups.allGroup());

    // All of GP0001 .. GP9999 taken: a new group keeps the empty name.
    GroupsModel full;
    // The numbers are padded to four digits, so 1 gives GP0001, the form createGroup uses. A
    // single gap would be found and filled, so the whole range has to be taken.
    for (int n = 1; n <= 9999; ++n) {
        auto g = Group::group();
        g->setName(QStringLiteral("GP%1").arg(n, 4, 10, QLatin1Char('0')));
        full.add(g);
    }
    // isNull is stricter than a comparison with "", which a null string also passes.
    EXPECT_TRUE(full.uniqueName().isNull());
    EXPECT_EQ(full.createGroup()->name(), "");
}

TEST(GroupsModelTest, GroupsAreRebuiltFromMembershipsInNameOrder)
{
    WaypointsModel list;
    list.add(member("W1", {"B", "a"}), false);
    list.add(member("W2", {"C", "B", kAll}), false);  // a membership named like the all group makes none
    list.add(member("W3", {}), false);
    list.createGroupsFromWaypoints();
    // Case is ignored in the order: "a" comes before "B", although by character code "B" (66)
    // precedes "a" (97). B is a membership of two waypoints and still makes one row.
    EXPECT_EQ(rows(*list.groups()), QStringList({kAll, "a", "B", "C"}));
    for (qsizetype r = 1; r < list.groups()->count(); ++r)
        EXPECT_TRUE(list.groups()->group(r)->canChangeName());

    const auto b = list.groups()->groupFromName("B");
    const auto all = list.groups()->allGroup();
    // B holds W1 and W2. The all group counts W3 too, which has no membership at all.
    EXPECT_EQ(list.waypointsForGroup(b.get()).size(), 2u);
    EXPECT_EQ(list.waypointsForGroup(all.get()).size(), 3u);
    EXPECT_FALSE(list.groupHasWaypoint(b.get(), *list.waypoint(2)));
    // W2 keeps its membership named like the all group, even though no second row was made for it.
    // The names come in the sorted order of the map's keys.
    EXPECT_EQ(list.waypoint(1)->allGroups(), kAll + ", B, C");
}

TEST(GroupsModelTest, AssignGroupByRule)
{
    WaypointsModel list;
    auto w = member("W", {});
    list.add(w, false);
    // Adding may leave the list changed; saving it first gives the checks below a list known to be
    // unchanged.
    list.save(QDir::tempPath() + "/marlix-groups-test.plist");
    ASSERT_FALSE(list.changed());

    // No row was selected in this new list, so its selected group is still the all group, which is
    // not something to be a member of. The null waypoint below is likewise passed over without
    // marking a change.
    list.assignGroup(w.get(), WaypointsModel::AssignRule::selectedGroup);  // all selected: nothing
    list.assignGroup(w.get(), WaypointsModel::AssignRule::none);
    list.assignGroup(nullptr, WaypointsModel::AssignRule::importGroup);
    EXPECT_TRUE(w->groups().isEmpty());
    EXPECT_FALSE(list.changed());

    list.assignGroup(w.get(), WaypointsModel::AssignRule::importGroup);
    const auto imported = list.groups()->groupFromName(Bundle::localizedString("NSImported"));
    ASSERT_TRUE(imported);
    EXPECT_FALSE(imported->canChangeName());
    EXPECT_TRUE(w->hasGroup(imported->name()));
    EXPECT_TRUE(list.changed());
    list.assignGroup(w.get(), WaypointsModel::AssignRule::importGroup);  // once only
    // The two rows are the all-waypoints row and the import group; the repeated call found the
    // existing group.
    EXPECT_EQ(list.groups()->count(), 2);

    const auto mine = list.groups()->createGroup("Mine");
    // indexOf leaves out row zero while setSelectedRow counts it, hence the 1 added: "Mine" has
    // index 1 and stands in row 2.
    list.groups()->setSelectedRow(list.groups()->indexOf(mine.get()) + 1);
    list.assignGroup(w.get(), WaypointsModel::AssignRule::selectedGroup);
    EXPECT_TRUE(list.selectedGroupHasWaypoint(*w));
}

TEST(GroupsModelTest, RenamingMovesEveryMembership)
{
    WaypointsModel list;
    list.add(member("W1", {"A", "X"}), false);
    list.add(member("W2", {"A"}), false);
    list.add(member("W3", {"B"}), false);
    list.createGroupsFromWaypoints();
    list.save(QDir::tempPath() + "/marlix-groups-test.plist");
    // The new name is trimmed before it is stored, so "A, X" becomes "Renamed, X" without the
    // blanks. W3 has no membership A and must come through untouched.
    list.renameGroupsInWaypoints("A", "  Renamed ");
    EXPECT_EQ(list.waypoint(0)->allGroups(), "Renamed, X");
    EXPECT_EQ(list.waypoint(1)->allGroups(), "Renamed");
    EXPECT_EQ(list.waypoint(2)->allGroups(), "B");
    EXPECT_TRUE(list.changed());
}

TEST(WaypointControllerTest, LoadsTheWaypointsFileAndRebuildsTheGroupsWhenMade)
{
    const QString file = Paths::libraryDir() + "/Preferences/MarlixWaypoints.plist";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    QVariantMap root;
    // buildDictionary appends the waypoint's entry to the list it is given; the file's root maps
    // each name to that entry. It has to be on disk before the controller is made, since making it
    // starts the read.
    for (const auto& w : {member("WP10", {"B"}), member("wp2", {"a"}), member("WP1", {"C", "a"})}) {
        QVariantList entries;
        w->buildDictionary(entries);
        root.insert(w->name(), entries.first());
    }
    ASSERT_TRUE(PropertyList::writeFile(file, root));

    WaypointsModel* list = WaypointsModel::waypoints();
    ASSERT_EQ(list->count(), 0);
    {
        // The inner scope ends the controller before the shared list is emptied below.
        WaypointController controller;
        // Read off the main thread, taken in from the main queue.
        EXPECT_TRUE(list->reading());
        // The result is taken in only when events are processed, so the test has to run the event
        // loop rather than just wait.
        ASSERT_TRUE(test::spinUntil([&] { return !list->reading(); }));
        QStringList names;
        for (const auto& w : list->matchArray())
            names.append(w->name());
        // Digits compare as numbers and case is ignored: wp2 comes before WP10 because 2 < 10,
        // where plain text order would put WP10 straight after WP1.
        EXPECT_EQ(names, QStringList({"WP1", "wp2", "WP10"}));
        EXPECT_EQ(rows(*list->groups()), QStringList({kAll, "a", "B", "C"}));
        EXPECT_FALSE(list->changed());
    }
    // Leave the shared list as the next test expects it.
    list->removeAll();
    // Row zero cannot be removed, so the loop ends at a count of 1. Removing row 1 moves the next
    // group up into its place.
    while (list->groups()->count() > 1)
        list->groups()->remove(1);
    list->setMatch(QString());
    QFile::remove(file);
}

} // namespace
} // namespace marlix

#include "app/GPSTransferController.h"

#include "../../navinput/devices/DeviceLists.h"
#include "../../navinput/devices/FakeGarminUnit.h"
#include "../../navinput/devices/FakeMagellan.h"
#include "../../navinput/devices/FakeUnit.h"
#include "../../navinput/gps/GPSTestSupport.h"

#include "core/Alert.h"
#include "navdata/TrackController.h"
#include "navdata/TracksModel.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointsModel.h"
#include "navinput/GPSController.h"
#include "navinput/devices/GarminFrame.h"
#include "navinput/devices/GarminRecords.h"
#include "navinput/serial/Serial.h"
#include "platform/NotificationCenter.h"
#include "support/TestBarriers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <functional>
#include <memory>

using namespace marlix;
using marlix::test::FakeGarminUnit;
using marlix::test::FakeMagellan;
using marlix::test::FakeUnit;
using marlix::test::Lists;
using marlix::test::ModalAnswerer;
using marlix::test::waypointAt;

namespace {

QString text(const char* key) { return Alert::localizedStringWithKey(QString::fromLatin1(key)); }

// Runs a panel as a person would: `onPanel` sees the panel once (it may set choices, then
// Transfer is clicked unless it says no), every message box is read and accepted.
struct User {
    QStringList messages;
    int panels = 0;
    std::function<bool(QDialog*)> onPanel;
    ModalAnswerer answerer {[this](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            messages << box->text();
            box->accept();
            return;
        }
        auto* panel = qobject_cast<QDialog*>(w);
        // Once per run of the panel by this user (a controller runs the same panel again).
        const QVariant me = QVariant::fromValue(quintptr(this));
        if (!panel || panel->property("seenBy") == me)
            return;
        panel->setProperty("seenBy", me);
        ++panels;
        if (!onPanel || onPanel(panel)) {
            // Clicked from the panel's own loop: the transfer's outcome message needs the watchdog,
            // which does not run again while this answer is still running.
            for (QPushButton* button : panel->findChildren<QPushButton*>())
                if (button->text() == text("NSTransfer"))
                    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        } else {
            panel->reject();
        }
    }};
};

template <class Controller>
struct PanelRig {
    Lists lists;
    Controller controller;
    unsigned type = 4;
    QString port;
    explicit PanelRig(QString portName) : port(std::move(portName))
    {
        controller.setDelegate(&lists);
        controller.setListReaders(lists.readers());
        controller.setGPSSettings({[this] { return type; }, [this] { return port; }, [] { return QStringLiteral("4800"); }});
    }
};

} // namespace

TEST(TransferPanelsTest, WaypointChoicesFollowTheReceiverTypeAndTheList)
{
    struct Case {
        unsigned type;
        bool listed;
        bool receiveEnabled;
        bool sendEnabled;
        bool receiveChosen;
    };
    const Case cases[] = {
        {0, true, true, true, true},   {1, true, true, true, true},   {2, true, false, true, false},
        {3, false, true, false, true}, {4, true, false, true, false}, {5, false, false, false, false},
    };
    for (const Case& c : cases) {
        PanelRig<WaypointTransferController> rig(QStringLiteral("/nonexistent/tty"));
        rig.type = c.type;
        if (c.listed)
            rig.lists.toSend = {waypointAt("Dock", 10, 10)};
        User user;
        user.onPanel = [&](QDialog*) {
            EXPECT_EQ(rig.controller.receiveButtonCell()->isEnabled(), c.receiveEnabled) << c.type;
            EXPECT_EQ(rig.controller.sendButtonCell()->isEnabled(), c.sendEnabled) << c.type;
            EXPECT_EQ(rig.controller.receiveButtonCell()->isChecked(), c.receiveChosen) << c.type;
            EXPECT_TRUE(rig.controller.statusField()->text().isEmpty());
            return false;
        };
        rig.controller.openTransferPanel();
        EXPECT_EQ(user.panels, 1);
    }
}

TEST(TransferPanelsTest, SiRFHasNoDeviceClassSoTheTransferIsIncompleteWithoutOpeningThePort)
{
    FakeUnit unit([](const std::string&, FakeUnit&) {});
    PanelRig<WaypointTransferController> rig(unit.path());
    rig.type = 2;
    rig.lists.toSend = {waypointAt("Dock", 10, 10)};
    User user;
    rig.controller.openTransferPanel();
    // Only the outcome: no "NSFailConnect", nothing written to the unit.
    EXPECT_EQ(user.messages, QStringList{text("NSTransferIncomplete")});
    EXPECT_TRUE(unit.lines().empty());
    EXPECT_FALSE(rig.controller.transferPanel()->isVisible());
}

TEST(TransferPanelsTest, OtherReceiverGetsGPWPLSentences)
{
    FakeUnit unit([](const std::string&, FakeUnit&) {});
    PanelRig<WaypointTransferController> rig(unit.path());
    rig.type = 4;
    rig.lists.toSend = {waypointAt("Dock", 49.286, -123.1773), waypointAt("Bar", -12.5, -45.25)};
    User user;
    rig.controller.openTransferPanel();
    EXPECT_EQ(user.messages, QStringList{text("NSTransferComplete")});
    EXPECT_TRUE(unit.waitForLine(FakeUnit::sentence("$GPWPL,1230.000,S,04515.000,W,BAR")));
    EXPECT_EQ(unit.linesStarting("$GPWPL").size(), 2u);
    // The fields show the last item and the panel's buttons stayed off after Transfer.
    EXPECT_EQ(rig.controller.statusField()->text(), QStringLiteral("BAR"));
    EXPECT_FALSE(rig.controller.transferButton()->isEnabled());
}

TEST(TransferPanelsTest, RouteNumberComesFromTheStepperAsTwoDigits)
{
    FakeUnit unit([](const std::string&, FakeUnit&) {});
    PanelRig<RouteTransferController> rig(unit.path());
    auto route = Route::route();
    route->setName(QStringLiteral("Out"));
    route->addWaypointReference(WaypointReference::withWaypoint(waypointAt("Dock", 10, 10)));
    route->addWaypointReference(WaypointReference::withWaypoint(waypointAt("Bar", 11, 11)));
    rig.controller.setRoute(route);
    User user;
    user.onPanel = [&](QDialog*) {
        EXPECT_EQ(rig.controller.statusField()->text(), QStringLiteral("Out"));
        EXPECT_EQ(rig.controller.routeNumberField()->text(), QStringLiteral("01"));
        rig.controller.routeNumberStepper()->setValue(7);
        EXPECT_EQ(rig.controller.routeNumberField()->text(), QStringLiteral("07"));
        return true;
    };
    rig.controller.openTransferPanel();
    EXPECT_EQ(user.messages, QStringList{text("NSTransferComplete")});
    EXPECT_TRUE(unit.waitForLine("$GPRTE,1,1,c,07,DOCK,BAR\r\n"));

    // No route: no panel.
    User nobody;
    rig.controller.openTransferPanel();
    EXPECT_EQ(nobody.panels, 0);
    EXPECT_FALSE(rig.controller.isWaitingForPort());
}

TEST(TransferPanelsTest, TrackPanelMarksTheListChangedOnlyAfterAReceivedLog)
{
    FakeMagellan fake({}, {"$PMGNTRK,4807.038,N,01131.000,E,00035,M,120000.00,A,,140709"});
    PanelRig<TrackTransferController> rig(fake.path());
    rig.type = 1;
    int changed = 0;
    rig.controller.setTracksChanged([&] { ++changed; });
    User user;
    rig.controller.openTransferPanel();
    EXPECT_EQ(user.messages, QStringList{text("NSTransferComplete")});
    EXPECT_EQ(rig.lists.tracks.size(), 1u);
    EXPECT_EQ(changed, 1);

    rig.type = 3; // Furuno: no track download
    User again;
    rig.controller.openTransferPanel();
    EXPECT_EQ(again.messages, QStringList{text("NSTransferIncomplete")});
    EXPECT_EQ(changed, 1);

    // The status dates are English whatever the locale, in the program's time zone.
    const QDateTime date(QDate(2009, 7, 14), QTime(8, 15, 30), Qt::LocalTime);
    EXPECT_EQ(TrackTransferController::formatDate(date), QStringLiteral("Jul-14-09 08:15:30"));
}

TEST(TransferPanelsTest, WithTheGPSConnectionOwningThePortThePanelOpensOnlyAfterItClosed)
{
    FakeUnit unit([](const std::string&, FakeUnit&) {});
    test::GPSRig gps({unit.path()});
    gps.gps.onGPSConnect();
    gps.step();
    ASSERT_TRUE(gps.gps.hasConnection());
    ASSERT_EQ(Serial::owner(), &gps.gps);

    PanelRig<WaypointTransferController> rig(unit.path());
    rig.lists.toSend = {waypointAt("Dock", 10, 10)};
    User user;
    rig.controller.openTransferPanel();
    // Asked to let go; the panel waits for the connection to close.
    // The reader turns only when this test steps it: until then the port stays open.
    EXPECT_TRUE(rig.controller.isWaitingForPort());
    test::runPending();
    EXPECT_EQ(user.panels, 0);

    gps.step();
    EXPECT_FALSE(gps.gps.hasConnection());
    ASSERT_TRUE(test::spinUntil([&] { return user.messages.size() == 1; }));
    EXPECT_EQ(user.panels, 1);
    // The port was free for the transfer: no "NSFailConnect", the waypoint went out.
    EXPECT_EQ(user.messages, QStringList{text("NSTransferComplete")});
    EXPECT_TRUE(unit.waitForLine(FakeUnit::sentence("$GPWPL,1000.000,N,01000.000,E,DOCK")));
    EXPECT_FALSE(rig.controller.isWaitingForPort());

    // A later closing does not open it again.
    NotificationCenter::defaultCenter().post(kGPSConnectionClosedNotification);
    test::runPending();
    EXPECT_EQ(user.panels, 1);
}

// Receiver type 0 end to end: the panels make the Garmin device with the program's own list
// readers, the unit (a fake on a pseudo-terminal) gets the real waypoint list and what it sends
// lands in the real lists.
TEST(TransferPanelsTest, GarminUnitThroughTheWaypointPanelBothWays)
{
    test::Pty pty;
    FakeGarminUnit unit(pty, test::marineUnit());
    WaypointsModel list;
    WaypointController waypoints(nullptr, &list);
    for (const auto& w : {waypointAt("Dock", 49.286, -123.1773, "Fuel pontoon"), waypointAt("Bar", -12.5, -45.25)})
        list.add(w, false);
    list.setMatch(QString());
    WaypointTransferController controller;
    controller.setDelegate(&waypoints);
    controller.setListReaders(listReadersFor(nullptr));
    controller.setGPSSettings({[] { return 0u; }, [&] { return pty.path(); }, [] { return QStringLiteral("4800"); }});

    // Send: the list's two waypoints go out as D108 records, the format the unit announced.
    User sending;
    sending.onPanel = [&](QDialog*) {
        controller.sendButtonCell()->setChecked(true);
        return true;
    };
    controller.openTransferPanel();
    EXPECT_EQ(sending.messages, (QStringList{text("NSSlaveMode"), text("NSTransferComplete")}));
    const std::vector<std::string> sent = unit.received(garmin::Pid_Wpt_Data);
    ASSERT_EQ(sent.size(), 2u);
    const auto dock = garmin::readWaypointRecord(garmin::WaypointFormat::d108, sent[0]);
    const auto bar = garmin::readWaypointRecord(garmin::WaypointFormat::d108, sent[1]);
    ASSERT_TRUE(dock && bar);
    EXPECT_EQ(dock->name, "DOCK");
    EXPECT_EQ(dock->comment.substr(0, 12), "FUEL PONTOON");
    EXPECT_NEAR(garmin::degreesFromSemicircles(dock->latitude), 49.286, 1e-5);
    EXPECT_NEAR(garmin::degreesFromSemicircles(dock->longitude), -123.1773, 1e-5);
    EXPECT_EQ(bar->name, "BAR");
    EXPECT_EQ(controller.statusField()->text(), QStringLiteral("Bar"));

    // Receive: the unit's three waypoints join the list beside the two.
    User receiving;
    receiving.onPanel = [&](QDialog*) {
        EXPECT_TRUE(controller.receiveButtonCell()->isChecked());
        return true;
    };
    controller.openTransferPanel();
    EXPECT_EQ(receiving.messages, (QStringList{text("NSSlaveMode"), text("NSTransferComplete")}));
    ASSERT_EQ(list.count(), 5);
    const std::shared_ptr<Waypoint> mooring = list.waypointFromName(QStringLiteral("MOORING-12"));
    ASSERT_TRUE(mooring);
    EXPECT_NEAR(mooring->positionOnGPS().y(), 45.0, 1e-5);
    EXPECT_NEAR(mooring->positionOnGPS().x(), -3.25, 1e-5);
    EXPECT_EQ(mooring->description().trimmed(), QStringLiteral("RED BUOY"));
    ASSERT_TRUE(list.waypointFromName(QStringLiteral("FUEL-D")));
    EXPECT_NEAR(list.waypointFromName(QStringLiteral("FUEL-D"))->positionOnGPS().x(), 24.9876, 1e-5);
    EXPECT_TRUE(list.waypointFromName(QStringLiteral("HARBOUR")));
    EXPECT_TRUE(list.changed());
    EXPECT_EQ(unit.badFrames(), 0);
}

// A unit that sends two waypoints of one name: the list holds one, at the last position sent, and
// the transfer's message names it, as a file's import does.
TEST(TransferPanelsTest, AUnitsWaypointsOfOneNameAreNamedInTheMessage)
{
    test::Pty pty;
    FakeGarminUnit::Script script = test::marineUnit();
    script.waypoints.push_back({35, test::unitD108("HARBOUR", "", -33.9, 151.3)});
    FakeGarminUnit unit(pty, script);
    WaypointsModel list;
    WaypointController waypoints(nullptr, &list);
    WaypointTransferController controller;
    controller.setDelegate(&waypoints);
    controller.setListReaders(listReadersFor(nullptr));
    controller.setGPSSettings({[] { return 0u; }, [&] { return pty.path(); }, [] { return QStringLiteral("4800"); }});
    User receiving;
    controller.openTransferPanel();
    EXPECT_EQ(receiving.messages,
              (QStringList{text("NSSlaveMode"), text("NSTransferComplete") + QStringLiteral("\n\n") +
                                                    text("NSImportMergedByName").arg(QStringLiteral("\u201cHARBOUR\u201d"))}));
    ASSERT_EQ(list.count(), 3);
    EXPECT_NEAR(list.waypointFromName(QStringLiteral("HARBOUR"))->positionOnGPS().y(), -33.9, 1e-5);
    EXPECT_EQ(controller.repeatedNames(), QStringList{QStringLiteral("HARBOUR")});
}

TEST(TransferPanelsTest, GarminTrackLogSkipsThePointWithoutAFixAndKeepsTheRest)
{
    test::Pty pty;
    FakeGarminUnit unit(pty, test::marineUnit());
    TracksModel list;
    TrackController tracks(&list);
    TrackTransferController controller;
    controller.setDelegate(&tracks);
    controller.setListReaders(listReadersFor(&list));
    controller.setGPSSettings({[] { return 0u; }, [&] { return pty.path(); }, [] { return QStringLiteral("4800"); }});
    int changed = 0;
    controller.setTracksChanged([&] {
        ++changed;
        list.setChanged(nullptr);
    });
    ASSERT_FALSE(list.changed());

    User user;
    controller.openTransferPanel();
    EXPECT_EQ(user.messages, (QStringList{text("NSSlaveMode"), text("NSTransferComplete")}));
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(list.changed());
    // Four points in two tracks, the second without a fix: the other three, in date order.
    ASSERT_EQ(list.count(), 3);
    const qint64 unitEpoch = 631065600; // 1989-12-31 in Unix seconds
    const qint64 times[] = {600000000, 600000020, 600000030};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.track(i)->date(), QDateTime::fromSecsSinceEpoch(unitEpoch + times[i], QTimeZone::utc())) << i;
    EXPECT_NEAR(list.track(0)->positionOnGPS().y(), 45.0, 1e-5);
    EXPECT_NEAR(list.track(2)->positionOnGPS().x(), -45.25, 1e-5);
    // The status field showed the last point's date as the panel writes dates.
    EXPECT_EQ(controller.statusField()->text(),
              TrackTransferController::formatDate(QDateTime::fromSecsSinceEpoch(unitEpoch + times[2], QTimeZone::utc())));
}

TEST(TransferPanelsTest, GarminRouteHeaderCarriesTheRouteNameThePanelReads)
{
    test::Pty pty;
    FakeGarminUnit unit(pty, test::marineUnit());
    WaypointsModel list;
    WaypointController waypoints(nullptr, &list);
    RouteTransferController controller;
    controller.setDelegate(&waypoints);
    controller.setListReaders(listReadersFor(nullptr));
    controller.setGPSSettings({[] { return 0u; }, [&] { return pty.path(); }, [] { return QStringLiteral("4800"); }});
    controller.setRoute(test::routeThrough(QStringLiteral("Fuel-diesel"),
                                           {waypointAt("Dock", 10, 10), waypointAt("Bar", 11, 11)}));
    User user;
    user.onPanel = [&](QDialog*) {
        controller.routeNumberStepper()->setValue(7);
        return true;
    };
    controller.openTransferPanel();
    EXPECT_EQ(user.messages, (QStringList{text("NSSlaveMode"), text("NSTransferComplete")}));
    EXPECT_EQ(unit.received(garmin::Pid_Rte_Hdr), std::vector<std::string>{"\x07" "FUEL DIESEL         "});
    EXPECT_EQ(unit.received(garmin::Pid_Rte_Wpt_Data).size(), 2u);
    EXPECT_EQ(unit.received(garmin::Pid_Rte_Link_Data).size(), 1u);
}

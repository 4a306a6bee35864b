#include "app/GPSTransferController.h"

#include "../../navinput/devices/DeviceLists.h"
#include "../../navinput/devices/FakeMagellan.h"
#include "../../navinput/devices/FakeUnit.h"
#include "../../navinput/gps/GPSTestSupport.h"

#include "core/Alert.h"
#include "navinput/GPSController.h"
#include "navinput/serial/Serial.h"
#include "platform/NotificationCenter.h"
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
#include <QTimer>

#include <functional>
#include <memory>

using namespace marlix;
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
    EXPECT_TRUE(rig.controller.isWaitingForPort());
    test::spinFor(100);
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
    test::spinFor(100);
    EXPECT_EQ(user.panels, 1);
}

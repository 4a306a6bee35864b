// The GPS connection around the program's life: the reader's start-up question, the window
// closing, sleep and wake, the scripting commands, and a GPS-unit transfer taking the port.

#include "GPSTestSupport.h"

#include "app/PreferencesController.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QMetaObject>
#include <QWidget>

using namespace marlix;
using namespace marlix::test;
using namespace std::chrono_literals;

TEST(GPSLifecycle, StartUpConnectsOnlyWhenThePreferenceSaysSo)
{
    for (const bool connectAtStartup : { false, true }) {
        Pty pty;
        PreferencesController preferences;
        preferences.connectGPSAtStartupButton()->setChecked(connectAtStartup);
        GPSRig rig({ pty.path() });
        rig.gps.setPreferences(&preferences);
        GPSReader::Pacing pacing = fastPacing();
        pacing.startDelay = 150ms;
        rig.gps.reader().setPacing(pacing);

        const auto start = std::chrono::steady_clock::now();
        rig.gps.startReader();
        if (connectAtStartup) {
            ASSERT_TRUE(spinUntil([&] { return rig.gps.hasConnection(); }));
            EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms); // after the start-up wait
        } else {
            spinFor(500);
            EXPECT_FALSE(rig.gps.hasConnection());
            // Until the user connects.
            rig.gps.onGPSConnect();
            EXPECT_TRUE(spinUntil([&] { return rig.gps.hasConnection(); }));
        }
        rig.gps.stopReader();
    }
}

TEST(GPSLifecycle, ConnectWithoutAPortOpensTheSettings)
{
    GPSRig rig({});
    rig.gps.onGPSConnect();
    EXPECT_EQ(rig.gps.threadCommand(), GPSReader::kNone);
    EXPECT_TRUE(rig.settings.isOpen());
    EXPECT_TRUE(rig.gps.settingsButton()->isChecked());
    EXPECT_TRUE(rig.gps.window()->isVisible());

    // With the TCP/IP client connected there is nothing to set up.
    rig.settings.close();
    GPSLinks links;
    links.tcpClientConnected = [] { return true; };
    rig.gps.setLinks(links);
    rig.gps.onGPSConnect();
    EXPECT_FALSE(rig.settings.isOpen());
}

TEST(GPSLifecycle, WindowSleepWakeAndCommands)
{
    Pty pty;
    PreferencesController preferences;
    preferences.connectGPSAtStartupButton()->setChecked(true);
    preferences.disconnectGPSAtCloseButton()->setChecked(false);
    GPSRig rig({ pty.path() });
    rig.gps.setPreferences(&preferences);

    rig.gps.onConnectCommand();
    rig.step();
    ASSERT_TRUE(rig.gps.hasConnection());
    EXPECT_TRUE(rig.gps.window()->isVisible());

    // Closing the window keeps the connection unless the preference says otherwise.
    rig.gps.window()->close();
    EXPECT_EQ(rig.gps.threadCommand(), GPSReader::kNone);
    preferences.disconnectGPSAtCloseButton()->setChecked(true);
    rig.gps.window()->show();
    rig.gps.window()->close();
    EXPECT_EQ(rig.gps.threadCommand(), GPSReader::kClose);
    rig.step();
    EXPECT_FALSE(rig.gps.hasConnection());

    // Sleep closes, wake reconnects (connect at start-up is on).
    rig.gps.onGPSConnect();
    rig.step();
    ASSERT_TRUE(rig.gps.hasConnection());
    rig.gps.applicationWillSleep(Notification {});
    EXPECT_FALSE(rig.gps.window()->isVisible());
    rig.step();
    EXPECT_FALSE(rig.gps.hasConnection());
    rig.gps.applicationWillWake(Notification {});
    rig.step();
    EXPECT_TRUE(rig.gps.hasConnection());

    rig.gps.onDisconnectCommand();
    rig.step();
    EXPECT_FALSE(rig.gps.hasConnection());
    EXPECT_EQ(rig.closedNotifications, 3);
}

TEST(GPSLifecycle, TransferAsksTheOwnerToReleaseThePort)
{
    Pty pty;
    GPSRig rig({ pty.path() });
    rig.gps.startReader();
    rig.gps.onGPSConnect();
    ASSERT_TRUE(spinUntil([&] { return rig.gps.hasConnection(); }));
    ASSERT_EQ(Serial::owner(), &rig.gps);

    // What a transfer does: ask the owner, wait for the notification, open the port itself.
    int released = 0;
    ObserverToken token = NotificationCenter::defaultCenter().addObserver(kGPSConnectionClosedNotification, nullptr,
        [&](const Notification&) { ++released; });
    ASSERT_TRUE(QMetaObject::invokeMethod(Serial::owner(), "releaseSerial"));
    ASSERT_TRUE(spinUntil([&] { return released == 1; }));
    Serial transfer;
    EXPECT_TRUE(transfer.openPort(pty.path(), 9600, false, false));
    EXPECT_EQ(Serial::owner(), nullptr);
    rig.gps.stopReader();
}

// The Linux sources of the delegate's system events: logind's sleep signal and the scripting
// object on the session bus, both silent without a bus.

#include "core/AppNotifications.h"
#include "app/ScriptingBridge.h"
#include "app/SystemSleepMonitor.h"
#include "platform/NotificationCenter.h"

#include "FoundationFixtures.h"

#include <gtest/gtest.h>

using namespace marlix;
using namespace marlix::test;

TEST(SystemEventsTest, LogindSleepSignalBecomesTheWorkspaceNotifications)
{
    SystemSleepMonitor monitor;
    std::vector<QString> seen;
    auto record = [&](const Notification& n) {
        EXPECT_EQ(n.sender, &monitor);
        seen.push_back(n.name);
    };
    ObserverToken sleepToken = NotificationCenter::defaultCenter().addObserver(kWorkspaceWillSleepNotification, nullptr, record);
    ObserverToken wakeToken = NotificationCenter::defaultCenter().addObserver(kWorkspaceDidWakeNotification, nullptr, record);

    monitor.prepareForSleep(true);
    monitor.prepareForSleep(false);
    EXPECT_EQ(seen, (std::vector<QString>{kWorkspaceWillSleepNotification, kWorkspaceDidWakeNotification}));
}

TEST(SystemEventsTest, ScriptingIsSilentWithoutASessionBus)
{
    RecordingInterface ui;  // the test environment has no session bus
    ScriptingBridge bridge(ui.app.get());
    EXPECT_FALSE(bridge.isRegistered());
    EXPECT_EQ(bridge.keys(), (QStringList{QStringLiteral("gps"), QStringLiteral("instruments"), QStringLiteral("chart"),
                                          QStringLiteral("waypoints")}));
}

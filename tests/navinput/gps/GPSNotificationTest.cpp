// The position broadcast: its 2-s throttle (on a clock of the test's own), its payload, and the
// signal going out and coming back through a private session bus.

#include "navinput/GPSNotification.h"

#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace gps_notification_test {

using namespace marlix;
using namespace std::chrono_literals;

namespace {

// A dbus-daemon of the test's own, so nothing depends on (or disturbs) a desktop session.
struct PrivateBus {
    QProcess daemon;
    std::optional<QDBusConnection> connection;

    PrivateBus()
    {
        const QString program = QStandardPaths::findExecutable("dbus-daemon");
        if (program.isEmpty())
            return;
        daemon.start(program, { "--session", "--nofork", "--print-address" });
        if (!daemon.waitForStarted(5000))
            return;
        QByteArray address;
        test::spinUntil([&] {
            address += daemon.readAllStandardOutput();
            return address.contains('\n');
        }, 5000);
        if (!address.contains('\n'))
            return;
        QDBusConnection c = QDBusConnection::connectToBus(QString::fromUtf8(address.trimmed()), "marlix-test-bus");
        if (c.isConnected())
            connection = c;
    }
    ~PrivateBus()
    {
        GPSNotification::setBus(std::nullopt);
        QDBusConnection::disconnectFromBus("marlix-test-bus");
        daemon.kill();
        daemon.waitForFinished(5000);
    }
};

struct FakeClock {
    std::chrono::steady_clock::time_point now {};
    FakeClock() { GPSNotification::setClock([this] { return now; }); }
    ~FakeClock() { GPSNotification::setClock(nullptr); }
};

bool ci() { return qEnvironmentVariable("CI") == QLatin1String("true"); }

} // namespace

TEST(GPSNotification, PayloadText)
{
    EXPECT_EQ(GPSNotification::payload(QPointF(-70.5, 41.25), 5.2f, 180.0f, -1000.0f),
        "-70.500000 41.250000 5.200000 180.000000 -1000.000000");
}

TEST(GPSNotification, ThrottleAndTheSignalOnTheBus)
{
    PrivateBus bus;
    if (!bus.connection) {
        if (ci())
            FAIL() << "no private dbus-daemon";
        GTEST_SKIP() << "dbus-daemon is not available";
    }
    GPSNotification::setBus(bus.connection);
    GPSNotification::reset();
    FakeClock clock;

    std::vector<QString> received;
    auto observer = GPSNotification::addObserver([&](const QString& payload) { received.push_back(payload); });
    ASSERT_TRUE(observer);

    const QPointF fix(-70.5, 41.25);
    const auto start = clock.now;
    EXPECT_FALSE(GPSNotification::postGPSPosition(fix, 5.2f, 180.0f, -1000.0f)); // the first call starts the clock
    clock.now = start + 1s;
    EXPECT_FALSE(GPSNotification::postGPSPosition(fix, 5.2f, 180.0f, -1000.0f));
    clock.now = start + 2500ms;
    EXPECT_TRUE(GPSNotification::postGPSPosition(fix, 5.2f, 180.0f, -1000.0f));
    clock.now = start + 3s;
    EXPECT_FALSE(GPSNotification::postGPSPosition(fix, 5.2f, 180.0f, -1000.0f));
    // A lost position is never held back.
    EXPECT_TRUE(GPSNotification::postGPSPosition(QPointF(-10000, -10000), -1000.0f, -1000.0f, -1000.0f));

    // A second lost position marks the end: the bus keeps the order of one sender's signals, so
    // once it has come nothing sent before it is still on its way.
    EXPECT_TRUE(GPSNotification::postGPSPosition(QPointF(-10000, -10000), -1000.0f, -1000.0f, -1000.0f));
    const QString lost = "-10000.000000 -10000.000000 -1000.000000 -1000.000000 -1000.000000";
    ASSERT_TRUE(test::spinUntil([&] { return received.size() >= 3; }));
    EXPECT_EQ(received, (std::vector<QString>{"-70.500000 41.250000 5.200000 180.000000 -1000.000000", lost, lost}));
}

TEST(GPSNotification, WithoutABusNothingIsSentAndTheWaitStillRestarts)
{
    GPSNotification::setBus(std::nullopt);
    GPSNotification::reset();
    FakeClock clock;
    EXPECT_EQ(GPSNotification::addObserver([](const QString&) {}), nullptr);
    const auto start = clock.now;
    EXPECT_FALSE(GPSNotification::postGPSPosition(QPointF(1, 2), 0, 0, -1000));
    clock.now = start + 2500ms;
    EXPECT_FALSE(GPSNotification::postGPSPosition(QPointF(1, 2), 0, 0, -1000)); // passes the test, no bus

    // The bus comes back: what is held back now shows whether the call without a bus
    // restarted the wait.
    PrivateBus bus;
    if (!bus.connection) {
        if (ci())
            FAIL() << "no private dbus-daemon";
        GTEST_SKIP() << "dbus-daemon is not available";
    }
    GPSNotification::setBus(bus.connection);
    std::vector<QString> received;
    auto observer = GPSNotification::addObserver([&](const QString& payload) { received.push_back(payload); });
    ASSERT_TRUE(observer);
    clock.now = start + 4s; // 4 s since the first call, 1.5 s since the restart
    EXPECT_FALSE(GPSNotification::postGPSPosition(QPointF(1, 2), 0, 0, -1000));
    clock.now = start + 5s;
    EXPECT_TRUE(GPSNotification::postGPSPosition(QPointF(3, 4), 0, 0, -1000));
    ASSERT_TRUE(test::spinUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].startsWith("3.000000 4.000000")) << received[0].toStdString();
}

} // namespace gps_notification_test

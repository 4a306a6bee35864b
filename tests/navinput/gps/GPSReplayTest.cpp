// A recorded receiver log played into a pseudo-terminal by socat (as a serial GPS would send
// it) reaches the handlers in the order of the log, on the main thread; when socat ends, the
// device vanishes and the connection closes.

#include "GPSTestSupport.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <set>

using namespace marlix;
using namespace marlix::test;

namespace {

// The handler each line of a log should reach, worked out here on its own: lines that begin
// with "$" and whose checksum holds, without the proprietary ones; identifiers of the GPS
// table by name, the rest "unknown".
std::vector<std::string> expectedHandlers(const QByteArray& log)
{
    const std::set<std::string> table { "GGA", "RMC", "GLL", "VTG", "RMB", "BWC", "WPL", "RTE", "BOD", "XTE",
        "GSV", "GSA", "GSS", "APA", "APB", "ZDA" };
    std::vector<std::string> out;
    for (QByteArray line : log.split('\n')) {
        line = line.trimmed();
        const qsizetype star = line.lastIndexOf('*');
        if (!line.startsWith('$') || star < 7 || star + 3 != line.size())
            continue;
        unsigned sum = 0;
        for (qsizetype i = 1; i < star; ++i)
            sum ^= static_cast<unsigned char>(line[i]);
        if (sum != line.mid(star + 1).toUInt(nullptr, 16) || line[1] == 'P')
            continue;
        const std::string id = line.mid(3, 3).toStdString();
        out.push_back(table.count(id) ? id : "unknown");
    }
    return out;
}

} // namespace

TEST(GPSReplay, RecordedLogThroughAPseudoTerminal)
{
    QFile file(dataPath(QStringLiteral("nmea/GPSmap-76S.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    const std::vector<std::string> expected = expectedHandlers(log);
    ASSERT_GT(expected.size(), 100u);

    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty() && qEnvironmentVariable("CI") == QLatin1String("true"))
        FAIL() << "socat is missing";

    LogDevice device(QStringLiteral("marlix-gps-replay"));
    ASSERT_FALSE(device.path().isEmpty());

    GPSRig rig({ device.path() });
    rig.gps.startReader();
    rig.gps.onGPSConnect();
    ASSERT_TRUE(spinUntil([&] { return rig.gps.hasConnection(); }));

    device.send(log);
    ASSERT_TRUE(spinUntilReached([&] { return rig.gps.count(); }, expected.size()))
        << rig.gps.count() << " of " << expected.size();
    // The device has sent the whole log: a line after it would be one the reader made up. The
    // reader reads on while the test looks, so it is looked at again at the end.
    EXPECT_EQ(rig.gps.handlers(), expected);
    for (const RecordingGPS::Call& call : rig.gps.calls())
        ASSERT_TRUE(call.onMainThread) << call.sentence;
    EXPECT_TRUE(rig.monitor().contains(QStringLiteral("$GPRTE,1,1,c,")));

    // The feeder goes away with the device: the reader closes the connection by itself.
    device.hangUp();
    EXPECT_TRUE(spinUntil([&] { return rig.closedNotifications == 1; }));
    EXPECT_FALSE(rig.gps.hasConnection());
    rig.gps.stopReader(); // joined: nothing more can be handed over
    MainQueue::drain();
    EXPECT_EQ(rig.gps.handlers(), expected);
}

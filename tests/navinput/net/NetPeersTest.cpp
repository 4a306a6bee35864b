// The network side against real peers on the loopback: socat plays a log to nmea-replay's
// TCP/IP client (the same fixes as reading the file), gpsd reads our server while a log plays
// into a pseudo-terminal GPS port (the positions gpsdecode finds), and ten socat clients, one
// stalled, take plaka.log through the GPS road.

#include "NetTestSupport.h"
#include "navinput/gps/GPSTestSupport.h"
#include "platform/Process.h"
#include "support/Pty.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace net_peers_test {

using namespace marlix;
using namespace marlix::test;

namespace {

// Whether every named peer is there; a missing one skips the test, or fails it under CI=true.
bool havePeers(std::initializer_list<const char*> names, QString* missing)
{
    for (const char* name : names)
        if (QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty()
            && QStandardPaths::findExecutable(QString::fromLatin1(name), { QStringLiteral("/usr/sbin") }).isEmpty()) {
            *missing = QString::fromLatin1(name);
            return false;
        }
    return true;
}

#define REQUIRE_PEERS(...)                                                                                  \
    do {                                                                                                  \
        QString missing;                                                                                  \
        if (!havePeers({ __VA_ARGS__ }, &missing)) {                                                      \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                                      \
                FAIL() << qPrintable(missing) << " is missing";                                           \
            GTEST_SKIP() << qPrintable(missing) << " is missing";                                         \
        }                                                                                                 \
    } while (false)

QString program(const char* name)
{
    QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    return path.isEmpty() ? QStandardPaths::findExecutable(QString::fromLatin1(name), { QStringLiteral("/usr/sbin") })
                          : path;
}

// Whether something listens on the TCP port (the kernel's table, so that asking takes no
// connection away from a peer that serves only one).
bool listening(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray suffix = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[1].endsWith(suffix) && fields[3] == "0A")
            return true;
    }
    return false;
}

QString replay()
{
    return binaryPath(QStringLiteral("tools/nmea-replay"));
}

struct Killer {
    QProcess& process;
    ~Killer()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// The positions of gpsd's JSON reports, as printed.
std::set<std::string> positions(const QByteArray& json)
{
    static const QRegularExpression tpv(QStringLiteral("\"class\":\"TPV\".*\"lat\":([-0-9.]+),\"lon\":([-0-9.]+)"));
    std::set<std::string> out;
    for (const QByteArray& line : json.split('\n')) {
        const QRegularExpressionMatch m = tpv.match(QString::fromUtf8(line));
        if (m.hasMatch())
            out.insert((m.captured(1) + QLatin1Char(' ') + m.captured(2)).toStdString());
    }
    return out;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(NetPeers, ReplayOverTCPAndUDPEqualsTheFile)
{
    REQUIRE_PEERS("socat");
    ASSERT_TRUE(QFileInfo::exists(replay()));
    // Small enough for the receiver's buffer: nothing here may lose a datagram.
    const QString log = sharedDataPath(QStringLiteral("nmea/gpsd/ublox-zed-f9p-nmea.log"));
    if (log.isEmpty() || !QFileInfo::exists(log))
        GTEST_SKIP() << "ublox-zed-f9p-nmea.log is not there";
    const ProcessResult file = Process::run(replay(), { log }, ProcessOptions { {}, 120000 });
    ASSERT_TRUE(file.ok()) << file.errorOutput.constData();
    ASSERT_GT(file.output.count('\n'), 50);

    // TCP: socat serves the log to the one client that connects, then closes.
    const quint16 tcpPort = freePort();
    QProcess server;
    Killer serverKiller { server };
    server.start(program("socat"),
                 { QStringLiteral("TCP-LISTEN:%1,reuseaddr").arg(tcpPort), QStringLiteral("OPEN:") + log });
    ASSERT_TRUE(spinUntil([&] { return listening(tcpPort); }));
    const ProcessResult tcp = Process::run(replay(), { QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(tcpPort) }, ProcessOptions { {}, 120000 });
    ASSERT_TRUE(tcp.ok()) << tcp.errorOutput.constData();
    EXPECT_EQ(tcp.output, file.output);

    // UDP: socat sends the log in datagrams once the receiver says it listens.
    const quint16 udpPort = freePort();
    QProcess receiver;
    Killer receiverKiller { receiver };
    receiver.start(replay(), { QStringLiteral("--udp"), text(udpPort) });
    QByteArray said;
    ASSERT_TRUE(spinUntil([&] {
        said += receiver.readAllStandardError();
        return said.contains("listening");
    }));
    const ProcessResult sent = Process::run(program("socat"),
        { QStringLiteral("-u"), QStringLiteral("OPEN:") + log, QStringLiteral("UDP-SENDTO:127.0.0.1:%1").arg(udpPort) }, ProcessOptions { {}, 60000 });
    ASSERT_TRUE(sent.ok()) << sent.errorOutput.constData();
    ASSERT_TRUE(receiver.waitForFinished(60000));
    EXPECT_EQ(receiver.exitCode(), 0);
    EXPECT_EQ(receiver.readAllStandardOutput(), file.output);
}

TEST(NetPeers, GpsdReadsTheServerAsGpsdecodeReadsTheLog)
{
    REQUIRE_PEERS("socat", "gpsd", "gpspipe", "gpsdecode");
    const QString logPath = dataPath(QStringLiteral("nmea/humminbird-M37.log"));
    const QByteArray log = readAll(logPath);
    const ProcessResult decoded = Process::run(program("gpsdecode"), {}, ProcessOptions { log, 30000 });
    ASSERT_TRUE(decoded.ok());
    const std::set<std::string> expected = positions(decoded.output);
    ASSERT_GE(expected.size(), 10u);

    TCPConnectionModel model;
    RecordingConnectionDelegate delegate;
    const quint16 serverPort = freePort();
    ASSERT_TRUE(model.createServerConnection(&delegate, text(serverPort)));

    LogDevice device(QStringLiteral("marlix-tcp-gpsd"));
    GPSRig rig({ device.path() });
    GPSLinks links = rig.gps.links();
    links.serverSendsGPS = [&model] { return model.serverConnected() && model.serverTransmitGPS(); };
    links.serverLimitToProcessed = [&model] { return model.serverLimitToProcessed(); };
    links.serverWrite = [&model](std::string_view line) { model.writeNMEASentence(line); };
    rig.gps.setLinks(std::move(links));
    rig.gps.startReader();
    rig.gps.onGPSConnect();
    ASSERT_TRUE(spinUntil([&] { return rig.gps.hasConnection(); }));

    const quint16 gpsdPort = freePort();
    const QString control = QDir::temp().filePath(QStringLiteral("marlix-gpsd.sock"));
    QProcess gpsd;
    Killer gpsdKiller { gpsd };
    gpsd.start(program("gpsd"), { QStringLiteral("-N"), QStringLiteral("-n"), QStringLiteral("-S"), text(gpsdPort),
        QStringLiteral("-F"), control, QStringLiteral("tcp://127.0.0.1:%1").arg(serverPort) });
    ASSERT_TRUE(spinUntil([&] { return model.clientsConnected() == 1; })) << gpsd.readAllStandardError().constData();
    QProcess pipe;
    Killer pipeKiller { pipe };
    QByteArray reports;
    pipe.start(program("gpspipe"), { QStringLiteral("-w"), QStringLiteral("127.0.0.1:%1").arg(gpsdPort) });
    ASSERT_TRUE(spinUntil([&] {
        reports += pipe.readAllStandardOutput();
        return reports.contains("\"class\":\"WATCH\"");
    }));

    device.send(log);
    std::set<std::string> reported;
    spinUntil([&] {
        reports += pipe.readAllStandardOutput();
        reported = positions(reports);
        return std::includes(reported.begin(), reported.end(), expected.begin(), expected.end());
    });
    // gpsd may report a fix more than gpsdecode (it does not wait for a whole cycle first).
    EXPECT_TRUE(std::includes(reported.begin(), reported.end(), expected.begin(), expected.end()))
        << reported.size() << " reported, " << expected.size() << " expected";
    EXPECT_LE(reported.size(), expected.size() + 2);
    rig.gps.stopReader();
}

TEST(NetPeers, TenClientsOneStalledWhilePlakaPlays)
{
    REQUIRE_PEERS("socat");
    // The first 300 kB of the log: well past what the stalled client's buffers (ours, the
    // system's, socat's and its pipe's, about 180 kB) can hold.
    QByteArray log = readAll(sharedDataPath(QStringLiteral("nmea/signalk/plaka.log")));
    if (log.isEmpty())
        GTEST_SKIP() << "plaka.log is not there";
    log.truncate(log.indexOf('\n', 300 * 1024) + 1);
    // The last line the reader sends says the log is through.
    const std::string end = NMEA::withChecksum("$GPTXT,01,01,02,MARLIX END");
    log += QByteArray::fromStdString(end) + "\r\n";

    TCPConnectionModel model;
    RecordingConnectionDelegate delegate;
    const quint16 port = freePort();
    ASSERT_TRUE(model.createServerConnection(&delegate, text(port)));

    std::mutex sentMutex;
    QByteArray sent;
    bool ended = false;
    LogDevice device(QStringLiteral("marlix-tcp-clients"));
    GPSRig rig({ device.path() });
    GPSLinks links = rig.gps.links();
    links.serverSendsGPS = [&model] { return model.serverConnected(); };
    links.serverWrite = [&](std::string_view line) {
        if (model.writeNMEASentence(line)) {
            std::lock_guard lock(sentMutex);
            sent.append(line.data(), qsizetype(line.size()));
            ended = ended || line.find("MARLIX END") != std::string_view::npos;
        }
    };
    rig.gps.setLinks(std::move(links));

    // Nine readers write what they get to files; the tenth hands it to a program that never
    // reads, behind a small receive buffer.
    std::vector<std::unique_ptr<QProcess>> clients;
    std::vector<QString> outputs;
    for (int i = 0; i < 9; ++i) {
        outputs.push_back(QDir::temp().filePath(QStringLiteral("marlix-tcp-client-%1").arg(i)));
        QFile::remove(outputs.back());
        clients.push_back(std::make_unique<QProcess>());
        clients.back()->start(program("socat"), { QStringLiteral("-u"), QStringLiteral("TCP:127.0.0.1:%1").arg(port),
            QStringLiteral("CREATE:") + outputs.back() });
    }
    clients.push_back(std::make_unique<QProcess>());
    clients.back()->start(program("socat"), { QStringLiteral("-u"),
        QStringLiteral("TCP:127.0.0.1:%1,rcvbuf=2048").arg(port), QStringLiteral("EXEC:sleep 600") });
    ASSERT_TRUE(spinUntil([&] { return model.clientsConnected() == 10; }));

    rig.gps.startReader();
    rig.gps.onGPSConnect();
    ASSERT_TRUE(spinUntil([&] { return rig.gps.hasConnection(); }));
    std::size_t peak = 0;
    device.send(log);
    // Progress is what went out; it ends with the last line.
    const auto progress = [&] {
        peak = std::max(peak, model.queuedForClients());
        std::lock_guard lock(sentMutex);
        return ended ? std::size_t(log.size()) : std::size_t(sent.size()) / 2;
    };
    ASSERT_TRUE(spinUntilReached(progress, std::size_t(log.size())));
    // The reader stops, so what went out stays as it is while the clients catch up.
    rig.gps.stopReader();
    // Every reader has all that went out.
    const auto sentSize = [&] {
        std::lock_guard lock(sentMutex);
        return sent.size();
    };
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const QString& path : outputs)
                if (QFileInfo(path).size() != sentSize())
                    return false;
            return true;
        }));
    EXPECT_EQ(model.clientsConnected(), 9u); // the stalled one went
    EXPECT_LE(peak, 10 * (TCPConnectionModel::kClientBacklog + 256));
    for (const QString& path : outputs) {
        const QByteArray got = readAll(path);
        qsizetype same = 0;
        while (same < std::min(got.size(), sent.size()) && got[same] == sent[same])
            ++same;
        EXPECT_TRUE(got == sent) << qPrintable(path) << ": " << got.size() << " bytes for " << sent.size()
                                 << ", alike up to " << same << ": " << got.mid(same, 80).toStdString() << " | "
                                 << sent.mid(same, 80).toStdString();
    }
    rig.gps.stopReader();
    for (auto& client : clients)
        client->kill();
    for (auto& client : clients)
        client->waitForFinished();
    for (const QString& path : outputs)
        QFile::remove(path);
}

} // namespace net_peers_test

// The NMEA-over-IP connection on the loopback: the client's lines, its time-outs and the
// 2-s budget (with an injected clock), the server's broadcast from reader threads, a stalled
// client, and the text formats (sentences, ports).

#include "NetTestSupport.h"
#include "navinput/TCPConnectionModel.h"
#include "platform/MainQueue.h"
#include "support/TestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace marlix;
using test::RecordingConnectionDelegate;

namespace {

// The model's client connected to a Qt server of the test.
struct ClientRig {
    TCPConnectionModel model;
    RecordingConnectionDelegate delegate;
    QTcpServer peer;
    QTcpSocket* far = nullptr;

    ClientRig()
    {
        peer.listen(QHostAddress::LocalHost);
        EXPECT_TRUE(model.createClientConnection(&delegate, QStringLiteral("127.0.0.1"), test::text(peer.serverPort())));
        EXPECT_TRUE(test::spinUntil([&] { return model.clientConnected() && peer.hasPendingConnections(); }));
        far = peer.nextPendingConnection();
    }
    void send(const std::string& bytes)
    {
        far->write(bytes.data(), qint64(bytes.size()));
        far->flush();
    }
};

} // namespace

TEST(TCPConnectionModel, FormatsSentences)
{
    struct Case {
        const char* text;
        bool addChecksum;
        const char* bytes;
    };
    const Case cases[] = {
        { "$GPGLL,4916.45,N,12311.12,W,225444,A", true, "$GPGLL,4916.45,N,12311.12,W,225444,A*31\r\n" },
        { "$IIMTW,12.5,C", true, "$IIMTW,12.5,C*15\r\n" },
        { "$IIMTW,12.5,C*1E", true, "$IIMTW,12.5,C*1E\r\n" }, // holds "*": no second checksum
        { "$IIMTW,12.5,C", false, "$IIMTW,12.5,C\r\n" },
        { "", true, "*00\r\n" },
        { "!", true, "!*00\r\n" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TCPConnectionModel::formatSentence(c.text, c.addChecksum), c.bytes) << c.text;
}

TEST(TCPConnectionModel, OnlyOneTo65535IsAPort)
{
    const std::pair<const char*, std::optional<quint16>> cases[] = {
        { "2114", 2114 }, { " 10110 ", 10110 }, { "1", 1 }, { "65535", 65535 }, { "0", std::nullopt },
        { "65536", std::nullopt }, { "70000", std::nullopt }, { "", std::nullopt }, { "abc", std::nullopt },
        { "-1", std::nullopt }, { "21 14", std::nullopt }, { "+80", std::nullopt }, { "0x50", std::nullopt },
    };
    for (const auto& [text, port] : cases)
        EXPECT_EQ(TCPConnectionModel::portFromText(QString::fromLatin1(text)), port) << text;

    TCPConnectionModel model;
    RecordingConnectionDelegate delegate;
    for (const char* bad : { "", "abc", "70000", "0" }) {
        EXPECT_FALSE(model.createServerConnection(&delegate, QString::fromLatin1(bad))) << bad;
        EXPECT_FALSE(model.createClientUDPConnection(&delegate, QString::fromLatin1(bad))) << bad;
        EXPECT_FALSE(model.createClientConnection(&delegate, QStringLiteral("127.0.0.1"), QString::fromLatin1(bad)))
            << bad;
    }
    EXPECT_FALSE(model.serverConnected());
    EXPECT_FALSE(model.clientCreated());
}

TEST(TCPConnectionModel, ClientHandsOnWholeLinesInOrder)
{
    ClientRig rig;
    EXPECT_EQ(rig.delegate.events, std::vector<std::string> { "clientConnected" });
    const std::string a = "$GPGGA,1*00\r\n";
    const std::string b = "$GPRMC,2*00\r\n";
    rig.send(a + b);
    rig.send(b.substr(0, 6));
    ASSERT_TRUE(test::spinUntil([&] { return rig.delegate.lines.size() == 2; }));
    test::spinFor(50);
    EXPECT_EQ(rig.delegate.lines.size(), 2u); // the split line waits for its line feed
    rig.send(b.substr(6) + std::string(300, 'x') + "\n" + a);
    ASSERT_TRUE(test::spinUntil([&] { return rig.delegate.lines.size() == 4; }));
    EXPECT_EQ(rig.delegate.lines, (std::vector<std::string> { a, b, b, a }));

    // A second client while one exists is refused; writes reach the peer.
    EXPECT_FALSE(rig.model.createClientConnection(&rig.delegate, QStringLiteral("127.0.0.1"), QStringLiteral("2114")));
    EXPECT_TRUE(rig.model.writeNMEASentence("$PMARLIX,1", true, false));
    ASSERT_TRUE(test::spinUntil([&] { return rig.far->canReadLine(); }));
    EXPECT_EQ(rig.far->readLine(), QByteArray(TCPConnectionModel::formatSentence("$PMARLIX,1", true).c_str()));

    // The peer closes: the client ends, reported once.
    rig.far->disconnectFromHost();
    ASSERT_TRUE(test::spinUntil([&] { return !rig.model.clientCreated(); }));
    EXPECT_EQ(rig.delegate.events, (std::vector<std::string> { "clientConnected", "clientDisconnected" }));
    EXPECT_FALSE(rig.model.writeString(QStringLiteral("x")));
}

TEST(TCPConnectionModel, ArrivalPastTheBudgetIsDiscarded)
{
    TCPConnectionModel model;
    RecordingConnectionDelegate delegate;
    // Each look at the clock is a second later.
    auto ticks = std::make_shared<int>(0);
    model.setClock([ticks] { return std::chrono::steady_clock::time_point(std::chrono::seconds(++*ticks)); });
    const quint16 port = test::freePort();
    ASSERT_TRUE(model.createClientUDPConnection(&delegate, test::text(port)));
    QUdpSocket sender;
    // One datagram is one arrival: two lines fit the budget, the rest (and the partial line) goes.
    sender.writeDatagram(QByteArray("$1\n$2\n$3\n$4\n$PARTIAL"), QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::spinUntil([&] { return delegate.overflows == 1; }));
    EXPECT_EQ(delegate.lines, (std::vector<std::string> { "$1\n", "$2\n" }));
    // The next arrival starts afresh; the cut line's tail is no line.
    sender.writeDatagram(QByteArray("TAIL\n$5\n"), QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::spinUntil([&] { return delegate.lines.size() == 3; }));
    EXPECT_EQ(delegate.lines.back(), "$5\n");
    EXPECT_EQ(delegate.overflows, 1);
}

TEST(TCPConnectionModel, UDPClientTimesOutWithoutDisconnecting)
{
    TCPConnectionModel model;
    model.setClientTimeouts(30.0, 0.05);
    RecordingConnectionDelegate delegate;
    ASSERT_TRUE(model.createClientUDPConnection(&delegate, test::text(test::freePort())));
    EXPECT_TRUE(model.clientUDP());
    EXPECT_FALSE(model.clientConnected());
    ASSERT_TRUE(test::spinUntil([&] { return !model.clientCreated(); }));
    test::spinFor(100);
    EXPECT_EQ(delegate.events, std::vector<std::string> { "clientTimedOut" });
}

TEST(TCPConnectionModel, TCPClientTimesOutWhenTheConnectHangs)
{
    // A listener whose accept queue is full drops further connection requests: the connect
    // neither completes nor fails.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const quint16 port = ntohs(address.sin_port);
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 2; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    test::spinUntil([&] { return fillers[0]->state() == QAbstractSocket::ConnectedState; });

    TCPConnectionModel model;
    model.setClientTimeouts(0.2, 90.0);
    RecordingConnectionDelegate delegate;
    ASSERT_TRUE(model.createClientConnection(&delegate, QStringLiteral("127.0.0.1"), test::text(port)));
    ASSERT_TRUE(test::spinUntil([&] { return !model.clientCreated(); }));
    EXPECT_EQ(delegate.events, std::vector<std::string> { "clientTimedOut" });
    ::close(listener);
}

TEST(TCPConnectionModel, ServerBroadcastsToItsClients)
{
    TCPConnectionModel model;
    RecordingConnectionDelegate delegate;
    const quint16 port = test::freePort();
    ASSERT_TRUE(model.createServerConnection(&delegate, test::text(port)));
    EXPECT_TRUE(model.serverConnected());
    EXPECT_FALSE(model.createServerConnection(&delegate, test::text(port)));
    // No client: NO at once.
    EXPECT_FALSE(model.writeNMEASentence(std::string_view("$A\r\n")));
    EXPECT_EQ(model.queuedForClients(), 0u);

    QTcpSocket one;
    QTcpSocket two;
    one.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::spinUntil([&] { return model.clientsConnected() == 1; }));
    EXPECT_EQ(delegate.events, std::vector<std::string> { "updateConnections" }); // counted at once
    two.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::spinUntil([&] { return model.clientsConnected() == 2; }));

    EXPECT_TRUE(model.writeNMEASentence(std::string_view("$A\r\n")));
    EXPECT_TRUE(model.writeNMEASentence("$B", true, true));
    // Lines received from the clients are read and dropped, never echoed.
    one.write("$NOISE\r\n");
    for (QTcpSocket* client : { &one, &two }) {
        ASSERT_TRUE(test::spinUntil([&] { return client->bytesAvailable() >= 11; }));
        EXPECT_EQ(client->readAll(), QByteArray("$A\r\n$B*42\r\n"));
    }

    // One goes: the count follows; closing the server closes the other.
    one.disconnectFromHost();
    ASSERT_TRUE(test::spinUntil([&] { return model.clientsConnected() == 1; }));
    model.closeServerConnection();
    EXPECT_FALSE(model.serverConnected());
    EXPECT_EQ(delegate.events.back(), "serverDisconnected");
    ASSERT_TRUE(test::spinUntil([&] { return two.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_FALSE(model.writeNMEASentence(std::string_view("$C\r\n")));
}

TEST(TCPConnectionModel, StalledClientIsDroppedWhileTheOthersGetEveryLineInOrder)
{
    TCPConnectionModel model;
    RecordingConnectionDelegate delegate;
    const quint16 port = test::freePort();
    ASSERT_TRUE(model.createServerConnection(&delegate, test::text(port)));

    // The stalled client: a small receive buffer, never read.
    const int stalled = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ASSERT_EQ(::connect(stalled, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::vector<std::unique_ptr<QTcpSocket>> readers;
    for (int i = 0; i < 3; ++i) {
        readers.push_back(std::make_unique<QTcpSocket>());
        readers.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    ASSERT_TRUE(test::spinUntil([&] { return model.clientsConnected() == 4; }));

    // A reader thread writes, waiting for the main thread now and then as the GPS reader does
    // with every line; the main thread serves the sockets meanwhile.
    constexpr int kLines = 6000; // 288 kB: past what the stalled client's buffers hold (about 100 kB)
    std::atomic<int> written { 0 };
    std::thread writer([&] {
        char line[64];
        for (int i = 0; i < kLines; ++i) {
            const int n = std::snprintf(line, sizeof line, "$GPTXT,%08d,abcdefghijklmnopqrstuvwxyz*00\r\n", i);
            model.writeNMEASentence(std::string_view(line, std::size_t(n)));
            written.store(i + 1);
            if (i % 20 == 0)
                (void)MainQueue::sync([] {});
        }
    });
    std::vector<QByteArray> received(readers.size());
    std::size_t peak = 0;
    const auto progress = [&] {
        peak = std::max(peak, model.queuedForClients());
        std::size_t least = SIZE_MAX;
        for (std::size_t i = 0; i < readers.size(); ++i) {
            received[i] += readers[i]->readAll();
            least = std::min(least, std::size_t(received[i].count('\n')));
        }
        return written.load() == kLines ? least : 0;
    };
    const bool done = test::spinUntilReached(progress, kLines);
    writer.join();
    ASSERT_TRUE(done);

    EXPECT_EQ(model.clientsConnected(), 3u);
    // What the model holds stays within one backlog per client (plus a line being queued).
    EXPECT_LE(peak, 4 * (TCPConnectionModel::kClientBacklog + 64));
    for (const QByteArray& bytes : received) {
        const QList<QByteArray> lines = bytes.split('\n');
        ASSERT_EQ(lines.size(), kLines + 1);
        for (int i = 0; i < kLines; ++i)
            ASSERT_EQ(lines[i], QByteArray("$GPTXT,") + QByteArray::number(i).rightJustified(8, '0')
                                    + ",abcdefghijklmnopqrstuvwxyz*00\r");
    }
    ::close(stalled);
}

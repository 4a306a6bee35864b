// The socket wrapper against Qt's own sockets on the loopback: what is queued and when, the
// UDP receiver's first datagram and time-out, listening and address reuse, the read rule.

#include "NetTestSupport.h"
#include "navinput/NetSocket.h"
#include "support/TestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace net_socket_test {

using namespace marlix;

namespace {

struct Recorder : NetSocketDelegate {
    std::vector<std::string> events;
    std::vector<std::unique_ptr<NetSocket>> accepted;
    double timedOutAfter = 0;

    void netsocketConnected(NetSocket*) override { events.emplace_back("connected"); }
    void netsocketDisconnected(NetSocket*) override { events.emplace_back("disconnected"); }
    void netsocketDataAvailable(NetSocket*, unsigned count) override
    {
        events.push_back("data " + std::to_string(count));
    }
    void netsocketConnectionTimedOut(NetSocket*, double seconds) override
    {
        events.emplace_back("timedOut");
        timedOutAfter = seconds;
    }
    void netsocketConnectionAccepted(NetSocket*, std::unique_ptr<NetSocket> client) override
    {
        events.emplace_back("accepted");
        accepted.push_back(std::move(client));
    }
};

} // namespace

TEST(NetSocket, WritesBeforeTheConnectCompletesAreDropped)
{
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost));
    Recorder recorder;
    std::unique_ptr<NetSocket> socket = NetSocket::netsocket();
    ASSERT_TRUE(socket);
    socket->setDelegate(&recorder);
    // Not connected yet: neither of these is queued.
    socket->write("early\n", 6);
    ASSERT_TRUE(socket->connectToHost(QStringLiteral("127.0.0.1"), peer.serverPort(), 30.0));
    socket->write("still early\n", 12);
    EXPECT_EQ(socket->outgoingBufferLength(), 0u);
    ASSERT_TRUE(test::spinUntil([&] { return socket->isConnected() && peer.hasPendingConnections(); }));
    QTcpSocket* far = peer.nextPendingConnection();
    socket->write("", 0);
    socket->write("late\n", 5);
    ASSERT_TRUE(test::spinUntil([&] { return far->bytesAvailable() >= 5; }));
    EXPECT_EQ(far->readAll(), QByteArray("late\n"));
    EXPECT_EQ(recorder.events, std::vector<std::string> { "connected" });

    // The peer's bytes, then its close.
    far->write("abcdef");
    far->flush();
    far->disconnectFromHost();
    ASSERT_TRUE(test::spinUntil([&] { return !socket->isConnected(); }));
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "connected", "data 6", "disconnected" }));
    // The read rule: min(asked, buffered) from the front; the buffer outlives the close.
    EXPECT_EQ(socket->readData(2), QByteArray("ab"));
    EXPECT_EQ(socket->readData(100), QByteArray("cdef"));
    EXPECT_TRUE(socket->readData().isNull());
    EXPECT_TRUE(socket->readData(3).isNull());
    // A closed socket writes nothing and can be opened again.
    socket->write("x", 1);
    EXPECT_FALSE(socket->isListening());
    EXPECT_TRUE(socket->open());
    EXPECT_TRUE(socket->listenOnRandomPort());
}

TEST(NetSocket, RefusedPeerEndsAsDisconnectedOnly)
{
    Recorder recorder;
    std::unique_ptr<NetSocket> socket = NetSocket::netsocket();
    socket->setDelegate(&recorder);
    ASSERT_TRUE(socket->connectToHost(QStringLiteral("127.0.0.1"), test::freePort(), 30.0));
    ASSERT_TRUE(test::spinUntil([&] { return !recorder.events.empty(); }));
    EXPECT_EQ(recorder.events, std::vector<std::string> { "disconnected" });
    EXPECT_FALSE(socket->isCreated());
    // A host that cannot be resolved fails at once.
    EXPECT_FALSE(NetSocket::netsocketConnectedToHost(QStringLiteral("no-such-host.invalid"), 2114));
}

TEST(NetSocket, UDPFirstDatagramConnectsAndEmptyOnesAreIgnored)
{
    Recorder recorder;
    const quint16 port = test::freePort();
    std::unique_ptr<NetSocket> socket = NetSocket::netsocketWithUDPPort(port, 30.0);
    ASSERT_TRUE(socket);
    EXPECT_TRUE(socket->isUDP());
    socket->setDelegate(&recorder);
    // A second receiver cannot have the port.
    EXPECT_FALSE(NetSocket::netsocketWithUDPPort(port, 0));

    QUdpSocket sender;
    sender.writeDatagram(QByteArray(), QHostAddress::LocalHost, port);
    sender.writeDatagram(QByteArray("$A\n"), QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::spinUntil([&] { return socket->incomingBufferLength() == 3; }));
    sender.writeDatagram(QByteArray(), QHostAddress::LocalHost, port);
    sender.writeDatagram(QByteArray("$B\n"), QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::spinUntil([&] { return socket->incomingBufferLength() == 6; }));
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "connected", "data 3", "data 6" }));
    EXPECT_TRUE(socket->isConnected());
}

TEST(NetSocket, UDPTimeOutWhenNoDatagramComes)
{
    Recorder recorder;
    std::unique_ptr<NetSocket> socket = NetSocket::netsocketWithUDPPort(test::freePort(), 0.05);
    ASSERT_TRUE(socket);
    socket->setDelegate(&recorder);
    ASSERT_TRUE(test::spinUntil([&] { return !recorder.events.empty(); }));
    test::spinFor(120); // it fires once
    EXPECT_EQ(recorder.events, std::vector<std::string> { "timedOut" });
    EXPECT_DOUBLE_EQ(recorder.timedOutAfter, 0.05);
    EXPECT_TRUE(socket->isCreated()); // the delegate decides
}

TEST(NetSocket, ListeningTakenPortFailsAndAReleasedOneIsReused)
{
    Recorder recorder;
    std::unique_ptr<NetSocket> first = NetSocket::netsocketListeningOnRandomPort();
    ASSERT_TRUE(first);
    const quint16 port = first->localPort();
    EXPECT_FALSE(NetSocket::netsocketListeningOnPort(port));
    first->setDelegate(&recorder);

    // A client that connected and went leaves the port in TIME_WAIT: address reuse still lets
    // the next listener have it.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::spinUntil([&] { return recorder.accepted.size() == 1; }));
    EXPECT_TRUE(recorder.accepted[0]->isConnected());
    recorder.accepted[0]->close();
    first->close();
    EXPECT_FALSE(first->isListening());
    EXPECT_TRUE(NetSocket::netsocketListeningOnPort(port));
}

} // namespace net_socket_test

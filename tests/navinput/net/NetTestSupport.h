#pragma once
// Helpers of the network tests: a loopback port nobody holds, and a delegate of the connection
// model that records what it is told.

#include "navinput/TCPConnectionModel.h"

#include <QTcpServer>

#include <string>
#include <string_view>
#include <vector>

namespace marlix::test {

// A port free on the loopback a moment ago (the kernel's choice for port 0).
inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}

inline QString text(quint16 port)
{
    return QString::number(port);
}

struct RecordingConnectionDelegate : TCPConnectionDelegate {
    std::vector<std::string> lines;
    std::vector<std::string> events;
    int overflows = 0;

    void readNMEASentence(std::string_view line) override { lines.emplace_back(line); }
    void readNMEASentenceOverflow() override { ++overflows; }
    void clientSocketConnected() override { events.emplace_back("clientConnected"); }
    void clientSocketDisconnected() override { events.emplace_back("clientDisconnected"); }
    void clientSocketTimedOut() override { events.emplace_back("clientTimedOut"); }
    void serverSocketConnected() override { events.emplace_back("serverConnected"); }
    void serverSocketDisconnected() override { events.emplace_back("serverDisconnected"); }
    void serverSocketTimedOut() override { events.emplace_back("serverTimedOut"); }
    void updateConnections() override { events.emplace_back("updateConnections"); }
};

} // namespace marlix::test

#pragma once
// One network socket on the main thread's event loop: an IPv4 TCP client that connects with a
// time-out, a TCP listener that accepts clients, or a UDP receiver bound to a local port. It
// keeps the bytes read and not yet taken (the incoming buffer), queues what it cannot write at
// once (the outgoing buffer, Qt's write buffer), and tells one delegate what happens.
//
// Main thread only: every operation and every callback. Sockets of other threads' writers go
// through TCPConnectionModel, which hands their bytes over to the main thread.
//
// What a caller can rely on:
// - A write of 0 bytes, or on a socket that is not connected (a TCP connect still under way,
//   a UDP receiver, a closed socket), is dropped silently: nothing is queued early.
// - A refused or unreachable TCP peer ends as netsocketDisconnected without a
//   netsocketConnected first; no connect event within the time-out gives
//   netsocketConnectionTimedOut once, and the socket stays as it is (the delegate decides).
// - A UDP receiver's first datagram counts as its connection: netsocketConnected, then
//   netsocketDataAvailable. Its time-out measures the wait for that datagram. Empty
//   datagrams are ignored (any host can send one; they carry no data and end nothing).
// - Accepted clients are connected at once; what they send is read and discarded.
// - A callback may close or drop the socket it comes from: the socket is then deleted later.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;

namespace marlix {

class NetSocket;

// The callbacks; each does nothing unless overridden.
class NetSocketDelegate {
public:
    virtual ~NetSocketDelegate() = default;
    // A TCP connect completed, or a UDP receiver got its first datagram.
    virtual void netsocketConnected(NetSocket*) {}
    // End of stream, a hard read or write error, or a refused connect; the socket is closed.
    virtual void netsocketDisconnected(NetSocket*) {}
    // Bytes were read; `count` is the whole length now in the incoming buffer.
    virtual void netsocketDataAvailable(NetSocket*, unsigned /*count*/) {}
    // A write emptied the outgoing buffer.
    virtual void netsocketDataSent(NetSocket*) {}
    // The connection timer fired; `seconds` is its interval.
    virtual void netsocketConnectionTimedOut(NetSocket*, double /*seconds*/) {}
    // A listening socket accepted a client. The delegate takes the new socket; one it does
    // not keep is closed when it goes.
    virtual void netsocketConnectionAccepted(NetSocket* /*listener*/, std::unique_ptr<NetSocket> /*client*/) {}
};

class NetSocket : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultBacklog = 5;

    NetSocket();
    ~NetSocket() override;

    // Constructors: null on any failure, with no message (the caller tells the user).
    static std::unique_ptr<NetSocket> netsocket();
    static std::unique_ptr<NetSocket> netsocketListeningOnPort(quint16 port);
    static std::unique_ptr<NetSocket> netsocketListeningOnRandomPort() { return netsocketListeningOnPort(0); }
    static std::unique_ptr<NetSocket> netsocketConnectedToHost(const QString& host, quint16 port, double timeout = -1.0);
    // A UDP receiver on `port` of every IPv4 address; with `seconds` > 0 the timer waits that
    // long for the first datagram.
    static std::unique_ptr<NetSocket> netsocketWithUDPPort(quint16 port, double seconds);
    // A write to a peer that has gone fails with an error instead of ending the process.
    // Once for the process; harmless to call again.
    static void ignoreBrokenPipes();

    // A new IPv4 stream socket when none is created; false when one already is.
    bool open();
    // Stops the timer, closes the socket, clears both flags and the outgoing buffer; the
    // incoming buffer stays. Nothing is reported. A closed socket can be opened again.
    void close();

    // Listens on every IPv4 address with address reuse; false unless created, not connected and
    // not listening, or when the port cannot be had.
    bool listenOnPort(quint16 port, int maxPendingConnections = kDefaultBacklog);
    bool listenOnRandomPort() { return listenOnPort(0); }
    // Starts a connect (the host is an address or a name looked up here, blocking; its first
    // IPv4 address is used); with `timeout` > 0 the connection timer starts. False unless
    // created, not connected and not listening, or when the host cannot be resolved.
    bool connectToHost(const QString& host, quint16 port, double timeout = -1.0);

    // The system's send buffer of a TCP socket (bytes; the system may double it).
    void setSendBufferSize(int bytes);

    void write(const char* bytes, std::size_t length);
    void writeData(const QByteArray& data) { write(data.constData(), std::size_t(data.size())); }

    // The incoming buffer, unchanged.
    const QByteArray& peekData() const { return incoming_; }
    // The whole incoming buffer, then emptied; null when empty.
    QByteArray readData();
    // The first min(n, buffered) bytes, removed; null when empty.
    QByteArray readData(unsigned n);
    // Copies min(amount, buffered) bytes into `into` and removes them; the count.
    std::size_t read(char* into, std::size_t amount);

    QString remoteHost() const;
    quint16 remotePort() const;
    QString localHost() const;
    quint16 localPort() const;

    bool isCreated() const { return tcp_ || server_ || udp_; }
    bool isConnected() const { return connected_; }
    bool isListening() const { return listening_; }
    bool isUDP() const { return udp_ != nullptr; }
    unsigned incomingBufferLength() const { return unsigned(incoming_.size()); }
    unsigned outgoingBufferLength() const;
    qintptr nativeSocketHandle() const;

    NetSocketDelegate* delegate() const { return delegate_; }
    void setDelegate(NetSocketDelegate* delegate) { delegate_ = delegate; }

private:
    explicit NetSocket(QTcpSocket* accepted);
    void wireTcp();
    void startTimer(double seconds);
    void stopTimer();
    void tcpConnected();
    void tcpReadable();
    void tcpError();
    void tcpBytesWritten();
    void udpReadable();
    void acceptPending();
    void timedOut();
    void disconnectAndReport();

    NetSocketDelegate* delegate_ = nullptr;
    QTcpSocket* tcp_ = nullptr;
    QTcpServer* server_ = nullptr;
    QUdpSocket* udp_ = nullptr;
    QTimer* connectionTimer_ = nullptr;
    bool connected_ = false;
    bool listening_ = false;
    bool accepted_ = false;
    QByteArray incoming_;
};

} // namespace marlix

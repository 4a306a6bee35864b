/*
 * Puts a TCP stream, a TCP listener or a UDP receiver behind one class and turns Qt's signals into
 * delegate calls. A stream socket is made by open(), and listenOnPort swaps it for a server; the
 * UDP maker goes its own way and opens no stream. Received bytes gather in incoming_ until one of
 * the read calls takes them. A delegate may close the socket from inside a callback, so handlers
 * that go on after one test the Qt member again.
 */
#include "navinput/NetSocket.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <csignal>
#include <mutex>
#include <optional>

namespace marlix {

namespace {

// Qt objects may be closed from inside their own signals: they go on a later turn of the loop.
// Unparented, so deleting their NetSocket inside one of their signals does not delete them.
template <typename T>
T* detach(T*& member)
{
    // The member is nulled first, so a handler that still runs finds nothing and stops. The
    // returned object lives until the event loop deletes it, which lets close() still abort or
    // close it.
    T* object = member;
    member = nullptr;
    if (object) {
        object->disconnect();
        object->setParent(nullptr);
        object->deleteLater();
    }
    return object;
}

std::optional<QHostAddress> resolveIPv4(const QString& host)
{
    QHostAddress address;
    // A literal address is settled here without a lookup, and an IPv6 literal is refused.
    if (address.setAddress(host))
        return address.protocol() == QAbstractSocket::IPv4Protocol ? std::optional(address) : std::nullopt;
    if (host.trimmed().isEmpty())
        return std::nullopt;
    // Blocks the calling thread until the lookup ends. The first IPv4 address found is used.
    const QHostInfo info = QHostInfo::fromName(host);
    for (const QHostAddress& found : info.addresses())
        if (found.protocol() == QAbstractSocket::IPv4Protocol)
            return found;
    return std::nullopt;
}

} // namespace

NetSocket::NetSocket() = default;

NetSocket::NetSocket(QTcpSocket* accepted)
{
    tcp_ = accepted;
    // The socket arrives as a child of the QTcpServer and would be deleted with it. Taking it over
    // lets the client outlive its listener.
    tcp_->setParent(this);
    wireTcp();
    accepted_ = true;
    // This socket was connected before it was wired, so tcpConnected cannot be counted on to set
    // the flag, and write() drops everything without it.
    connected_ = true;
}

NetSocket::~NetSocket()
{
    // Cleared first, so nothing calls into an owner that may itself be going away. close() then
    // unparents the Qt objects before the QObject base would delete them as children.
    delegate_ = nullptr;
    close();
}

std::unique_ptr<NetSocket> NetSocket::netsocket()
{
    auto socket = std::make_unique<NetSocket>();
    if (!socket->open())
        return nullptr;
    return socket;
}

std::unique_ptr<NetSocket> NetSocket::netsocketListeningOnPort(quint16 port)
{
    std::unique_ptr<NetSocket> socket = netsocket();
    if (!socket || !socket->listenOnPort(port))
        return nullptr;
    return socket;
}

// A returned socket has only begun to connect. Whether it succeeds comes later through the
// delegate, so the caller must set one and let the event loop run.
std::unique_ptr<NetSocket> NetSocket::netsocketConnectedToHost(const QString& host, quint16 port, double timeout)
{
    std::unique_ptr<NetSocket> socket = netsocket();
    if (!socket || !socket->connectToHost(host, port, timeout))
        return nullptr;
    return socket;
}

std::unique_ptr<NetSocket> NetSocket::netsocketWithUDPPort(quint16 port, double seconds)
{
    auto socket = std::make_unique<NetSocket>();
    socket->udp_ = new QUdpSocket(socket.get());
    // Exclusive: a port another receiver holds is a failure, not a shared stream.
    if (!socket->udp_->bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress))
        return nullptr;
    QObject::connect(socket->udp_, &QUdpSocket::readyRead, socket.get(), &NetSocket::udpReadable);
    // Here the time limit is for the first datagram that is not empty; udpReadable stops the timer
    // when it comes.
    if (seconds > 0)
        socket->startTimer(seconds);
    return socket;
}

void NetSocket::ignoreBrokenPipes()
{
    static std::once_flag once;
    // By default, writing to a connection the peer has closed can end the process through SIGPIPE.
    // Ignored, it becomes a write error instead. The setting holds for the whole process.
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

bool NetSocket::open()
{
    if (isCreated())
        return false;
    tcp_ = new QTcpSocket(this);
    wireTcp();
    return true;
}

void NetSocket::wireTcp()
{
    QObject::connect(tcp_, &QTcpSocket::connected, this, &NetSocket::tcpConnected);
    QObject::connect(tcp_, &QTcpSocket::readyRead, this, &NetSocket::tcpReadable);
    QObject::connect(tcp_, &QTcpSocket::errorOccurred, this, &NetSocket::tcpError);
    // One ending can raise both errorOccurred and disconnected. Both lead to disconnectAndReport,
    // which finds tcp_ null the second time, so the delegate hears of it once.
    QObject::connect(tcp_, &QTcpSocket::disconnected, this, &NetSocket::disconnectAndReport);
    QObject::connect(tcp_, &QTcpSocket::bytesWritten, this, &NetSocket::tcpBytesWritten);
}

// Leaves incoming_ alone, so bytes that came before the end can still be read afterwards. A second
// call finds null members and changes nothing more.
void NetSocket::close()
{
    stopTimer();
    // Detached before closing, so the close reports nothing back here.
    if (QTcpSocket* tcp = detach(tcp_))
        tcp->abort();
    if (QTcpServer* server = detach(server_))
        server->close();
    if (QUdpSocket* udp = detach(udp_))
        udp->close();
    connected_ = false;
    listening_ = false;
    accepted_ = false;
}

bool NetSocket::listenOnPort(quint16 port, int maxPendingConnections)
{
    if (!tcp_ || connected_ || listening_ || tcp_->state() != QAbstractSocket::UnconnectedState)
        return false;
    // The listener replaces the unconnected stream socket. QTcpServer sets address reuse on
    // Unix, so a port whose previous listener just closed can be had again at once.
    auto* server = new QTcpServer(this);
    // Must come before listen(), which is where the backlog takes effect.
    server->setListenBacklogSize(maxPendingConnections);
    if (!server->listen(QHostAddress::AnyIPv4, port)) {
        delete server;
        return false;
    }
    // The stream socket is given up only once listening has succeeded, so after a failure the
    // caller can try another port on the same object.
    detach(tcp_);
    server_ = server;
    QObject::connect(server_, &QTcpServer::newConnection, this, &NetSocket::acceptPending);
    listening_ = true;
    return true;
}

bool NetSocket::connectToHost(const QString& host, quint16 port, double timeout)
{
    if (!tcp_ || connected_ || listening_ || tcp_->state() != QAbstractSocket::UnconnectedState)
        return false;
    // Resolved before the socket is touched, so an unknown host leaves it unconnected and usable.
    // The timer starts later, and the lookup does not count toward the timeout.
    const std::optional<QHostAddress> address = resolveIPv4(host);
    if (!address)
        return false;
    tcp_->connectToHost(*address, port);
    if (timeout > 0)
        startTimer(timeout);
    // Bytes left from an earlier connection of this object must not run into the new stream.
    incoming_.clear();
    return true;
}

void NetSocket::startTimer(double seconds)
{
    stopTimer();
    connectionTimer_ = new QTimer(this);
    connectionTimer_->setSingleShot(true);
    connectionTimer_->setInterval(std::chrono::milliseconds(qint64(seconds * 1000.0)));
    // Kept as passed, since the interval is cut to whole milliseconds; timedOut reports this value
    // to the delegate.
    connectionTimer_->setProperty("seconds", seconds);
    QObject::connect(connectionTimer_, &QTimer::timeout, this, &NetSocket::timedOut);
    connectionTimer_->start();
}

void NetSocket::stopTimer()
{
    if (connectionTimer_) {
        connectionTimer_->stop();
        detach(connectionTimer_);
    }
}

// Only reports: the socket stays open and a connection attempt goes on unless the delegate closes
// it.
void NetSocket::timedOut()
{
    if (!connectionTimer_)
        return;
    // Read before stopTimer(), which nulls connectionTimer_.
    const double seconds = connectionTimer_->property("seconds").toDouble();
    stopTimer();
    if (delegate_)
        delegate_->netsocketConnectionTimedOut(this, seconds);
}

void NetSocket::tcpConnected()
{
    stopTimer();
    // Set before the delegate is told, so it can write from inside the callback.
    connected_ = true;
    if (delegate_)
        delegate_->netsocketConnected(this);
}

void NetSocket::tcpReadable()
{
    if (!tcp_)
        return;
    const QByteArray bytes = tcp_->readAll();
    // An accepted client's input has no reader: it is taken and dropped so it cannot pile up.
    if (accepted_ || bytes.isEmpty())
        return;
    incoming_.append(bytes);
    // The count is everything unread, not just this arrival: 100 bytes left over and 20 new ones
    // report 120.
    if (delegate_)
        delegate_->netsocketDataAvailable(this, unsigned(incoming_.size()));
}

void NetSocket::tcpError()
{
    if (!tcp_)
        return;
    if (tcp_->error() == QAbstractSocket::TemporaryError)
        return;
    disconnectAndReport();
}

void NetSocket::disconnectAndReport()
{
    if (!tcp_)
        return;
    // What Qt read before the end is still the peer's data: handed on first.
    if (tcp_->bytesAvailable() > 0) {
        tcpReadable();
        // The delegate may have closed the socket while taking the last bytes; then it is told
        // nothing more.
        if (!tcp_)
            return;
    }
    // Closed before the report, so the delegate finds the socket already down.
    close();
    if (delegate_)
        delegate_->netsocketDisconnected(this);
}

void NetSocket::tcpBytesWritten()
{
    // Qt may signal once for each part written. The delegate hears only when Qt's buffer is empty,
    // which means the system took the bytes, not that the peer has them.
    if (tcp_ && tcp_->bytesToWrite() == 0 && delegate_)
        delegate_->netsocketDataSent(this);
}

void NetSocket::udpReadable()
{
    // Drained in a loop, because Qt does not signal again while a datagram is left unread. Empty
    // ones are read too, then skipped.
    while (udp_ && udp_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = udp_->receiveDatagram();
        const QByteArray bytes = datagram.data();
        if (bytes.isEmpty())
            continue;
        // UDP has no connection, so the first datagram with content stands for one.
        if (!connected_) {
            stopTimer();
            connected_ = true;
            if (delegate_)
                delegate_->netsocketConnected(this);
            if (!udp_)
                return;
        }
        // Datagrams are joined end to end; a reader cannot tell where one stopped.
        incoming_.append(bytes);
        if (delegate_)
            delegate_->netsocketDataAvailable(this, unsigned(incoming_.size()));
    }
}

void NetSocket::acceptPending()
{
    // One signal may stand for several waiting clients. server_ is tested each turn because the
    // delegate may close the listener.
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket* client = server_->nextPendingConnection();
        if (!client)
            break;
        // Ownership passes to the delegate. Without one, the pointer goes out of scope here and
        // the client is closed.
        std::unique_ptr<NetSocket> socket(new NetSocket(client));
        if (delegate_)
            delegate_->netsocketConnectionAccepted(this, std::move(socket));
    }
}

void NetSocket::write(const char* bytes, std::size_t length)
{
    // Bytes offered before the connection is up are dropped, not kept for later. A UDP receiver
    // has no tcp_, so nothing is sent through it.
    if (length == 0 || !connected_ || !tcp_)
        return;
    // Handed to the system at once, as far as it takes them; the rest waits in the outgoing
    // buffer for the socket to become writable.
    if (tcp_->write(bytes, qint64(length)) < 0) {
        disconnectAndReport();
        return;
    }
    tcp_->flush();
}

void NetSocket::setSendBufferSize(int bytes)
{
    if (tcp_)
        tcp_->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, bytes);
}

QByteArray NetSocket::readData()
{
    if (incoming_.isEmpty())
        return {};
    QByteArray all;
    // The swap hands over the buffer without copying and leaves incoming_ empty.
    all.swap(incoming_);
    return all;
}

QByteArray NetSocket::readData(unsigned n)
{
    if (incoming_.isEmpty())
        return {};
    // Asking for 100 bytes when 40 are there gives the 40 and does not wait.
    const qsizetype count = std::min<qsizetype>(n, incoming_.size());
    QByteArray front = incoming_.left(count);
    incoming_.remove(0, count);
    return front;
}

// The caller's buffer must hold amount bytes; no terminating zero is added. A result of 0 means
// nothing was waiting or nothing was asked for.
std::size_t NetSocket::read(char* into, std::size_t amount)
{
    const std::size_t count = std::min<std::size_t>(amount, std::size_t(incoming_.size()));
    if (count == 0)
        return 0;
    std::copy_n(incoming_.constData(), count, into);
    incoming_.remove(0, qsizetype(count));
    return count;
}

QString NetSocket::remoteHost() const
{
    return tcp_ && tcp_->state() == QAbstractSocket::ConnectedState ? tcp_->peerAddress().toString() : QString();
}

quint16 NetSocket::remotePort() const
{
    return tcp_ ? tcp_->peerPort() : 0;
}

QString NetSocket::localHost() const
{
    if (tcp_ && tcp_->state() == QAbstractSocket::ConnectedState)
        return tcp_->localAddress().toString();
    if (server_)
        return server_->serverAddress().toString();
    if (udp_)
        return udp_->localAddress().toString();
    return {};
}

// For a listener or receiver opened on port 0, this gives the port the system chose.
quint16 NetSocket::localPort() const
{
    if (tcp_)
        return tcp_->localPort();
    if (server_)
        return server_->serverPort();
    if (udp_)
        return udp_->localPort();
    return 0;
}

unsigned NetSocket::outgoingBufferLength() const
{
    return tcp_ ? unsigned(tcp_->bytesToWrite()) : 0;
}

// The Qt object still owns the descriptor, so callers must not close it.
qintptr NetSocket::nativeSocketHandle() const
{
    if (tcp_)
        return tcp_->socketDescriptor();
    if (server_)
        return server_->socketDescriptor();
    if (udp_)
        return udp_->socketDescriptor();
    return -1;
}

} // namespace marlix

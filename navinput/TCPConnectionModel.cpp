/*
 * Runs one client socket, TCP or UDP, and one listening socket with its accepted clients, and
 * reports the events of each side to that side's delegate. Bytes arriving at the client go through
 * readLines into the line assembler and out line by line. A broadcast goes the other way:
 * writeNMEASentence appends to each client's Outbox under outboxMutex_ and posts drainOutboxes,
 * which does the socket writes. An Outbox is shared by outboxes_, which writers on other threads
 * walk, and clients_, which belongs to the main thread, so both lists must gain and lose entries
 * together. A side must be closed before it can be created again.
 */
#include "navinput/TCPConnectionModel.h"

#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace marlix {

TCPConnectionModel* TCPConnectionModel::tcpConnection()
{
    // The first call also fixes the object's Qt thread, which writeNMEASentence later compares
    // with the calling thread.
    static TCPConnectionModel* const shared = new TCPConnectionModel();
    return shared;
}

TCPConnectionModel::TCPConnectionModel(QObject* parent) : QObject(parent) {}

TCPConnectionModel::~TCPConnectionModel()
{
    // Cleared before the closes: closeServerConnection has no quiet variant and would otherwise
    // call a delegate that may already be gone.
    clientDelegate_ = nullptr;
    serverDelegate_ = nullptr;
    closeClientConnection(false);
    closeServerConnection();
}

std::optional<quint16> TCPConnectionModel::portFromText(const QString& text)
{
    const QString digits = text.trimmed();
    // Five digits are at most 99999, so the sum below cannot overflow; leading zeros count as
    // digits, so "00080" is port 80 but "000080" is refused.
    if (digits.isEmpty() || digits.size() > 5)
        return std::nullopt;
    unsigned value = 0;
    for (QChar c : digits) {
        // Compared with ASCII digits, so signs, inner spaces and digits of other scripts are
        // refused.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        // "2114" builds up as 2, 21, 211, 2114.
        value = value * 10 + unsigned(c.unicode() - '0');
    }
    if (value < 1 || value > 65535)
        return std::nullopt;
    return quint16(value);
}

std::chrono::steady_clock::time_point TCPConnectionModel::now() const
{
    // A clock set through setClock replaces the steady one, so the line budget can be run out
    // without waiting.
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void TCPConnectionModel::setClientTimeouts(double tcpSeconds, double udpSeconds)
{
    // Read when a client is created; a client that already exists keeps the values it was made
    // with.
    tcpTimeout_ = tcpSeconds;
    udpTimeout_ = udpSeconds;
}

void TCPConnectionModel::dispose(std::unique_ptr<NetSocket> socket)
{
    if (!socket)
        return;
    // The delegate goes first, so that nothing close() sets off comes back into the model while it
    // is changing its lists.
    socket->setDelegate(nullptr);
    socket->close();
    // It may be the socket whose callback is running: it goes on a later turn of the loop.
    socket.release()->deleteLater();
}

// ---- creating and closing ----

bool TCPConnectionModel::createClientConnection(TCPConnectionDelegate* delegate, const QString& host,
                                                const QString& port)
{
    const std::optional<quint16> number = portFromText(port);
    // One client at a time: a second create fails and leaves the running client and its delegate
    // alone. A null host is refused here, while an empty one goes on to connectToHost.
    if (host.isNull() || !number || client_)
        return false;
    std::unique_ptr<NetSocket> socket = NetSocket::netsocket();
    if (!socket)
        return false;
    NetSocket::ignoreBrokenPipes();
    // The socket stays local until the connect has started, so a failure leaves the model as it
    // was and is told by the return value alone.
    if (!socket->connectToHost(host.trimmed(), *number, tcpTimeout_)) {
        socket->close();
        return false;
    }
    client_ = std::move(socket);
    client_->setDelegate(this);
    clientDelegate_ = delegate;
    // A fresh assembler, so half a line from an earlier connection cannot be joined to the first
    // line of this one.
    lines_ = NMEALineAssembler();
    return true;
}

bool TCPConnectionModel::createClientUDPConnection(TCPConnectionDelegate* delegate, const QString& port)
{
    const std::optional<quint16> number = portFromText(port);
    if (!number || client_)
        return false;
    // No host is needed: the socket is bound to the local port and takes what arrives there.
    std::unique_ptr<NetSocket> socket = NetSocket::netsocketWithUDPPort(*number, udpTimeout_);
    if (!socket)
        return false;
    NetSocket::ignoreBrokenPipes();
    client_ = std::move(socket);
    client_->setDelegate(this);
    clientDelegate_ = delegate;
    lines_ = NMEALineAssembler();
    return true;
}

bool TCPConnectionModel::createServerConnection(TCPConnectionDelegate* delegate, const QString& port)
{
    const std::optional<quint16> number = portFromText(port);
    if (!number || server_)
        return false;
    // The broadcast lists start empty for the new listener.
    closeClients();
    std::unique_ptr<NetSocket> socket = NetSocket::netsocketListeningOnPort(*number);
    if (!socket)
        return false;
    NetSocket::ignoreBrokenPipes();
    server_ = std::move(socket);
    server_->setDelegate(this);
    serverDelegate_ = delegate;
    // Mirrors server_ for other threads, which must not look at the unique_ptr itself.
    serverListening_.store(true);
    return true;
}

void TCPConnectionModel::closeClientConnection(bool notify)
{
    // The delegate is taken out first and called last, when client_ is already null, so it finds
    // the side closed and may create a new client from the callback. Without a client no callback
    // is sent, whatever notify says.
    TCPConnectionDelegate* delegate = clientDelegate_;
    clientDelegate_ = nullptr;
    if (!client_)
        return;
    dispose(std::move(client_));
    lines_ = NMEALineAssembler();
    if (notify && delegate)
        delegate->clientSocketDisconnected();
}

void TCPConnectionModel::closeServerConnection()
{
    TCPConnectionDelegate* delegate = serverDelegate_;
    serverDelegate_ = nullptr;
    if (!server_)
        return;
    // The clients go and the flag falls before the delegate is told, because a delegate that asks
    // serverConnected() or clientsConnected() in its callback must see the server as gone.
    closeClients();
    serverListening_.store(false);
    dispose(std::move(server_));
    if (delegate)
        delegate->serverSocketDisconnected();
}

void TCPConnectionModel::forgetDelegate(TCPConnectionDelegate* delegate)
{
    if (!delegate)
        return;
    if (clientDelegate_ == delegate) {
        // Cleared before the close, which would otherwise pick it up and call it; the same holds
        // for the server side below.
        clientDelegate_ = nullptr;
        closeClientConnection(false);
    }
    if (serverDelegate_ == delegate) {
        serverDelegate_ = nullptr;
        closeServerConnection();
    }
}

void TCPConnectionModel::closeClients()
{
    {
        // Emptied first and under the lock: from here on a broadcast from another thread finds no
        // client and returns false.
        std::lock_guard lock(outboxMutex_);
        for (const std::shared_ptr<Outbox>& outbox : outboxes_)
            outbox->open = false;
        outboxes_.clear();
    }
    // Swapped into a local list, so clients_ is already empty while the sockets are being closed.
    std::vector<ServerClient> clients;
    clients.swap(clients_);
    for (ServerClient& client : clients)
        dispose(std::move(client.socket));
}

void TCPConnectionModel::dropClient(std::size_t index)
{
    // Moved out before the erase, which shifts the later entries down; indexes and iterators into
    // clients_ held by a caller are no longer valid afterwards.
    ServerClient client = std::move(clients_[index]);
    clients_.erase(clients_.begin() + std::ptrdiff_t(index));
    {
        std::lock_guard lock(outboxMutex_);
        client.outbox->open = false;
        std::erase(outboxes_, client.outbox);
    }
    dispose(std::move(client.socket));
}

// ---- queries ----

unsigned TCPConnectionModel::clientsConnected() const
{
    unsigned count = 0;
    // A client whose connection has ended but whose event has not been handled yet is still
    // listed, so isConnected is asked too.
    for (const ServerClient& client : clients_)
        if (client.socket && client.socket->isConnected())
            ++count;
    return count;
}

QString TCPConnectionModel::hostName()
{
    return QHostInfo::localHostName().left(255);
}

QString TCPConnectionModel::serverHost()
{
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        if ((address.toIPv4Address() >> 24) == 127)
            continue;
        return address.toString();
    }
    return {};
}

QString TCPConnectionModel::clientLocalHost() const
{
    return clientConnected() ? client_->localHost() : QString();
}

void TCPConnectionModel::setServerTransmit(bool gps, bool instruments, bool ais)
{
    // The broadcast does not read these flags; holding back a kind of sentence is up to whoever
    // calls it.
    transmitGPS_.store(gps);
    transmitInstruments_.store(instruments);
    transmitAIS_.store(ais);
}

// ---- writing ----

bool TCPConnectionModel::writeNMEASentence(std::string_view bytes)
{
    if (bytes.empty())
        return false;
    bool any = false;
    bool post = false;
    {
        std::lock_guard lock(outboxMutex_);
        if (outboxes_.empty())
            return false;
        for (const std::shared_ptr<Outbox>& outbox : outboxes_) {
            if (!outbox->open || outbox->overflowed)
                continue;
            // Counts what waits here, what the socket still held when last seen, and the new
            // sentence. With 60000 and 5500 bytes waiting, 80 more make 65580, over the limit of
            // 65536; exactly 65536 still fits.
            if (outbox->pending.size() + outbox->inSocket + bytes.size() > kClientBacklog) {
                // Whole sentences or none: this client falls behind and is closed.
                outbox->overflowed = true;
            } else {
                outbox->pending.append(bytes);
                any = true;
            }
            // One drain serves all writes until it runs, so only the first write posts it. An
            // overflow needs the drain as well, since that is where the client is closed.
            if (!drainQueued_)
                drainQueued_ = post = true;
        }
    }
    if (post) {
        // Through the main queue: a main thread that waits for a reader thread still serves it.
        QPointer<TCPConnectionModel> self(this);
        MainQueue::async([self] {
            if (self)
                self->drainOutboxes();
        });
    }
    // Delegate callbacks belong to the main thread, so a write from a reader thread is not echoed.
    // It runs after the lock is released, so the delegate may write again.
    if (any && QThread::currentThread() == thread() && serverDelegate_)
        serverDelegate_->writeNMEASentence(bytes);
    return any;
}

void TCPConnectionModel::drainOutboxes()
{
    struct Taken {
        std::string bytes;
        bool overflowed = false;
    };
    std::vector<Taken> taken(clients_.size());
    {
        // The bytes are swapped out under the lock and written after it is released. Writers are
        // not held up by the sockets, and netsocketDataSent can take the same non-recursive mutex.
        // With the flag lowered here, a sentence queued from now on posts a new drain.
        std::lock_guard lock(outboxMutex_);
        drainQueued_ = false;
        for (std::size_t i = 0; i < clients_.size(); ++i) {
            taken[i].bytes.swap(clients_[i].outbox->pending);
            taken[i].overflowed = clients_[i].outbox->overflowed;
        }
    }
    bool dropped = false;
    std::vector<NetSocket*> sockets;
    // Fixes the order that matches taken, so index i keeps meaning the same client even when
    // clients_ shrinks during the loop.
    for (const ServerClient& client : clients_)
        sockets.push_back(client.socket.get());
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        // A write can end a client (and so change the list): it is looked up each time.
        const auto at = std::find_if(clients_.begin(), clients_.end(),
                                     [&](const ServerClient& c) { return c.socket.get() == sockets[i]; });
        if (at == clients_.end())
            continue;
        if (taken[i].overflowed) {
            qCWarning(lcNavInput) << "TCP server: closed a client" << at->socket->remoteHost()
                                  << "that fell more than" << kClientBacklog << "bytes behind";
            dropClient(std::size_t(at - clients_.begin()));
            dropped = true;
            continue;
        }
        if (taken[i].bytes.empty())
            continue;
        NetSocket* socket = at->socket.get();
        // Held by its own reference: the write may drop the client, and the length must still have
        // somewhere to go. The socket itself lives until a later turn of the loop.
        std::shared_ptr<Outbox> outbox = at->outbox;
        socket->write(taken[i].bytes.data(), taken[i].bytes.size());
        std::lock_guard lock(outboxMutex_);
        outbox->inSocket = socket->outgoingBufferLength();
    }
    if (dropped && serverDelegate_)
        serverDelegate_->updateConnections();
}

std::size_t TCPConnectionModel::queuedForClients() const
{
    // Adds the bytes still in the outboxes and those the sockets had not written when last seen.
    std::lock_guard lock(outboxMutex_);
    std::size_t total = 0;
    for (const std::shared_ptr<Outbox>& outbox : outboxes_)
        total += outbox->pending.size() + outbox->inSocket;
    return total;
}

std::string TCPConnectionModel::formatSentence(std::string_view text, bool addChecksum)
{
    std::string out;
    // Room for "*", two hex digits, CR and LF.
    out.reserve(text.size() + 5);
    unsigned char sum = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        out.push_back(c);
        // The first character, normally "$" or "!", stays out of the sum. "$AB" gives 0x41 ^ 0x42
        // = 0x03 and so "$AB*03".
        if (i >= 1)
            sum ^= static_cast<unsigned char>(c);
        // A "*" anywhere means the text brings its own checksum, which is passed on unchecked.
        if (c == '*')
            addChecksum = false;
    }
    if (addChecksum) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out.push_back('*');
        out.push_back(kHex[sum >> 4]);
        out.push_back(kHex[sum & 0xF]);
    }
    out.append("\r\n");
    return out;
}

bool TCPConnectionModel::writeNMEASentence(std::string_view text, bool addChecksum, bool toServer)
{
    const std::string bytes = formatSentence(text, addChecksum);
    // The broadcast tells the server's delegate itself; the path below tells the client's.
    if (toServer)
        return writeNMEASentence(std::string_view(bytes));
    if (!writeData(bytes))
        return false;
    if (clientDelegate_)
        clientDelegate_->writeNMEASentence(bytes);
    return true;
}

bool TCPConnectionModel::writeString(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QByteArray utf8 = text.toUtf8();
    return writeData(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

bool TCPConnectionModel::writeData(std::string_view bytes)
{
    if (bytes.empty() || !clientConnected())
        return false;
    // True means handed to the socket, not received by the peer.
    client_->write(bytes.data(), bytes.size());
    return true;
}

// ---- socket events ----

void TCPConnectionModel::netsocketConnected(NetSocket* socket)
{
    if (socket == client_.get()) {
        if (clientDelegate_)
            clientDelegate_->clientSocketConnected();
    } else if (socket == server_.get()) {
        if (serverDelegate_)
            serverDelegate_->serverSocketConnected();
    }
}

void TCPConnectionModel::netsocketDisconnected(NetSocket* socket)
{
    // The three roles are tried in turn; a socket that has none of them any more is ignored.
    if (socket == client_.get()) {
        closeClientConnection(true);
        return;
    }
    if (socket == server_.get()) {
        closeServerConnection();
        return;
    }
    for (std::size_t i = 0; i < clients_.size(); ++i) {
        if (clients_[i].socket.get() == socket) {
            // A client that went leaves the list: the count and the broadcast see only live ones.
            dropClient(i);
            if (serverDelegate_)
                serverDelegate_->updateConnections();
            return;
        }
    }
}

void TCPConnectionModel::netsocketDataAvailable(NetSocket* socket, unsigned count)
{
    // Only the client side is read: what the server's clients send is left in their sockets.
    if (count == 0 || socket != client_.get())
        return;
    readLines();
}

void TCPConnectionModel::readLines()
{
    // The time starts before the read, so reading and assembling count towards the budget as well.
    const auto start = now();
    const QByteArray bytes = client_->readData();
    lines_.append(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    NetSocket* const socket = client_.get();
    // Checked between lines, so one slow callback is not cut short; the lines after it are what is
    // lost.
    while (now() - start <= kLineBudget) {
        const std::optional<std::string> line = lines_.next();
        if (!line)
            return;
        if (clientDelegate_)
            clientDelegate_->readNMEASentence(*line);
        // The delegate may have closed the client.
        if (client_.get() != socket)
            return;
    }
    lines_.discardAll();
    if (clientDelegate_)
        clientDelegate_->readNMEASentenceOverflow();
}

void TCPConnectionModel::netsocketDataSent(NetSocket* socket)
{
    for (const ServerClient& client : clients_) {
        if (client.socket.get() == socket) {
            std::lock_guard lock(outboxMutex_);
            // The socket has sent what it held, so the client gets its full backlog back, less
            // what is pending.
            client.outbox->inSocket = 0;
            return;
        }
    }
}

void TCPConnectionModel::netsocketConnectionTimedOut(NetSocket* socket, double)
{
    if (socket == server_.get()) {
        if (serverDelegate_)
            serverDelegate_->serverSocketTimedOut();
    } else if (socket == client_.get()) {
        if (clientDelegate_)
            clientDelegate_->clientSocketTimedOut();
        // The callback may have closed or replaced the client, so only the socket that timed out
        // is closed, and without a second callback.
        if (client_.get() == socket)
            closeClientConnection(false);
    }
}

void TCPConnectionModel::netsocketConnectionAccepted(NetSocket* listener, std::unique_ptr<NetSocket> client)
{
    // A refused client is destroyed on return, as its unique_ptr is owned here.
    if (listener != server_.get() || !client || !client->isConnected())
        return;
    client->setDelegate(this);
    // A small fixed send buffer (the system doubles it): its own growth of it (megabytes on the
    // loopback) would hide a stalled client for minutes of sentences. NMEA comes at a few
    // kilobytes a second at most.
    client->setSendBufferSize(16 * 1024);
    // Listed before clients_ has the entry. A sentence that slips in between is not lost, since
    // its drain runs on this thread after this method has returned.
    auto outbox = std::make_shared<Outbox>();
    {
        std::lock_guard lock(outboxMutex_);
        outboxes_.push_back(outbox);
    }
    clients_.push_back(ServerClient { std::move(client), std::move(outbox) });
    if (serverDelegate_)
        serverDelegate_->updateConnections();
}

} // namespace marlix

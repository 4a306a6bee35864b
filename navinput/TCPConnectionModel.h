#pragma once
// The one NMEA-over-IP connection of the program (tcpConnection()): a client that receives
// sentences from a TCP server or as UDP datagrams and hands each line to its delegate (the
// TCP/IP window feeds them into the GPS input), and a TCP server whose clients receive the GPS,
// instruments and AIS sentences.
//
// Threads: creating, closing, the client list, line assembly and every socket event and
// delegate callback run on the main thread. writeNMEASentence and the server flags may be used
// from any thread (the GPS, instruments and AIS readers): a write is queued whole for each
// connected client under the model's lock and handed to the main thread, which alone touches
// the sockets. Each client's backlog (queued here plus not yet taken by its peer) is bounded
// by kClientBacklog; a client past it is closed and leaves the list while the others go on.
//
// Line assembly: lines go to readNMEASentence in order, line feed included; a line split over
// arrivals is handed on once, when its line feed comes; an over-long line is dropped whole
// (NMEALineAssembler). Handling one arrival has a budget of kLineBudget: when it runs out,
// the rest of the arrival is discarded and readNMEASentenceOverflow sent.
//
// Ports are text: only 1 to 65535 is a port (portFromText); anything else fails the create.

#include "navinput/NMEALineAssembler.h"
#include "navinput/NetSocket.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlix {

// The model's callbacks, all on the main thread; each does nothing unless overridden.
class TCPConnectionDelegate {
public:
    virtual ~TCPConnectionDelegate() = default;
    // Client side.
    virtual void readNMEASentence(std::string_view /*line*/) {}
    virtual void readNMEASentenceOverflow() {}
    virtual void clientSocketConnected() {}
    virtual void clientSocketDisconnected() {}
    virtual void clientSocketTimedOut() {}
    // Both sides: bytes that were written (to the client; or broadcast to the server's clients,
    // reported for writes made on the main thread).
    virtual void writeNMEASentence(std::string_view /*bytes*/) {}
    // Server side.
    virtual void serverSocketConnected() {}
    virtual void serverSocketDisconnected() {}
    virtual void serverSocketTimedOut() {}
    virtual void updateConnections() {}
};

class TCPConnectionModel : public QObject, private NetSocketDelegate {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static inline const QString kDefaultPort = QStringLiteral("2114");
    static constexpr double kTCPTimeout = 30.0; // seconds to complete a connect
    static constexpr double kUDPTimeout = 90.0; // seconds to the first datagram
    static constexpr std::chrono::seconds kLineBudget { 2 };
    static constexpr std::size_t kClientBacklog = 64 * 1024;

    // The shared connection, made on first use (on the main thread); never freed.
    static TCPConnectionModel* tcpConnection();

    explicit TCPConnectionModel(QObject* parent = nullptr);
    ~TCPConnectionModel() override;

    // 1 to 65535 from the text (white space around it allowed), else none.
    static std::optional<quint16> portFromText(const QString& text);

    // ---- creating and closing (main thread) ----
    bool createClientConnection(TCPConnectionDelegate* delegate, const QString& host, const QString& port);
    bool createClientUDPConnection(TCPConnectionDelegate* delegate, const QString& port);
    bool createServerConnection(TCPConnectionDelegate* delegate, const QString& port);
    void closeClientConnection(bool notify);
    void closeServerConnection();
    // A delegate that goes: the sides it runs close without telling it.
    void forgetDelegate(TCPConnectionDelegate* delegate);

    // ---- queries ----
    bool clientCreated() const { return client_ != nullptr; }
    bool clientConnected() const { return client_ && client_->isConnected(); }
    bool clientUDP() const { return client_ && client_->isUDP(); }
    // Any thread.
    bool serverConnected() const { return serverListening_.load(); }
    unsigned clientsConnected() const;
    bool hasOutgoingData() const { return client_ && client_->outgoingBufferLength() > 0; }
    QString defaultClientPort() const { return kDefaultPort; }
    QString defaultServerPort() const { return kDefaultPort; }
    QString defaultClientHost() const { return serverHost(); }
    static QString hostName();
    // The first IPv4 address of the machine's interfaces outside 127.0.0.0/8, or empty.
    // (The host-name look-up answers 127.0.1.1 on Debian.) May take a moment: the window asks
    // from a thread of its own.
    static QString serverHost();
    QString clientLocalHost() const;
    // The listening port (0 without a server): a server made on port "0"'s stand-in in tests.
    quint16 serverPort() const { return server_ ? server_->localPort() : 0; }
    quint16 clientPort() const { return client_ ? client_->localPort() : 0; }

    // The server's flags; any thread.
    bool serverTransmitGPS() const { return transmitGPS_.load(); }
    bool serverTransmitInstruments() const { return transmitInstruments_.load(); }
    bool serverTransmitAIS() const { return transmitAIS_.load(); }
    bool serverLimitToProcessed() const { return limitToProcessed_.load(); }
    void setServerTransmit(bool gps, bool instruments, bool ais);
    void setServerLimitToProcessed(bool limit) { limitToProcessed_.store(limit); }

    // ---- writing ----
    // The server broadcast, from any thread: the bytes unchanged to every connected client,
    // whole and in order. True when at least one client was connected.
    bool writeNMEASentence(std::string_view bytes);
    // Formats `text` (formatSentence) and writes it to the server's clients or to the client.
    bool writeNMEASentence(std::string_view text, bool addChecksum, bool toServer);
    // To the client (main thread); false unless non-empty, a client exists and is connected.
    bool writeString(const QString& text);
    bool writeData(std::string_view bytes);

    // The text's bytes; unless it holds "*" and when asked, "*" and the exclusive-or of the
    // bytes after the first as two upper-case hex digits; then CR LF.
    static std::string formatSentence(std::string_view text, bool addChecksum);

    // ---- for tests ----
    void setClock(Clock clock) { clock_ = std::move(clock); }
    void setClientTimeouts(double tcpSeconds, double udpSeconds);
    // Bytes queued for the server's clients and not yet handed to their sockets.
    std::size_t queuedForClients() const;

private:
    struct Outbox {
        std::string pending;
        std::size_t inSocket = 0; // bytes the socket had not yet written, as last seen
        bool overflowed = false;
        bool open = true;
    };
    struct ServerClient {
        std::unique_ptr<NetSocket> socket;
        std::shared_ptr<Outbox> outbox;
    };

    void netsocketConnected(NetSocket* socket) override;
    void netsocketDisconnected(NetSocket* socket) override;
    void netsocketDataAvailable(NetSocket* socket, unsigned count) override;
    void netsocketDataSent(NetSocket* socket) override;
    void netsocketConnectionTimedOut(NetSocket* socket, double seconds) override;
    void netsocketConnectionAccepted(NetSocket* listener, std::unique_ptr<NetSocket> client) override;

    void readLines();
    void drainOutboxes();
    void dropClient(std::size_t index);
    void closeClients();
    static void dispose(std::unique_ptr<NetSocket> socket);
    std::chrono::steady_clock::time_point now() const;

    std::unique_ptr<NetSocket> client_;
    std::unique_ptr<NetSocket> server_;
    TCPConnectionDelegate* clientDelegate_ = nullptr;
    TCPConnectionDelegate* serverDelegate_ = nullptr;
    std::vector<ServerClient> clients_; // main thread
    NMEALineAssembler lines_;

    mutable std::mutex outboxMutex_;
    std::vector<std::shared_ptr<Outbox>> outboxes_; // under outboxMutex_
    bool drainQueued_ = false;                      // under outboxMutex_

    std::atomic<bool> serverListening_ { false };
    std::atomic<bool> transmitGPS_ { true };
    std::atomic<bool> transmitInstruments_ { true };
    std::atomic<bool> transmitAIS_ { true };
    std::atomic<bool> limitToProcessed_ { false };

    Clock clock_;
    double tcpTimeout_ = kTCPTimeout;
    double udpTimeout_ = kUDPTimeout;
};

} // namespace marlix

#include "platform/SingleInstance.h"

#include "platform/Log.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

namespace marlix {

namespace {

constexpr quint32 magic = 0x4D524C58; // "MRLX"
constexpr quint32 version = 1;
// A hand-over is a few paths; anything bigger is not one of ours.
constexpr quint32 maxMessageBytes = 1u << 20;
constexpr int clientTimeoutMs = 5000;
const QByteArray ack = QByteArrayLiteral("OK\n");

QByteArray encode(const QStringList& files)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << magic << version << files;
    QByteArray message(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), message.data());
    return message + body;
}

bool decode(const QByteArray& body, QStringList& files)
{
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 m = 0;
    quint32 v = 0;
    in >> m >> v;
    if (in.status() != QDataStream::Ok || m != magic || v != version)
        return false;
    in >> files;
    return in.status() == QDataStream::Ok && in.atEnd();
}

} // namespace

SingleInstance::SingleInstance(const QString& key, const QString& directory, QObject* parent)
    : QObject(parent)
{
    const QString dir = directory.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                            : directory;
    lockPath_ = QDir(dir).filePath(key + QStringLiteral(".lock"));
    socketPath_ = QDir(dir).filePath(key + QStringLiteral(".socket"));
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();
}

SingleInstance::Role SingleInstance::start(const QStringList& files, int timeoutMs)
{
    QStringList absolute;
    for (const QString& file : files) {
        if (file.isEmpty())
            continue;
        absolute << (file.contains(QLatin1String("://")) ? file : QFileInfo(file).absoluteFilePath());
    }

    error_.clear();
    lock_ = std::make_unique<QLockFile>(lockPath_);
    // Never stale by age: a lock is stale when the process that wrote it is gone.
    lock_->setStaleLockTime(0);
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (lock_->tryLock(0)) {
            if (!listen())
                qCWarning(lcPlatform, "single instance: cannot listen on [%s]: [%s]", qPrintable(socketPath_),
                    qPrintable(error_));
            return Role::primary;
        }
        if (lock_->error() != QLockFile::LockFailedError) {
            error_ = QStringLiteral("cannot create the lock file %1").arg(lockPath_);
            qCWarning(lcPlatform, "single instance: [%s]", qPrintable(error_));
            return Role::primary;
        }

        // Someone runs: hand the files over. Not connecting may mean it is still starting.
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)))) {
            socket.write(encode(absolute));
            QByteArray answer;
            while (answer.size() < ack.size() && !deadline.hasExpired()
                && (socket.bytesAvailable() > 0
                    || socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))))
                answer += socket.read(ack.size() - answer.size());
            if (answer == ack)
                return Role::secondary;
            // Not resent: the running program may have taken the files without answering.
            error_ = QStringLiteral("the running program did not confirm the hand-over");
            return Role::failed;
        }
        if (deadline.hasExpired()) {
            error_ = QStringLiteral("another instance holds %1 but does not answer").arg(lockPath_);
            return Role::failed;
        }
        QThread::msleep(100);
    }
}

bool SingleInstance::listen()
{
    // We hold the lock, so a socket file there is left over from a crashed run.
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) {
        error_ = server_->errorString();
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            connect(client, &QLocalSocket::readyRead, this, [this, client] { readClient(client); });
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            // A client that never finishes its message does not hold a connection forever.
            QTimer::singleShot(clientTimeoutMs, client, [client] { client->abort(); });
            readClient(client);
        }
    });
    return true;
}

void SingleInstance::readClient(QLocalSocket* client)
{
    if (client->property("marlixDone").toBool() || client->bytesAvailable() < 4)
        return;
    QByteArray head = client->peek(4);
    const quint32 size = qFromBigEndian<quint32>(head.constData());
    if (size > maxMessageBytes) {
        qCWarning(lcPlatform, "single instance: message of [%u] bytes refused", size);
        client->abort();
        return;
    }
    if (client->bytesAvailable() < 4 + static_cast<qint64>(size))
        return;
    client->read(4);
    QStringList files;
    if (!decode(client->read(size), files)) {
        qCWarning(lcPlatform, "single instance: malformed hand-over refused");
        client->abort();
        return;
    }
    client->setProperty("marlixDone", true);
    client->write(ack);
    client->flush();
    client->disconnectFromServer();
    Q_EMIT filesReceived(files);
}

} // namespace marlix

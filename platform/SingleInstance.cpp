#include "platform/SingleInstance.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/WholeFile.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>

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

SingleInstance::SingleInstance(const QString& key, const QString& dataDirectory, const QString& runtimeDirectory,
    QObject* parent)
    : QObject(parent)
{
    const QString data = QDir::cleanPath(QDir(dataDirectory.isEmpty() ? Paths::libraryDir() : dataDirectory).absolutePath());
    const QString runtime = runtimeDirectory.isEmpty() ? Paths::runtimeDir() : runtimeDirectory;
    lockPath_ = data + QLatin1Char('/') + key + QStringLiteral(".lock");
    pointerPath_ = data + QLatin1Char('/') + key + QStringLiteral(".socket-path");
    // One name per data folder: copies on different data folders share a runtime folder.
    const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(data), QCryptographicHash::Sha256).toHex().left(16));
    if (!runtime.isEmpty()) {
        socketPath_ = runtime + QLatin1Char('/') + key + QLatin1Char('-') + tag + QStringLiteral(".socket");
        fallbackLockPath_ = runtime + QLatin1Char('/') + key + QLatin1Char('-') + tag + QStringLiteral(".lock");
    }
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();
    // A runtime folder made for this run goes with it (when the socket has gone).
    if (const QString folder = QFileInfo(socketPath_).path(); Paths::isMadeRuntimeDir(folder)) {
        lock_.reset();
        QDir().rmdir(folder);
    }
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
    // The data folder's lock; one it cannot take (a read-only data folder, an existing folder
    // of another user's) is looked for in the runtime folder instead.
    const auto take = [this](const QString& path) {
        lock_ = std::make_unique<QLockFile>(path);
        // Never stale by age: a lock is stale when the process that wrote it is gone.
        lock_->setStaleLockTime(0);
        return lock_->tryLock(0) ? QLockFile::NoError : lock_->error();
    };
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QLockFile::LockError error = take(lockPath_);
        const bool inData = error == QLockFile::NoError || error == QLockFile::LockFailedError;
        if (!inData && !fallbackLockPath_.isEmpty()) {
            qCInfo(lcPlatform, "single instance: no lock in the data folder ([%s]); using [%s]", qPrintable(lockPath_),
                qPrintable(fallbackLockPath_));
            error = take(fallbackLockPath_);
        }
        if (error == QLockFile::NoError) {
            if (!listen())
                qCWarning(lcPlatform, "single instance: cannot listen on [%s]: [%s]", qPrintable(socketPath_),
                    qPrintable(error_));
            else if (inData)
                notePointer();
            return Role::primary;
        }
        if (error != QLockFile::LockFailedError) {
            error_ = QStringLiteral("cannot create the lock file %1").arg(lockPath_);
            qCWarning(lcPlatform, "single instance: [%s]", qPrintable(error_));
            lock_.reset();
            return Role::primary;
        }

        // Someone runs: hand the files over. Not connecting may mean it is still starting.
        for (const QString& path : socketsToTry()) {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (!socket.waitForConnected(static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, 1000))))
                continue;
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
            error_ = QStringLiteral("another copy of the program holds %1 but does not answer").arg(lock_->fileName());
            return Role::failed;
        }
        QThread::msleep(100);
    }
}

QStringList SingleInstance::socketsToTry() const
{
    QStringList paths;
    QFile pointer(pointerPath_);
    if (pointer.open(QIODevice::ReadOnly)) {
        const QString named = QFile::decodeName(pointer.read(4096)).trimmed();
        // Only a path of ours: an absolute one to a socket file.
        if (QDir::isAbsolutePath(named) && !named.contains(QLatin1Char('\n')))
            paths << named;
    }
    if (!socketPath_.isEmpty() && !paths.contains(socketPath_))
        paths << socketPath_;
    return paths;
}

void SingleInstance::notePointer()
{
    // Written only when it names another socket: a start writes nothing to a data folder that
    // already says where it listens.
    QFile pointer(pointerPath_);
    const QByteArray bytes = QFile::encodeName(socketPath_) + '\n';
    if (pointer.open(QIODevice::ReadOnly) && pointer.read(bytes.size() + 1) == bytes)
        return;
    pointer.close();
    SaveFailure failure;
    if (!WholeFile::write(pointerPath_, bytes, &failure, WholeFile::Folder::existing))
        qCWarning(lcPlatform, "single instance: cannot name the socket beside the lock: [%s]",
            qPrintable(failure.detail));
}

bool SingleInstance::listen()
{
    if (socketPath_.isEmpty()) {
        error_ = QStringLiteral("no runtime folder for the socket");
        return false;
    }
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

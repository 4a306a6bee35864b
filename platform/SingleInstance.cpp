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
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marlix {

namespace {

constexpr quint32 magic = 0x4D524C58; // "MRLX"
constexpr quint32 version = 1;
// A hand-over is a few paths; anything bigger is not one of ours.
constexpr quint32 maxMessageBytes = 1u << 20;
constexpr int clientTimeoutMs = 5000;
// Once connected and sent, the running program answers from its event loop, which a start still
// loading its charts may not have reached yet.
constexpr int answerWaitMs = 30000;
const QByteArray ack = QByteArrayLiteral("OK\n");
const QByteArray busy = QByteArrayLiteral("BUSY\n");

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

QString systemError(int number) { return QString::fromLocal8Bit(std::strerror(number)); }

// 0 when the lock was taken, EWOULDBLOCK when someone holds it, else the error.
int tryLock(int fd)
{
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : (errno == EAGAIN ? EWOULDBLOCK : errno);
}

// Whether `fd` is still the file at `path` (nobody removed or replaced it meanwhile).
bool isFileAt(int fd, const QByteArray& path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
           && held.st_ino == named.st_ino;
}

// A folder of this user's that nobody else may enter or write into.
bool isPrivateFolder(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
           && (st.st_mode & 077) == 0;
}

// A socket to hand files to: a socket of this user's in such a folder.
bool isOurSocket(const QString& path)
{
    struct stat st {};
    return QDir::isAbsolutePath(path) && ::lstat(QFile::encodeName(path).constData(), &st) == 0
           && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid() && isPrivateFolder(QFileInfo(path).path());
}

// The user id of the process at the other end of a local socket, as the kernel saw it connect.
bool peerIsThisUser(qintptr descriptor)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    return descriptor >= 0
           && ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
           && size == sizeof credentials && credentials.uid == ::geteuid();
}

// The socket path a note names, read only when the note is this user's file that nobody else may
// write (in a data folder of another user's, that user's note names that user's program).
QString socketNamedBy(const QString& note, bool* untrusted = nullptr)
{
    const int fd = ::open(QFile::encodeName(note).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QString();
    QString named;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0) {
        char bytes[4096];
        const ssize_t read = ::read(fd, bytes, sizeof bytes);
        if (read > 0)
            named = QFile::decodeName(QByteArray(bytes, int(read))).trimmed();
    } else if (untrusted) {
        *untrusted = true;
    }
    ::close(fd);
    // Only a path of ours: an absolute one on one line.
    return QDir::isAbsolutePath(named) && !named.contains(QLatin1Char('\n')) ? named : QString();
}

} // namespace

SingleInstance::SingleInstance(const QString& key, const QString& dataDirectory, const QString& runtimeDirectory,
    QObject* parent)
    : QObject(parent)
    , key_(key)
{
    dataDirectory_ = QDir::cleanPath(QDir(dataDirectory.isEmpty() ? Paths::libraryDir() : dataDirectory).absolutePath());
    runtimeDirectory_ = runtimeDirectory;
    lockPath_ = dataDirectory_ + QLatin1Char('/') + key + QStringLiteral(".lock");
    pointerPath_ = dataDirectory_ + QLatin1Char('/') + key + QStringLiteral(".socket-path");
    // One name per data folder: copies on different data folders share a runtime folder.
    const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(dataDirectory_), QCryptographicHash::Sha256).toHex().left(16));
    socketName_ = key + QLatin1Char('-') + tag + QStringLiteral(".socket");
    // Known before the start when the runtime folder outlives this process; a folder made for
    // this process only is made when it listens.
    const QString runtime = runtimeDirectory_.isEmpty() ? Paths::lastingRuntimeDir() : runtimeDirectory_;
    if (!runtime.isEmpty())
        socketPath_ = runtime + QLatin1Char('/') + socketName_;
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();
    releaseLock();
}

void SingleInstance::releaseLock()
{
    for (int* fd : {&folderLock_, &fileLock_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

SingleInstance::Take SingleInstance::takeLock(QString* why)
{
    releaseLock();
    fallbackLockPath_.clear();
    const QByteArray folder = QFile::encodeName(dataDirectory_);
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // No data folder (it could not be made): nothing to guard there, nothing saved. The
        // runtime folder's lock keeps one program on its socket.
        const QString runtime = runtimeDirectory_.isEmpty() ? Paths::runtimeDir() : runtimeDirectory_;
        if (runtime.isEmpty()) {
            *why = QStringLiteral("there is neither the data folder %1 nor a runtime folder").arg(dataDirectory_);
            return Take::error;
        }
        fallbackLockPath_ = runtime + QLatin1Char('/') + socketName_.chopped(int(qstrlen(".socket"))) + QStringLiteral(".lock");
        const int fd = ::open(QFile::encodeName(fallbackLockPath_).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        const int error = fd < 0 ? errno : tryLock(fd);
        if (error == 0) {
            fileLock_ = fd;
            error_ = QStringLiteral("there is no data folder %1; the lock is %2").arg(dataDirectory_, fallbackLockPath_);
            return Take::taken;
        }
        if (fd >= 0)
            ::close(fd);
        *why = QStringLiteral("%1: %2").arg(fallbackLockPath_, systemError(error));
        return error == EWOULDBLOCK ? Take::held : Take::error;
    }

    QStringList errors;
    bool held = false;
    // The folder itself: any user who may read it can lock it, whatever the disk holds or lets write.
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        errors << QStringLiteral("the folder: %1").arg(systemError(errno));
    } else if (const int error = tryLock(folderFd); error == 0) {
        folderLock_ = folderFd;
    } else {
        ::close(folderFd);
        if (error == EWOULDBLOCK)
            held = true;
        else
            errors << QStringLiteral("the folder: %1").arg(systemError(error));
    }
    // And the file in it: NFS locks a file for every host that mounts it, where a folder's lock
    // stays on one host or is refused. Made empty when the folder takes it; one that is there is
    // locked as it is, whatever it holds (an earlier version's process id and host name).
    const QByteArray file = QFile::encodeName(lockPath_);
    for (int attempt = 0; attempt < 3 && !held; ++attempt) {
        int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // Not there, and the folder takes no new file: the folder's lock stands alone.
            if (errno != ENOENT)
                errors << QStringLiteral("%1: %2").arg(lockPath_, systemError(errno));
            break;
        }
        const int error = tryLock(fd);
        if (error == 0 && isFileAt(fd, file)) {
            fileLock_ = fd;
            break;
        }
        ::close(fd);
        if (error == EWOULDBLOCK) {
            held = true;
        } else if (error != 0) {
            errors << QStringLiteral("%1: %2").arg(lockPath_, systemError(error));
            break;
        }
        // Locked a file that was removed or replaced meanwhile: the one there now.
    }
    if (held) {
        releaseLock();
        return Take::held;
    }
    if (folderLock_ >= 0 || fileLock_ >= 0) {
        if (!errors.isEmpty())
            qCInfo(lcPlatform, "single instance: locked %s, but not [%s]", qPrintable(dataDirectory_),
                qPrintable(errors.join(QStringLiteral("; "))));
        return Take::taken;
    }
    *why = errors.join(QStringLiteral("; "));
    return Take::error;
}

SingleInstance::Role SingleInstance::start(const QStringList& files, int timeoutMs)
{
    files_.clear();
    for (const QString& file : files) {
        if (file.isEmpty())
            continue;
        files_ << (file.contains(QLatin1String("://")) ? file : QFileInfo(file).absoluteFilePath());
    }
    const QByteArray message = encode(files_);

    error_.clear();
    failure_ = Failure::none;
    QDeadlineTimer deadline(timeoutMs);
    bool ending = false;
    for (;;) {
        QString why;
        const Take take = takeLock(&why);
        if (take == Take::taken) {
            if (!listen())
                qCWarning(lcPlatform, "single instance: cannot listen on [%s]: [%s]", qPrintable(socketPath_),
                    qPrintable(error_));
            else if (fallbackLockPath_.isEmpty())
                notePointer();
            return Role::primary;
        }
        if (take == Take::error) {
            failure_ = Failure::cannotLock;
            error_ = why;
            qCWarning(lcPlatform, "single instance: no lock on [%s]: [%s]", qPrintable(dataDirectory_), qPrintable(why));
            return Role::failed;
        }

        // Someone runs: hand the files over. Not connecting may mean it is still starting.
        for (const QString& path : socketsToTry()) {
            const HandOver result = handOver(path, message, deadline.remainingTime());
            if (result == HandOver::taken)
                return Role::secondary;
            if (result == HandOver::notConfirmed) {
                // Not resent: the running program may have taken the files without answering.
                failure_ = Failure::notConfirmed;
                error_ = QStringLiteral("the program running on %1 did not confirm the hand-over").arg(dataDirectory_);
                return Role::failed;
            }
            if (result == HandOver::ending) {
                // Its lock comes free when it has saved; this one runs then.
                if (!ending)
                    deadline = QDeadlineTimer(std::max<qint64>(deadline.remainingTime(), kEndingWaitMs));
                ending = true;
                break;
            }
        }
        if (deadline.hasExpired()) {
            failure_ = Failure::noAnswer;
            error_ = ending ? QStringLiteral("the program running on %1 did not end").arg(dataDirectory_)
                            : QStringLiteral("another program holds %1 but does not answer").arg(dataDirectory_);
            return Role::failed;
        }
        QThread::msleep(100);
    }
}

SingleInstance::HandOver SingleInstance::handOver(const QString& socketPath, const QByteArray& message, qint64 waitMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(static_cast<int>(std::clamp<qint64>(waitMs, 1, 1000))))
        return HandOver::notThere;
    // The socket file is ours, but the kernel says who listens.
    if (!peerIsThisUser(socket.socketDescriptor())) {
        qCWarning(lcPlatform, "single instance: [%s] is not served by this user; nothing handed over",
            qPrintable(socketPath));
        return HandOver::notThere;
    }
    socket.write(message);
    const QDeadlineTimer answerBy(std::max<qint64>(waitMs, answerWaitMs));
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() < busy.size() && !answerBy.hasExpired()
           && (socket.bytesAvailable() > 0
               || socket.waitForReadyRead(static_cast<int>(std::max<qint64>(answerBy.remainingTime(), 1)))))
        answer += socket.read(busy.size() - answer.size());
    if (answer == ack)
        return HandOver::taken;
    if (answer == busy)
        return HandOver::ending;
    // Closed without a word: the running program answers before it takes the files, so it took
    // none (it ended meanwhile). Silent until the wait ran out: it may still take them.
    if (answer.isEmpty() && !answerBy.hasExpired())
        return HandOver::notThere;
    return HandOver::notConfirmed;
}

QStringList SingleInstance::socketsToTry() const
{
    QStringList paths;
    bool untrusted = false;
    if (const QString named = socketNamedBy(pointerPath_, &untrusted); !named.isEmpty())
        paths << named;
    if (untrusted && !untrustedNoteSaid_) {
        qCInfo(lcPlatform, "single instance: [%s] is not this user's alone; not followed", qPrintable(pointerPath_));
        untrustedNoteSaid_ = true;
    }
    // The same name in our own runtime folder, when it is one that outlives its process (one
    // made for this process holds nothing yet).
    const QString runtime = runtimeDirectory_.isEmpty() ? Paths::lastingRuntimeDir() : runtimeDirectory_;
    if (!runtime.isEmpty())
        if (const QString own = runtime + QLatin1Char('/') + socketName_; !paths.contains(own))
            paths << own;
    paths.removeIf([](const QString& path) { return !isOurSocket(path); });
    return paths;
}

void SingleInstance::notePointer()
{
    // Written only when it names another socket: a start writes nothing to a data folder that
    // already says where it listens.
    const QByteArray bytes = QFile::encodeName(socketPath_) + '\n';
    if (socketNamedBy(pointerPath_) == socketPath_)
        return;
    SaveFailure failure;
    if (!WholeFile::write(pointerPath_, bytes, &failure, WholeFile::Folder::existing)) {
        qCWarning(lcPlatform, "single instance: cannot name the socket beside the lock: [%s]",
            qPrintable(failure.detail));
        return;
    }
    // Read back only when nobody else may write it; a note the umask left open is closed.
    struct stat st {};
    const QByteArray path = QFile::encodeName(pointerPath_);
    if (::stat(path.constData(), &st) == 0 && (st.st_mode & 022) != 0)
        ::chmod(path.constData(), st.st_mode & 07755);
}

bool SingleInstance::listen()
{
    if (socketPath_.isEmpty()) {
        if (const QString runtime = runtimeDirectory_.isEmpty() ? Paths::runtimeDir() : runtimeDirectory_; !runtime.isEmpty())
            socketPath_ = runtime + QLatin1Char('/') + socketName_;
    }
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
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            // Only this user hands files over (the folder is closed to others; the kernel says who
            // connected).
            if (!peerIsThisUser(client->socketDescriptor())) {
                qCWarning(lcPlatform, "single instance: a connection of another user refused");
                client->abort();
                client->deleteLater();
                continue;
            }
            connect(client, &QLocalSocket::readyRead, this, [this, client] { readClient(client); });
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
    // Ending: files taken now would be opened after the saves, or not at all.
    const bool refused = refusing_ && refusing_();
    client->write(refused ? busy : ack);
    client->flush();
    client->disconnectFromServer();
    if (refused)
        qCInfo(lcPlatform, "single instance: a hand-over refused while ending");
    else
        Q_EMIT filesReceived(files);
}

} // namespace marlix

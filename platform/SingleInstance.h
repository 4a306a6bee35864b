#pragma once
// One running program per data folder, held by the kernel. The first launch takes an advisory
// lock (flock) on the data folder itself and on the file "marlix.lock" in it, and keeps them for
// its life: the kernel lets them go at any end (a quit, a crash, kill -9), on this host or, for
// the file over NFS, another; no process id or host name written anywhere decides. Taking them
// writes nothing (the file is made empty once when the folder takes it), so a full, read-only or
// another user's data folder is locked the same way. The running program listens on a local
// socket in its private runtime folder and names that socket beside the lock; a later launch,
// whatever its runtime folder (a start after `su -` or from cron has another or none), finds the
// socket from there and hands its file arguments (none means "reopen": bring the window forward)
// to it, then ends. The hand-over goes only to a socket in a folder of this user's that nobody
// else may enter, to a peer the kernel says is this user (SO_PEERCRED), and the note naming the
// socket is read only when this user owns it and nobody else may write it.
//
// Hand-over message: a big-endian quint32 byte count, then a QDataStream (Qt 6.0 format) of
// quint32 magic "MRLX", quint32 version 1 and the QStringList of absolute paths; the running
// program answers "OK\n" when it takes them, "BUSY\n" when it is ending and takes nothing.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace marlix {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary,   // this process is the running program
        secondary, // the running program has the files: end this process
        failed,    // this process may not run, and the files were not (or perhaps not) taken
    };
    // Why a start failed.
    enum class Failure {
        none,
        noAnswer,     // another program holds the data folder and took nothing within the wait
        notConfirmed, // the files were sent, but the running program did not say it took them
        cannotLock,   // the data folder takes no lock at all: nobody can tell whether another program uses it
    };

    // `key` names the files "<key>.lock" and "<key>.socket-path" in `dataDirectory` (default:
    // the program's data folder) and the socket "<key>-<hash of the data folder>.socket" in
    // `runtimeDirectory` (default: Paths::runtimeDir(), asked only when this process listens).
    explicit SingleInstance(const QString& key = QStringLiteral("marlix"), const QString& dataDirectory = {},
        const QString& runtimeDirectory = {}, QObject* parent = nullptr);
    // Stops listening and lets the lock go (a primary's socket file goes with it; the runtime
    // folder made for the process is the caller's, Paths::removeMadeRuntimeDir).
    ~SingleInstance() override;

    // Becomes the running program, or hands `files` (made absolute here, since the running
    // program has another working folder) to the one that runs. Waits at most `timeoutMs` for a
    // running program that is still starting to answer, longer for one that is ending (it said
    // so): its lock then comes free and this process runs instead. A data folder that is not
    // there at all (it could not be made) has nothing to guard: the lock is then taken in the
    // runtime folder, and errorString() says why.
    Role start(const QStringList& files, int timeoutMs = 5000);

    // While `refusing` answers true (the program is quitting), a later launch is told its files
    // were not taken, and waits for this program's end.
    void setRefusing(std::function<bool()> refusing) { refusing_ = std::move(refusing); }

    // How long a later launch waits for a running program that said it is ending.
    static constexpr int kEndingWaitMs = 60000;

    Failure failure() const { return failure_; }
    QString errorString() const { return error_; }
    // The data folder this instance guards, and the absolute paths of the last start.
    QString dataDirectory() const { return dataDirectory_; }
    QStringList files() const { return files_; }
    QString lockPath() const { return lockPath_; }
    QString socketPath() const { return socketPath_; }

Q_SIGNALS:
    // On the primary: a later launch's files (empty: "reopen").
    void filesReceived(const QStringList& files);

private:
    enum class Take { taken, held, error };
    enum class HandOver { taken, ending, notConfirmed, notThere };
    // Tries the data folder's lock once; on an error `why` says what failed.
    Take takeLock(QString* why);
    void releaseLock();
    HandOver handOver(const QString& socketPath, const QByteArray& message, qint64 waitMs);
    bool listen();
    // The socket the running program named beside the lock, else the one of our runtime folder;
    // only sockets of this user's in folders closed to others.
    QStringList socketsToTry() const;
    // Writes the socket's path beside the data folder's lock.
    void notePointer();
    void readClient(QLocalSocket* client);

    QString key_;
    QString dataDirectory_;
    QString runtimeDirectory_;  // given; else resolved when listening
    QString lockPath_;
    QString fallbackLockPath_;  // in the runtime folder, when there is no data folder at all
    QString pointerPath_;       // beside the lock: the path of the running program's socket
    QString socketName_;        // "<key>-<hash>.socket"
    QString socketPath_;
    QString error_;
    Failure failure_ = Failure::none;
    QStringList files_;
    int folderLock_ = -1;
    int fileLock_ = -1;
    QLocalServer* server_ = nullptr;
    std::function<bool()> refusing_;
    mutable bool untrustedNoteSaid_ = false;  // logged once a start, not at every retry
};

} // namespace marlix

#pragma once
// One running program per data folder. The first launch holds a lock file in the data folder
// and listens on a local socket in its runtime folder, whose path it writes beside the lock; a
// later launch, whatever its runtime folder (a start after `su -` or from cron has another or
// none), finds the socket from there and hands its file arguments (none means "reopen": bring
// the window forward) to it and then ends. Lock and socket left behind by a crashed run are
// noticed and replaced. A data folder that takes no lock (read-only) has the lock in the
// runtime folder instead, under a name made from the data folder's path.
//
// Hand-over message: a big-endian quint32 byte count, then a QDataStream (Qt 6.0 format) of
// quint32 magic "MRLX", quint32 version 1 and the QStringList of absolute paths; the running
// program answers "OK\n".

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace marlix {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary,   // this process is the running program
        secondary, // the running program has the files: end this process
        failed,    // another program holds the lock but did not take the files
    };

    // `key` names the files "<key>.lock" and "<key>.socket-path" in `dataDirectory` (default:
    // the program's data folder) and the socket "<key>-<hash of the data folder>.socket" in
    // `runtimeDirectory` (default: Paths::runtimeDir()).
    explicit SingleInstance(const QString& key = QStringLiteral("marlix"), const QString& dataDirectory = {},
        const QString& runtimeDirectory = {}, QObject* parent = nullptr);
    // Stops listening and releases the lock (a primary's socket file goes with it).
    ~SingleInstance() override;

    // Becomes the running program, or hands `files` (made absolute here, since the running
    // program has another working folder) to the one that runs. Waits at most `timeoutMs`
    // for a running program that is still starting to answer. When the lock cannot be made
    // at all (neither folder takes it), this process runs as primary and errorString() says
    // why: a chart plotter that refuses to start is worse than two instances.
    Role start(const QStringList& files, int timeoutMs = 5000);

    QString errorString() const { return error_; }
    QString lockPath() const { return lockPath_; }
    QString socketPath() const { return socketPath_; }

Q_SIGNALS:
    // On the primary: a later launch's files (empty: "reopen").
    void filesReceived(const QStringList& files);

private:
    bool listen();
    // The socket the running program named beside the lock, else the one of our runtime folder.
    QStringList socketsToTry() const;
    // Writes the socket's path beside the data folder's lock.
    void notePointer();
    void readClient(QLocalSocket* client);

    QString lockPath_;
    QString fallbackLockPath_;  // in the runtime folder, when the data folder takes no lock
    QString pointerPath_;       // beside the lock: the path of the running program's socket
    QString socketPath_;
    QString error_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

} // namespace marlix

#pragma once
// A pseudo-terminal pair for serial-port tests: the test plays the device on the master side,
// the port under test opens the slave by its path (/dev/pts/N).

#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace marlix::test {

class Pty {
public:
    Pty()
    {
        int slave = -1;
        char name[128] = {};
        if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return;
        }
        path_ = QString::fromLocal8Bit(name);
        ::close(slave); // the port opens its own descriptor
    }
    ~Pty() { hangUp(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const QString& path() const { return path_; }
    int master() const { return master_; }

    void send(std::string_view bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            ASSERT_GT(n, 0) << std::strerror(errno);
            done += static_cast<std::size_t>(n);
        }
    }

    // What the port wrote, waiting up to `ms` for each chunk.
    std::string receive(std::size_t expected, int ms = 2000)
    {
        std::string out;
        char buffer[4096];
        while (out.size() < expected) {
            pollfd p { master_, POLLIN, 0 };
            if (::poll(&p, 1, ms) <= 0)
                break;
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

    // The device goes away: the slave side now fails with EIO.
    void hangUp()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    QString path_;
};

// A serial device a test plays a log into: socat's pseudo-terminal fed from its standard input
// where socat is installed (the peer a receiver's log is usually replayed with), else a
// pseudo-terminal of our own. `path()` is empty when neither could be made (the test has failed).
class LogDevice {
public:
    explicit LogDevice(const QString& name)
    {
        const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
        if (socat.isEmpty()) {
            pty_ = std::make_unique<Pty>();
            path_ = pty_->path();
            return;
        }
        const QString link = QDir::temp().filePath(name);
        QFile::remove(link);
        feeder_.start(socat, {QStringLiteral("-u"), QStringLiteral("STDIN"), QStringLiteral("PTY,link=") + link});
        if (!feeder_.waitForStarted()) {
            ADD_FAILURE() << "socat did not start";
            return;
        }
        if (!spinUntil([&] { return QFile::exists(link); })) {
            ADD_FAILURE() << "socat made no pseudo-terminal";
            return;
        }
        path_ = link;
    }
    ~LogDevice()
    {
        if (feeder_.state() != QProcess::NotRunning) {
            feeder_.kill();
            feeder_.waitForFinished();
        }
    }
    LogDevice(const LogDevice&) = delete;
    LogDevice& operator=(const LogDevice&) = delete;

    const QString& path() const { return path_; }

    void send(const QByteArray& bytes)
    {
        if (pty_)
            pty_->send(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        else
            feeder_.write(bytes);
    }

    // The device goes away, as a receiver unplugged.
    void hangUp()
    {
        if (pty_)
            pty_->hangUp();
        else
            feeder_.closeWriteChannel();
    }

private:
    QProcess feeder_;
    std::unique_ptr<Pty> pty_;
    QString path_;
};

} // namespace marlix::test

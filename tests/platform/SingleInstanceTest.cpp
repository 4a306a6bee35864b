// One running program: a later launch hands its files over and ends; a crashed run's lock
// and socket do not keep the next one from starting; junk on the socket is refused.
#include "platform/SingleInstance.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace marlix;

namespace {

// A later launch, as another process would run it: blocking, without an event loop (the
// primary's loop runs on the test's main thread meanwhile).
SingleInstance::Role launchSecond(const QStringList& files, const QString& directory = {}, const QString& runtime = {})
{
    std::atomic<int> role{-1};
    std::thread second([&] {
        SingleInstance instance(QStringLiteral("marlix"), directory, runtime);
        role = static_cast<int>(instance.start(files, 3000));
    });
    test::spinUntil([&] { return role.load() >= 0; }, 10000);
    second.join();
    return static_cast<SingleInstance::Role>(role.load());
}

} // namespace

TEST(SingleInstance, ASecondLaunchHandsOverItsFilesOrAsksToReopen)
{
    auto first = std::make_unique<SingleInstance>();
    ASSERT_EQ(first->start({QStringLiteral("ignored.gpx")}), SingleInstance::Role::primary);
    EXPECT_TRUE(first->errorString().isEmpty()) << first->errorString().toStdString();
    EXPECT_TRUE(QFileInfo(first->socketPath()).dir() == QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    QList<QStringList> received;
    QObject::connect(first.get(), &SingleInstance::filesReceived,
        [&](const QStringList& files) { received.push_back(files); });

    EXPECT_EQ(launchSecond({QStringLiteral("charts/CATALOG.031"), QStringLiteral("/data/Route 1.gpx")}),
        SingleInstance::Role::secondary);
    EXPECT_EQ(launchSecond({}), SingleInstance::Role::secondary);
    ASSERT_TRUE(test::spinUntil([&] { return received.size() == 2; }));
    // Relative paths arrive absolute: the running program has another working folder.
    EXPECT_EQ(received[0],
        (QStringList{QDir::current().absoluteFilePath(QStringLiteral("charts/CATALOG.031")),
            QStringLiteral("/data/Route 1.gpx")}));
    EXPECT_EQ(received[1], QStringList());

    // Junk and an oversized length are refused without a hand-over.
    for (const QByteArray& junk : {QByteArray("\0\0\0\x08garbage!", 12), QByteArray("\x7f\xff\xff\xff", 4)}) {
        QLocalSocket socket;
        socket.connectToServer(first->socketPath());
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(junk);
        socket.flush();
        EXPECT_TRUE(test::spinUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    }
    EXPECT_EQ(received.size(), 2);

    // Once the first one ends, the next launch runs on its own.
    const QString socketPath = first->socketPath();
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(socketPath));
    SingleInstance next;
    EXPECT_EQ(next.start({}), SingleInstance::Role::primary);
}

TEST(SingleInstance, ALockAndSocketLeftByACrashAreReplaced)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A lock naming a process that is gone, as QLockFile writes it.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    QFile lock(dir.filePath(QStringLiteral("marlix.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(child) + "\n" + QCoreApplication::applicationName().toUtf8() + "\n"
        + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    SingleInstance instance(QStringLiteral("marlix"), dir.path(), dir.path());
    // A socket file nobody listens on.
    const QByteArray socketPath = instance.socketPath().toLocal8Bit();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);

    ASSERT_EQ(instance.start({}), SingleInstance::Role::primary);
    QList<QStringList> received;
    QObject::connect(&instance, &SingleInstance::filesReceived,
        [&](const QStringList& files) { received.push_back(files); });
    EXPECT_EQ(launchSecond({QStringLiteral("/x/a.kap")}, dir.path(), dir.path()), SingleInstance::Role::secondary);
    ASSERT_TRUE(test::spinUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], QStringList{QStringLiteral("/x/a.kap")});
}

// One program per data folder: a copy started with another runtime folder (after `su -`, from
// cron) finds the running one through the data folder and hands over; a copy on another data
// folder runs beside it, also in the same runtime folder. A data folder that takes no lock keeps
// the lock in the runtime folder. A copy that finds the lock held and nobody answering fails.
TEST(SingleInstance, OneProgramPerDataFolderWhateverItsRuntimeFolder)
{
    QTemporaryDir data;
    QTemporaryDir otherData;
    QTemporaryDir runtime;
    QTemporaryDir otherRuntime;
    SingleInstance first(QStringLiteral("marlix"), data.path(), runtime.path());
    ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    EXPECT_EQ(first.lockPath(), data.filePath(QStringLiteral("marlix.lock")));
    QList<QStringList> received;
    QObject::connect(&first, &SingleInstance::filesReceived, [&](const QStringList& files) { received.push_back(files); });

    EXPECT_EQ(launchSecond({QStringLiteral("/x/b.gpx")}, data.path(), otherRuntime.path()),
        SingleInstance::Role::secondary);
    ASSERT_TRUE(test::spinUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], QStringList{QStringLiteral("/x/b.gpx")});
    EXPECT_EQ(QDir(otherRuntime.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList());

    SingleInstance beside(QStringLiteral("marlix"), otherData.path(), runtime.path());
    EXPECT_EQ(beside.start({}, 500), SingleInstance::Role::primary);
    EXPECT_NE(beside.socketPath(), first.socketPath());

    // No data folder to lock in: the runtime folder holds the lock, and the hand-over works.
    const QString missing = data.filePath(QStringLiteral("missing/Marlix"));
    SingleInstance readOnly(QStringLiteral("marlix"), missing, runtime.path());
    ASSERT_EQ(readOnly.start({}), SingleInstance::Role::primary);
    EXPECT_TRUE(readOnly.errorString().isEmpty()) << readOnly.errorString().toStdString();
    QObject::connect(&readOnly, &SingleInstance::filesReceived, [&](const QStringList& files) { received.push_back(files); });
    EXPECT_EQ(launchSecond({QStringLiteral("/x/c.gpx")}, missing, runtime.path()), SingleInstance::Role::secondary);
    ASSERT_TRUE(test::spinUntil([&] { return received.size() == 2; }));

    // The lock held by a live process (this one) with no socket named anywhere.
    QTemporaryDir silent;
    QLockFile held(silent.filePath(QStringLiteral("marlix.lock")));
    ASSERT_TRUE(held.tryLock(0));
    SingleInstance late(QStringLiteral("marlix"), silent.path(), otherRuntime.path());
    EXPECT_EQ(late.start({}, 300), SingleInstance::Role::failed);
    EXPECT_FALSE(late.errorString().isEmpty());
}

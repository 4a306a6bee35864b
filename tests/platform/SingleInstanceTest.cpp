// One running program per data folder: a later launch hands its files over and ends; a crashed
// run's lock and socket do not keep the next one from starting; junk on the socket is refused;
// a program that is ending takes nothing and the later launch runs once it has gone. Starts as
// separate processes, in pairs at the same moment and one after the other, over every kind of
// data folder (full, read-only, another user's) and runtime folder (shared, different, none):
// exactly one runs, and the files of the other arrive in it or are named as not opened. A hand-over
// follows only this user's note and reaches only a peer the kernel says is this user.
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/SingleInstance.h"
#include "platform/WholeFile.h"
#include "support/TestBarriers.h"
#include "support/TestFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace marlix::test::single_instance_test {

namespace {

// A later launch, as another process would run it: blocking, without an event loop (the
// primary's loop runs on the test's main thread meanwhile).
SingleInstance::Role launchSecond(const QStringList& files, const QString& directory = {}, const QString& runtime = {},
    int timeoutMs = 3000, SingleInstance::Failure* failure = nullptr)
{
    std::atomic<int> role{-1};
    std::thread second([&] {
        SingleInstance instance(QStringLiteral("marlix"), directory, runtime);
        const SingleInstance::Role r = instance.start(files, timeoutMs);
        if (failure)
            *failure = instance.failure();
        role = static_cast<int>(r);
    });
    spinUntil([&] { return role.load() >= 0; });
    second.join();
    return static_cast<SingleInstance::Role>(role.load());
}

bool setMode(const QString& path, mode_t mode) { return ::chmod(QFile::encodeName(path).constData(), mode) == 0; }

} // namespace

TEST(SingleInstance, ASecondLaunchHandsOverItsFilesOrAsksToReopen)
{
    ASSERT_TRUE(Paths::makeLibraryDir());  // as main.cpp makes it before the lock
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
    ASSERT_TRUE(spinUntil([&] { return received.size() == 2; }));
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
        EXPECT_TRUE(spinUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    }
    EXPECT_EQ(received.size(), 2);

    // Once the first one ends, the next launch runs on its own.
    const QString socketPath = first->socketPath();
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(socketPath));
    SingleInstance next;
    EXPECT_EQ(next.start({}), SingleInstance::Role::primary);
}

// What a crash leaves: a lock file (as an earlier version wrote it, naming a process of another
// host that nothing here can ask about) and a socket file nobody listens on. Neither keeps the
// next start from running, and the lock file is locked as it is, its bytes untouched.
TEST(SingleInstance, ALockAndSocketLeftByACrashAreReplaced)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray foreign = "4242\nmarlix\nchart-table.example\n";
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("marlix.lock")), foreign));
    SingleInstance instance(QStringLiteral("marlix"), dir.path(), dir.path());
    const QByteArray socketPath = instance.socketPath().toLocal8Bit();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);

    ASSERT_EQ(instance.start({}, 500), SingleInstance::Role::primary);
    QList<QStringList> received;
    QObject::connect(&instance, &SingleInstance::filesReceived,
        [&](const QStringList& files) { received.push_back(files); });
    EXPECT_EQ(launchSecond({QStringLiteral("/x/a.kap")}, dir.path(), dir.path()), SingleInstance::Role::secondary);
    ASSERT_TRUE(spinUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], QStringList{QStringLiteral("/x/a.kap")});
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("marlix.lock"))), foreign);
}

// One program per data folder: a copy started with another runtime folder (after `su -`, from
// cron) finds the running one through the data folder and hands over; a copy on another data
// folder runs beside it, also in the same runtime folder. An earlier version's running program
// (its QLockFile on the same file) holds the folder too. A copy that finds the lock held and
// nobody answering fails, naming why.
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
    ASSERT_TRUE(spinUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], QStringList{QStringLiteral("/x/b.gpx")});
    EXPECT_EQ(QDir(otherRuntime.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList());

    SingleInstance beside(QStringLiteral("marlix"), otherData.path(), runtime.path());
    EXPECT_EQ(beside.start({}, 500), SingleInstance::Role::primary);
    EXPECT_NE(beside.socketPath(), first.socketPath());

    // No data folder at all (it could not be made): the runtime folder holds the lock, and the
    // hand-over works.
    const QString missing = data.filePath(QStringLiteral("missing/Marlix"));
    SingleInstance noFolder(QStringLiteral("marlix"), missing, runtime.path());
    ASSERT_EQ(noFolder.start({}), SingleInstance::Role::primary);
    QObject::connect(&noFolder, &SingleInstance::filesReceived, [&](const QStringList& files) { received.push_back(files); });
    EXPECT_EQ(launchSecond({QStringLiteral("/x/c.gpx")}, missing, runtime.path()), SingleInstance::Role::secondary);
    ASSERT_TRUE(spinUntil([&] { return received.size() == 2; }));

    // The lock held by an earlier version (QLockFile) with no socket named anywhere.
    QTemporaryDir silent;
    QLockFile held(silent.filePath(QStringLiteral("marlix.lock")));
    ASSERT_TRUE(held.tryLock(0));
    SingleInstance late(QStringLiteral("marlix"), silent.path(), otherRuntime.path());
    EXPECT_EQ(late.start({QStringLiteral("/x/d.gpx")}, 300), SingleInstance::Role::failed);
    EXPECT_EQ(late.failure(), SingleInstance::Failure::noAnswer);
    EXPECT_EQ(late.files(), QStringList{QStringLiteral("/x/d.gpx")});
    EXPECT_TRUE(late.errorString().contains(silent.path())) << late.errorString().toStdString();
}

// A program that is quitting takes no files: it answers so, and the later launch waits past its
// own wait. A quit that is cancelled takes them again; one that ends lets its lock go, and the
// later launch runs itself (its files are its own to open).
TEST(SingleInstance, AProgramThatIsEndingTakesNothingAndTheNextRunsWhenItHasGone)
{
    QTemporaryDir data;
    QTemporaryDir runtime;
    auto first = std::make_unique<SingleInstance>(QStringLiteral("marlix"), data.path(), runtime.path());
    ASSERT_EQ(first->start({}), SingleInstance::Role::primary);
    std::atomic<bool> quitting{true};
    first->setRefusing([&] { return quitting.load(); });
    QList<QStringList> received;
    QObject::connect(first.get(), &SingleInstance::filesReceived, [&](const QStringList& files) { received.push_back(files); });

    for (const bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "the quit cancelled" : "the first ends");
        quitting = true;
        std::atomic<int> role{-1};
        // A QThread: the one that runs listens on a socket of its own.
        std::unique_ptr<QThread> second(QThread::create([&] {
            SingleInstance instance(QStringLiteral("marlix"), data.path(), runtime.path());
            role = static_cast<int>(instance.start({QStringLiteral("/x/e.gpx")}, 200));
        }));
        second->start();
        const auto joined = qScopeGuard([&] { second->wait(); });
        QElapsedTimer clock;
        clock.start();
        // Long enough for the second's own wait to have run out had the answer not extended it.
        spinUntil([&] { return clock.elapsed() > 1500 || role.load() >= 0; });
        EXPECT_EQ(role.load(), -1) << "the second gave up while the first was ending";
        EXPECT_TRUE(received.isEmpty());
        if (cancelled)
            quitting = false;
        else
            first.reset();
        ASSERT_TRUE(spinUntil([&] { return role.load() >= 0; }));
        second->wait();
        if (cancelled) {
            EXPECT_EQ(static_cast<SingleInstance::Role>(role.load()), SingleInstance::Role::secondary);
            ASSERT_TRUE(spinUntil([&] { return received.size() == 1; }));
            received.clear();
        } else {
            EXPECT_EQ(static_cast<SingleInstance::Role>(role.load()), SingleInstance::Role::primary);
        }
    }
}

// The note beside the lock is followed only when it is this user's and nobody else may write it,
// and only to a socket of this user's in a folder closed to others.
TEST(SingleInstance, OnlyThisUsersNoteAndPrivateSocketsAreFollowed)
{
    QTemporaryDir data;
    QTemporaryDir runtime;
    QTemporaryDir otherRuntime;
    SingleInstance first(QStringLiteral("marlix"), data.path(), runtime.path());
    ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    QList<QStringList> received;
    QObject::connect(&first, &SingleInstance::filesReceived, [&](const QStringList& files) { received.push_back(files); });
    const QString note = data.filePath(QStringLiteral("marlix.socket-path"));
    ASSERT_EQ(fileBytes(note), QFile::encodeName(first.socketPath()) + '\n');

    struct Case {
        const char* what;
        mode_t noteMode;
        mode_t runtimeMode;
        bool followed;
    };
    const Case cases[] = {
        {"this user's note, a private socket", 0644, 0700, true},
        {"a note others may write", 0666, 0700, false},
        {"a note the group may write", 0664, 0700, false},
        {"a socket in a folder others may enter", 0644, 0711, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(setMode(note, c.noteMode));
        ASSERT_TRUE(setMode(runtime.path(), c.runtimeMode));
        received.clear();
        SingleInstance::Failure failure = SingleInstance::Failure::none;
        const auto role = launchSecond({QStringLiteral("/x/f.gpx")}, data.path(), otherRuntime.path(), 500, &failure);
        if (c.followed) {
            EXPECT_EQ(role, SingleInstance::Role::secondary);
            EXPECT_TRUE(spinUntil([&] { return received.size() == 1; }));
        } else {
            EXPECT_EQ(role, SingleInstance::Role::failed);
            EXPECT_EQ(failure, SingleInstance::Failure::noAnswer);
            runPending();
            EXPECT_TRUE(received.isEmpty());
        }
    }
    ASSERT_TRUE(setMode(runtime.path(), 0700));
}

// ---- separate processes ----

namespace {

const char* const kData = "MARLIX_SINGLE_DATA";
const char* const kRuntime = "MARLIX_SINGLE_RUNTIME";  // a folder, or "none"
const char* const kTmp = "MARLIX_SINGLE_TMP";
const char* const kFiles = "MARLIX_SINGLE_FILES";      // "|"-separated
const char* const kFull = "MARLIX_SINGLE_FULL";        // "1": no file may grow (a full disk)
const char* const kGo = "MARLIX_SINGLE_GO";            // start once this file is there
const char* const kWait = "MARLIX_SINGLE_WAIT";        // the start's wait, ms

void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

// The body of one start, as main.cpp runs it: the start, and as the running program what main
// then does (leftovers and dead runtime folders go); it says its role, each hand-over it
// receives, and runs until its standard input closes.
TEST(SingleInstanceChild, Start)
{
    const QString runtime = qEnvironmentVariable(kRuntime);
    if (runtime == QLatin1String("none"))
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("TMPDIR", qgetenv(kTmp));
    if (qEnvironmentVariable(kFull) == QLatin1String("1")) {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG, as one on a full disk
        const rlimit none{0, 0};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    }
    say("ready");
    if (const QString go = qEnvironmentVariable(kGo); !go.isEmpty()) {
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(go) && clock.elapsed() < kHangBoundMs)
            QThread::usleep(500);
    }
    // As main.cpp: the runtime folder made for the process goes at its clean end, after the socket.
    const auto madeRuntimeGoes = qScopeGuard([] { Paths::removeMadeRuntimeDir(); });
    SingleInstance instance(QStringLiteral("marlix"), qEnvironmentVariable(kData));
    const QStringList files = qEnvironmentVariable(kFiles).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    const SingleInstance::Role role = instance.start(files, qEnvironmentVariable(kWait).toInt());
    const char* names[] = {"primary", "secondary", "failed"};
    say(QByteArray("role ") + names[int(role)] + ' ' + QByteArray::number(int(instance.failure())) + ' '
        + instance.files().join(QLatin1Char('|')).toUtf8());
    if (role != SingleInstance::Role::primary)
        return;
    WholeFile::removeLeftovers(instance.dataDirectory());
    Paths::removeDeadRuntimeDirs();
    say("listening " + QFile::encodeName(instance.socketPath()));
    QObject::connect(&instance, &SingleInstance::filesReceived,
        [](const QStringList& received) { say("received " + received.join(QLatin1Char('|')).toUtf8()); });
    QEventLoop loop;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            loop.quit();
    });
    loop.exec();
}

namespace {

// The user the starts run as: as root, the unprivileged 65534 (the folders it must reach are
// given to it); otherwise this user.
struct User {
    bool switched = false;
    uid_t uid = ::geteuid();

    static User make()
    {
        User user;
        if (::geteuid() == 0 && !Process::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
            user.switched = true;
            user.uid = 65534;
        }
        return user;
    }
    bool give(const QString& path) const
    {
        return !switched || ::chown(QFile::encodeName(path).constData(), uid, uid) == 0;
    }
};

// One start of the test program's child above.
class Copy {
public:
    Copy(const User& user, const QProcessEnvironment& environment)
    {
        process_.setProcessEnvironment(environment);
        const QString self = QCoreApplication::applicationFilePath();
        QStringList args{QStringLiteral("--gtest_filter=SingleInstanceChild.Start")};
        if (user.switched)
            process_.start(QStringLiteral("setpriv"),
                QStringList{QStringLiteral("--reuid=%1").arg(user.uid), QStringLiteral("--regid=%1").arg(user.uid),
                    QStringLiteral("--clear-groups"), QStringLiteral("--"), self}
                    + args);
        else
            process_.start(self, args);
        process_.waitForStarted(30000);
    }
    ~Copy()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(kHangBoundMs))
            process_.kill();
        process_.waitForFinished(10000);
    }

    // The first line of the child's that begins with `prefix` (after it), waiting up to `ms`;
    // none when it ends or the wait runs out first.
    std::optional<QString> line(const QString& prefix, int ms = kHangBoundMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            while (process_.canReadLine()) {
                const QString read = QString::fromUtf8(process_.readLine()).trimmed();
                lines_ << read;
            }
            for (qsizetype i = consumed_; i < lines_.size(); ++i)
                if (lines_[i].startsWith(prefix)) {
                    consumed_ = i + 1;
                    return lines_[i].mid(prefix.size());
                }
            if (clock.elapsed() > ms || process_.state() == QProcess::NotRunning)
                return std::nullopt;
            process_.waitForReadyRead(100);
        }
    }
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }
    void kill()
    {
        process_.kill();
        process_.waitForFinished(kHangBoundMs);
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    QStringList lines_;
    qsizetype consumed_ = 0;
};

// What one start of the child is given.
struct StartOf {
    QString data;
    QString runtime;  // a folder, or "none"
    QString tmp;
    QString file;
    int waitMs = 5000;
    bool full = false;
    QString go;      // start once this file is there; none: at once
    QString roots;   // where the child's test run makes its root, when run as another user
};

QProcessEnvironment environmentOf(const StartOf& start)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kData, start.data);
    env.insert(kRuntime, start.runtime);
    env.insert(kTmp, start.tmp);
    env.insert(kFiles, start.file);
    env.insert(kWait, QString::number(start.waitMs));
    env.insert(kFull, start.full ? "1" : "0");
    if (!start.go.isEmpty())
        env.insert(kGo, start.go);
    // A folder it may write and that goes with the test's.
    if (!start.roots.isEmpty())
        env.insert("MARLIX_TEST_ROOT", start.roots);
    return env;
}

} // namespace

// The table of starts. For each kind of data folder and runtime folder, two starts at the same
// moment, then one after the other: exactly one runs; the other's file arrives in it, or the
// other says its file was not opened. A start killed with -9 leaves nothing that keeps the next
// from running, and its private runtime folder goes at the next start. The rows run side by side,
// each in folders of its own.
TEST(SingleInstance, OneProgramRunsInEveryRowOfStarts)
{
    const User user = User::make();
    QTemporaryDir base(QStringLiteral("/tmp/marlix-single-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    ASSERT_TRUE(setMode(base.path(), 0755));
    const auto folder = [&](const QString& name, mode_t mode) {
        const QString path = base.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_TRUE(user.give(path));
        EXPECT_TRUE(setMode(path, mode));
        return path;
    };

    enum class Data { usual, full, readOnly, anotherUsers, afterKill, foreignLock };
    enum class Runtime { same, different, none };
    struct Row {
        const char* what;
        Data data;
        Runtime runtime;
        bool handed;  // the second's file must arrive; otherwise it may be named as not opened
    };
    const Row rows[] = {
        {"the same runtime folder", Data::usual, Runtime::same, true},
        {"different runtime folders", Data::usual, Runtime::different, true},
        {"no runtime folder", Data::usual, Runtime::none, true},
        {"a full data folder", Data::full, Runtime::same, true},
        {"a read-only data folder", Data::readOnly, Runtime::same, true},
        {"a read-only data folder, different runtime folders", Data::readOnly, Runtime::different, false},
        {"another user's data folder", Data::anotherUsers, Runtime::same, true},
        {"after kill -9", Data::afterKill, Runtime::none, true},
        {"a lock file written on another host", Data::foreignLock, Runtime::different, true},
    };
    QStringList temporaryFolders;
    // One pair of starts; its folders are "pair<n>/...".
    const auto runPair = [&](const Row& row, bool atOnce, int pair) {
        SCOPED_TRACE(std::string(row.what) + (atOnce ? ", at the same moment" : ", one after the other"));
        const QString home = base.filePath(QStringLiteral("pair%1").arg(pair));
        const QString tmp = base.filePath(QStringLiteral("pair%1/tmp").arg(pair));
        ASSERT_TRUE(QDir().mkpath(tmp));
        ASSERT_TRUE(setMode(tmp, 01777));
        const QString data = folder(QStringLiteral("pair%1/Marlix").arg(pair), 0700);
        ASSERT_TRUE(QDir().mkpath(data + "/Preferences"));
        ASSERT_TRUE(user.give(data + "/Preferences"));
        if (row.data == Data::foreignLock) {
            ASSERT_TRUE(writeFileBytes(data + "/marlix.lock", "31337\nmarlix\nother-host.example\n"));
            ASSERT_TRUE(user.give(data + "/marlix.lock"));
        }
        if (row.data == Data::readOnly) {
            ASSERT_TRUE(setMode(data, 0555));
        }
        if (row.data == Data::anotherUsers) {
            ASSERT_EQ(::chown(QFile::encodeName(data).constData(), 0, 0), 0);
            ASSERT_TRUE(setMode(data, 0755));
        }
        const QString testRoot = folder(QStringLiteral("pair%1/roots").arg(pair), 0700);
        const QString runtimeA = folder(QStringLiteral("pair%1/runA").arg(pair), 0700);
        const QString runtimeB = folder(QStringLiteral("pair%1/runB").arg(pair), 0700);
        const auto environment = [&](const QString& runtime, const QString& file, int waitMs) {
            return environmentOf({data, runtime, tmp, file, waitMs, row.data == Data::full,
                                  atOnce ? home + "/go" : QString(), user.switched ? testRoot : QString()});
        };
        const QString none = QStringLiteral("none");
        const QString first = row.runtime == Runtime::none ? none : runtimeA;
        const QString second = row.runtime == Runtime::none ? none : row.runtime == Runtime::same ? runtimeA : runtimeB;

        if (row.data == Data::afterKill) {
            QProcessEnvironment env = environment(none, {}, 5000);
            env.remove(kGo);
            Copy killed(user, env);
            ASSERT_TRUE(killed.line("role primary")) << killed.errors().toStdString();
            const std::optional<QString> socket = killed.line("listening ");
            ASSERT_TRUE(socket);
            killed.kill();
            ASSERT_TRUE(QFileInfo::exists(QFileInfo(*socket).path())) << "the killed start's runtime folder";
        }

        const int wait = row.handed ? kHangBoundMs : 2000;
        Copy a(user, environment(first, home + "/a.gpx", wait));
        std::unique_ptr<Copy> b;
        if (atOnce) {
            b = std::make_unique<Copy>(user, environment(second, home + "/b.gpx", wait));
            ASSERT_TRUE(a.line("ready") && b->line("ready"));
            ASSERT_TRUE(writeFileBytes(home + "/go", "go"));
        } else {
            ASSERT_TRUE(a.line("role primary")) << a.errors().toStdString();
            b = std::make_unique<Copy>(user, environment(second, home + "/b.gpx", wait));
        }
        const std::optional<QString> roleA = atOnce ? a.line("role ") : std::optional<QString>(QStringLiteral("primary"));
        const std::optional<QString> roleB = b->line("role ");
        ASSERT_TRUE(roleA && roleB) << a.errors().toStdString() << b->errors().toStdString();
        const bool aRuns = roleA->startsWith("primary");
        const bool bRuns = roleB->startsWith("primary");
        ASSERT_NE(aRuns, bRuns) << "A: " << roleA->toStdString() << "\nB: " << roleB->toStdString() << "\n"
                                << a.errors().toStdString() << b->errors().toStdString();
        Copy& running = aRuns ? a : *b;
        const QString other = aRuns ? *roleB : *roleA;
        const QString otherFile = home + (aRuns ? "/b.gpx" : "/a.gpx");
        if (other.startsWith("secondary")) {
            const std::optional<QString> arrived = running.line("received ");
            ASSERT_TRUE(arrived);
            EXPECT_EQ(*arrived, otherFile);
        } else {
            EXPECT_FALSE(row.handed) << other.toStdString() << (aRuns ? b->errors() : a.errors()).toStdString();
            EXPECT_TRUE(other.startsWith("failed 1 ")) << other.toStdString();  // held, no answer
            EXPECT_TRUE(other.endsWith(otherFile)) << "names the file not opened: " << other.toStdString();
            EXPECT_FALSE(running.line("received ", 200));
        }
        if (row.data == Data::afterKill) {
            EXPECT_EQ(QDir(tmp).entryList({QStringLiteral("marlix-run-*")}, QDir::Dirs).size(), 1)
                << "the killed start's runtime folder went; the running one's is there";
        }
    };
    std::vector<std::unique_ptr<QThread>> threads;
    int pair = 0;
    for (const Row& row : rows) {
        if (row.data == Data::anotherUsers && !user.switched) {
            std::fprintf(stderr, "not run as root: no data folder of another user\n");
            continue;
        }
        for (const bool atOnce : {true, false}) {
            temporaryFolders << base.filePath(QStringLiteral("pair%1/tmp").arg(++pair));
            threads.emplace_back(QThread::create(runPair, row, atOnce, pair));
            threads.back()->start();
        }
    }
    for (const auto& thread : threads)
        thread->wait();
    // Every program has ended: nothing of theirs is left in the shared temporary folders.
    for (const QString& tmp : temporaryFolders)
        EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
            << tmp.toStdString();
}

// As root only (two users are needed). A data folder of another user's, that user's program
// running on it: its note beside the lock names a socket of ours (the program we run on our own
// data folder; the name is easy to work out) and is not followed, so our start hands nothing to
// a program of another data folder. And a socket file that looks ours, in our private runtime
// folder, served by another user: the kernel names the peer, and nothing is handed to it.
TEST(SingleInstance, NoHandOverThroughAnotherUsersNoteOrToAnotherUsersPeer)
{
    const User user = User::make();
    if (!user.switched)
        GTEST_SKIP() << "needs root, to be two users";
    QTemporaryDir base(QStringLiteral("/tmp/marlix-single-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    ASSERT_TRUE(setMode(base.path(), 0755));
    const auto folder = [&](const QString& name, bool ours) {
        const QString path = base.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_TRUE(!ours || user.give(path));
        EXPECT_TRUE(setMode(path, ours ? 0700 : 0755));
        return path;
    };
    const QString tmp = folder(QStringLiteral("tmp"), true);
    const QString ownData = folder(QStringLiteral("own/Marlix"), true);
    const QString runtime = folder(QStringLiteral("run"), true);
    const QString shared = folder(QStringLiteral("shared/Marlix"), false);  // root's, readable
    const QString roots = folder(QStringLiteral("roots"), true);
    const auto environment = [&](const QString& data, const QString& file, int waitMs) {
        return environmentOf({data, runtime, tmp, file, waitMs, false, QString(), roots});
    };

    // Our program on our own data folder.
    Copy own(user, environment(ownData, {}, 5000));
    ASSERT_TRUE(own.line("role primary")) << own.errors().toStdString();
    const std::optional<QString> ownSocket = own.line("listening ");
    ASSERT_TRUE(ownSocket);

    // Root's program holds the shared folder; root's note there names our program's socket.
    SingleInstance rootProgram(QStringLiteral("marlix"), shared, base.filePath(QStringLiteral("rootrun")));
    ASSERT_TRUE(QDir().mkpath(base.filePath(QStringLiteral("rootrun"))));
    ASSERT_EQ(rootProgram.start({}), SingleInstance::Role::primary);
    QList<QStringList> rootReceived;
    QObject::connect(&rootProgram, &SingleInstance::filesReceived, [&](const QStringList& f) { rootReceived << f; });
    ASSERT_TRUE(writeFileBytes(shared + "/marlix.socket-path", QFile::encodeName(*ownSocket) + '\n'));
    {
        Copy start(user, environment(shared, base.filePath("shared.gpx"), 1500));
        const std::optional<QString> role = start.line("role ");
        ASSERT_TRUE(role) << start.errors().toStdString();
        EXPECT_TRUE(role->startsWith("failed 1 ")) << role->toStdString();
        EXPECT_FALSE(own.line("received ", 500)) << "handed to our program of another data folder";
    }

    // A socket in our private runtime folder, with our name on its file, served by root.
    const QString hashName = [&] {
        SingleInstance probe(QStringLiteral("marlix"), shared, runtime);
        return QFileInfo(probe.socketPath()).fileName();
    }();
    QLocalServer impostor;
    const QString impostorPath = runtime + "/" + hashName;
    QLocalServer::removeServer(impostorPath);
    ASSERT_TRUE(impostor.listen(impostorPath));
    ASSERT_EQ(::chown(QFile::encodeName(impostorPath).constData(), user.uid, user.uid), 0);
    ASSERT_TRUE(QFile::remove(shared + "/marlix.socket-path"));
    int connections = 0;
    QObject::connect(&impostor, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* client = impostor.nextPendingConnection()) {
            ++connections;
            client->write("OK\n");
            client->flush();
        }
    });
    std::atomic<bool> done{false};
    std::optional<QString> role;
    std::thread waiter([&] {
        Copy start(user, environment(shared, base.filePath("impostor.gpx"), 1500));
        role = start.line("role ");
        done = true;
    });
    spinUntil([&] { return done.load(); });
    waiter.join();
    ASSERT_TRUE(role);
    EXPECT_TRUE(role->startsWith("failed 1 ")) << role->toStdString();
    EXPECT_TRUE(rootReceived.isEmpty());
}

} // namespace marlix::test::single_instance_test

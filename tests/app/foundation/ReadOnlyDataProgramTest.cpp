// The built program under Xvfb, run as an ordinary user (as root, the program runs as the
// unprivileged user 65534 through setpriv). A user who cannot write its data folder (root keeps
// it; otherwise the folder is made read-only): the start says that nothing will be saved and why;
// a quit whose saves fail offers to cancel, and cancelling keeps the program running with its
// changes; once the folder can be written, the next quit saves those changes. One program per
// data folder, whatever runtime folder a start has (none, or one another user made first), and
// nothing of it in the working folder or loose in the shared temporary folder. A file kept as a
// link, or private, stays so through a quit.

#include "support/ProgramScreen.h"
#include "support/TestSupport.h"

#include "platform/Process.h"
#include "platform/PropertyList.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace marlix::test::read_only_data_program_test {
namespace {

constexpr const char* kUser = "65534";

// The windows named like the program (its messages and questions), taller than the mode strip.
QStringList messages(ProgramOnXvfb& display)
{
    QStringList found;
    for (const QString& id : display.windows())
        if (display.xdotool({"getwindowname", id}) == QLatin1String("Marlix") && display.geometry(id).height() >= 40)
            found << id;
    return found;
}

// Waits up to the hang bound for a message other than `known`; empty when none came.
QString newMessage(ProgramOnXvfb& display, const QStringList& known)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kHangBoundMs && !display.programEnded()) {
        for (const QString& id : messages(display))
            if (!known.contains(id))
                return id;
        QThread::msleep(200);
    }
    return {};
}

bool run(const QString& program, const QStringList& args)
{
    return Process::run(program, args, {{}, 60000}).ok();
}

// As root, the program is run as kUser over the home, whose folders `mine` (of the root) become
// that user's; the others stay root's. Why the test cannot run so, when it cannot.
std::optional<std::string> asOrdinaryUser(ProgramOnXvfb& display, const QStringList& mine)
{
    if (::geteuid() != 0)
        return std::nullopt;
    if (Process::findExecutable("setpriv").isEmpty())
        return "setpriv missing";
    for (const QString& folder : mine)
        if (!run("chown", {"-R", QStringLiteral("%1:%1").arg(kUser), display.root.filePath(folder)}))
            return "cannot give " + folder.toStdString() + " to the user";
    // Whether that user reaches the program at all (a checkout in a private home does not).
    if (!run("setpriv", {QStringLiteral("--reuid=%1").arg(kUser), QStringLiteral("--regid=%1").arg(kUser),
                         "--clear-groups", "test", "-x", binaryPath("marlix")})) {
        EXPECT_FALSE(qEnvironmentVariable("CI") == QLatin1String("true"))
            << "the unprivileged user cannot reach " << binaryPath("marlix").toStdString();
        return "the unprivileged user cannot reach the program";
    }
    display.launcher = {"setpriv", QStringLiteral("--reuid=%1").arg(kUser), QStringLiteral("--regid=%1").arg(kUser),
                        "--clear-groups", "--"};
    return std::nullopt;
}

// A home another user can reach (the test's own temporary folder is root's alone), with its own
// temporary folder.
bool makeReachableHome(ProgramOnXvfb& display)
{
    if (!display.root.isValid()
        || !QFile::setPermissions(display.root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                           QFile::ExeOther)
        || !display.makeHome() || !display.writePreferences(ProgramOnXvfb::chartPlace(15.07, -5.07, 5)))
        return false;
    QFile trace(display.root.filePath("startup-trace"));
    if (!trace.open(QIODevice::WriteOnly))
        return false;
    trace.close();
    display.env.insert("TMPDIR", display.root.filePath("tmp"));
    return QDir(display.root.path()).mkpath("tmp");
}

TEST(ReadOnlyDataProgram, StartSaysNothingWillBeSavedAndAQuitThatCannotSaveMayBeCancelled)
{
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    const bool root = ::geteuid() == 0;
    ProgramOnXvfb display(QStringLiteral("/tmp/marlix-read-only-data-XXXXXX"));
    ASSERT_TRUE(makeReachableHome(display));
    const QString data = display.root.filePath("data/Marlix");
    // Everything but the data folder is the user's.
    if (const auto why = asOrdinaryUser(display, {"home", "config", "cache", "runtime", "tmp", "startup-trace"})) {
        GTEST_SKIP() << *why;
    }
    if (!root) {
        ASSERT_TRUE(run("chmod", {"-R", "a-w", data}));
    }
    const QString settings = data + "/Preferences/com.marlix.Marlix.plist";
    const QByteArray before = fileBytes(settings);
    ASSERT_FALSE(before.isEmpty());

    ASSERT_TRUE(display.startDisplay());
    ASSERT_TRUE(display.startProgram(600000));
    const QString chart = display.chartWindow();
    ASSERT_FALSE(chart.isEmpty()) << display.finishedErrors();
    // The start's message: a window of its own, and the log keeps its line.
    const QString start = newMessage(display, {});
    ASSERT_FALSE(start.isEmpty()) << "no start message: " << display.finishedErrors();
    ASSERT_TRUE(display.startupMark("catalogs read", 90000)) << display.finishedErrors();
    // Read and answered: on top, it has the keyboard (without a window manager it keeps it from
    // the chart window until then).
    display.xdotool({"windowfocus", "--sync", start});
    display.xdotool({"key", "Return"});
    {
        QElapsedTimer answered;
        answered.start();
        while (display.windows().contains(start) && answered.elapsed() < kHangBoundMs)
            QThread::msleep(100);
        ASSERT_FALSE(display.windows().contains(start)) << "the start's message was not answered";
    }

    // A change: one step of zoom.
    display.xdotool({"windowfocus", "--sync", chart});
    display.xdotool({"key", "plus"});

    // The quit cannot save: it asks, and Escape (Cancel) keeps the program running.
    display.xdotool({"windowfocus", "--sync", chart});
    display.xdotool({"key", "ctrl+q"});
    const QString question = newMessage(display, {start});
    ASSERT_FALSE(question.isEmpty()) << "the quit did not ask: " << display.finishedErrors();
    display.xdotool({"windowfocus", "--sync", question});
    display.xdotool({"key", "Escape"});
    // The program says in its log that the quit was cancelled; a quit that went on ends instead.
    QByteArray log;
    QElapsedTimer clock;
    clock.start();
    while (!log.contains("quit cancelled") && !display.programEnded() && clock.elapsed() < kHangBoundMs) {
        display.marlix.waitForReadyRead(200);
        log += display.marlix.readAllStandardError();
    }
    ASSERT_TRUE(log.contains("quit cancelled")) << log.toStdString() << display.finishedErrors();
    EXPECT_FALSE(display.programEnded()) << display.finishedErrors();
    EXPECT_FALSE(display.xdotool({"search", "--onlyvisible", "--name", "Soundings"}).isEmpty());
    EXPECT_EQ(fileBytes(settings), before) << "nothing was written";

    // The folder can be written again: the next quit saves the change kept in memory.
    if (root)
        ASSERT_TRUE(run("chown", {"-R", QStringLiteral("%1:%1").arg(kUser), data}));
    else
        ASSERT_TRUE(run("chmod", {"-R", "u+w", data}));
    ASSERT_TRUE(display.quitAnsweringSave(chart)) << display.finishedErrors();
    log += display.marlix.readAllStandardError();
    EXPECT_TRUE(log.contains("nothing will be saved in this run")) << log.toStdString();
    QVariant after;
    ASSERT_TRUE(PropertyList::readFile(settings, after));
    EXPECT_TRUE(after.toMap().contains("appVersion")) << "saved by the quit";
    EXPECT_NE(after.toMap().value("scaleIndex").toLongLong(), 5) << "the zoom made before the cancelled quit was kept";
}

// Starts another copy of the program over the home as `display`'s was started, but with
// `environment` and in `folder`.
void startCopy(ProgramOnXvfb& display, QProcess& copy, const QProcessEnvironment& environment, const QString& folder,
               const QStringList& files = {})
{
    copy.setProcessEnvironment(environment);
    copy.setWorkingDirectory(folder);
    if (display.launcher.isEmpty())
        copy.start(binaryPath("marlix"), files);
    else
        copy.start(display.launcher.front(), display.launcher.mid(1) + QStringList{binaryPath("marlix")} + files);
    EXPECT_TRUE(copy.waitForStarted(30000));
}

// The socket files directly in `folder`.
QStringList socketsIn(const QString& folder)
{
    QStringList found;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        struct stat st {};
        if (::lstat(QFile::encodeName(entry.filePath()).constData(), &st) == 0 && S_ISSOCK(st.st_mode))
            found << entry.fileName();
    }
    return found;
}

// The paths the chart library file names.
QStringList listedSets(const ProgramOnXvfb& display)
{
    QVariant root;
    EXPECT_TRUE(PropertyList::readFile(display.preferencesFolder() + "/MarlixCharts.plist", root));
    QStringList paths;
    for (const QVariant& entry : root.toMap())
        paths << entry.toMap().value(QStringLiteral("path")).toString();
    return paths;
}

// A start after `su -` or from cron has no runtime folder, or another than the running program's;
// and the fallback Qt would take in the temporary folder may have been made by another user first.
// Such a start on the same data folder hands over to the running program and ends; with none
// running it runs, its lock in the data folder and its socket in a private folder of its own.
TEST(ReadOnlyDataProgram, OneProgramPerDataFolderWhateverItsRuntimeFolder)
{
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    ProgramOnXvfb display(QStringLiteral("/tmp/marlix-one-copy-XXXXXX"));
    ASSERT_TRUE(makeReachableHome(display));
    ASSERT_TRUE(QDir(display.root.path()).mkpath("work"));
    if (const auto why = asOrdinaryUser(display, {"home", "data", "config", "cache", "runtime", "tmp", "work",
                                                  "startup-trace"}))
        GTEST_SKIP() << *why;
    // The name Qt falls back on, made first by someone else (root, or a folder open to all).
    const uid_t user = ::geteuid() == 0 ? uid_t(QByteArray(kUser).toUInt()) : ::geteuid();
    const struct passwd* entry = ::getpwuid(user);
    ASSERT_NE(entry, nullptr);
    const QString squatted = display.root.filePath(QStringLiteral("tmp/runtime-%1").arg(QString::fromLocal8Bit(entry->pw_name)));
    ASSERT_TRUE(QDir().mkpath(squatted));
    ASSERT_EQ(::chmod(QFile::encodeName(squatted).constData(), ::geteuid() == 0 ? 0700 : 0777), 0);

    ASSERT_TRUE(display.startDisplay());
    ASSERT_TRUE(display.startProgram(600000));
    ASSERT_FALSE(display.chartWindow().isEmpty()) << display.finishedErrors();
    ASSERT_TRUE(display.startupMark("catalogs read", kHangBoundMs)) << display.finishedErrors();
    const QString list = display.preferencesFolder() + "/MarlixCharts.plist";
    const QByteArray listBefore = fileBytes(list);

    QProcessEnvironment noRuntime = display.marlix.processEnvironment();
    noRuntime.remove("XDG_RUNTIME_DIR");
    QProcessEnvironment otherRuntime = display.marlix.processEnvironment();
    otherRuntime.insert("XDG_RUNTIME_DIR", display.root.filePath("tmp"));  // not private: refused too
    // Each hands an exchange set over: it arrives in the running program, which lists it.
    const QStringList handed{dataPath("s57/maui/US5HA24M_ENC_ROOT/CATALOG.031"), dataPath("s57/maui/US4HA23M_ENC_ROOT/CATALOG.031")};
    int copies = 0;
    for (const QProcessEnvironment& environment : {noRuntime, otherRuntime}) {
        QProcess copy;
        startCopy(display, copy, environment, display.root.filePath("work"), {handed[copies++]});
        ASSERT_TRUE(copy.waitForFinished(kHangBoundMs)) << "a second copy runs";
        EXPECT_EQ(copy.exitCode(), 0) << copy.readAllStandardError().toStdString();
        EXPECT_FALSE(display.programEnded()) << display.finishedErrors();
    }
    EXPECT_EQ(fileBytes(list), listBefore) << "a copy that handed over wrote the list";
    EXPECT_EQ(QDir(display.root.filePath("work")).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    ::kill(pid_t(display.marlix.processId()), SIGTERM);
    ASSERT_TRUE(display.marlix.waitForFinished(kHangBoundMs));
    for (const QString& set : handed)
        EXPECT_TRUE(listedSets(display).contains(set)) << "the set handed over did not arrive: " << set.toStdString();

    // None running: a start without a runtime folder runs, and leaves nothing where others look;
    // nor does Qt, which picks its platform through a runtime folder and makes the fixed name
    // when it has none. Emptied, not removed: the user may not make files in the root.
    ASSERT_TRUE(QDir(squatted).removeRecursively());
    ASSERT_TRUE(writeFileBytes(display.root.filePath("startup-trace"), QByteArray()));
    QProcess alone;
    startCopy(display, alone, noRuntime, display.root.filePath("work"));
    QElapsedTimer clock;
    clock.start();
    const auto read = [&] { return fileBytes(display.root.filePath("startup-trace")).contains("\ncatalogs read "); };
    while (!read() && alone.state() == QProcess::Running && clock.elapsed() < kHangBoundMs)
        alone.waitForFinished(100);
    ASSERT_TRUE(read()) << alone.readAllStandardError().toStdString();
    EXPECT_EQ(alone.state(), QProcess::Running);
    EXPECT_TRUE(QFileInfo::exists(display.root.filePath("data/Marlix/marlix.lock")));
    EXPECT_EQ(QDir(display.root.filePath("work")).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_EQ(socketsIn(display.root.filePath("tmp")), QStringList());
    EXPECT_EQ(QDir(display.root.filePath("tmp")).entryList({"runtime-*"}, QDir::AllEntries | QDir::System), QStringList());
    const QStringList made = QDir(display.root.filePath("tmp")).entryList({"marlix-run-*"}, QDir::Dirs);
    ASSERT_EQ(made.size(), 1) << made.join(' ').toStdString();
    EXPECT_EQ(socketsIn(display.root.filePath("tmp/" + made.front())).size(), 1) << "it runs with a hand-over socket";
    // Killed: nothing it leaves keeps the next start from running, and its private folder with
    // the dead socket goes at that start.
    ::kill(pid_t(alone.processId()), SIGKILL);
    ASSERT_TRUE(alone.waitForFinished(kHangBoundMs));
    ASSERT_TRUE(writeFileBytes(display.root.filePath("startup-trace"), QByteArray()));
    QProcess next;
    startCopy(display, next, noRuntime, display.root.filePath("work"));
    clock.restart();
    while (!read() && next.state() == QProcess::Running && clock.elapsed() < kHangBoundMs)
        next.waitForFinished(100);
    ASSERT_TRUE(read()) << next.readAllStandardError().toStdString();
    const QStringList after = QDir(display.root.filePath("tmp")).entryList({"marlix-run-*"}, QDir::Dirs);
    ASSERT_EQ(after.size(), 1) << after.join(' ').toStdString();
    EXPECT_NE(after.front(), made.front()) << "the killed start's folder is still there";
    ::kill(pid_t(next.processId()), SIGTERM);
    ASSERT_TRUE(next.waitForFinished(kHangBoundMs));
    EXPECT_EQ(QDir(display.root.filePath("tmp")).entryList({"marlix-run-*"}, QDir::Dirs), QStringList())
        << "its private folder went with it";
    display.finish();
}

// The data folder on a full disk: a small tmpfs filled to the last page (as root; elsewhere no
// file may grow at all, the program started under a file-size limit of 0, and nothing can be
// saved by anyone). Its lock needs no room: a second start runs no second program. With the
// runtime folder of the first it hands its file over; with another it cannot find the first (no
// note fits on the disk), says on screen which data folder is in use and names the file as not
// opened, and ends. Room made again, the first one's quit saves what it had, the set handed over
// with it.
TEST(ReadOnlyDataProgram, OneProgramOnAFullDataFolder)
{
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    ProgramOnXvfb display(QStringLiteral("/tmp/marlix-full-data-XXXXXX"));
    ASSERT_TRUE(makeReachableHome(display));
    ASSERT_TRUE(QDir(display.root.path()).mkpath("work"));
    const QString dataHome = display.root.filePath("data");
    bool mounted = false;
    if (::geteuid() == 0 && QDir().rename(dataHome, dataHome + "-made") && QDir().mkdir(dataHome)) {
        mounted = run("mount", {"-t", "tmpfs", "-o", "size=2m,mode=0755", "tmpfs", dataHome});
        ASSERT_TRUE(run("cp", {"-a", dataHome + "-made/.", dataHome}));
    }
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            run("umount", {"-l", dataHome});
    });
    if (const auto why = asOrdinaryUser(display, {"home", "data", "config", "cache", "runtime", "tmp", "work",
                                                  "startup-trace"}))
        GTEST_SKIP() << *why;
    if (mounted) {
        // Every page taken: what the disk says at a save, and to a lock file that must be written.
        QFile filler(dataHome + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        struct statvfs disk {};
        ASSERT_EQ(::statvfs(QFile::encodeName(dataHome).constData(), &disk), 0);
        ASSERT_EQ(disk.f_bavail, 0u) << "the disk is not full";
    } else {
        display.launcher += QStringList{"sh", "-c", "trap '' XFSZ; ulimit -f 0; exec \"$@\"", "sh"};
    }
    ASSERT_TRUE(display.startDisplay());
    ASSERT_TRUE(display.startProgram(600000));
    ASSERT_FALSE(display.chartWindow().isEmpty()) << display.finishedErrors();

    // The runtime folder of the first: handed over.
    const QString handed = dataPath("s57/maui/US5HA24M_ENC_ROOT/CATALOG.031");
    {
        QProcess copy;
        startCopy(display, copy, display.marlix.processEnvironment(), display.root.filePath("work"), {handed});
        ASSERT_TRUE(copy.waitForFinished(kHangBoundMs)) << "a second program runs";
        EXPECT_EQ(copy.exitCode(), 0) << copy.readAllStandardError().toStdString();
    }
    // Another runtime folder: not found, said, the file named, ended.
    const QString notOpened = dataPath("s57/maui/US4HA23M_ENC_ROOT/CATALOG.031");
    QProcessEnvironment otherRuntime = display.marlix.processEnvironment();
    ASSERT_TRUE(QDir(display.root.path()).mkpath("runtime2"));
    ASSERT_TRUE(run("chmod", {"700", display.root.filePath("runtime2")}));
    if (::geteuid() == 0) {
        ASSERT_TRUE(run("chown", {QStringLiteral("%1:%1").arg(kUser), display.root.filePath("runtime2")}));
    }
    otherRuntime.insert("XDG_RUNTIME_DIR", display.root.filePath("runtime2"));
    QProcess copy;
    startCopy(display, copy, otherRuntime, display.root.filePath("work"), {notOpened});
    // Its own message: a window of its process (the first may have its own to say).
    QString said;
    QElapsedTimer clock;
    clock.start();
    while (said.isEmpty() && copy.state() == QProcess::Running && clock.elapsed() < kHangBoundMs) {
        for (const QString& id : messages(display))
            if (display.xdotool({"getwindowpid", id}) == QString::number(copy.processId()))
                said = id;
        copy.waitForFinished(200);
    }
    ASSERT_FALSE(said.isEmpty()) << "the second start said nothing; " << copy.readAllStandardError().toStdString();
    EXPECT_EQ(copy.state(), QProcess::Running) << "it waits for the message to be read";
    display.xdotool({"windowfocus", "--sync", said});
    display.xdotool({"key", "Return"});
    ASSERT_TRUE(copy.waitForFinished(kHangBoundMs)) << "a second program runs";
    EXPECT_EQ(copy.exitCode(), 1);
    const QString errors = QString::fromUtf8(copy.readAllStandardError());
    EXPECT_TRUE(errors.contains(display.root.filePath("data/Marlix"))) << errors.toStdString();
    EXPECT_FALSE(display.programEnded()) << display.finishedErrors();

    // Room again: the first one's quit saves what it had.
    if (!mounted)
        return;
    ASSERT_TRUE(QFile::remove(dataHome + "/filler"));
    ::kill(pid_t(display.marlix.processId()), SIGTERM);
    ASSERT_TRUE(display.marlix.waitForFinished(kHangBoundMs));
    const QStringList listed = listedSets(display);
    EXPECT_TRUE(listed.contains(dataPath("ecdis-chart1/ENC_ROOT/CATALOG.031"))) << listed.join(' ').toStdString();
    EXPECT_TRUE(listed.contains(handed)) << listed.join(' ').toStdString();
    EXPECT_FALSE(listed.contains(notOpened));
    display.finish();
}

// The settings file kept as a link into a private dotfiles folder stays a link, its target
// private and written; the chart list, made private by its user, stays private.
TEST(ReadOnlyDataProgram, AQuitWritesThroughLinksAndKeepsPrivateFilesPrivate)
{
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    ProgramOnXvfb display(QStringLiteral("/tmp/marlix-links-XXXXXX"));
    ASSERT_TRUE(makeReachableHome(display));
    const QString settings = display.preferencesFolder() + "/com.marlix.Marlix.plist";
    const QString kept = display.root.filePath("home/dotfiles/marlix.plist");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(kept).path()));
    ASSERT_TRUE(QFile::rename(settings, kept));
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(kept, settings));
    const QString list = display.preferencesFolder() + "/MarlixCharts.plist";
    ASSERT_TRUE(writeFileBytes(list, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict/></plist>\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(list).constData(), 0600), 0);
    if (const auto why = asOrdinaryUser(display, {"home", "data", "config", "cache", "runtime", "tmp", "startup-trace"}))
        GTEST_SKIP() << *why;

    ASSERT_TRUE(display.startDisplay());
    ASSERT_TRUE(display.startProgram(600000));
    const QString chart = display.chartWindow();
    ASSERT_FALSE(chart.isEmpty()) << display.finishedErrors();
    ASSERT_TRUE(display.startupMark("catalogs read", kHangBoundMs)) << display.finishedErrors();
    display.xdotool({"windowfocus", "--sync", chart});
    display.xdotool({"key", "plus"});
    ASSERT_TRUE(display.quitAnsweringSave(chart)) << display.finishedErrors();

    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    EXPECT_TRUE(QFileInfo(settings).isSymLink()) << "the link was replaced by a plain file";
    EXPECT_EQ(mode(kept), 0600);
    QVariant saved;
    ASSERT_TRUE(PropertyList::readFile(kept, saved));
    EXPECT_NE(saved.toMap().value("scaleIndex").toLongLong(), 5) << "the quit did not write the link's target";
    EXPECT_EQ(mode(list), 0600);
    QVariant listed;
    ASSERT_TRUE(PropertyList::readFile(list, listed));
    EXPECT_FALSE(listed.toMap().isEmpty()) << "the set added at the start is listed";
}

// One start until the library is read (the bundled exchange set handed over, so the Chart
// Manager shows), a picture of it when MARLIX_MEDIUM_SHOT names a file prefix, then SIGTERM; the
// program's error output.
QString startAndEnd(ProgramOnXvfb& display, const QStringList& files, const char* shot)
{
    EXPECT_TRUE(writeFileBytes(display.root.filePath("startup-trace"), QByteArray()));
    EXPECT_TRUE(display.startProgram(600000, files));
    EXPECT_TRUE(display.startupMark("catalogs read", kHangBoundMs)) << display.finishedErrors();
    if (const QString prefix = qEnvironmentVariable("MARLIX_MEDIUM_SHOT"); !prefix.isEmpty() && shot
        && display.visibleWindow("Chart Manager", kHangBoundMs)) {
        // A picture for people: the account window set aside, the Chart Manager in front.
        for (const QString& id : display.xdotool({"search", "--onlyvisible", "--name", "Kelvara Chart Account"})
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            display.xdotool({"windowunmap", "--sync", id});
        const QString manager = display.xdotool({"search", "--onlyvisible", "--name", "Chart Manager"}).section('\n', 0, 0);
        display.xdotool({"windowactivate", "--sync", manager});
        display.xdotool({"windowraise", manager});
        QThread::msleep(1500);  // its rows painted
        display.image().save(prefix + QLatin1String(shot) + ".png");
    }
    ::kill(pid_t(display.marlix.processId()), SIGTERM);
    EXPECT_TRUE(display.marlix.waitForFinished(kHangBoundMs)) << "still running after SIGTERM";
    return QString::fromUtf8(display.marlix.readAllStandardError());
}

// Loose cells on media the user cannot write (a disc, a write-protected stick): their catalogues
// are kept in the data folder. One medium holds its cells at its root, the other in a folder of
// its own. Unmounted (the mount point is left, an empty folder) or taken away whole, for a start,
// each set stays listed, not present, although its kept catalogue is there; back, each is read
// whole again.
TEST(ReadOnlyDataProgram, AReadOnlyMediumsSetIsNotPresentWhileUnpluggedAndWholeWhenBack)
{
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    ProgramOnXvfb display(QStringLiteral("/tmp/marlix-medium-XXXXXX"));
    ASSERT_TRUE(makeReachableHome(display));
    struct Medium {
        QString mountPoint;  // what an unmount leaves
        QString cell;
        QString kept;
    };
    Medium media[] = {
        {display.root.filePath("stick"), display.root.filePath("stick/US5HA24M.000"), {}},
        {display.root.filePath("disc"), display.root.filePath("disc/charts/US4HA23M.000"), {}},
    };
    for (const Medium& medium : media) {
        const QString name = QFileInfo(medium.cell).fileName();
        ASSERT_TRUE(writeFileBytes(medium.cell, fileBytes(dataPath("s57/maui/" + name.left(8) + "_ENC_ROOT/" + name.left(8) + "/" + name))));
    }
    if (const auto why = asOrdinaryUser(display, {"home", "data", "config", "cache", "runtime", "tmp", "startup-trace"})) {
        GTEST_SKIP() << *why;
    }
    if (::geteuid() != 0) {
        for (const Medium& medium : media)
            ASSERT_TRUE(run("chmod", {"-R", "a-w", medium.mountPoint}));
    }
    if (!qEnvironmentVariable("MARLIX_MEDIUM_SHOT").isEmpty())
        display.screenSize = QStringLiteral("1366x768");
    ASSERT_TRUE(display.startDisplay());
    // MARLIX_MEDIUM_OPENBOX: under a window manager, as most users run it.
    QProcess windowManager;
    if (qEnvironmentVariableIsSet("MARLIX_MEDIUM_OPENBOX")) {
        windowManager.setProcessEnvironment(display.env);
        windowManager.start(QStringLiteral("openbox"), {});
        ASSERT_TRUE(windowManager.waitForStarted(10000));
    }

    // Added: the message that the catalogue is kept in the data folder is answered.
    for (Medium& medium : media) {
        ASSERT_TRUE(writeFileBytes(display.root.filePath("startup-trace"), QByteArray()));
        ASSERT_TRUE(display.startProgram(600000, {medium.cell}));
        ASSERT_FALSE(display.chartWindow().isEmpty()) << display.finishedErrors();
        const QString told = newMessage(display, {});
        ASSERT_FALSE(told.isEmpty()) << display.finishedErrors();
        display.xdotool({"windowfocus", "--sync", told});
        display.xdotool({"key", "Return"});
        ASSERT_TRUE(display.startupMark("catalogs read", kHangBoundMs)) << display.finishedErrors();
        ::kill(pid_t(display.marlix.processId()), SIGTERM);
        ASSERT_TRUE(display.marlix.waitForFinished(kHangBoundMs));
        const QStringList added = listedSets(display);
        for (const QString& set : added)
            if (std::none_of(std::begin(media), std::end(media), [&](const Medium& m) { return m.kept == set; }))
                medium.kept = set;
        ASSERT_TRUE(medium.kept.startsWith(display.root.filePath("data/Marlix/Catalogues/"))) << added.join(' ').toStdString();
    }

    const QString ecdis = dataPath(QStringLiteral("ecdis-chart1/ENC_ROOT/CATALOG.031"));
    for (const bool mountPointLeft : {true, false}) {
        SCOPED_TRACE(mountPointLeft ? "unmounted, the mount point left" : "taken away whole");
        for (const Medium& medium : media) {
            ASSERT_TRUE(QDir().rename(medium.mountPoint, medium.mountPoint + "-away"));
            if (mountPointLeft) {
                ASSERT_TRUE(QDir().mkdir(medium.mountPoint));
            }
        }
        const QString without = startAndEnd(display, {ecdis}, mountPointLeft ? "unmounted" : "unplugged");
        EXPECT_FALSE(without.contains("taken off the library")) << without.toStdString();
        for (const Medium& medium : media) {
            EXPECT_TRUE(without.contains("not present, kept in the list: " + medium.kept)) << without.toStdString();
            EXPECT_TRUE(listedSets(display).contains(medium.kept)) << "the start without the medium dropped its set";
        }

        for (const Medium& medium : media) {
            if (mountPointLeft) {
                ASSERT_TRUE(QDir().rmdir(medium.mountPoint));
            }
            ASSERT_TRUE(QDir().rename(medium.mountPoint + "-away", medium.mountPoint));
        }
        const QString back = startAndEnd(display, {}, nullptr);
        EXPECT_FALSE(back.contains("not present")) << back.toStdString();
        EXPECT_FALSE(back.contains("taken off the library")) << back.toStdString();
        for (const Medium& medium : media)
            EXPECT_TRUE(listedSets(display).contains(medium.kept));
    }
    display.finish();
    windowManager.kill();
    windowManager.waitForFinished(10000);
}

} // namespace
} // namespace marlix::test::read_only_data_program_test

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
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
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
void startCopy(ProgramOnXvfb& display, QProcess& copy, const QProcessEnvironment& environment, const QString& folder)
{
    copy.setProcessEnvironment(environment);
    copy.setWorkingDirectory(folder);
    if (display.launcher.isEmpty())
        copy.start(binaryPath("marlix"), {});
    else
        copy.start(display.launcher.front(), display.launcher.mid(1) + QStringList{binaryPath("marlix")});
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
    for (const QProcessEnvironment& environment : {noRuntime, otherRuntime}) {
        QProcess copy;
        startCopy(display, copy, environment, display.root.filePath("work"));
        ASSERT_TRUE(copy.waitForFinished(kHangBoundMs)) << "a second copy runs";
        EXPECT_EQ(copy.exitCode(), 0) << copy.readAllStandardError().toStdString();
        EXPECT_FALSE(display.programEnded()) << display.finishedErrors();
    }
    EXPECT_EQ(fileBytes(list), listBefore) << "a copy that handed over wrote the list";
    EXPECT_EQ(QDir(display.root.filePath("work")).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    ::kill(pid_t(display.marlix.processId()), SIGTERM);
    ASSERT_TRUE(display.marlix.waitForFinished(kHangBoundMs));

    // None running: a start without a runtime folder runs, and leaves nothing where others look.
    // Emptied, not removed: the user may not make files in the root.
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
    EXPECT_EQ(socketsIn(squatted), QStringList());
    const QStringList made = QDir(display.root.filePath("tmp")).entryList({"marlix-run-*"}, QDir::Dirs);
    ASSERT_EQ(made.size(), 1) << made.join(' ').toStdString();
    EXPECT_EQ(socketsIn(display.root.filePath("tmp/" + made.front())).size(), 1);
    ::kill(pid_t(alone.processId()), SIGTERM);
    ASSERT_TRUE(alone.waitForFinished(kHangBoundMs));
    EXPECT_EQ(QDir(display.root.filePath("tmp")).entryList({"marlix-run-*"}, QDir::Dirs), QStringList())
        << "its private folder went with it";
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

// Loose cells on a medium the user cannot write (a disc, a write-protected stick): their
// catalogue is kept in the data folder. Unplugged for a start, the set stays listed, not present,
// although that catalogue is there; plugged back, it is read whole again.
TEST(ReadOnlyDataProgram, AReadOnlyMediumsSetIsNotPresentWhileUnpluggedAndWholeWhenBack)
{
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    ProgramOnXvfb display(QStringLiteral("/tmp/marlix-medium-XXXXXX"));
    ASSERT_TRUE(makeReachableHome(display));
    const QString medium = display.root.filePath("medium/charts"), away = display.root.filePath("medium-away");
    const QString cell = medium + "/US5HA24M.000";
    ASSERT_TRUE(writeFileBytes(cell, fileBytes(dataPath("s57/maui/US5HA24M_ENC_ROOT/US5HA24M/US5HA24M.000"))));
    if (const auto why = asOrdinaryUser(display, {"home", "data", "config", "cache", "runtime", "tmp", "startup-trace"})) {
        GTEST_SKIP() << *why;
    }
    if (::geteuid() != 0) {
        ASSERT_TRUE(run("chmod", {"-R", "a-w", display.root.filePath("medium")}));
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
    ASSERT_TRUE(display.startProgram(600000, {cell}));
    ASSERT_FALSE(display.chartWindow().isEmpty()) << display.finishedErrors();
    const QString told = newMessage(display, {});
    ASSERT_FALSE(told.isEmpty()) << display.finishedErrors();
    display.xdotool({"windowfocus", "--sync", told});
    display.xdotool({"key", "Return"});
    ::kill(pid_t(display.marlix.processId()), SIGTERM);
    ASSERT_TRUE(display.marlix.waitForFinished(kHangBoundMs));
    const QStringList added = listedSets(display);
    ASSERT_EQ(added.size(), 1) << added.join(' ').toStdString();
    const QString kept = added.front();
    ASSERT_TRUE(kept.startsWith(display.root.filePath("data/Marlix/Catalogues/charts-"))) << kept.toStdString();

    const QString ecdis = dataPath(QStringLiteral("ecdis-chart1/ENC_ROOT/CATALOG.031"));
    ASSERT_TRUE(QDir().rename(display.root.filePath("medium"), away));
    const QString without = startAndEnd(display, {ecdis}, "unplugged");
    EXPECT_TRUE(without.contains("not present, kept in the list: " + kept)) << without.toStdString();
    EXPECT_FALSE(without.contains("taken off the library")) << without.toStdString();
    EXPECT_TRUE(listedSets(display).contains(kept)) << "the start without the medium dropped its set";

    ASSERT_TRUE(QDir().rename(away, display.root.filePath("medium")));
    const QString back = startAndEnd(display, {}, nullptr);
    EXPECT_FALSE(back.contains("not present, kept in the list: " + kept)) << back.toStdString();
    EXPECT_FALSE(back.contains("taken off the library")) << back.toStdString();
    EXPECT_TRUE(listedSets(display).contains(kept));
    display.finish();
    windowManager.kill();
    windowManager.waitForFinished(10000);
}

} // namespace
} // namespace marlix::test::read_only_data_program_test

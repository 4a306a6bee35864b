// The built program under Xvfb, run by a user who cannot write its data folder (as root, the
// program runs as the unprivileged user 65534 through setpriv over a data folder root keeps;
// otherwise the folder is made read-only): the start says that nothing will be saved and why; a
// quit whose saves fail offers to cancel, and cancelling keeps the program running with its
// changes; once the folder can be written, the next quit saves those changes.

#include "support/ProgramScreen.h"
#include "support/TestSupport.h"

#include "platform/Process.h"
#include "platform/PropertyList.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRect>
#include <QThread>

#include <gtest/gtest.h>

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

TEST(ReadOnlyDataProgram, StartSaysNothingWillBeSavedAndAQuitThatCannotSaveMayBeCancelled)
{
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    const bool root = ::geteuid() == 0;
    if (root && Process::findExecutable("setpriv").isEmpty())
        GTEST_SKIP() << "setpriv missing";
    // A home another user can reach: the test's own temporary folder is root's alone.
    ProgramOnXvfb display(QStringLiteral("/tmp/marlix-read-only-data-XXXXXX"));
    ASSERT_TRUE(display.root.isValid());
    ASSERT_TRUE(QFile::setPermissions(display.root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                               QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                               QFile::ExeOther));
    ASSERT_TRUE(display.makeHome());
    ASSERT_TRUE(display.writePreferences(ProgramOnXvfb::chartPlace(15.07, -5.07, 5)));
    QFile trace(display.root.filePath("startup-trace"));
    ASSERT_TRUE(trace.open(QIODevice::WriteOnly));
    trace.close();
    ASSERT_TRUE(QDir(display.root.path()).mkpath("tmp"));
    display.env.insert("TMPDIR", display.root.filePath("tmp"));
    const QString data = display.root.filePath("data/Marlix");
    if (root) {
        // Everything but the data folder is the user's.
        for (const char* mine : {"home", "config", "cache", "runtime", "tmp", "startup-trace"})
            ASSERT_TRUE(run("chown", {"-R", QStringLiteral("%1:%1").arg(kUser), display.root.filePath(mine)})) << mine;
        // Whether that user reaches the program at all (a checkout in a private home does not).
        if (!run("setpriv", {QStringLiteral("--reuid=%1").arg(kUser), QStringLiteral("--regid=%1").arg(kUser),
                             "--clear-groups", "test", "-x", binaryPath("marlix")})) {
            EXPECT_FALSE(qEnvironmentVariable("CI") == QLatin1String("true"))
                << "the unprivileged user cannot reach " << binaryPath("marlix").toStdString();
            GTEST_SKIP() << "the unprivileged user cannot reach the program";
        }
        display.launcher = {"setpriv", QStringLiteral("--reuid=%1").arg(kUser), QStringLiteral("--regid=%1").arg(kUser),
                            "--clear-groups", "--"};
    } else {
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
    QThread::msleep(1000);
    EXPECT_FALSE(display.programEnded()) << display.finishedErrors();
    EXPECT_FALSE(display.xdotool({"search", "--onlyvisible", "--name", "Soundings"}).isEmpty());
    EXPECT_EQ(fileBytes(settings), before) << "nothing was written";

    // The folder can be written again: the next quit saves the change kept in memory.
    if (root)
        ASSERT_TRUE(run("chown", {"-R", QStringLiteral("%1:%1").arg(kUser), data}));
    else
        ASSERT_TRUE(run("chmod", {"-R", "u+w", data}));
    ASSERT_TRUE(display.quitAnsweringSave(chart)) << display.finishedErrors();
    const QString log = QString::fromUtf8(display.marlix.readAllStandardError());
    EXPECT_TRUE(log.contains("nothing will be saved in this run")) << log.toStdString();
    EXPECT_TRUE(log.contains("quit cancelled")) << log.toStdString();
    QVariant after;
    ASSERT_TRUE(PropertyList::readFile(settings, after));
    EXPECT_TRUE(after.toMap().contains("appVersion")) << "saved by the quit";
    EXPECT_NE(after.toMap().value("scaleIndex").toLongLong(), 5) << "the zoom made before the cancelled quit was kept";
}

} // namespace
} // namespace marlix::test::read_only_data_program_test

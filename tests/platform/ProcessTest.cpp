/*
 * Runs real programs through Process and checks what comes back: arguments, both output streams,
 * the exit status, and the separate flags for a failed start and a timeout. Process::run blocks
 * until it has a ProcessResult, while startDetached reports only the launch, so its effect is
 * polled for in a file. The tests share no state and need the usual Unix tools, such as sh, cat
 * and sleep.
 */
#include "platform/Process.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

using namespace marlix;

TEST(Process, ArgumentsReachTheProgramUnchanged)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath("injected");
    const QStringList args{
        QString("$(touch %1)").arg(marker),
        QString("`touch %1`").arg(marker),
        "it's \"quoted\"",
        "  spaces  around  ",
        "line one\nline two",
        "; touch " + marker,
        "*",
        "back\\slash",
        "",
        QString::fromUtf8("ünï €"),
    };
    // printf expands \0 itself and reuses the format for each argument. A NUL cannot occur inside
    // an argument, so the split is exact even with newlines or empty text: ten arguments give
    // eleven parts, the last one empty.
    QStringList printfArgs{"%s\\0"};
    printfArgs += args;
    const ProcessResult r = Process::run("/usr/bin/printf", printfArgs);
    ASSERT_TRUE(r.ok()) << r.errorString.toStdString() << r.errorOutput.toStdString();
    QList<QByteArray> parts = r.output.split('\0');
    ASSERT_EQ(parts.takeLast(), QByteArray());  // after the final NUL
    QStringList got;
    for (const QByteArray& p : parts)
        got << QString::fromUtf8(p);
    EXPECT_EQ(got, args);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(Process, InputOutputStatusAndFailures)
{
    // Standard input in, standard output back; large enough to fill the pipes both ways.
    QByteArray big;
    // The shift binds tighter than the comparison, so rows are added until 1048576 bytes are
    // reached.
    for (int i = 0; big.size() < 1 << 20; ++i)
        big += "row " + QByteArray::number(i) + "\n";
    ProcessResult r = Process::run("cat", {}, ProcessOptions{big, 30000});
    ASSERT_TRUE(r.ok()) << r.errorString.toStdString();
    EXPECT_EQ(r.output, big);

    r = Process::run("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"});
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output, "out\n");
    EXPECT_EQ(r.errorOutput, "err\n");

    // Without input a program that reads standard input sees its end at once.
    r = Process::run("cat", {}, ProcessOptions{{}, 5000});
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.output.isEmpty());

    QElapsedTimer clock;
    clock.start();
    // The 10 s bound below leaves room for a slow machine, yet fails if the 30 s sleep is waited
    // out.
    r = Process::run("sleep", {"30"}, ProcessOptions{{}, 200});
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.ok());
    EXPECT_LT(clock.elapsed(), 10000);

    r = Process::run("/nonexistent/program", {});
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.errorString.isEmpty());
}

TEST(Process, RunsFromAWorkerThread)
{
    ProcessResult r;
    std::thread worker([&] { r = Process::run("/bin/echo", {"from a worker"}); });
    worker.join();
    EXPECT_TRUE(r.ok()) << r.errorString.toStdString();
    EXPECT_EQ(r.output, "from a worker\n");
}

TEST(Process, StartDetachedAndFindExecutable)
{
    EXPECT_TRUE(Process::findExecutable("sh").endsWith("/sh"));
    EXPECT_TRUE(Process::findExecutable("no-such-program-for-marlix").isEmpty());

    QTemporaryDir dir;
    const QString file = dir.filePath("done");
    qint64 pid = 0;
    // The extra "sh" fills $0, so the path arrives as $1.
    ASSERT_TRUE(Process::startDetached("/bin/sh", {"-c", "echo detached > \"$1\"", "sh", file}, &pid));
    EXPECT_GT(pid, 0);
    // The shell creates the file before echo writes, so its size, not its existence, tells that
    // the command ran.
    EXPECT_TRUE(test::spinUntil([&] { return QFile(file).size() > 0; }));
    EXPECT_FALSE(Process::startDetached("/nonexistent/program", {}));
}

// tools/nmea-replay against gpsd's gpsdecode through tools/fixes-vs-gpsd, on recorded logs whose
// vessel moves (and one at the dock, where only positions can be compared).

#include "navinput/nmea/NMEA.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace marlix::fixes_vs_gpsd_test {
namespace {

QString python()
{
    return QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                                 : QStandardPaths::findExecutable("python3");
}

struct ReplayRun {
    int exitCode = -1;
    std::string output;
};

ReplayRun compare(const QString& log, const QString& replay = marlix::test::binaryPath("tools/nmea-replay"))
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NMEA_REPLAY", replay);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(python(), { test::sourcePath("tools/fixes-vs-gpsd"), log });
    EXPECT_TRUE(p.waitForFinished(120000));
    return { p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll().toStdString() };
}

bool toolsPresent()
{
    const bool found = !QStandardPaths::findExecutable("gpsdecode").isEmpty() && !python().isEmpty()
        && QFileInfo::exists(marlix::test::binaryPath("tools/nmea-replay"));
    if (!found && qEnvironmentVariable("CI") == QLatin1String("true"))
        ADD_FAILURE() << "gpsdecode, python3 or nmea-replay is missing";
    return found;
}

} // namespace

TEST(FixesVsGpsd, RecordedLogsAgree)
{
    if (!toolsPresent())
        GTEST_SKIP() << "gpsdecode, python3 or nmea-replay is missing";
    // What is compared and what is skipped, pinned per log: a comparison that quietly skips
    // more (or compares less) than it did fails here.
    const struct {
        const char* log;
        const char* counts;
    } logs[] = {
        { "nmea/humminbird-M37.log", "24 fixes of ours, 21 positions and 11 courses compared, 3 cases skipped by rule" },
        { "nmea/gofree-merrimac.log", "142 fixes of ours, 142 positions and 0 courses compared, 142 cases skipped by rule" },
        { "nmea/nais400-merrimac.log", "16 fixes of ours, 15 positions and 0 courses compared, 16 cases skipped by rule" },
    };
    for (const auto& l : logs) {
        const ReplayRun run = compare(test::dataPath(l.log));
        EXPECT_EQ(run.exitCode, 0) << l.log << "\n" << run.output;
        EXPECT_EQ(run.output.substr(0, run.output.find('\n')), l.counts) << l.log << "\n" << run.output;
    }
}

TEST(FixesVsGpsd, ADifferenceIsReported)
{
    if (!toolsPresent())
        GTEST_SKIP() << "gpsdecode, python3 or nmea-replay is missing";
    // Longitude 180 W lies on the border, which the program refuses and gpsd takes: the script
    // must say so rather than pass.
    QTemporaryDir dir;
    const QString log = dir.filePath("border.log");
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const char* body : { "$GPRMC,120000,A,4000.000,N,17959.000,W,5.0,90.0,010120,,",
             "$GPRMC,120001,A,4000.000,N,18000.000,W,5.0,90.0,010120,,",
             "$GPRMC,120002,A,4000.000,N,17959.000,W,5.0,90.0,010120,," })
        f.write(QByteArray::fromStdString(NMEA::withChecksum(body)));
    f.close();
    const ReplayRun run = compare(log);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("12:00:01.000: gpsd has a fix, nmea-replay none"), std::string::npos) << run.output;
}

TEST(FixesVsGpsd, AFixNoSentenceCalledValidIsADifference)
{
    if (!toolsPresent())
        GTEST_SKIP() << "gpsdecode, python3 or nmea-replay is missing";
    // gpsd has no fix at 12:00:00 because the receiver said void; a replay that takes one there
    // anyway must not pass as "gpsd has no fix for a sentence that says valid".
    QTemporaryDir dir;
    const QString log = dir.filePath("void.log");
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const char* body : { "$GPRMC,120000,V,4000.000,N,07000.000,W,5.0,90.0,010120,,",
             "$GPRMC,120001,A,4000.000,N,07000.000,W,5.0,90.0,010120,,",
             "$GPRMC,120002,A,4000.000,N,07000.000,W,5.0,90.0,010120,,",
             "$GPRMC,120003,A,4000.000,N,07000.000,W,5.0,90.0,010120,," })
        f.write(QByteArray::fromStdString(NMEA::withChecksum(body)));
    f.close();
    const QString replay = dir.filePath("fake-replay");
    QFile r(replay);
    ASSERT_TRUE(r.open(QIODevice::WriteOnly));
    r.write("#!/bin/sh\nfor t in 120000 120001 120002 120003; do echo \"$t 40.000000 -70.000000 90.00 90.00 5.000\"; done\n");
    r.close();
    r.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const ReplayRun run = compare(log, replay);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("DIFF 12:00:00.000: a fix here, though no sentence of that time says valid"),
        std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("DIFF no fix could be compared"), std::string::npos) << run.output;
}

} // namespace marlix::fixes_vs_gpsd_test

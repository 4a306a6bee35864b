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

namespace marlix {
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

ReplayRun compare(const QString& log)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NMEA_REPLAY", marlix::test::binaryPath("tools/nmea-replay"));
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
    for (const char* log : { "nmea/humminbird-M37.log", "nmea/gofree-merrimac.log", "nmea/nais400-merrimac.log" }) {
        const ReplayRun run = compare(test::dataPath(log));
        EXPECT_EQ(run.exitCode, 0) << log << "\n" << run.output;
    }
    // The moving boat's courses are compared, not only skipped.
    const ReplayRun moving = compare(test::dataPath("nmea/humminbird-M37.log"));
    EXPECT_EQ(moving.output.find(" 0 courses compared"), std::string::npos) << moving.output;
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

} // namespace marlix

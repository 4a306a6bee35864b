// tools/ais-decode against gpsdecode (gpsd-clients) through tools/ais-vs-gpsdecode, on the
// recorded AIS logs; sample.aivdm also against gpsd's own expected output (no gpsdecode needed).

#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace marlix::ais_vs_gpsdecode_test {
namespace {

QString aisDecode()
{
    return marlix::test::binaryPath("tools/ais-decode");
}

// The system's Python when there is one: a version manager's shim in PATH can take seconds
// to start.
QString python()
{
    return QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                                 : QStandardPaths::findExecutable("python3");
}

bool ci()
{
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

// Skips (or fails under CI=true) when a tool is missing.
bool present(const QString& what, bool found)
{
    if (!found && ci())
        ADD_FAILURE() << what.toStdString() << " is missing";
    return found;
}

struct ToolRun {
    int exitCode = -1;
    std::string output;
};

ToolRun compare(const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("AIS_DECODE", aisDecode());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(python(), QStringList{test::sourcePath("tools/ais-vs-gpsdecode")} + args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll().toStdString()};
}

TEST(AISVsGpsdecode, AgreesWithGpsdExpectedOutput)
{
    if (!present("python3", !python().isEmpty())
        || !present("ais-decode (build the target)", QFileInfo(aisDecode()).isExecutable()))
        GTEST_SKIP() << "python3 or ais-decode missing";
    const ToolRun r = compare({"--expected", test::dataPath("ais/sample.aivdm.js.chk"), test::dataPath("ais/sample.aivdm")});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("sample.aivdm: 97 messages compared, 0 differences"), std::string::npos) << r.output;
}

TEST(AISVsGpsdecode, AgreesWithGpsdecode)
{
    if (!present("gpsdecode (gpsd-clients)", !QStandardPaths::findExecutable("gpsdecode").isEmpty())
        || !present("ais-decode (build the target)", QFileInfo(aisDecode()).isExecutable()))
        GTEST_SKIP() << "gpsdecode or ais-decode missing";
    for (const char* log : {"sample.aivdm", "ait250.log", "nais400-merrimac.log"}) {
        const ToolRun r = compare({test::dataPath(QStringLiteral("ais/") + log)});
        EXPECT_EQ(r.exitCode, 0) << log << "\n" << r.output;
        EXPECT_NE(r.output.find(" 0 differences"), std::string::npos) << r.output;
    }
}

// The comparison itself finds a difference: a position changed in one copy of a log.
TEST(AISVsGpsdecode, ReportsADifference)
{
    if (!present("gpsdecode (gpsd-clients)", !QStandardPaths::findExecutable("gpsdecode").isEmpty())
        || !present("ais-decode (build the target)", QFileInfo(aisDecode()).isExecutable()))
        GTEST_SKIP() << "gpsdecode or ais-decode missing";
    // The same two messages; the wrapper makes ais-decode see the second with one payload
    // character changed (and its checksum mended), so a field differs.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath("two.log");
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("!AIVDM,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CQ,0*4A\n");
    f.close();
    const QString wrapper = dir.filePath("ais-decode");
    QFile w(wrapper);
    ASSERT_TRUE(w.open(QIODevice::WriteOnly));
    w.write(("#!/bin/sh\nsed 's/15RTgt0PAso;90TK/15RTgt0PAso;91TK/; s/\\*4A/*4B/' | \"" + aisDecode().toStdString()
             + "\" -\n").c_str());
    w.close();
    w.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("AIS_DECODE", wrapper);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(python(), {test::sourcePath("tools/ais-vs-gpsdecode"), log});
    ASSERT_TRUE(p.waitForFinished(60000));
    const std::string out = p.readAll().toStdString();
    EXPECT_EQ(p.exitCode(), 1) << out;
    EXPECT_NE(out.find("1 messages compared, "), std::string::npos) << out;
    EXPECT_EQ(out.find(" 0 differences"), std::string::npos) << out;
}

} // namespace
} // namespace marlix::ais_vs_gpsdecode_test

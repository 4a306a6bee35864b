// Every tool answers --help with its usage (exit 0, on standard output) and takes it for no file
// or folder: grib-images once made a folder named "--help" and drew into it.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace tool_help_test {

using namespace marlix;

TEST(ToolHelp, EveryToolAnswersHelpWithItsUsageAndWritesNothing)
{
    // The programs the tree builds, then the scripts (run by their interpreter).
    const char* const programs[] = {"ais-decode", "chart-plists", "engine-map", "grib-dump", "grib-images",
                                    "install-kills", "kap-dump", "kap-writer", "nmea-replay", "render-chart",
                                    "s57-dump", "waypoint-icons"};
    const char* const scripts[] = {"account-images/make-district-images.sh", "account-images/make-sailor.py",
                                   "ais-vs-gpsdecode", "alarm-sounds/make-alarm-sounds.py", "catalog-fixtures",
                                   "check-layers", "cie2rgb/cie2rgb.py", "clouds/make-clouds.py", "fixes-vs-gpsd",
                                   "grib-vs-eccodes", "kap-vs-gdal", "s57-vs-gdal", "world-image/make-world-image.sh",
                                   "xml-dict-etree"};
    struct Run {
        QString what, program;
        QStringList arguments;
        std::unique_ptr<QTemporaryDir> here = std::make_unique<QTemporaryDir>();
        std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    };
    std::vector<Run> runs;
    for (const char* name : programs) {
        const QString program = test::binaryPath(QStringLiteral("tools/") + QLatin1String(name));
        if (!QFileInfo(program).isExecutable()) {
            ADD_FAILURE() << name << " is not built at " << program.toStdString();
            continue;
        }
        runs.push_back({QLatin1String(name), program, {}});
    }
    // The scripts run as the system runs them: by their first line.
    for (const char* name : scripts)
        runs.push_back({QLatin1String(name), test::sourcePath(QStringLiteral("tools/") + QLatin1String(name)), {}});
    // All at once, each in an empty folder of its own: what a tool takes "--help" for would land
    // there. Alternately "--help" and "-h".
    bool longForm = true;
    for (Run& run : runs) {
        run.process->setWorkingDirectory(run.here->path());
        run.process->start(run.program, run.arguments + QStringList{longForm ? QStringLiteral("--help") : QStringLiteral("-h")});
        longForm = !longForm;
    }
    for (Run& run : runs) {
        SCOPED_TRACE(run.what.toStdString());
        QProcess& process = *run.process;
        ASSERT_TRUE(process.waitForFinished(test::kHangBoundMs)) << process.errorString().toStdString();
        const QByteArray said = process.readAllStandardOutput();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        EXPECT_TRUE(said.contains("usage") || said.contains(run.what.section(QLatin1Char('/'), -1).toUtf8()))
            << said.toStdString();
        EXPECT_TRUE(QDir(run.here->path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
}

} // namespace tool_help_test

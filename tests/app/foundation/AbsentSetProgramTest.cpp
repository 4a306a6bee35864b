// The built program under Xvfb, three starts over one home: an exchange set added on the
// command line; its drive unplugged for the next start (the folder moved away); back for the
// third. The set stays in the chart library file through the start without it, that start says
// it is not present, and the third reads it again. A start that dropped what it did not find
// lost the user's library for good.

#include "support/ProgramScreen.h"
#include "support/TestSupport.h"

#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QVariant>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

namespace marlix::test {
namespace {

// One start until the library is read, then SIGTERM (the quit path writes the list); the
// program's error output.
std::string runOnce(ProgramOnXvfb& display, const QStringList& files)
{
    QFile::remove(display.root.filePath("startup-trace"));
    EXPECT_TRUE(display.startProgram(600000, files));
    EXPECT_TRUE(display.startupMark("catalogs read", kHangBoundMs)) << display.finishedErrors();
    // The Chart Manager as the user finds it (MARLIX_ABSENT_SET_SHOT=prefix keeps a picture).
    if (const QString shot = qEnvironmentVariable("MARLIX_ABSENT_SET_SHOT"); !shot.isEmpty()) {
        if (display.visibleWindow("Chart Manager", kHangBoundMs))
            display.image().save(shot + QString::number(files.size()) + ".png");
    }
    ::kill(pid_t(display.marlix.processId()), SIGTERM);
    EXPECT_TRUE(display.marlix.waitForFinished(kHangBoundMs)) << "still running after SIGTERM";
    EXPECT_EQ(display.marlix.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(display.marlix.exitCode(), 0);
    return display.marlix.readAllStandardError().toStdString();
}

// The paths the chart library file names, one a line.
std::string listedPaths(const ProgramOnXvfb& display)
{
    QVariant root;
    QString error;
    EXPECT_TRUE(PropertyList::readFile(display.preferencesFolder() + "/MarlixCharts.plist", root, &error))
        << error.toStdString();
    QStringList paths;
    for (const QVariant& entry : root.toMap())
        paths << entry.toMap().value(QStringLiteral("path")).toString();
    return paths.join('\n').toStdString();
}

TEST(AbsentSetProgram, ASetAwayForOneStartIsKeptAndListedAgainWhenBack)
{
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    ProgramOnXvfb display;
    ASSERT_TRUE(display.makeHome());
    ASSERT_TRUE(display.startDisplay());
    namespace fs = std::filesystem;
    const QString drive = display.root.filePath("usb"), away = display.root.filePath("usb-unplugged");
    fs::create_directories(drive.toStdString());
    fs::copy(dataPath("s57/maui/US5HA24M_ENC_ROOT").toStdString(), (drive + "/ENC_ROOT").toStdString(),
             fs::copy_options::recursive);
    const QString catalogue = drive + "/ENC_ROOT/CATALOG.031";
    const std::string notPresent = "not present, kept in the list: " + catalogue.toStdString();

    runOnce(display, {catalogue});
    ASSERT_EQ(listedPaths(display), catalogue.toStdString());

    ASSERT_TRUE(QDir().rename(drive, away));
    const std::string withoutIt = runOnce(display, {});
    EXPECT_NE(withoutIt.find(notPresent), std::string::npos) << withoutIt;
    EXPECT_EQ(listedPaths(display), catalogue.toStdString()) << "the start without it dropped it";

    ASSERT_TRUE(QDir().rename(away, drive));
    const std::string back = runOnce(display, {});
    EXPECT_EQ(back.find("not present"), std::string::npos) << back;
    EXPECT_EQ(back.find("taken off the library"), std::string::npos) << back;
    EXPECT_EQ(listedPaths(display), catalogue.toStdString());
}

} // namespace
} // namespace marlix::test

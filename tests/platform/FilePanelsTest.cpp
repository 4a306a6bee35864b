// Where the program's file panels open: never in the working folder the program was started from
// (after scripts/run, the source checkout), but where the user last chose a file of that kind, in
// the folder the window chose, or at home. Panels are answered through the seam, never shown.
#include "platform/FilePanels.h"
#include "tests/support/TestBarriers.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace marlix;

namespace {

struct Panels : ::testing::Test {
    QTemporaryDir started;   // the working folder the process was started in
    QTemporaryDir user;      // folders the user picks from
    QString before = QDir::currentPath();

    void SetUp() override
    {
        ASSERT_TRUE(started.isValid() && user.isValid());
        ASSERT_TRUE(QDir::setCurrent(started.path()));
        ASSERT_NE(QDir::homePath(), started.path());
        forgetPanelFolders();
        for (const char* name : {"logs", "charts", "gone"})
            ASSERT_TRUE(QDir(user.path()).mkdir(QString::fromLatin1(name)));
    }
    void TearDown() override
    {
        QDir::setCurrent(before);
        forgetPanelFolders();
    }
    QString in(const char* folder) const { return QDir(user.path()).filePath(QString::fromLatin1(folder)); }

    // Runs an open panel of `kind` answered with `answer`; says where it opened.
    static QString opensIn(const QString& kind, const QStringList& answer, const QString& chosenFolder = {})
    {
        QString where;
        test::FilePanelAnswerer answerer([&](QFileDialog& panel) {
            where = panel.directory().absolutePath();
            return answer;
        });
        QFileDialog panel;
        panel.setObjectName(kind);
        setPanelFolder(panel, chosenFolder);
        runFilePanel(panel);
        return where;
    }
};

} // namespace

TEST_F(Panels, OpenWhereTheirKindWasLastUsedElseAtHomeNeverInTheWorkingFolder)
{
    const QString home = QDir(QDir::homePath()).absolutePath();
    EXPECT_EQ(opensIn("nmea", {}), home) << "a first panel: home, not the working folder";
    EXPECT_EQ(opensIn("nmea", {}), home) << "cancelled: nothing remembered";
    EXPECT_EQ(opensIn("nmea", {in("logs") + "/trip.nmea"}), home);
    EXPECT_EQ(opensIn("nmea", {}), in("logs")) << "the folder of the file chosen last";
    EXPECT_EQ(opensIn("chart", {}), home) << "another kind keeps its own";
    // A folder chosen (Add Chart Folder): the next panel opens beside it.
    EXPECT_EQ(opensIn("chart", {in("charts")}), home);
    EXPECT_EQ(opensIn("chart", {}), user.path());
    EXPECT_EQ(opensIn("nmea", {}), in("logs"));

    // The window's own folder (a field's folder) comes first; one that is not there does not.
    EXPECT_EQ(opensIn("nmea", {}, in("charts")), in("charts"));
    EXPECT_EQ(opensIn("nmea", {}, in("nowhere")), in("logs"));

    // A remembered folder removed since: home.
    EXPECT_EQ(opensIn("gone", {in("gone") + "/a.kml"}), home);
    ASSERT_TRUE(QDir(in("gone")).removeRecursively());
    EXPECT_EQ(opensIn("gone", {}), home);
}

TEST_F(Panels, ASavePanelOpensInItsFolderUntilTheUserSavedElsewhereAndKeepsTheNameProposed)
{
    std::vector<std::pair<QString, QString>> seen; // folder, name proposed
    test::FilePanelAnswerer answerer([&](QFileDialog& panel) {
        seen.emplace_back(panel.directory().absolutePath(), QFileInfo(panel.selectedFiles().value(0)).fileName());
        return seen.size() == 1 ? QStringList{in("logs") + "/Marks.gpx"} : QStringList{};
    });
    EXPECT_EQ(runSavePanel("Export Waypoints", "Save", in("charts"), "Marks.gpx", "gpx"), in("logs") + "/Marks.gpx");
    runSavePanel("Export Waypoints", "Save", in("charts"), "Marks.gpx", "gpx");
    runSavePanel("Export Routes", "Save", QString(), "Route.gpx", "gpx");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(in("charts"), QString("Marks.gpx")));
    EXPECT_EQ(seen[1], std::make_pair(in("logs"), QString("Marks.gpx"))) << "where the last save went";
    EXPECT_EQ(seen[2], std::make_pair(QDir(QDir::homePath()).absolutePath(), QString("Route.gpx")));
}

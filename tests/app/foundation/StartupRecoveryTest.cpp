// The program's start puts interrupted chart package installations right before anything
// reads them: the download manager's in its sources' folders (its journal, and the unpacking
// folder an earlier version left), the chart account's in the chart download folder. Each is
// left as a kill leaves it (the journal's step hook stops it there), then the program's own
// start-up (MainInterface::load) runs.

#include "FoundationFixtures.h"
#include "account/ChartDelivery.h"
#include "app/MainInterface.h"
#include "library/downloads/DownloadManagerModel.h"
#include "library/downloads/InstallFixtures.h"
#include "library/downloads/InstallJournal.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>


namespace marlix::test::startup_recovery_test {
namespace {

using namespace install;

// An installation of a new edition over the one at `target`, stopped after rename `step` as a
// kill would stop it. `archive` empty: the download manager's kind, which keeps none.
void interrupt(const QString& target, const QString& archive, const QString& body, int step)
{
    InstallJournal journal;
    journal.work = QFileInfo(target).absolutePath() + "/.install-" + QFileInfo(target).fileName();
    journal.target = target;
    journal.archive = archive;
    journal.body = body;
    put(journal.unpacked() + "/DOD_ROOT/CATALOG.031", "new edition");
    put(body, "new package");
    journal.hadFolder = true;
    journal.hadArchive = !archive.isEmpty();
    QString why;
    ASSERT_TRUE(journal.write(&why)) << why.toStdString();
    InstallJournal::setStepSeam([step](int reached) { return reached < step; });
    EXPECT_FALSE(journal.swap(&why));
    InstallJournal::setStepSeam({});
    EXPECT_FALSE(QFileInfo::exists(target + "/DOD_ROOT/CATALOG.031") &&
                 contents(target + "/DOD_ROOT/CATALOG.031") == QByteArray("installed edition"))
        << "the installed edition was moved aside";
    age(journal.work);
}

TEST(StartupRecovery, TheStartPutsTheChartsOfInterruptedInstallationsBack)
{
    ScopedDataHome home;
    // The download manager: a source of the user's list, in whose folder CHART1 was being
    // replaced (stopped after its folder was moved aside) and CHART2 by an earlier version
    // (stopped between its two renames).
    QTemporaryDir charts;
    const QString folder = charts.filePath("source");
    ASSERT_TRUE(PropertyList::writeFile(DownloadManagerModel::defaultUserCatalogsPath(),
        QVariantList{QVariantMap{{"name", "Source"}, {"url", "https://charts.example.org/catalog.xml"}, {"directory", folder}}}));
    put(folder + "/CHART1/DOD_ROOT/CATALOG.031", "installed edition");
    interrupt(folder + "/CHART1", QString(), folder + "/CHART1_chart1.zip", 1);
    ASSERT_TRUE(PropertyList::writeFile(folder + "/marlix.dat",
        QVariantMap{{"item_dates", QVariantMap{{"CHART2", QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)}}}}));
    put(folder + "/.marlix-unpack-Ab12Cd/previous/DOD_ROOT/CATALOG.031", "installed edition");
    put(folder + "/.marlix-unpack-Ab12Cd/content/DOD_ROOT/CATALOG.031", "new edition");
    age(folder + "/.marlix-unpack-Ab12Cd");

    // The chart account: a purchase in the chart download folder, stopped after its folder and
    // its archive were moved aside and the new folder moved in.
    const QString dod = Paths::dodFolderPath();
    const QString package = dod + "/US5RECOVER" + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
    put(package + "/DOD_ROOT/CATALOG.031", "installed edition");
    put(package + ".zip", "installed package");
    interrupt(package, package + ".zip", dod + "/.package-" + QFileInfo(package).fileName(), 3);

    {
        MainInterface ui;
        ui.load();
        // The download manager's folders are put right inside the start; the account's on its
        // install queue.
        ASSERT_TRUE(spinUntil([] { return !ChartDelivery::recoveryPending(); }));
        EXPECT_EQ(contents(folder + "/CHART1/DOD_ROOT/CATALOG.031"), QByteArray("installed edition"));
        EXPECT_EQ(contents(folder + "/CHART2/DOD_ROOT/CATALOG.031"), QByteArray("installed edition"));
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  (QStringList{"CHART1", "CHART2", "marlix.dat"}));
        EXPECT_EQ(contents(package + "/DOD_ROOT/CATALOG.031"), QByteArray("installed edition"));
        EXPECT_EQ(contents(package + ".zip"), QByteArray("installed package"));
        EXPECT_TRUE(QDir(dod).entryList({".install-*", ".package-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }
    QDir(package).removeRecursively();
    QFile::remove(package + ".zip");
}

} // namespace
} // namespace marlix::test::startup_recovery_test

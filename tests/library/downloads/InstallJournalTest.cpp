// A chart package installation stopped after each of its renames, as a kill would stop it,
// then the start-up recovery: the charts the user had (or, once the new edition is placed,
// the new ones) are in place, and no hidden work folder or download body is left behind. Both
// kinds: the chart account's, which keeps the archive beside the package folder, and the
// download manager's, which keeps none and may bring files that go beside the folder.

#include "library/downloads/InstallJournal.h"
#include "library/downloads/InstallFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace marlix::test::install_journal_test {
namespace {

using namespace install;

QStringList hidden(const QString& folder)
{
    return QDir(folder).entryList({".install-*", ".package-*", ".marlix-download-*"}, QDir::AllEntries | QDir::Hidden);
}

void ageHidden(const QString& folder)
{
    for (const QString& name : hidden(folder))
        age(folder + "/" + name);
}

struct SeamReset {
    ~SeamReset() { InstallJournal::setStepSeam({}); }
};

// Writes the journal and swaps until `seam` stops it, as a kill would; `pastTheSwap`: the seam
// lets the swap end and stops the journal's removal (6).
void interrupt(const InstallJournal& journal, bool pastTheSwap, InstallJournal::Step seam)
{
    QString why;
    ASSERT_TRUE(journal.write(&why)) << why.toStdString();
    InstallJournal::setStepSeam(std::move(seam));
    if (pastTheSwap) {
        ASSERT_TRUE(journal.swap(&why)) << why.toStdString();
        journal.discard();
    } else {
        EXPECT_FALSE(journal.swap(&why));
        EXPECT_TRUE(why.isEmpty()) << why.toStdString();
    }
    InstallJournal::setStepSeam({});
}

TEST(InstallRecovery, AKillAfterEachRenameLeavesTheChartsInPlace)
{
    SeamReset reset;
    for (const bool keepsArchive : {true, false})
    for (const bool hadEdition : {true, false}) {
        // 6: settled, the journal removed, the old edition not yet.
        for (int stopAfter = 1; stopAfter <= 6; ++stopAfter) {
            SCOPED_TRACE(testing::Message() << (keepsArchive ? "the account's" : "the download manager's")
                                            << ", installed before: " << hadEdition << ", stopped after step " << stopAfter);
            QTemporaryDir dir;
            const QString folder = dir.path();
            InstallJournal journal;
            journal.work = folder + "/.install-abc123";
            journal.target = folder + "/US5MA1";
            journal.archive = keepsArchive ? folder + "/US5MA1.zip" : QString();
            // The download manager's package lies under its own name beside the folder.
            journal.body = keepsArchive ? folder + "/.package-xyz789" : folder + "/US5MA1_US5MA1.zip";
            if (hadEdition) {
                put(journal.target + "/ENC_ROOT/CATALOG.031", "old catalogue");
                if (keepsArchive)
                    put(journal.archive, "old archive");
            }
            put(journal.unpacked() + "/ENC_ROOT/CATALOG.031", "new catalogue");
            put(journal.body, "new archive");
            journal.hadFolder = hadEdition;
            journal.hadArchive = hadEdition && keepsArchive;
            interrupt(journal, stopAfter == 6, [stopAfter](int step) { return step < stopAfter; });
            ageHidden(folder);
            // A download of the next run, already under way, is not touched.
            put(folder + "/.package-later", "this run");

            InstallJournal::recover(folder, QDateTime::currentDateTimeUtc().addSecs(-60));

            const bool placed = stopAfter >= 5;
            const auto catalogue = contents(journal.target + "/ENC_ROOT/CATALOG.031");
            if (placed) {
                EXPECT_EQ(catalogue, QByteArray("new catalogue"));
            } else if (hadEdition) {
                EXPECT_EQ(catalogue, QByteArray("old catalogue"));
            } else {
                EXPECT_FALSE(QFileInfo::exists(journal.target));
            }
            if (keepsArchive) {
                const auto archive = contents(journal.archive);
                EXPECT_EQ(archive, placed ? std::optional<QByteArray>("new archive")
                                          : hadEdition ? std::optional<QByteArray>("old archive") : std::nullopt);
            } else {
                // Nothing took the body's place: while the journal is there the recovery removes
                // the downloaded package with it; once the journal is gone (6) it is the
                // caller's, which removes it before the next download of the entry.
                QStringList left;
                if (placed || hadEdition)
                    left << "US5MA1";
                if (stopAfter == 6)
                    left << "US5MA1_US5MA1.zip";
                EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), left);
            }
            EXPECT_EQ(hidden(folder), QStringList{".package-later"});
        }
    }
}

// Files that go beside the package folder (a raster source's charts) move under the journal:
// stopped after each step, the recovery leaves the charts of one edition, the installed ones
// before "placed" (each replaced chart back, the one the new edition added gone), the new ones
// from it on; a chart the new edition does not bring is left alone. The installation went
// through a link to the folder and the start recovers it through the folder's real path.
TEST(InstallRecovery, FilesBesideTheFolderComeBackWithTheirEdition)
{
    SeamReset reset;
    struct Stop {
        int step;
        int reached;  // the how-manieth time it is reached
    };
    const Stop stops[] = {{7, 1}, {7, 2}, {1, 1}, {2, 1}, {4, 1}, {5, 1}, {6, 1}};
    for (const Stop& stop : stops) {
        SCOPED_TRACE(testing::Message() << "stopped at step " << stop.step << " (" << stop.reached << ")");
        QTemporaryDir dir;
        const QString real = dir.filePath("charts");
        const QString linked = dir.filePath("linked");
        ASSERT_TRUE(QDir().mkpath(real));
        ASSERT_TRUE(QFile::link(real, linked));
        put(real + "/a.kap", "old a");
        put(real + "/b.kap", "old b");
        put(real + "/RNC1/README.TXT", "old readme");
        InstallJournal journal;
        journal.work = linked + "/.install-abc123";
        journal.target = linked + "/RNC1";
        journal.body = linked + "/RNC1_raster.zip";
        put(journal.unpacked() + "/README.TXT", "new readme");
        put(journal.unpacked() + "/x/A.KAP", "new a");
        put(journal.unpacked() + "/y/c.kap", "new c");
        put(journal.body, "new package");
        journal.hadFolder = true;
        journal.files = {{journal.unpacked() + "/x/A.KAP", linked + "/a.kap", true},
                         {journal.unpacked() + "/y/c.kap", linked + "/c.kap", false}};
        int reached = 0;
        interrupt(journal, stop.step == 6, [&](int step) { return step != stop.step || ++reached < stop.reached; });
        ageHidden(real);

        InstallJournal::recover(real, QDateTime::currentDateTimeUtc().addSecs(-60));
        const bool placed = stop.step >= 5 && stop.step != 7;
        EXPECT_EQ(contents(real + "/a.kap"), QByteArray(placed ? "new a" : "old a"));
        EXPECT_EQ(contents(real + "/c.kap"), placed ? std::optional<QByteArray>("new c") : std::nullopt);
        EXPECT_EQ(contents(real + "/b.kap"), QByteArray("old b"));
        EXPECT_EQ(contents(real + "/RNC1/README.TXT"), QByteArray(placed ? "new readme" : "old readme"));
        EXPECT_TRUE(hidden(real).isEmpty()) << hidden(real).join(' ').toStdString();
    }
}

TEST(InstallRecovery, LeftoversWithoutAJournalAndForeignJournalsAreRemoved)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    put(folder + "/US5MA1/ENC_ROOT/CATALOG.031", "installed");
    // Killed while unpacking: no journal yet.
    put(folder + "/.install-unpacking/new/ENC_ROOT/CATALOG.031", "half");
    // A journal that names a place outside the download folder is not followed, nor one whose
    // file would come from outside its unpacked package.
    put(folder + "/.install-foreign/journal",
        R"({"target":"/etc","archive":"/etc/passwd","body":"/etc/x","hadFolder":true,"hadArchive":true})");
    put(folder + "/.install-escape/journal",
        QStringLiteral(R"({"target":"%1/US5MA1","archive":"","body":"%1/x.zip","hadFolder":true,"hadArchive":false,
            "files":[{"from":"../../US5MA1/ENC_ROOT/CATALOG.031","to":"%1/taken","hadFile":false}]})")
            .arg(folder).toUtf8());
    put(folder + "/.package-partial", "half a download");
    // The download layer's body of a transfer a kill cut short.
    put(folder + "/.marlix-download-Ab12Cd", "half a catalog");
    ageHidden(folder);

    InstallJournal::recover(folder, QDateTime::currentDateTimeUtc().addSecs(-60));
    EXPECT_TRUE(hidden(folder).isEmpty()) << hidden(folder).join(' ').toStdString();
    EXPECT_EQ(contents(folder + "/US5MA1/ENC_ROOT/CATALOG.031"), QByteArray("installed"));
    EXPECT_TRUE(QFileInfo::exists("/etc/passwd"));
}

} // namespace
} // namespace marlix::test::install_journal_test

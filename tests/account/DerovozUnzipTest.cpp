// Derovoz::unzipFileAtPath over the packages tools/http-test-server/make-site builds with
// Python's zipfile: a good package unpacks whole; a hostile or damaged one unpacks nothing and
// says why on standard output.

#include "account/Derovoz.h"

#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace marlix {
namespace {

// Lists what lies under `root`, folders and hidden entries included, as paths relative to it. The
// iterator promises no order, so the list is sorted; two calls then compare equal when the same
// names are there. The contents of files are not compared.
QStringList tree(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(root).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

TEST(DerovozUnzip, GoodPackagesUnpackAndHostileOnesLeaveNothing)
{
    QTemporaryDir site;
    QProcess make;
    make.start(marlix::test::python3(),
               {test::sourcePath("tools/http-test-server/make-site"), site.path(), "https://127.0.0.1:1/"});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

    QTemporaryDir work;
    // Neither `unpacked` nor `CHART1` exists yet, so the unpacking has to make both. The folder
    // stays for the last case of the table below, which needs a destination that is already there.
    const QString destination = work.filePath("unpacked/CHART1");
    ASSERT_TRUE(Derovoz::unzipFileAtPath(site.filePath("packages/chart1.zip"), destination));
    QFile catalog(destination + "/DOD_ROOT/CATALOG.031");
    QFile original(test::dataPath("ecdis-chart1/ENC_ROOT/CATALOG.031"));
    ASSERT_TRUE(catalog.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(catalog.readAll(), original.readAll());

    struct Case {
        const char* package;
        const char* destination;
        const char* why;  // a part of the printed reason
    };
    const Case cases[] = {
        {"dotdot.zip", "fresh", "leaves the target folder"},
        {"link.zip", "fresh", "symbolic link"},
        {"badcrc.zip", "fresh", "CRC"},
        {"cutoff.zip", "fresh", "not a readable ZIP archive"},
        {"missing.zip", "fresh", "not a readable ZIP archive"},
        {"chart1.zip", "unpacked/CHART1", "already exists"},  // nothing is overwritten
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package);
        // Taken anew for each case. The first five share the destination `fresh`, so a folder left
        // behind by one would show here, and would also give the next one another reason to fail.
        const QStringList before = tree(work.path());
        testing::internal::CaptureStdout();
        const bool ok = Derovoz::unzipFileAtPath(site.filePath(QStringLiteral("packages/") + c.package),
                                                 work.filePath(c.destination));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok);
        // `rfind` with position 0 looks at the start alone: 0 means that the output begins with
        // this prefix. The reason may stand anywhere after it, and the output has to end with the
        // closing bracket and a line break.
        EXPECT_EQ(printed.rfind("unzipFile failed [", 0), 0u) << printed;
        EXPECT_NE(printed.find(c.why), std::string::npos) << printed;
        EXPECT_EQ(printed.substr(printed.size() - 2), "]\n");
        EXPECT_EQ(tree(work.path()), before);
    }
}

} // namespace
} // namespace marlix

// tools/grib-dump against eccodes through tools/grib-vs-eccodes, on the GRIB test files.

#include "support/TestSupport.h"
#include "weather/Grib1Builder.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace marlix {
namespace {

// The availability checks, the direct runs and the GRIB_DUMP variable share this path, so they
// concern the same binary.
QString gribDump()
{
    return marlix::test::binaryPath("tools/grib-dump");
}

// Skips (or fails under CI=true) when a tool is missing.
bool toolsPresent()
{
    // Only the exact text "true" counts, so CI=1 still gives a skip. ADD_FAILURE records the
    // failure without returning: the caller goes on to GTEST_SKIP, and the test still ends as
    // failed.
    const bool ci = qEnvironmentVariable("CI") == QLatin1String("true");
    if (QStandardPaths::findExecutable("grib_get").isEmpty() || QStandardPaths::findExecutable("grib_get_data").isEmpty()) {
        if (ci)
            ADD_FAILURE() << "eccodes tools (libeccodes-tools) are missing";
        return false;
    }
    if (!QFileInfo(gribDump()).isExecutable()) {
        if (ci)
            ADD_FAILURE() << "grib-dump is not built: " << gribDump().toStdString();
        return false;
    }
    return true;
}

// An exitCode of -1 means the program did not end normally; it cannot be mistaken for the 0, 1 or
// 2 the tests expect.
struct ToolRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs a program to its end with GRIB_DUMP pointing at the built grib-dump, and collects both
// output streams. A test that wants another dump has to start its own QProcess, because the
// variable is overwritten here.
ToolRun runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GRIB_DUMP", gribDump());
    p.setProcessEnvironment(env);
    p.start(program, args);
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which a function returning
    // ToolRun cannot do. A start failure or a run over 120 seconds is recorded and the caller's
    // checks still run.
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(GribVsEccodes, DecodedMessagesAgreeWithEccodes)
{
    if (!toolsPresent())
        GTEST_SKIP() << "eccodes tools or grib-dump missing";
    const QStringList files = {"regular_ll_sfc.grib",        "scanning_mode_64.grib",
                               "fields_with_missing_values.grib", "single_gridpoint.grib",
                               "uv_on_different_levels.grib", "regular_latlon_surface.grib1",
                               "era5-levels-corrupted.grib", "lambert_grid.grib",
                               "regular_latlon_surface.grib2", "CMC_reg_WIND_ISBL_300_ps60km_2010052400_P012.grib"};
    QStringList paths;
    for (const QString& f : files)
        paths << test::dataPath("grib/" + f);
    const ToolRun r = runTool(test::sourcePath("tools/grib-vs-eccodes"), paths);
    // Exit status 0 is expected although two messages are refused: a refusal that eccodes bears
    // out does not count as a difference.
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString() << r.errors.toStdString();
    EXPECT_FALSE(r.output.contains("DIFF")) << r.output.toStdString();
    // The refused ones are the damaged first message and the edition 2 file, both named.
    EXPECT_TRUE(r.output.contains(QRegularExpression("refused \\S+era5-levels-corrupted.grib message 1 \\(offset 0\\): "
                                                     "damaged message.*\\(eccodes: unreadable\\)")))
        << r.output.toStdString();
    // The \S+ takes up the folder and the start of the file name, so the check does not depend on
    // where the test data lies.
    EXPECT_TRUE(r.output.contains(QRegularExpression("refused \\S+grib2 message 1 \\(offset 0\\): "
                                                     "GRIB edition 2 is not supported \\(eccodes: edition 2\\)")))
        << r.output.toStdString();
    // The exact counts prove that points were really compared; status 0 and no "DIFF" would also
    // fit a run that compared nothing. Here 6 messages of one point each give 6 points.
    EXPECT_TRUE(r.output.contains("single_gridpoint.grib: 6 messages, 6 points compared, 0 differences"));
    EXPECT_TRUE(r.output.contains("fields_with_missing_values.grib: 2 messages, 32760 points compared, 0 differences"));
}

TEST(GribVsEccodes, DifferencesAreCaught)
{
    if (!toolsPresent())
        GTEST_SKIP() << "eccodes tools or grib-dump missing";
    // A dump that changes a point's value, misstates the scanning mode and leaves a header key
    // out must not pass.
    QTemporaryDir dir;
    // The folder and the script in it are deleted when dir goes out of scope, so dir has to
    // outlive the process that uses the script.
    const QString fake = dir.filePath("fake-dump");
    QFile f(fake);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script passes its arguments to the real grib-dump and edits the output. The greedy group
    // in the first expression keeps everything up to the last space, so "point 7 LAT LON VALUE"
    // keeps its coordinates and only VALUE becomes 1.5. The pipeline's exit status is that of sed,
    // not of grib-dump.
    f.write(("#!/bin/sh\n\"" + gribDump() + "\" \"$@\" | sed -e 's/^point 7 \\(.*\\) [^ ]*$/point 7 \\1 1.5/' "
             "-e 's/^scanningMode 64$/scanningMode 0/' -e '/^bitsPerValue /d'\n").toUtf8());
    // Closing flushes the script, and Linux refuses to execute a file that is still open for
    // writing.
    f.close();
    // A newly created file has no execute permission, and the script is started as a program.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GRIB_DUMP", fake);
    p.setProcessEnvironment(env);
    p.start(test::sourcePath("tools/grib-vs-eccodes"), {test::dataPath("grib/scanning_mode_64.grib")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 1) << out.toStdString();
    // All three alterations must be reported by the same run, so the comparison may not stop at
    // the first difference it finds.
    EXPECT_TRUE(out.contains("point 7 value 1.5 !=")) << out.toStdString();
    EXPECT_TRUE(out.contains("scanningMode 0 != 64")) << out.toStdString();
    EXPECT_TRUE(out.contains("bitsPerValue missing from grib-dump")) << out.toStdString();
}

// Pins grib-dump's exit statuses: 1 when a message is refused, 0 when all are printed, 2 when the
// file cannot be opened. The eccodes tools are not needed, and a missing grib-dump gives a skip
// even under CI=true.
TEST(GribDump, RefusalsAreReportedAndTheRestPrinted)
{
    if (!QFileInfo(gribDump()).isExecutable())
        GTEST_SKIP() << "grib-dump is not built";
    ToolRun r = runTool(gribDump(), {"--headers", test::dataPath("grib/era5-levels-corrupted.grib")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.errors.contains("message 1 at offset 0 refused: damaged message")) << r.errors.toStdString();
    // The damaged message takes up bytes 0 to 22067; the dump must still find the next one at
    // 22068 and decode it.
    EXPECT_TRUE(r.output.contains("message 2 offset 22068 length 22068\nstatus ok\n")) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("values 7320 missing 0\n"));
    // The closing count includes the refused message.
    EXPECT_TRUE(r.output.endsWith("end 2 messages\n"));

    r = runTool(gribDump(), {test::dataPath("grib/single_gridpoint.grib")});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_TRUE(r.output.contains("validityDate 20180201\nvalidityTime 0000\n")) << r.output.toStdString();
    // The fields are index, latitude, longitude and value, the layout the sed expressions of the
    // fake dumps rely on.
    EXPECT_TRUE(r.output.contains("point 0 51.070000 7.270000 274.6271973\n")) << r.output.toStdString();

    r = runTool(gribDump(), {test::dataPath("grib/no-such-file.grib")});
    EXPECT_EQ(r.exitCode, 2);
}

TEST(GribVsEccodes, SignedJIncrementRowsAreComparedWithTheCornersGrid)
{
    if (!toolsPresent())
        GTEST_SKIP() << "eccodes tools or grib-dump missing";
    // As some GFS files store it: the j-increment 0.5 degrees with its sign bit set (0x81F4),
    // which eccodes reads as 33.268 degrees, putting the later rows far south of the corners.
    test::Grib1Build b;
    // Corners and increments are in thousandths of a degree. Three rows from 10 to 9 degrees lie
    // (10000 - 9000) / 2 = 500 apart, at 10, 9.5 and 9; the two columns are at 0 and 0.5. The six
    // packed values are one for each of the 2 x 3 points.
    b.ni = 2;
    b.nj = 3;
    b.la1 = 10000;
    b.la2 = 9000;
    b.lo1 = 0;
    b.lo2 = 500;
    b.di = 500;
    b.dj = 0x81F4;
    b.packed = {1, 2, 3, 4, 5, 6};
    const auto bytes = test::buildGrib1(b);
    QTemporaryDir dir;
    const QString path = dir.filePath("gfs-signed-dj.grb");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    f.close();
    ToolRun r = runTool(test::sourcePath("tools/grib-vs-eccodes"), {path});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString() << r.errors.toStdString();
    // The accepted disagreement has to be named in the output, not passed over silently.
    EXPECT_TRUE(r.output.contains("rule eccodes-rows-outside-corners")) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("1 messages, 6 points compared, 0 differences")) << r.output.toStdString();

    // A row of our own off the corners' grid is still a difference.
    const QString fake = dir.filePath("fake-dump");
    QFile script(fake);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Point 5 is the last one, row 2 and column 1, at latitude 9. Moving it to 9.25 puts it
    // between the rows at 9 and 9.5, which no reading of the corners gives.
    script.write(("#!/bin/sh\n\"" + gribDump() + "\" \"$@\" | sed -e 's/^point 5 9.000000 /point 5 9.250000 /'\n").toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GRIB_DUMP", fake);
    p.setProcessEnvironment(env);
    p.start(test::sourcePath("tools/grib-vs-eccodes"), {path});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // The rule excuses only the rows eccodes misplaces; grib-dump's own latitudes are still held
    // to the corners.
    EXPECT_EQ(p.exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.contains("point 5 latitude 9.250000")) << out.toStdString();
}

// A compressed file gets status 2, like one that cannot be opened, and a message naming the
// compression. A count of 0 messages would make it look like a readable file with nothing in it.
TEST(GribDump, Bzip2FilesAreRefusedNotReadAsEmpty)
{
    if (!QFileInfo(gribDump()).isExecutable())
        GTEST_SKIP() << "grib-dump is not built";
    const ToolRun r = runTool(gribDump(), {test::dataPath("grib/uv_on_different_levels.grib.bz2")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.errors.contains("compressed with bzip2")) << r.errors.toStdString();
    EXPECT_FALSE(r.output.contains("0 messages"));
}

} // namespace
} // namespace marlix

// tools/kap-dump against GDAL's BSB driver through tools/kap-vs-gdal: the NOAA charts
// (Mercator, skewed Mercator, polyconic rotated 45 degrees, Lambert conformal conic; feet and
// fathoms) and synthetic charts from tools/kap-writer; and a dump that lies is caught.

#include "charts/bsb/KapTestFiles.h"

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

QString kapDump()
{
    return marlix::test::binaryPath("tools/kap-dump");
}

// Gates the tests that need GDAL. A false result makes the caller skip; with CI set to exactly
// "true" it also records a failure, so a build machine lacking a tool reports a failed test
// instead of a quiet skip.
bool toolsPresent()
{
    const bool ci = qEnvironmentVariable("CI") == QLatin1String("true");
    for (const char* tool : {"gdalinfo", "gdal_translate", "gdaltransform", "python3"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            if (ci)
                ADD_FAILURE() << tool << " is missing";
            return false;
        }
    }
    if (!QFileInfo(kapDump()).isExecutable()) {
        if (ci)
            ADD_FAILURE() << "kap-dump is not built: " << kapDump().toStdString();
        return false;
    }
    return true;
}

// exitCode stays -1 unless the process ended normally, which keeps a crash apart from the exit
// codes 0 and 1 that the tests expect.
struct ToolRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs the comparison script with args as its arguments. The dump program travels in the KAP_DUMP
// environment variable, so a test can put another program in place of the real one.
ToolRun compare(const QStringList& args, const QString& dump = kapDump())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KAP_DUMP", dump);
    p.setProcessEnvironment(env);
    p.start(test::sourcePath("tools/kap-vs-gdal"), args);
    // Waits up to four minutes. EXPECT is used because the ASSERT macros return without a value
    // and cannot stand in a function that returns a ToolRun.
    EXPECT_TRUE(p.waitForFinished(240000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(KapVsGdal, NoaaChartsAgreeWithGdal)
{
    if (!toolsPresent())
        GTEST_SKIP() << "GDAL tools or kap-dump missing";
    QStringList files;
    for (const char* f : {"14988_2.KAP", "12205_12.KAP", "11361_2.KAP", "19347_2.KAP"})
        files << test::dataPath(QString("kap/") + f);
    ToolRun r = compare(files);
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString() << r.errors.toStdString();
    EXPECT_FALSE(r.output.contains("DIFF")) << r.output.toStdString();
    // Pins how much was compared as well as the result: 665 rows is the full height of this
    // 637x665 chart.
    EXPECT_TRUE(r.output.contains("14988_2.KAP: size 637x665, palettes RGB+DAY+DSK+NGT, 30 references, "
                                  "4 outline vertices, 665 rows compared, 0 differences"))
        << r.output.toStdString();
    // The large polyconic chart: every header value, the first rows of pixels.
    r = compare({"--rows", "400", test::dataPath("kap/14771_1.KAP")});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString() << r.errors.toStdString();
    EXPECT_TRUE(r.output.contains("101 references, 4 outline vertices, 400 rows compared, 0 differences"))
        << r.output.toStdString();
}

TEST(KapVsGdal, SyntheticChartsAgreeWithGdal)
{
    if (!toolsPresent())
        GTEST_SKIP() << "GDAL tools or kap-dump missing";
    QTemporaryDir dir;
    QStringList files;
    // Every depth GDAL reads, long runs (continuation bytes), colour 0 in the picture.
    for (int depth : {1, 2, 4, 7}) {
        kapwriter::Chart c = test::cornerChart(300, 40);
        c.depth = depth;
        // Colour indices must fit in depth bits: depth 1 gives 1 colour, depth 2 gives 3, depths 4
        // and 7 give 4.
        const int colours = std::min(4, (1 << depth) - 1);
        c.rgb.resize(std::size_t(colours));
        c.pixels = kapwriter::pattern(300, 40, colours);
        // Fills the last row from its right end: columns 100 to 299 get the highest colour,
        // columns 0 to 99 get colour 0. At depth 4 a run byte has 3 length bits, so a run of 200
        // pixels needs continuation bytes.
        for (std::size_t i = 0; i < 300; ++i)
            c.pixels[40 * 300 - 1 - i] = std::uint8_t(i < 200 ? colours : 0);
        // Copied after the resize, so both palettes have the same number of entries.
        c.day = c.rgb;
        files << test::writeChart(dir.path(), QString("depth%1.KAP").arg(depth), c);
    }
    // A palette from RGB/0: GDAL folds indices 0 and 1 together.
    kapwriter::Chart zero = test::cornerChart(50, 10);
    zero.firstIndex = 0;
    zero.pixels = kapwriter::pattern(50, 10, 3);
    // Puts colour 0 at columns 0, 3, ... 48 of the top row, so that index is certain to be used.
    for (std::size_t i = 0; i < 50; i += 3)
        zero.pixels[i] = 0;
    files << test::writeChart(dir.path(), "rgb0.KAP", zero);
    const ToolRun r = compare(files);
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString() << r.errors.toStdString();
    // One clean summary is expected for each of the five files, so a chart the script passed over
    // would fail here.
    EXPECT_EQ(r.output.count("0 differences"), files.size()) << r.output.toStdString();
}

TEST(KapVsGdal, DifferencesAreCaught)
{
    if (!toolsPresent())
        GTEST_SKIP() << "GDAL tools or kap-dump missing";
    // A dump that misstates a palette entry, a reference point and the height must not pass.
    QTemporaryDir dir;
    const QString fake = dir.filePath("fake-dump");
    QFile f(fake);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script passes its arguments on to the real dump and edits three lines of the output; the
    // rest goes through unchanged. In the ref rule, \1 is the x value and .5 is appended to it, so
    // 612 becomes 612.5.
    f.write(("#!/bin/sh\n\"" + kapDump() + "\" \"$@\" | sed -e 's/^colour DAY 2 .*$/colour DAY 2 1 2 3/' "
             "-e 's/^ref 3 \\([^ ]*\\) /ref 3 \\1.5 /' -e 's/^size 637 665$/size 637 664/'\n")
                .toUtf8());
    // Closing flushes the script to disk before it is run.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const ToolRun r = compare({test::dataPath("kap/14988_2.KAP")}, fake);
    // Exactly 1, not just any nonzero value: a crashed script gives -1 and must not count as a
    // difference found.
    EXPECT_EQ(r.exitCode, 1) << r.output.toStdString() << r.errors.toStdString();
    EXPECT_TRUE(r.output.contains("palette DAY 2: (1, 2, 3) != (255, 255, 255)")) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("ref 3 pixel 612.5 18 != 612 18")) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("size [637, 664] != [637, 665]")) << r.output.toStdString();
}

TEST(KapDump, RefusedAndRawOutput)
{
    // Needs no GDAL tools, so only kap-dump is checked for, and its absence skips the test under
    // CI too.
    if (!QFileInfo(kapDump()).isExecutable())
        GTEST_SKIP() << "kap-dump is not built";
    QTemporaryDir dir;
    QProcess p;
    p.start(kapDump(), {test::dataPath("kap/12205.BSB")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardOutput().startsWith("refused "));

    kapwriter::Chart c = test::cornerChart(20, 3);
    c.pixels = kapwriter::pattern(20, 3, 4);
    const QString raw = dir.filePath("out.raw");
    p.start(kapDump(), {test::writeChart(dir.path(), "small.KAP", c), "--raw", raw});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    const QByteArray out = p.readAllStandardOutput();
    // The chart has no polynomials of its own, so order 1 here comes from the fit to its four
    // corner points.
    EXPECT_TRUE(out.contains("polynomial PWX 1 ")) << out.toStdString();
    // The newlines on both sides make this match a whole line.
    EXPECT_TRUE(out.contains("\nrows 3\n"));
    QFile rawFile(raw);
    ASSERT_TRUE(rawFile.open(QIODevice::ReadOnly));
    // The raw file is one byte per pixel, row after row with nothing in between: 20 x 3 = 60
    // bytes.
    EXPECT_EQ(rawFile.readAll(), QByteArray(reinterpret_cast<const char*>(c.pixels.data()), 60));
}

} // namespace
} // namespace marlix

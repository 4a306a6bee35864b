// The chart property-list utilities: the raster chart index reader on a hand-made index, the
// name rules of the object list, and tools/chart-plists end to end (its binary output read back
// by us and by plistutil, the object list over a chart library of test cells).

#include "library/plists/BSBChartList.h"
#include "library/plists/PlistText.h"
#include "library/plists/S57Properties.h"
#include "library/server/ImportServerModel.h"

#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace marlix::chart_plists_test {
namespace {

// Checks the chart property lists both by direct calls to the library and by running the
// chart-plists tool as a separate process. One hand-made XML index and one expected map serve the
// reader test and the tool test, so the two must be changed together. The tool tests work in a
// temporary folder, ask for exit code 0 before they read an output, then load it with PropertyList
// and, where plistutil is installed, a second time through that program. A file that cannot be
// opened reads as empty bytes here, so the later header or content check fails.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Must stay void: the ASSERT macros leave by a plain return. They end only this helper, so after a
// failed write the test is marked as failed but its body goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// An empty result tells the callers to skip the second reader. With CI set to "true" the absence
// also counts as a failure, so the check cannot drop out there unnoticed. ADD_FAILURE does not
// return, so the empty path still reaches the caller.
QString plistutil()
{
    const QString tool = Process::findExecutable("plistutil");
    if (tool.isEmpty() && qEnvironmentVariable("CI") == QLatin1String("true"))
        ADD_FAILURE() << "plistutil is missing (libplist-utils)";
    return tool;
}

// The file as plistutil reads it, turned into XML and read by us: what another reader sees.
QVariant throughPlistutil(const QString& path, const QString& scratch)
{
    // EXPECT rather than ASSERT, because this function returns a value. If a step fails, the value
    // may stay invalid; its toMap() is then empty and the caller's comparison with a filled map
    // fails too.
    const ProcessResult r = Process::run(plistutil(), {"-i", path, "-o", scratch, "-f", "xml"});
    EXPECT_TRUE(r.ok()) << r.errorOutput.toStdString();
    QVariant value;
    QString error;
    EXPECT_TRUE(PropertyList::readFile(scratch, value, &error)) << error.toStdString();
    return value;
}

// An exit code of -1 means that the tool did not start, ran out of time or crashed, which keeps
// those cases apart from the 0 and 1 the tool itself returns.
struct ToolRun {
    int exitCode = -1;
    QByteArray output;
};

// Both output channels are merged so that a failed assertion can print all the tool said. The wait
// is 10 seconds for the start and 240 for the end; after a timeout the QProcess destructor kills
// the child.
ToolRun runTool(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(test::binaryPath("tools/chart-plists"), args);
    if (!process.waitForStarted(10000) || !process.waitForFinished(240000))
        return {};
    // Qt defines exitCode() only for a normal exit, so a crash has to be turned into -1 here.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

// The oddities are deliberate: a blank after the scale, "vertix" and "long" beside the usual
// spellings, a frame without a date, a panel without a file name and two panels of one name. The
// expected map shows what becomes of each: the first three values are still read, the undated
// frame and the nameless panel are dropped.
const QByteArray kIndex = R"(<?xml version="1.0"?>
<charts>
  <chart>
    <x_fugawi_bzb_name>old.bzb</x_fugawi_bzb_name>
    <x_fugawi_zip_name>bay.zip</x_fugawi_zip_name>
    <panel>
      <file_name>BSB_ROOT/12345/12345_1.KAP</file_name>
      <panel_title>san FRANCISCO bay</panel_title>
      <scale>40000 </scale>
      <vertex><lat>37.5</lat><lon>-122.5</lon></vertex>
      <vertix><lat>37.9</lat><long>170</long></vertix>
      <x_fugawi_frame date="2020-05-06T07:08:09Z" file_name="f1.png" thumbnail="t1.png"/>
      <x_fugawi_frame date="2021-01-02" file_name="f2.png"/>
      <x_fugawi_frame file_name="undated.png"/>
    </panel>
    <panel><panel_title>no file name</panel_title><scale>5</scale></panel>
    <panel>
      <file_name>18181_1.KAP</file_name>
      <vertex><lat>10</lat><lon>170</lon></vertex>
      <description>dateline chart</description>
    </panel>
  </chart>
  <chart>
    <panel><file_name>99999_1.KAP</file_name><scale>1</scale></panel>
    <panel><file_name>99999_1.KAP</file_name><scale>2</scale></panel>
  </chart>
</charts>
)";

// Keys are the last part of the file name: BSB_ROOT/12345/12345_1.KAP gives 12345_1.KAP, and
// "number" is that without its extension. A value absent from the panel has no key at all, except
// the description, which falls back to the name. Whole maps are compared, so an extra key fails as
// well.
QVariantMap expectedIndex()
{
    // The numbers pass through float because the reader's values have that precision: 37.9f widens
    // to about 37.9000015, which is not equal to the double 37.9.
    const auto vertex = [](float lat, float lon) {
        return QVariantMap{{"latitude", double(lat)}, {"longitude", double(lon)}};
    };
    // The "Z" of the index is not taken as UTC: 07:08:09Z is expected as 07:08:09 local time. A
    // date alone means local midnight.
    const QDateTime first(QDate(2020, 5, 6), QTime(7, 8, 9), Qt::LocalTime);
    const QDateTime second(QDate(2021, 1, 2), QTime(0, 0), Qt::LocalTime);
    return QVariantMap{
        {"12345_1.KAP",
         QVariantMap{{"name", "12345_1.KAP"},
                     {"url", "bay.zip"},
                     {"description", "San Francisco Bay"},
                     {"scale", qint64(40000)},
                     {"number", "12345_1"},
                     // No "81" in the name: the positive longitude is the date line's far side.
                     {"extents", QVariantMap{{"0", vertex(37.5f, -122.5f)}, {"1", vertex(37.9f, -179.9f)}}},
                     {"frames", QVariantMap{{"0", QVariantMap{{"date", first}, {"url", "f1.png"}, {"urlthumbnail", "t1.png"}}},
                                            {"1", QVariantMap{{"date", second}, {"url", "f2.png"}}}}}}},
        {"18181_1.KAP",
         QVariantMap{{"name", "18181_1.KAP"},
                     {"url", "bay.zip"},
                     {"description", "Dateline Chart"},
                     {"number", "18181_1"},
                     {"extents", QVariantMap{{"0", vertex(10.0f, 170.0f)}}}}},
        // The later panel of the name wins; a new chart forgets the package name.
        {"99999_1.KAP", QVariantMap{{"name", "99999_1.KAP"}, {"scale", qint64(2)}, {"number", "99999_1"},
                                    {"description", "99999_1.KAP"}}},
    };
}

TEST(BSBChartList, ReadsPanelsByTheIndexRules)
{
    BSBChartList list;
    const auto charts = list.chartListFromData(kIndex);
    ASSERT_TRUE(charts);
    EXPECT_EQ(*charts, expectedIndex());

    // Malformed XML: none, and the last good dictionary stays.
    EXPECT_FALSE(list.chartListFromData("<charts><chart><panel></chart>"));
    // An unreadable file follows the same rule as bad XML, so the dictionary checked next must
    // still be the one from the first call.
    EXPECT_FALSE(list.chartListFromFile("/nonexistent/index.xml"));
    EXPECT_EQ(list.chartsDictionary(), expectedIndex());
}

TEST(BSBChartList, IndexCommandWritesABinaryListOthersRead)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("index.xml"), kIndex);
    const QString out = dir.filePath("index.plist");
    ToolRun run = runTool({"index", dir.filePath("index.xml"), out});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    // These eight bytes open a binary property list. An XML list would also pass the read below,
    // so the format needs its own check.
    ASSERT_TRUE(fileBytes(out).startsWith("bplist00"));
    QVariant back;
    ASSERT_TRUE(PropertyList::readFile(out, back));
    EXPECT_EQ(back.toMap(), expectedIndex());
    if (!plistutil().isEmpty()) {
        EXPECT_EQ(throughPlistutil(out, dir.filePath("peer.xml")).toMap(), expectedIndex());
    }

    // A broken index writes nothing and keeps an earlier output.
    writeFile(dir.filePath("broken.xml"), "<charts><panel>");
    // The same output path is used again on purpose: the list from the first run must survive.
    // Exit code 1, not -1, shows that the tool refused the input and did not crash.
    run = runTool({"index", dir.filePath("broken.xml"), out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(PropertyList::readFile(out, back));
}

TEST(S57Properties, NameRules)
{
    // This name and the next are both 45 characters long; only the place of the space differs. The
    // cut at index 42 leaves 42 characters, while a space at index 38 is no place to cut and the
    // name stays whole.
    const QString fortyFive = QString("A").repeated(42) + " bc";  // a space at index 42
    const QString noSpace = QString("B").repeated(38) + " " + QString("c").repeated(6);  // space at 38 only
    struct Case {
        QString name;
        std::optional<QString> key;
    };
    // No key means that the name is not listed. A digit among the first two characters rules a
    // name out, as does a length of one, while a letter outside ASCII is accepted. "Ok" passes
    // although its raw text begins with 0xFFFE, and "9Z" is refused with a control character in
    // front of it.
    const Case cases[] = {
        {fortyFive, QString("A").repeated(42)},
        {noSpace, noSpace},
        {"  Kahului Harbor Light  ", QString("Kahului Harbor Light")},
        {"1st Buoy", std::nullopt},
        {"A1 Buoy", std::nullopt},
        {"X", std::nullopt},
        {QString::fromUtf8("Øresund"), QString::fromUtf8("Øresund")},
        // Characters XML cannot carry are left out, so the list stays readable.
        {QString("Bad") + QChar(1) + "Name", QString("BadName")},
        {QString(QChar(0xFFFE)) + "Ok" + QChar(0xD800), QString("Ok")},
        {QString(QChar(0x1F)) + "9Z", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(S57Properties::keyForName(c.name), c.key);
    }
    // The samples sit close to the edges of the listed codes: 11 and 13 are in but 12 is out, 84
    // and 86 are in but 85 is out, and 153 is in but 154 is out.
    for (unsigned code : {1u, 2u, 4u, 11u, 13u, 19u, 39u, 44u, 45u, 51u, 58u, 63u, 69u, 71u, 74u, 77u, 84u, 86u, 119u, 128u, 153u})
        EXPECT_TRUE(S57Properties::isListedClass(code)) << code;
    for (unsigned code : {0u, 3u, 12u, 20u, 38u, 46u, 78u, 85u, 154u, 300u})
        EXPECT_FALSE(S57Properties::isListedClass(code)) << code;

    // The program's "~/Desktop" is the XDG desktop folder.
    EXPECT_EQ(plists::expandTilde("~/Desktop/index.plist"), Paths::desktopDir() + "/index.plist");
    // Only a leading "~/" is replaced; the tilde inside an absolute path below stays as it is.
    EXPECT_EQ(plists::expandTilde("~/x.plist"), QDir::homePath() + "/x.plist");
    EXPECT_EQ(plists::expandTilde("/abs/~/x"), "/abs/~/x");
}

TEST(S57Properties, LocationListReadsEveryLineEnd)
{
    QTemporaryDir dir;
    // CR, LF and CR LF line ends; a line of four fields and a blank line count for nothing.
    writeFile(dir.filePath("locations.txt"), "Alpha,-122.5,37.25\rBravo,1.5,2\nCharlie, 3.25 ,-4\r\nDelta,1,2,3\n\nEcho,5,6");
    // Without a second argument the list goes beside the input under the same base name, here
    // locations.plist.
    const ToolRun run = runTool({"locations", dir.filePath("locations.txt")});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QString out = dir.filePath("locations.plist");
    ASSERT_TRUE(fileBytes(out).startsWith("bplist00"));
    // The first number of a line is x and the second is y. Blanks around a number do not matter,
    // as Charlie shows, and Echo counts although no line end follows it.
    const auto at = [](double x, double y) { return QVariantMap{{"x", x}, {"y", y}}; };
    const QVariantMap expected{{"Alpha", at(-122.5, 37.25)}, {"Bravo", at(1.5, 2)}, {"Charlie", at(3.25, -4)}, {"Echo", at(5, 6)}};
    QVariant back;
    ASSERT_TRUE(PropertyList::readFile(out, back));
    EXPECT_EQ(back.toMap(), expected);
    if (!plistutil().isEmpty()) {
        EXPECT_EQ(throughPlistutil(out, dir.filePath("peer.xml")).toMap(), expected);
    }

    writeFile(dir.filePath("none.txt"), "a,b\nc,d,e,f\n");
    // With lines of two and four fields only, nothing is left to list: that is an error, and no
    // empty file may appear.
    EXPECT_EQ(runTool({"locations", dir.filePath("none.txt"), dir.filePath("none.plist")}).exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("none.plist")));
}

TEST(S57Properties, ObjectsCommandListsNamedObjectsOfTheLibrary)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const QString preferences = data + "/Marlix/Preferences";
    ASSERT_TRUE(QDir().mkpath(preferences));
    const QString libraryFile = preferences + "/MarlixCharts.plist";
    ASSERT_TRUE(PropertyList::writeFile(
        libraryFile,
        QVariantMap{{"0", QVariantMap{{"path", test::dataPath("s57/maui/US5HA24M_ENC_ROOT/CATALOG.031")}, {"hidden", 0}}},
                    // A hidden exchange set is not read.
                    {"1", QVariantMap{{"path", test::dataPath("s57/maui/US4HA23M_ENC_ROOT/CATALOG.031")}, {"hidden", 1}}}}));
    // Kept to prove that the command only reads the chart library and does not rewrite it.
    const QByteArray libraryBefore = fileBytes(libraryFile);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the child process at the library made above instead of the user's own. Only the copy
    // of the environment changes, not that of the test program.
    env.insert("XDG_DATA_HOME", data);
    // The folder does not exist yet; the command has to create it.
    const QString out = dir.filePath("out");
    const ToolRun run = runTool({"objects", out}, env);
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(fileBytes(libraryFile), libraryBefore);

    QVariant objects, locations;
    QString error;
    ASSERT_TRUE(PropertyList::readFile(out + "/objects.plist", objects, &error)) << error.toStdString();
    ASSERT_TRUE(PropertyList::readFile(out + "/Locations.plist", locations, &error)) << error.toStdString();
    ASSERT_TRUE(fileBytes(out + "/Locations.plist").startsWith("bplist00"));
    EXPECT_EQ(locations.toMap(), objects.toMap());
    if (!plistutil().isEmpty()) {
        EXPECT_EQ(throughPlistutil(out + "/objects.plist", dir.filePath("peer.xml")).toMap(), objects.toMap());
    }

    const QVariantMap map = objects.toMap();
    // Without this an empty list would pass, since the loop below would check nothing.
    EXPECT_GT(map.size(), 0);
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // A key put through the name rules again must come back unchanged, which shows that the
        // names were trimmed and cut before they were stored.
        EXPECT_TRUE(S57Properties::keyForName(it.key()) == it.key());
        const QVariantMap at = it.value().toMap();
        // QVariantMap sorts its keys, so this order is fixed, and a third key in an entry would
        // fail.
        ASSERT_EQ(at.keys(), (QStringList{"x", "y"}));
        // West Maui, where the cell lies.
        EXPECT_NEAR(at["y"].toDouble(), 20.9, 0.3);
        // x is the longitude and y the latitude. The 0.3 degrees allow -156.8 to -156.2 here and
        // 20.6 to 21.2 above, so swapped axes fail at once.
        EXPECT_NEAR(at["x"].toDouble(), -156.5, 0.3);
    }
}

} // namespace
} // namespace marlix::chart_plists_test

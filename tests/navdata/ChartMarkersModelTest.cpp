// The chart markers and their list: the name rule, the float positions, the list operations,
// and the marker-list file (round trip through Python's plistlib and plistutil, a file written
// by hand, the range rule, folders that cannot be written, and damaged files kept aside).

#include "ListFileNotices.h"
#include "platform/Bundle.h"
#include "navdata/ChartMarkersModel.h"

#include "core/OldSettings.h"
#include "navdata/ChartMarkerView.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>

namespace marlix::chart_markers_model_test {

using test::peerMissing;
namespace {

// Takes latitude before longitude, the reverse of the QPointF form, where x is the longitude. The
// name passes through setName(), so it is trimmed, and a blank one leaves the new marker without a
// name.
std::shared_ptr<ChartMarker> marker(const QString& name, float lat, float lon)
{
    auto m = ChartMarker::chartMarker();
    m->setName(name);
    m->setLatitude(lat);
    m->setLongitude(lon);
    return m;
}

// A file that cannot be opened reads as empty bytes, so a comparison with non-empty content also
// shows that the file exists.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the folder first, so tests can name files in subfolders. A failed ASSERT returns from this
// helper only; the calling test is marked failed but runs on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// GoogleTest builds a new fixture for each test, so every test begins with an empty list and a
// folder of its own, which QTemporaryDir removes afterwards.
class ChartMarkersModelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    ChartMarkersModel model;
};

TEST(ChartMarkerTest, NameRuleTrimsBlanksAndKeepsCommas)
{
    // Replacing comes before trimming. In "Buoy\x07 3\x7F" the bell becomes a space beside the
    // existing one, which leaves two inside the name, while the delete character becomes a
    // trailing space and is trimmed away. A tab inside a name stays, and half a surrogate pair is
    // treated like a control character.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("  Harbour,North  "), QStringLiteral("Harbour,North")},
        {QStringLiteral("\t A,,B \t"), QStringLiteral("A,,B")},
        {QStringLiteral("   "), QString()},
        {QStringLiteral(","), QStringLiteral(",")},
        // Control characters (a property list cannot hold them, and one made every later
        // save fail) become spaces at entry and import, then the blanks are trimmed.
        {QStringLiteral("\nX\n"), QStringLiteral("X")},
        {QStringLiteral("Buoy\x07 3\x7F"), QStringLiteral("Buoy  3")},
        {QStringLiteral("A") + QChar(0x85) + QStringLiteral("B"), QStringLiteral("A B")},
        {QString(QChar(0xD800)) + QStringLiteral("Z") + QChar(0xFFFF), QStringLiteral("Z")},
        {QStringLiteral("Tab\tinside"), QStringLiteral("Tab\tinside")},
        {QStringLiteral("K\u00f8ge \U0001F6A2"), QStringLiteral("K\u00f8ge \U0001F6A2")},  // a whole pair stays
    };
    for (const auto& [in, out] : cases) {
        auto m = ChartMarker::chartMarker();
        m->setName(in);
        EXPECT_EQ(m->name(), out) << in.toStdString();
        EXPECT_EQ(ChartMarker::normalizedName(in), out);
    }
    // The table uses new markers, where a blank name and no name look the same. Here a name is
    // already set, and an empty one must not wipe it.
    auto m = marker(QStringLiteral("Kept"), 0, 0);
    m->setName(QString());
    EXPECT_EQ(m->name(), QStringLiteral("Kept"));
}

TEST(ChartMarkerTest, PositionIsHeldAsFloatsAndEveryChangeDropsTheChartPoint)
{
    auto m = ChartMarker::chartMarker();
    EXPECT_EQ(m->positionOnGPS(), QPointF(-10000, -10000));
    EXPECT_EQ(m->positionOnChart(), QPointF(-10000, -10000));

    m->setPositionOnGPS(QPointF(18.0686, 59.3293));
    // The expected value takes the same trip through float as the stored one. The plain doubles
    // 18.0686 and 59.3293 have no exact float form and would not compare equal.
    EXPECT_EQ(m->positionOnGPS(), QPointF(double(18.0686f), double(59.3293f)));
    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have different types and could not share one braced list.
    for (auto change : {+[](ChartMarker& c) { c.setLatitude(1); }, +[](ChartMarker& c) { c.setLongitude(1); },
                        +[](ChartMarker& c) { c.setPositionOnGPS(QPointF(2, 2)); }}) {
        // Set again on each pass, because the change before it has already dropped the point and
        // the next check would pass without testing anything.
        m->setPositionOnChart(QPointF(5, 6));
        change(*m);
        EXPECT_EQ(m->positionOnChart(), QPointF(-10000, -10000));
    }
}

TEST_F(ChartMarkersModelTest, ListOperationsActOnlyInsideTheList)
{
    model.insert(marker(QStringLiteral("A"), 0, 0));  // empty list: appended
    model.add(nullptr);
    model.insert(nullptr);
    ASSERT_EQ(model.count(), 1);
    // With a marker already in the list, insert() puts the new one in front, giving B, A.
    model.insert(marker(QStringLiteral("B"), 0, 0));
    EXPECT_EQ(model.firstChartMarker()->name(), QStringLiteral("B"));
    EXPECT_EQ(model.lastChartMarker()->name(), QStringLiteral("A"));

    auto c = marker(QStringLiteral("C"), 0, 0);
    // Index 2 is one past the end of a two-item list. Neither it nor -1 may append, replace or
    // remove anything, so C is still not found afterwards.
    model.replace(model.count(), c);
    model.replace(-1, c);
    model.remove(model.count());
    model.remove(-1);
    EXPECT_EQ(model.count(), 2);
    EXPECT_EQ(model.indexOf(c.get()), ChartMarkersModel::kNotFound);
    EXPECT_EQ(model.chartMarker(2), nullptr);
    EXPECT_EQ(model.chartMarker(-1), nullptr);

    // B, A becomes B, C, and removing index 0 then moves C down to 0.
    model.replace(1, c);
    EXPECT_EQ(model.indexOf(c.get()), 1);
    model.remove(0);
    EXPECT_EQ(model.chartMarker(0), c);
    model.removeAll();
    EXPECT_EQ(model.firstChartMarker(), nullptr);
    EXPECT_EQ(model.lastChartMarker(), nullptr);
}

TEST_F(ChartMarkersModelTest, SavedFileReadsBackInPythonWithThePropertyListTypes)
{
    model.add(marker(QStringLiteral("  Buoy,7 "), 59.3293f, 18.0686f));
    model.add(marker(QStringLiteral("   "), 1, 1));      // blank: not written
    model.add(marker(QStringLiteral("Twin"), 1, 2));
    model.add(marker(QStringLiteral("Twin"), 3, 4));      // same name: the later one is written
    QWidget window;
    // The window's modified mark follows the model's changed flag: setChanged() turns it on and a
    // successful save turns it off.
    model.setParentWindow(&window);
    model.setChanged();
    EXPECT_TRUE(window.isWindowModified());
    const QDateTime before = model.lastSaveDate();

    const QString file = path(QStringLiteral("markers.plist"));
    ASSERT_TRUE(model.saveChartMarkers(file));
    EXPECT_FALSE(model.changed());
    EXPECT_FALSE(window.isWindowModified());
    // Equality is allowed, since two readings of the clock can fall within the same tick.
    EXPECT_GE(model.lastSaveDate(), before);

    // The type name is sent beside each value because JSON has a single number type, so an integer
    // and a real from the property list could not be told apart here.
    const char* script = R"(
import json, plistlib, sys
with open(sys.argv[1], 'rb') as f:
    root = plistlib.load(f)
out = {}
for key, e in root.items():
    out[key] = {k: [type(v).__name__, v] for k, v in e.items()}
print(json.dumps(out))
)";
    const ProcessResult r = Process::run(test::python3(), {QStringLiteral("-c"), QString::fromLatin1(script), file}, {});
    // Skipping ends the test at this point, so without Python the reload further down is not run
    // either.
    if (peerMissing(r, "python3"))
        GTEST_SKIP();
    ASSERT_TRUE(r.ok()) << r.errorOutput.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(r.output).object();
    // Four markers went in and two keys come out: the blank name is dropped and the two Twins
    // share one key. The comma stays in the name and the outer blanks are gone.
    ASSERT_EQ(root.keys(), (QStringList{QStringLiteral("Buoy,7"), QStringLiteral("Twin")}));
    const QJsonObject buoy = root.value(QStringLiteral("Buoy,7")).toObject();
    EXPECT_EQ(buoy.keys(), (QStringList{QStringLiteral("latitude"), QStringLiteral("longitude"), QStringLiteral("name")}));
    EXPECT_EQ(buoy.value(QStringLiteral("name")).toArray().at(0).toString(), QStringLiteral("str"));
    EXPECT_EQ(buoy.value(QStringLiteral("latitude")).toArray().at(0).toString(), QStringLiteral("float"));
    // Narrowed to float before comparing, because the value arrives as a double and the marker
    // holds a float.
    EXPECT_EQ(float(buoy.value(QStringLiteral("latitude")).toArray().at(1).toDouble()), 59.3293f);
    EXPECT_EQ(float(buoy.value(QStringLiteral("longitude")).toArray().at(1).toDouble()), 18.0686f);
    EXPECT_EQ(root.value(QStringLiteral("Twin")).toObject().value(QStringLiteral("latitude")).toArray().at(1).toDouble(), 3.0);

    // And back into a list, where the positions are the same floats.
    ChartMarkersModel again;
    ASSERT_TRUE(again.loadChartMarkers(file));
    ASSERT_EQ(again.count(), 2);
    const auto buoyBack = again.chartMarker(0);
    EXPECT_EQ(buoyBack->name(), QStringLiteral("Buoy,7"));
    EXPECT_EQ(buoyBack->latitude(), 59.3293f);
    EXPECT_EQ(buoyBack->longitude(), 18.0686f);
    EXPECT_FALSE(again.changed());

    // The binary form of a peer takes it too (plistutil 2.2 exits 0 even when it fails).
    const QString bin = path(QStringLiteral("out.bin"));
    const ProcessResult p = Process::run(QStringLiteral("plistutil"), {QStringLiteral("-i"), file, QStringLiteral("-f"),
                                                                     QStringLiteral("bin"), QStringLiteral("-o"), bin}, {});
    if (peerMissing(p, "plistutil"))
        return;
    EXPECT_TRUE(p.ok()) << p.errorOutput.toStdString();
    // The size of a file that does not exist is 0, so output that was never written fails here
    // even when the exit code is 0.
    EXPECT_TRUE(QFileInfo(bin).size() > 0) << p.errorOutput.toStdString();
}

TEST_F(ChartMarkersModelTest, LoadingKeepsOnlyPositionsStrictlyInsideTheRangesAndAppends)
{
    const test::ListFileNotices notices; // the files read here are damaged or out of range on purpose
    // An invalid QVariant means that the key is left out of the file altogether. wantLat and
    // wantLon count only when `kept` is true.
    struct Case {
        const char* name;
        QVariant lat, lon;
        bool kept;
        float wantLat, wantLon;
    };
    // The limits themselves are outside: 89.99 is kept, 90 and -90 are not, and the same goes for
    // 180 and -180 in longitude. A missing coordinate and one stored as text both read 0, which is
    // inside, so those entries are kept at 0, 0 and the text "12" does not become 12. NaN is
    // refused.
    const std::vector<Case> cases = {
        {"inside", 89.99, 179.99, true, 89.99f, 179.99f},
        {"north pole", 90.0, 0.0, false, 0, 0},
        {"south pole", -90.0, 0.0, false, 0, 0},
        {"date line west", 0.0, -180.0, false, 0, 0},
        {"date line east", 0.0, 180.0, false, 0, 0},
        {"no position", QVariant(), QVariant(), true, 0, 0},
        {"integers", qint64(12), qint64(-7), true, 12, -7},
        {"text numbers", QStringLiteral("12"), QStringLiteral("13"), true, 0, 0},
        {"not a number", std::nan(""), 0.0, false, 0, 0},
    };
    QVariantMap root;
    for (const Case& c : cases) {
        QVariantMap e{{QStringLiteral("name"), QString::fromLatin1(c.name)}};
        if (c.lat.isValid())
            e.insert(QStringLiteral("latitude"), c.lat);
        if (c.lon.isValid())
            e.insert(QStringLiteral("longitude"), c.lon);
        root.insert(QString::fromLatin1(c.name), e);
    }
    // A value that is not a dictionary is passed over without spoiling the rest of the load.
    root.insert(QStringLiteral("stray"), QStringLiteral("not an entry"));
    const QString file = path(QStringLiteral("ranges.plist"));
    QByteArray xml;
    QString error;
    ASSERT_TRUE(PropertyList::toXml(root, xml, &error)) << error.toStdString();
    writeAll(file, xml);

    ASSERT_TRUE(model.loadChartMarkers(file));
    // Looked up by name, because the map above reorders the entries and list positions need not
    // match the table.
    std::map<QString, std::shared_ptr<ChartMarker>> byName;
    for (const auto& m : model.chartMarkerArray())
        byName[m->name()] = m;
    for (const Case& c : cases) {
        const auto it = byName.find(QString::fromLatin1(c.name));
        EXPECT_EQ(it != byName.end(), c.kept) << c.name;
        if (it != byName.end() && c.kept) {
            EXPECT_EQ(it->second->latitude(), c.wantLat) << c.name;
            EXPECT_EQ(it->second->longitude(), c.wantLon) << c.name;
        }
    }
    const qsizetype once = model.count();
    // The four are "inside", "no position", "integers" and "text numbers". The count also shows
    // that the stray entry added nothing.
    EXPECT_EQ(once, 4);
    ASSERT_TRUE(model.loadChartMarkers(file));  // without removeAll: the list doubles
    EXPECT_EQ(model.count(), 2 * once);
}

TEST_F(ChartMarkersModelTest, AFileWrittenByHandLoads)
{
    // The file differs from a saved one in ways the loader must accept: keys out of order, an
    // unknown key "icon", and a latitude written as an integer.
    const QString file = path(QStringLiteral("hand.plist"));
    writeAll(file, R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Skerry</key>
	<dict>
		<key>name</key>
		<string>Skerry</string>
		<key>latitude</key>
		<real>57.7</real>
		<key>longitude</key>
		<real>11.9</real>
		<key>icon</key>
		<integer>3</integer>
	</dict>
	<key>Cape</key>
	<dict>
		<key>name</key>
		<string>Cape</string>
		<key>latitude</key>
		<integer>-34</integer>
		<key>longitude</key>
		<real>18.47</real>
	</dict>
</dict>
</plist>
)");
    ASSERT_TRUE(model.loadChartMarkers(file));
    ASSERT_EQ(model.count(), 2);
    // Cape comes first although Skerry stands first in the file, so the list follows the order of
    // the keys.
    EXPECT_EQ(model.chartMarker(0)->name(), QStringLiteral("Cape"));
    // x is the longitude and y the latitude. -34 needs no float conversion in the expected value,
    // since whole numbers of that size are exact.
    EXPECT_EQ(model.chartMarker(0)->positionOnGPS(), QPointF(double(18.47f), -34.0));
    EXPECT_EQ(model.chartMarker(1)->positionOnGPS(), QPointF(double(11.9f), double(57.7f)));
}

TEST_F(ChartMarkersModelTest, LoadAnswersNoForMissingEmptyOrUselessFiles)
{
    const test::ListFileNotices notices; // the files read here are damaged or out of range on purpose
    EXPECT_FALSE(model.loadChartMarkers(QString()));
    EXPECT_FALSE(model.loadChartMarkers(path(QStringLiteral("missing.plist"))));
    const QString empty = path(QStringLiteral("empty.plist"));
    // An empty dictionary is a valid property list, yet with no marker to give, the load still
    // answers false.
    ASSERT_TRUE(PropertyList::writeFile(empty, QVariantMap()));
    EXPECT_FALSE(model.loadChartMarkers(empty));
    const QString outside = path(QStringLiteral("outside.plist"));
    ASSERT_TRUE(PropertyList::writeFile(outside, QVariantMap{{QStringLiteral("P"),
        QVariantMap{{QStringLiteral("name"), QStringLiteral("P")}, {QStringLiteral("latitude"), 91.0}}}}));
    EXPECT_FALSE(model.loadChartMarkers(outside));
    EXPECT_EQ(model.count(), 0);
    // Both files could be read as property lists, so neither counts as damaged and no copy is set
    // aside.
    EXPECT_FALSE(QFileInfo::exists(empty + QStringLiteral(".unreadable")));
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral(".unreadable")));
    // The entry left out is told; the empty file holds nothing to leave out.
    EXPECT_EQ(notices.told,
              QStringList{Bundle::localizedString(QStringLiteral("NSListFilePartlyRead")).arg(outside) + QLatin1Char('\n')
                          + Bundle::localizedString(QStringLiteral("NSListFileLeftOut")).arg(1)});
}

TEST_F(ChartMarkersModelTest, SaveFailuresAnswerNoAndKeepTheChangedFlag)
{
    model.add(marker(QStringLiteral("A"), 1, 2));
    model.setChanged();
    EXPECT_FALSE(model.saveChartMarkers(QString()));

    // A read-only folder (the suite runs as root, so the check is replaced).
    QString askedFolder;
    // Starting from the defaults and replacing one function keeps the other file steps as they
    // normally are.
    ChartMarkersModel::FileAccess readOnly = ChartMarkersModel::defaultFileAccess();
    // The lambda writes to a local of the test, so it must not stay in the model beyond it; the
    // next setFileAccess() replaces it.
    readOnly.folderWritable = [&](const QString& folder) { askedFolder = folder; return false; };
    model.setFileAccess(readOnly);
    const QString file = path(QStringLiteral("ro/markers.plist"));
    // The folder really exists, so the refusal can come only from the replaced check and not from
    // a missing folder.
    QDir().mkpath(path(QStringLiteral("ro")));
    EXPECT_FALSE(model.saveChartMarkers(file));
    EXPECT_EQ(askedFolder, path(QStringLiteral("ro")));
    EXPECT_TRUE(model.changed());
    EXPECT_FALSE(QFileInfo::exists(file));

    // A write that fails.
    ChartMarkersModel::FileAccess failing = ChartMarkersModel::defaultFileAccess();
    failing.write = [](const QString&, const QVariant&, SaveFailure* failure) { failure->detail = QStringLiteral("disk full"); return false; };
    model.setFileAccess(failing);
    // Taken before the attempt, to show that a failed write leaves the last save date where it
    // was.
    const QDateTime before = model.lastSaveDate();
    EXPECT_FALSE(model.saveChartMarkers(file));
    EXPECT_TRUE(model.changed());
    EXPECT_EQ(model.lastSaveDate(), before);

    // An absolute folder that does not exist is not made.
    model.setFileAccess(ChartMarkersModel::defaultFileAccess());
    EXPECT_FALSE(model.saveChartMarkers(path(QStringLiteral("nowhere/markers.plist"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("nowhere"))));
    EXPECT_TRUE(model.changed());
}

TEST_F(ChartMarkersModelTest, PathsResolveAgainstTheLibraryWhosePreferencesFolderIsMadeOnFirstSave)
{
    // Three forms of path: a relative one is placed under the library folder, "~/" under the home
    // folder, and an absolute one is kept as it is.
    EXPECT_EQ(ChartMarkersModel::resolvedPath(QStringLiteral("Preferences/MarlixTest.plist")),
              Paths::libraryDir() + QStringLiteral("/Preferences/MarlixTest.plist"));
    EXPECT_EQ(ChartMarkersModel::resolvedPath(QStringLiteral("~/t.plist")), QDir::homePath() + QStringLiteral("/t.plist"));
    EXPECT_EQ(ChartMarkersModel::resolvedPath(path(QStringLiteral("a.plist"))), path(QStringLiteral("a.plist")));

    // Removed first so that the save has to make the folder itself, unlike a missing absolute
    // folder, for which a save fails.
    QDir(Paths::preferencesDir()).removeRecursively();
    model.add(marker(QStringLiteral("A"), 1, 2));
    ASSERT_TRUE(model.saveChartMarkers(QStringLiteral("Preferences/MarlixTest.plist")));
    EXPECT_TRUE(QFileInfo::exists(Paths::preferencesDir() + QStringLiteral("/MarlixTest.plist")));
    ChartMarkersModel again;
    EXPECT_TRUE(again.loadChartMarkers(QStringLiteral("Preferences/MarlixTest.plist")));
    // The file lies outside the fixture's temporary folder, so nothing else would remove it.
    QFile::remove(Paths::preferencesDir() + QStringLiteral("/MarlixTest.plist"));
}

TEST_F(ChartMarkersModelTest, ADamagedFileIsKeptAsideAndSurvivesTheNextSave)
{
    const test::ListFileNotices notices; // the files read here are damaged or out of range on purpose
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The bytes begin with a zero, so a length found by searching for the terminator would be 0.
    // Declared as an array, it lets sizeof give the full length, less one for the closing zero.
    static const char garbage[] = "\x00\x01\x02 not a plist";
    // The last two are well-formed property lists but hold no usable entry: one has an array at
    // its root, the other a number where a marker's dictionary belongs. Both count as damaged,
    // unlike an empty dictionary or a file whose only marker is out of range.
    const std::vector<Case> cases = {
        {"cut short", QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>A</key><dict><key>name</key>")},
        {"garbage", QByteArray(garbage, sizeof garbage - 1)},
        {"an array", PropertyList::toXml(QVariantList{1, 2})},
        {"no entries", PropertyList::toXml(QVariantMap{{QStringLiteral("A"), 1}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path(QStringLiteral("damaged.plist"));
        // All cases use the same file name. A copy left by the case before would hold other bytes
        // and push the new one to ".unreadable.1", and the comparison below would read the old
        // copy.
        for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("damaged.plist*")}))
            QFile::remove(dir.filePath(f));
        writeAll(file, c.bytes);

        ChartMarkersModel list;
        EXPECT_FALSE(list.loadChartMarkers(file));
        EXPECT_EQ(readAll(file + QStringLiteral(".unreadable")), c.bytes);
        list.add(marker(QStringLiteral("New"), 1, 1));
        // The save replaces the damaged file with the new list, and the copy must keep the damaged
        // bytes unchanged.
        ASSERT_TRUE(list.saveChartMarkers(file));
        EXPECT_EQ(readAll(file + QStringLiteral(".unreadable")), c.bytes);
    }
}

TEST_F(ChartMarkersModelTest, AnEarlierDamagedCopyIsNeverReplaced)
{
    const test::ListFileNotices notices; // the files read here are damaged or out of range on purpose
    const QString file = path(QStringLiteral("m.plist"));
    writeAll(file + QStringLiteral(".unreadable"), "first damage");
    writeAll(file, "second damage");
    // ".unreadable" is taken by different bytes, so the copy goes to the next free name,
    // ".unreadable.1".
    EXPECT_FALSE(model.loadChartMarkers(file));
    EXPECT_FALSE(model.loadChartMarkers(file));  // the same damage is kept once
    EXPECT_EQ(readAll(file + QStringLiteral(".unreadable")), QByteArray("first damage"));
    EXPECT_EQ(readAll(file + QStringLiteral(".unreadable.1")), QByteArray("second damage"));
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".unreadable.2")));
    // And told once, with the file, why, and the copy's name.
    ASSERT_EQ(notices.told.size(), 1);
    EXPECT_TRUE(notices.told.front().startsWith(Bundle::localizedString(QStringLiteral("NSListFileUnreadable")).arg(file)));
    EXPECT_TRUE(notices.told.front().contains(QStringLiteral("not a property list"))) << notices.told.front().toStdString();
    EXPECT_TRUE(notices.told.front().contains(QStringLiteral("m.plist.unreadable.1"))) << notices.told.front().toStdString();
}

TEST_F(ChartMarkersModelTest, AnUnreadableFileThatCannotBeKeptAsideIsNotOverwritten)
{
    const test::ListFileNotices notices; // the files read here are damaged or out of range on purpose
    const QString sub = path(QStringLiteral("f"));
    QDir().mkpath(sub);
    const QString file = sub + QStringLiteral("/m.plist");
    writeAll(file, "damage");
    // The copy aside cannot be made: a folder stands where every name of it would go.
    for (int n = 0; n < 100; ++n)
        QDir().mkpath(file + QStringLiteral(".unreadable") + (n ? QStringLiteral(".%1").arg(n) : QString()));
    // The folders take ".unreadable" and ".unreadable.1" to ".unreadable.99", so the load finds no
    // name for its copy and the damaged bytes exist only in the file itself.
    EXPECT_FALSE(model.loadChartMarkers(file));
    model.add(marker(QStringLiteral("A"), 1, 1));
    model.setChanged();
    // Saving now would destroy the only copy of those bytes, so the save is refused, the file
    // stays as it was and the list stays marked as changed.
    EXPECT_FALSE(model.saveChartMarkers(file));
    EXPECT_EQ(readAll(file), QByteArray("damage"));
    EXPECT_TRUE(model.changed());

    // Once a copy can be made, the save goes through.
    QDir(file + QStringLiteral(".unreadable")).removeRecursively();
    EXPECT_TRUE(model.saveChartMarkers(file));
    EXPECT_EQ(readAll(file + QStringLiteral(".unreadable")), QByteArray("damage"));
}

// A table with a single column, "name". An unknown column has no width, and setting one is
// ignored, so the map cannot gain a column through the model and the test can tell a skipped
// column from a stored one.
class FakeTable : public ChartMarkerTable {
public:
    bool editing() const override { return isEditing; }
    void reloadData() override { ++reloads; }
    std::optional<double> columnWidth(const QString& id) const override
    {
        const auto it = widths.find(id);
        return it == widths.end() ? std::nullopt : std::optional<double>(it->second);
    }
    void setColumnWidth(const QString& id, double w) override
    {
        if (widths.count(id))
            widths[id] = w;
    }
    bool isEditing = false;
    int reloads = 0;
    std::map<QString, double> widths{{QStringLiteral("name"), 120}};
};

// Keeps the address of the last marker it was asked to show, which lets the test check that the
// very same object arrived and not an equal copy.
class FakeView : public ChartMarkerView {
public:
    void scrollToChartMarker(const ChartMarker& m) override { scrolledTo = &m; }
    const ChartMarker* scrolledTo = nullptr;
};

TEST_F(ChartMarkersModelTest, TableAndViewAreReachedOnlyWhenSet)
{
    auto m = marker(QStringLiteral("A"), 1, 1);
    // The model has neither table nor view yet, and each of these calls must return quietly.
    model.reloadData();  // nothing set: nothing happens
    model.scrollToChartMarker(*m);
    model.loadColumnWidth(QStringLiteral("name"));

    FakeTable table;
    FakeView view;
    model.setupTableView(&table);
    model.setView(&view);
    model.scrollToChartMarker(*m);
    EXPECT_EQ(view.scrolledTo, m.get());

    model.reloadData();
    // A reload during editing is held back, so of the two reloadData() calls only the first
    // reaches the table.
    table.isEditing = true;
    EXPECT_TRUE(model.editing());
    model.reloadData();
    EXPECT_EQ(table.reloads, 1);

    // The settings key is the column's id followed by "ColumnWidth". Loading "name" therefore
    // changes the table's 120 to 77, while the 33 stored for "icon" finds no column to go to.
    OldSettings::setItem(QStringLiteral("nameColumnWidth"), 77.0);
    OldSettings::setItem(QStringLiteral("iconColumnWidth"), 33.0);
    model.loadColumnWidth(QStringLiteral("name"));
    model.loadColumnWidth(QStringLiteral("icon"));  // no such column
    EXPECT_EQ(table.widths.at(QStringLiteral("name")), 77.0);
    EXPECT_EQ(table.widths.count(QStringLiteral("icon")), 0u);
    // The way back: the width is read from the table and stored under the same key, over the
    // earlier 77.
    table.widths[QStringLiteral("name")] = 95;
    model.saveColumnWidth(QStringLiteral("name"));
    EXPECT_EQ(OldSettings::doubleItem(QStringLiteral("nameColumnWidth"), 0), 95.0);
    // The settings are not part of the fixture, so both keys are removed here to keep them from
    // reaching other tests.
    OldSettings::removeItem(QStringLiteral("nameColumnWidth"));
    OldSettings::removeItem(QStringLiteral("iconColumnWidth"));
}

TEST_F(ChartMarkersModelTest, ImportsOfAMissingFileAnswerNoAndSayWhy)
{
    const QString f = path(QStringLiteral("x"));
    // Each import is given a path with nothing behind it and must answer false. The reason is left
    // in importError() and is checked after the first and the last import.
    EXPECT_FALSE(model.csvImportWaypoints(f, nullptr));
    EXPECT_FALSE(model.importError().isEmpty());
    EXPECT_FALSE(model.csvImportTracks(f, QColor()));
    EXPECT_FALSE(model.gpxImport(f, QColor(), nullptr));
    EXPECT_FALSE(model.kmlImport(f + QStringLiteral(".kmz"), nullptr));
    EXPECT_FALSE(model.importError().isEmpty());
    // A failed import must not leave a new file at the path it tried to read.
    EXPECT_FALSE(QFileInfo::exists(f));
}

} // namespace
} // namespace marlix::chart_markers_model_test

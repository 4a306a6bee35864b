// Real cells converted into engine features: against GDAL's reading of the same files (the
// features per object class, the assembled geometry of every line and area feature, and the
// children), and the hostile S-58 cells drawn whole.

#include "charts/s57/ISO8211Wrap.h"
#include "core/S57Controller.h"
#include "engine/data/IHOChart.h"
#include "engine/data/ISO8211toIHOS57.h"
#include "engine/data/S52.h"
#include "engine/render/Chart.h"
#include "engine/render/IHOS57toDrellow.h"
#include "engine/render/Map.h"
#include "platform/YUpPainter.h"
#include "platform/Format.h"
#include "store/runtime/ListSet.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace feature_gdal_test {

using namespace marlix;

namespace {

// The GDAL tests need two things: the ogrinfo program, which lists a cell's features, and GDAL's
// class table, which turns its layer names into codes. Either one missing makes the answer false,
// and the caller then skips its test.
bool gdalPresent()
{
    if (!QStandardPaths::findExecutable("ogrinfo").isEmpty() && QFile::exists("/usr/share/gdal/s57objectclasses.csv"))
        return true;
    // With CI set to "true" the absence is recorded as a failure before the caller skips, so there
    // the test ends failed and not merely skipped.
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        ADD_FAILURE() << "ogrinfo (gdal-bin) or gdal-data is missing";
    return false;
}

// The order matters to the tests: the Chart 1 cells come first, sorted by name, then the two Maui
// cells. HostileCellsConvertAndDraw takes the first 14, and the GDAL tests assert 16 in all, so a
// file added to the first folder breaks both.
QStringList cells()
{
    QStringList paths;
    const QDir root(test::dataPath("ecdis-chart1/ENC_ROOT"));
    for (const QString& name : root.entryList({"*.000"}, QDir::Files, QDir::Name))
        paths << root.filePath(name);
    paths << test::dataPath("s57/maui/US4HA23M_ENC_ROOT/US4HA23M/US4HA23M.000")
          << test::dataPath("s57/maui/US5HA24M_ENC_ROOT/US5HA24M/US5HA24M.000");
    return paths;
}

// GDAL's object-class acronym to OBJL code.
std::map<QString, std::int64_t> gdalCodes()
{
    std::map<QString, std::int64_t> codes;
    QFile csv("/usr/share/gdal/s57objectclasses.csv");
    if (!csv.open(QIODevice::ReadOnly))
        return codes;
    // The first row holds the column titles.
    csv.readLine();
    while (!csv.atEnd()) {
        // Code, then the quoted or plain long name, then the acronym.
        const QString line = QString::fromUtf8(csv.readLine());
        // The long name may be quoted because it can contain commas itself. A row beginning
        // 42,Depth area,DEPARE, gives codes["DEPARE"] = 42; a row that does not match is passed
        // over.
        static const QRegularExpression row(R"(^(\d+),("[^"]*"|[^,]*),([A-Za-z0-9_$]+),)");
        const auto m = row.match(line);
        if (m.hasMatch())
            codes[m.captured(3)] = m.captured(1).toLongLong();
    }
    return codes;
}

// The records stay beside the chart because the count test must look at SBDARE records that made
// no feature. Either pointer is null when its step of the conversion failed.
struct Converted {
    std::shared_ptr<const IHOChart> records;
    std::shared_ptr<Chart> chart;
};

// Each cell is converted once per process: the three tests below read the same charts.
const Converted& convert(const QString& path)
{
    // A std::map keeps its elements in place when others are added, so a reference returned for
    // one cell stays valid while later cells are converted.
    static std::map<QString, Converted> done;
    if (const auto found = done.find(path); found != done.end())
        return found->second;
    // The entry is made before the work, so a cell that fails stays in the map with null pointers
    // and is not tried again. That is why callers assert the chart before using it.
    Converted& c = done[path];
    const std::shared_ptr<ISOFile> tree = ISO8211Wrap::pathToISOFile(path.toStdString());
    EXPECT_TRUE(tree) << path.toStdString();
    if (!tree)
        return c;
    std::ostringstream log;
    c.records = ISO8211toIHOS57::convertChartFrom(*tree, QFileInfo(path).fileName().toStdString(), log);
    EXPECT_TRUE(c.records) << log.str();
    if (c.records)
        c.chart = IHOS57toDrellow::convert(*c.records, log);
    return c;
}

// Starts the process and returns at once, which lets GDAL read many cells side by side. The caller
// owns the process and must pass it to finished(), which waits for it and deletes it.
// UPDATES=IGNORE keeps GDAL to the base cell, without its update files.
QProcess* ogrinfo(const QStringList& arguments, const QString& path)
{
    auto* p = new QProcess();
    p->start("ogrinfo", QStringList{"-ro", "-oo", "UPDATES=IGNORE"} + arguments + QStringList{path});
    return p;
}

// Waits up to 240000 ms, four minutes. A timeout is recorded as a failure but does not stop the
// test: what was printed so far is returned, and deleting the QProcess kills a process still
// running. The pointer is dead afterwards.
QString finished(QProcess* p)
{
    EXPECT_TRUE(p->waitForFinished(240000));
    const QString out = QString::fromUtf8(p->readAllStandardOutput());
    delete p;
    return out;
}

// The presentation library is shared by the whole process, so the fixture keeps the one it found
// and puts it back. It loads the shipped one only when none is set or the one set has not the
// expected 532 symbols.
class FeatureGdalTest : public testing::Test {
protected:
    void SetUp() override
    {
        before_ = S52::shared();
        if (!before_ || before_->symbols().size() != 532u)
            S52::loadShared();
    }
    void TearDown() override { S52::setShared(before_); }

private:
    std::shared_ptr<const S52> before_;
};

// Counts the features per class twice, from ogrinfo's summary and from the converted chart, and
// compares the two maps whole. A class missing on one side therefore fails just as a wrong count
// does.
TEST_F(FeatureGdalTest, FeaturesPerObjectClassAreGdalsLessTheClassesWithoutFeatures)
{
    if (!gdalPresent())
        GTEST_SKIP() << "ogrinfo (gdal-bin) or gdal-data is missing";
    const std::map<QString, std::int64_t> codes = gdalCodes();
    ASSERT_GT(codes.size(), 150u);
    const QStringList paths = cells();
    ASSERT_EQ(paths.size(), 16);
    // All the processes are started before the first conversion, so GDAL works while this process
    // converts. The list runs parallel to paths: peers[i] reads paths[i].
    std::vector<QProcess*> peers;
    for (const QString& path : paths)
        peers.push_back(ogrinfo({"-so", "-al"}, path));

    std::set<QString> plain;
    int compared = 0;
    for (int i = 0; i < paths.size(); ++i) {
        const Converted& c = convert(paths[i]);
        const QString summary = finished(peers[static_cast<std::size_t>(i)]);
        ASSERT_TRUE(c.chart);
        const std::string where = QFileInfo(paths[i]).fileName().toStdString();

        std::map<std::string, int> expected, ours;
        QString layer;
        // A layer's name line comes before its count line, so the name is remembered. "Layer name:
        // " is 12 characters and "Feature Count: " 15, which gives the offsets: "Feature Count: 7"
        // yields 7. DSID describes the data set and holds no features, so its count is left out.
        for (const QString& line : summary.split('\n')) {
            if (line.startsWith("Layer name: ")) {
                layer = line.mid(12).trimmed();
            } else if (line.startsWith("Feature Count: ") && layer != "DSID") {
                const auto code = codes.find(layer);
                ASSERT_NE(code, codes.end()) << where << " " << layer.toStdString();
                // A code that ObjectType does not know counts as unknown, which is of the plain
                // kind and so is expected to make features. Adding with += lets several such
                // layers share that one entry.
                const ObjectType type = ObjectType::init(code->second).value_or(ObjectType::unknown);
                if (IHOS57toDrellow::kindOf(type) != IHOS57toDrellow::Kind::none)
                    expected[std::string(type.caseName())] += line.mid(15).toInt();
            }
        }
        // A seabed record without NATSUR makes no feature although its class has a kind, so GDAL's
        // count is lowered by one for each.
        for (const auto& record : c.records->features())
            if (record->objectType() == ObjectType::SBDARE && !record->value(AttributeType::NATSUR))
                --expected["SBDARE"];
        // The chart's map has no entry for a class without features, so an expected zero would
        // make the two maps differ.
        std::erase_if(expected, [](const auto& entry) { return entry.second == 0; });
        for (const auto& feature : c.chart->features()) {
            ++ours[std::string(feature->objectType().caseName())];
            if (IHOS57toDrellow::kindOf(feature->objectType()) == IHOS57toDrellow::Kind::plain)
                plain.insert(QString::fromUtf8(feature->objectType().caseName().data()));
        }
        EXPECT_EQ(ours, expected) << where;
        compared += static_cast<int>(c.chart->features().size());
    }
    // Guards against a pass in which next to nothing was compared.
    EXPECT_GT(compared, 1000);

    // The set of default-handled classes holds the plain classes these cells had (other tests of
    // the process may have added more, all of them plain).
    const std::vector<QString> members = ListSet::shared().members("ObjectTypes handled by default");
    // Checked in both directions: every plain class met in these cells must be in the set, and
    // every member of the set must be a known class of the plain kind. Equality would be too
    // strict, since the set is shared by the process.
    for (const QString& acronym : plain)
        EXPECT_TRUE(std::find(members.begin(), members.end(), acronym) != members.end()) << acronym.toStdString();
    for (const QString& member : members) {
        const auto all = ObjectType::allCases();
        const auto type = std::find_if(all.begin(), all.end(),
                                       [&](ObjectType t) { return QString::fromUtf8(t.caseName().data()) == member; });
        ASSERT_NE(type, all.end()) << member.toStdString();
        EXPECT_EQ(IHOS57toDrellow::kindOf(*type), IHOS57toDrellow::Kind::plain) << member.toStdString();
    }
    EXPECT_GE(plain.size(), 10u);
}

// The S-58 cells built to trip an ECDIS's checks and the ECDIS Chart 1 cells: every feature of
// every cell that converts is selected, drawn into a tile over the cell's centre and hit-tested
// there, under a turned chart, without a crash or a sanitizer report.
TEST_F(FeatureGdalTest, HostileCellsConvertAndDraw)
{
    // Only the 14 Chart 1 cells, without the two Maui ones; every base cell found below the s58
    // folder is added to them.
    QStringList paths = cells().mid(0, 14);
    QDirIterator s58(test::dataPath("s58"), {"*.000"}, QDir::Files, QDirIterator::Subdirectories);
    while (s58.hasNext())
        paths << s58.next();
    int drawnFeatures = 0;
    for (const QString& path : paths) {
        const std::shared_ptr<ISOFile> tree = ISO8211Wrap::pathToISOFile(path.toStdString());
        std::ostringstream log;
        // A cell that cannot be read or converted is passed over and is no failure here. The floor
        // on the count at the end makes sure that enough cells did convert.
        const auto model = tree ? ISO8211toIHOS57::convertChartFrom(*tree, "cell", log) : nullptr;
        if (!model)
            continue;
        const std::shared_ptr<Chart> chart = IHOS57toDrellow::convert(*model, log);
        for (const float rotate : {30.0f}) {
            auto controller = std::make_shared<S57Controller>();
            controller->setScale(20000);
            controller->setRotate(rotate);
            controller->chartSize();
            const Map map(nullptr, controller);
            const QPointF c = map.pointOf(chart->extent().center());
            const QRectF tile(c.x() - 128, c.y() - 128, 256, 256);
            // With the chart turned by 30 degrees, the second corner need not lie north-east of
            // the first, so the differences can be negative before standardized() is applied.
            const NavPoint low = map.projection().mercatorPointToPosition({tile.left(), tile.top()});
            const NavPoint high = map.projection().mercatorPointToPosition({tile.right(), tile.bottom()});
            const GeoRect area = GeoRect{low.x, low.y, high.x - low.x, high.y - low.y}.standardized();
            QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            {
                // The inner scope destroys yUp while the painter is still active; painter.end()
                // must come after it.
                YUpPainter yUp(painter, 256);
                for (const auto& feature : chart->features(map.scale(), area)) {
                    if (feature->isDrawn())
                        feature->draw(painter, map, tile, log);
                    // Counts each selected feature, including one that isDrawn() kept from being
                    // drawn.
                    ++drawnFeatures;
                }
            }
            painter.end();
            // The result is dropped: what is tested is that the query at the tile's centre runs
            // through, after the drawing.
            chart->features(map, c);
        }
    }
    EXPECT_GT(drawnFeatures, 300);
}

// ---- geometry ----

using Points = std::vector<std::pair<double, double>>; // (longitude, latitude)

// The point lists of a WKT geometry: every innermost parenthesised list.
std::vector<Points> wktRuns(const QString& wkt)
{
    // Remembers the latest opening parenthesis, so an inner one replaces an outer one. For ((0 0,1
    // 0),(2 2,3 3)) the second opening replaces the first, two runs are stored, and the last
    // closing one finds open at -1 and is ignored.
    std::vector<Points> runs;
    qsizetype open = -1;
    for (qsizetype i = 0; i < wkt.size(); ++i) {
        if (wkt[i] == '(') {
            open = i;
        } else if (wkt[i] == ')' && open >= 0) {
            Points run;
            for (const QString& pair : wkt.mid(open + 1, i - open - 1).split(',')) {
                const QStringList xy = pair.trimmed().split(' ');
                // Further coordinates after the first two are ignored, and an entry with fewer
                // than two is left out.
                if (xy.size() >= 2)
                    run.emplace_back(xy[0].toDouble(), xy[1].toDouble());
            }
            runs.push_back(std::move(run));
            open = -1;
        }
    }
    return runs;
}

// GDAL's positions come through decimal text, so they are compared within 1e-9 degrees, about a
// tenth of a millimetre on the ground.
bool samePoint(const std::pair<double, double>& a, const std::pair<double, double>& b)
{
    return std::abs(a.first - b.first) < 1e-9 && std::abs(a.second - b.second) < 1e-9;
}

// Edges that meet repeat the position of their common node. Each point is compared with the last
// one kept, so A B B C becomes A B C, while A B A stays as it is.
Points dropRepeats(const Points& run)
{
    Points out;
    for (const auto& p : run)
        if (out.empty() || !samePoint(out.back(), p))
            out.push_back(p);
    return out;
}

// A ring without its closing point, started at its smallest point, in the direction whose
// second point is smaller.
Points canonicalRing(Points ring)
{
    // The order of the steps matters: the closing point must go before the rotation, or it would
    // end up in the middle of the ring. For example (1,0) (0,0) (1,1) (1,0) loses its last point,
    // is rotated to (0,0) (1,1) (1,0), and is then reversed behind its start to (0,0) (1,0) (1,1).
    ring = dropRepeats(ring);
    if (ring.size() > 1 && samePoint(ring.front(), ring.back()))
        ring.pop_back();
    // The direction test below reads ring[1], so a ring of fewer than two points is returned here.
    if (ring.size() < 2)
        return ring;
    std::rotate(ring.begin(), std::min_element(ring.begin(), ring.end()), ring.end());
    if (ring.back() < ring[1])
        std::reverse(ring.begin() + 1, ring.end());
    return ring;
}

// Takes copies because it sorts them: the order of the runs does not count, while the order of the
// points within a run does. Rings must therefore have gone through canonicalRing first.
bool sameRuns(std::vector<Points> a, std::vector<Points> b)
{
    if (a.size() != b.size())
        return false;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size())
            return false;
        for (std::size_t j = 0; j < a[i].size(); ++j)
            if (!samePoint(a[i][j], b[i][j]))
                return false;
    }
    return true;
}

// One feature as ogrinfo prints it. The wkt stays empty when its geometry is neither a line nor a
// polygon.
struct GdalFeature {
    QString wkt;
    std::set<std::string> refs; // LNAM texts
};

std::map<std::uint64_t, GdalFeature> parseFeatures(const QString& output)
{
    static const QRegularExpression field(R"(^  ([A-Z0-9_]+) \(\w+\) = (.*)$)");
    static const QRegularExpression geometry("^  (MULTI)?(LINESTRING|POLYGON)");
    std::map<std::uint64_t, GdalFeature> features;
    GdalFeature current;
    std::optional<std::uint64_t> rcid;
    // Stores the feature collected so far and clears the state for the next. A block without an
    // RCID is dropped, which also makes the call at the first header harmless.
    auto finish = [&] {
        if (rcid)
            features[*rcid] = current;
        current = {};
        rcid.reset();
    };
    for (const QString& line : output.split('\n')) {
        if (line.startsWith("OGRFeature(")) {
            finish();
            continue;
        }
        const auto m = field.match(line);
        if (m.hasMatch()) {
            // In an LNAM_REFS value such as (2:A,B), the part behind the colon is "A,B)" and
            // chopping one character leaves "A,B", so the two names A and B are stored.
            if (m.captured(1) == "RCID")
                rcid = m.captured(2).toULongLong();
            else if (m.captured(1) == "LNAM_REFS")
                for (const QString& ref : m.captured(2).section(':', 1).chopped(1).split(',', Qt::SkipEmptyParts))
                    current.refs.insert(ref.toStdString());
        } else if (geometry.match(line).hasMatch()) {
            current.wkt = line.trimmed();
        }
    }
    // No header follows the last feature, so it has to be stored here.
    finish();
    return features;
}

// Turns the decimal identifier into GDAL's LNAM, 16 hexadecimal digits: 550:3:1 becomes
// 0226000000030001. An identifier without exactly three parts gives an empty text.
std::string lnamOf(const Feature& feature)
{
    const QStringList parts = QString::fromStdString(feature.ihoFeature()->objectIdentifier()).split(':');
    if (parts.size() != 3)
        return {};
    return format("%04X%08X%04X", parts[0].toUInt(), parts[1].toUInt(), parts[2].toUInt());
}

TEST_F(FeatureGdalTest, GeopathsAndChildrenAreGdalsAssembly)
{
    if (!gdalPresent())
        GTEST_SKIP() << "ogrinfo (gdal-bin) or gdal-data is missing";
    const QStringList paths = cells();
    std::vector<QProcess*> peers;
    // LNAM_REFS=ON makes ogrinfo print the references the children are checked against. Without
    // -so it lists every feature, not just a summary.
    for (const QString& path : paths)
        peers.push_back(ogrinfo({"-al", "-oo", "LNAM_REFS=ON", "-oo", "LIST_AS_STRING=ON"}, path));

    int lines = 0, areas = 0, joinedAcrossGaps = 0, withChildren = 0;
    for (int i = 0; i < paths.size(); ++i) {
        const Converted& c = convert(paths[i]);
        const std::map<std::uint64_t, GdalFeature> gdal = parseFeatures(finished(peers[static_cast<std::size_t>(i)]));
        ASSERT_TRUE(c.chart);
        const std::string cell = QFileInfo(paths[i]).fileName().toStdString();
        // When two features have the same identifier the later replaces the earlier, the rule the
        // conversion itself follows when it links children.
        std::map<std::string, const Feature*> byLnam;
        for (const auto& feature : c.chart->features())
            byLnam[lnamOf(*feature)] = feature.get();

        for (const auto& feature : c.chart->features()) {
            const std::uint64_t rcid = feature->ihoFeature()->rcid();
            const std::string where = cell + " feature " + std::to_string(rcid);
            const auto g = gdal.find(rcid);
            ASSERT_NE(g, gdal.end()) << where;

            // As sets, neither order nor repeats count. A reference drops out when its target is
            // in another cell or made no feature, and a feature naming itself is left out on both
            // sides.
            std::set<const Feature*> expected, ours;
            for (const std::string& ref : g->second.refs) {
                const auto target = byLnam.find(ref);
                if (target != byLnam.end() && target->second != feature.get())
                    expected.insert(target->second);
            }
            for (const auto& child : feature->children())
                if (child.get() != feature.get())
                    ours.insert(child.get());
            EXPECT_EQ(ours, expected) << where;
            withChildren += !ours.empty();

            const std::uint64_t prim = feature->ihoFeature()->prim();
            // PRIM 2 is a line and 3 an area; other features have had their children checked and
            // are done.
            if ((prim != 2 && prim != 3) || g->second.wkt.isEmpty())
                continue;
            std::vector<Points> mine;
            for (const Feature::Geopath& geopath : feature->geopaths()) {
                Points run;
                for (const LatLonRef& p : geopath.latlons)
                    run.emplace_back(p->longitude(), p->latitude());
                mine.push_back(dropRepeats(run));
            }
            std::vector<Points> theirs = wktRuns(g->second.wkt);
            // Where a ring starts and which way it runs is a free choice, so both sides are
            // brought to one form. Lines below keep their direction, and only their repeated
            // points are dropped.
            if (prim == 3) {
                for (Points& r : mine)
                    r = canonicalRing(r);
                for (Points& r : theirs)
                    r = canonicalRing(r);
                EXPECT_TRUE(sameRuns(mine, theirs)) << where << " " << g->second.wkt.left(200).toStdString();
                ++areas;
                continue;
            }
            for (Points& r : theirs)
                r = dropRepeats(r);
            if (sameRuns(mine, theirs)) {
                ++lines;
                continue;
            }
            // The one known difference: a run that goes on across edges that do not touch, where
            // GDAL starts a new line string.
            Points joined;
            for (const Points& r : theirs)
                joined.insert(joined.end(), r.begin(), r.end());
            // Accepted only when this side has a single run and GDAL several, and GDAL's runs put
            // end to end in their own order give exactly that run.
            EXPECT_TRUE(mine.size() == 1 && theirs.size() > 1 && sameRuns(mine, {dropRepeats(joined)}))
                << where << " " << g->second.wkt.left(200).toStdString();
            ++joinedAcrossGaps;
        }
    }
    // Floors, so that the test cannot pass on cells that yielded hardly any lines, areas or
    // children.
    EXPECT_GT(lines, 100);
    EXPECT_GT(areas, 100);
    EXPECT_GT(withChildren, 10);
    std::cout << "[ lines " << lines << ", areas " << areas << ", runs joined across gaps " << joinedAcrossGaps
              << " ]\n";
}

} // namespace

} // namespace feature_gdal_test

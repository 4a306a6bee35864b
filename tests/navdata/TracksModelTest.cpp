// The track point and the track list: the interval and replace rules of add, the 50000 cap,
// segment starts, sort and its fill-ins, the track file (read back by Python's plistlib, a
// file written by hand), and the table's cells.

#include "ListFileNotices.h"
#include "navdata/TracksModel.h"
#include "navdata/formats/CSVImport.h"

#include "core/NavMath.h"
#include "navdata/TracksTableModel.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace marlix::tracks_model_test {

using test::peerMissing;
namespace {

// Every fixed date in these tests is an offset in seconds from this moment, kept in UTC so the
// results don't depend on the machine's time zone. It lies far above the 100000 seconds from which
// a date counts as one, so negative offsets still give dated points.
const QDateTime kT0 = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

// Builds a black point with no readings, dated `seconds` after kT0 and named by that moment in
// epoch seconds: point(60) is "1700000060". Equal offsets therefore give equal names as well as
// equal dates. Latitude comes first in the parameters, while the QPointF takes longitude as x and
// latitude as y.
std::shared_ptr<Track> point(qint64 seconds, float lat = 45.0f, float lon = -122.0f)
{
    auto t = Track::track();
    t->set(kT0.addSecs(seconds), QString::number(kT0.addSecs(seconds).toSecsSinceEpoch()), QPointF(lon, lat),
           Track::kNoValue, Track::kNoValue, Track::kNoValue, Track::kNoValue, Track::kNoValue, Track::kNoValue,
           Track::kNoValue, Track::kNoValue, QColor(0, 0, 0));
    return t;
}

TEST(TrackTest, NewPointAndTheNoDateRule)
{
    const auto t = Track::track();
    // The clock is read once by the factory and once here, so a few seconds of difference are
    // allowed.
    EXPECT_LE(std::abs(t->date().secsTo(QDateTime::currentDateTimeUtc())), 5);
    EXPECT_EQ(t->color(), QColor(0, 0, 0));
    EXPECT_EQ(t->description(), QString(""));
    // -1000 stands for "no reading" in each quantity; 0 can't serve, since a course, speed or
    // depth of 0 is a real value.
    for (float v : {t->cog(), t->sog(), t->heading(), t->speed(), t->depth(), t->temperature(), t->windAngle(),
                    t->windSpeed()})
        EXPECT_EQ(v, -1000.0f);
    // The limit sits between 99999 and 100000 seconds after the epoch. A smaller date is valid to
    // Qt and still counts as none here.
    const struct {
        qint64 seconds;
        bool has;
    } cases[] = {{50000, false}, {99999, false}, {100000, true}, {1700000000, true}};
    for (const auto& c : cases) {
        t->setDate(QDateTime::fromSecsSinceEpoch(c.seconds, Qt::UTC));
        EXPECT_EQ(t->hasDate(), c.has) << c.seconds;
    }
    // An invalid QDateTime is the other way to have no date.
    t->setDate(QDateTime());
    EXPECT_FALSE(t->hasDate());
}

TEST(TracksModelTest, AddRefusesWithinTheIntervalUnlessAddNext)
{
    TracksModel list;
    EXPECT_TRUE(list.add(point(0), 60));
    EXPECT_TRUE(list.changed());
    // 59 seconds after the listed point is refused, and below exactly 60 is accepted: the interval
    // itself is long enough.
    EXPECT_FALSE(list.add(point(59), 60));
    EXPECT_EQ(list.count(), 1);
    EXPECT_TRUE(list.add(point(60), 60));
    // addNext lets a single point past the interval rule. The point at 61 comes one second after
    // the one at 60, goes in and uses the permission up, so the one at 62 is refused again. The
    // three listed are 0, 60 and 61.
    list.addNext();
    EXPECT_TRUE(list.add(point(61), 60));
    EXPECT_FALSE(list.addNextPending());
    EXPECT_FALSE(list.add(point(62), 60));
    EXPECT_EQ(list.count(), 3);
}

TEST(TracksModelTest, AddWithoutIntervalReplacesAnEqualDateInPlace)
{
    TracksModel list;
    list.add(point(0), 0);
    list.add(point(10), 0);
    list.add(point(20), 0);
    EXPECT_FALSE(list.changed()) << "transfers mark the list themselves";
    // Same date as the middle point but another latitude. The false that add answers means here
    // that the list did not grow, not that the point was turned away: the new object itself then
    // stands at index 1.
    auto again = point(10, 46.0f);
    EXPECT_FALSE(list.add(again, 0));
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.track(1), again);
    EXPECT_FALSE(list.changed());
    // Interval 0 never refuses by time.
    EXPECT_TRUE(list.add(point(21), 0));
}

TEST(TracksModelTest, TheFiftyThousandAndFirstPointDropsTheOldest)
{
    TracksModel list;
    // The qualified call takes the base class's add, so the list is filled without the interval
    // and replace rules of TracksModel::add.
    for (qint64 i = 0; i < TracksModel::kMaximumCount; ++i)
        list.ChartMarkersModel::add(point(i));
    // Taken before the add that overflows the list, because this point must have moved from index
    // 1 to 0 afterwards.
    const auto second = list.track(1);
    // The last listed point is one second older, so an interval of 1 lets this one in and only the
    // cap is at work.
    EXPECT_TRUE(list.add(point(TracksModel::kMaximumCount), 1));
    EXPECT_EQ(list.count(), TracksModel::kMaximumCount);
    EXPECT_EQ(list.firstTrack(), second);
    // Dropping the oldest moves every remaining point down by one, and the lookup by object must
    // follow.
    EXPECT_EQ(list.indexOfTrack(second.get()), 0);
    EXPECT_EQ(list.indexOfTrack(list.lastTrack().get()), TracksModel::kMaximumCount - 1);
}

TEST(TracksModelTest, ACsvTrackImportEndsAsAddOneByOne)
{
    // Near the cap, with a duplicate date already listed, and points that replace listed ones
    // before and after the cap has dropped them. The file's points go in with add(point, 0).
    const auto fill = [](TracksModel& list) {
        // Leaves 49997 points, and the second point of date 5 makes 49998: two places are free
        // before the cap starts dropping.
        for (qint64 i = 0; i < TracksModel::kMaximumCount - 3; ++i)
            list.ChartMarkersModel::add(point(i));
        list.ChartMarkersModel::add(point(5)); // a second point of date 5
        list.addNext();
    };
    // Traced through: 0 and 2 replace listed points, 900000 and 900001 fill the two free places,
    // then 900002 and 900003 push out dates 0 and 1. The second 0 is thus new again and pushes out
    // 2; 5 and the second 900001 replace in place; 1 is appended and pushes out 3. The list ends
    // at the cap with date 4 in front.
    const std::vector<std::pair<qint64, float>> file = {
        {0, 1.0f}, {900000, 0.0f}, {2, 2.0f}, {900001, 0.0f}, {900002, 0.0f}, {900003, 0.0f},
        {0, 3.0f},      // its first point was dropped: appended
        {5, 4.0f},      // the first of date 5 replaced
        {900001, 5.0f}, // replaces an appended one
        {1, 6.0f}};     // dropped by now: appended
    QTemporaryDir dir;
    const QString csv = dir.filePath("t.csv");
    {
        // The enclosing block closes the file, and so flushes it, before the import reads it.
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const auto& [seconds, lat] : file)
            f.write(kT0.addSecs(seconds).toString("yyyy-MM-dd HH:mm:ss '+0000'").toUtf8() + "," +
                    QByteArray::number(lat, 'f', 6) + ",-122.000000,,,,,,,,\n");
    }
    TracksModel oneByOne;
    fill(oneByOne);
    for (const auto& [seconds, lat] : file)
        oneByOne.add(point(seconds, lat), 0);

    // The import puts its points into this shared list, not into one passed to it. It is emptied
    // before the fill and again at the end so that no points pass between tests.
    TracksModel& shared = *TracksModel::tracks();
    shared.ChartMarkersModel::removeAll();
    fill(shared);
    ASSERT_TRUE(CSVImport().importTracks(csv, Qt::black));
    // Reduces a list to date and latitude in list order. The filled points all have latitude 45
    // and the file's have other values, so a replaced point can be told from the one it replaced.
    // The cast holds because only Track objects were put into these two lists.
    const auto listed = [](const TracksModel& list) {
        std::vector<std::pair<qint64, float>> out;
        for (const auto& m : list.chartMarkerArray())
            out.emplace_back(static_cast<const Track&>(*m).date().toSecsSinceEpoch(), m->latitude());
        return out;
    };
    EXPECT_EQ(listed(shared), listed(oneByOne));
    // fill left addNext pending in both lists; the import must treat that permission just as the
    // single adds do.
    EXPECT_EQ(shared.addNextPending(), oneByOne.addNextPending());
    EXPECT_EQ(shared.count(), TracksModel::kMaximumCount);
    shared.ChartMarkersModel::removeAll();
}

TEST(TracksModelTest, SegmentStartsByGapAndColour)
{
    TracksModel list;
    // At an interval of 900 a gap may run 30 seconds over: 930 continues the segment, 931 starts a
    // new one. At 10800 even a gap of 100000 starts none. A change of colour starts a segment
    // whatever the gap, as the 10 second case shows.
    const struct {
        qint64 gap;
        double interval;
        QColor color;
        bool start;
    } cases[] = {
        {930, 900, QColor(0, 0, 0), false},
        {931, 900, QColor(0, 0, 0), true},
        {100000, 10800, QColor(0, 0, 0), false},
        {10, 900, QColor(0, 0, 1), true},
        {10, 900, QColor(0, 0, 0), false},
    };
    for (const auto& c : cases) {
        list.removeAll();
        list.setStartTrackInterval(c.interval);
        list.add(point(0), 0);
        // The colour is set before the point goes in, so the list holds its final state when it is
        // asked for starts.
        auto p = point(c.gap);
        p->setColor(c.color);
        list.add(p, 0);
        EXPECT_TRUE(list.isStart(list.firstTrack().get()));
        EXPECT_EQ(list.isStart(p.get()), c.start) << c.gap << " " << c.interval;
        EXPECT_EQ(list.isStartAt(1), c.start);
    }
    // Dated between the two listed points but not in the list: lookups go by the object, so it has
    // no place, no start and no neighbour.
    const auto stranger = point(5);
    EXPECT_FALSE(list.isStart(stranger.get()));
    EXPECT_EQ(list.previousTrack(stranger.get()), nullptr);
    EXPECT_EQ(list.nextTrack(list.lastTrack().get()), nullptr);
    EXPECT_EQ(list.previousTrack(list.lastTrack().get()), list.firstTrack());
}

// Every point is found at its index however the list last changed and whichever way it is
// walked (the lookups start beside the last index found); a point that left is not found.
TEST(TracksModelTest, IndexOfTrackAfterEveryKindOfChange)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const auto make = [&](qint64 seconds) {
        auto t = Track::track();
        t->setDate(t0.addSecs(seconds));
        return t;
    };
    // Each change runs on a fresh list of 20 points, 10 seconds apart. A change that takes points
    // out returns one of them; the others return null.
    const struct {
        const char* change;
        std::function<std::shared_ptr<Track>(TracksModel&)> apply;  // answers a point that left, if any
    } cases[] = {
        {"appended", [&](TracksModel& l) { l.add(make(5000), 0); return std::shared_ptr<Track>(); }},
        {"first removed", [](TracksModel& l) { auto gone = l.track(0); l.remove(0, false); return gone; }},
        {"middle removed", [](TracksModel& l) { auto gone = l.track(7); l.remove(7, false); return gone; }},
        {"front trimmed, as at the cap", [](TracksModel& l) {
             auto gone = l.track(0);
             for (int i = 0; i < 3; ++i)
                 l.remove(0, false);
             return gone;
         }},
        {"moved on by earlier points", [&](TracksModel& l) {
             // These three go in at the end and the sort carries them to the front, so each of the
             // earlier points moves on by three places.
             for (int i = 0; i < 3; ++i)
                 l.ChartMarkersModel::add(make(-1 - i));
             l.sort();
             return std::shared_ptr<Track>();
         }},
        {"reordered", [&](TracksModel& l) {
             l.ChartMarkersModel::add(make(-100));
             l.sort();
             return std::shared_ptr<Track>();
         }},
        {"emptied", [](TracksModel& l) { auto gone = l.track(3); l.removeAll(); return gone; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        TracksModel list;
        for (int i = 0; i < 20; ++i)
            list.ChartMarkersModel::add(make(i * 10));
        // Ends with index 19 as the last one found, so the change that follows meets a remembered
        // index that may no longer fit.
        for (qsizetype i = 0; i < list.count(); ++i)
            ASSERT_EQ(list.indexOfTrack(list.track(i).get()), i);  // the lookups warmed up
        // Holding the removed point keeps its memory from being reused, so its address can't turn
        // up as that of a listed point in the check below.
        const std::shared_ptr<Track> gone = c.apply(list);
        for (qsizetype i = list.count() - 1; i >= 0; --i)
            ASSERT_EQ(list.indexOfTrack(list.track(i).get()), i) << "backwards " << i;
        for (qsizetype i = 0; i < list.count(); ++i)
            ASSERT_EQ(list.indexOfTrack(list.track(i).get()), i) << "forwards " << i;
        // Jumps away from the last index found instead of stepping beside it. The list is empty
        // after "emptied", where count() - 1 is -1, hence the range check.
        for (const qsizetype i : {qsizetype(5), qsizetype(0), list.count() - 1, qsizetype(6)}) {
            if (i >= 0 && i < list.count()) {
                ASSERT_EQ(list.indexOfTrack(list.track(i).get()), i) << "jumping " << i;
            }
        }
        if (gone) {
            EXPECT_EQ(list.indexOfTrack(gone.get()), ChartMarkersModel::kNotFound);
        }
        EXPECT_EQ(list.indexOfTrack(nullptr), ChartMarkersModel::kNotFound);
    }
}

// Course and speed of a point come from the leg to its successor after sorting. From a to b is
// half a degree of latitude due north, 30 NM, in 3600 seconds: course 0 at 30 knots.
TEST(TracksModelTest, SortOrdersByDateAndFillsCourseAndSpeed)
{
    TracksModel list;
    auto c = point(7200, 46.0f, -122.0f);
    auto a = point(0, 45.0f, -122.0f);
    auto b = point(3600, 45.5f, -122.0f);
    // Dated after the other three, so that it becomes the successor of c. With no position at its
    // far end the leg gives c nothing, and as the last point this one has no leg of its own.
    auto lost = point(9000);
    lost->setPositionOnGPS(QPointF(kNoPosition, kNoPosition));
    auto noDate = point(0, 46.5f, -122.0f);
    auto sameA = point(10000, 47.0f, -122.0f);
    auto sameB = point(10000, 47.1f, -122.0f);
    for (const auto& t : {c, a, b, lost})
        list.ChartMarkersModel::add(t);
    list.sort();
    ASSERT_EQ(list.track(0), a);
    ASSERT_EQ(list.track(1), b);
    ASSERT_EQ(list.track(2), c);
    EXPECT_NEAR(a->cog(), 0.0, 1e-3);
    EXPECT_NEAR(a->sog(), 30.0, 1e-3) << "30 NM in one hour";
    EXPECT_NEAR(b->sog(), 30.0, 1e-3);
    EXPECT_EQ(c->cog(), -1000.0f) << "its successor has no position";
    EXPECT_EQ(lost->cog(), -1000.0f);
    EXPECT_EQ(lost->sog(), -1000.0f);

    // A point without a date gets a course but no speed; equal dates give no speed either.
    TracksModel other;
    auto first = point(0, 45.0f, -122.0f);
    // Only the date goes; the position stays, so the leg to the next point still has a direction
    // but no duration. Undated points sort first, so that next point is `first`.
    noDate->setDate(QDateTime());
    for (const auto& t : {noDate, first, sameA, sameB})
        other.ChartMarkersModel::add(t);
    other.sort();
    ASSERT_EQ(other.track(0), noDate);
    EXPECT_NE(noDate->cog(), -1000.0f);
    EXPECT_EQ(noDate->sog(), -1000.0f);
    // Both points are dated 10000: a leg of zero seconds gives no speed to divide by, though its
    // direction is known.
    EXPECT_EQ(sameA->sog(), -1000.0f);
    EXPECT_NE(sameA->cog(), -1000.0f);
    EXPECT_EQ(sameB->cog(), -1000.0f) << "the last point keeps -1000";
    // Known values are never overwritten.
    first->setSog(3.5f);
    // The leg from `first` to sameA is 120 NM in 10000 seconds, 43.2 knots. A sort that computed
    // the speed anew would put that in place of 3.5.
    other.sort();
    EXPECT_EQ(first->sog(), 3.5f);
}

// The list is sorted run by run when it holds a few runs in order (points captured during a
// read, then the file's): the order must be the one a stable sort of the whole list gives, ties
// and undated points included.
TEST(TracksModelTest, SortGivesAStableSortsOrderHoweverTheListIsMadeUp)
{
    // Seconds of each point in list order; -1: no date. Names tell equal dates apart.
    const struct {
        const char* name;
        // In the third case 20, 30, 40 is followed by 0, 20, 40 and by -1, 20, 40, 50. Numbered by
        // list position, the right order is 6, 3, 0, 4, 7, 1, 2, 5, 8, 9: the undated point first,
        // and the three 20s and three 40s each in their original order.
        std::vector<qint64> seconds;
    } cases[] = {
        {"in order", {-1, 0, 10, 10, 20, 30}},
        {"captured, then the file's points", {500, 510, 510, -1, 0, 10, 20, 500, 510, 600}},
        {"three runs with ties across them", {20, 30, 40, 0, 20, 40, -1, 20, 40, 50}},
        {"more runs than are merged", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 5, -1, 5}},
    };
    for (const auto& c : cases) {
        TracksModel list;
        std::vector<std::shared_ptr<Track>> points;
        for (std::size_t i = 0; i < c.seconds.size(); ++i) {
            // -1 is a mark, not an offset, so it is raised to 0 here and the date is taken away
            // afterwards.
            auto t = point(std::max<qint64>(c.seconds[i], 0));
            t->setName(QString::number(i));
            if (c.seconds[i] < 0)
                t->setDate(QDateTime());
            points.push_back(t);
            list.ChartMarkersModel::add(t);
        }
        // The reference order: undated before dated, then by date. Two undated points must compare
        // as equal, so the first branch answers false for them; answering true would break the
        // strict ordering std::stable_sort requires.
        std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) {
            if (!a->date().isValid() || !b->date().isValid())
                return !a->date().isValid() && b->date().isValid();
            return a->date() < b->date();
        });
        list.sort();
        QStringList expected, actual;
        for (std::size_t i = 0; i < points.size(); ++i) {
            expected << points[i]->name();
            actual << list.track(qsizetype(i))->name();
        }
        EXPECT_EQ(actual, expected) << c.name;
    }
}

TEST(TracksModelTest, TrackFileReadBackByPlistlibAndLoadedAgain)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("MarlixTracks.plist");
    TracksModel list;
    auto a = point(0, 47.5f, -122.25f);
    // 0 is a real depth and must come back as 0, apart from the -1000 of a missing reading. This
    // and the other fractions used here are exact in binary, so they can be compared exactly after
    // the trip through text.
    a->setDepth(0.0f);
    a->setCog(123.5f);
    a->setDescription(QStringLiteral("reef"));
    a->setRgb(1.0f, 0.5f, 0.0f);
    // The offset of 60 gives it a name of its own, which matters because the entries in the file
    // are keyed by name. Clearing the date leaves that name as it is.
    auto undated = point(60, 47.6f, -122.25f);
    undated->setDate(QDateTime());
    list.add(a, 0);
    list.add(undated, 0);
    ASSERT_TRUE(list.save(file));

    // Prints each field as a pair of type name and value, since JSON alone has no date type.
    // plistlib returns dates without a time zone; the script marks them as UTC before turning them
    // into epoch seconds.
    const char* script =
        "import json, plistlib, sys, datetime\n"
        "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
        "def v(x):\n"
        "    return x.replace(tzinfo=datetime.timezone.utc).timestamp() if isinstance(x, datetime.datetime) else x\n"
        "print(json.dumps({k: {f: [type(x).__name__, v(x)] for f, x in e.items()} for k, e in d.items()}))\n";
    const ProcessResult r = Process::run(QStringLiteral("python3"), {"-c", script, file});
    if (peerMissing(r, "python3"))
        GTEST_SKIP() << "python3 missing";
    ASSERT_EQ(r.exitCode, 0) << r.errorOutput.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(r.output).object();
    const QJsonObject e = root.value(a->name()).toObject();
    // QJsonObject returns its keys sorted, so the expected names are in alphabetical order.
    // Quantities without a reading are written too, as -1000.
    EXPECT_EQ(e.keys(), QStringList({"blue", "cog", "date", "depth", "description", "green", "heading", "latitude",
                                     "longitude", "name", "red", "sog", "speed", "temperature", "windAngle",
                                     "windSpeed"}));
    EXPECT_EQ(e.value("date").toArray()[0].toString(), "datetime");
    EXPECT_DOUBLE_EQ(e.value("date").toArray()[1].toDouble(), double(kT0.toSecsSinceEpoch()));
    // Whole values such as a depth of 0 must also be written as reals; an integer element would
    // come back as "int".
    for (const char* key : {"cog", "depth", "sog", "red", "latitude"})
        EXPECT_EQ(e.value(key).toArray()[0].toString(), "float") << key;
    EXPECT_DOUBLE_EQ(e.value("cog").toArray()[1].toDouble(), 123.5);
    EXPECT_DOUBLE_EQ(e.value("depth").toArray()[1].toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(e.value("sog").toArray()[1].toDouble(), -1000.0);
    EXPECT_DOUBLE_EQ(e.value("green").toArray()[1].toDouble(), 0.5);
    EXPECT_FALSE(root.value(undated->name()).toObject().contains("date")) << "no date is written back without one";

    TracksModel again;
    ASSERT_TRUE(again.load(file));
    ASSERT_EQ(again.count(), 2);
    // Picks the dated point wherever it landed, so the field checks don't depend on the order,
    // which is checked separately at the end.
    const auto b = again.track(1)->date().isValid() ? again.track(1) : again.track(0);
    EXPECT_EQ(b->date(), kT0);
    EXPECT_EQ(b->depth(), 0.0f);
    EXPECT_EQ(b->cog(), 123.5f);
    EXPECT_EQ(b->description(), "reef");
    EXPECT_EQ(b->red(), 1.0f);
    EXPECT_EQ(b->green(), 0.5f);
    EXPECT_EQ(b->blue(), 0.0f);
    EXPECT_FALSE(again.track(0)->date().isValid()) << "a point without a date sorts first";
}

// The background save writes the bytes the save on the main thread writes: of the list as it
// was when the save began (a point added while the file is written stays unsaved), and also
// when the list goes before the write ran.
TEST(TracksModelTest, ABackgroundSaveWritesTheSameBytes)
{
    QTemporaryDir dir;
    const auto file = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    // A file that can't be opened reads as empty, so the expected bytes are checked not to be
    // empty; otherwise two missing files would pass as equal.
    const auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto fill = [](TracksModel& list) {
        for (qint64 i = 0; i < 2000; ++i)
            list.add(point(i * 10, 45.0f + float(i) / 1000.0f), 0);
        list.setChanged(nullptr);
    };

    TracksModel list;
    fill(list);
    ASSERT_TRUE(list.save(file("main.plist")));
    const QByteArray expected = bytes(file("main.plist"));
    ASSERT_FALSE(expected.isEmpty());

    // The write waits until the test has changed the list.
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    ChartMarkersModel::FileAccess access = ChartMarkersModel::defaultFileAccess();
    // The init capture copies the default write before the wrapper is assigned over it; calling
    // access.write by reference would make the wrapper call itself. The wait tests `go`, so a
    // release that comes before the write gets here isn't lost.
    access.write = [&, write = access.write](const QString& path, const QVariant& root, SaveFailure* failure) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return go; });
        return write(path, root, failure);
    };
    list.setFileAccess(access);
    list.setChanged(nullptr);
    // Empty until the callback runs, which tells a callback that never came from one that reported
    // failure.
    std::optional<bool> outcome;
    ASSERT_TRUE(list.saveInBackground(file("background.plist"), [&](bool ok) { outcome = ok; }));
    EXPECT_TRUE(list.saving());
    // Changed before the queue has even made the entries: the file is the list as it was.
    list.add(point(100000), 0);
    // These edit points that are already in the list. A save that merely kept hold of the same
    // objects would write the new note and position, and the comparison with the first file would
    // fail.
    list.track(0)->setDescription(QStringLiteral("changed meanwhile"));
    list.track(1)->setPositionOnGPS(QPointF(1.0, 2.0));
    {
        std::lock_guard lock(mutex);
        go = true;
    }
    released.notify_all();
    // Waits for the write and delivers its result to the callback. `go` has to be set first,
    // because the write it waits for blocks until then.
    list.finishSaves();
    EXPECT_EQ(outcome, std::optional<bool>(true));
    EXPECT_FALSE(list.saving());
    EXPECT_EQ(bytes(file("background.plist")), expected);
    EXPECT_TRUE(list.changed()) << "the point added meanwhile is still to be saved";

    // The list (its window) goes while its save is queued: the file is written all the same.
    auto gone = std::make_unique<TracksModel>();
    fill(*gone);
    bool reported = false;
    // This list uses the default file access, so nothing holds its write back. Its contents are
    // built from the same fixed dates, which is why the same expected bytes apply.
    ASSERT_TRUE(gone->saveInBackground(file("gone.plist"), [&](bool) { reported = true; }));
    gone.reset();
    MainQueue::drain();
    // The file is written, but the callback isn't run once the list that began the save is gone.
    EXPECT_FALSE(reported);
    EXPECT_EQ(bytes(file("gone.plist")), expected);

    // A marker of another kind in the list is saved as itself, not read as a track point.
    TracksModel mixed;
    fill(mixed);
    auto plain = ChartMarker::chartMarker();
    plain->setName(QStringLiteral("plain"));
    plain->setPositionOnGPS(QPointF(3.0, 4.0));
    mixed.ChartMarkersModel::add(plain);
    ASSERT_TRUE(mixed.save(file("mixed.plist")));
    // Cleared so that the true left by the earlier save can't pass for the result of this one.
    outcome.reset();
    ASSERT_TRUE(mixed.saveInBackground(file("mixed-background.plist"), [&](bool ok) { outcome = ok; }));
    mixed.finishSaves();
    EXPECT_EQ(outcome, std::optional<bool>(true));
    EXPECT_EQ(bytes(file("mixed-background.plist")), bytes(file("mixed.plist")));
}

TEST(TracksModelTest, HandWrittenFileReadsMissingQuantitiesAsNoReading)
{
    const test::ListFileNotices notices; // the files read here are damaged or out of range on purpose
    QTemporaryDir dir;
    const QString file = dir.filePath("hand.plist");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
 <key>1</key><dict><key>name</key><string>1</string><key>latitude</key><real>10.5</real>
  <key>longitude</key><real>20</real><key>date</key><date>2024-05-01T12:00:00Z</date>
  <key>sog</key><real>4.5</real><key>green</key><real>1</real></dict>
 <key>2</key><dict><key>name</key><string>2</string><key>latitude</key><real>90</real>
  <key>longitude</key><real>20</real></dict>
</dict></plist>
)");
    // Flushes the text to disk before load opens the file by its path.
    f.close();
    TracksModel list;
    ASSERT_TRUE(list.load(file));
    // The bad entry is left out as a whole while load still succeeds and keeps the other one.
    ASSERT_EQ(list.count(), 1) << "latitude 90 is not loaded";
    const auto t = list.firstTrack();
    EXPECT_EQ(t->date(), QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(t->sog(), 4.5f);
    EXPECT_EQ(t->cog(), -1000.0f) << "a missing course is no reading, not 0";
    EXPECT_EQ(t->depth(), -1000.0f);
    // The file gives green alone. A missing colour component is read as 0, unlike a missing
    // quantity, which becomes -1000.
    EXPECT_EQ(t->color(), QColor::fromRgbF(0, 1, 0));
    EXPECT_EQ(t->description(), QString(""));
}

TEST(TracksModelTest, TableCells)
{
    TracksModel list;
    QTableView table;
    list.setupTableView(&table);
    TracksTableModel* model = list.tableModel();
    // 9999 rows need four digits and the next one makes five: the first row's number changes from
    // "0001" to "00001" because the padding follows the length of the whole list.
    for (qint64 i = 0; i < 9999; ++i)
        list.ChartMarkersModel::add(point(i * 10));
    list.reloadData();
    EXPECT_EQ(model->data(model->index(0, TracksTableModel::Index)).toString(), "0001");
    list.ChartMarkersModel::add(point(100000));
    list.reloadData();
    EXPECT_EQ(model->data(model->index(0, TracksTableModel::Index)).toString(), "00001");
    EXPECT_EQ(model->rowCount(), 10000);

    const auto t = list.firstTrack();
    t->setDepth(12.0f);
    EXPECT_EQ(model->data(model->index(0, TracksTableModel::Cog)).toString(), "");
    EXPECT_FALSE(model->data(model->index(0, TracksTableModel::Depth)).toString().isEmpty());
    // The cell shows local time, but in the C locale, so the month's name doesn't change with the
    // system language.
    EXPECT_EQ(model->data(model->index(0, TracksTableModel::Date)).toString(),
              QLocale::c().toString(kT0.toLocalTime(), "MMM-dd-yy HH:mm:ss"));
    // Below the 100000 second limit, so the cell is empty although the QDateTime is valid.
    t->setDate(QDateTime::fromSecsSinceEpoch(50000, Qt::UTC));
    EXPECT_EQ(model->data(model->index(0, TracksTableModel::Date)).toString(), "");

    // Only the note is editable, and editing it marks the list changed.
    EXPECT_FALSE(model->flags(model->index(0, TracksTableModel::Date)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->setData(model->index(0, TracksTableModel::Cog), "1"));
    EXPECT_FALSE(list.changed());
    EXPECT_TRUE(model->setData(model->index(0, TracksTableModel::Description), "buoy"));
    EXPECT_EQ(t->description(), "buoy");
    EXPECT_TRUE(list.changed());

    EXPECT_EQ(model->headerData(TracksTableModel::Temperature, Qt::Horizontal, TracksTableModel::ColumnIdentifierRole),
              "trackTemperature");
    EXPECT_EQ(model->headerData(TracksTableModel::Temperature, Qt::Horizontal, TracksTableModel::ColumnWidthRole), 74);
    EXPECT_TRUE(table.isColumnHidden(TracksTableModel::Heading));
    EXPECT_FALSE(table.isColumnHidden(TracksTableModel::Description));
    // Heading starts hidden along with the other instrument columns this switch brings in; the
    // wind speed column is the one checked for it.
    list.setTableViewTrackInstruments(&table, true);
    EXPECT_FALSE(table.isColumnHidden(TracksTableModel::WindSpeed));
    EXPECT_EQ(table.columnWidth(TracksTableModel::Date), 130);
}

TEST(TracksModelTest, VariationTurnsOnlyTheCourseColumn)
{
    TracksModel list;
    auto t = point(0);
    // Course and heading start out equal, so only the treatment of the two columns can make their
    // cells differ.
    t->setCog(100.0f);
    t->setHeading(100.0f);
    list.add(t, 0);
    TracksTableModel* model = list.tableModel();
    list.reloadData();
    const QString heading = model->data(model->index(0, TracksTableModel::Heading)).toString();
    const QString before = model->data(model->index(0, TracksTableModel::Cog)).toString();
    // No reloadData follows: the cells read next must already show the new variation.
    list.setCompassVariation(10.0f);
    EXPECT_NE(model->data(model->index(0, TracksTableModel::Cog)).toString(), before);
    EXPECT_EQ(model->data(model->index(0, TracksTableModel::Heading)).toString(), heading);
}

// Dragging rows out offers the whole list as "tracks.gpx" in the private temporary folder,
// written through the list's GPX export; a failed export refuses the drag.
TEST(TracksModelTest, DragOutWritesTheWholeListAsGpx)
{
    // Stands in for the real export to record the path it is given. With `works` false it fails
    // before opening the file.
    struct Exporting : TracksModel {
        bool works = true;
        QString written;
        bool gpxExportTracks(const QString& path) override
        {
            written = path;
            QFile f(path);
            return works && f.open(QIODevice::WriteOnly) && f.write("<gpx/>") > 0;
        }
    } list;
    list.add(point(0), 0);
    list.add(point(10), 0);
    list.reloadData();
    TracksTableModel* model = list.tableModel();
    // The caller owns what mimeData returns. One row is passed, yet the export receives only a
    // path, so the selection doesn't limit what is written.
    std::unique_ptr<QMimeData> mime(model->mimeData({model->index(1, 0)}));
    ASSERT_NE(mime, nullptr);
    ASSERT_EQ(mime->urls().size(), 1);
    EXPECT_EQ(mime->urls().first().toLocalFile(), QDir(Paths::tempDir()).filePath("tracks.gpx"));
    EXPECT_EQ(list.written, mime->urls().first().toLocalFile());
    EXPECT_EQ(model->supportedDragActions(), Qt::MoveAction);
    list.works = false;
    // Without mime data a Qt view starts no drag, so null is how a failed export is refused.
    EXPECT_EQ(model->mimeData({model->index(0, 0)}), nullptr);
}

} // namespace
} // namespace marlix::tracks_model_test

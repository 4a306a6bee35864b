// The track file read off the main thread: the list it gives equals the one load() gives (the
// same saved bytes, the same answers for damaged and missing files), points captured while it
// reads are kept with the file's (the window's take-in gives the chart the whole list at once), a removal meanwhile wins, a list gone meanwhile is not
// touched, and the tracks window shows the points once read.

#include "ListFileNotices.h"
#include "navdata/TracksModel.h"

#include "core/OldSettings.h"
#include "navdata/ChartMarkerView.h"
#include "navdata/TrackChartView.h"
#include "navdata/TrackController.h"
#include "navdata/TracksTableModel.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stop_token>

namespace marlix::tracks_background_read_test {

namespace {

const QDateTime kT0 = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

std::shared_ptr<Track> point(qint64 seconds, float lat, float lon)
{
    auto t = Track::track();
    t->set(kT0.addSecs(seconds), QString::number(kT0.addSecs(seconds).toSecsSinceEpoch()), QPointF(lon, lat),
           Track::kNoValue, Track::kNoValue, Track::kNoValue, Track::kNoValue, Track::kNoValue, Track::kNoValue,
           Track::kNoValue, Track::kNoValue, QColor(0, 0, 0));
    return t;
}

QByteArray bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A track file of `n` points written out of date order, one without a date (it sorts first),
// one outside the chart (dropped by the read) and the courses and speeds left for the read's
// sort to fill in.
QString writeTrackFile(const QString& path, int n)
{
    TracksModel list;
    for (int i = 0; i < n; ++i)
        list.add(point(qint64((i * 7919) % n) * 10, 47.0f + float(i % 97) / 1000.0f, -122.0f + float(i) / 10000.0f), 0);
    auto undated = point(-1, 47.5f, -122.5f);
    undated->setDate(QDateTime());
    list.add(undated, 0);
    list.add(point(qint64(n) * 10, 95.0f, -122.0f), 0);
    EXPECT_TRUE(list.save(path));
    return path;
}

// Reads in the background and serves the main queue until the read was taken in; false when
// there was nothing to read.
std::optional<bool> readInBackground(TracksModel& list, const QString& path)
{
    std::optional<bool> answer;
    if (!list.loadInBackground(path, [&](bool ok) { answer = ok; }))
        return false;  // nothing to read
    test::spinUntil([&] { return answer.has_value(); });
    return answer;
}

TEST(TracksBackgroundReadTest, GivesWhatTheReadOnTheMainThreadGives)
{
    const test::ListFileNotices notices; // the files read here are damaged or out of range on purpose
    QTemporaryDir dir;
    const QString good = writeTrackFile(dir.filePath("track.plist"), 3000);
    QFile::copy(good, dir.filePath("again.plist"));
    QFile damaged(dir.filePath("damaged.plist"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<?xml version=\"1.0\"?><plist><dict><key>1</key><dict>");
    damaged.close();
    QFile::copy(damaged.fileName(), dir.filePath("damaged-again.plist"));
    QFile notAList(dir.filePath("array.plist"));
    ASSERT_TRUE(notAList.open(QIODevice::WriteOnly));
    notAList.write("<?xml version=\"1.0\"?><plist><dict><key>a</key><string>b</string></dict></plist>");
    notAList.close();
    QFile::copy(notAList.fileName(), dir.filePath("array-again.plist"));

    const struct {
        const char* file;
        const char* copy;  // the same bytes, for the read on the main thread
        bool loads;
        bool keptAside;
    } cases[] = {
        {"track.plist", "again.plist", true, false},
        {"damaged.plist", "damaged-again.plist", false, true},
        {"array.plist", "array-again.plist", false, true},
        {"none.plist", "none.plist", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TracksModel main;
        EXPECT_EQ(main.load(dir.filePath(c.copy)), c.loads);
        TracksModel background;
        EXPECT_EQ(readInBackground(background, dir.filePath(c.file)), std::optional<bool>(c.loads));
        EXPECT_FALSE(background.reading());
        EXPECT_FALSE(background.changed()) << "a read is not a change to be saved";
        EXPECT_EQ(QFile::exists(dir.filePath(c.file) + ".unreadable"), c.keptAside);
        EXPECT_EQ(QFile::exists(dir.filePath(c.copy) + ".unreadable"), c.keptAside);
        ASSERT_EQ(background.count(), main.count());
        if (!c.loads)
            continue;
        EXPECT_EQ(background.count(), 3001);
        EXPECT_FALSE(background.firstTrack()->date().isValid()) << "the point without a date sorts first";
        ASSERT_TRUE(main.save(dir.filePath("main-saved.plist")));
        ASSERT_TRUE(background.save(dir.filePath("background-saved.plist")));
        EXPECT_EQ(bytes(dir.filePath("background-saved.plist")), bytes(dir.filePath("main-saved.plist")));
        for (qsizetype i = 0; i < main.count(); ++i) {
            ASSERT_EQ(background.track(i)->name(), main.track(i)->name()) << i;
            ASSERT_EQ(background.track(i)->cog(), main.track(i)->cog()) << i;
            ASSERT_EQ(background.track(i)->sog(), main.track(i)->sog()) << i;
        }
    }
}

// A fix captured before the read is taken in joins the file's points, and a save meanwhile
// (an import's, the one at quit) waits for the read, so the file keeps its points.
TEST(TracksBackgroundReadTest, PointsAddedMeanwhileAreKeptWithTheFilesAndASaveWaitsForTheRead)
{
    const test::ListFileNotices notices; // the files read here are damaged or out of range on purpose
    QTemporaryDir dir;
    const QString file = writeTrackFile(dir.filePath("track.plist"), 2000);
    TracksModel list;
    std::optional<bool> answer;
    ASSERT_TRUE(list.loadInBackground(file, [&](bool ok) { answer = ok; }));
    EXPECT_FALSE(list.loadInBackground(file)) << "one read at a time";
    // The read is taken in only from the main queue, which nothing has served yet.
    ASSERT_TRUE(list.reading());
    ASSERT_TRUE(list.add(point(100000, 47.2f, -121.9f), 60));
    ASSERT_TRUE(list.save(file));
    EXPECT_EQ(answer, std::optional<bool>(true));
    EXPECT_FALSE(list.reading());
    EXPECT_EQ(list.count(), 2002);
    EXPECT_EQ(list.lastTrack()->name(), QString::number(kT0.addSecs(100000).toSecsSinceEpoch()))
        << "the new fix is the latest point";

    TracksModel check;
    ASSERT_TRUE(check.load(file));
    EXPECT_EQ(check.count(), 2002);
}

// An import's save asked for while the file is read does not wait for the read: it is
// written once the read is in, with the file's points and the new one. Saves asked for by a
// list that goes before the read is in are written all the same.
TEST(TracksBackgroundReadTest, ABackgroundSaveDuringTheReadWaitsForItWithoutHoldingTheCaller)
{
    const test::ListFileNotices notices; // the files read here are damaged or out of range on purpose
    QTemporaryDir dir;
    const QString file = writeTrackFile(dir.filePath("track.plist"), 2000);
    QFile::copy(file, dir.filePath("gone.plist"));
    const QString newest = QString::number(kT0.addSecs(100000).toSecsSinceEpoch());

    TracksModel list;
    std::optional<bool> read, saved;
    ASSERT_TRUE(list.loadInBackground(file, [&](bool ok) { read = ok; }));
    ASSERT_TRUE(list.add(point(100000, 47.2f, -121.9f), 60));
    ASSERT_TRUE(list.saveInBackground(file, [&](bool ok) { saved = ok; }));
    // Nothing served the main queue: the read cannot have been taken in.
    EXPECT_TRUE(list.reading());
    EXPECT_EQ(list.count(), 1);
    ASSERT_TRUE(test::spinUntil([&] { return saved.has_value() && !list.saving(); }));
    EXPECT_EQ(read, std::optional<bool>(true));
    EXPECT_EQ(saved, std::optional<bool>(true));
    EXPECT_FALSE(list.changed());
    TracksModel check;
    ASSERT_TRUE(check.load(file));
    EXPECT_EQ(check.count(), 2002);
    EXPECT_EQ(check.lastTrack()->name(), newest);

    auto gone = std::make_unique<TracksModel>();
    ASSERT_TRUE(gone->loadInBackground(dir.filePath("gone.plist")));
    ASSERT_TRUE(gone->add(point(100000, 47.2f, -121.9f), 60));
    ASSERT_TRUE(gone->saveInBackground(dir.filePath("gone.plist"), {}));
    gone.reset();
    MainQueue::drain();
    TracksModel checkGone;
    ASSERT_TRUE(checkGone.load(dir.filePath("gone.plist")));
    EXPECT_EQ(checkGone.count(), 2002);
    EXPECT_EQ(checkGone.lastTrack()->name(), newest);
}

// A stop asked for in the parse or while the points are made: no points, the file neither
// kept aside as damaged nor changed.
TEST(TracksBackgroundReadTest, AStoppedReadTakesNothingAndLeavesTheFile)
{
    QTemporaryDir dir;
    const QString file = writeTrackFile(dir.filePath("track.plist"), 5000);
    const QByteArray before = bytes(file);
    const struct {
        const char* when;
        int stopAtMarker;  // 0: before the read starts
    } cases[] = {{"in the parse", 0}, {"while the points are made", 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        std::stop_source stop;
        if (c.stopAtMarker == 0)
            stop.request_stop();
        int made = 0;
        const auto read = ChartMarkersModel::readChartMarkers(
            file,
            [&] {
                if (++made == c.stopAtMarker)
                    stop.request_stop();
                return Track::track();
            },
            stop.get_token());
        EXPECT_TRUE(read.markers.empty());
        EXPECT_FALSE(read.damaged);
        EXPECT_LT(made, 5000);
        TracksModel list;
        EXPECT_FALSE(list.takeChartMarkers(read));
        EXPECT_EQ(list.count(), 0);
        EXPECT_FALSE(QFile::exists(file + ".unreadable"));
        EXPECT_EQ(bytes(file), before);
    }
}

// The quit path stops a read that nothing waits for. A save that comes after it anyway (a
// background save asked for during the read, or a save at quit) reads the file in first: the
// file keeps its points and gains the one captured meanwhile, never replaced by that one alone.
TEST(TracksBackgroundReadTest, ASaveAfterAStoppedReadKeepsTheFilesPoints)
{
    const test::ListFileNotices notices; // the files read here are damaged or out of range on purpose
    QTemporaryDir dir;
    const QString file = writeTrackFile(dir.filePath("track.plist"), 2000);
    const QString newest = QString::number(kT0.addSecs(100000).toSecsSinceEpoch());
    const struct {
        const char* save;
        bool inBackground;
    } cases[] = {{"save()", false}, {"a background save asked for during the read", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.save);
        const QString copy = dir.filePath(QStringLiteral("copy%1.plist").arg(int(c.inBackground)));
        ASSERT_TRUE(QFile::copy(file, copy));
        TracksModel list;
        ASSERT_TRUE(list.loadInBackground(copy));
        ASSERT_TRUE(list.add(point(100000, 47.2f, -121.9f), 60));
        std::optional<bool> saved;
        if (c.inBackground) {
            ASSERT_TRUE(list.saveInBackground(copy, [&](bool ok) { saved = ok; }));
        }
        list.stopReading();
        if (c.inBackground) {
            list.finishReading();
            ASSERT_TRUE(test::spinUntil([&] { return saved.has_value() && !list.saving(); }));
        } else {
            saved = list.save(copy);
        }
        EXPECT_EQ(saved, std::optional<bool>(true));
        EXPECT_FALSE(list.reading());
        EXPECT_EQ(list.count(), 2002);
        TracksModel check;
        ASSERT_TRUE(check.load(copy));
        EXPECT_EQ(check.count(), 2002);
        EXPECT_EQ(check.lastTrack()->name(), newest);
        EXPECT_FALSE(QFile::exists(copy + ".unreadable"));
    }
}

// Choosing the track file from the menu: the panel's answer does not wait for the read under
// way; the move is made once the read is in, and an empty list reads the chosen file off the
// main thread, to the same points a read on the main thread gives. A quit during that read
// keeps the file as it is, or adds the points captured meanwhile to the file's.
TEST(TracksBackgroundReadTest, TheTrackFileChosenFromTheMenuIsReadWithoutHoldingTheWindow)
{
    const test::ListFileNotices notices; // the files read here are damaged or out of range on purpose
    QTemporaryDir dir;
    const QString first = writeTrackFile(dir.filePath("first.plist"), 2000);
    const QString other = writeTrackFile(dir.filePath("other.plist"), 1500);
    const QByteArray otherBytes = bytes(other);
    QString chosen;
    TrackController::Panels panels;
    panels.save = [&chosen](const QString&, const QString&, const QString&, const QString&, const QString&) {
        return chosen;
    };

    {
        // Moved while the start's read runs; a point captured meanwhile goes with the file's.
        TracksModel list;
        TrackController c{&list};
        c.setPanels(panels);
        c.setTrackPath(first);
        ASSERT_TRUE(list.loadInBackground(first));
        chosen = dir.filePath("moved.plist");
        c.onTrackPropertyList();
        EXPECT_TRUE(list.reading()) << "the main queue was not served: the read cannot be in";
        EXPECT_EQ(c.trackPath(), first);
        c.createTrackFromGPS(kT0.addSecs(100000), QPointF(-121.9, 47.2), -1000, -1000, -1000, -1000, -1000, -1000,
                             -1000, -1000, 60);
        ASSERT_TRUE(test::spinUntil([&] { return c.trackPath() == chosen; }));
        EXPECT_FALSE(QFile::exists(first));
        EXPECT_EQ(list.count(), 2002);
        c.saveSettings();
        TracksModel check;
        ASSERT_TRUE(check.load(chosen));
        EXPECT_EQ(check.count(), 2002);
    }

    TracksModel mainThread;
    ASSERT_TRUE(mainThread.load(other));
    ASSERT_TRUE(mainThread.save(dir.filePath("main-thread.plist")));
    const struct {
        const char* quit;
        bool capture;  // a fix before the quit
        bool waitForRead;
    } cases[] = {{"read to its end", false, true}, {"quit during the read", false, false},
                 {"quit during the read after a fix", true, false}};
    for (const auto& q : cases) {
        SCOPED_TRACE(q.quit);
        TracksModel list;
        TrackController c{&list};
        c.setPanels(panels);
        chosen = other;
        c.onTrackPropertyList();
        EXPECT_EQ(c.trackPath(), other);
        ASSERT_TRUE(list.reading()) << "the chosen file is read off the main thread";
        EXPECT_EQ(list.count(), 0);
        if (q.capture)
            c.createTrackFromGPS(kT0.addSecs(100000), QPointF(-121.9, 47.2), -1000, -1000, -1000, -1000, -1000,
                                 -1000, -1000, -1000, 60);
        if (q.waitForRead) {
            ASSERT_TRUE(test::spinUntil([&] { return !list.reading(); }));
            EXPECT_EQ(list.tableModel()->rowCount(), 1501);
            ASSERT_TRUE(list.save(dir.filePath("background.plist")));
            EXPECT_EQ(bytes(dir.filePath("background.plist")), bytes(dir.filePath("main-thread.plist")));
        }
        c.saveSettings();
        if (!q.capture) {
            EXPECT_EQ(bytes(other), otherBytes);
            continue;
        }
        TracksModel check;
        ASSERT_TRUE(check.load(other));
        EXPECT_EQ(check.count(), 1502);
        QFile::remove(other);
        ASSERT_TRUE(QFile::copy(dir.filePath("main-thread.plist"), other));
    }
}

TEST(TracksBackgroundReadTest, ARemovalMeanwhileWinsAndAListGoneMeanwhileIsNotTouched)
{
    const test::ListFileNotices notices; // the files read here are damaged or out of range on purpose
    QTemporaryDir dir;
    const QString file = writeTrackFile(dir.filePath("track.plist"), 2000);

    TracksModel cleared;
    ASSERT_TRUE(cleared.add(point(0, 47.0f, -122.0f), 0));
    std::optional<bool> answer;
    ASSERT_TRUE(cleared.loadInBackground(file, [&](bool ok) { answer = ok; }));
    cleared.removeAll();
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(cleared.count(), 0);
    EXPECT_EQ(answer, std::optional<bool>(false));

    // Its window closed at quit while the file is read: the read's thread is joined, its
    // report finds the list gone.
    bool reported = false;
    auto gone = std::make_unique<TracksModel>();
    ASSERT_TRUE(gone->loadInBackground(file, [&](bool) { reported = true; }));
    gone.reset();
    MainQueue::drain();
    EXPECT_FALSE(reported);
    EXPECT_FALSE(QFile::exists(file + ".unreadable"));
    TracksModel check;
    ASSERT_TRUE(check.load(file));
    EXPECT_EQ(check.count(), 2001) << "the file is as it was";
}

// What the chart is asked for by the window's take-in: the paths of the whole list, and the
// whole track redrawn after them.
struct RecordingTrackView : ChartMarkerView, TrackChartView {
    const TracksModel* list = nullptr;
    std::vector<qsizetype> paths;  // the list's count at each rebuild
    std::vector<std::pair<const Track*, qsizetype>> redraws;  // the point, the rebuilds before it
    void buildTrackPaths() override { paths.push_back(list->count()); }
    void setNeedsDisplayForTrack(const Track* point) override { redraws.emplace_back(point, qsizetype(paths.size())); }
};

// Points captured while the window's read runs: the list taken in equals the file read on the
// main thread with the same points added and sorted (the same saved bytes, courses and speeds
// filled across the join), and the chart is given the whole list's paths before it redraws.
TEST(TracksBackgroundReadTest, TheWindowsTakeInWithPointsCapturedMeanwhileEqualsTheMainThreadsRead)
{
    const test::ListFileNotices notices; // the files read here are damaged or out of range on purpose
    QTemporaryDir dir;
    const QString file = writeTrackFile(dir.filePath("track.plist"), 3000);
    // Before, inside and after the file's dates.
    const qint64 captured[] = {-500, 12345, 40000};

    TracksModel main;
    ASSERT_TRUE(main.load(file));
    for (const qint64 seconds : captured)
        main.add(point(seconds, 47.3f, -121.8f), 0);
    main.sort();
    ASSERT_TRUE(main.save(dir.filePath("main.plist")));

    TracksModel list;
    RecordingTrackView view;
    view.list = &list;
    list.setView(&view);
    TrackController c{&list};
    OldSettings::setItem(QStringLiteral("trackPath"), file);
    c.awakeFromNib();
    ASSERT_TRUE(list.reading());
    for (const qint64 seconds : captured)
        ASSERT_TRUE(list.add(point(seconds, 47.3f, -121.8f), 0));
    view.paths.clear();
    view.redraws.clear();
    ASSERT_TRUE(test::spinUntil([&] { return !list.reading() && !view.redraws.empty(); }));
    ASSERT_EQ(list.count(), 3004);
    EXPECT_EQ(view.paths, std::vector<qsizetype>{3004});
    EXPECT_EQ(view.redraws.back(), std::make_pair(static_cast<const Track*>(nullptr), qsizetype(1)))
        << "the whole track redrawn after its paths";
    EXPECT_EQ(c.trackTableView()->model()->rowCount(), 3004);
    ASSERT_TRUE(list.save(dir.filePath("background.plist")));
    EXPECT_EQ(bytes(dir.filePath("background.plist")), bytes(dir.filePath("main.plist")));
    list.setView(nullptr);
    OldSettings::removeItem(QStringLiteral("trackPath"));
}

// The tracks window wakes with an empty table and lists every point once the read is taken in;
// the file is not written again at quit when nothing changed.
TEST(TracksBackgroundReadTest, TheWindowListsThePointsOnceRead)
{
    const test::ListFileNotices notices; // the files read here are damaged or out of range on purpose
    OldSettings::removeItem(QStringLiteral("trackPath"));
    const QString file = Paths::libraryDir() + QStringLiteral("/Preferences/MarlixTracks.plist");
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile::remove(file);
    writeTrackFile(file, 2000);
    const QByteArray before = bytes(file);

    TracksModel list;
    TrackController c{&list};
    c.awakeFromNib();
    const QAbstractItemModel* rows = c.trackTableView()->model();
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(list.reading());
    ASSERT_TRUE(test::spinUntil([&] { return !list.reading(); }));
    EXPECT_EQ(rows->rowCount(), 2001);
    c.saveSettings();
    EXPECT_EQ(bytes(file), before);
    QFile::remove(file);
}

} // namespace

} // namespace marlix::tracks_background_read_test

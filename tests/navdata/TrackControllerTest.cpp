// Track capture and the tracks window: capture by interval and on request with a stepped
// clock, the 600-s save and its failure, the cumulative figures (against GeodSolve over a GPX
// track as gpsbabel lists it), choosing a point on the chart, deleting, the track file's path,
// the settings, a recorded NMEA log played through the GPS handlers, and the window offscreen.

#include "navdata/TrackController.h"

#include "support/TestSupport.h"
#include "core/Alert.h"
#include "core/OldSettings.h"
#include "navdata/Track.h"
#include "navdata/TracksModel.h"
#include "navdata/TracksTableModel.h"
#include "navinput/GPSController.h"
#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "platform/Process.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace marlix::track_controller_test {

using test::peerMissing;
namespace {

const QDateTime kT0 = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);  // a multiple of 5 s

// Clicks the message box's button with this role (the first button is the accept role).
std::function<void(QWidget*)> answer(QMessageBox::ButtonRole role, QStringList* texts = nullptr)
{
    return [role, texts](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return;
        if (texts)
            texts->append(box->text());
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == role) {
                b->click();
                return;
            }
    };
}

struct Capture : ::testing::Test {
    TracksModel list;
    TrackController c{&list};
    QDateTime clock = kT0;
    // Written on the save's thread.
    std::atomic<int> writes = 0;
    std::atomic<bool> writeFails = false;

    void SetUp() override
    {
        for (const char* key : {"trackCapture", "trackCaptureInterval", "trackPath", "trackVisible", "trackMiniaturized",
                                "trackInstruments", "trackColorRed", "trackColorGreen", "trackColorBlue"})
            OldSettings::removeItem(QLatin1String(key));
        ChartMarkersModel::FileAccess access = ChartMarkersModel::defaultFileAccess();
        auto write = access.write;
        access.write = [this, write](const QString& path, const QVariant& root, SaveFailure* failure) {
            ++writes;
            return !writeFails && write(path, root, failure);
        };
        list.setFileAccess(access);
        // Each test starts without a track file of an earlier one.
        QFile::remove(Paths::libraryDir() + QStringLiteral("/Preferences/MarlixTracks.plist"));
        c.setClock([this] { return clock; });
        c.awakeFromNib();
    }

    // One accepted fix `seconds` after kT0, as the GPS input hands it on.
    void fix(qint64 seconds, QPointF position = QPointF(-122.0, 47.0))
    {
        clock = kT0.addSecs(seconds);
        c.plotPosition(position);
        if (c.trackCapture())
            c.createTrackFromGPS(clock, position, 90.0f, 5.0f, -1000.0f, -1000.0f, 12.0f, -1000.0f, -1000.0f, -1000.0f,
                                 c.trackCaptureInterval());
    }
};

TEST_F(Capture, IntervalAndRecordNextFix)
{
    c.setTrackCaptureSwitch(true);
    c.setTrackCaptureInterval(60);
    EXPECT_TRUE(c.trackIntervalMenuItem(3)->isChecked());
    for (qint64 s = 0; s <= 120; ++s)
        fix(s);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.track(1)->date(), kT0.addSecs(60));
    EXPECT_EQ(list.track(1)->name(), QString::number(kT0.addSecs(60).toSecsSinceEpoch()));
    EXPECT_EQ(list.track(1)->depth(), 12.0f);
    EXPECT_FALSE(c.cumulativeTimeField()->text().isEmpty()) << "the figures follow each added point";

    // Capture off: the record-next-fix button takes exactly the next fix, 1 s after the last.
    c.setTrackCaptureSwitch(false);
    fix(121);
    EXPECT_EQ(list.count(), 3);
    ASSERT_TRUE(c.trackNewButton()->isEnabled());
    c.trackNewButton()->click();
    fix(122);
    fix(123);
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.lastTrack()->date(), kT0.addSecs(122));

    // The name drops the fraction of a second.
    const auto p = c.createTrackFromGPS(kT0.addMSecs(200700), QPointF(-122, 47), -1000, -1000, -1000, -1000, -1000,
                                        -1000, -1000, -1000, 0);
    EXPECT_EQ(p->name(), QString::number(kT0.toSecsSinceEpoch() + 200));

    // A name an import already took (it counts up from its own second) moves the fix's name on.
    auto imported = Track::track();
    imported->set(kT0.addSecs(-3600), QString::number(kT0.toSecsSinceEpoch() + 300), QPointF(-122, 46), -1000, -1000,
                  -1000, -1000, -1000, -1000, -1000, -1000, Qt::black);
    ASSERT_TRUE(list.add(imported, 0));
    const auto moved = c.createTrackFromGPS(kT0.addSecs(300), QPointF(-122, 47), -1000, -1000, -1000, -1000, -1000,
                                            -1000, -1000, -1000, 0);
    EXPECT_EQ(moved->name(), QString::number(kT0.toSecsSinceEpoch() + 301));
    EXPECT_EQ(moved->date(), kT0.addSecs(300));

    // A lost position disables the button.
    c.plotPosition(QPointF(kNoPosition, kNoPosition));
    EXPECT_FALSE(c.trackNewButton()->isEnabled());
}

TEST_F(Capture, OneSecondIntervalRefreshesTheFiguresEveryFiveSeconds)
{
    c.setTrackCaptureSwitch(true);
    c.setTrackCaptureInterval(1);
    QStringList seen;
    for (qint64 s = 0; s <= 10; ++s) {
        fix(s, QPointF(-122.0, 47.0 + double(s) / 60.0));
        seen << c.cumulativeDistanceField()->text();
    }
    EXPECT_EQ(list.count(), 11);
    // Refreshed at 0 (one point: empty), 5 and 10 only.
    for (int s : {1, 2, 3, 4})
        EXPECT_EQ(seen[s], seen[0]) << s;
    EXPECT_NE(seen[5], seen[4]);
    for (int s : {6, 7, 8, 9})
        EXPECT_EQ(seen[s], seen[5]) << s;
    EXPECT_NE(seen[10], seen[9]);
}

TEST_F(Capture, SavesWhenTheLastSaveIsSixHundredSecondsOldAndStopsWhenItFails)
{
    c.setTrackCaptureSwitch(true);
    c.setTrackCaptureInterval(15);
    const QDateTime saved = list.lastSaveDate();
    clock = saved;
    fix(0);
    c.createTrackFromGPS(saved.addSecs(599), QPointF(-122, 47), -1000, -1000, -1000, -1000, -1000, -1000, -1000, -1000, 15);
    clock = saved.addSecs(599);
    c.createTrackFromGPS(clock, QPointF(-122, 47), -1000, -1000, -1000, -1000, -1000, -1000, -1000, -1000, 15);
    EXPECT_EQ(writes, 0);
    clock = saved.addSecs(600);
    // A refused point (within the interval) still triggers the save.
    c.createTrackFromGPS(clock, QPointF(-122, 47), -1000, -1000, -1000, -1000, -1000, -1000, -1000, -1000, 15);
    list.finishSaves();
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(QFile::exists(Paths::libraryDir() + QStringLiteral("/Preferences/MarlixTracks.plist")));
    EXPECT_TRUE(c.trackCaptureSwitch());

    writeFails = true;
    QStringList texts;
    test::ModalAnswerer answerer(answer(QMessageBox::AcceptRole, &texts));
    clock = list.lastSaveDate().addSecs(600);
    c.createTrackFromGPS(clock, QPointF(-122, 47), -1000, -1000, -1000, -1000, -1000, -1000, -1000, -1000, 15);
    list.finishSaves();
    EXPECT_EQ(writes, 2);
    // Said once, with the file under the headline.
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts.front().startsWith(Alert::localizedStringWithKey("NSFailSaveTrack"))) << texts.front().toStdString();
    EXPECT_TRUE(texts.front().contains(Paths::libraryDir() + QStringLiteral("/Preferences/MarlixTracks.plist")))
        << texts.front().toStdString();
    EXPECT_FALSE(c.trackCaptureSwitch());
    EXPECT_GT(list.count(), 0) << "the points stay in the list";
}

TEST_F(Capture, CumulativeFiguresOverSelectionAndSegments)
{
    // 1 NM north in 30 minutes.
    list.add(Track::track(), 0);
    list.firstTrack()->set(kT0, "a", QPointF(-122.0, 47.0), -1000, -1000, -1000, -1000, -1000, -1000, -1000, -1000, Qt::black);
    auto b = Track::track();
    b->set(kT0.addSecs(1800), "b", QPointF(-122.0, 47.0 + 1.0 / 60.0), -1000, -1000, -1000, -1000, -1000, -1000, -1000,
           -1000, Qt::black);
    list.add(b, 0);
    list.setStartTrackInterval(3600);
    list.reloadData();
    c.updateCumulative();
    EXPECT_EQ(c.cumulativeDistanceField()->text(), "1.00 NM");
    EXPECT_EQ(c.cumulativeTimeField()->text(), "0:30");
    EXPECT_EQ(c.cumulativeAverageField()->text().left(3), "2.0");

    // A third point of a new segment (another colour) adds neither distance nor time.
    auto d = Track::track();
    d->set(kT0.addSecs(3600), "d", QPointF(-121.0, 47.0), -1000, -1000, -1000, -1000, -1000, -1000, -1000, -1000, Qt::red);
    list.add(d, 0);
    list.reloadData();
    c.trackTableView()->selectAll();
    EXPECT_EQ(c.cumulativeDistanceField()->text(), "1.00 NM");
    EXPECT_EQ(c.cumulativeTimeField()->text(), "0:30");

    // One selected point sums the whole list; nothing summed leaves the fields empty.
    c.trackTableView()->selectRow(2);
    EXPECT_EQ(c.cumulativeDistanceField()->text(), "1.00 NM");
    list.removeAll();
    c.updateCumulative();
    EXPECT_EQ(c.cumulativeDistanceField()->text(), "");
    EXPECT_EQ(c.cumulativeAverageField()->text(), "");
}

TEST_F(Capture, CumulativeDistanceOverAGpxTrackAgreesWithGeodSolve)
{
    const QString gpx = test::dataPath("gpx/sand_point1.gpx");
    const ProcessResult listed =
        Process::run(QStringLiteral("gpsbabel"), {"-t", "-i", "gpx", "-f", gpx, "-o", "unicsv", "-F", "-"});
    if (peerMissing(listed, "gpsbabel"))
        GTEST_SKIP() << "gpsbabel missing";
    ASSERT_EQ(listed.exitCode, 0);
    const QStringList lines = QString::fromUtf8(listed.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 2);
    const QStringList header = lines.first().split(QLatin1Char(','));
    const qsizetype latC = header.indexOf("Latitude"), lonC = header.indexOf("Longitude");
    const qsizetype dateC = header.indexOf("Date"), timeC = header.indexOf("Time");
    ASSERT_GE(latC, 0);
    ASSERT_GE(lonC, 0);
    QByteArray pairs;
    QPointF previous;
    list.setStartTrackInterval(10800);  // one segment
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(','));
        const QPointF p(f[lonC].toDouble(), f[latC].toDouble());
        // The list keeps positions as floats: the reference uses the same values.
        const QPointF stored(double(float(p.x())), double(float(p.y())));
        auto t = Track::track();
        QDateTime date = kT0.addSecs(i * 10);
        if (dateC >= 0 && timeC >= 0)
            date = QDateTime::fromString(f[dateC] + "T" + f[timeC] + "Z", Qt::ISODate);
        t->set(date, QString::number(i), p, -1000, -1000, -1000, -1000, -1000, -1000, -1000, -1000, Qt::black);
        list.ChartMarkersModel::add(t);
        if (i > 1 && stored != previous)
            pairs += QByteArray::number(previous.y(), 'g', 17) + ' ' + QByteArray::number(previous.x(), 'g', 17) + ' ' +
                     QByteArray::number(stored.y(), 'g', 17) + ' ' + QByteArray::number(stored.x(), 'g', 17) + '\n';
        previous = stored;
    }
    QTemporaryDir dir;
    QFile in(dir.filePath("pairs.txt"));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(pairs);
    in.close();
    const ProcessResult geod = Process::run(
        QStringLiteral("sh"), {"-c", "GeodSolve -i -e 6366707.02 0 < \"$1\"", "sh", in.fileName()});
    if (peerMissing(geod, "sh") || geod.exitCode == 127)
        GTEST_SKIP() << "GeodSolve missing";
    ASSERT_EQ(geod.exitCode, 0) << geod.errorOutput.toStdString();
    double metres = 0;
    for (const QString& line : QString::fromUtf8(geod.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        metres += line.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(2).toDouble();
    const double nm = metres / (6366707.02 * M_PI / 10800.0);
    ASSERT_GT(nm, 0.1);
    list.reloadData();
    c.updateCumulative();
    const QString shown = c.cumulativeDistanceField()->text();
    ASSERT_TRUE(shown.endsWith(" NM")) << shown.toStdString();
    EXPECT_NEAR(shown.chopped(3).remove(',').toDouble(), nm, 0.006) << shown.toStdString();
}

TEST_F(Capture, SelectingTheNearestPointFromTheChart)
{
    for (int i = 0; i < 3; ++i) {
        auto t = Track::track();
        // 0.5 NM apart along the meridian.
        t->set(kT0.addSecs(i * 60), QString::number(i), QPointF(-122.0, 47.0 + i * 0.5 / 60.0), -1000, -1000, -1000,
               -1000, -1000, -1000, -1000, -1000, Qt::black);
        list.add(t, 0);
    }
    list.reloadData();
    EXPECT_EQ(c.selectPosition(QPointF(-122.0, 47.0 - 0.3 / 60.0), false), nullptr);
    EXPECT_EQ(c.selected(), nullptr);
    // Exactly between points 0 and 1: the earlier wins.
    EXPECT_EQ(c.selectPosition(QPointF(-122.0, 47.0 + 0.25 / 60.0 - 1e-6), false), list.track(0));
    EXPECT_EQ(c.selectPosition(QPointF(-122.0, 47.0 + 1.0 / 60.0 + 0.001), true), list.track(2));
    qsizetype first = -1, last = -1;
    EXPECT_EQ(c.selected(&first, &last).size(), 3u);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);
}

TEST_F(Capture, DeletingSelectedPointsAndTheWholeList)
{
    for (int i = 0; i < 5; ++i)
        c.createTrackFromGPS(kT0.addSecs(i * 60), QPointF(-122, 47 + i * 0.01), -1000, -1000, -1000, -1000, -1000, -1000,
                             -1000, -1000, 0);
    list.reloadData();
    const auto keep0 = list.track(0), keep2 = list.track(2), keep4 = list.track(4);
    QItemSelectionModel* selection = c.trackTableView()->selectionModel();
    const auto row = [&](int r) {
        return QItemSelection(list.tableModel()->index(r, 0), list.tableModel()->index(r, TracksTableModel::ColumnCount - 1));
    };
    selection->select(row(1), QItemSelectionModel::Select);
    selection->select(row(3), QItemSelectionModel::Select);
    c.trackDeleteButton()->click();
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.track(0), keep0);
    EXPECT_EQ(list.track(1), keep2);
    EXPECT_EQ(list.track(2), keep4);
    EXPECT_TRUE(list.changed());
    EXPECT_EQ(c.selected(), keep0) << "the row before the first removed one";
    EXPECT_TRUE(c.trackDeleteButton()->isEnabled());

    {
        test::ModalAnswerer keep(answer(QMessageBox::RejectRole));
        c.trackDeleteMenuItem()->trigger();
    }
    EXPECT_EQ(list.count(), 3);
    test::ModalAnswerer remove(answer(QMessageBox::AcceptRole));
    c.trackDeleteMenuItem()->trigger();
    EXPECT_EQ(list.count(), 0);
    EXPECT_FALSE(c.trackDeleteButton()->isEnabled());
    EXPECT_EQ(list.tableModel()->rowCount(), 0);
}

TEST_F(Capture, ChoosingTheTrackFile)
{
    QTemporaryDir dir;
    const QString defaultPath = c.trackPath();
    // A path without a file falls back to the default.
    c.setTrackPath(dir.filePath("none.plist"));
    EXPECT_EQ(c.trackPath(), defaultPath);

    // An empty list takes the chosen file's points (its next save must not overwrite them).
    TracksModel other;
    other.add(Track::track(), 0);
    other.firstTrack()->setName("kept");
    other.firstTrack()->setPositionOnGPS(QPointF(10, 10));
    const QString existing = dir.filePath("existing.plist");
    ASSERT_TRUE(other.save(existing));
    QString chosen = existing;
    TrackController::Panels panels;
    panels.save = [&chosen](const QString&, const QString&, const QString&, const QString&, const QString& ext) {
        EXPECT_EQ(ext, "plist");
        return chosen;
    };
    c.setPanels(panels);
    c.setTrackCaptureSwitch(true);
    c.trackPropertyListMenuItem()->trigger();
    EXPECT_EQ(c.trackPath(), existing);
    ASSERT_TRUE(test::spinUntil([&] { return !list.reading(); }));
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.firstTrack()->name(), "kept");
    EXPECT_TRUE(c.trackCaptureSwitch());

    // With points, the file moves to the new path.
    chosen = dir.filePath("moved.plist");
    c.onTrackPropertyList();
    EXPECT_EQ(c.trackPath(), chosen);
    EXPECT_TRUE(QFile::exists(chosen));
    EXPECT_FALSE(QFile::exists(existing));

    // With points but no file yet (as when the move cannot take it), the list is written there
    // off the main thread; the path follows once it is written.
    QFile::remove(chosen);
    chosen = dir.filePath("fresh.plist");
    c.onTrackPropertyList();
    EXPECT_FALSE(c.trackCaptureSwitch()) << "capture waits for the file";
    ASSERT_TRUE(test::spinUntil([&] { return c.trackPath() == chosen; }));
    EXPECT_TRUE(c.trackCaptureSwitch());
    TracksModel check;
    ASSERT_TRUE(check.load(chosen));
    EXPECT_EQ(check.firstTrack()->name(), "kept");
}

// The list written to a chosen file off the main thread: a write that fails leaves the path and
// keeps capture off with the user told; a quit or an import's save while it is written finds
// the path moved and the file holding every point.
TEST_F(Capture, ATrackFileWrittenOffTheMainThreadLosesNothing)
{
    QTemporaryDir dir;
    QString chosen;
    TrackController::Panels panels;
    panels.save = [&chosen](const QString&, const QString&, const QString&, const QString&, const QString&) {
        return chosen;
    };
    c.setPanels(panels);
    c.setTrackCaptureSwitch(true);
    fix(0);
    fix(60);
    ASSERT_EQ(list.count(), 2);
    const QString start = c.trackPath();
    ASSERT_FALSE(QFile::exists(start)) << "no file to move: the list is written";

    writeFails = true;
    QStringList texts;
    {
        test::ModalAnswerer answerer(answer(QMessageBox::AcceptRole, &texts));
        chosen = dir.filePath("failed.plist");
        c.onTrackPropertyList();
        EXPECT_FALSE(c.validateMenuItem(c.trackPropertyListMenuItem())) << "one placement at a time";
        list.finishSaves();
    }
    EXPECT_EQ(texts, QStringList{Alert::localizedStringWithKey("NSFailToSetTrackFile")});
    EXPECT_EQ(c.trackPath(), start);
    EXPECT_FALSE(c.trackCaptureSwitch());
    EXPECT_TRUE(list.changed()) << "still to be saved to its own file";
    writeFails = false;

    // A quit while the list is written.
    c.setTrackCaptureSwitch(true);
    chosen = dir.filePath("chosen.plist");
    c.onTrackPropertyList();
    ASSERT_TRUE(list.saving()) << "the write runs on the save queue";
    c.saveSettings();
    EXPECT_EQ(c.trackPath(), chosen);
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("trackPath")), chosen);
    EXPECT_TRUE(OldSettings::boolItem(QStringLiteral("trackCapture"), false)) << "capture came back on";
    EXPECT_FALSE(list.changed());
    TracksModel check;
    ASSERT_TRUE(check.load(chosen));
    EXPECT_EQ(check.count(), 2);
    const QString mainThread = dir.filePath("main-thread.plist");
    ASSERT_TRUE(list.save(mainThread));
    QFile written(chosen), saved(mainThread);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly) && saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), saved.readAll()) << "the bytes a save on the main thread writes";
}

// An import while the shared list is written to a chosen file (its save then goes there too):
// at quit the chosen file holds the imported point, and the settings name that file.
TEST(TrackWindowImport, AnImportWhileTheListIsWrittenToAChosenFileGoesWithIt)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("t.csv");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("2023-11-14 20:00:00 +0000,47.100000,-122.100000,,,,,,,,imported\n");
    }
    TracksModel* tracks = TracksModel::tracks();
    TrackController c(tracks);
    c.awakeFromNib();
    tracks->finishReading();
    tracks->ChartMarkersModel::removeAll();
    for (int i = 0; i < 2; ++i) {
        auto t = Track::track();
        const QDateTime at = kT0.addSecs(i * 60);
        t->set(at, QString::number(at.toSecsSinceEpoch()), QPointF(-122.0, 47.0), 1, 2, 3, 4, 5, 6, 7, 8, Qt::green);
        tracks->ChartMarkersModel::add(t);
    }
    QFile::remove(c.trackPath());  // nothing the move could take: the list is written
    const QString chosen = dir.filePath("chosen.plist");
    TrackController::Panels panels;
    panels.save = [&chosen](const QString&, const QString&, const QString&, const QString&, const QString&) {
        return chosen;
    };
    c.setPanels(panels);
    c.onTrackPropertyList();
    ASSERT_TRUE(tracks->saving());
    QStringList texts;
    test::ModalAnswerer answerer(answer(QMessageBox::AcceptRole, &texts));
    ASSERT_TRUE(c.importTracks(source));
    ASSERT_EQ(tracks->count(), 3);
    c.saveSettings();
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("trackPath")), chosen);
    EXPECT_FALSE(tracks->changed());
    TracksModel check;
    ASSERT_TRUE(check.load(chosen));
    EXPECT_EQ(check.count(), 3);
    OldSettings::removeItem(QStringLiteral("trackPath"));
    tracks->ChartMarkersModel::removeAll();
}


TEST_F(Capture, SettingsAndTheSaveAtQuit)
{
    OldSettings::setItem("trackColorRed", 1.0);
    OldSettings::setItem("trackColorBlue", 1.0);
    OldSettings::setItem("trackCaptureInterval", qint64(300));
    OldSettings::setItem("trackCapture", true);
    c.setShowTrack(false);
    c.loadSettings();
    EXPECT_EQ(c.trackColor(), QColor(0, 0, 0)) << "green missing gives black";
    EXPECT_EQ(c.trackCaptureInterval(), 300u);
    EXPECT_TRUE(c.trackIntervalMenuItem(5)->isChecked());
    EXPECT_TRUE(c.trackCaptureSwitch());
    EXPECT_TRUE(c.showTrack());

    c.setTrackColor(QColor::fromRgbF(0, 0.5, 1));
    c.trackCapture();
    c.onTrackNew();
    c.createTrackFromGPS(kT0, QPointF(-122, 47), -1000, -1000, -1000, -1000, -1000, -1000, -1000, -1000, 0);
    list.setChanged(nullptr);
    writes = 0;
    c.saveSettings();
    EXPECT_EQ(writes, 1) << "a changed list is written at quit";
    EXPECT_NEAR(OldSettings::doubleItem("trackColorGreen", -1), 0.5, 1e-4);
    EXPECT_FALSE(OldSettings::boolItem("trackVisible", true));
    EXPECT_TRUE(OldSettings::hasItem("trackDateColumnWidth"));
    c.saveSettings();
    EXPECT_EQ(writes, 1) << "an unchanged list is not";
}

TEST_F(Capture, IntervalEntriesAndMenuValidation)
{
    {
        test::ModalAnswerer cancel(answer(QMessageBox::RejectRole));
        c.trackIntervalMenuItem(0)->trigger();
    }
    EXPECT_EQ(c.trackCaptureInterval(), 60u);
    EXPECT_TRUE(c.trackIntervalMenuItem(3)->isChecked());
    EXPECT_FALSE(c.trackIntervalMenuItem(0)->isChecked());
    {
        test::ModalAnswerer ok(answer(QMessageBox::AcceptRole));
        c.trackIntervalMenuItem(0)->trigger();
    }
    EXPECT_EQ(c.trackCaptureInterval(), 1u);
    c.trackIntervalMenuItem(8)->trigger();
    EXPECT_EQ(c.trackCaptureInterval(), 3600u);

    EXPECT_FALSE(c.validateMenuItem(c.trackCaptureMenuItem())) << "no position yet";
    EXPECT_FALSE(c.validateMenuItem(c.trackExportGPXMenuItem()));
    EXPECT_FALSE(c.validateMenuItem(c.trackTransferMenuItem()));
    c.plotPosition(QPointF(-122, 47));
    list.add(Track::track(), 0);
    c.setTransferAllowed([] { return true; });
    EXPECT_TRUE(c.validateMenuItem(c.trackCaptureMenuItem()));
    EXPECT_TRUE(c.validateMenuItem(c.trackIntervalMenuItem(4)));
    EXPECT_TRUE(c.validateMenuItem(c.trackDeleteMenuItem()));
    EXPECT_TRUE(c.validateMenuItem(c.trackTransferMenuItem()));

    // The capture entry is a switch; switching it on also shows the track.
    c.setShowTrack(false);
    c.trackCaptureMenuItem()->trigger();
    EXPECT_TRUE(c.trackCaptureSwitch());
    EXPECT_TRUE(c.showTrack());
    c.trackCaptureMenuItem()->trigger();
    EXPECT_FALSE(c.trackCaptureSwitch());
    c.trackInstrumentsMenuItem()->trigger();
    EXPECT_FALSE(c.trackTableView()->isColumnHidden(TracksTableModel::Depth));

    // The colour panel: new points and the selected points take the colour.
    list.reloadData();
    c.trackTableView()->selectRow(0);
    TrackController::Panels panels;
    panels.color = [](const QColor&) { return QColor(Qt::blue); };
    c.setPanels(panels);
    c.trackColorMenuItem()->trigger();
    EXPECT_EQ(c.trackColor(), QColor(0, 0, 255));
    EXPECT_EQ(list.firstTrack()->color(), QColor(0, 0, 255));
}

TEST_F(Capture, ExportAndImportAnswerByExtension)
{
    QTemporaryDir dir;
    EXPECT_FALSE(c.exportTracks(dir.filePath("t.txt")));
    QFile f(dir.filePath("t.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("garbage\n");
    f.close();
    EXPECT_FALSE(c.importTracks(f.fileName()));
    EXPECT_FALSE(list.changed());
}

// A CSV track file through the window's Import item (read and made into points on its thread,
// added by date on the main thread) ends as the same file imported there: points of dates the
// list holds replace them, a date twice in the file once, a line without a position skipped.
// With the colour changed while the file is read, the points take the new one.
TEST(TrackWindowImport, ACsvFileThroughTheImportItemEndsAsOneImportedHere)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("t.csv");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("2023-11-14 22:14:20 +0000,47.500000,-122.250000,005,6.2,007,,,,,replaces\n"
                "2023-11-14 22:20:00 +0000,47.600000,-122.350000,010,5.0,,,,,,new\n"
                "2023-11-14 22:21:00 +0000,95.000000,-122.350000,,,,,,,,no position\n"
                "2023-11-14 22:20:00 +0000,47.700000,-122.450000,,,,,,,,again\n");
    }
    TracksModel* tracks = TracksModel::tracks();
    const auto start = [&] {
        tracks->ChartMarkersModel::removeAll();
        for (int i = 0; i < 3; ++i) {
            auto t = Track::track();
            const QDateTime at = kT0.addSecs(i * 60);
            t->set(at, QString::number(at.toSecsSinceEpoch()), QPointF(-122.0, 47.0), 1, 2, 3, 4, 5, 6, 7, 8, Qt::green);
            tracks->ChartMarkersModel::add(t);
        }
    };
    const QString saved = dir.filePath("saved.plist");
    const auto bytes = [&] {
        tracks->finishSaves();
        EXPECT_TRUE(tracks->save(saved));
        QFile f(saved);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (const bool recolour : {false, true}) {
        SCOPED_TRACE(recolour ? "colour changed meanwhile" : "as started");
        TrackController c(tracks);
        c.awakeFromNib();
        // The window reads the saved track list in the background as it wakes (the first pass
        // saved one): taken in before the list is set up, as at a start.
        tracks->finishReading();
        QStringList texts;
        test::ModalAnswerer answerer(answer(QMessageBox::AcceptRole, &texts));
        TrackController::Panels panels;
        panels.open = [&](const QString&, const QString&) { return source; };
        panels.color = [](const QColor&) { return QColor(Qt::red); };
        c.setPanels(panels);

        start();
        if (recolour)
            c.trackColorMenuItem()->trigger();
        ASSERT_TRUE(c.importTracks(source));
        EXPECT_EQ(tracks->count(), 4);
        const QByteArray here = bytes();

        c.setTrackColor(Qt::black);
        start();
        c.trackImportMenuItem()->trigger();
        if (recolour)
            c.trackColorMenuItem()->trigger();
        ASSERT_TRUE(test::spinUntil([&] { return !texts.isEmpty(); }));
        // The line without a position is named: the import took in the rest.
        EXPECT_EQ(texts, QStringList{Bundle::localizedString("NSImportIncomplete")});
        EXPECT_EQ(bytes(), here);
    }
    tracks->finishSaves();
    tracks->ChartMarkersModel::removeAll();
    QFile::remove(Paths::libraryDir() + QStringLiteral("/Preferences/MarlixTracks.plist"));
}

// A recorded log played through the GPS handlers with capture on at 1 s: one point per fix,
// at the position of that fix.
TEST(TrackCaptureFromLog, OnePointPerFixAtTheLogsPositions)
{
    QFile file(test::dataPath("nmea/gofree-merrimac.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TracksModel list;
    TrackController track(&list);
    QDateTime clock = kT0;
    track.setClock([&clock] { return clock; });
    track.setTrackCaptureSwitch(true);
    track.setTrackCaptureInterval(1);
    std::vector<QPointF> fixes;
    GPSController gps;
    GPSLinks links;
    links.trackPlotPosition = [&](QPointF p) {
        track.plotPosition(p);
        fixes.push_back(p);
    };
    links.trackCapture = [&] { return track.trackCapture(); };
    links.trackCaptureInterval = [&] { return double(track.trackCaptureInterval()); };
    links.createTrackFromGPS = [&](const GPSLinks::TrackPoint& p) {
        // The stepped clock: every fix one second after the last.
        clock = clock.addSecs(1);
        track.createTrackFromGPS(clock, p.position, p.cog, p.sog, p.heading, p.speed, p.depth, p.temperature,
                                 p.windAngle, p.windSpeed, unsigned(p.interval));
    };
    gps.setLinks(std::move(links));
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('$'))
            gps.setRawSentenceFromTCPIP(std::string(line.constData()) + "\r\n");
    }
    ASSERT_GT(fixes.size(), 10u);
    ASSERT_EQ(list.count(), qsizetype(fixes.size()));
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        EXPECT_EQ(list.track(qsizetype(i))->longitude(), float(fixes[i].x())) << i;
        EXPECT_EQ(list.track(qsizetype(i))->latitude(), float(fixes[i].y())) << i;
    }
    // The log's first fix: $GPGGA,195719,5310.8115,N,00525.7025,E,...
    EXPECT_NEAR(list.firstTrack()->latitude(), 53.0 + 10.8115 / 60.0, 1e-5);
    EXPECT_NEAR(list.firstTrack()->longitude(), 5.0 + 25.7025 / 60.0, 1e-5);
}

TEST(TrackWindow, OpensOffscreenFromItsMenuAndEditsANote)
{
    TracksModel list;
    TrackController c(&list);
    c.awakeFromNib();
    c.createTrackFromGPS(kT0, QPointF(-122, 47), -1000, -1000, -1000, -1000, -1000, -1000, -1000, -1000, 0);
    c.trackOpenMenuItem()->trigger();
    ASSERT_TRUE(c.trackWindow()->isVisible());
    EXPECT_EQ(c.trackTableView()->model()->rowCount(), 1);
    QTableView* table = c.trackTableView();
    const QModelIndex note = table->model()->index(0, TracksTableModel::Description);
    table->setCurrentIndex(note);
    table->edit(note);
    EXPECT_TRUE(list.editing());
    auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(note));
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "anchor");
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits and closes the editor from the event loop.
    EXPECT_TRUE(test::spinUntil([&list] { return !list.editing(); }));
    EXPECT_EQ(list.firstTrack()->description(), "anchor");
    EXPECT_TRUE(c.trackWindow()->isWindowModified());
    c.trackWindow()->close();
}

} // namespace
} // namespace marlix::track_controller_test

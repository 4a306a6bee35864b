// The AIS input's radar and GPS handlers over hand-made sentences (no shared log holds TTM,
// TLL, RSD or RMC on an AIS stream, and no peer prints them), with a fake clock for the ageing;
// the copies from the GPS and instruments inputs; the proximity alarm and the drawing filter.

#include "AISInputTestSupport.h"

#include "core/NavMath.h"
#include "core/UnitsModel.h"
#include "navinput/RadarFields.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QMessageBox>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

// Its own namespace: a unity batch puts this file beside others with helpers of the same names.
namespace ais_input_handlers_test {

using namespace marlix;
using namespace marlix::test;

namespace {

const QPointF kOwn(-70.0, 42.0);

float bearingTo(const AISPosition& p)
{
    return NavMath::bearingFromPoint(NavPoint { kOwn.x(), kOwn.y() }, p.positionOnGPS());
}

float distanceTo(const AISPosition& p)
{
    return NavMath::distanceFromPoint(NavPoint { kOwn.x(), kOwn.y() }, p.positionOnGPS());
}

// The rig with AIS input present (from the GPS port), an own fix and an own course.
struct Underway : AISRig {
    Underway(float cog = 355.0f)
    {
        takeFromGPS();
        controller.setCog(cog);
        controller.setSog(6.0f);
        controller.plotPosition(kOwn);
    }
};

TEST(AISRadar, TrackedTargetRelativeBearingAndUnits)
{
    Underway rig;
    rig.receive("$RATTM,01,1.0,10.0,R,5.0,20.0,R,,,N,,T,,A");
    AISPosition* t = rig.target(-1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name(), "RADAR01");
    EXPECT_NEAR(bearingTo(*t), 5.0f, 0.05f); // half a metre at a mile, in single precision
    EXPECT_NEAR(distanceTo(*t), 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(t->sog(), 5.0f);
    EXPECT_NEAR(t->cog(), 15.0f, 1e-4f); // a relative course is made true too

    // Kilometres and km/h, empty course.
    rig.receive("$RATTM,02,1.852,90.0,T,18.52,,T,,,K,,T,,A");
    t = rig.target(-2);
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(distanceTo(*t), 1.0f, 1e-3f);
    EXPECT_NEAR(bearingTo(*t), 90.0f, 0.01f);
    EXPECT_NEAR(t->sog(), 10.0f, 1e-4f);
    EXPECT_EQ(t->cog(), AISController::kMissing);

    // Statute miles.
    rig.receive("$RATTM,03,1.0,180.0,T,,,T,,,S,,T,,A");
    t = rig.target(-3);
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(distanceTo(*t), 0.868976f, 1e-3f);
    EXPECT_EQ(t->sog(), AISController::kMissing);
}

TEST(AISRadar, NothingWithoutTheOwnPositionOrCourse)
{
    AISRig rig;
    rig.takeFromGPS();
    rig.receive("$RATTM,01,1.0,10.0,T,5.0,20.0,T,,,N,,T,,A");
    rig.receive("$RARSD,0,0,0,0,0,0,0,0,2.0,45.0,12,N,N,H");
    EXPECT_EQ(AISModel::ais()->count(), 0u);

    // A relative bearing with the own course unknown lands nowhere.
    rig.controller.plotPosition(kOwn);
    rig.receive("$RATTM,01,1.0,10.0,R,5.0,20.0,T,,,N,,T,,A");
    EXPECT_EQ(AISModel::ais()->count(), 0u);
    // A garbage distance is no distance, not 0.
    rig.receive("$RATTM,01,x,10.0,T,5.0,20.0,T,,,N,,T,,A");
    EXPECT_EQ(AISModel::ais()->count(), 0u);
}

TEST(AISRadar, TargetKeysKeepClearOfVesselsCursorAndGPS)
{
    struct Case {
        const char* number;
        std::int32_t key;
        const char* name;
    };
    const Case cases[] = {
        { "00", -1000, "RADAR00" },
        { "07", -7, "RADAR07" },
        { "99", -99, "RADAR99" },
        { "200", -1200, "RADAR200" },
        { "201", -1201, "RADAR201" },
        { "999", -999, "RADAR999" },
    };
    Underway rig;
    for (const Case& c : cases) {
        rig.receive(std::string("$RATTM,") + c.number + ",1.0,10.0,T,5.0,20.0,T,,,N,,T,,A");
        const AISPosition* t = rig.target(c.key);
        ASSERT_NE(t, nullptr) << c.number;
        EXPECT_EQ(t->name(), c.name);
        EXPECT_TRUE(t->radarTarget()) << c.number;
    }
    rig.receive("$RATTM,1000,1.0,10.0,T,5.0,20.0,T,,,N,,T,,A");
    EXPECT_EQ(AISModel::ais()->count(), std::size(cases));
    EXPECT_EQ(rig.target(0), nullptr);
    EXPECT_EQ(rig.target(AISPosition::kCursorMMSI), nullptr);
    EXPECT_EQ(rig.target(AISPosition::kGpsMMSI), nullptr);
}

TEST(AISRadar, StatusDatesAndAgeing)
{
    Underway rig;
    // Three lost targets go in one ageing pass (each removal re-sorts the table).
    for (const char* n : { "11", "12", "13" })
        rig.receive(std::string("$RATTM,") + n + ",1.0,10.0,T,5.0,20.0,T,,,N,,L,,A");
    rig.receive("$RATTM,14,1.0,10.0,T,5.0,20.0,T,,,N,,T,,A");
    rig.advance(100);
    rig.receive("$RATTM,14,1.1,10.0,T,5.0,20.0,T,,,N,,,,A"); // no status: the date stays
    EXPECT_EQ(rig.target(-14)->date(), rig.now.addSecs(-100));
    rig.receive("$RATTM,15,1.0,10.0,T,5.0,20.0,T,,,N,,Q,,A");
    EXPECT_EQ(rig.target(-15)->date(), rig.now);

    rig.controller.aisPositionTimer();
    EXPECT_EQ(rig.target(-11), nullptr);
    EXPECT_EQ(rig.target(-12), nullptr);
    EXPECT_EQ(rig.target(-13), nullptr);
    EXPECT_NE(rig.target(-14), nullptr);
    EXPECT_NE(rig.target(-15), nullptr);

    // Radar targets go after 300 s without a report; an AIS vessel only turns gray, and goes
    // at 900 s.
    rig.controller.setRawSentenceFromGPS("!AIVDM,1,1,,B,13aGua?P00PHfERNFruh0?vN289E,0*35\r\n");
    ASSERT_NE(rig.target(244710820), nullptr);
    rig.advance(299);
    rig.controller.aisPositionTimer();
    EXPECT_EQ(rig.target(-14), nullptr); // last report 399 s back
    EXPECT_NE(rig.target(-15), nullptr); // 299 s
    rig.advance(1);
    rig.controller.aisPositionTimer();
    EXPECT_EQ(rig.target(-15), nullptr);
    ASSERT_NE(rig.target(244710820), nullptr);
    EXPECT_TRUE(rig.target(244710820)->timedOut());
    rig.advance(599);
    rig.controller.aisPositionTimer();
    ASSERT_NE(rig.target(244710820), nullptr);
    rig.advance(1);
    rig.controller.aisPositionTimer();
    EXPECT_EQ(rig.target(244710820), nullptr);
}

TEST(AISRadar, OneRadarWaypointFromTargetPositions)
{
    AISRig rig; // TLL needs no own fix
    rig.takeFromGPS();
    rig.receive("$RATLL,01,4200.00,N,07000.00,W,TGT1,120000,T,");
    rig.receive("$RATLL,02,4130.00,N,06930.00,W,TGT2,120001,T,");
    rig.receive("$RATLL,03,4100.00,N,06900.00,W,TGT3,120002,L,"); // not tracked: ignored
    rig.receive("$RATLL,04,,N,06900.00,W,TGT4,120002,T,");        // half a position
    rig.receive("$RATLL,05,9000.00,N,06900.00,W,TGT5,120002,T,"); // the pole: out of range
    ASSERT_EQ(rig.waypoints.size(), 2u);
    EXPECT_EQ(rig.waypoints.back().first, "RADAR");
    EXPECT_NEAR(rig.waypoints.back().second.x(), -69.5, 1e-4);
    EXPECT_NEAR(rig.waypoints.back().second.y(), 41.5, 1e-4);
    EXPECT_EQ(AISModel::ais()->count(), 0u);
}

TEST(AISRadar, CursorAndGPSTarget)
{
    Underway rig;
    rig.receive("$RARSD,0,0,0,0,0,0,0,0,2.0,45.0,12,N,N,H");
    AISPosition* cursor = rig.target(AISPosition::kCursorMMSI);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->name(), "CURSOR");
    EXPECT_NEAR(bearingTo(*cursor), 45.0f, 0.01f);
    EXPECT_NEAR(distanceTo(*cursor), 2.0f, 1e-3f);

    rig.receive("$GPRMC,120000,A,4130.000,N,07030.000,W,,,010626,,,A");
    AISPosition* gps = rig.target(AISPosition::kGpsMMSI);
    ASSERT_NE(gps, nullptr);
    EXPECT_EQ(gps->name(), "GPS");
    EXPECT_NEAR(gps->longitude(), -70.5, 1e-4);
    EXPECT_NEAR(gps->latitude(), 41.5, 1e-4);
    EXPECT_EQ(gps->sog(), 0.0f); // empty fields read 0
    EXPECT_EQ(gps->cog(), 0.0f);

    rig.advance(10);
    rig.receive("$GPRMC,120010,V,4000.000,N,07000.000,W,5.0,90.0,010626,,,N");
    EXPECT_NEAR(gps->latitude(), 41.5, 1e-4);
    rig.controller.aisPositionTimer();
    ASSERT_NE(rig.target(AISPosition::kGpsMMSI), nullptr);
    rig.advance(6); // 16 s after the last valid RMC
    rig.controller.aisPositionTimer();
    EXPECT_EQ(rig.target(AISPosition::kGpsMMSI), nullptr);
    EXPECT_NE(rig.target(AISPosition::kCursorMMSI), nullptr);
}

TEST(AISRadar, ClosingTheConnectionEmptiesTheTableALostFixKeepsIt)
{
    Underway rig;
    rig.receive("$RATTM,01,1.0,10.0,T,5.0,20.0,T,,,N,,T,,A");
    const float before = rig.target(-1)->distanceFromPosition();
    rig.controller.plotPosition(noPosition<QPointF>());
    ASSERT_EQ(AISModel::ais()->count(), 1u);
    EXPECT_EQ(rig.target(-1)->distanceFromPosition(), before);
    rig.controller.connectionClosed();
    EXPECT_EQ(AISModel::ais()->count(), 0u);
    EXPECT_FALSE(isKnown(rig.controller.positionOnGPS()));
}

TEST(AISInput, RoadOfALine)
{
    AISRig rig;
    const std::string vdm = "!AIVDM,1,1,,B,13aGua?P00PHfERNFruh0?vN289E,0*35\r\n";
    const std::string rmc = NMEA::withChecksum("$GPRMC,120000,A,4130.000,N,07030.000,W,,,010626,,,A");
    const std::string ttm = NMEA::withChecksum("$RATTM,01,1.0,10.0,T,5.0,20.0,T,,,N,,T,,A");

    // GPS box off: radar sentences only.
    EXPECT_FALSE(rig.controller.takesFromGPS(vdm));
    EXPECT_TRUE(rig.controller.takesFromGPS(ttm));
    EXPECT_FALSE(rig.controller.takesFromGPS(rmc));
    rig.controller.setRawSentenceFromGPS(vdm);
    EXPECT_EQ(AISModel::ais()->count(), 0u);
    // GPS box on: everything but RMC.
    rig.takeFromGPS();
    EXPECT_TRUE(rig.controller.takesFromGPS(vdm));
    EXPECT_FALSE(rig.controller.takesFromGPS(rmc));
    EXPECT_FALSE(rig.controller.takesFromGPS("$GP"));

    // The checksum must be there and right; proprietary sentences never reach the table.
    rig.controller.setRawSentence("!AIVDM,1,1,,B,13aGua?P00PHfERNFruh0?vN289E,0\r\n");
    rig.controller.setRawSentence("!AIVDM,1,1,,B,13aGua?P00PHfERNFruh0?vN289E,0*36\r\n");
    EXPECT_EQ(AISModel::ais()->count(), 0u);
    rig.controller.setRawSentence(vdm);
    EXPECT_EQ(AISModel::ais()->count(), 1u);
}

TEST(AISInput, SharedInstrumentsCopyCountsALineOnce)
{
    AISRig rig;
    rig.takeFromGPS();
    rig.settings.useInstrumentsPortButton()->setChecked(true);
    AISMonitorController* monitor = rig.controller.aisMonitorController();
    monitor->onAISMonitorStart();
    const auto processed = [monitor] { return monitor->monitorTextView()->toPlainText().count(QLatin1Char('\n')); };
    const std::string vdm = "!AIVDM,1,1,,B,13aGua?P00PHfERNFruh0?vN289E,0*35\r\n";
    // The GPS input hands the line to both; the instruments hand their copy on.
    rig.controller.setRawSentenceFromGPS(vdm);
    rig.controller.setRawSentenceFromInstruments(vdm, true);
    EXPECT_EQ(processed(), 1);
    const QDateTime first = rig.target(244710820)->date();
    // A line of the instruments' own port is taken.
    rig.advance(5);
    rig.controller.setRawSentenceFromInstruments(vdm, false);
    EXPECT_EQ(rig.target(244710820)->date(), first.addSecs(5));
    EXPECT_EQ(processed(), 2);
    // The GPS box off: the instruments' copy of a GPS line is the AIS input's only one.
    rig.takeFromGPS(false);
    AISModel::ais()->removeAll();
    rig.controller.setRawSentenceFromGPS(vdm);
    EXPECT_EQ(AISModel::ais()->count(), 0u);
    rig.controller.setRawSentenceFromInstruments(vdm, true);
    EXPECT_EQ(AISModel::ais()->count(), 1u);
    // RMC is never taken from the instruments.
    rig.controller.setRawSentenceFromInstruments(
        NMEA::withChecksum("$GPRMC,120000,A,4130.000,N,07030.000,W,,,010626,,,A"), false);
    EXPECT_EQ(rig.target(AISPosition::kGpsMMSI), nullptr);
}

TEST(AISInput, ProximityAlarmNamesTheNearestOncePerArming)
{
    ModalAnswerer answerer([](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            box->accept();
    });
    Underway rig;
    rig.prefs.proximity = 0.5f;
    rig.prefs.audible = true;
    rig.prefs.visible = true;
    rig.receive("$RATTM,03,0.4,0.0,T,5.0,20.0,T,,,N,,T,,A");
    rig.receive("$RATTM,04,0.3,90.0,T,5.0,20.0,T,,,N,,T,,A");
    rig.receive("$RATTM,05,0.8,90.0,T,5.0,20.0,T,,,N,,T,,A");
    rig.receive("$RARSD,0,0,0,0,0,0,0,0,0.1,45.0,12,N,N,H"); // the cursor never counts
    rig.receive("$GPRMC,120000,A,4200.000,N,07000.000,W,,,010626,,,A"); // nor the GPS target

    rig.controller.aisProximityAlarmMenuItem()->setChecked(true);
    rig.controller.plotPosition(kOwn);
    EXPECT_FALSE(rig.controller.proximityAlarm());
    EXPECT_EQ(rig.beeps, 1);
    auto* sheet = rig.controller.window()->findChild<QMessageBox*>(QStringLiteral("aisProximitySheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->informativeText(), "RADAR04");
    sheet->accept();

    rig.controller.plotPosition(kOwn);
    EXPECT_EQ(rig.beeps, 1);
    rig.controller.aisProximityAlarmMenuItem()->setChecked(true);
    rig.controller.plotPosition(kOwn);
    EXPECT_EQ(rig.beeps, 2);
}

TEST(AISInput, DrawingFilter)
{
    Underway rig;
    rig.receive("$RATTM,01,1.0,10.0,T,5.0,20.0,T,,,N,,T,,A"); // underway
    rig.receive("$RATTM,02,1.0,10.0,T,0.0,20.0,T,,,N,,T,,A"); // stationary
    rig.receive("$RARSD,0,0,0,0,0,0,0,0,2.0,45.0,12,N,N,H");
    rig.receive("$GPRMC,120000,A,4130.000,N,07030.000,W,,,010626,,,A");
    rig.controller.onAISConnect(); // turns the four display items on
    const auto shown = [&](std::int32_t key) { return rig.controller.showPosition(*rig.target(key)); };
    EXPECT_TRUE(shown(-1));
    EXPECT_TRUE(shown(-2));

    rig.controller.onAISShow(rig.controller.aisShowUnderwayMenuItem());
    EXPECT_FALSE(shown(-1));
    EXPECT_TRUE(shown(-2));
    rig.controller.onAISShow(rig.controller.aisShowStationaryMenuItem());
    EXPECT_FALSE(shown(-2));
    EXPECT_TRUE(shown(AISPosition::kCursorMMSI));
    EXPECT_TRUE(shown(AISPosition::kGpsMMSI));

    // The table's show flag wins over everything; class B follows its own item.
    rig.controller.hidePosition(rig.target(AISPosition::kCursorMMSI));
    EXPECT_FALSE(shown(AISPosition::kCursorMMSI));
    rig.controller.onAISShow(rig.controller.aisShowStationaryMenuItem());
    rig.target(-2)->setEquipmentClass(2);
    EXPECT_TRUE(shown(-2));
    rig.controller.onAISShow(rig.controller.aisShowClassBMenuItem());
    EXPECT_FALSE(shown(-2));
    rig.controller.window()->close();
}

TEST(AISInput, ReloadsCoalesceIntoOneIdlePass)
{
    AISRig rig;
    rig.controller.awakeFromNib();
    rig.controller.stopReader();
    rig.takeFromGPS();
    rig.controller.plotPosition(kOwn);
    rig.controller.setCog(0.0f);
    int reloads = 0;
    QObject scope; // the shared table outlives this test
    QObject::connect(AISModel::ais(), &QAbstractItemModel::dataChanged, &scope, [&] { ++reloads; });
    for (int i = 1; i <= 5; ++i)
        rig.receive("$RATTM,0" + std::to_string(i) + ",1.0,10.0,T,5.0,20.0,T,,,N,,T,,A");
    EXPECT_FALSE(AISModel::ais()->dataReloaded());
    const int before = reloads;
    ASSERT_TRUE(spinUntil([] { return AISModel::ais()->dataReloaded(); }));
    EXPECT_EQ(reloads, before + 1); // one reload for the five reports
}

// What a table view shows: each cell as it was read when its row was last signalled (a layout
// change, an insertion or a reset repaints everything).
class ShownTable {
public:
    explicit ShownTable(const QAbstractItemModel* model) : model_(model)
    {
        QObject::connect(model, &QAbstractItemModel::dataChanged, &scope_,
            [this](const QModelIndex& from, const QModelIndex& to) {
                for (int row = from.row(); row <= to.row(); ++row)
                    for (int column = from.column(); column <= to.column(); ++column)
                        cells_[row][column] = cell(row, column);
            });
        const auto repaint = [this] { cells_ = current(); };
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &scope_, repaint);
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &scope_, repaint);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &scope_, repaint);
        QObject::connect(model, &QAbstractItemModel::modelReset, &scope_, repaint);
        cells_ = current();
    }
    // The first cell shown otherwise than the model holds it ("" when none).
    QString firstDifference() const
    {
        const std::vector<std::vector<QString>> now = current();
        if (now.size() != cells_.size())
            return QStringLiteral("%1 rows shown, %2 held").arg(cells_.size()).arg(now.size());
        for (std::size_t row = 0; row < now.size(); ++row)
            for (std::size_t column = 0; column < now[row].size(); ++column)
                if (now[row][column] != cells_[row][column])
                    return QStringLiteral("row %1 column %2 shows \"%3\", holds \"%4\"")
                        .arg(row).arg(column).arg(cells_[row][column], now[row][column]);
        return QString();
    }
    std::vector<std::vector<QString>> current() const
    {
        std::vector<std::vector<QString>> all(std::size_t(model_->rowCount()),
            std::vector<QString>(std::size_t(model_->columnCount())));
        for (int row = 0; row < model_->rowCount(); ++row)
            for (int column = 0; column < model_->columnCount(); ++column)
                all[row][column] = cell(row, column);
        return all;
    }

private:
    QString cell(int row, int column) const
    {
        const QModelIndex index = model_->index(row, column);
        return index.data(Qt::DisplayRole).toString() + u'|' + index.data(Qt::ForegroundRole).value<QColor>().name()
            + u'|' + QString::number(index.data(Qt::FontRole).value<QFont>().bold()) + u'|'
            + QString::number(index.data(Qt::CheckStateRole).toInt());
    }

    const QAbstractItemModel* model_;
    QObject scope_;
    std::vector<std::vector<QString>> cells_;
};

// A recorded stream with the clock running, own fixes and a change of units on the way: after
// every idle pass that an update asked for, the table shows what a reload of every row would
// show, while the reports themselves repaint no row but their own.
TEST(AISInput, ATableRefreshedByRowsShowsWhatAReloadShows)
{
    AISRig rig;
    rig.controller.awakeFromNib();
    rig.controller.stopReader();
    rig.takeFromGPS();
    QFile file(dataPath(QStringLiteral("ais/nais400-merrimac.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    AISModel* model = AISModel::ais();
    ShownTable table(model);
    int wholeTable = 0, passes = 0, fixesOnTheStream = 0;
    QObject scope;
    QObject::connect(model, &QAbstractItemModel::dataChanged, &scope, [&](const QModelIndex& from, const QModelIndex& to) {
        if (from.row() != to.row())
            ++wholeTable;
    });
    UnitsModel* units = UnitsModel::units();
    const std::uint32_t distanceUnits = units->surfaceDistanceUnits();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        rig.advance(2); // a target silent for 150 lines times out
        if (i == 300 || i == 500)
            rig.controller.plotPosition(QPointF(-71.05, 42.35));
        if (i == 400)
            units->setSurfaceDistanceUnits(distanceUnits == 2 ? 1 : 2);
        fixesOnTheStream += lines[i].startsWith("$GPRMC");
        rig.controller.setRawSentence(lines[i].toStdString());
        if (model->dataReloaded())
            continue; // nothing asked for a refresh: a reload would not have run either
        rig.controller.goneIdle(); // the idle pass, here and now
        ++passes;
        ASSERT_EQ(table.firstDifference().toStdString(), "") << "after line " << i + 1;
    }
    units->setSurfaceDistanceUnits(distanceUnits);
    int timedOut = 0;
    for (const AISPosition* p : model->positionEnumerator())
        timedOut += p->timedOut();
    EXPECT_GT(model->count(), 20u);
    EXPECT_GT(timedOut, 10);
    EXPECT_GT(passes, 500);
    // A reload for each own fix, each fix on the stream (its GPS target) and the units; none for
    // a report.
    EXPECT_GT(fixesOnTheStream, 0);
    EXPECT_EQ(wholeTable, 2 + fixesOnTheStream + 1);
}

TEST(RadarFields, Reading)
{
    struct Case {
        const char* sentence;
        bool read;
    };
    const Case ttm[] = {
        { "$RATTM,01,1.0,10.0,T,,,T,,,N,,T,,A", true },
        { "$RATTM,1.5,1.0,10.0,T,,,T,,,N,,T,,A", false }, // not a whole number
        { "$RATTM,-1,1.0,10.0,T,,,T,,,N,,T,,A", false },
        { "$RATTM,01,-1.0,10.0,T,,,T,,,N,,T,,A", false },
        { "$RATTM,01,1.0,,T,,,T,,,N,,T,,A", false },
        { "$RATTM,01,1e39,10.0,T,,,T,,,N,,T,,A", false }, // not a float
        { "$RATTM,01,1.0", false },
    };
    for (const Case& c : ttm)
        EXPECT_EQ(RadarFields::ttm(c.sentence, 0.0f).has_value(), c.read) << c.sentence;
    EXPECT_EQ(RadarFields::ttm("$RATTM,01,1.0,350.0,R,,,T,,,N,,T,,A", 20.0f)->bearing, 10.0f);
    EXPECT_FALSE(RadarFields::rsd("$RARSD,0,0,0,0,0,0,0,0,,45.0,12,N,N,H").has_value());
    EXPECT_FALSE(RadarFields::rmc("$GPRMC,120000,A,4130.000,N,,W,,,010626,,,A").has_value());
    EXPECT_FALSE(RadarFields::rmc("$GPRMC,120000,A,4130.000,N,18100.000,W,,,010626,,,A").has_value());
}

} // namespace

} // namespace ais_input_handlers_test

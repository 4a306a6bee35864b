// The target table: targets, derived states, order, cells, show toggling and change notices.

#include "core/UnitsModel.h"
#include "navinput/ais/AISModel.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>
#include <QTimeZone>

#include <algorithm>

#include <gtest/gtest.h>

namespace marlix {
namespace {

// A chart view as the model sees it: an object with the invokable redraw method.
class FakeChartView : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void setNeedsDisplayForAISPosition(const marlix::AISPosition* position)
    {
        redrawn.push_back(position);
        showWhenRedrawn.push_back(position ? position->show() : true);
    }
    std::vector<const AISPosition*> redrawn;
    std::vector<bool> showWhenRedrawn;
};

class AISModelTest : public ::testing::Test {
protected:
    AISModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    std::vector<QString> namesInOrder() const
    {
        std::vector<QString> names;
        for (qint64 i = 0; i < static_cast<qint64>(model.count()); ++i)
            names.push_back(model.aisPosition(i)->name());
        return names;
    }
};

TEST_F(AISModelTest, NewTargetsAndLookUp)
{
    AISPosition* vessel = model.aisPositionWithMMSI(366123456);
    EXPECT_EQ(vessel->name(), "~366123456");
    EXPECT_EQ(model.aisPositionWithMMSI(0)->name(), "~???");
    AISPosition* radar = model.aisPositionWithMMSI(-7);
    EXPECT_EQ(radar->name(), "~???");
    radar->setName("radar07");
    EXPECT_EQ(model.aisPositionWithMMSI(-7), radar) << "the same MMSI is the same target";
    EXPECT_EQ(radar->name(), "RADAR07") << "texts are kept in upper case";
    EXPECT_EQ(model.count(), 3u);

    EXPECT_EQ(model.aisPosition(3), nullptr);
    EXPECT_EQ(model.aisPosition(-1), nullptr);
    AISPosition stranger;
    EXPECT_EQ(model.indexOfPosition(&stranger), AISModel::kNotFound);
    EXPECT_EQ(model.indexOfPosition(nullptr), AISModel::kNotFound);
    EXPECT_FALSE(model.sharedPosition(&stranger));

    // A holder of the shared pointer keeps the target alive after it leaves the table.
    std::shared_ptr<AISPosition> kept = model.sharedPosition(vessel);
    ASSERT_EQ(kept.get(), vessel);
    model.removePosition(vessel);
    EXPECT_EQ(model.count(), 2u);
    EXPECT_EQ(model.indexOfPosition(vessel), AISModel::kNotFound);
    EXPECT_EQ(kept->mmsi(), 366123456);
    model.removeAll();
    EXPECT_EQ(model.count(), 0u);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(AISPosition, DerivedStates)
{
    AISPosition p;
    EXPECT_TRUE(p.show());
    EXPECT_FALSE(p.hasPosition());
    EXPECT_FALSE(p.timedOut());

    p.setName("0123456789");
    EXPECT_EQ(p.description(), "0123456789");
    p.setName("0123456789A");
    EXPECT_EQ(p.description(), "0123456789...");
    p.setName("012345678 AB");
    EXPECT_EQ(p.description(), "012345678...");

    // Speed exactly 0.3 kn is stationary; a known speed without position too; one coordinate
    // missing is no position.
    p.setSog(0.3f);
    p.setPositionOnGPS({5.0, 53.0});
    EXPECT_TRUE(p.stationary());
    p.setSog(0.4f);
    EXPECT_TRUE(p.underway());
    p.setPositionOnGPS({kNoPosition, kNoPosition});
    EXPECT_TRUE(p.stationary());
    p.setPositionOnGPS({5.0, kNoPosition});
    EXPECT_FALSE(p.hasPosition());
    EXPECT_TRUE(p.stationary());

    // Setting the position or the reference point discards the cached chart point.
    p.setPositionOnChart({10, 20});
    EXPECT_TRUE(p.hasPositionOnChart());
    p.setPositionOnGPS({5.0, 53.0});
    EXPECT_FALSE(p.hasPositionOnChart());
    p.setPositionOnChart({10, 20});
    p.setReferencePoint({3, 4});
    EXPECT_FALSE(p.hasPositionOnChart());

    // Ages: 300 s for targets, 15 s for the GPS target, 900 s to expire.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    p.setDate(now.addSecs(-16));
    EXPECT_FALSE(p.timedOut());
    p.setMMSI(AISPosition::kGpsMMSI);
    EXPECT_TRUE(p.gps());
    EXPECT_TRUE(p.timedOut());
    p.setMMSI(366123456);
    p.markDateAsTimedOut();
    EXPECT_TRUE(p.timedOut());
    EXPECT_FALSE(p.expired());
    p.markDateAsExpired();
    EXPECT_TRUE(p.expired());
    p.markDate();
    EXPECT_FALSE(p.timedOut());

    p.setMMSI(AISPosition::kCursorMMSI);
    EXPECT_TRUE(p.cursor());
    EXPECT_FALSE(p.radarTarget());
    p.setMMSI(-3);
    EXPECT_TRUE(p.radarTarget());
}

TEST_F(AISModelTest, OrderByNameThenByDistance)
{
    const char* names[] = {"~10", "beta", "", "~9", "Alpha"};
    const float distances[] = {4.0f, -1.0f, 1.0f, 2.0f, 3.0f};
    for (int i = 0; i < 5; ++i) {
        AISPosition* p = model.aisPositionWithMMSI(100 + i);
        p->setName(names[i]);
        p->setDistanceFromPosition(distances[i]);
    }
    model.sortPositions();
    // No own position: by name, case-insensitive, digit runs by value, the empty name as "ZZ"
    // (before "~", after the letters).
    EXPECT_EQ(namesInOrder(), (std::vector<QString>{"ALPHA", "BETA", "", "~9", "~10"}));

    // A persistent index follows its target through re-sorting.
    const QPersistentModelIndex alpha = model.index(0, AISModel::NameColumn);

    // A known position within 5 s of the last sort changes nothing...
    model.plotPosition({5.0, 53.0});
    EXPECT_EQ(namesInOrder().front(), "ALPHA");
    // ... one 5 s or more after it switches to distance order; no distance goes last.
    model.setLastSortDate(QDateTime::currentDateTimeUtc().addSecs(-5));
    model.plotPosition({5.0, 53.0});
    EXPECT_EQ(namesInOrder(), (std::vector<QString>{"", "~9", "ALPHA", "~10", "BETA"}));
    EXPECT_EQ(alpha.row(), 2);
    EXPECT_EQ(alpha.data().toString(), "ALPHA");

    // Losing the fix sorts by name at once, however recent the last sort.
    model.plotPosition({kNoPosition, kNoPosition});
    EXPECT_EQ(namesInOrder().front(), "ALPHA");
    EXPECT_EQ(alpha.row(), 0);
    EXPECT_EQ(alpha.data().toString(), "ALPHA");
}

TEST_F(AISModelTest, DistancesNeedBothPositions)
{
    AISPosition* whole = model.aisPositionWithMMSI(1);
    whole->setPositionOnGPS({5.0, 53.5});
    AISPosition* half = model.aisPositionWithMMSI(2);
    half->setPositionOnGPS({5.0, kNoPosition});
    AISPosition* none = model.aisPositionWithMMSI(3);

    const NavPoint own{5.0, 53.0};
    model.updateDistances(own);
    EXPECT_NEAR(whole->distanceFromPosition(), 30.0, 1e-3);
    EXPECT_NEAR(whole->bearingFromPosition(), 0.0, 1e-3);
    for (const AISPosition* p : {half, none}) {
        EXPECT_EQ(p->distanceFromPosition(), AISPosition::kNotComputed);
        EXPECT_EQ(p->bearingFromPosition(), AISPosition::kNotComputed);
    }
    // A lost fix keeps the last figures.
    model.updateDistances({kNoPosition, kNoPosition});
    EXPECT_NEAR(whole->distanceFromPosition(), 30.0, 1e-3);

    // Cells show them only while the table has an own position and the target has one.
    const int row = static_cast<int>(model.indexOfPosition(whole));
    EXPECT_FALSE(model.index(row, AISModel::DistanceColumn).data().isValid());
    model.plotPosition(own);  // the first fix after creation is within 5 s: not stored yet
    model.setLastSortDate(QDateTime::currentDateTimeUtc().addSecs(-10));
    model.plotPosition(own);
    const int sortedRow = static_cast<int>(model.indexOfPosition(whole));
    EXPECT_EQ(model.index(sortedRow, AISModel::DistanceColumn).data().toString(), "30.00 NM");
    EXPECT_EQ(model.index(sortedRow, AISModel::BearingColumn).data(AISModel::ValueRole).toFloat(),
              whole->bearingFromPosition());
    const int halfRow = static_cast<int>(model.indexOfPosition(half));
    half->setDistanceFromPosition(12.0f);  // even a stale figure is not shown without a position
    EXPECT_FALSE(model.index(halfRow, AISModel::DistanceColumn).data().isValid());

    // The single-target update takes the provider's own position.
    model.setOwnPositionProvider([] { return NavPoint{5.0, 54.0}; });
    model.updateDistance(whole);
    EXPECT_NEAR(whole->distanceFromPosition(), 30.0, 1e-3);
    EXPECT_NEAR(whole->bearingFromPosition(), 180.0, 1e-3);
    model.updateDistance(half);
    EXPECT_EQ(half->distanceFromPosition(), AISPosition::kNotComputed);
}

TEST_F(AISModelTest, CellsShowWhatIsKnown)
{
    AISPosition* p = model.aisPositionWithMMSI(5);
    const auto cell = [&](int column, int role = Qt::DisplayRole) { return model.index(0, column).data(role); };
    for (int column : {AISModel::LengthColumn, AISModel::BeamColumn, AISModel::CogColumn, AISModel::SogColumn})
        EXPECT_FALSE(cell(column).isValid()) << column;
    p->setLength(1234);
    p->setCog(5.4f);
    p->setSog(12.3f);
    EXPECT_EQ(cell(AISModel::LengthColumn).toString(), "1,234'");
    EXPECT_EQ(cell(AISModel::CogColumn, AISModel::ValueRole).toFloat(), 5.4f);
    EXPECT_TRUE(cell(AISModel::CogColumn).toString().startsWith(QStringLiteral("005°")));
    EXPECT_EQ(cell(AISModel::SogColumn).toString(), "12.3 KTS");
    // A variation turns the course magnetic; the change is signalled.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setCompassVariation(-10.0f);
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_TRUE(cell(AISModel::CogColumn).toString().startsWith(QStringLiteral("015°")));
    EXPECT_TRUE(cell(AISModel::TimeColumn).isValid());

    // Name colours: gray when timed out, green for the own vessel.
    EXPECT_FALSE(cell(AISModel::NameColumn, Qt::ForegroundRole).isValid());
    p->setOwn(true);
    EXPECT_EQ(cell(AISModel::NameColumn, Qt::ForegroundRole).value<QColor>(), QColor(Qt::darkGreen));
    p->markDateAsTimedOut();
    EXPECT_EQ(cell(AISModel::NameColumn, Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));

    p->setMMSI(AISPosition::kCursorMMSI);
    EXPECT_FALSE(cell(AISModel::TimeColumn).isValid()) << "the cursor has no time";

    EXPECT_EQ(model.headerData(AISModel::ShowColumn, Qt::Horizontal, AISModel::ColumnIdentifierRole), "aisShow");
    EXPECT_EQ(model.headerData(AISModel::DistanceColumn, Qt::Horizontal, AISModel::ColumnWidthRole), 80);
}

TEST_F(AISModelTest, EditingShowTogglesWhateverTheValueAndRedrawsFirst)
{
    FakeChartView view;
    model.setView(&view);
    model.aisPositionWithMMSI(1);
    AISPosition* p = model.aisPositionWithMMSI(2);
    const QModelIndex show = model.index(static_cast<int>(model.indexOfPosition(p)), AISModel::ShowColumn);
    EXPECT_TRUE(model.flags(show) & Qt::ItemIsUserCheckable);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.setData(show, Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(p->show());
    EXPECT_TRUE(model.setData(show, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(p->show());
    EXPECT_EQ(show.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // The drawing is invalidated before the flag flips (so the old symbol is erased).
    ASSERT_EQ(view.redrawn.size(), 2u);
    EXPECT_EQ(view.redrawn[0], p);
    EXPECT_TRUE(view.showWhenRedrawn[0]);
    EXPECT_FALSE(view.showWhenRedrawn[1]);
    // Each edit touched that row only.
    ASSERT_EQ(changed.size(), 2);
    for (const QList<QVariant>& args : changed) {
        EXPECT_EQ(args[0].toModelIndex().row(), show.row());
        EXPECT_EQ(args[1].toModelIndex().row(), show.row());
    }
    // Other columns are not editable.
    EXPECT_FALSE(model.setData(model.index(0, AISModel::NameColumn), "X", Qt::EditRole));

    // Without a view nothing is asked; a view without the method is not called.
    QObject plain;
    model.setView(&plain);
    model.setNeedsDisplayForAISPosition(p);
    EXPECT_EQ(view.redrawn.size(), 2u);
}

// The refresh after an update repaints only the rows whose look changed without a signal of
// their own: those the clock timed out since, or every row after a change of units.
TEST_F(AISModelTest, RowRefreshSignalsOnlyWhatChangedUnseen)
{
    QDateTime now(QDate(2026, 6, 1), QTime(12, 0), QTimeZone::utc());
    AISPosition::setClock([&now] { return now; });
    AISPosition* a = model.aisPositionWithMMSI(1);
    AISPosition* b = model.aisPositionWithMMSI(2);
    model.aisPositionWithMMSI(3);
    model.reloadData();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const auto rowsSignalled = [&] {
        std::vector<int> rows;
        for (const QList<QVariant>& args : changed) {
            const int first = args[0].toModelIndex().row(), last = args[1].toModelIndex().row();
            EXPECT_EQ(args[0].toModelIndex().column(), 0);
            EXPECT_EQ(args[1].toModelIndex().column(), AISModel::ColumnCount - 1);
            for (int row = first; row <= last; ++row)
                rows.push_back(row);
        }
        changed.clear();
        return rows;
    };
    const auto rowOf = [&](const AISPosition* p) { return static_cast<int>(model.indexOfPosition(p)); };

    model.refreshRows();
    EXPECT_TRUE(rowsSignalled().empty());

    // b reports on time; a and the third time out with the clock alone.
    now = now.addSecs(AISPosition::kTimeOut - 10);
    b->markDate();
    model.positionChanged(b);
    EXPECT_EQ(rowsSignalled(), std::vector<int>{rowOf(b)});
    now = now.addSecs(20);
    model.refreshRows();
    std::vector<int> rows = rowsSignalled();
    std::sort(rows.begin(), rows.end());
    std::vector<int> expected{rowOf(a), rowOf(model.aisPositionWithMMSI(3))};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected);
    model.refreshRows();
    EXPECT_TRUE(rowsSignalled().empty());

    // a comes back with a report (its row signalled then) and times out again: signalled again.
    a->markDate();
    model.positionChanged(a);
    rowsSignalled();
    now = now.addSecs(AISPosition::kTimeOut);
    model.refreshRows();
    rows = rowsSignalled();
    EXPECT_NE(std::find(rows.begin(), rows.end(), rowOf(a)), rows.end());

    // Other units: every row, and the refresh counts as a reload.
    UnitsModel* units = UnitsModel::units();
    const std::uint32_t speed = units->boatSpeedUnits();
    units->setBoatSpeedUnits(speed == 0 ? 1 : 0);
    model.resetDataReloaded();
    model.refreshRows();
    EXPECT_EQ(rowsSignalled(), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(model.dataReloaded());
    units->setBoatSpeedUnits(speed);
    model.refreshRows();
    EXPECT_EQ(rowsSignalled().size(), 3u);
    AISPosition::setClock({});
}

} // namespace
} // namespace marlix

#include "AISModelTest.moc"

// The chart manager's outline model over the ECDIS Chart 1 exchange set and a raster folder:
// rows, columns and styles, a hidden catalog, the open rows and selection across the reloads
// of cell loads, and the rows brought up to date in place.

#include "library/ChartManagerOutlineModel.h"

#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsFolder.h"
#include "charts/bsb/BSBChartsModel.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57Object.h"
#include "core/Alert.h"
#include "library/ChartManagerTableView.h"

#include "ManagerWindowFixture.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QScrollBar>
#include <QSignalSpy>

#include <functional>

namespace marlix::chart_manager_outline_model_test {
namespace {

using Outline = ChartManagerOutlineModel;

QString text(const QModelIndex& index, int column)
{
    return index.siblingAtColumn(column).data().toString();
}

class ChartManagerOutlineModelTest : public test::ManagerWindowFixture {};

// Every row under `parent` as the outline shows it (made as they are asked for), depth first:
// its item, its four texts, its text colour, its tool tip and whether it opens.
QStringList shownRows(const Outline& outline, const QModelIndex& parent = QModelIndex(), int depth = 0)
{
    QStringList rows;
    for (int row = 0; row < outline.rowCount(parent); ++row) {
        const QModelIndex index = outline.index(row, 0, parent);
        const auto [kind, object] = Outline::itemKey(outline.itemAt(index));
        QString line = QStringLiteral("%1 %2 %3").arg(depth).arg(kind).arg(quintptr(object));
        for (int column = 0; column < outline.columnCount(); ++column)
            line += QLatin1Char('|') + text(index, column);
        const QModelIndex value = index.siblingAtColumn(Outline::valueColumn);
        line += QLatin1Char('|') + value.data(Qt::ForegroundRole).value<QColor>().name() + QLatin1Char('|') +
                value.data(Qt::ToolTipRole).toString() + QLatin1Char('|') + QString::number(outline.hasChildren(index));
        rows << line;
        rows << shownRows(outline, index, depth + 1);
    }
    return rows;
}

TEST_F(ChartManagerOutlineModelTest, RowsColumnsAndStylesFollowTheLibrary)
{
    addBoth();
    Outline outline(&model);
    QAbstractItemModelTester tester(&outline, QAbstractItemModelTester::FailureReportingMode::Fatal);

    ASSERT_EQ(outline.rowCount(), 2);
    EXPECT_EQ(outline.columnCount(), 4);
    const QModelIndex set = outline.index(0, 0), folder = outline.index(1, 0);
    const auto localized = [](const char* key) { return Alert::localizedStringWithKey(key); };
    EXPECT_EQ(text(set, Outline::objectColumn), localized("NSCatalog"));
    EXPECT_EQ(text(set, Outline::valueColumn), "ECDIS Chart 1") << "catalogs sorted by name";
    EXPECT_EQ(text(set, Outline::statusColumn), localized("ChartStatusOn"));
    EXPECT_FALSE(set.siblingAtColumn(Outline::revisionColumn).data().isValid());
    EXPECT_EQ(text(folder, Outline::objectColumn), localized("NSFolder"));
    EXPECT_TRUE(outline.flags(set.siblingAtColumn(Outline::statusColumn)) & Qt::ItemIsEditable);
    EXPECT_FALSE(outline.flags(set.siblingAtColumn(Outline::valueColumn)) & Qt::ItemIsEditable);

    // Cells: every record of the catalogue, sorted by description, in the styled font.
    const int cells = outline.rowCount(set);
    EXPECT_EQ(cells, 14);
    QStringList descriptions;
    const QColor disabled = QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
    for (int row = 0; row < cells; ++row) {
        const QModelIndex cell = outline.index(row, Outline::valueColumn, set);
        descriptions << cell.data().toString();
        EXPECT_EQ(text(cell, Outline::objectColumn), localized("NSCell"));
        EXPECT_EQ(text(cell, Outline::statusColumn), "");
        EXPECT_FALSE(outline.flags(cell.siblingAtColumn(Outline::statusColumn)) & Qt::ItemIsEditable);
        const QFont font = cell.data(Qt::FontRole).value<QFont>();
        EXPECT_TRUE(font.bold());
        EXPECT_EQ(font.pointSize(), 12);
        EXPECT_EQ(cell.data(Qt::ForegroundRole).value<QColor>(), disabled) << "not loaded";
        EXPECT_TRUE(cell.data(Qt::ToolTipRole).toString().endsWith(".000"));
        EXPECT_TRUE(QFileInfo::exists(cell.data(Qt::ToolTipRole).toString()));
        EXPECT_FALSE(cell.siblingAtColumn(Outline::objectColumn).data(Qt::ToolTipRole).isValid());
    }
    QStringList sorted = descriptions;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(descriptions, sorted);

    // Raster charts: their titles, their files as tool tips.
    const int rasters = outline.rowCount(folder);
    EXPECT_EQ(rasters, static_cast<int>(raster()->bsbChartsFolder()->charts().size()));
    ASSERT_GT(rasters, 0);
    for (int row = 0; row < rasters; ++row) {
        const QModelIndex chart = outline.index(row, Outline::valueColumn, folder);
        EXPECT_EQ(text(chart, Outline::objectColumn), localized("NSRasterChart"));
        EXPECT_TRUE(chart.data(Qt::ToolTipRole).toString().endsWith(".KAP")) << chart.data(Qt::ToolTipRole).toString().toStdString();
        EXPECT_TRUE(chart.data(Qt::FontRole).value<QFont>().bold());
        EXPECT_FALSE(outline.hasChildren(chart));
    }

    // Hidden through the show column: no children, even though its catalogue was read.
    ASSERT_TRUE(outline.setData(set.siblingAtColumn(Outline::statusColumn), localized("ChartStatusOff")));
    const QModelIndex hidden = outline.indexForItem(ecdis());
    EXPECT_EQ(text(hidden, Outline::statusColumn), localized("ChartStatusOff"));
    EXPECT_FALSE(outline.hasChildren(hidden));
    EXPECT_EQ(outline.rowCount(hidden), 0);
    // A cell row's status is not editable.
    EXPECT_FALSE(outline.setData(outline.index(0, Outline::statusColumn, outline.indexForItem(raster())), "x"));
}

TEST_F(ChartManagerOutlineModelTest, OpenRowsAndTheSelectionSurviveTheReloadOfACellLoad)
{
    addBoth();
    Outline outline(&model);
    QAbstractItemModelTester tester(&outline, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ChartManagerTableView view;
    view.setOutlineModel(&outline);
    view.resize(600, 400);

    const QModelIndex set = outline.indexForItem(ecdis());
    view.expand(set);
    view.expand(outline.indexForItem(raster()));
    // The cell the chart shows at 15.07 N 5.07 W.
    const auto record = controller.s57CatalogRecordForPosition(QPointF(-5.07, 15.07));
    ASSERT_TRUE(record);
    ASSERT_TRUE(view.selectItem(record));
    ASSERT_FALSE(record->loaded());

    QSignalSpy resets(&outline, &QAbstractItemModel::modelReset);
    ASSERT_GT(loadAround(-5.07, 15.07), 0u);
    ASSERT_TRUE(record->loaded());
    EXPECT_GT(resets.count(), 0) << "every cell load reloads the outline";

    EXPECT_TRUE(view.isExpanded(outline.indexForItem(ecdis())));
    EXPECT_TRUE(view.isExpanded(outline.indexForItem(raster())));
    EXPECT_TRUE(view.selectedItem() == ChartLibraryItem(record));
    const QModelIndex row = outline.indexForItem(record, Outline::valueColumn);
    EXPECT_EQ(row.data(Qt::ForegroundRole).value<QColor>(),
              QGuiApplication::palette().color(QPalette::Active, QPalette::Text)) << "loaded";

    // The cell's objects get rows once the cell's row opens (the tester above asks for every
    // row, so a second model shows it).
    const auto named = namedCell();
    ASSERT_TRUE(named);
    const std::shared_ptr<S57Object> object = named->s57ObjectsWithName().front();
    {
        Outline lazy(&model);
        ChartManagerTableView lazyView;
        lazyView.setOutlineModel(&lazy);
        ASSERT_TRUE(lazyView.selectItem(named));
        const QModelIndex cell = lazy.indexForItem(named);
        EXPECT_TRUE(lazy.hasChildren(cell));
        EXPECT_FALSE(lazy.indexForItem(object).isValid());
        lazyView.expand(cell);
        lazy.rowCount(cell);
        EXPECT_TRUE(lazy.indexForItem(object).isValid());
    }
    ASSERT_TRUE(view.selectItem(object));

    // Another reload keeps the object's row open and selected; a catalog that goes takes its
    // rows with it and the selection empties.
    controller.reloadCharts();
    EXPECT_TRUE(view.isExpanded(outline.indexForItem(named)));
    EXPECT_TRUE(view.selectedItem() == ChartLibraryItem(object));
    controller.removeCatalog(ecdis());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(view.selectedItem()));
    EXPECT_EQ(outline.rowCount(), 1);
    EXPECT_TRUE(view.isExpanded(outline.indexForItem(raster())));
}

// A chart or cell read brings the rows up to date without a reset when every row made so far
// keeps its children: the selection, the current row and the scroll stay as the user left them.
// Whatever way it takes, the outline shows what an outline made anew over the library shows.
TEST_F(ChartManagerOutlineModelTest, ReadsUpdateTheRowsInPlaceAsAnOutlineMadeAnewShowsThem)
{
    addBoth();
    Outline outline(&model);
    QAbstractItemModelTester tester(&outline, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ChartManagerTableView view;
    view.setOutlineModel(&outline);
    view.resize(400, 120);
    view.expand(outline.indexForItem(ecdis()));
    view.expand(outline.indexForItem(raster()));
    const auto& charts = raster()->bsbChartsFolder()->chartsWithDescription();
    ASSERT_GE(charts.size(), 2u);
    const std::shared_ptr<BSBChart> selected = charts.back();
    const std::shared_ptr<BSBChart> read = charts.front();
    ASSERT_TRUE(view.selectItem(selected));
    const int scroll = view.verticalScrollBar()->value();
    ASSERT_GT(scroll, 0) << "the selected row is scrolled to";
    // An editor open on the exchange set's show column meanwhile.
    const QPersistentModelIndex status = outline.indexForItem(ecdis(), Outline::statusColumn);
    view.openPersistentEditor(status);
    ASSERT_TRUE(view.isPersistentEditorOpen(status));

    QSignalSpy resets(&outline, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&outline, &QAbstractItemModel::dataChanged);
    const struct {
        const char* change;
        std::function<void()> make;
        bool inPlace;  // the rows made so far keep their children
    } cases[] = {
        {"a raster chart read", [&] {
             ASSERT_TRUE(BSBChartsModel::bsbCharts()->loadChart(read));
             controller.update(read);
         }, true},
        {"the raster chart let go", [&] { controller.unload(read); }, true},
        // The tester has made every cell's (empty) object rows, which the read fills.
        {"cells read", [&] { ASSERT_GT(loadAround(-5.07, 15.07), 0u); }, false},
        {"the raster folder hidden", [&] {
             ASSERT_TRUE(outline.setData(outline.indexForItem(raster(), Outline::statusColumn),
                                         Alert::localizedStringWithKey("ChartStatusOff")));
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        resets.clear();
        changes.clear();
        const bool wasLoaded = read->loaded();
        c.make();
        Outline anew(&model);
        EXPECT_EQ(shownRows(outline), shownRows(anew));
        if (!c.inPlace) {
            EXPECT_GT(resets.count(), 0);
            continue;
        }
        EXPECT_EQ(resets.count(), 0);
        EXPECT_NE(read->loaded(), wasLoaded);
        // The read chart's row, reported changed.
        const QModelIndex row = outline.indexForItem(read);
        bool reported = false;
        for (const QList<QVariant>& change : changes)
            reported = reported || (change[0].toModelIndex().row() <= row.row() && change[1].toModelIndex().row() >= row.row()
                                    && change[0].toModelIndex().parent() == row.parent());
        EXPECT_TRUE(reported);
        EXPECT_TRUE(view.selectedItem() == ChartLibraryItem(selected));
        EXPECT_EQ(view.currentIndex(), outline.indexForItem(selected));
        EXPECT_EQ(view.verticalScrollBar()->value(), scroll);
        EXPECT_TRUE(view.isPersistentEditorOpen(status)) << "the open editor stays";
    }
}

} // namespace
} // namespace marlix::chart_manager_outline_model_test

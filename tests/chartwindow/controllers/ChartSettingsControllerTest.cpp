// The chart-settings palette: scale steps and zooms, the best zoom for an area, the scale bar,
// the cursor modes and the annotation pen, light, and its settings.

#include "ControllerFixtures.h"

#include "chartwindow/CursorModeImages.h"
#include "core/UnitsModel.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>

#include <vector>

#include <gtest/gtest.h>

namespace marlix {
namespace {

using test::ChartWindowFixture;

TEST(ChartSettingsController, ScalePopUpListsTheSixteenScalesWithTheirBands)
{
    ChartWindowFixture f;
    QComboBox* pop = f.palette.zoomPopUpButton();
    ASSERT_EQ(pop->count(), 16);
    // The space after the scale is part of the prefix: a longer entry such as "1:2,500,000" would
    // not match "1:2,500 ". What follows it, the band text, is not checked here.
    EXPECT_TRUE(pop->itemText(0).startsWith(QStringLiteral("1:2,500 ")));
    EXPECT_TRUE(pop->itemText(15).startsWith(QStringLiteral("1:20,000,000 ")));
    // Without a stored index the palette starts at 1:20,000,000.
    EXPECT_EQ(f.palette.selectedScaleIndex(), 15);
    EXPECT_EQ(f.palette.scale(), 20000000);
    // At the starting index 15 the slider is off. The slider test has to zoom to index 7 before it
    // can use it.
    EXPECT_FALSE(f.palette.zoomSliderControl()->isEnabled());
}

// Index 0 is the largest scale and index 15 the smallest, so zooming in lowers the index. A step
// past either end must beep, keep the scale and leave the button for that direction disabled.
TEST(ChartSettingsController, ZoomingInAndOutStopsAtTheEndsWithABeep)
{
    ChartWindowFixture f;
    f.zoomTo(0);
    f.peers.log.clear();
    f.palette.onViewZoomIn();
    // The beep count is never reset in this test, so it reads 1 here and 2 after the refused zoom
    // out.
    EXPECT_EQ(f.peers.beeps, 1);
    EXPECT_EQ(f.palette.scale(), 2500);
    // A refused zoom must stop before the delegate calls and the rebuild; an unchanged scale alone
    // would not prove that.
    EXPECT_TRUE(f.peers.log.empty());
    EXPECT_FALSE(f.palette.zoomInButton()->isEnabled());

    f.zoomTo(15);
    f.palette.onViewZoomOut();
    EXPECT_EQ(f.peers.beeps, 2);
    EXPECT_EQ(f.palette.scale(), 20000000);
    EXPECT_FALSE(f.palette.zoomOutButton()->isEnabled());

    // The delegate hears will-zoom before the rebuild and did-zoom after it.
    f.peers.log.clear();
    f.palette.onViewZoomIn();
    EXPECT_EQ(f.peers.log,
              (std::vector<std::string>{"willZoom 10000000", "rebuild 10000000 0", "didZoom 10000000"}));
    // The chart's own S-57 controller has to follow the palette, otherwise the chart would be
    // drawn at a different scale from the one shown.
    EXPECT_EQ(f.chart.s57Controller().scale(), 10000000);
}

// Zooming stores the scale and centre held just before it. Going back restores that pair, not the
// place the user panned to afterwards, and uses it up, so the button goes off again.
TEST(ChartSettingsController, ZoomPreviousReturnsToTheFormerScaleAndCentre)
{
    ChartWindowFixture f;
    f.zoomTo(7);
    // Points hold longitude in x and latitude in y. The 1e-4 degree tolerance below is about 11
    // metres of latitude.
    const QPointF harbour(-122.45, 37.80);
    f.chart.centerToGPS(harbour);

    f.palette.onViewZoomIn();
    EXPECT_EQ(f.palette.scale(), 75000);
    EXPECT_TRUE(f.palette.zoomPreviousButton()->isEnabled());
    f.chart.centerToGPS(QPointF(-122.30, 37.70));  // the user moves on

    f.palette.onViewZoomPrevious();
    EXPECT_EQ(f.palette.scale(), 150000);
    EXPECT_FALSE(f.palette.zoomPreviousButton()->isEnabled());
    const QPointF centre = f.chart.centerPointOnChart();
    EXPECT_NEAR(centre.x(), harbour.x(), 1e-4);
    EXPECT_NEAR(centre.y(), harbour.y(), 1e-4);

    // Zooming to the scale already shown leaves the previous button off.
    f.zoomTo(7);
    EXPECT_FALSE(f.palette.zoomPreviousButton()->isEnabled());
}

// With index -1 there is no scale to look up, so the zoom keeps the current 1:150,000 and only
// rebuilds: the log has no willZoom or didZoom entry.
TEST(ChartSettingsController, ZoomWithoutASelectedScaleStillRebuilds)
{
    ChartWindowFixture f;
    f.zoomTo(7);
    f.palette.selectScaleIndex(-1);
    f.peers.log.clear();
    f.palette.onZoom();
    EXPECT_EQ(f.peers.log, std::vector<std::string>{"rebuild 150000 0"});
    EXPECT_EQ(f.palette.scale(), 150000);
    f.palette.onViewZoomIn();
    // Without a selection, zooming in beeps and zooming out stays silent; neither changes the
    // scale.
    EXPECT_EQ(f.peers.beeps, 1);
    f.palette.onViewZoomOut();
    EXPECT_EQ(f.peers.beeps, 1);
    EXPECT_EQ(f.palette.scale(), 150000);
}

// The area's size is scaled by current scale over candidate scale, and the first index whose
// result is strictly smaller than the window in both directions wins. If none fits, the last index
// is taken: 8,000,000 points at 1:150,000 still make 60,000 at 1:20,000,000, far over 800.
TEST(ChartSettingsController, BestZoomPicksTheLargestScaleThatShowsTheArea)
{
    struct Case {
        int currentIndex;
        QSizeF area;  // points at the current scale
        int expected;
    };
    const QRectF visible(0, 0, 800, 600);
    // In the last row, 1600 x 1200 at 1:25,000 shrinks to 800 x 600 at 1:50,000, which equals the
    // window and so does not fit. At 1:75,000 it is about 533 x 400, which gives index 6.
    const Case cases[] = {
        {7, {10000.0 * 800.0, 10.0}, 15},     // wider than the window at every scale
        {7, {799.0, 599.0}, 7},               // just fits at the current scale
        {7, {800.0, 100.0}, 8},               // exactly as wide: the next smaller scale
        {7, {100.0, 700.0}, 8},               // too tall: the height decides
        {7, {1.0, 1.0}, 0},                   // tiny: the largest scale
        {4, {1600.0, 1200.0}, 6},             // twice the window at 1:25,000 fits 1:75,000 (3x), not 1:50,000
    };
    for (const Case& c : cases) {
        ChartWindowFixture f;
        f.zoomTo(c.currentIndex);
        f.palette.bestZoom(visible, QRectF(QPointF(100, 100), c.area));
        EXPECT_EQ(f.palette.selectedScaleIndex(), c.expected) << c.area.width() << "x" << c.area.height();
    }
}

// The two mappings are not inverses. Band 6 zooms to 1:50,000, which is index 5, and index 5 maps
// back to band 5. Bands outside 1 to 6 use the band 6 scale, and a missing selection counts as
// band 6.
TEST(ChartSettingsController, UsageBandsAndScales)
{
    ChartWindowFixture f;
    const std::pair<unsigned, int> byBand[] = {{1, 10000000}, {2, 1500000}, {3, 500000}, {4, 150000},
                                               {5, 25000},    {6, 50000},   {0, 50000},  {7, 50000}};
    for (const auto& [band, scale] : byBand) {
        f.palette.setZoomForCellType(band);
        EXPECT_EQ(f.palette.scale(), scale) << band;
    }
    const std::pair<int, unsigned> bandOf[] = {{0, 6}, {1, 6}, {2, 5}, {5, 5}, {6, 4}, {7, 4},
                                               {8, 3}, {9, 3}, {10, 2}, {11, 2}, {12, 1}, {15, 1}, {-1, 6}};
    for (const auto& [index, band] : bandOf) {
        f.palette.selectScaleIndex(index);
        EXPECT_EQ(f.palette.cellTypeForScale(), band) << index;
    }
}

// The distance comes back in nautical miles whatever the user's unit is. For unit 4 at index 7 the
// bar stands for 12 units of 0.8684 nautical miles, about 10.42; at index 0 it is 0.2 of them,
// 0.17368. An unknown unit such as 9 gives 0.
TEST(ChartSettingsController, ScaleBarShowsAnEvenLengthInTheUsersUnit)
{
    ChartWindowFixture f;
    struct Case {
        unsigned unit;
        int index;
        float nauticalMiles;
    };
    const Case cases[] = {
        {0, 0, 0.19733201f}, {0, 1, 0.39466402f}, {0, 4, 2.0f},  {1, 0, 0.21584f},  {2, 0, 0.25f},
        {2, 3, 1.0f},        {3, 2, 1.0792f},     {3, 1, 0.43168002f}, {4, 0, 0.17368f}, {4, 7, 12.0f * 0.8684f},
        {9, 4, 0.0f},
    };
    // The units model is shared by the whole process, so the user's unit is put back at the end.
    // The loop uses EXPECT because a failing ASSERT would return before that happens.
    const uint32_t saved = UnitsModel::units()->surfaceDistanceUnits();
    for (const Case& c : cases) {
        UnitsModel::units()->setSurfaceDistanceUnits(c.unit);
        f.zoomTo(c.index);
        EXPECT_FLOAT_EQ(f.palette.scaleDistance(), c.nauticalMiles) << c.unit << " " << c.index;
    }
    UnitsModel::units()->setSurfaceDistanceUnits(saved);
}

TEST(ChartSettingsController, AnnotationModeShowsTheLayerAndThePenStyle)
{
    ChartWindowFixture f;
    // The layer starts hidden so that the later check proves annotate mode itself showed it.
    f.peers.shown = false;
    EXPECT_EQ(f.palette.getDragMode(), ChartSettingsController::kDragMode);
    EXPECT_FALSE(f.palette.annotateColorWell()->isEnabled());

    f.palette.setDragMode(ChartSettingsController::kAnnotateMode);
    EXPECT_TRUE(f.palette.annotate());
    EXPECT_TRUE(f.peers.shown);
    EXPECT_TRUE(f.palette.annotateColorWell()->isEnabled());
    ASSERT_NE(f.palette.annotatePopUpButton(), nullptr);
    EXPECT_EQ(f.palette.annotatePopUpButton()->parentWidget(), f.palette.chartToolbarView());
    // The pen-style pop-up takes exactly the place of the scale pop-up in the strip.
    EXPECT_EQ(f.palette.annotatePopUpButton()->geometry(), f.palette.zoomPopUpButton()->geometry());
    f.palette.annotatePopUpButton()->setCurrentIndex(1);
    EXPECT_EQ(f.palette.annotateStyle(), 1);

    f.palette.setDragMode(ChartSettingsController::kMeasureMode);
    EXPECT_TRUE(f.palette.measure());
    // Leaving annotate mode detaches the pop-up from the strip but does not destroy it; the
    // pointer is still usable here.
    EXPECT_EQ(f.palette.annotatePopUpButton()->parentWidget(), nullptr);
    EXPECT_FALSE(f.palette.annotateColorWell()->isEnabled());
}

// Each cursor-mode cell shows its own image, another when switched on, and says what it is;
// so does the pen's colour well.
TEST(ChartSettingsController, CursorModeCellsShowTheirImagesAndTips)
{
    ChartWindowFixture f;
    std::vector<QImage> normals;
    for (int mode = 0; mode < CursorModeImages::kModes; ++mode) {
        SCOPED_TRACE(mode);
        const QImage normal = CursorModeImages::image(mode, false);
        const QImage alternate = CursorModeImages::image(mode, true);
        // Counts pixels more than half opaque; at least 21 are needed for the image to count as
        // drawn.
        int inked = 0;
        for (int y = 0; y < normal.height(); ++y)
            for (int x = 0; x < normal.width(); ++x)
                inked += qAlpha(normal.pixel(x, y)) > 128;
        EXPECT_GT(inked, 20) << "a blank image";
        EXPECT_NE(normal, alternate);
        // Comparing with the earlier modes only is enough to cover each pair once: mode 2 is
        // checked against 0 and 1.
        for (const QImage& other : normals)
            EXPECT_NE(normal, other) << "two modes look alike";
        normals.push_back(normal);
        // The button group's ids are the mode numbers, so a cell is found by its mode, not by its
        // position.
        const QAbstractButton* cell = f.palette.dragModeMatrix()->button(mode);
        ASSERT_NE(cell, nullptr);
        EXPECT_FALSE(cell->icon().isNull());
        EXPECT_FALSE(cell->toolTip().isEmpty());
    }
    EXPECT_FALSE(f.palette.annotateColorWell()->toolTip().isEmpty());
    // Writes a picture of the strip only when the variable names a directory; an ordinary run
    // leaves no file.
    if (const QString dir = qEnvironmentVariable("MARLIX_SCREENSHOT_DIR"); !dir.isEmpty()) {
        f.palette.chartToolbarView()->adjustSize();
        f.palette.chartToolbarView()->grab().save(QDir(dir).filePath("chart-strip-modes.png"));
    }
}

TEST(ChartSettingsController, LightRecoloursEveryInformationField)
{
    ChartWindowFixture f;
    const QList<QWidget*> fields = {
        f.palette.settingsPanel()->findChild<QWidget*>(QStringLiteral("waypointNameField")),
        f.palette.settingsPanel()->findChild<QWidget*>(QStringLiteral("routeNameField")),
        f.palette.settingsPanel()->findChild<QWidget*>(QStringLiteral("infoOutlineView")),
    };
    // The day colour must be read before the first notification, since the fields are recoloured
    // in place.
    const QColor day = fields[0]->palette().color(QPalette::Base);
    NotificationCenter::defaultCenter().post(QStringLiteral("lightNotification"), QStringLiteral("duskLight"));
    // Checked straight after the post with no event loop running, so the palette must react within
    // the post call itself.
    EXPECT_EQ(f.palette.lightColorType(), 2);
    const QColor dusk = fields[0]->palette().color(QPalette::Base);
    EXPECT_NE(dusk, day);
    for (QWidget* w : fields)
        EXPECT_EQ(w->palette().color(QPalette::Base), dusk) << w->objectName().toStdString();
    // Without an object nothing changes.
    NotificationCenter::defaultCenter().post(QStringLiteral("lightNotification"));
    EXPECT_EQ(f.palette.lightColorType(), 2);
    NotificationCenter::defaultCenter().post(QStringLiteral("lightNotification"), QStringLiteral("nightLight"));
    EXPECT_EQ(f.palette.lightColorType(), 3);
}

// A second controller loads what the first one saved, so each value must have passed through the
// stored settings and not through shared memory.
TEST(ChartSettingsController, SettingsRoundTripAndABadScaleIndex)
{
    {
        ChartWindowFixture f;
        f.zoomTo(5);
        f.palette.transparentButton()->setChecked(true);
        f.palette.setAnnotateColor(QColor::fromRgbF(0.25f, 0.5f, 0.75f));
        // This toggles the palette, which was showing, so the saved state is hidden and the
        // loading controller must stay hidden too.
        f.palette.onWindowChartSettings();  // palette off
        f.palette.saveSettings();

        ChartSettingsController other;
        other.loadSettings();
        EXPECT_EQ(other.selectedScaleIndex(), 5);
        EXPECT_EQ(other.scale(), 50000);
        EXPECT_TRUE(other.transparentButton()->isChecked());
        EXPECT_FALSE(other.show());
        EXPECT_FALSE(other.settingsPanel()->isVisible());
        EXPECT_NEAR(other.annotateColor().greenF(), 0.5, 1e-3);
    }
    // Valid indexes are 0 to 15, so -1 and 16 lie just outside. The low 32 bits of 2^40 are all
    // zero: narrowed to int before the range check, it would pass as index 0 instead of falling
    // back to 15.
    for (qint64 bad : {qint64(-1), qint64(16), qint64(1) << 40}) {
        test::clearChartSettings();
        OldSettings::setItem(QStringLiteral("scaleIndex"), bad);
        ChartSettingsController other;
        other.loadSettings();
        EXPECT_EQ(other.selectedScaleIndex(), 15) << bad;
        // With no stored position the point stays at -10000 on both axes, which no real longitude
        // or latitude can reach.
        EXPECT_EQ(other.previousPositionOnGPSPoint(), QPointF(-10000.0, -10000.0));
    }
    // A colour is only taken when all three components are stored.
    test::clearChartSettings();
    OldSettings::setItem(QStringLiteral("annotateColorRed"), 0.0);
    ChartSettingsController other;
    const QColor before = other.annotateColor();
    other.loadSettings();
    EXPECT_EQ(other.annotateColor(), before);
    // The settings store outlives this test, so it is emptied to keep the lone red component from
    // reaching later ones.
    test::clearChartSettings();
}

TEST(ChartSettingsController, SliderSetsTheChartsZoomOffset)
{
    ChartWindowFixture f;
    f.zoomTo(7);
    ASSERT_TRUE(f.palette.zoomSliderControl()->isEnabled());
    f.palette.zoomSliderControl()->setValue(-1);
    // Cleared after the slider is moved, so the first entry checked comes from the handler called
    // next.
    f.peers.log.clear();
    f.palette.onZoomSlider();
    EXPECT_EQ(f.peers.log.front(), "chartsZoom -1");
    // Every zoom puts the slider back to 0.
    f.palette.onViewZoomIn();
    EXPECT_EQ(f.palette.zoomSlider(), 0.0f);
}

} // namespace
} // namespace marlix

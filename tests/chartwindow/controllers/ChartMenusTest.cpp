// The chart window's File and View menus on the window as the program makes it (its own view,
// picture, overlay and renderer), offscreen, with recording peers: the View switches, the
// menu validation, low light, the variation and bearing texts, closing during a goto, the
// toolbar strip under the menu bar and printing to a PDF printer read back with pdftoppm.

#include "ControllerFixtures.h"

#include "charts/s52/S57ObjectRender.h"
#include "chartwindow/LowLightColors.h"
#include "chartwindow/NSChartImageView.h"
#include "core/Alert.h"
#include "core/NSFormatter.h"
#include "platform/NotificationCenter.h"
#include "platform/Process.h"
#include "support/TestSupport.h"
#include "tools/render-chart/RenderChartScene.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QImage>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace marlix {
namespace {

// What the menus ask of the rest of the program, recorded and answered by the test.
class MenuPeers : public test::RecordingPeers {
public:
    int library = 1;
    bool baseShown = false;
    std::optional<RasterChartFile> rasterFile;
    std::shared_ptr<RasterGeoreference> raster;
    bool gotoActive = false;
    std::vector<bool> secondEngineLargeText;
    std::vector<bool> overviewContours;
    std::vector<bool> simplified;

    int chartLibraryCount() const override { return library; }
    bool baseChartShown() const override { return baseShown; }
    std::optional<RasterChartFile> loadedRasterChartFile() const override { return rasterFile; }
    std::shared_ptr<RasterGeoreference> loadedRasterChart() const override { return raster; }
    bool hasGotoWaypoint() const override { return gotoActive; }
    void cancelWaypoint() override { log.push_back("cancelWaypoint"); }
    void setCheckForCharts() override { log.push_back("checkForCharts"); }
    void setSecondEngineLargeText(bool on) override { secondEngineLargeText.push_back(on); }
    void overviewSetShowDepthContours(bool on) override { overviewContours.push_back(on); }
    void setSimplifiedSymbols(bool on) override { simplified.push_back(on); }
};

// Georeferencing that stands for a loaded raster chart where only its presence counts.
class AnyRasterChart : public RasterGeoreference {
public:
    NavPoint pointToPosition(const NavPoint&) const override { return noPosition<NavPoint>(); }
    NavPoint positionToPoint(const NavPoint&) const override { return noPosition<NavPoint>(); }
    NavPoint originOnGPSPosition() const override { return noPosition<NavPoint>(); }
    NavPoint extentOnGPSPosition() const override { return noPosition<NavPoint>(); }
    RasterSize size() const override { return {}; }
    float angle() const override { return 0.0f; }
    NavPoint rotatedPoint(const NavPoint& p) override { return p; }
    void setRotate(float) override {}
    void resetAngleTransform() override {}
};

struct MenusWindow {
    MenuPeers peers;
    PreferencesController prefs;
    ChartSettingsController palette;
    ChartController chart;

    MenusWindow()
    {
        test::clearChartSettings();
        test::wireChartWindow(chart, palette, prefs, &peers);
    }
    ~MenusWindow() { test::clearChartSettings(); }

    NSChartView* view() const { return chart.nsChartView(); }
    ::testing::AssertionResult show()
    {
        chart.window()->resize(900, 700);
        chart.open();
        if (!test::spinUntil([&] { return chart.isVisible() && view()->isVisible(); }))
            return ::testing::AssertionFailure() << "the window did not show";
        return ::testing::AssertionSuccess();
    }
    // Waits for the picture to be drawn again after `renders` renders.
    bool redrawnAfter(quint64 renders) const
    {
        return test::spinUntil([&] { return view()->pictureRenderCount() > renders; });
    }
};

// Answers the next question by the button titled `key`'s text.
std::function<void(QWidget*)> clickButton(const char* key, QString* asked = nullptr)
{
    return [key, asked](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return;
        if (asked)
            *asked = box->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == Alert::localizedStringWithKey(QString::fromLatin1(key)))
                b->click();
    };
}

TEST(ChartMenus, EachRendererSwitchTogglesItsEntryTheRendererTheDelegateAndRedraws)
{
    MenusWindow w;
    ASSERT_TRUE(w.show());
    using Render = const S57ObjectRender&;
    struct Row {
        const char* entry;
        std::function<bool(Render)> renderer;
        int option;  // -1: the delegate hears nothing
    };
    const Row rows[] = {
        {"viewObjectsSoundings", [](Render r) { return r.showSoundings(); }, 9},
        {"viewObjectsSurface", [](Render r) { return r.showSurface(); }, 10},
        {"viewObjectsElevations", [](Render r) { return r.s52Render().showElevations(); }, 5},
        {"viewObjectsDepthContours", [](Render r) { return r.showDepthContours(); }, 4},
        {"viewObjectsMarkNames", [](Render r) { return r.showMarkNames(); }, 7},
        {"viewObjectsPlaceNames", [](Render r) { return r.s52Render().showPlaceNames(); }, 8},
        {"viewObjectsLightSectors", [](Render r) { return r.s52Render().showSectors(); }, 6},
        {"largeText", [](Render r) { return r.largeText(); }, 13},
        {"viewObjectsRecommendedRoutes", [](Render r) { return r.showRecommendedRoutes(); }, 11},
        {"viewObjectsCautionAreas", [](Render r) { return r.showCautionAreas(); }, 12},
        {"viewObjectsRestrictedAreas", [](Render r) { return r.showRestrictedAreas(); }, -1},
        {"viewObjectsAllScales", [](Render r) { return r.showAtAllScales(); }, 2},
    };
    const S57ObjectRender& render = *w.view()->s57ObjectRender();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entry);
        const QString key = QString::fromLatin1(row.entry);
        QAction* entry = key == QLatin1String("largeText") ? w.chart.viewObjectsLargeTextMenuItem()
                                                           : w.chart.viewObjectsMenuItem(key);
        ASSERT_NE(entry, nullptr);
        // Two turns: off-to-on and on-to-off, whatever the start.
        for (int turn = 0; turn < 2; ++turn) {
            const bool was = entry->isChecked();
            ASSERT_EQ(row.renderer(render), was);
            const size_t options = w.peers.options.size();
            const quint64 renders = w.view()->pictureRenderCount();
            entry->trigger();  // as the menu does
            EXPECT_EQ(entry->isChecked(), !was);
            EXPECT_EQ(row.renderer(render), !was);
            if (row.option < 0) {
                EXPECT_EQ(w.peers.options.size(), options);
            } else {
                ASSERT_EQ(w.peers.options.size(), options + 1);
                EXPECT_EQ(w.peers.options.back(), std::make_pair(row.option, !was));
            }
            EXPECT_TRUE(w.redrawnAfter(renders));
        }
    }
    // Large text also reaches the second engine; depth contours the overview.
    EXPECT_EQ(w.peers.secondEngineLargeText, (std::vector<bool>{true, false}));
    EXPECT_EQ(w.peers.overviewContours, (std::vector<bool>{false, true}));
}

TEST(ChartMenus, BordersBoundsScaleSymbolsRasterAndBaseChart)
{
    MenusWindow w;
    ASSERT_TRUE(w.show());

    // Borders: the picture's switch, option 3, a redraw.
    quint64 renders = w.view()->pictureRenderCount();
    w.chart.viewObjectsBordersMenuItem()->trigger();
    EXPECT_TRUE(w.chart.viewObjectsBordersMenuItem()->isChecked());
    EXPECT_TRUE(w.view()->chartImageView()->showBorders());
    EXPECT_EQ(w.peers.options.back(), std::make_pair(3, true));
    EXPECT_TRUE(w.redrawnAfter(renders));

    // Bounds and scale tell the delegate nothing.
    const size_t options = w.peers.options.size();
    const bool bounds = w.chart.viewBoundsMenuItem()->isChecked();
    w.chart.viewBoundsMenuItem()->trigger();
    EXPECT_EQ(w.chart.viewBoundsMenuItem()->isChecked(), !bounds);
    w.chart.viewScaleMenuItem()->trigger();
    w.chart.viewScaleMenuItem()->trigger();
    EXPECT_EQ(w.peers.options.size(), options);

    w.chart.viewSimplifiedSymbolsMenuItem()->trigger();
    EXPECT_EQ(w.peers.simplified.back(), true);

    // Raster chart on: option 14 and a pass of the chart manager; off: no pass.
    ASSERT_FALSE(w.chart.rasterChart());
    w.chart.viewRasterChartMenuItem()->trigger();
    EXPECT_TRUE(w.chart.rasterChart());
    EXPECT_EQ(w.peers.options.back(), std::make_pair(14, true));
    EXPECT_EQ(w.peers.count("checkForCharts"), 1);
    w.chart.viewRasterChartMenuItem()->trigger();
    EXPECT_FALSE(w.chart.rasterChart());
    EXPECT_EQ(w.peers.options.back(), std::make_pair(14, false));
    EXPECT_EQ(w.peers.count("checkForCharts"), 1);

    // The base chart cannot be switched on while it is not usable.
    w.peers.baseValid = false;
    w.chart.viewBaseChartMenuItem()->setChecked(false);
    w.chart.viewBaseChartMenuItem()->trigger();
    EXPECT_FALSE(w.chart.viewBaseChartMenuItem()->isChecked());
    EXPECT_EQ(w.peers.log.back(), "baseShow 0");
    EXPECT_EQ(w.peers.options.back(), std::make_pair(1, false));
    w.peers.baseValid = true;
    w.chart.viewBaseChartMenuItem()->trigger();
    EXPECT_TRUE(w.chart.viewBaseChartMenuItem()->isChecked());
    EXPECT_EQ(w.peers.log.back(), "baseShow 1");
    EXPECT_EQ(w.peers.options.back(), std::make_pair(1, true));
}

TEST(ChartMenus, EntriesAreEnabledAsTheTableSays)
{
    MenusWindow w;
    ChartController& c = w.chart;
    auto enabled = [&](QAction* a) { return c.validateMenuItem(a); };

    // Course-up needs an active position and a scale of at most 1:500,000.
    w.palette.setScale(500000);
    EXPECT_FALSE(enabled(c.viewCourseUpMenuItem()));
    w.view()->plotPosition(QPointF(-5.05, 15.11));
    ASSERT_TRUE(w.view()->hasActivePosition());
    EXPECT_TRUE(enabled(c.viewCourseUpMenuItem()));
    w.palette.setScale(500001);
    EXPECT_FALSE(enabled(c.viewCourseUpMenuItem()));
    // Follow offset only while follow centred is on.
    EXPECT_TRUE(enabled(c.viewPositionCenteredMenuItem()));
    c.viewPositionCenteredMenuItem()->setChecked(false);
    EXPECT_FALSE(enabled(c.viewPositionOffsetMenuItem()));
    c.viewPositionCenteredMenuItem()->setChecked(true);
    EXPECT_TRUE(enabled(c.viewPositionOffsetMenuItem()));

    // The base chart while usable and below 1:20,000,000.
    w.peers.baseValid = true;
    w.palette.setScale(10000000);
    EXPECT_TRUE(enabled(c.viewBaseChartMenuItem()));
    w.palette.setScale(20000000);
    EXPECT_FALSE(enabled(c.viewBaseChartMenuItem()));
    w.peers.baseValid = false;
    w.palette.setScale(10000000);
    EXPECT_FALSE(enabled(c.viewBaseChartMenuItem()));

    // Save As: raster view on, a chart loaded, version 3 or lower, extension KAP in any case.
    struct SaveCase {
        bool rasterView;
        bool loaded;
        unsigned version;
        const char* path;
        bool enabled;
    };
    for (const SaveCase s : {SaveCase{true, true, 3, "/charts/14988_2.KAP", true},
                             SaveCase{true, true, 1, "/charts/14988_2.kap", true},
                             SaveCase{true, true, 4, "/charts/14988_2.KAP", false},
                             SaveCase{true, true, 3, "/charts/14988_2.CAP", false},
                             SaveCase{true, true, 3, "/charts/KAP", false},
                             SaveCase{false, true, 3, "/charts/14988_2.KAP", false},
                             SaveCase{true, false, 3, "/charts/14988_2.KAP", false}}) {
        SCOPED_TRACE(s.path);
        c.viewRasterChartMenuItem()->setChecked(s.rasterView);
        w.peers.raster = s.loaded ? std::make_shared<AnyRasterChart>() : nullptr;
        w.peers.rasterFile = ChartWindowPeers::RasterChartFile{s.version, QString::fromLatin1(s.path)};
        EXPECT_EQ(enabled(c.fileSaveAsMenuItem()), s.enabled);
    }
    EXPECT_TRUE(enabled(c.viewObjectsBordersMenuItem()));
    c.viewRasterChartMenuItem()->setChecked(false);
    EXPECT_FALSE(enabled(c.viewObjectsBordersMenuItem()));

    // The chart library's count; open and print also with the world base chart shown.
    w.peers.library = 0;
    EXPECT_FALSE(enabled(c.viewObjectsMenuItem(QStringLiteral("viewObjectsSoundings"))));
    EXPECT_FALSE(enabled(c.viewObjectsLargeTextMenuItem()));
    EXPECT_FALSE(enabled(c.viewScaleMenuItem()));
    EXPECT_TRUE(enabled(c.viewObjectsMenuItem(QStringLiteral("viewObjectsAllScales"))));
    EXPECT_FALSE(enabled(c.filePrintMenuItem()));
    w.peers.baseShown = true;
    EXPECT_TRUE(enabled(c.filePrintMenuItem()));
    EXPECT_TRUE(enabled(c.fileOpenChartMenuItem()));
    EXPECT_TRUE(enabled(c.viewLowLightMenuItem()));
    w.peers.library = 1;
    EXPECT_TRUE(enabled(c.viewObjectsMenuItem(QStringLiteral("viewObjectsSoundings"))));

    // The depth alarms: a fix and a chart; an instrument depth.
    EXPECT_FALSE(enabled(c.gpsDepthAlarmChartMenuItem()));
    EXPECT_FALSE(enabled(c.gpsDepthAlarmInstrumentsMenuItem()));
    Notification n;
    n.name = ChartController::kIdleNotification;
    n.object = QVariant::fromValue(PointDateModel(QDateTime::currentDateTimeUtc(), QPointF(-5.05, 15.11)));
    c.goneIdle(n);
    EXPECT_TRUE(enabled(c.gpsDepthAlarmChartMenuItem()));
    c.setDepth(20.0f);
    EXPECT_TRUE(enabled(c.gpsDepthAlarmInstrumentsMenuItem()));
    // onGPSDepthAlarm arms the entry that sent it, only that one.
    c.onGPSDepthAlarm(c.gpsDepthAlarmChartMenuItem());
    EXPECT_TRUE(c.depthAlarmChart());
    EXPECT_FALSE(c.depthAlarmInstruments());
}

TEST(ChartMenus, LowLightPostsNightThenDayLight)
{
    MenusWindow w;
    std::vector<QString> posted;
    ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("lightNotification"), nullptr,
        [&](const Notification& n) { posted.push_back(n.object.toString()); });
    w.chart.viewLowLightMenuItem()->trigger();
    EXPECT_TRUE(w.chart.viewLowLightMenuItem()->isChecked());
    EXPECT_TRUE(w.view()->lowLight());
    w.chart.viewLowLightMenuItem()->trigger();
    EXPECT_EQ(posted, (std::vector<QString>{QStringLiteral("nightLight"), QStringLiteral("dayLight")}));
    EXPECT_EQ(w.peers.options, (std::vector<std::pair<int, bool>>{{0, true}, {0, false}}));
}

// Low Light as the user switches it: the whole chart window (menu bar, toolbar strip with its
// buttons and mode images, the grid beyond the charts, the scale bar) drawn no brighter than the
// night chart's brightest colour, and the mode images still standing out from the strip.
TEST(ChartMenus, LowLightLeavesNothingInTheWindowBrighterThanTheNightChart)
{
    MenusWindow w;
    w.chart.window()->menuBar()->addMenu(QStringLiteral("&File"));
    ASSERT_TRUE(w.show());
    QWidget* strip = w.palette.chartToolbarWindow();
    ASSERT_TRUE(test::spinUntil([&] { return strip->isVisible(); }));
    const LowLightColors& night = LowLightColors::night();
    const int ceiling = night.brightestLuminance();
    const auto brightShare = [&](const QImage& image) {
        qint64 bright = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                bright += qGray(image.pixel(x, y)) > ceiling;
        return double(bright) / (double(image.width()) * image.height());
    };
    const double day = brightShare(w.chart.window()->grab().toImage());
    EXPECT_GT(day, 0.5) << "by day the window is mostly bright";

    const quint64 renders = w.view()->pictureRenderCount();
    w.chart.viewLowLightMenuItem()->trigger();
    ASSERT_TRUE(w.redrawnAfter(renders));
    const QImage dark = w.chart.window()->grab().toImage();
    if (!qEnvironmentVariable("MARLIX_PICTURE_DIFF_DIR").isEmpty())
        dark.save(QDir(qEnvironmentVariable("MARLIX_PICTURE_DIFF_DIR")).filePath(QStringLiteral("low-light-window.png")));
    EXPECT_LE(brightShare(dark), 0.001) << "the share of pixels brighter than grey level " << ceiling;
    std::printf("pixels brighter than grey level %d: %.4f of the window by day, %.4f in low light\n", ceiling, day,
                brightShare(dark));

    // Each mode image: ink at least a third of the ceiling away from the strip under it.
    for (QAbstractButton* cell : strip->findChildren<QAbstractButton*>()) {
        if (cell->icon().isNull())
            continue;
        const QImage button = cell->grab().toImage();
        const int ground = qGray(button.pixel(1, button.height() / 2));
        int farthest = 0;
        for (int y = 0; y < button.height(); ++y)
            for (int x = 0; x < button.width(); ++x)
                farthest = std::max(farthest, std::abs(qGray(button.pixel(x, y)) - ground));
        EXPECT_GE(farthest, ceiling / 3) << cell->objectName().toStdString();
    }
    w.chart.viewLowLightMenuItem()->trigger();
    EXPECT_GT(brightShare(w.chart.window()->grab().toImage()), 0.5) << "day colours back";
}

TEST(ChartMenus, VariationAndBearingTexts)
{
    const QString degree(QChar(0x00B0));
    struct Case {
        float v;
        QString text;
    };
    for (const Case& c : {Case{-0.005f, "0.0" + degree + " "}, Case{-3.27f, "3.3" + degree + "W"},
                          Case{12.04f, "12.0" + degree + "E"}, Case{0.01f, "0.0" + degree + " "},
                          Case{0.02f, "0.0" + degree + "E"}, Case{-0.02f, "0.0" + degree + "W"}})
        EXPECT_EQ(variationText(c.v), c.text) << c.v;

    MenusWindow w;
    w.prefs.setCompassVariation(true, -3.27f);
    EXPECT_EQ(w.chart.variationText(), "3.3" + degree + "W");
    EXPECT_EQ(w.chart.bearings(), Alert::localizedStringWithKey(QString::fromLatin1(w.prefs.trueBearings() ? "NSTrue" : "NSMag")));
    w.prefs.onViewTrueBearings();
    EXPECT_EQ(w.chart.bearings(), Alert::localizedStringWithKey(QString::fromLatin1(w.prefs.trueBearings() ? "NSTrue" : "NSMag")));
}

TEST(ChartMenus, ClosingDuringAGotoAsksAndNoKeepsWindowAndGoto)
{
    MenusWindow w;
    ASSERT_TRUE(w.show());
    w.peers.gotoActive = true;
    {
        QString asked;
        test::ModalAnswerer answer(clickButton("NSNo", &asked));
        EXPECT_FALSE(w.chart.window()->close());
        EXPECT_EQ(answer.count(), 1);
        EXPECT_EQ(asked, Alert::localizedStringWithKey(QStringLiteral("NSActiveWaypoint")));
    }
    EXPECT_TRUE(w.chart.isVisible());
    EXPECT_EQ(w.peers.count("cancelWaypoint"), 0);
    EXPECT_TRUE(w.palette.chartToolbarWindow()->isVisible());

    // Yes: the goto ends and the window closes with the palette.
    {
        test::ModalAnswerer answer(clickButton("NSYes"));
        EXPECT_TRUE(w.chart.window()->close());
    }
    EXPECT_FALSE(w.chart.isVisible());
    EXPECT_EQ(w.peers.count("cancelWaypoint"), 1);
    EXPECT_FALSE(w.palette.settingsPanel()->isVisible());

    // Without a goto nothing is asked.
    w.peers.gotoActive = false;
    ASSERT_TRUE(w.show());
    EXPECT_TRUE(w.chart.window()->close());
}

TEST(ChartMenus, TheToolbarStripLiesInTheWindowBelowTheMenuBar)
{
    MenusWindow w;
    w.chart.window()->menuBar()->addMenu(QStringLiteral("&File"));
    ASSERT_TRUE(w.show());
    QWidget* strip = w.palette.chartToolbarWindow();
    ASSERT_TRUE(test::spinUntil([&] { return strip->isVisible(); }));
    EXPECT_FALSE(strip->isWindow());
    EXPECT_EQ(strip->parentWidget(), w.chart.window()->centralWidget());
    const QRect bar = w.chart.window()->menuBar()->geometry();
    EXPECT_GE(strip->mapTo(w.chart.window(), QPoint(0, 0)).y(), bar.bottom() + 1);
    EXPECT_EQ(strip->mapTo(w.chart.window(), QPoint(0, 0)).x(), 0);
    // It moves and widens with the window.
    w.chart.window()->resize(1000, 700);
    ASSERT_TRUE(test::spinUntil([&] { return strip->width() >= 1000; }));
    // The window's strip, handed back to the palette when the window goes.
    auto* chart = new ChartController;
    ChartSettingsController palette;
    chart->setChartSettingsController(&palette);
    palette.awakeFromNib();
    chart->awakeFromNib();
    delete chart;
    ASSERT_NE(palette.chartToolbarWindow(), nullptr);
    EXPECT_EQ(palette.chartToolbarWindow()->parentWidget(), nullptr);
}

TEST(ChartMenus, PrintsTheVisiblePartToAPdfPrinterAsTheWindowDrawsIt)
{
    RenderChartScene scene;
    ASSERT_TRUE(test::loadChart1Cell(scene));
    MenusWindow w;
    ASSERT_TRUE(w.show());
    w.palette.selectScaleIndex(1);  // 1:5,000
    w.palette.onZoom();
    w.chart.centerToGPS(QPointF(-5.05, 15.114));
    const QRectF visible = w.view()->rectForPage(1);
    ASSERT_FALSE(visible.isEmpty());

    // A page the size of the visible part prints it at one point per pixel; a page of half its
    // size gets all of it at half the size, not its upper left quarter.
    for (const qreal scale : {1.0, 0.5}) {
        SCOPED_TRACE(scale);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
        ChartController::Panels panels;
        int asked = 0;
        panels.print = [&](QPrinter& printer) {
            ++asked;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            // No margins; at 72 dpi one point is one pixel.
            printer.setPageLayout(QPageLayout(QPageSize(visible.size() * scale, QPageSize::Point),
                                              QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
            return true;
        };
        w.chart.setPanels(panels);
        ASSERT_TRUE(w.chart.onFilePrint());
        EXPECT_EQ(asked, 1);

        const ProcessResult run = Process::run(QStringLiteral("pdftoppm"),
                                               {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                                pdf, dir.filePath(QStringLiteral("page"))});
        if (test::peerMissing(run, "pdftoppm"))
            GTEST_SKIP() << "pdftoppm missing";
        ASSERT_EQ(run.exitCode, 0);
        // One page only.
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("page-1.png"))));
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("page-2.png"))));
        const QImage page = QImage(dir.filePath(QStringLiteral("page-1.png"))).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(page.isNull());

        // The window's own drawing of the same part at the same scale, and (for the small page)
        // what a print cut at the page's edge would show.
        const auto drawn = [&](qreal at) {
            QImage own(page.size(), QImage::Format_RGB32);
            own.fill(Qt::white);
            QPainter painter(&own);
            w.view()->renderChart(painter, visible, at);
            return own;
        };
        const QImage own = drawn(scale);
        double sum = 0.0, sumCut = 0.0;
        int close = 0;
        QSet<QRgb> colours;
        const QImage cut = drawn(1.0);
        const auto distance = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        };
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                const int d = distance(page.pixel(x, y), own.pixel(x, y));
                sum += d;
                sumCut += distance(page.pixel(x, y), cut.pixel(x, y));
                close += d <= 60;
                colours.insert(own.pixel(x, y));
            }
        }
        const double pixels = double(page.width()) * page.height();
        EXPECT_GT(colours.size(), 4) << "the window drew no chart";
        EXPECT_LT(sum / pixels, 15.0);
        EXPECT_GT(close / pixels, 0.95);
        if (scale < 1.0) {
            EXPECT_LT(sum * 1.5, sumCut) << "the page shows the part cut, not shrunk";
        }
    }
}

TEST(ChartMenus, SaveAsOnlyWithALoadedChartAndTellsTheOutcome)
{
    MenusWindow w;
    QTemporaryDir dir;
    int panels = 0;
    ChartController::Panels p;
    p.save = [&](const QString&, const QString&, const QString&, const QString&) {
        ++panels;
        return QString();
    };
    w.chart.setPanels(p);
    // No loaded chart: no panel.
    w.chart.onFileSaveAs();
    EXPECT_EQ(panels, 0);
    // Cancelled: nothing written, nothing said.
    w.peers.raster = std::make_shared<AnyRasterChart>();
    w.peers.rasterFile = ChartWindowPeers::RasterChartFile{3, QStringLiteral("/charts/14988_2.KAP")};
    w.chart.onFileSaveAs();
    EXPECT_EQ(panels, 1);
    // A failed write (the base peers write nothing) is said as a failure.
    p.save = [&](const QString&, const QString&, const QString&, const QString&) {
        return dir.filePath(QStringLiteral("out"));
    };
    w.chart.setPanels(p);
    // The outcome is a message on the chart window (a sheet: the caller goes on).
    w.chart.onFileSaveAs();
    const QList<QMessageBox*> sheets = w.chart.window()->findChildren<QMessageBox*>();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets.front()->text(), Alert::localizedStringWithKey(QStringLiteral("NSFailSaveFile")));
    sheets.front()->accept();
    EXPECT_EQ(w.chart.lastSaveFolder(), dir.path());
}

} // namespace
} // namespace marlix

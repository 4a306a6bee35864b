#pragma once
// A chart window controller and its palette wired to a recording chart view and recording
// peers, for the controller tests.

#include "core/OldSettings.h"
#include "app/PreferencesController.h"
#include "core/S57Controller.h"
#include "chartwindow/ChartController.h"
#include "chartwindow/ChartDocumentView.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/ChartWindowPeers.h"
#include "chartwindow/NSChartView.h"
#include "tests/support/TestSupport.h"
#include "tools/render-chart/RenderChartScene.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace marlix::test {

// A document with a fixed 800 x 600 viewport whose scroll origin is anywhere.
class RecordingChartView : public ChartDocumentView {
public:
    QSizeF frame;
    QPointF origin;
    QSizeF viewport{800.0, 600.0};
    bool dragging = false;
    bool editing = false;
    std::vector<QPointF> plotted;
    std::vector<QPointF> scrolls;
    int imageRedraws = 0;
    int annotateRedraws = 0;

    QSizeF frameSize() const override { return frame; }
    void setFrameSize(const QSizeF& size) override { frame = size; }
    QRectF visibleRect() const override { return QRectF(origin, viewport); }
    void scrollPoint(const QPointF& o) override
    {
        origin = o;
        scrolls.push_back(o);
    }
    void plotPosition(const QPointF& p) override { plotted.push_back(p); }
    std::optional<bool> scaleShown;
    void setShowScale(bool on) override { scaleShown = on; }
    bool mouseDragging() const override { return dragging; }
    bool editingWaypoint() const override { return editing; }
    void setChartImageNeedsDisplay() override { ++imageRedraws; }
    void setChartAnnotateNeedsDisplay() override { ++annotateRedraws; }

    QPointF centre() const { return visibleRect().center(); }
};

class RecordingPeers : public ChartWindowPeers {
public:
    std::vector<std::string> log;
    std::vector<std::pair<int, bool>> options;
    std::vector<bool> optionOnMainThread;
    int beeps = 0;
    // The depth (metres) the charts answer at a chart point; none: no cell there.
    std::function<std::optional<float>(const NavPoint&)> depthAt;
    std::vector<NavPoint> depthQueries;
    bool baseValid = false;
    bool shown = true;
    std::optional<std::pair<QString, QString>> rasterShown;

    void beep() override { ++beeps; }
    void chartViewWillZoomToScale(int s) override { log.push_back("willZoom " + std::to_string(s)); }
    void chartViewDidZoomToScale(int s) override { log.push_back("didZoom " + std::to_string(s)); }
    void viewMenuOptionDidChangeToValue(int option, bool value) override
    {
        options.emplace_back(option, value);
        optionOnMainThread.push_back(QThread::currentThread() == qApp->thread());
    }
    void rebuildChartExtents(S57Controller&, int scale, int zoom) override
    {
        log.push_back("rebuild " + std::to_string(scale) + " " + std::to_string(zoom));
    }
    std::optional<float> chartMinimumDepth(S57Controller&, const NavPoint& p) override
    {
        depthQueries.push_back(p);
        return depthAt ? depthAt(p) : std::nullopt;
    }
    bool baseChartValid() const override { return baseValid; }
    void setBaseChartShow(bool show) override { log.push_back(std::string("baseShow ") + (show ? "1" : "0")); }
    bool annotationsShown() const override { return shown; }
    void setShowAnnotation(bool show) override { shown = show; }
    void setChartsZoom(int zoom) override { log.push_back("chartsZoom " + std::to_string(zoom)); }
    std::optional<std::pair<QString, QString>> shownRasterChartTitleAndDepthUnits() const override
    {
        return rasterShown;
    }
    void waypointPlotPosition(const QPointF&) override { log.push_back("waypoint fix"); }
    void routePlotPosition(const QPointF&) override { log.push_back("route fix"); }
    void chartManagerPlotPosition(const QPointF&) override { log.push_back("chartManager fix"); }
    void transponderPlotPosition(const QPointF&) override { log.push_back("transponder fix"); }

    int count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& s : log)
            n += s.rfind(prefix, 0) == 0;
        return n;
    }
};

// Settings keys the two controllers read, removed so each case starts from an empty store.
inline void clearChartSettings()
{
    for (const char* key :
         {"scaleIndex", "chartSettingsWindowTransparent", "annotateColorRed", "annotateColorGreen",
          "annotateColorBlue", "showChartSettings", "lowLight", "largeText", "centerToPosition", "offsetToPosition",
          "showCells", "showScale", "viewRasterChart", "viewBaseChart", "simplifiedSymbols",
          "lastChartPositionLatitude", "lastChartPositionLongitude", "viewObjectsElevations",
          "viewObjectsCautionAreas", "viewObjectsRestrictedAreas", "viewObjectsDepthContours",
          "viewObjectsLightSectors", "viewObjectsMarkNames", "viewObjectsPlaceNames", "viewObjectsSoundings",
          "viewObjectsRecommendedRoutes", "viewObjectsSurface", "viewObjectsAllScales"})
        OldSettings::removeItem(QString::fromLatin1(key));
}

// Settings cleared, then the ECDIS Chart 1 cell AA5C1CDE loaded through `scene` into the shared
// charts model, for the chart window run offscreen.
inline ::testing::AssertionResult loadChart1Cell(RenderChartScene& scene)
{
    clearChartSettings();
    QString error;
    if (!scene.load(dataPath(QStringLiteral("ecdis-chart1/ENC_ROOT/AA5C1CDE.000")), &error))
        return ::testing::AssertionFailure() << error.toStdString();
    return ::testing::AssertionSuccess();
}

// Hands the chart window its palette, the preferences and `peers` (when given; both windows
// then ask them), and wakes the palette and then the window, as the program's nib loading does.
inline void wireChartWindow(ChartController& chart, ChartSettingsController& palette, PreferencesController& prefs,
                            ChartWindowPeers* peers = nullptr)
{
    if (peers != nullptr) {
        chart.setPeers(peers);
        palette.setPeers(peers);
    }
    chart.setChartSettingsController(&palette);
    chart.setPreferences(&prefs);
    palette.awakeFromNib();
    chart.awakeFromNib();
}

// The chart window as the program makes it (its own container view, picture and overlay), with
// real preferences and palette; show() opens it offscreen at 900 x 700.
struct OffscreenChartWindow {
    PreferencesController prefs;
    ChartSettingsController palette;
    ChartController chart;

    OffscreenChartWindow() { wireChartWindow(chart, palette, prefs); }

    NSChartView* view() const { return chart.nsChartView(); }

    ::testing::AssertionResult show()
    {
        if (view() == nullptr)
            return ::testing::AssertionFailure() << "the window has no chart view";
        chart.window()->resize(900, 700);
        if (!spinUntil([&] { return chart.isVisible(); }))
            return ::testing::AssertionFailure() << "the window did not show";
        return ::testing::AssertionSuccess();
    }
};

struct ChartWindowFixture {
    RecordingPeers peers;
    RecordingChartView view;
    PreferencesController prefs;
    ChartSettingsController palette;
    ChartController chart;

    ChartWindowFixture()
    {
        clearChartSettings();
        chart.setChartView(&view);
        wireChartWindow(chart, palette, prefs, &peers);
    }
    ~ChartWindowFixture() { clearChartSettings(); }

    // Zooms the palette to the scale at `index` (a full rebuild).
    void zoomTo(int index)
    {
        palette.selectScaleIndex(index);
        palette.onZoom();
    }
    QPointF chartPoint(const QPointF& position) const
    {
        const NavPoint p = chart.s57Controller().positionToPoint(NavPoint{position.x(), position.y()});
        return QPointF(p.x, p.y);
    }
    QPointF position(const QPointF& chartPoint) const
    {
        const NavPoint p = chart.s57Controller().pointToPosition(NavPoint{chartPoint.x(), chartPoint.y()});
        return QPointF(p.x, p.y);
    }
    // The idle half of the fix road for a fix taken now.
    void fix(const QPointF& position)
    {
        Notification n;
        n.name = ChartController::kIdleNotification;
        n.object = QVariant::fromValue(PointDateModel(QDateTime::currentDateTimeUtc(), position));
        chart.goneIdle(n);
    }
};

} // namespace marlix::test

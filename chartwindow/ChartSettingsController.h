#pragma once
// The chart-settings palette and the chart toolbar strip. It keeps the list of chart scales and
// performs every zoom of the chart window, holds the cursor mode that tells the chart input what
// a drag does, holds the annotation pen's style and colour, works out the length of the scale
// bar, and saves its settings. Requests meant for the chart window go to its delegate (the
// chart window controller) or to the chart view.
//
// Scales are denominators of 1:n. Positions are x = longitude, y = latitude (degrees);
// (-10000, -10000) is no position.
//
// Created and woken by the main interface (MainInterface); lives for the whole run. Main thread
// only, except startProgress()/stopProgress(), which may be called from any thread.

#include "core/NoPosition.h"
#include "core/WindowController.h"
#include "platform/Notification.h"
#include "platform/ObserverToken.h"

#include <QColor>
#include <QComboBox>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <array>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolButton;
class QWidget;

namespace marlix {

class ChartController;
class ChartWindowPeers;
class S57CatalogRecord;

class ChartSettingsController : public WindowController {
    Q_OBJECT
public:
    static constexpr int kScaleCount = 16;
    // The chart scales, and the scale-bar length of each (nautical miles).
    static constexpr std::array<int, kScaleCount> kScales = {
        2500,   5000,   10000,  15000,   25000,   50000,   75000,    150000,
        250000, 500000, 750000, 1500000, 2500000, 5000000, 10000000, 20000000};
    static constexpr std::array<float, kScaleCount> kScaleDistances = {
        0.25f, 0.5f, 1.0f, 1.0f, 2.0f, 4.0f, 8.0f, 12.0f, 20.0f, 40.0f, 80.0f, 100.0f, 200.0f, 400.0f, 1000.0f, 2000.0f};

    // Cursor modes (the columns of the mode strip).
    enum DragMode { kDragMode = 0, kZoomMode = 1, kMeasureMode = 2, kWaypointMode = 3, kAnnotateMode = 4 };

    explicit ChartSettingsController(QObject* parent = nullptr);
    ~ChartSettingsController() override;

    // Outlets, set before awakeFromNib (all optional).
    void setDelegate(ChartController* delegate) { delegate_ = delegate; }
    ChartController* delegate() const { return delegate_; }
    // The chart container view: requests go to it when it has the matching slot
    // (setChartAnnotateNeedsDisplay(), setChartImageNeedsDisplay(), setNeedsDisplayForPosition(float),
    // scrollChart(uint)).
    void setChartView(QObject* chartView) { chartView_ = chartView; }
    void setChartWindow(QWidget* window);
    QWidget* chartWindow() const { return chartWindow_; }
    void setScrollView(QWidget* scrollView) { scrollView_ = scrollView; }
    // Not owned; without one a base ChartWindowPeers of its own is used.
    void setPeers(ChartWindowPeers* peers);
    ChartWindowPeers& peers() const;

    // Called once after every outlet of the main interface is connected.
    void awakeFromNib() override;
    // "scaleIndex", "chartSettingsWindowTransparent", "annotateColorRed/Green/Blue",
    // "showChartSettings"; written into the settings store at quit (without writing it to disk).
    void loadSettings() override;
    void saveSettings() override;

    // ---- windows ----
    void open();
    void close();
    bool show() const;
    void sizeChartToolbar();
    void onShowChartSettings();
    void onWindowChartSettings();
    void onTransparent();
    bool validateMenuItem(const QAction* item) const;

    // ---- scale and zoom ----
    int scale() const { return scale_; }
    void setScale(int scale);
    bool canZoomIn() const;
    bool canZoomOut() const;
    // The selected scale index, -1 when none is selected.
    int selectedScaleIndex() const;
    void selectScaleIndex(int index);
    void onZoom();
    void onViewZoomIn();
    void onViewZoomOut();
    void onViewZoomPrevious();
    // Selects the largest scale at which `rect` fits into `visible` (both in chart points at
    // the current scale) and zooms there.
    void bestZoom(const QRectF& visible, const QRectF& rect);
    void setZoomForS57CatalogRecord(S57CatalogRecord& record);
    void setZoomForCellType(unsigned cellType);
    unsigned cellTypeForScale() const;
    void resetZoomSlider();
    float zoomSlider() const;
    void onZoomSlider();
    // The scale-bar length (nautical miles) for the current scale, an even length in the
    // user's distance unit.
    float scaleDistance() const;
    unsigned lastScaleIndex() const { return lastScaleIndex_; }
    unsigned previousScaleIndex() const { return previousScaleIndex_; }
    QPointF previousPositionOnGPSPoint() const { return previousPositionOnGPSPoint_; }

    // ---- cursor mode and annotation pen ----
    int getDragMode() const;
    void setDragMode(int mode);
    void onDragMode();
    bool drag() const { return getDragMode() == kDragMode; }
    bool zoom() const { return getDragMode() == kZoomMode; }
    bool measure() const { return getDragMode() == kMeasureMode; }
    bool waypoint() const { return getDragMode() == kWaypointMode; }
    bool annotate() const { return getDragMode() == kAnnotateMode; }
    // 0 point, 1 line.
    int annotateStyle() const;
    QColor annotateColor() const;
    void setAnnotateColor(const QColor& color);

    // ---- own-ship values ----
    virtual void plotPosition(const QPointF& position) { positionOnGPSPoint_ = position; }
    QPointF positionOnGPSPoint() const { return positionOnGPSPoint_; }
    void setSog(float knots) { sog_ = knots; }
    void setCog(float degrees) { cog_ = degrees; }
    void setHeading(float degrees) { heading_ = degrees; }
    float sog() const { return sog_; }
    float cog() const { return cog_; }
    float heading() const { return heading_; }
    void setWindSpeed(float, bool) {}
    void setWindAngle(float, bool) {}
    float tack1Speed() const { return tack1Speed_; }
    float tack2Speed() const { return tack2Speed_; }
    float distanceToWaypoint() const { return distanceToWaypoint_; }
    float vmgToWaypoint() const { return vmgToWaypoint_; }
    float bearingToWaypoint() const { return bearingToWaypoint_; }
    float timeToWaypoint() const { return timeToWaypoint_; }
    float crossTrackToWaypoint() const { return crossTrackToWaypoint_; }
    // The active-waypoint figures, worked out by the information tabs.
    void setWaypointFigures(float distance, float vmg, float bearing, float time, float crossTrack);

    // ---- requests passed on ----
    void setChartAnnotateNeedsDisplay();
    void setChartImageNeedsDisplay();
    void setNeedsDisplayForPosition(float iconSize);
    void scrollChart(unsigned direction);
    void showImage();
    void centerToGPS(double longitude, double latitude);
    void setCheckForCharts();
    QPointF centerPointOnGPS() const;
    // 3 up, 4 down, 1 left, 2 right.
    void onScroll(unsigned direction);
    void onGPS();
    void startProgress();
    void stopProgress();

    // "lightNotification": 3 night, 2 dusk, 1 day.
    void light(const Notification& notification);
    int lightColorType() const { return lightColorType_; }

    // The information tabs.
    virtual void clearObjectsFields() {}
    virtual void clearWaypointFields() {}
    // Cancels a goto the user set (not one the GPS receiver drives).
    virtual void onCancelGoto(QObject* sender);

    // ---- widgets (for the main interface, the chart window and tests) ----
    QWidget* settingsPanel() const { return settingsPanel_.get(); }
    QWidget* chartToolbarWindow() const { return chartToolbarWindow_.get(); }
    QWidget* chartToolbarView() const { return chartToolbarView_; }
    QComboBox* zoomPopUpButton() const { return zoomPopUpButton_; }
    QSlider* zoomSliderControl() const { return zoomSlider_; }
    QCheckBox* transparentButton() const { return transparentButton_; }
    QPushButton* zoomInButton() const { return zoomInButton_; }
    QPushButton* zoomOutButton() const { return zoomOutButton_; }
    QPushButton* zoomPreviousButton() const { return zoomPreviousButton_; }
    QButtonGroup* dragModeMatrix() const { return dragModeMatrix_; }
    QPushButton* annotateColorWell() const { return annotateColorWell_; }
    QComboBox* annotatePopUpButton() const { return annotatePopUpButton_; }
    QProgressBar* progressIndicator() const { return progressIndicator_; }
    QAction* viewZoomInMenuItem() const { return viewZoomInMenuItem_; }
    QAction* viewZoomOutMenuItem() const { return viewZoomOutMenuItem_; }
    QAction* windowChartSettingsMenuItem() const { return windowChartSettingsMenuItem_; }

private:
    void buildPalette();
    void buildToolbar();
    bool invokeOnChartView(const char* signature, const char* name) const;

    ChartController* delegate_ = nullptr;
    QPointer<QObject> chartView_;
    QPointer<QWidget> chartWindow_;
    QPointer<QWidget> scrollView_;
    ChartWindowPeers* peers_ = nullptr;
    std::unique_ptr<ChartWindowPeers> ownPeers_;

    std::unique_ptr<QWidget> settingsPanel_;
    std::unique_ptr<QWidget> chartToolbarWindow_;
    QWidget* chartToolbarView_ = nullptr;
    QComboBox* zoomPopUpButton_ = nullptr;
    QSlider* zoomSlider_ = nullptr;
    QCheckBox* transparentButton_ = nullptr;
    QPushButton* zoomOutButton_ = nullptr;
    QPushButton* zoomInButton_ = nullptr;
    QPushButton* zoomPreviousButton_ = nullptr;
    QPushButton* scrollButtons_[4] = {};
    QPushButton* gpsButton_ = nullptr;
    QButtonGroup* dragModeMatrix_ = nullptr;
    QPushButton* annotateColorWell_ = nullptr;
    QColor annotateColor_{Qt::red};
    // Lives in the strip only in annotation mode; owned here while out of it.
    QPointer<QComboBox> annotatePopUpButton_;
    QProgressBar* progressIndicator_ = nullptr;
    QAction* viewZoomInMenuItem_ = nullptr;
    QAction* viewZoomOutMenuItem_ = nullptr;
    QAction* windowChartSettingsMenuItem_ = nullptr;

    int scale_ = kScales.back();
    float sog_ = -1000.0f, cog_ = -1000.0f, heading_ = -1000.0f;
    float apparentWindAngle_ = -1000.0f, apparentWindSpeed_ = -1000.0f;
    float distanceToWaypoint_ = 0.0f, vmgToWaypoint_ = 0.0f, bearingToWaypoint_ = 0.0f;
    float timeToWaypoint_ = 0.0f, crossTrackToWaypoint_ = 0.0f;
    float tack1Speed_ = 0.0f, tack2Speed_ = 0.0f;
    unsigned lastScaleIndex_ = kScaleCount - 1;
    unsigned previousScaleIndex_ = kScaleCount - 1;
    QPointF previousPositionOnGPSPoint_{kNoPosition, kNoPosition};
    QPointF positionOnGPSPoint_{kNoPosition, kNoPosition};
    int lightColorType_ = 1;
    ObserverToken lightObserver_;
};

} // namespace marlix

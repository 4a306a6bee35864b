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

#include "chartwindow/ChartSettingsControllerTabs.h"
#include "chartwindow/ChartViewRequests.h"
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
#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QProgressBar;
class QPushButton;
class QSlider;
class QAbstractItemModel;
class QLayout;
class QModelIndex;
class QLineEdit;
class QTabWidget;
class QTableView;
class QToolButton;
class QTreeView;
class QWidget;

namespace marlix {

struct GotoFigures;
class ChartController;
class ChartWindowPeers;
class NSCogFormatter;
class NSDtwFormatter;
class NSEtaFormatter;
class NSPositionFormatter;
class NSSogFormatter;
class NSXteFormatter;
class RouteController;
class NSFormatter;
class S57CatalogRecord;
class S57Feature;
class WaypointController;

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
    // The chart container view: redraw and scroll requests go to it when it has the matching
    // slot (ChartViewRequests).
    void setChartView(QObject* chartView) { chartView_.setView(chartView); }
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
    // Runs `then` once, when the chart window has its real frame and the palette has taken its
    // place (or would have, were it shown or had it a stored frame): the other windows a start
    // shows beside the chart window take theirs after it, in one order.
    void whenPalettePlaced(std::function<void()> then);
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

    // ---- the information tabs ----
    // The goto and the active route (not owned); without them there is no goto to show or cancel.
    void setWaypointController(WaypointController* controller);
    void setRouteController(RouteController* controller);

    // The pick report: null leaves the outline as it was (the held list is dropped); otherwise
    // the whole tree opens with row 0 selected, and a non-empty report selects the Objects tab,
    // labelled with the position when it is known.
    void showS57Objects(const std::vector<PickedItem>* items, const QPointF& position);
    void showS57Objects(const std::vector<std::shared_ptr<S57Object>>& objects, const QPointF& position);
    virtual void clearObjectsFields();
    // Any outline model (the second chart engine's) in the report's place; labelled from the
    // held object list as showS57Objects does. Null puts the report's own model back.
    void setDataSource(QAbstractItemModel* model, const QPointF& position);
    void onMoreInfo();
    void onInfoDoubleClick(const QModelIndex& index);

    // The Waypoint tab; the overlay sends these on every update of the own ship or the goto,
    // `from` being the own ship and `to` the goto waypoint.
    Q_INVOKABLE void showWaypointName(const QString& name);
    Q_INVOKABLE void showWaypointDescription(const QString& text);
    Q_INVOKABLE void showWaypointDistance(const QPointF& from, const QPointF& to);
    Q_INVOKABLE void showWaypointBearing(const QPointF& from, const QPointF& to);
    Q_INVOKABLE void showWaypointVelocity(const QPointF& from, const QPointF& to);
    Q_INVOKABLE void showWaypointTimeToGo(const QPointF& from, const QPointF& to);
    Q_INVOKABLE void showWaypointCrossTrack(const QPointF& from, const QPointF& to);
    virtual void clearWaypointFields();
    // Cancels a goto the user set (not one the GPS receiver drives).
    virtual void onCancelGoto(QObject* sender);

    // The Route and Proximity tabs.
    Q_INVOKABLE void showRouteName(const QString& name);
    Q_INVOKABLE void showProximity(bool show);
    bool routeViewSelected() const;
    void reloadRouteTable();

    QTabWidget* waypointTabView() const { return waypointTabView_; }
    QWidget* infoTabViewItem() const { return infoTabViewItem_; }
    QWidget* waypointTabViewItem() const { return waypointTabViewItem_; }
    QWidget* routeTabViewItem() const { return routeTabViewItem_; }
    QWidget* proximityTabViewItem() const { return proximityTabViewItem_; }
    QTreeView* infoOutlineView() const { return infoOutlineView_; }
    QTableView* routeTableView() const { return routeTableView_; }
    QTableView* proximityTableView() const { return proximityTableView_; }
    PickReportModel* pickReport() const { return pickReport_; }
    PaletteTableModel* routeModel() const { return routeModel_; }
    PaletteTableModel* proximityModel() const { return proximityModel_; }
    QPushButton* moreInfoButton() const { return moreInfoButton_; }
    QPushButton* cancelGotoButton() const { return cancelGotoButton_; }
    QLineEdit* waypointField(const char* name) const;

    // ---- widgets (for the main interface, the chart window and tests) ----
    QWidget* settingsPanel() const { return settingsPanel_.get(); }
    // The toolbar strip: a child of the chart window's central area, over the chart's top edge
    // below the menu bar (sizeChartToolbar puts it there).
    QWidget* chartToolbarWindow() const { return chartToolbarWindow_.data(); }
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

protected:
    // Opens the named file beside the feature's cell; false when it cannot. A seam for tests.
    virtual bool openMoreInformation(const S57Feature& feature, const QString& fileName);

private:
    void buildPalette();
    void buildInfoTabs(QLayout* layout);
    // Without a saved frame the palette goes beside the chart window, clear of its menus and
    // toolbar (companionFrame), once the chart window has its real frame.
    void placePalette();
    void showPalette();
    void waitForChartFrame();
    static bool savedPaletteFrame();
    void labelObjectsTab(bool hasObjects, const QPointF& position);
    void expandReport();
    void addTab(QWidget* page, const QString& labelKey, bool select);
    void removeTab(QWidget* page);
    void showFigure(QLineEdit* field, float& figure, std::optional<float> value, const NSFormatter& formatter);
    // The goto's figures from `from` to `to` with the goto's start and the own course and speed.
    GotoFigures figuresTo(const QPointF& from, const QPointF& to) const;
    void refreshVariation();
    bool selectedMoreInfo(QString* key, QString* value, std::shared_ptr<S57Object>* object) const;
    void buildToolbar();

    ChartController* delegate_ = nullptr;
    ChartViewRequests chartView_;
    QPointer<QWidget> chartWindow_;
    QPointer<QWidget> scrollView_;
    ChartWindowPeers* peers_ = nullptr;
    std::unique_ptr<ChartWindowPeers> ownPeers_;

    std::unique_ptr<QWidget> settingsPanel_;
    // Owned; the chart window holds it as a child and hands it back before it goes (a
    // QPointer all the same, should the window go first).
    QPointer<QWidget> chartToolbarWindow_;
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
    bool palettePlaced_ = false;
    bool paletteBehind_ = false;
    bool waitingForFrame_ = false;
    bool chartFramed_ = false;
    std::function<void()> afterPalette_;

    QPointer<WaypointController> waypointController_;
    QPointer<RouteController> routeController_;
    QTabWidget* waypointTabView_ = nullptr;
    QWidget* infoTabViewItem_ = nullptr;
    QWidget* waypointTabViewItem_ = nullptr;
    QWidget* routeTabViewItem_ = nullptr;
    QWidget* proximityTabViewItem_ = nullptr;
    QTreeView* infoOutlineView_ = nullptr;
    QTableView* routeTableView_ = nullptr;
    QTableView* proximityTableView_ = nullptr;
    QPushButton* moreInfoButton_ = nullptr;
    QPushButton* cancelGotoButton_ = nullptr;
    QLineEdit* waypointNameField_ = nullptr;
    QLineEdit* waypointDescriptionField_ = nullptr;
    QLineEdit* waypointDistanceField_ = nullptr;
    QLineEdit* waypointBearingField_ = nullptr;
    QLineEdit* waypointVelocityField_ = nullptr;
    QLineEdit* waypointTimeToGoField_ = nullptr;
    QLineEdit* waypointCrossTrackField_ = nullptr;
    QLineEdit* routeNameField_ = nullptr;
    PickReportModel* pickReport_ = nullptr;
    QPointer<QAbstractItemModel> dataSource_;
    PaletteTableModel* routeModel_ = nullptr;
    PaletteTableModel* proximityModel_ = nullptr;
    std::unique_ptr<NSCogFormatter> cogFormatter_;
    std::unique_ptr<NSDtwFormatter> dtwFormatter_;
    std::unique_ptr<NSEtaFormatter> etaFormatter_;
    std::unique_ptr<NSSogFormatter> sogFormatter_;
    std::unique_ptr<NSXteFormatter> xteFormatter_;
    std::unique_ptr<NSPositionFormatter> latitudePositionFormatter_;
    std::unique_ptr<NSPositionFormatter> longitudePositionFormatter_;
};

} // namespace marlix

#pragma once
// The weather panel and the Weather menu: opens GRIB files into the GRIB model, lists the
// forecast times, shows one of them on the chart (the overlay's GRIB layer reads the choices
// here) and steps or animates through them every 1.5 s, chooses the contour field and the wind
// marker style, sends GRIB requests by e-mail for the area around the chart centre (through the
// chart view), exports the shown forecast as KML and keeps its settings.
// Created and woken by the main interface (MainInterface); lives for the whole run. Main thread
// only.

#include "chartwindow/grib/GribLayer.h"
#include "core/WindowController.h"

#include <QColor>
#include <QDateTime>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QWidget;

namespace marlix {

class NSChartView;

class GribController : public WindowController {
    Q_OBJECT
public:
    explicit GribController(QObject* parent = nullptr);
    ~GribController() override;

    // The chart container: the overlay gets the GRIB layer and this controller.
    void setChartView(NSChartView* view);
    NSChartView* chartView() const;

    void awakeFromNib() override;
    void loadSettings() override;
    void saveSettings() override;

    // ---- seams (tests) ----
    // A pending animation step; destroying it cancels it.
    class PlayTimer {
    public:
        virtual ~PlayTimer() = default;
    };
    using TimerStarter = std::function<std::unique_ptr<PlayTimer>(int milliseconds, std::function<void()> action)>;
    // Default: a one-shot QTimer.
    void setTimerStarter(TimerStarter starter) { timerStarter_ = std::move(starter); }
    void setBeep(std::function<void()> beep) { beep_ = std::move(beep); }
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }
    // How a message is shown: its key, and the details under it (null for none). Default: a
    // sheet on the chart window.
    using MessageSink = std::function<void(const QString& key, const QString& details)>;
    void setMessageSink(MessageSink sink) { messageSink_ = std::move(sink); }
    // The chart window is visible (default: the chart view's window).
    void setChartVisibleQuery(std::function<bool()> query) { chartVisible_ = std::move(query); }
    // The chart centre (default: the chart view's).
    void setCenterSource(std::function<QPointF()> source) { centerSource_ = std::move(source); }

    // ---- display ----
    void setShowGrib(bool show);
    bool showGrib() const;
    bool hasGrib() const;
    QColor markerColor() const { return markerColor_; }
    void setMarkerColor(const QColor& color);
    float markerSize() const;
    bool markerBarbs() const;
    bool markerBeaufort() const;
    bool contour() const;
    bool none() const;
    bool pressure() const { return selectedContour(QStringLiteral("NSPressure")); }
    bool airTemperature() const { return selectedContour(QStringLiteral("NSAirTemperature")); }
    bool seaTemperature() const { return selectedContour(QStringLiteral("NSSeaTemperature")); }
    bool geopotentialHeight() const { return selectedContour(QStringLiteral("NSGeopotentialHeight")); }
    bool wavePeriod() const { return selectedContour(QStringLiteral("NSWavePeriod")); }
    bool waveHeight() const { return selectedContour(QStringLiteral("NSWaveHeight")); }
    bool precipitationRate() const { return selectedContour(QStringLiteral("NSPrecipitationRate")); }
    // Whether the selected contour item is the localized text of `key`.
    bool selectedContour(const QString& key) const;
    // Every choice the layer reads, at once.
    GribDisplay display() const;
    const std::shared_ptr<GribLayer>& layer() const { return layer_; }

    QPointF centerPointOnGPS() const;
    void scrollAndZoomToGPSPosition(QPointF a, QPointF b);

    // ---- files ----
    // Opens a GRIB file into the model; false when it gave no grid ("NSInvalidGRIB" shown).
    virtual bool openGRIB(const QString& path);
    void close();
    void onOpenGrib();
    void onExport();
    // Writes the shown forecast as KML; the outcome is shown as a message.
    bool exportGrib(const QString& path);

    // ---- forecast times ----
    void setForecast();
    void setViewForecast(const QDateTime& date);
    void setContour();
    // The contour labels' unit beside the field (none for no field).
    void showContourUnit();
    void onForecastGrib();
    void onNextForecastGrib();
    void onPreviousForecastGrib();
    // Scrolls and zooms the chart to the first grid.
    virtual void onScrollTo(QObject* sender);

    // ---- animation ----
    void onPlayGrib();
    void play();
    bool playing() const { return playTimer_ != nullptr; }

    // ---- marker and contour ----
    void onMarkerChanged();
    void onContour();
    void onShowGrib();
    void windowWillClose();

    // ---- requests ----
    bool reducedDownloadSize() const;
    void onReducedDownloadSize();
    // The side of the requested square in degrees: 20 with the reduced size, else 50.
    Q_INVOKABLE int gribSize() const;
    void setInterval(unsigned hours);
    void setDays(unsigned days);
    void setResolution(float degrees);
    bool requestGribWindSurface();
    bool requestGribWindSurfaceCoamps();
    bool requestGribCurrents();
    bool requestGribHeight500mb();
    bool requestGribWave();
    bool requestGribAirTemperature();
    bool requestGribSeaTemperature();
    bool requestGribPrecipitationRate();
    bool canRequestGrib() const;
    bool coampsAvailable() const;
    bool rtofsAvailable() const;
    // Each request; "NSGRIBRequestFailed" when it answers NO.
    void onRequest(bool (GribController::*request)());

    bool validateMenuItem(const QAction* item) const;

    // ---- the panel and menu ----
    QWidget* weatherPanel() const { return weatherPanel_; }
    QMenu* weatherMenu() const { return weatherMenu_; }
    QAction* weatherOpenGribMenuItem() const { return weatherOpenGribMenuItem_; }
    QAction* weatherRequestGribWindSurfaceMenuItem() const { return requestItems_[0]; }
    QAction* weatherRequestGribWindSurfaceCoampsMenuItem() const { return requestItems_[1]; }
    QAction* weatherRequestGribHeight500mbMenuItem() const { return requestItems_[2]; }
    QAction* weatherRequestGribCurrentsMenuItem() const { return requestItems_[3]; }
    QAction* weatherRequestGribWaveMenuItem() const { return requestItems_[4]; }
    QAction* weatherRequestGribAirTemperatureMenuItem() const { return requestItems_[5]; }
    QAction* weatherRequestGribSeaTemperatureMenuItem() const { return requestItems_[6]; }
    QAction* weatherRequestGribPrecipitationRateMenuItem() const { return requestItems_[7]; }
    QAction* weatherShowGribMenuItem() const { return weatherShowGribMenuItem_; }
    QAction* weatherExportGoogleEarthMenuItem() const { return weatherExportGoogleEarthMenuItem_; }
    QAction* weatherReducedDownloadSizeMenuItem() const { return weatherReducedDownloadSizeMenuItem_; }
    QAction* intervalMenuItem(unsigned hours) const;
    QAction* daysMenuItem(unsigned days) const;
    QAction* resolutionMenuItem(float degrees) const;
    QPushButton* weatherNextForecastButton() const { return weatherNextForecastButton_; }
    QPushButton* weatherPreviousForecastButton() const { return weatherPreviousForecastButton_; }
    QPushButton* weatherPlayButton() const { return weatherPlayButton_; }
    QPushButton* weatherScrollToButton() const { return weatherScrollToButton_; }
    QComboBox* weatherContourComboBox() const { return weatherContourComboBox_; }
    // The unit of the contour labels, beside the field chosen.
    QLabel* weatherContourUnitField() const { return weatherContourUnitField_; }
    QComboBox* weatherForecastPopUpButton() const { return weatherForecastPopUpButton_; }
    QSlider* weatherMarkerSizeSlider() const { return weatherMarkerSizeSlider_; }
    QPushButton* weatherMarkerColorWell() const { return weatherMarkerColorWell_; }
    QRadioButton* weatherBarbsButtonCell() const { return weatherBarbsButtonCell_; }
    QRadioButton* weatherBeaufortButtonCell() const { return weatherBeaufortButtonCell_; }
    QLabel* weatherBeaufortScaleImageView() const { return weatherBeaufortScaleImageView_; }
    // The legend image's file name ("beaufort.jpg" or "current.jpg").
    const QString& legendImage() const { return legendImage_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPanel();
    void buildMenu();
    void showMessage(const QString& key, const QString& details = QString());
    void stopAnimation();
    void startStep();
    bool chartVisible() const;
    QDateTime now() const;
    // The square of half side gribSize() / 10 (integer) around the chart centre; false without one.
    bool requestSquare(double& west, double& east, double& south, double& north) const;

    QPointer<NSChartView> chartView_;
    QPointer<QWidget> weatherPanel_;
    QMenu* weatherMenu_ = nullptr;
    QAction* weatherOpenGribMenuItem_ = nullptr;
    QAction* requestItems_[8] = {};
    QAction* weatherShowGribMenuItem_ = nullptr;
    QAction* weatherExportGoogleEarthMenuItem_ = nullptr;
    QAction* weatherReducedDownloadSizeMenuItem_ = nullptr;
    QAction* intervalItems_[4] = {};
    QAction* dayItems_[3] = {};
    QAction* resolutionItems_[3] = {};
    QPushButton* weatherNextForecastButton_ = nullptr;
    QPushButton* weatherPreviousForecastButton_ = nullptr;
    QPushButton* weatherPlayButton_ = nullptr;
    QPushButton* weatherScrollToButton_ = nullptr;
    QComboBox* weatherContourComboBox_ = nullptr;
    QLabel* weatherContourUnitField_ = nullptr;
    QComboBox* weatherForecastPopUpButton_ = nullptr;
    QSlider* weatherMarkerSizeSlider_ = nullptr;
    QPushButton* weatherMarkerColorWell_ = nullptr;
    QRadioButton* weatherBarbsButtonCell_ = nullptr;
    QRadioButton* weatherBeaufortButtonCell_ = nullptr;
    QLabel* weatherBeaufortScaleImageView_ = nullptr;
    QString legendImage_;
    QColor markerColor_;
    std::unique_ptr<PlayTimer> playTimer_;
    std::shared_ptr<GribLayer> layer_;

    TimerStarter timerStarter_;
    std::function<void()> beep_;
    std::function<QDateTime()> now_;
    MessageSink messageSink_;
    std::function<bool()> chartVisible_;
    std::function<QPointF()> centerSource_;
};

} // namespace marlix

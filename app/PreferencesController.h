#pragma once
// The preferences window and the View menu's true-bearings item. It loads the user's
// preferences from the settings store when the main interface wakes it, writes them back at
// quit, and answers the getters through which the GPS, instruments and AIS inputs, the alarms,
// the chart views, the track list, the GRIB request and the chart downloader read them. It
// hands the user's magnetic variation to the lists that show bearings, opens the units panel
// and refreshes everything that shows units afterwards, and starts the update of the chart
// sources.
//
// The controls hold the values. Every change of a control (by the user or by this class) is
// copied at once into a private record behind a lock; the getters read that record, so they
// may be called from any thread (the reader threads ask for the variation and the arrival
// distance with every sentence) without touching a widget or waiting for the main thread.
// Everything else runs on the main thread.
//
// Variation: values arrive rounded to one decimal. Variations from outside (a GPS sentence, the
// chart window's computed variation) never override the user's own ("use my own variation"),
// and while true bearings are shown every list gets 0.
//
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include "chartwindow/ChartViewRequests.h"
#include "core/NSDptFormatter.h"
#include "core/NSDtwFormatter.h"
#include "core/Preferences.h"
#include "core/WindowController.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <mutex>

class QAbstractButton;
class QAction;
class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QWidget;

namespace marlix {

class PreferencesPeers;

class PreferencesController : public WindowController, public Preferences {
    Q_OBJECT
public:
    // Builds the window (hidden) and its two menu entries. Uses PreferencesPeers' own
    // behaviour until setPeers() gives another.
    explicit PreferencesController(QObject* parent = nullptr);
    ~PreferencesController() override;

    // Attaches the formatters and loads the settings.
    void awakeFromNib() override;
    // Reads every key (absent keys and values of another class keep the control's initial
    // state or take the key's default) / writes every key from the controls into the store,
    // without writing the store to disk.
    void loadSettings() override;
    void saveSettings() override;

    void setPeers(std::unique_ptr<PreferencesPeers> peers);
    PreferencesPeers* peers() const { return peers_.get(); }

    // The chart container view; redraw requests go to it when it has the matching slot
    // (ChartViewRequests).
    void setView(QObject* chartView);

    // ---- Preferences: any thread ----
    bool connectGPSAtStartup() const override;
    bool disconnectGPSAtClose() const override;
    bool connectInstrumentsAtStartup() const override;
    bool connectAISAtStartup() const override;
    // The variation (degrees, east positive): the stepper's value when `ignoreTrueBearings` is
    // set or true bearings are off, else 0.
    float compassVariation(bool ignoreTrueBearings) const override;
    bool trueBearings() const override;
    bool windApparent() const override;
    bool headingMagnetic() const override;
    bool positionIconTransparent() const override;
    QColor positionIconColor() const override;
    float positionIconSize() const override;
    bool positionIconGPSSource() const override;
    bool positionIconInstrumentsSource() const override;
    int velocityVector() const override;            // minutes; 0 = off
    float anchorDragDistance() const override;      // nautical miles
    float waypointApproachDistance() const override;
    float aisProximityDistance() const override;
    float crossTrackDistance() const override;
    double startTrackInterval() const override;     // seconds
    float waterDepth() const override;              // feet
    bool audio() const override;
    bool visual() const override;
    QString gribEmail() const override;
    bool gribManual() const override;
    QString downloadManagerDefaultChartsPath() const override;
    bool downloadManagerAfterUpdateSelectAllUpdated() const override;
    bool downloadManagerAfterUpdateSelectAllNew() const override;
    bool downloadManagerAllowBulkUpdate() const override;
    bool doubleClickAddsWaypointToRoute() const override;
    bool dockOverviewToChartView() const override;
    // The localized word of the current water-depth units ("NSFeet", "NSMeters",
    // "NSFathomsFeet"), the empty text for an unknown code.
    QString depthUnits() const override;

    // ---- main thread ----
    // Setters that show a value in the window (the field, through its formatter).
    void setAnchorDragDistance(float nauticalMiles);
    void setWaypointApproachDistance(float nauticalMiles);
    void setAISProximityDistance(float nauticalMiles);
    void setCrossTrackDistance(float nauticalMiles);
    void setWaterDepth(float feet);
    void setVelocityVector(int minutes);
    // Shows the interval ("15 Mins.", or "Never" at or above the stepper's largest value),
    // gives it to the track list and has the track window recompute its figures.
    void setStartTrackInterval(double seconds);
    void setDockoverviewToChartView(bool docked);

    // The variation logic. `fromOutside`: the value comes from a GPS sentence or the chart
    // window's computed variation rather than from the user.
    void setCompassVariation(bool fromOutside, float degrees) override;
    void showVariation();

    // Brings the window to the front and makes it key.
    void open();
    bool validateMenuItem(const QAction* item) const;

    // Actions of the controls.
    void onMarlixPreferences();
    void onVariation();
    // Toggles the true-bearings item (the item's own trigger toggles it first and then
    // applies it).
    void onViewTrueBearings();
    void onVelocityVector();
    void onHeading();
    void onWind();
    void onPositionIcon();
    void onAnchorDragDistance();
    void onWaypointApproachDistance();
    void onAISProximityDistance();
    void onCrossTrackDistance();
    void onWaterDepth();
    void onStartTrackInterval();
    void onTrackPropertyList();
    void onUnits();
    void onDeleteAnnotation();
    void onDownloadManagerUpdateChartSourceCatalog();
    void onDockOverviewToChartView();
    // Shows the colour chooser for the own-ship icon (not modal); onPositionIcon follows.
    void onPositionIconColor();
    void setPositionIconColor(const QColor& color);

    // ---- the window and its controls (for the main interface and tests) ----
    QWidget* preferencesWindow() const { return preferencesWindow_.get(); }
    QAction* preferencesMenuItem() const { return preferencesMenuItem_; }
    QAction* viewTrueBearingsMenuItem() const { return viewTrueBearingsMenuItem_; }
    QCheckBox* connectGPSAtStartupButton() const { return connectGPSAtStartupButton_; }
    QCheckBox* disconnectGPSAtCloseButton() const { return disconnectGPSAtCloseButton_; }
    QCheckBox* connectInstrumentsAtStartupButton() const { return connectInstrumentsAtStartupButton_; }
    QCheckBox* connectAISAtStartupButton() const { return connectAISAtStartupButton_; }
    QPushButton* deleteAnnotationButton() const { return deleteAnnotationButton_; }
    QPushButton* setTrackPropertyListButton() const { return setTrackPropertyListButton_; }
    QLineEdit* variationField() const { return variationField_; }
    QDoubleSpinBox* variationStepper() const { return variationStepper_; }
    QCheckBox* variationButton() const { return variationButton_; }
    QLineEdit* velocityVectorField() const { return velocityVectorField_; }
    QDoubleSpinBox* velocityVectorStepper() const { return velocityVectorStepper_; }
    QRadioButton* headingMagneticButtonCell() const { return headingMagneticButtonCell_; }
    QRadioButton* headingTrueButtonCell() const { return headingTrueButtonCell_; }
    QRadioButton* windApparentButtonCell() const { return windApparentButtonCell_; }
    QRadioButton* windTrueButtonCell() const { return windTrueButtonCell_; }
    QCheckBox* positionIconTransparentButton() const { return positionIconTransparentButton_; }
    QPushButton* positionIconColorWell() const { return positionIconColorWell_; }
    QSlider* positionIconSizeSlider() const { return positionIconSizeSlider_; }
    QRadioButton* gpsButtonCell() const { return gpsButtonCell_; }
    QRadioButton* instrumentsButtonCell() const { return instrumentsButtonCell_; }
    QLineEdit* waypointApproachDistanceField() const { return waypointApproachDistanceField_; }
    QDoubleSpinBox* waypointApproachDistanceStepper() const { return waypointApproachDistanceStepper_; }
    QLineEdit* anchorDragDistanceField() const { return anchorDragDistanceField_; }
    QDoubleSpinBox* anchorDragDistanceStepper() const { return anchorDragDistanceStepper_; }
    QLineEdit* aisProximityDistanceField() const { return aisProximityDistanceField_; }
    QDoubleSpinBox* aisProximityDistanceStepper() const { return aisProximityDistanceStepper_; }
    QLineEdit* crossTrackDistanceField() const { return crossTrackDistanceField_; }
    QDoubleSpinBox* crossTrackDistanceStepper() const { return crossTrackDistanceStepper_; }
    QLineEdit* startTrackIntervalField() const { return startTrackIntervalField_; }
    QDoubleSpinBox* startTrackIntervalStepper() const { return startTrackIntervalStepper_; }
    QLineEdit* waterDepthField() const { return waterDepthField_; }
    QDoubleSpinBox* waterDepthStepper() const { return waterDepthStepper_; }
    QCheckBox* audioButton() const { return audioButton_; }
    QCheckBox* visualButton() const { return visualButton_; }
    QPushButton* unitsButton() const { return unitsButton_; }
    QCheckBox* gribManualButton() const { return gribManualButton_; }
    QLineEdit* gribEmailField() const { return gribEmailField_; }
    QLineEdit* downloadManagerDefaultPathTextField() const { return downloadManagerDefaultPathTextField_; }
    QCheckBox* downloadManagerAllUpdatedChartsButton() const { return downloadManagerAllUpdatedChartsButton_; }
    QCheckBox* downloadManagerAllNewChartsButton() const { return downloadManagerAllNewChartsButton_; }
    QCheckBox* downloadManagerAllowBulkUpdateButton() const { return downloadManagerAllowBulkUpdateButton_; }
    QPushButton* downloadManagerUpdateChartSourcesButton() const { return downloadManagerUpdateChartSourcesButton_; }
    QCheckBox* doubleClickAddsWaypointToRouteButton() const { return doubleClickAddsWaypointToRouteButton_; }
    QCheckBox* dockOverviewToChartViewButton() const { return dockOverviewToChartViewButton_; }

    // The folder for downloaded charts when none is set: the user's documents folder with
    // "Charts" appended.
    static QString defaultChartsPath();

private:
    // What the getters answer, copied from the controls after every change.
    struct Values {
        bool connectGPS = false;
        bool disconnectGPS = false;
        bool connectInstruments = false;
        bool connectAIS = false;
        float variation = 0.0f;
        bool trueBearings = false;
        bool windApparent = true;
        bool headingMagnetic = true;
        bool iconTransparent = false;
        QColor iconColor;
        float iconSize = 1.0f;
        bool iconGPSSource = true;
        int velocityVector = 0;
        float anchorDragDistance = 0.02f;
        float waypointApproachDistance = 0.1f;
        float aisProximityDistance = 0.1f;
        float crossTrackDistance = 5.0f;
        double startTrackInterval = 900.0;
        float waterDepth = 10.0f;
        bool audio = true;
        bool visual = true;
        QString gribEmail;
        bool gribManual = false;
        QString chartsPath;
        bool selectUpdated = false;
        bool selectNew = false;
        bool allowBulkUpdate = false;
        bool doubleClickAddsWaypoint = true;
        bool dockOverview = true;
    };

    void buildWindow();
    void connectControls();
    // Copies the controls into values_.
    void publish();
    Values values() const;
    void showDistance(QLineEdit* field, const NSFormatter& formatter, float value);
    void applyTrueBearings();
    void showChartSourcesUpdated(bool succeeded, bool changed);

    std::unique_ptr<PreferencesPeers> peers_;
    ChartViewRequests chartView_;
    NSDtwFormatter dtwFormatter_;
    NSDtwFormatter dtdFormatter_;
    NSDtwFormatter dtaFormatter_;
    NSDptFormatter dptFormatter_;

    mutable std::mutex valuesMutex_;
    Values values_;

    std::unique_ptr<QWidget> preferencesWindow_;
    QAction* preferencesMenuItem_ = nullptr;
    QAction* viewTrueBearingsMenuItem_ = nullptr;
    QCheckBox* connectGPSAtStartupButton_ = nullptr;
    QCheckBox* disconnectGPSAtCloseButton_ = nullptr;
    QCheckBox* connectInstrumentsAtStartupButton_ = nullptr;
    QCheckBox* connectAISAtStartupButton_ = nullptr;
    QPushButton* deleteAnnotationButton_ = nullptr;
    QPushButton* setTrackPropertyListButton_ = nullptr;
    QLineEdit* variationField_ = nullptr;
    QDoubleSpinBox* variationStepper_ = nullptr;
    QCheckBox* variationButton_ = nullptr;
    QLineEdit* velocityVectorField_ = nullptr;
    QDoubleSpinBox* velocityVectorStepper_ = nullptr;
    QRadioButton* headingMagneticButtonCell_ = nullptr;
    QRadioButton* headingTrueButtonCell_ = nullptr;
    QRadioButton* windApparentButtonCell_ = nullptr;
    QRadioButton* windTrueButtonCell_ = nullptr;
    QCheckBox* positionIconTransparentButton_ = nullptr;
    QPushButton* positionIconColorWell_ = nullptr;
    QColor positionIconColor_;
    QSlider* positionIconSizeSlider_ = nullptr;
    QRadioButton* gpsButtonCell_ = nullptr;
    QRadioButton* instrumentsButtonCell_ = nullptr;
    QLineEdit* waypointApproachDistanceField_ = nullptr;
    QDoubleSpinBox* waypointApproachDistanceStepper_ = nullptr;
    QLineEdit* anchorDragDistanceField_ = nullptr;
    QDoubleSpinBox* anchorDragDistanceStepper_ = nullptr;
    QLineEdit* aisProximityDistanceField_ = nullptr;
    QDoubleSpinBox* aisProximityDistanceStepper_ = nullptr;
    QLineEdit* crossTrackDistanceField_ = nullptr;
    QDoubleSpinBox* crossTrackDistanceStepper_ = nullptr;
    QLineEdit* startTrackIntervalField_ = nullptr;
    QDoubleSpinBox* startTrackIntervalStepper_ = nullptr;
    QLineEdit* waterDepthField_ = nullptr;
    QDoubleSpinBox* waterDepthStepper_ = nullptr;
    QCheckBox* audioButton_ = nullptr;
    QCheckBox* visualButton_ = nullptr;
    QPushButton* unitsButton_ = nullptr;
    QCheckBox* gribManualButton_ = nullptr;
    QLineEdit* gribEmailField_ = nullptr;
    QLineEdit* downloadManagerDefaultPathTextField_ = nullptr;
    QCheckBox* downloadManagerAllUpdatedChartsButton_ = nullptr;
    QCheckBox* downloadManagerAllNewChartsButton_ = nullptr;
    QCheckBox* downloadManagerAllowBulkUpdateButton_ = nullptr;
    QPushButton* downloadManagerUpdateChartSourcesButton_ = nullptr;
    QCheckBox* doubleClickAddsWaypointToRouteButton_ = nullptr;
    QCheckBox* dockOverviewToChartViewButton_ = nullptr;
};

} // namespace marlix

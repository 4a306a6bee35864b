#pragma once
// The GPS simulator drawer: a tool window on the GPS panel's lower edge in which the user steers
// the simulated vessel (NMEASimulator): its heading (slider), its speed (stepper), its position
// typed as whole degrees and decimal minutes with a hemisphere pop-up each, or taken from a
// waypoint of the waypoint list's match list. The GPS panel opens it when a simulation starts
// and closes it when the connection closes. It keeps the simulator's position, speed and
// heading between runs ("simulatorPositionLatitude" and "simulatorPositionLongitude", both or
// neither, "simulatorSpeed", "simulatorHeading"; single precision).
// Created and woken by the main interface (MainInterface); lives for the whole run.
//
// The values live in the simulator, not in the window: opening shows the simulator's state at
// that moment. Main thread only (the simulator itself is read by the GPS reader).

#include "core/WindowController.h"

#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSlider;
class QWidget;

namespace marlix {

class NMEASimulator;
class NSCogFormatter;
class NSSogFormatter;
class Preferences;

class GPSSimulateController : public WindowController {
    Q_OBJECT
public:
    // The waypoint combo box shows at most this many items at once.
    static constexpr int kVisibleWaypoints = 10;
    // The heading slider is enabled from this speed (knots).
    static constexpr float kSteeringSpeed = 0.5f;

    explicit GPSSimulateController(QObject* parent = nullptr);
    ~GPSSimulateController() override;

    // ---- outlets (set before awakeFromNib; all optional) ----
    // The simulator it steers (default: the shared one).
    void setSimulator(NMEASimulator* simulator) { simulator_ = simulator; }
    NMEASimulator* simulator() const { return simulator_; }
    // The user's variation; without preferences it is 0.
    void setPreferences(Preferences* preferences) { preferences_ = preferences; }
    // The waypoints to jump to: the waypoint list's match list (the waypoints its table
    // shows), handed in by the main interface; without it the combo box is empty.
    struct WaypointChoice {
        QString name;
        QPointF position; // (-10000, -10000) when the waypoint has none
    };
    struct WaypointSource {
        std::function<int()> count;
        std::function<std::optional<WaypointChoice>(int index)> at;
    };
    void setWaypoints(WaypointSource source) { waypoints_ = std::move(source); }
    // The GPS panel, under whose lower edge the drawer opens and stays while the panel moves.
    void setPanel(QWidget* panel);

    // loadSettings, then the formatters.
    void awakeFromNib() override;
    // With both position keys: the simulator's position; then its speed and heading from the
    // keys that are present.
    void loadSettings() override;
    // The simulator's position (both keys), speed and heading.
    void saveSettings() override;

    // A simulation starts: opens the drawer showing the simulator and starts a new leg.
    void open();
    void close();
    bool isOpen() const;

    void showSpeed();
    // Sets the simulator's and the heading formatter's variation to the user's (0 while
    // bearings are shown true), then shows the heading.
    void showHeading();
    void showPosition();
    // The drawer's opacity: 1.0 when `opaque`, else 0.7.
    void setTransparent(bool opaque);

    // The waypoint combo box's data source: the waypoint list's match list.
    int numberOfItemsInComboBox() const;
    QString comboBoxObjectValueForItemAtIndex(int index) const;

    // ---- actions ----
    void onHeading();
    void onSpeed();
    // The steppers' position, when inside the open ranges; the fields show the simulator's
    // position in every case, so a refused entry snaps back.
    void onPosition();
    // The selected waypoint's position (a waypoint without one is ignored); the steppers take
    // the numbers shown.
    void onWaypoints();

    // ---- controls (tests) ----
    QWidget* simulateView() const { return simulateView_.get(); }
    QSlider* headingSlider() const { return headingSlider_; }
    QLineEdit* headingField() const { return headingField_; }
    QLineEdit* speedField() const { return speedField_; }
    QDoubleSpinBox* speedStepper() const { return speedStepper_; }
    QLineEdit* latDegreesField() const { return latDegreesField_; }
    QLineEdit* latMinutesField() const { return latMinutesField_; }
    QLineEdit* lonDegreesField() const { return lonDegreesField_; }
    QLineEdit* lonMinutesField() const { return lonMinutesField_; }
    QDoubleSpinBox* latDegreesStepper() const { return latDegreesStepper_; }
    QDoubleSpinBox* latMinutesStepper() const { return latMinutesStepper_; }
    QDoubleSpinBox* lonDegreesStepper() const { return lonDegreesStepper_; }
    QDoubleSpinBox* lonMinutesStepper() const { return lonMinutesStepper_; }
    QComboBox* latPopUpButton() const { return latPopUpButton_; }
    QComboBox* lonPopUpButton() const { return lonPopUpButton_; }
    QComboBox* waypointsComboBox() const { return waypointsComboBox_; }
    const NSCogFormatter& cogFormatter() const { return *cogFormatter_; }

private:
    void buildView();
    // Under the panel's lower edge, when the panel is shown.
    void placeUnderPanel();
    void reloadWaypoints();
    // The steppers take the position: whole degrees of each |coordinate| and the rest x 60.
    void setPositionSteppers(QPointF position);

    NMEASimulator* simulator_ = nullptr;
    Preferences* preferences_ = nullptr;
    WaypointSource waypoints_;
    QPointer<QWidget> panel_;

    std::unique_ptr<NSCogFormatter> cogFormatter_;
    std::unique_ptr<NSSogFormatter> sogFormatter_;

    std::unique_ptr<QWidget> simulateView_;
    QSlider* headingSlider_ = nullptr;
    QLineEdit* headingField_ = nullptr;
    QLineEdit* speedField_ = nullptr;
    QDoubleSpinBox* speedStepper_ = nullptr;
    QLineEdit* latDegreesField_ = nullptr;
    QLineEdit* latMinutesField_ = nullptr;
    QLineEdit* lonDegreesField_ = nullptr;
    QLineEdit* lonMinutesField_ = nullptr;
    QDoubleSpinBox* latDegreesStepper_ = nullptr;
    QDoubleSpinBox* latMinutesStepper_ = nullptr;
    QDoubleSpinBox* lonDegreesStepper_ = nullptr;
    QDoubleSpinBox* lonMinutesStepper_ = nullptr;
    QComboBox* latPopUpButton_ = nullptr;
    QComboBox* lonPopUpButton_ = nullptr;
    QComboBox* waypointsComboBox_ = nullptr;
};

} // namespace marlix

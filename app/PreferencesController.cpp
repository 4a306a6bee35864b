/*
 * Builds the preferences window in code, uses its controls as the live state of the settings, and
 * passes changes on to the peers and the chart view. The constructor makes the controls with their
 * starting values, wires them, and publishes a first snapshot; awakeFromNib() later loads the
 * stored settings over those values. publish() copies the controls into one Values struct under a
 * mutex, and the settings getters read that copy instead of the widgets. A user's change
 * publishes, and where a setting shows or acts elsewhere an on...() handler also renews the text
 * beside the control and calls a peer or asks for a redraw. Loading sets controls with their
 * signals blocked, so it has to show, hand on and publish the values itself. Building, loading,
 * saving and publishing touch widgets and belong on the main thread.
 */
#include "app/PreferencesController.h"

#include "app/PreferencesPeers.h"
#include "core/Alert.h"
#include "core/NSFormatter.h"
#include "core/OSXUtil.h"
#include "core/OldSettings.h"
#include "core/UnitsModel.h"
#include "platform/Format.h"
#include "platform/NotificationCenter.h"
#include "platform/QFormat.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace marlix {

namespace {

// Settings keys, in loading order.
const QString kConnectGPS = QStringLiteral("connectGPS");
// loadSettings() and saveSettings() share these strings, so a changed string leaves the value
// stored under the old one unread and the setting falls back to its default.
const QString kDisconnectGPS = QStringLiteral("disconnectGPS");
const QString kCompassVariation = QStringLiteral("compassVariation");
const QString kUserVariation = QStringLiteral("userVariation");
const QString kTrueBearings = QStringLiteral("trueBearings");
const QString kConnectInstruments = QStringLiteral("connectInstruments");
const QString kConnectAIS = QStringLiteral("connectAIS");
const QString kWindApparent = QStringLiteral("windApparent");
const QString kHeadingMagnetic = QStringLiteral("headingMagnetic");
const QString kIconTransparent = QStringLiteral("iconTransparent");
const QString kIconColorRed = QStringLiteral("iconColorRed");
const QString kIconColorGreen = QStringLiteral("iconColorGreen");
const QString kIconColorBlue = QStringLiteral("iconColorBlue");
const QString kIconSize = QStringLiteral("iconSize");
const QString kVelocityVector = QStringLiteral("velocityVector");
const QString kIconGPSSource = QStringLiteral("iconGPSSource");
const QString kAnchorAlarmDistance = QStringLiteral("anchorAlarmDistance");
const QString kWaypointApproachDistance = QStringLiteral("waypointApproachDistance");
const QString kAISProximityDistance = QStringLiteral("aisProximityDistance");
const QString kCrossTrackDistance = QStringLiteral("crossTrackDistance");
const QString kStartTrackInterval = QStringLiteral("startTrackInterval");
const QString kWaterDepth = QStringLiteral("waterDepth");
const QString kAlarmAudio = QStringLiteral("alarmAudio");
const QString kAlarmVisual = QStringLiteral("alarmVisual");
const QString kGribEmail = QStringLiteral("gribEmail");
const QString kGribManual = QStringLiteral("gribManual");
const QString kChartsPath = QStringLiteral("downloadManagerDefaultChartsPath");
const QString kSelectUpdated = QStringLiteral("downloadManagerAfterUpdateSelectUpdated");
const QString kSelectNew = QStringLiteral("downloadManagerAfterUpdateSelectNew");
const QString kAllowBulkUpdate = QStringLiteral("downloadManagerAllowBulkUpdate");
const QString kDoubleClickAddsWaypoint = QStringLiteral("doubleClickAddsWaypointToRoute");
const QString kDockOverview = QStringLiteral("dockOverviewToChartView");

// Not a settings key: this names the notification onUnits() posts after the units have changed.
const QString kChartNotification = QStringLiteral("chartNotification");

// The own-ship icon size slider works in hundredths.
constexpr int kIconSizeSteps = 100;

QString localized(const char* key)
{
    return Alert::localizedStringWithKey(QString::fromUtf8(key));
}

// An up-and-down control whose value shows in a field beside it (through a formatter), not in
// the control itself.
class Stepper : public QDoubleSpinBox {
public:
    // The decimals are set first because the spin box rounds its range and value to them. The
    // range comes before the value because a value outside it is clamped: 900 against Qt's
    // starting maximum of 99.99 would become 99.99. With the line edit hidden, the fixed width
    // leaves just the arrows, and the owner must show the value in a field of its own.
    Stepper(double minimum, double maximum, double step, int decimals, double value)
    {
        setDecimals(decimals);
        setRange(minimum, maximum);
        setSingleStep(step);
        setValue(value);
        setKeyboardTracking(false);
        lineEdit()->setVisible(false);
        setFixedWidth(22);
    }
};

// The field is for display only: read-only and outside the tab order, so a value can be changed
// through its stepper but not typed. It has no parent until a layout takes it.
QLineEdit* makeField()
{
    auto* field = new QLineEdit;
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    field->setMinimumWidth(110);
    return field;
}

// The row layout gives both widgets to the box as children, and the box in turn goes to the form
// it is added to, so nothing here needs deleting by hand.
QWidget* pair(QWidget* field, QWidget* stepper)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(field);
    row->addWidget(stepper);
    row->addStretch();
    return box;
}

// Sets the value without valueChanged, so no on...() handler runs and the caller must renew the
// field and publish. The spin box still clamps and rounds, so callers read value() back instead of
// trusting the number they passed: 90 in a 0 to 60 stepper becomes 60.
void setQuietly(QDoubleSpinBox* stepper, double value)
{
    const QSignalBlocker block(stepper);
    stepper->setValue(value);
}

// Without the toggled signal publish() does not run for this button, so the new state reaches the
// getters only at the caller's next publish().
void setQuietly(QAbstractButton* button, bool on)
{
    const QSignalBlocker block(button);
    button->setChecked(on);
}

// The stored boolean, when a number is stored under the key.
std::optional<bool> storedBool(const QString& key)
{
    const QVariant v = OldSettings::item(key, SettingClass::Number);
    if (!v.isValid())
        return std::nullopt;
    return v.toBool();
}

// A stored NaN or infinity counts as absent, so the caller's default applies and no such value
// reaches a stepper or the slider arithmetic.
std::optional<double> storedNumber(const QString& key)
{
    const QVariant v = OldSettings::item(key, SettingClass::Number);
    if (!v.isValid())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

// With nothing stored the button keeps its present state, which on the first load is the one
// buildWindow() gave it.
void loadBool(const QString& key, QAbstractButton* button)
{
    if (const std::optional<bool> on = storedBool(key))
        setQuietly(button, *on);
}

// Both radio cells of a pair follow a stored boolean: the first when it is YES.
void loadChoice(const QString& key, QRadioButton* yes, QRadioButton* no, std::optional<bool> fallback = {})
{
    // A stored value wins over the fallback; with neither, the pair stays as it is.
    std::optional<bool> on = storedBool(key);
    if (!on)
        on = fallback;
    // The cell to be chosen is switched on, never the other one off: an exclusive group refuses to
    // uncheck its checked button, but clears it when its partner is checked. A stored NO therefore
    // checks the second cell.
    if (on)
        setQuietly(*on ? yes : no, true);
}

// v with one decimal, as "%.1f" writes it and a number reader reads it back.
float roundToTenth(float v)
{
    // The text round trip makes the figure the same as the one a one-decimal display would give:
    // 12.34 is written as "12.3" and read back as 12.3. A value that is not finite, or text that
    // cannot be read, gives 0.
    double rounded = 0.0;
    if (!std::isfinite(v) || !parseDouble(format("%.1f", double(v)), rounded))
        return 0.0f;
    return static_cast<float>(rounded);
}

// QColor::name() gives #rrggbb without alpha, which is enough because setPositionIconColor() keeps
// the colour opaque. The minimum width is there because the button has no text to give it a size.
void fillColorWell(QPushButton* well, const QColor& color)
{
    well->setStyleSheet(QStringLiteral("background-color: %1; min-width: 40px;").arg(color.name()));
}

} // namespace

// Serves both as the text the charts field starts with and as the fallback when the stored or
// typed path is blank.
QString PreferencesController::defaultChartsPath()
{
    return OSXUtil::documentsFolder() + QStringLiteral("/Charts");
}

PreferencesController::PreferencesController(QObject* parent)
    : WindowController(parent), peers_(std::make_unique<PreferencesPeers>())
{
    // The arrival distance shows yards or metres below a mile; the alarm distances likewise.
    buildWindow();
    // Wiring comes after buildWindow(), so the starting values set there run no handler. Those
    // handlers would use controls that may not have been made yet.
    connectControls();
    // Until awakeFromNib() loads the stored settings, the getters answer with the starting values
    // of the controls, and this call is what puts those into the snapshot.
    publish();
}

PreferencesController::~PreferencesController() = default;

// A null argument is ignored, so peers_ always points at something and is used below without a
// check. New peers are not told the present values: given before awakeFromNib() they receive the
// variation, heading reference and track interval while the settings load, given later they hear
// of each only when it next changes.
void PreferencesController::setPeers(std::unique_ptr<PreferencesPeers> peers)
{
    if (peers)
        peers_ = std::move(peers);
}

void PreferencesController::setView(QObject* chartView)
{
    chartView_.setView(chartView);
}

// ---- the window ----

void PreferencesController::buildWindow()
{
    // The two menu actions are children of the controller, not of the window, so they can be put
    // in menus elsewhere. The preferences role lets Qt move the entry into the application menu on
    // macOS.
    preferencesMenuItem_ = new QAction(localized("NSPreferencesMenu"), this);
    preferencesMenuItem_->setObjectName(QStringLiteral("preferencesMenuItem"));
    preferencesMenuItem_->setMenuRole(QAction::PreferencesRole);
    preferencesMenuItem_->setShortcut(QKeySequence::Preferences);
    viewTrueBearingsMenuItem_ = new QAction(localized("NSViewTrueBearings"), this);
    viewTrueBearingsMenuItem_->setObjectName(QStringLiteral("viewTrueBearingsMenuItem"));
    viewTrueBearingsMenuItem_->setCheckable(true);

    // The window owns the controls through its tab pages and layouts, and the controller holds
    // plain pointers to them. Those pointers are good for as long as preferencesWindow_ exists,
    // whether or not the window is on screen.
    preferencesWindow_ = std::make_unique<QWidget>();
    QWidget* window = preferencesWindow_.get();
    window->setObjectName(QStringLiteral("preferencesWindow"));
    window->setWindowTitle(localized("NSPreferencesTitle"));
    auto* tabs = new QTabWidget;
    auto* outer = new QVBoxLayout(window);
    outer->addWidget(tabs);

    // General: connections at start-up, chart behaviour.
    {
        auto* page = new QWidget;
        auto* v = new QVBoxLayout(page);
        connectGPSAtStartupButton_ = new QCheckBox(localized("NSPrefConnectGPS"));
        disconnectGPSAtCloseButton_ = new QCheckBox(localized("NSPrefDisconnectGPS"));
        connectInstrumentsAtStartupButton_ = new QCheckBox(localized("NSPrefConnectInstruments"));
        connectAISAtStartupButton_ = new QCheckBox(localized("NSPrefConnectAIS"));
        doubleClickAddsWaypointToRouteButton_ = new QCheckBox(localized("NSPrefDoubleClickAddsWaypoint"));
        // This box and the overview box start checked, in step with the defaults of true that
        // loadSettings() uses for them.
        doubleClickAddsWaypointToRouteButton_->setChecked(true);
        dockOverviewToChartViewButton_ = new QCheckBox(localized("NSPrefDockOverview"));
        dockOverviewToChartViewButton_->setChecked(true);
        unitsButton_ = new QPushButton(localized("NSPrefUnits"));
        for (QWidget* w : std::initializer_list<QWidget*>{connectGPSAtStartupButton_, disconnectGPSAtCloseButton_,
                                                          connectInstrumentsAtStartupButton_, connectAISAtStartupButton_,
                                                          doubleClickAddsWaypointToRouteButton_,
                                                          dockOverviewToChartViewButton_})
            v->addWidget(w);
        auto* unitsRow = new QHBoxLayout;
        unitsRow->addWidget(unitsButton_);
        unitsRow->addStretch();
        v->addLayout(unitsRow);
        v->addStretch();
        tabs->addTab(page, localized("NSPrefGeneral"));
    }

    // Bearings: variation, heading and wind references.
    {
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        variationField_ = makeField();
        // The range is 180 degrees either way in tenths, the same precision setCompassVariation()
        // rounds to. The stepper starts disabled because the user's own variation is off at first.
        variationStepper_ = new Stepper(-180.0, 180.0, 0.1, 1, 0.0);
        variationStepper_->setEnabled(false);
        variationButton_ = new QCheckBox(localized("NSPrefUserVariation"));
        form->addRow(localized("NSPrefVariation"), pair(variationField_, variationStepper_));
        form->addRow(QString(), variationButton_);

        headingMagneticButtonCell_ = new QRadioButton(localized("NSPrefMagnetic"));
        headingTrueButtonCell_ = new QRadioButton(localized("NSPrefTrue"));
        // Radio cells come in exclusive groups, one group to a pair, so checking one clears the
        // other. loadChoice() and publish() depend on this: they set or read one cell and take the
        // other as its opposite.
        auto* headingGroup = new QButtonGroup(page);
        headingGroup->addButton(headingMagneticButtonCell_);
        headingGroup->addButton(headingTrueButtonCell_);
        headingMagneticButtonCell_->setChecked(true);
        auto* heading = new QWidget;
        auto* hr = new QHBoxLayout(heading);
        hr->setContentsMargins(0, 0, 0, 0);
        hr->addWidget(headingMagneticButtonCell_);
        hr->addWidget(headingTrueButtonCell_);
        hr->addStretch();
        form->addRow(localized("NSPrefHeading"), heading);

        windApparentButtonCell_ = new QRadioButton(localized("NSPrefApparent"));
        windTrueButtonCell_ = new QRadioButton(localized("NSPrefTrue"));
        auto* windGroup = new QButtonGroup(page);
        windGroup->addButton(windApparentButtonCell_);
        windGroup->addButton(windTrueButtonCell_);
        windApparentButtonCell_->setChecked(true);
        auto* wind = new QWidget;
        auto* wr = new QHBoxLayout(wind);
        wr->setContentsMargins(0, 0, 0, 0);
        wr->addWidget(windApparentButtonCell_);
        wr->addWidget(windTrueButtonCell_);
        wr->addStretch();
        form->addRow(localized("NSPrefWind"), wind);
        tabs->addTab(page, localized("NSPrefBearings"));
    }

    // Own ship: icon and velocity vector.
    {
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        positionIconTransparentButton_ = new QCheckBox(localized("NSPrefIconTransparent"));
        positionIconColor_ = QColor::fromRgbF(1.0f, 0.0f, 0.0f, 1.0f);
        positionIconColorWell_ = new QPushButton;
        positionIconColorWell_->setObjectName(QStringLiteral("positionIconColorWell"));
        fillColorWell(positionIconColorWell_, positionIconColor_);
        positionIconSizeSlider_ = new QSlider(Qt::Horizontal);
        // The slider holds whole hundredths, so 25 to 300 means a size from 0.25 to 3.0, and the
        // starting value of 100 means 1.0.
        positionIconSizeSlider_->setRange(25, 300);
        positionIconSizeSlider_->setValue(kIconSizeSteps);
        gpsButtonCell_ = new QRadioButton(localized("NSPrefIconGPS"));
        instrumentsButtonCell_ = new QRadioButton(localized("NSPrefIconInstruments"));
        auto* sourceGroup = new QButtonGroup(page);
        sourceGroup->addButton(gpsButtonCell_);
        sourceGroup->addButton(instrumentsButtonCell_);
        gpsButtonCell_->setChecked(true);
        auto* source = new QWidget;
        auto* sr = new QHBoxLayout(source);
        sr->setContentsMargins(0, 0, 0, 0);
        sr->addWidget(gpsButtonCell_);
        sr->addWidget(instrumentsButtonCell_);
        sr->addStretch();
        velocityVectorField_ = makeField();
        // Whole minutes from 0 to 60, where 0 switches the vector off and is shown as such by
        // setVelocityVector().
        velocityVectorStepper_ = new Stepper(0.0, 60.0, 1.0, 0, 0.0);
        form->addRow(QString(), positionIconTransparentButton_);
        form->addRow(localized("NSPrefIconColor"), positionIconColorWell_);
        form->addRow(localized("NSPrefIconSize"), positionIconSizeSlider_);
        form->addRow(localized("NSPrefIconDirection"), source);
        form->addRow(localized("NSPrefVelocityVector"), pair(velocityVectorField_, velocityVectorStepper_));
        tabs->addTab(page, localized("NSPrefOwnShip"));
    }

    // Alarms.
    {
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        anchorDragDistanceField_ = makeField();
        // The distance steppers hold nautical miles whatever units the fields show: 0.02 is about
        // 37 metres. A change of units therefore alters the text and leaves the value, the limits
        // and the stored setting alone.
        anchorDragDistanceStepper_ = new Stepper(0.005, 5.0, 0.005, 3, 0.02);
        waypointApproachDistanceField_ = makeField();
        waypointApproachDistanceStepper_ = new Stepper(0.01, 10.0, 0.01, 3, 0.1);
        aisProximityDistanceField_ = makeField();
        aisProximityDistanceStepper_ = new Stepper(0.01, 50.0, 0.05, 3, 0.1);
        crossTrackDistanceField_ = makeField();
        crossTrackDistanceStepper_ = new Stepper(0.01, 100.0, 0.1, 3, 5.0);
        waterDepthField_ = makeField();
        // Depth is held in feet, not in the displayed unit, with the same effect as for the
        // distances.
        waterDepthStepper_ = new Stepper(0.0, 2000.0, 1.0, 1, 10.0);
        audioButton_ = new QCheckBox(localized("NSPrefAlarmAudio"));
        audioButton_->setChecked(true);
        visualButton_ = new QCheckBox(localized("NSPrefAlarmVisual"));
        visualButton_->setChecked(true);
        form->addRow(localized("NSPrefAnchorDrag"), pair(anchorDragDistanceField_, anchorDragDistanceStepper_));
        form->addRow(localized("NSPrefWaypointApproach"), pair(waypointApproachDistanceField_, waypointApproachDistanceStepper_));
        form->addRow(localized("NSPrefAISProximity"), pair(aisProximityDistanceField_, aisProximityDistanceStepper_));
        form->addRow(localized("NSPrefCrossTrack"), pair(crossTrackDistanceField_, crossTrackDistanceStepper_));
        form->addRow(localized("NSPrefWaterDepth"), pair(waterDepthField_, waterDepthStepper_));
        form->addRow(QString(), audioButton_);
        form->addRow(QString(), visualButton_);
        tabs->addTab(page, localized("NSPrefAlarms"));
    }

    // Tracks.
    {
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        // This field stays blank while the window is built. Its text comes from
        // setStartTrackInterval(), which also calls the peers and publishes, and so first runs
        // when the settings are loaded.
        startTrackIntervalField_ = makeField();
        // The largest value switches breaks by time off (the track list ignores gaps then).
        startTrackIntervalStepper_ = new Stepper(0.0, 10800.0, 60.0, 0, 900.0);
        setTrackPropertyListButton_ = new QPushButton(localized("NSPrefTrackFile"));
        form->addRow(localized("NSPrefTrackGap"), pair(startTrackIntervalField_, startTrackIntervalStepper_));
        form->addRow(QString(), setTrackPropertyListButton_);
        tabs->addTab(page, localized("NSPrefTracks"));
    }

    // Charts, annotations and GRIB.
    {
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        downloadManagerDefaultPathTextField_ = new QLineEdit(defaultChartsPath());
        downloadManagerAllUpdatedChartsButton_ = new QCheckBox(localized("NSPrefSelectUpdated"));
        downloadManagerAllNewChartsButton_ = new QCheckBox(localized("NSPrefSelectNew"));
        downloadManagerAllowBulkUpdateButton_ = new QCheckBox(localized("NSPrefAllowBulkUpdate"));
        downloadManagerUpdateChartSourcesButton_ = new QPushButton(localized("NSPrefUpdateChartSources"));
        deleteAnnotationButton_ = new QPushButton(localized("NSPrefDeleteAnnotations"));
        gribEmailField_ = new QLineEdit;
        gribManualButton_ = new QCheckBox(localized("NSPrefGribManual"));
        form->addRow(localized("NSPrefChartsFolder"), downloadManagerDefaultPathTextField_);
        form->addRow(QString(), downloadManagerAllUpdatedChartsButton_);
        form->addRow(QString(), downloadManagerAllNewChartsButton_);
        form->addRow(QString(), downloadManagerAllowBulkUpdateButton_);
        form->addRow(QString(), downloadManagerUpdateChartSourcesButton_);
        form->addRow(QString(), deleteAnnotationButton_);
        form->addRow(localized("NSPrefGribEmail"), gribEmailField_);
        form->addRow(QString(), gribManualButton_);
        tabs->addTab(page, localized("NSPrefCharts"));
    }

    // The fields show what the steppers hold until the settings are loaded.
    showDistance(anchorDragDistanceField_, dtdFormatter_, float(anchorDragDistanceStepper_->value()));
    showDistance(waypointApproachDistanceField_, dtwFormatter_, float(waypointApproachDistanceStepper_->value()));
    showDistance(aisProximityDistanceField_, dtaFormatter_, float(aisProximityDistanceStepper_->value()));
    showDistance(crossTrackDistanceField_, dtaFormatter_, float(crossTrackDistanceStepper_->value()));
    showDistance(waterDepthField_, dptFormatter_, float(waterDepthStepper_->value()));
    setVelocityVector(0);
    showVariation();
}

void PreferencesController::connectControls()
{
    connect(preferencesMenuItem_, &QAction::triggered, this, [this] { onMarlixPreferences(); });
    // The item toggles itself before it triggers.
    connect(viewTrueBearingsMenuItem_, &QAction::triggered, this, [this] { applyTrueBearings(); });
    // Qt emits toggled before triggered, so the snapshot already has the new true-bearings state
    // when applyTrueBearings() runs. This also covers code that checks the item without triggering
    // it.
    connect(viewTrueBearingsMenuItem_, &QAction::toggled, this, [this] { publish(); });

    // The toggled signal also fires when code changes a button, unless its signals are blocked, so
    // the snapshot follows both the user and the program.
    auto follow = [this](QAbstractButton* b) { connect(b, &QAbstractButton::toggled, this, [this] { publish(); }); };
    // The list type is spelled out because check boxes and radio buttons have different pointer
    // types and a bare brace list could not deduce a common one.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             connectGPSAtStartupButton_, disconnectGPSAtCloseButton_, connectInstrumentsAtStartupButton_,
             connectAISAtStartupButton_, variationButton_, headingMagneticButtonCell_, headingTrueButtonCell_,
             windApparentButtonCell_, windTrueButtonCell_, positionIconTransparentButton_, gpsButtonCell_,
             instrumentsButtonCell_, audioButton_, visualButton_, gribManualButton_,
             downloadManagerAllUpdatedChartsButton_, downloadManagerAllNewChartsButton_,
             downloadManagerAllowBulkUpdateButton_, doubleClickAddsWaypointToRouteButton_,
             dockOverviewToChartViewButton_})
        follow(b);
    for (QLineEdit* e : {gribEmailField_, downloadManagerDefaultPathTextField_})
        connect(e, &QLineEdit::textChanged, this, [this] { publish(); });

    // Buttons run their handlers from clicked, which setChecked() does not emit, so setting a
    // button in code cannot set off its side effects. Steppers have no such signal: valueChanged
    // fires for code too, which is why loading goes through setQuietly().
    connect(variationButton_, &QAbstractButton::clicked, this, [this] { onVariation(); });
    connect(variationStepper_, &QDoubleSpinBox::valueChanged, this, [this] { onVariation(); });
    connect(velocityVectorStepper_, &QDoubleSpinBox::valueChanged, this, [this] { onVelocityVector(); });
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{headingMagneticButtonCell_, headingTrueButtonCell_})
        connect(b, &QAbstractButton::clicked, this, [this] { onHeading(); });
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{windApparentButtonCell_, windTrueButtonCell_})
        connect(b, &QAbstractButton::clicked, this, [this] { onWind(); });
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{positionIconTransparentButton_, gpsButtonCell_, instrumentsButtonCell_})
        connect(b, &QAbstractButton::clicked, this, [this] { onPositionIcon(); });
    connect(positionIconSizeSlider_, &QSlider::valueChanged, this, [this] { onPositionIcon(); });
    connect(positionIconColorWell_, &QPushButton::clicked, this, [this] { onPositionIconColor(); });
    connect(anchorDragDistanceStepper_, &QDoubleSpinBox::valueChanged, this, [this] { onAnchorDragDistance(); });
    connect(waypointApproachDistanceStepper_, &QDoubleSpinBox::valueChanged, this,
            [this] { onWaypointApproachDistance(); });
    connect(aisProximityDistanceStepper_, &QDoubleSpinBox::valueChanged, this, [this] { onAISProximityDistance(); });
    connect(crossTrackDistanceStepper_, &QDoubleSpinBox::valueChanged, this, [this] { onCrossTrackDistance(); });
    connect(waterDepthStepper_, &QDoubleSpinBox::valueChanged, this, [this] { onWaterDepth(); });
    connect(startTrackIntervalStepper_, &QDoubleSpinBox::valueChanged, this, [this] { onStartTrackInterval(); });
    connect(setTrackPropertyListButton_, &QPushButton::clicked, this, [this] { onTrackPropertyList(); });
    connect(unitsButton_, &QPushButton::clicked, this, [this] { onUnits(); });
    connect(deleteAnnotationButton_, &QPushButton::clicked, this, [this] { onDeleteAnnotation(); });
    connect(downloadManagerUpdateChartSourcesButton_, &QPushButton::clicked, this,
            [this] { onDownloadManagerUpdateChartSourceCatalog(); });
    connect(dockOverviewToChartViewButton_, &QAbstractButton::clicked, this, [this] { onDockOverviewToChartView(); });
}

// Takes the whole state afresh from the controls, so it may be called at any time and any number
// of times. It reads widgets and must run on the main thread.
void PreferencesController::publish()
{
    Values v;
    v.connectGPS = connectGPSAtStartupButton_->isChecked();
    v.disconnectGPS = disconnectGPSAtCloseButton_->isChecked();
    v.connectInstruments = connectInstrumentsAtStartupButton_->isChecked();
    v.connectAIS = connectAISAtStartupButton_->isChecked();
    // The stepper's own figure is published even while true bearings are on; compassVariation()
    // decides whether a caller gets it or zero.
    v.variation = float(variationStepper_->value());
    v.trueBearings = viewTrueBearingsMenuItem_->isChecked();
    v.windApparent = windApparentButtonCell_->isChecked();
    v.headingMagnetic = headingMagneticButtonCell_->isChecked();
    v.iconTransparent = positionIconTransparentButton_->isChecked();
    v.iconColor = positionIconColor_;
    // The slider's hundredths become a factor here: 125 gives 1.25.
    v.iconSize = float(positionIconSizeSlider_->value()) / kIconSizeSteps;
    v.iconGPSSource = gpsButtonCell_->isChecked();
    v.velocityVector = int(velocityVectorStepper_->value());
    v.anchorDragDistance = float(anchorDragDistanceStepper_->value());
    v.waypointApproachDistance = float(waypointApproachDistanceStepper_->value());
    v.aisProximityDistance = float(aisProximityDistanceStepper_->value());
    v.crossTrackDistance = float(crossTrackDistanceStepper_->value());
    v.startTrackInterval = startTrackIntervalStepper_->value();
    v.waterDepth = float(waterDepthStepper_->value());
    v.audio = audioButton_->isChecked();
    v.visual = visualButton_->isChecked();
    v.gribEmail = gribEmailField_->text();
    v.gribManual = gribManualButton_->isChecked();
    // A path of blanks alone becomes empty here, which downloadManagerDefaultChartsPath() then
    // answers with the default folder.
    v.chartsPath = downloadManagerDefaultPathTextField_->text().trimmed();
    v.selectUpdated = downloadManagerAllUpdatedChartsButton_->isChecked();
    v.selectNew = downloadManagerAllNewChartsButton_->isChecked();
    v.allowBulkUpdate = downloadManagerAllowBulkUpdateButton_->isChecked();
    v.doubleClickAddsWaypoint = doubleClickAddsWaypointToRouteButton_->isChecked();
    v.dockOverview = dockOverviewToChartViewButton_->isChecked();
    // The lock is taken after the widgets have been read and covers just the move, so a reader
    // waits very briefly and sees either the old set of values or the new one, never a mixture.
    std::lock_guard lock(valuesMutex_);
    values_ = std::move(v);
}

// Returns a copy, so the caller holds no lock afterwards. Two getter calls in a row can fall on
// either side of a publish(); code that needs two values to agree should take them from one copy,
// as compassVariation() does.
PreferencesController::Values PreferencesController::values() const
{
    std::lock_guard lock(valuesMutex_);
    return values_;
}

// ---- settings ----

void PreferencesController::awakeFromNib()
{
    // The formatters are attached to their fields by showDistance(); nothing else to wire.
    loadSettings();
}

// Controls are set with signals blocked wherever a handler would otherwise run, so what the
// handlers do besides has to be done here: the fields, the enabled states and the calls to the
// peers. Setters on the way may publish a half-loaded state; the call at the end puts that right.
void PreferencesController::loadSettings()
{
    loadBool(kConnectGPS, connectGPSAtStartupButton_);
    loadBool(kDisconnectGPS, disconnectGPSAtCloseButton_);
    // The variation goes first, while the variation button and the true-bearings item still
    // have their initial states, so the stored value reaches the stepper and the lists.
    setCompassVariation(true, float(storedNumber(kCompassVariation).value_or(0.0)));
    // Had this been loaded before the variation, setCompassVariation() would have taken the stored
    // figure for one from outside, left the user's own standing and never put it into the stepper.
    loadBool(kUserVariation, variationButton_);
    if (const std::optional<bool> on = storedBool(kTrueBearings)) {
        {
            const QSignalBlocker block(viewTrueBearingsMenuItem_);
            viewTrueBearingsMenuItem_->setChecked(*on);
        }
        // With true bearings on, this call unticks the user's variation loaded just above, sends
        // zero to the peers and shows the word for true in the field. The stepper keeps the stored
        // figure.
        if (*on)
            setCompassVariation(false, 0.0f);
    }
    // The stepper is the user's to change exactly while their own variation is in use.
    variationStepper_->setEnabled(variationButton_->isChecked() && !viewTrueBearingsMenuItem_->isChecked());
    loadBool(kConnectInstruments, connectInstrumentsAtStartupButton_);
    loadBool(kConnectAIS, connectAISAtStartupButton_);
    // Without a stored choice the wind stays on apparent, as built; the heading on the next line
    // names its fallback outright.
    loadChoice(kWindApparent, windApparentButtonCell_, windTrueButtonCell_);
    loadChoice(kHeadingMagnetic, headingMagneticButtonCell_, headingTrueButtonCell_, true);
    // Setting the cells in code emits no clicked signal, so onHeading() has not run and the peers
    // must be told here.
    peers_->setTrackMagnetic(headingMagneticButtonCell_->isChecked());

    loadBool(kIconTransparent, positionIconTransparentButton_);
    // The same rule as in onPositionIcon(), repeated because the button was set quietly: a
    // transparent icon has no colour to choose.
    positionIconColorWell_->setEnabled(!positionIconTransparentButton_->isChecked());
    // The colour is replaced only when the three parts are all stored and finite, so a partly
    // stored colour never mixes with the present one. Parts outside 0 to 1 are clamped.
    const std::optional<double> red = storedNumber(kIconColorRed);
    const std::optional<double> green = storedNumber(kIconColorGreen);
    const std::optional<double> blue = storedNumber(kIconColorBlue);
    if (red && green && blue)
        setPositionIconColor(QColor::fromRgbF(float(std::clamp(*red, 0.0, 1.0)), float(std::clamp(*green, 0.0, 1.0)),
                                              float(std::clamp(*blue, 0.0, 1.0)), 1.0f));
    if (const std::optional<double> size = storedNumber(kIconSize)) {
        const QSignalBlocker block(positionIconSizeSlider_);
        // Rounding to the nearest step keeps a float that lies just below a whole hundredth from
        // losing one. The slider clamps the result: a stored 1.25 gives 125, while 0.1 gives 10
        // and ends at 25.
        positionIconSizeSlider_->setValue(int(std::lround(float(*size) * kIconSizeSteps)));
    }
    // The stepper clamps what was stored, and the field is filled from the stepper, so a stored 90
    // is shown, published and later saved as 60.
    const double minutes = storedNumber(kVelocityVector).value_or(0.0);
    setQuietly(velocityVectorStepper_, minutes);
    setVelocityVector(int(velocityVectorStepper_->value()));
    loadChoice(kIconGPSSource, gpsButtonCell_, instrumentsButtonCell_);

    // The alarm distances and the depth follow one pattern: set the stepper quietly, with the
    // starting value from buildWindow() as the default, then show what the stepper holds after
    // clamping. Showing the stored number directly could put a figure in the field that is not the
    // one in use.
    setQuietly(anchorDragDistanceStepper_, storedNumber(kAnchorAlarmDistance).value_or(0.02));
    setAnchorDragDistance(float(anchorDragDistanceStepper_->value()));
    setQuietly(waypointApproachDistanceStepper_, storedNumber(kWaypointApproachDistance).value_or(0.1));
    setWaypointApproachDistance(float(waypointApproachDistanceStepper_->value()));
    setQuietly(aisProximityDistanceStepper_, storedNumber(kAISProximityDistance).value_or(0.1));
    setAISProximityDistance(float(aisProximityDistanceStepper_->value()));
    setQuietly(crossTrackDistanceStepper_, storedNumber(kCrossTrackDistance).value_or(5.0));
    setCrossTrackDistance(float(crossTrackDistanceStepper_->value()));
    // The default comes from the peers here, so without a stored value the interval they already
    // use is kept. The setter on the next line hands the clamped result back to them.
    setQuietly(startTrackIntervalStepper_, storedNumber(kStartTrackInterval).value_or(peers_->trackStartInterval()));
    setStartTrackInterval(startTrackIntervalStepper_->value());
    setQuietly(waterDepthStepper_, storedNumber(kWaterDepth).value_or(10.0));
    setWaterDepth(float(waterDepthStepper_->value()));

    loadBool(kAlarmAudio, audioButton_);
    loadBool(kAlarmVisual, visualButton_);
    const QVariant email = OldSettings::item(kGribEmail, SettingClass::String);
    if (email.isValid())
        gribEmailField_->setText(email.toString());
    loadBool(kGribManual, gribManualButton_);
    const QString chartsPath = OldSettings::stringItem(kChartsPath).trimmed();
    // A blank stored path is replaced by the default folder in the field itself, so the user sees
    // where charts will go.
    downloadManagerDefaultPathTextField_->setText(chartsPath.isEmpty() ? defaultChartsPath() : chartsPath);
    // From here on a missing value sets the default outright, where loadBool() would have left the
    // button as it was.
    setQuietly(downloadManagerAllUpdatedChartsButton_, storedBool(kSelectUpdated).value_or(false));
    setQuietly(downloadManagerAllNewChartsButton_, storedBool(kSelectNew).value_or(false));
    setQuietly(downloadManagerAllowBulkUpdateButton_, storedBool(kAllowBulkUpdate).value_or(false));
    setQuietly(doubleClickAddsWaypointToRouteButton_, storedBool(kDoubleClickAddsWaypoint).value_or(true));
    setQuietly(dockOverviewToChartViewButton_, storedBool(kDockOverview).value_or(true));
    // The quiet setters above did not publish, so the getters see the last of the loaded values
    // only after this call.
    publish();
}

// Reads the controls, not the published snapshot, and so must run on the main thread while the
// window still exists.
void PreferencesController::saveSettings()
{
    // Narrowing to float first stores the precision the getters hand out: 0.1 is kept as about
    // 0.1000000015. On loading, the stepper rounds to its own decimals and is back at 0.1.
    auto real = [](double v) { return QVariant(double(float(v))); };
    OldSettings::setItem(kConnectGPS, connectGPSAtStartupButton_->isChecked());
    OldSettings::setItem(kDisconnectGPS, disconnectGPSAtCloseButton_->isChecked());
    // The stepper's figure is stored even while true bearings are on, so it is still there when
    // they are switched off in a later run.
    OldSettings::setItem(kCompassVariation, real(variationStepper_->value()));
    OldSettings::setItem(kUserVariation, variationButton_->isChecked());
    OldSettings::setItem(kTrueBearings, viewTrueBearingsMenuItem_->isChecked());
    OldSettings::setItem(kConnectInstruments, connectInstrumentsAtStartupButton_->isChecked());
    OldSettings::setItem(kConnectAIS, connectAISAtStartupButton_->isChecked());
    OldSettings::setItem(kWindApparent, windApparentButtonCell_->isChecked());
    OldSettings::setItem(kHeadingMagnetic, headingMagneticButtonCell_->isChecked());
    OldSettings::setItem(kIconTransparent, positionIconTransparentButton_->isChecked());
    OldSettings::setItem(kIconColorRed, real(positionIconColor_.redF()));
    OldSettings::setItem(kIconColorGreen, real(positionIconColor_.greenF()));
    OldSettings::setItem(kIconColorBlue, real(positionIconColor_.blueF()));
    OldSettings::setItem(kIconSize, real(double(positionIconSizeSlider_->value()) / kIconSizeSteps));
    OldSettings::setItem(kIconGPSSource, gpsButtonCell_->isChecked());
    OldSettings::setItem(kVelocityVector, qint64(velocityVectorStepper_->value()));
    OldSettings::setItem(kAnchorAlarmDistance, real(anchorDragDistanceStepper_->value()));
    OldSettings::setItem(kWaypointApproachDistance, real(waypointApproachDistanceStepper_->value()));
    OldSettings::setItem(kAISProximityDistance, real(aisProximityDistanceStepper_->value()));
    OldSettings::setItem(kCrossTrackDistance, real(crossTrackDistanceStepper_->value()));
    OldSettings::setItem(kStartTrackInterval, real(startTrackIntervalStepper_->value()));
    OldSettings::setItem(kWaterDepth, real(waterDepthStepper_->value()));
    OldSettings::setItem(kAlarmAudio, audioButton_->isChecked());
    OldSettings::setItem(kAlarmVisual, visualButton_->isChecked());
    OldSettings::setItem(kGribEmail, gribEmailField_->text());
    OldSettings::setItem(kGribManual, gribManualButton_->isChecked());
    // Stored as typed, with surrounding blanks; loadSettings() and publish() trim it when they
    // read it.
    OldSettings::setItem(kChartsPath, downloadManagerDefaultPathTextField_->text());
    OldSettings::setItem(kSelectUpdated, downloadManagerAllUpdatedChartsButton_->isChecked());
    OldSettings::setItem(kSelectNew, downloadManagerAllNewChartsButton_->isChecked());
    OldSettings::setItem(kAllowBulkUpdate, downloadManagerAllowBulkUpdateButton_->isChecked());
    OldSettings::setItem(kDoubleClickAddsWaypoint, doubleClickAddsWaypointToRouteButton_->isChecked());
    OldSettings::setItem(kDockOverview, dockOverviewToChartViewButton_->isChecked());
}

// ---- getters ----

bool PreferencesController::connectGPSAtStartup() const { return values().connectGPS; }
bool PreferencesController::disconnectGPSAtClose() const { return values().disconnectGPS; }
bool PreferencesController::connectInstrumentsAtStartup() const { return values().connectInstruments; }
bool PreferencesController::connectAISAtStartup() const { return values().connectAIS; }

// With 12.3 in the stepper and true bearings on, the answer is 0 for false and 12.3 for true; with
// true bearings off it is 12.3 either way. Both fields come from one copy, so the flag and the
// figure belong together.
float PreferencesController::compassVariation(bool ignoreTrueBearings) const
{
    const Values v = values();
    return ignoreTrueBearings || !v.trueBearings ? v.variation : 0.0f;
}

bool PreferencesController::trueBearings() const { return values().trueBearings; }
bool PreferencesController::windApparent() const { return values().windApparent; }
bool PreferencesController::headingMagnetic() const { return values().headingMagnetic; }
bool PreferencesController::positionIconTransparent() const { return values().iconTransparent; }
QColor PreferencesController::positionIconColor() const { return values().iconColor; }
float PreferencesController::positionIconSize() const { return values().iconSize; }
bool PreferencesController::positionIconGPSSource() const { return values().iconGPSSource; }
// The two sources exclude each other, so the snapshot holds one flag and this is its opposite.
bool PreferencesController::positionIconInstrumentsSource() const { return !values().iconGPSSource; }
int PreferencesController::velocityVector() const { return values().velocityVector; }
float PreferencesController::anchorDragDistance() const { return values().anchorDragDistance; }
float PreferencesController::waypointApproachDistance() const { return values().waypointApproachDistance; }
float PreferencesController::aisProximityDistance() const { return values().aisProximityDistance; }
float PreferencesController::crossTrackDistance() const { return values().crossTrackDistance; }
double PreferencesController::startTrackInterval() const { return values().startTrackInterval; }
float PreferencesController::waterDepth() const { return values().waterDepth; }
bool PreferencesController::audio() const { return values().audio; }
bool PreferencesController::visual() const { return values().visual; }
QString PreferencesController::gribEmail() const { return values().gribEmail; }
bool PreferencesController::gribManual() const { return values().gribManual; }

QString PreferencesController::downloadManagerDefaultChartsPath() const
{
    // A cleared field must not send downloads into whatever folder is current.
    const QString path = values().chartsPath;
    return path.isEmpty() ? defaultChartsPath() : path;
}

bool PreferencesController::downloadManagerAfterUpdateSelectAllUpdated() const { return values().selectUpdated; }
bool PreferencesController::downloadManagerAfterUpdateSelectAllNew() const { return values().selectNew; }
bool PreferencesController::downloadManagerAllowBulkUpdate() const { return values().allowBulkUpdate; }
bool PreferencesController::doubleClickAddsWaypointToRoute() const { return values().doubleClickAddsWaypoint; }
bool PreferencesController::dockOverviewToChartView() const { return values().dockOverview; }

// Asks the units model on each call, not the snapshot, so a change of units shows without a
// publish(). A unit code other than 0, 1 or 2 gives an empty string.
QString PreferencesController::depthUnits() const
{
    switch (UnitsModel::units()->waterDepthUnits()) {
    case 0:
        return localized("NSFeet");
    case 1:
        return localized("NSMeters");
    case 2:
        return localized("NSFathomsFeet");
    default:
        return QString();
    }
}

// ---- setters that show values ----

void PreferencesController::showDistance(QLineEdit* field, const NSFormatter& formatter, float value)
{
    // A value the formatter cannot turn into text leaves the field blank instead of showing the
    // previous figure.
    field->setText(formatter.stringForObjectValue(QVariant(value)).value_or(QString()));
}

// Like the other distance and depth setters, this changes the text alone. The setting itself is
// the stepper's value, which publish() and saveSettings() read, so passing any other number would
// show a figure that is not in use.
void PreferencesController::setAnchorDragDistance(float nauticalMiles)
{
    showDistance(anchorDragDistanceField_, dtdFormatter_, nauticalMiles);
}

void PreferencesController::setWaypointApproachDistance(float nauticalMiles)
{
    showDistance(waypointApproachDistanceField_, dtwFormatter_, nauticalMiles);
}

void PreferencesController::setAISProximityDistance(float nauticalMiles)
{
    showDistance(aisProximityDistanceField_, dtaFormatter_, nauticalMiles);
}

void PreferencesController::setCrossTrackDistance(float nauticalMiles)
{
    showDistance(crossTrackDistanceField_, dtaFormatter_, nauticalMiles);
}

void PreferencesController::setWaterDepth(float feet)
{
    showDistance(waterDepthField_, dptFormatter_, feet);
}

void PreferencesController::setVelocityVector(int minutes)
{
    // Anything below one minute reads as off, which matches the stepper's lowest value of 0.
    velocityVectorField_->setText(minutes < 1 ? localized("NSOff")
                                              : QStringLiteral("%1 %2").arg(minutes).arg(localized("NSMinutes")));
}

// Unlike the distance setters this one also acts: it hands the interval to the peers and
// publishes. publish() reads the stepper, not the argument, so the stepper must already hold the
// value.
void PreferencesController::setStartTrackInterval(double seconds)
{
    // At the stepper's maximum of 10800 seconds the field reads never; below it the value is shown
    // in whole minutes, so 900 gives "15 Mins.".
    if (seconds < startTrackIntervalStepper_->maximum())
        startTrackIntervalField_->setText(qformat("%.0f Mins.", seconds / 60.0));
    else
        startTrackIntervalField_->setText(localized("NSNever"));
    // The new interval is handed over before the cumulative figures are updated, so that the
    // update already finds it in place.
    peers_->setTrackStartInterval(seconds);
    peers_->updateTrackCumulative();
    publish();
}

// Changes the box and the snapshot only. setChecked() emits no clicked signal, so
// onDockOverviewToChartView() does not run and the peers are not asked to dock anything.
void PreferencesController::setDockoverviewToChartView(bool docked)
{
    dockOverviewToChartViewButton_->setChecked(docked);
    publish();
}

// ---- variation ----

void PreferencesController::setCompassVariation(bool fromOutside, float degrees)
{
    // Three cases follow, in order of precedence: true bearings give zero, the user's own
    // variation stands against outside figures, and otherwise an outside figure is taken over.
    // With both switches off, 12.34 from outside becomes 12.3, goes into the stepper, is published
    // and sent to the peers, and is shown in the field.
    float v = roundToTenth(degrees);
    if (viewTrueBearingsMenuItem_->isChecked()) {
        // True bearings and the user's own variation exclude each other, so the button is cleared.
        // The stepper is left alone: its figure is what applyTrueBearings() goes back to when true
        // bearings are switched off.
        setQuietly(variationButton_, false);
        v = 0.0f;
        variationStepper_->setEnabled(false);
    } else if (variationButton_->isChecked()) {
        variationStepper_->setEnabled(true);
        if (fromOutside) {
            // The user's own variation stands.
            publish();
            // Returning here keeps the outside figure from the peers as well as from the stepper
            // and the field.
            return;
        }
    } else {
        // A call from inside passes the stepper's own value or zero, so there is nothing to write
        // back. After the user unticks their variation, their last figure stays until the next one
        // comes from outside.
        if (fromOutside)
            setQuietly(variationStepper_, v);
        variationStepper_->setEnabled(false);
    }
    // Published before the peers are called, so a getter used during that call already gives the
    // new variation.
    publish();
    peers_->setCompassVariation(v);
    showVariation();
}

// Takes the figure from the stepper, so setCompassVariation() must have updated that first.
void PreferencesController::showVariation()
{
    if (viewTrueBearingsMenuItem_->isChecked()) {
        variationField_->setText(localized("NSTrue"));
        return;
    }
    variationField_->setText(variationText(variationStepper_->value()));
}

// Switching on passes zero; switching off passes the figure the stepper kept meanwhile. The user's
// variation button, cleared when true bearings came on, is not ticked again.
void PreferencesController::applyTrueBearings()
{
    const float v = viewTrueBearingsMenuItem_->isChecked() ? 0.0f : float(variationStepper_->value());
    setCompassVariation(false, v);
}

// ---- window ----

void PreferencesController::open()
{
    // show() alone does not bring forward a window that is already open behind others, so it is
    // raised and activated as well.
    preferencesWindow_->show();
    preferencesWindow_->raise();
    preferencesWindow_->activateWindow();
}

bool PreferencesController::validateMenuItem(const QAction*) const
{
    return true;
}

// ---- actions ----

void PreferencesController::onMarlixPreferences()
{
    open();
}

// Runs for the button and the stepper. True bearings are switched off first, because otherwise
// setCompassVariation() would take its true-bearings case and clear the very button the user has
// just ticked. The blocked signal saves a publish() in between; setCompassVariation() publishes
// the result.
void PreferencesController::onVariation()
{
    {
        const QSignalBlocker block(viewTrueBearingsMenuItem_);
        viewTrueBearingsMenuItem_->setChecked(false);
    }
    setCompassVariation(false, float(variationStepper_->value()));
}

// For callers other than the menu item. The item toggles itself before it triggers, so wiring it
// to this method would flip it twice and leave it unchanged.
void PreferencesController::onViewTrueBearings()
{
    {
        const QSignalBlocker block(viewTrueBearingsMenuItem_);
        viewTrueBearingsMenuItem_->setChecked(!viewTrueBearingsMenuItem_->isChecked());
    }
    applyTrueBearings();
}

// The length is published before the redraw is asked for, so drawing code that reads the getter
// finds the new one.
void PreferencesController::onVelocityVector()
{
    const int minutes = int(velocityVectorStepper_->value());
    setVelocityVector(minutes);
    publish();
    chartView_.redrawVelocityVector(minutes + 1);
}

// The peers keep a magnetic flag of their own, so it has to be sent to them in addition to being
// published.
void PreferencesController::onHeading()
{
    publish();
    peers_->setTrackMagnetic(headingMagneticButtonCell_->isChecked());
}

void PreferencesController::onWind()
{
    publish();
}

// Also runs for each slider step and after a new colour has been chosen. The redraw is given the
// slider's largest size, 300 / 100 = 3.0, not the present one, so the figure does not shrink along
// with an icon that has just been made smaller.
void PreferencesController::onPositionIcon()
{
    positionIconColorWell_->setEnabled(!positionIconTransparentButton_->isChecked());
    publish();
    chartView_.redrawOwnShip(float(positionIconSizeSlider_->maximum()) / kIconSizeSteps);
}

void PreferencesController::onPositionIconColor()
{
    // The chooser is not modal and deletes itself on closing, so the method returns at once and
    // the rest of the program stays usable. The colour changes only when the user accepts one;
    // cancelling emits no colorSelected.
    auto* chooser = new QColorDialog(positionIconColor_, preferencesWindow_.get());
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setWindowModality(Qt::NonModal);
    connect(chooser, &QColorDialog::colorSelected, this, [this](const QColor& color) {
        setPositionIconColor(color);
        onPositionIcon();
    });
    chooser->show();
}

void PreferencesController::setPositionIconColor(const QColor& color)
{
    // An invalid colour leaves the icon, the button and the snapshot as they were.
    if (!color.isValid())
        return;
    // Converting to RGB and forcing full opacity keeps the colour in the form saveSettings()
    // stores, which is three parts without alpha.
    positionIconColor_ = color.toRgb();
    positionIconColor_.setAlphaF(1.0f);
    fillColorWell(positionIconColorWell_, positionIconColor_);
    publish();
}

// Show, publish, redraw: the overlay is redrawn last so that it can pick up the new distance from
// the getter.
void PreferencesController::onAnchorDragDistance()
{
    setAnchorDragDistance(float(anchorDragDistanceStepper_->value()));
    publish();
    chartView_.redrawOverlay();
}

void PreferencesController::onWaypointApproachDistance()
{
    setWaypointApproachDistance(float(waypointApproachDistanceStepper_->value()));
    publish();
    chartView_.redrawOverlay();
}

void PreferencesController::onAISProximityDistance()
{
    setAISProximityDistance(float(aisProximityDistanceStepper_->value()));
    publish();
}

void PreferencesController::onCrossTrackDistance()
{
    setCrossTrackDistance(float(crossTrackDistanceStepper_->value()));
    publish();
}

void PreferencesController::onWaterDepth()
{
    setWaterDepth(float(waterDepthStepper_->value()));
    publish();
}

// No publish() is needed here, since setStartTrackInterval() does it. Loading calls that setter
// directly and so does not mark the tracks as changed.
void PreferencesController::onStartTrackInterval()
{
    setStartTrackInterval(startTrackIntervalStepper_->value());
    // The track list is marked changed so the chart redraws its segments with the new gap.
    peers_->markTracksChanged();
}

void PreferencesController::onTrackPropertyList()
{
    peers_->chooseTrackPropertyList();
}

void PreferencesController::onUnits()
{
    // When the panel reports false nothing below runs, and the fields keep their present text.
    if (!peers_->runUnitsPanel())
        return;
    peers_->reloadUnitTables();
    // The steppers hold fixed units and have not changed, so the fields are only written again in
    // the new units and there is nothing to publish. The track gap and the velocity vector are
    // shown in minutes in any case and are left out.
    setAnchorDragDistance(float(anchorDragDistanceStepper_->value()));
    setWaypointApproachDistance(float(waypointApproachDistanceStepper_->value()));
    setCrossTrackDistance(float(crossTrackDistanceStepper_->value()));
    setWaterDepth(float(waterDepthStepper_->value()));
    setAISProximityDistance(float(aisProximityDistanceStepper_->value()));
    peers_->updateTrackCumulative();
    peers_->resetGribContours();
    chartView_.redrawOverlay();
    chartView_.redrawPicture();
    NotificationCenter::defaultCenter().post(kChartNotification, QVariant(QStringLiteral("title")), this);
}

void PreferencesController::onDeleteAnnotation()
{
    // With no annotations the question is not asked at all.
    if (peers_->annotationsEmpty())
        return;
    auto* sheet = new QMessageBox(preferencesWindow_.get());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(localized("CFBundleName"));
    sheet->setText(localized("NSDeleteAnotation"));
    QPushButton* remove = sheet->addButton(localized("NSDelete"), QMessageBox::AcceptRole);
    sheet->addButton(localized("NSDontDelete"), QMessageBox::RejectRole);
    // Delete is the default button, so the Return key confirms the removal.
    sheet->setDefaultButton(remove);
    sheet->setWindowModality(Qt::WindowModal);
    QPointer<PreferencesController> self(this);
    // open() at the end returns at once, so the answer is handled here, when the sheet finishes.
    // Only the Delete button removes anything; closing the sheet another way leaves the
    // annotations alone. The sheet deletes itself after closing.
    connect(sheet, &QMessageBox::finished, this, [self, sheet, remove] {
        if (self && sheet->clickedButton() == remove)
            self->peers_->removeAllAnnotations();
    });
    sheet->open();
}

void PreferencesController::onDownloadManagerUpdateChartSourceCatalog()
{
    // The button stays disabled until the answer arrives, so the user cannot start a second update
    // while one is running.
    downloadManagerUpdateChartSourcesButton_->setEnabled(false);
    QPointer<PreferencesController> self(this);
    // The answer may arrive after the controller has gone, which the guarded pointer detects. The
    // callback opens a sheet and enables a button, so the peers must call it on the main thread,
    // and must call it on failure too, or the button stays disabled.
    peers_->updateChartSources([self](bool succeeded, bool changed) {
        if (!self)
            return;
        self->showChartSourcesUpdated(succeeded, changed);
        self->downloadManagerUpdateChartSourcesButton_->setEnabled(true);
    });
}

void PreferencesController::showChartSourcesUpdated(bool succeeded, bool changed)
{
    // The texts start as the failure case and are replaced on success, so a failed update gets
    // them whatever the second flag says. The English sentences are also the keys localized()
    // looks up, so rewording one here means changing its key in the translations as well.
    const char* message = "Chart source catalog update failed";
    const char* info = "An error occurred in retrieving update information.\nPlease try again later.";
    if (succeeded && changed) {
        message = "Chart source catalog updated";
        info = "You have successfully updated your chart source catalog.";
    } else if (succeeded) {
        message = "You're up-to-date!";
        info = "You already have the latest chart source catalog.";
    }
    auto* sheet = new QMessageBox(preferencesWindow_.get());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setIcon(succeeded ? QMessageBox::Information : QMessageBox::Warning);
    sheet->setWindowTitle(localized("CFBundleName"));
    sheet->setText(localized(message));
    sheet->setInformativeText(localized(info));
    sheet->addButton(localized("OK"), QMessageBox::AcceptRole);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

// Published before the peers are asked, so they can read the new choice through the getter.
void PreferencesController::onDockOverviewToChartView()
{
    publish();
    peers_->dockOverviewIfNeeded();
}

} // namespace marlix

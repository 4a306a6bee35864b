/*
 * Connects the controls of a small tool window to a vessel simulator. A user change runs an action
 * that writes to the simulator and then refills the text fields from it, so the fields show what
 * the simulator holds. open() goes the other way: it copies the simulator's state into the
 * steppers and slider with their signals blocked, so that showing a value does not write it back.
 * The settings go straight between the store and the simulator without touching a control, which
 * is why loading has to come before open() for the loaded values to show.
 */
#include "navinput/GPSSimulateController.h"

#include "core/Alert.h"
#include "core/NSCogFormatter.h"
#include "core/NSSogFormatter.h"
#include "core/NoPosition.h"
#include "core/OldSettings.h"
#include "core/Preferences.h"
#include "navinput/NMEASimulator.h"
#include "platform/Format.h"
#include "platform/QFormat.h"
#include "platform/ScreenPlacement.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSlider>
#include <QWidget>

#include <cmath>

namespace marlix {

namespace {

// loadSettings() and saveSettings() share these keys. Renaming one leaves the value already stored
// under the old name unread.
const QString kLatitudeKey = QStringLiteral("simulatorPositionLatitude");
const QString kLongitudeKey = QStringLiteral("simulatorPositionLongitude");
const QString kSpeedKey = QStringLiteral("simulatorSpeed");
const QString kHeadingKey = QStringLiteral("simulatorHeading");

// A stored number as single precision; none when absent or not a number.
std::optional<float> storedFloat(const QString& key)
{
    const QVariant v = OldSettings::item(key, SettingClass::Number);
    // Presence is tested first because the read below falls back to 0.0, which would make an
    // absent key look like a stored zero.
    if (!v.isValid())
        return std::nullopt;
    return static_cast<float>(OldSettings::doubleItem(key, 0.0));
}

// Whole degrees and minutes of |value|, the minutes rounded to two decimals first and a full
// 60 carried into the degrees, so 48.99999 is 49° 00.00', never 48° 60.00'.
struct DegreesMinutes {
    unsigned degrees = 0;
    double minutes = 0.0;
};

// The sign is dropped, so callers take the hemisphere from the original value: -33.5 gives 33 and
// 30.0.
DegreesMinutes degreesMinutes(double value)
{
    const double a = std::fabs(value);
    DegreesMinutes dm { static_cast<unsigned>(a), 0.0 };
    dm.minutes = (a - dm.degrees) * 60.0;
    // The rounded text is only the test for a carry; otherwise the minutes are returned unrounded.
    // 48.99999 leaves 59.9994 minutes, which prints as "60.00" and becomes 49 and 0.0, while
    // 59.994 prints as "59.99" and stays.
    if (format("%05.2f", dm.minutes).rfind("60", 0) == 0) {
        dm.minutes = 0.0;
        ++dm.degrees;
    }
    return dm;
}

// The number a shown text begins with (" 48°" is 48, "30.00'" is 30), as a text field's
// number value reads it; 0 when there is none.
double leadingNumber(const QString& text)
{
    const QString t = text.trimmed();
    // Only digits and points are taken, so a leading sign yields 0, and so does a run that is no
    // valid number, such as "1.2.3".
    qsizetype end = 0;
    while (end < t.size() && (t[end].isDigit() || t[end] == u'.'))
        ++end;
    bool ok = false;
    const double v = t.left(end).toDouble(&ok);
    return ok ? v : 0.0;
}

// A stepper: arrows only, its value shown in the field beside it.
class Stepper : public QDoubleSpinBox {
public:
    Stepper(QWidget* parent, double maximum, double step, int decimals) : QDoubleSpinBox(parent)
    {
        setDecimals(decimals);
        setRange(0.0, maximum);
        setSingleStep(step);
        // The value is reported once an entry is complete, not at each keystroke, so the simulator
        // does not follow half-typed numbers.
        setKeyboardTracking(false);
        lineEdit()->setVisible(false);
        setFixedWidth(22);
    }
};

QDoubleSpinBox* makeStepper(QWidget* parent, const char* name, double maximum, double step, int decimals)
{
    auto* stepper = new Stepper(parent, maximum, step, decimals);
    stepper->setObjectName(QString::fromLatin1(name));
    return stepper;
}

// The field is for display only: it is read-only and takes no focus, so input comes through the
// control beside it. The parent widget owns it.
QLineEdit* makeField(QWidget* parent, const char* name, int width)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    field->setMinimumWidth(width);
    return field;
}

// The waypoint combo box asks its data source again each time it pops up, so the index the
// user picks is an index of the match list as it is then.
class WaypointComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> aboutToPopUp;

    // The callback has to run before the base class shows the list, so that the popup is laid out
    // with the fresh items.
    void showPopup() override
    {
        if (aboutToPopUp)
            aboutToPopUp();
        QComboBox::showPopup();
    }
};

} // namespace

// The simulator pointer starts at the shared instance and is not owned; setSimulator() can replace
// it before the settings are loaded.
GPSSimulateController::GPSSimulateController(QObject* parent)
    : WindowController(parent)
    , simulator_(NMEASimulator::nmeaSimulator())
    , cogFormatter_(std::make_unique<NSCogFormatter>())
    , sogFormatter_(std::make_unique<NSSogFormatter>())
{
    buildView();
}

GPSSimulateController::~GPSSimulateController() = default;

// Builds the window once, hidden. The controls are children of the view, which owns them; the
// member pointers only refer to them. Ranges and items are set before the signals are connected,
// so the setup itself runs no action.
void GPSSimulateController::buildView()
{
    simulateView_ = std::make_unique<QWidget>(nullptr, Qt::Tool);
    QWidget* view = simulateView_.get();
    view->setObjectName(QStringLiteral("gpsSimulateView"));
    view->setWindowTitle(Alert::localizedStringWithKey(QStringLiteral("NSSimulate")));

    headingSlider_ = new QSlider(Qt::Horizontal, view);
    headingSlider_->setObjectName(QStringLiteral("headingSlider"));
    headingSlider_->setRange(0, 359);
    headingField_ = makeField(view, "headingField", 80);
    speedField_ = makeField(view, "speedField", 80);
    speedStepper_ = makeStepper(view, "speedStepper", 50.0, 0.1, 1);

    latDegreesField_ = makeField(view, "latDegreesField", 44);
    latDegreesStepper_ = makeStepper(view, "latDegreesStepper", 90.0, 1.0, 0);
    latMinutesField_ = makeField(view, "latMinutesField", 56);
    // The limit is the largest value below 60 with two decimals. The steppers do not carry into
    // each other: a step up from 59.00 stops at 59.99 and leaves the degrees alone.
    latMinutesStepper_ = makeStepper(view, "latMinutesStepper", 59.99, 1.0, 2);
    lonDegreesField_ = makeField(view, "lonDegreesField", 44);
    lonDegreesStepper_ = makeStepper(view, "lonDegreesStepper", 180.0, 1.0, 0);
    lonMinutesField_ = makeField(view, "lonMinutesField", 56);
    lonMinutesStepper_ = makeStepper(view, "lonMinutesStepper", 59.99, 1.0, 2);
    latPopUpButton_ = new QComboBox(view);
    latPopUpButton_->setObjectName(QStringLiteral("latPopUpButton"));
    // The order matters: onPosition() negates the value at index 0, and showPosition() picks index
    // 1 for values from zero up. The longitude pop-up follows the same rule.
    latPopUpButton_->addItems({ QStringLiteral("S"), QStringLiteral("N") });
    lonPopUpButton_ = new QComboBox(view);
    lonPopUpButton_->setObjectName(QStringLiteral("lonPopUpButton"));
    lonPopUpButton_->addItems({ QStringLiteral("W"), QStringLiteral("E") });

    auto* waypoints = new WaypointComboBox(view);
    waypoints->setObjectName(QStringLiteral("waypointsComboBox"));
    waypoints->setMaxVisibleItems(kVisibleWaypoints);
    waypoints->setMinimumWidth(160);
    waypoints->aboutToPopUp = [this] { reloadWaypoints(); };
    waypointsComboBox_ = waypoints;

    auto row = [](std::initializer_list<QWidget*> widgets) {
        auto* box = new QHBoxLayout;
        box->setSpacing(2);
        for (QWidget* w : widgets)
            box->addWidget(w);
        box->addStretch(1);
        return box;
    };
    auto* form = new QFormLayout(view);
    auto localized = [](const char* key) { return Alert::localizedStringWithKey(QString::fromLatin1(key)); };
    auto* heading = new QHBoxLayout;
    heading->addWidget(headingSlider_, 1);
    heading->addWidget(headingField_);
    form->addRow(localized("NSSimulatorHeading"), heading);
    form->addRow(localized("NSSimulatorSpeed"), row({ speedField_, speedStepper_ }));
    form->addRow(localized("NSLatitude"), row({ latDegreesField_, latDegreesStepper_, latMinutesField_,
        latMinutesStepper_, latPopUpButton_ }));
    form->addRow(localized("NSLongitude"), row({ lonDegreesField_, lonDegreesStepper_, lonMinutesField_,
        lonMinutesStepper_, lonPopUpButton_ }));
    form->addRow(localized("NSSimulatorWaypoint"), waypointsComboBox_);
    view->hide();

    connect(headingSlider_, &QSlider::valueChanged, this, [this] { onHeading(); });
    connect(speedStepper_, &QDoubleSpinBox::valueChanged, this, [this] { onSpeed(); });
    // valueChanged also fires when code sets a value, so code that fills the steppers must block
    // their signals. The pop-ups use activated, which fires only on a user's choice, so
    // showPosition() can set them freely.
    for (QDoubleSpinBox* stepper : { latDegreesStepper_, latMinutesStepper_, lonDegreesStepper_, lonMinutesStepper_ })
        connect(stepper, &QDoubleSpinBox::valueChanged, this, [this] { onPosition(); });
    for (QComboBox* popUp : { latPopUpButton_, lonPopUpButton_ })
        connect(popUp, &QComboBox::activated, this, [this] { onPosition(); });
    connect(waypointsComboBox_, &QComboBox::activated, this, [this] { onWaypoints(); });
}

// ---- waking and settings ----

void GPSSimulateController::awakeFromNib()
{
    // The formatters are made with the controller, so the drawer can show before waking.
    loadSettings();
}

void GPSSimulateController::loadSettings()
{
    const std::optional<float> latitude = storedFloat(kLatitudeKey);
    const std::optional<float> longitude = storedFloat(kLongitudeKey);
    // A position needs both halves; with one missing, the simulator keeps the position it has. The
    // point holds longitude as x and latitude as y.
    if (latitude && longitude)
        simulator_->setPosition(QPointF(*longitude, *latitude));
    if (const std::optional<float> speed = storedFloat(kSpeedKey))
        simulator_->setSpeed(*speed);
    if (const std::optional<float> heading = storedFloat(kHeadingKey))
        simulator_->setHeading(*heading);
}

// The position is narrowed to single precision, the precision loadSettings() reads back, so saving
// and loading again does not shift it further.
void GPSSimulateController::saveSettings()
{
    const QPointF position = simulator_->position();
    OldSettings::setItem(kLatitudeKey, double(static_cast<float>(position.y())));
    OldSettings::setItem(kLongitudeKey, double(static_cast<float>(position.x())));
    OldSettings::setItem(kSpeedKey, double(simulator_->speed()));
    OldSettings::setItem(kHeadingKey, double(simulator_->heading()));
}

// ---- the drawer ----

void GPSSimulateController::setPanel(QWidget* panel)
{
    panel_ = panel;
    // Under the panel's lower edge, or beside it where the screen has no room there; placed
    // again as the panel moves.
    if (panel)
        keepBeside(simulateView_.get(), panel, Side::below);
}

// Without a visible panel the drawer stays where it is.
void GPSSimulateController::placeUnderPanel()
{
    if (panel_ && panel_->isVisible())
        placeBeside(simulateView_.get(), panel_, Side::below);
}

void GPSSimulateController::open()
{
    QWidget* view = simulateView_.get();
    placeUnderPanel();
    view->show();
    view->raise();

    const float speed = simulator_->speed();
    {
        // Unblocked, setting the stepper would run onSpeed() and write the rounded value back: a
        // speed of 5.26 would become 5.3 in the simulator.
        const QSignalBlocker quietSpeed(speedStepper_);
        const QSignalBlocker quietHeading(headingSlider_);
        speedStepper_->setValue(speed);
        // The slider holds whole degrees up to 359. A heading of 359.6 rounds to 360 and is held
        // at 359 on the slider, while the simulator keeps 359.6.
        headingSlider_->setValue(static_cast<int>(std::lround(simulator_->heading())));
    }
    // Set here by hand because the blocked stepper did not run onSpeed(), which otherwise keeps
    // this state.
    headingSlider_->setEnabled(speed >= kSteeringSpeed);
    simulator_->resetStartPosition();
    setPositionSteppers(simulator_->position());
    showHeading();
    showSpeed();
    showPosition();
    reloadWaypoints();
}

void GPSSimulateController::close()
{
    simulateView_->hide();
}

bool GPSSimulateController::isOpen() const
{
    return simulateView_->isVisible();
}

void GPSSimulateController::setTransparent(bool opaque)
{
    simulateView_->setWindowOpacity(opaque ? 1.0 : 0.7);
}

// ---- showing ----

void GPSSimulateController::showSpeed()
{
    speedField_->setText(sogFormatter_->stringForObjectValue(QVariant(simulator_->speed())).value_or(QString()));
}

// The variation is read from the preferences at each call and given to both the simulator and the
// formatter, so that they work with the same number. A changed preference reaches the formatter
// only when this runs again.
void GPSSimulateController::showHeading()
{
    const float variation = preferences_ ? preferences_->compassVariation(false) : 0.0f;
    simulator_->setVariation(variation);
    cogFormatter_->setVariation(variation);
    headingField_->setText(cogFormatter_->stringForObjectValue(QVariant(simulator_->heading())).value_or(QString()));
}

// Fills the fields and the hemisphere pop-ups but not the steppers. A latitude of -33.5 shows as
// 33°, 30.00' and S.
void GPSSimulateController::showPosition()
{
    const QPointF position = simulator_->position();
    const DegreesMinutes lat = degreesMinutes(position.y());
    const DegreesMinutes lon = degreesMinutes(position.x());
    latDegreesField_->setText(qformat(" %02u°", lat.degrees));
    lonDegreesField_->setText(qformat("%03u°", lon.degrees));
    latMinutesField_->setText(qformat("%05.2f'", lat.minutes));
    lonMinutesField_->setText(qformat("%05.2f'", lon.minutes));
    // Zero counts as north, and likewise as east below, so choosing S at 0° 00.00' returns to N.
    latPopUpButton_->setCurrentIndex(position.y() >= 0.0 ? 1 : 0);
    lonPopUpButton_->setCurrentIndex(position.x() >= 0.0 ? 1 : 0);
}

void GPSSimulateController::setPositionSteppers(QPointF position)
{
    const DegreesMinutes lat = degreesMinutes(position.y());
    const DegreesMinutes lon = degreesMinutes(position.x());
    // Each unblocked setValue() would run onPosition() on a mix of old and new numbers: going from
    // 10° 30' to 48° 15', the first call would move the vessel to 48° 30'. The hemisphere is not
    // set here, so open() also calls showPosition().
    const QSignalBlocker q1(latDegreesStepper_), q2(latMinutesStepper_), q3(lonDegreesStepper_),
        q4(lonMinutesStepper_);
    latDegreesStepper_->setValue(lat.degrees);
    latMinutesStepper_->setValue(lat.minutes);
    lonDegreesStepper_->setValue(lon.degrees);
    lonMinutesStepper_->setValue(lon.minutes);
}

// ---- the waypoints ----

int GPSSimulateController::numberOfItemsInComboBox() const
{
    // Without a source the list is empty, and a negative count is taken as zero.
    return waypoints_.count ? std::max(0, waypoints_.count()) : 0;
}

QString GPSSimulateController::comboBoxObjectValueForItemAtIndex(int index) const
{
    if (!waypoints_.at)
        return QString();
    const std::optional<WaypointChoice> choice = waypoints_.at(index);
    return choice ? choice->name : QString();
}

// Rebuilds the whole list. An entry the source cannot supply still gets a row, with an empty name,
// so a row number stays equal to the source's index, which onWaypoints() depends on.
void GPSSimulateController::reloadWaypoints()
{
    const QSignalBlocker quiet(waypointsComboBox_);
    waypointsComboBox_->clear();
    const int count = numberOfItemsInComboBox();
    for (int i = 0; i < count; ++i)
        waypointsComboBox_->addItem(comboBoxObjectValueForItemAtIndex(i));
    waypointsComboBox_->setMaxVisibleItems(kVisibleWaypoints);
    // Adding to an empty combo box selects its first item; this clears that, so no waypoint
    // appears chosen until the user picks one.
    waypointsComboBox_->setCurrentIndex(-1);
}

// ---- actions ----

void GPSSimulateController::onHeading()
{
    simulator_->setHeading(static_cast<float>(headingSlider_->value()));
    showHeading();
}

// Besides passing on the speed, this switches the heading slider at the steering limit: at 0.4 it
// is disabled, at 0.5 enabled.
void GPSSimulateController::onSpeed()
{
    const float speed = static_cast<float>(speedStepper_->value());
    simulator_->setSpeed(speed);
    headingSlider_->setEnabled(speed >= kSteeringSpeed);
    showSpeed();
}

void GPSSimulateController::onPosition()
{
    // The steppers hold magnitudes only and the pop-ups supply the sign: 33 and 30.00 with S make
    // -33.5.
    double latitude = latDegreesStepper_->value() + latMinutesStepper_->value() / 60.0;
    double longitude = lonDegreesStepper_->value() + lonMinutesStepper_->value() / 60.0;
    if (latPopUpButton_->currentIndex() == 0)
        latitude = -latitude;
    if (lonPopUpButton_->currentIndex() == 0)
        longitude = -longitude;
    // The limits themselves are excluded, so 180° 00.00' and 90° 00.00' leave the simulator's
    // position unchanged.
    if (longitude > -180.0 && longitude < 180.0 && latitude > -90.0 && latitude < 90.0)
        simulator_->setPosition(QPointF(longitude, latitude));
    showPosition();
}

void GPSSimulateController::onWaypoints()
{
    const int index = waypointsComboBox_->currentIndex();
    if (index < 0 || !waypoints_.at)
        return;
    // The source is asked again by row number, so the list must still have the order it had when
    // the combo box was filled. A row it no longer has changes nothing.
    const std::optional<WaypointChoice> choice = waypoints_.at(index);
    if (!choice || !isKnown(choice->position))
        return;
    simulator_->setPosition(choice->position);
    showPosition();
    // With signals live, onPosition() would replace the waypoint's exact position with one rounded
    // to hundredths of a minute. Blocked, the simulator keeps the exact point while the steppers
    // take the rounded numbers on show.
    const QSignalBlocker q1(latDegreesStepper_), q2(latMinutesStepper_), q3(lonDegreesStepper_),
        q4(lonMinutesStepper_);
    latDegreesStepper_->setValue(leadingNumber(latDegreesField_->text()));
    latMinutesStepper_->setValue(leadingNumber(latMinutesField_->text()));
    lonDegreesStepper_->setValue(leadingNumber(lonDegreesField_->text()));
    lonMinutesStepper_->setValue(leadingNumber(lonMinutesField_->text()));
}

} // namespace marlix

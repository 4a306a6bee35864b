/*
 * Lets the user edit one coordinate of a waypoint in a modal panel that is built once and filled
 * anew for each edit. setWaypoint remembers the waypoint and the axis, splits the value into the
 * fields of the current position format and enables just those fields. open() then blocks until
 * the panel closes. OK runs the way back: typedCoordinate checks the fields, position() joins them
 * into one signed number, and onOK writes it to the waypoint. Filling and reading each ask the
 * units model for the format, and the order of the hemisphere list ties the two directions
 * together.
 */
#include "chartwindow/PositionInputController.h"

#include "core/Alert.h"
#include "core/UnitsModel.h"
#include "navdata/RoutesModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointsModel.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QDialog>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>

#include <cmath>

namespace marlix {

namespace {

QLineEdit* numberField(const char* name)
{
    auto* field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(name));
    // Typed numbers read with a point whatever the user's locale: the fields are read with
    // the C locale too.
    auto* validator = new QDoubleValidator(field);
    validator->setLocale(QLocale::c());
    // Standard notation keeps exponents such as 1e5 from being typed.
    validator->setNotation(QDoubleValidator::StandardNotation);
    // No minus sign: the hemisphere list alone carries the sign.
    validator->setBottom(0.0);
    field->setValidator(validator);
    return field;
}

// Text that is not a finite number reads as 0, so the result alone cannot tell an empty field from
// a typed 0; typedCoordinate checks the text itself first.
float fieldValue(const QLineEdit* field)
{
    bool ok = false;
    const float v = QLocale::c().toFloat(field->text().trimmed(), &ok);
    return ok && std::isfinite(v) ? v : 0.0f;
}

// Writes a decimal point in every locale, so the text reads back correctly through fieldValue.
QString format(const char* pattern, double value)
{
    return QString::asprintf(pattern, value);
}

} // namespace

PositionInputController::PositionInputController(QObject* parent) : QObject(parent)
{
    positionPanel_ = std::make_unique<QDialog>();
    positionPanel_->setObjectName(QStringLiteral("positionPanel"));
    positionPanel_->setModal(true);
    auto* grid = new QGridLayout(positionPanel_.get());
    degreesField_ = numberField("degreesField");
    minutesField_ = numberField("minutesField");
    secondsField_ = numberField("secondsField");
    hemisphereComboBox_ = new QComboBox;
    hemisphereComboBox_->setObjectName(QStringLiteral("hemisphereComboBox"));
    hemisphereComboBox_->setEditable(false);
    grid->addWidget(new QLabel(QStringLiteral("\u00B0")), 0, 1);
    // The fields were made without a parent; the layout hands them to the panel, which deletes
    // them. The member pointers stay valid as long as the panel.
    grid->addWidget(degreesField_, 0, 0);
    grid->addWidget(minutesField_, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("'")), 0, 3);
    grid->addWidget(secondsField_, 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("\"")), 0, 5);
    grid->addWidget(hemisphereComboBox_, 0, 6);
    auto* buttons = new QHBoxLayout;
    cancelButton_ = new QPushButton(Alert::localizedStringWithKey(QStringLiteral("NSCancel")));
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    okButton_ = new QPushButton(QStringLiteral("OK"));
    okButton_->setObjectName(QStringLiteral("okButton"));
    // Enter in a field then acts as OK.
    okButton_->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(okButton_);
    grid->addLayout(buttons, 1, 0, 1, 7);
    connect(okButton_, &QPushButton::clicked, this, [this] { onOK(); });
    // Escape closes the dialog without coming through here. That needs no handling, since only
    // onOK changes the waypoint.
    connect(cancelButton_, &QPushButton::clicked, this, [this] { onCancel(); });
}

// Defined here, where QDialog is a complete type, as the unique_ptr needs to delete it.
PositionInputController::~PositionInputController() = default;

void PositionInputController::awakeFromNib()
{
    // The size must be settled before centring, because the frame's corner is worked out from it.
    positionPanel_->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = positionPanel_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        positionPanel_->move(frame.topLeft());
    }
}

void PositionInputController::open()
{
    positionPanel_->exec();
}

void PositionInputController::close()
{
    // Ends the exec() in open(), with the same result code for OK and Cancel; open() ignores the
    // code.
    positionPanel_->done(0);
    positionPanel_->hide();
}

// Minutes keep their fraction, and seconds repeat that fraction in another unit, so a caller uses
// either the full minutes or the truncated minutes with the seconds. For example, -12.51 gives
// hemisphere 0, 12 degrees, about 30.6 minutes and about 36 seconds. Zero falls into hemisphere 0,
// south or west.
void PositionInputController::positionComponents(float value, unsigned& degrees, float& minutes, float& seconds,
                                                 int& hemisphere)
{
    hemisphere = value > 0.0f ? 1 : 0;
    const float a = std::fabs(value);
    degrees = unsigned(std::trunc(a));
    minutes = (a - float(degrees)) * 60.0f;
    seconds = (minutes - std::trunc(minutes)) * 60.0f;
}

// Loses nothing by dropping the seconds, since the minutes still hold their fraction.
void PositionInputController::positionComponents(float value, unsigned& degrees, float& minutes, int& hemisphere)
{
    float seconds = 0.0f;
    positionComponents(value, degrees, minutes, seconds, hemisphere);
}

void PositionInputController::positionComponents(float value, float& degrees, int& hemisphere)
{
    hemisphere = value > 0.0f ? 1 : 0;
    degrees = std::fabs(value);
}

void PositionInputController::setWaypoint(const std::shared_ptr<Waypoint>& waypoint, int orientation)
{
    if (!waypoint)
        return;
    // Held weakly, so a waypoint deleted while the panel is open is not kept alive; onOK checks
    // for that.
    waypoint_ = waypoint;
    orientation_ = orientation;
    hemisphereComboBox_->clear();
    const bool latitude = orientation == 0;
    positionPanel_->setWindowTitle(
        Alert::localizedStringWithKey(latitude ? QStringLiteral("NSLatitude") : QStringLiteral("NSLongitude")));
    // The order matters: index 0 must be the negative side and index 1 the positive, as
    // positionComponents numbers them and hemisphere() turns them into a sign.
    hemisphereComboBox_->addItem(latitude ? QStringLiteral("S") : QStringLiteral("W"));
    hemisphereComboBox_->addItem(latitude ? QStringLiteral("N") : QStringLiteral("E"));
    hemisphereComboBox_->setMaxVisibleItems(2);

    const float v = latitude ? waypoint->latitude() : waypoint->longitude();
    unsigned wholeDegrees = 0;
    float minutes = 0.0f, seconds = 0.0f;
    int hemisphere = 0;
    positionComponents(v, wholeDegrees, minutes, seconds, hemisphere);
    switch (UnitsModel::units()->positionFormatUnits()) {
    case 0:
    case 1:
        degreesField_->setText(QString::number(wholeDegrees));
        minutesField_->setText(format(UnitsModel::units()->positionFormatUnits() == 0 ? "%.2f" : "%.3f",
                                      double(std::fabs(minutes))));
        secondsField_->clear();
        degreesField_->setEnabled(true);
        minutesField_->setEnabled(true);
        // The enabled state is more than looks: typedCoordinate demands a number only from enabled
        // fields, so an empty field that the format does not use must be disabled.
        secondsField_->setEnabled(false);
        break;
    case 2:
        degreesField_->setText(format("%.6f", double(std::fabs(v))));
        minutesField_->clear();
        secondsField_->clear();
        degreesField_->setEnabled(true);
        minutesField_->setEnabled(false);
        secondsField_->setEnabled(false);
        break;
    case 3:
        degreesField_->setText(QString::number(wholeDegrees));
        // Truncated, not rounded, because the seconds field carries the rest: 12.51 shows as 12,
        // 30 and 36.0.
        minutesField_->setText(QString::number(unsigned(std::trunc(std::fabs(minutes)))));
        secondsField_->setText(format("%.1f", double(std::fabs(seconds))));
        degreesField_->setEnabled(true);
        minutesField_->setEnabled(true);
        secondsField_->setEnabled(true);
        break;
    default:
        return;
    }
    hemisphereComboBox_->setCurrentIndex(v > 0.0f ? 1 : 0);
}

float PositionInputController::degrees() const { return fieldValue(degreesField_); }
float PositionInputController::minutes() const { return fieldValue(minutesField_); }
float PositionInputController::seconds() const { return fieldValue(secondsField_); }

int PositionInputController::hemisphere() const
{
    switch (hemisphereComboBox_->currentIndex()) {
    case 0:
        return -1;
    case 1:
        return 1;
    // An empty list has index -1, as before the first setWaypoint.
    default:
        return 0;
    }
}

// Joins the fields without checking them. In format 3, for example, 12, 30 and 36 with W give 12 +
// 0.5 + 0.01 = 12.51, then -12.51.
float PositionInputController::position() const
{
    float c = 0.0f;
    switch (UnitsModel::units()->positionFormatUnits()) {
    case 0:
    case 1:
        c = degrees() + minutes() / 60.0f;
        break;
    case 2:
        c = degrees();
        break;
    case 3:
        c = degrees() + minutes() / 60.0f + seconds() / 3600.0f;
        break;
    default:
        // Returned without the hemisphere's sign; it lies outside both ranges, so typedCoordinate
        // refuses it.
        return -10000.0f;
    }
    return c * float(hemisphere());
}

std::optional<float> PositionInputController::typedCoordinate(QString* why, bool* outOfRange) const
{
    // Cleared first, so a refusal for an unreadable field or a missing hemisphere leaves it false.
    if (outOfRange)
        *outOfRange = false;
    const auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    // Every field the format uses must hold a number: an empty or unfinished one would read as 0
    // and put the waypoint on another place.
    const uint32_t format = UnitsModel::units()->positionFormatUnits();
    for (const QLineEdit* field : {degreesField_, minutesField_, secondsField_}) {
        // An unknown format skips the field check and is refused further down by the range test,
        // through position()'s -10000.
        if (!field->isEnabled() || format > 3)
            continue;
        bool ok = false;
        const float v = QLocale::c().toFloat(field->text().trimmed(), &ok);
        if (!ok || !std::isfinite(v))
            return refuse(Alert::localizedStringWithKey(QStringLiteral("NSPositionFieldNotNumber")).arg(field->text().trimmed()));
    }
    if (hemisphere() == 0)
        return refuse(Alert::localizedStringWithKey(QStringLiteral("NSPositionNoHemisphere")));
    // Without a hemisphere the product would put the waypoint on the equator or the prime
    // meridian; outside the open range it would be no place at all.
    const float c = position();
    const float limit = orientation_ == 0 ? 90.0f : 180.0f;
    // Written as a negation so that NaN, which fails every comparison, is refused too. The limits
    // themselves are out: 90 is refused and 89.5 passes. So is 89.9999999, which rounds to 90 in
    // single precision.
    if (!(c > -limit && c < limit)) {
        // Indexed by position format; 0 and 3 share a text, and an unknown format takes the first.
        static const char* const suffix[] = {"Range1", "Range2", "Range3", "Range1"};
        if (outOfRange)
            *outOfRange = true;
        return refuse(Alert::localizedStringWithKey(
            (orientation_ == 0 ? QStringLiteral("NSInvalidLatitude") : QStringLiteral("NSInvalidLongitude")) +
            QLatin1String(suffix[format <= 3 ? format : 0])));
    }
    return c;
}

void PositionInputController::onOK()
{
    // The lock keeps the waypoint alive to the end of this method. If it is already gone, the
    // panel just closes.
    const std::shared_ptr<Waypoint> waypoint = waypoint_.lock();
    if (!waypoint) {
        close();
        return;
    }
    QString why;
    bool outOfRange = false;
    const std::optional<float> c = typedCoordinate(&why, &outOfRange);
    if (!c) {
        // Said on the panel, which stays open for the correction: a figure that reads but lies
        // beyond the pole or the date line is not said to be unreadable.
        const QString headline = outOfRange ? QStringLiteral("NSPositionOutOfRange") : QStringLiteral("NSPositionNotRead");
        Alert::showMessage(positionPanel_.get(), Alert::localizedStringWithKey(headline), why, Alert::Icon::warning);
        return;
    }
    // Ends the modal run, but open() returns only after this handler does, so its caller finds the
    // new value in place.
    close();
    RoutesModel* routes = RoutesModel::routes();
    WaypointsModel* waypoints = WaypointsModel::waypoints();
    const std::shared_ptr<Route> selected = routes->selectedRoute();
    // Announced before the write, while the waypoint still has its old place, and again after it
    // for the new one. Dropping either call would leave one of the two places without a redraw
    // request.
    if (selected)
        routes->setNeedsDisplayForRoute(selected.get(), waypoint.get());
    waypoints->setChanged(waypoint.get());
    if (orientation_ == 0)
        waypoint->setLatitude(*c);
    else
        waypoint->setLongitude(*c);
    waypoints->setChanged(waypoint.get());
    if (selected)
        routes->setNeedsDisplayForRoute(selected.get(), waypoint.get());
}

void PositionInputController::onCancel()
{
    // The typed text stays in the fields until the next setWaypoint replaces it.
    close();
}

} // namespace marlix

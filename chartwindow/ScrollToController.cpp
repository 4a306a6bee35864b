/*
 * Runs a modal dialog that turns two typed coordinates into a point for the chart. Values pass
 * through one shared waypoint: open fills it from the given centre and shows it in the fields, the
 * entry panel edits it, and onScrollTo reads the fields back into it before taking the point from
 * it. open blocks in the dialog's event loop while the button slots run inside that loop, so the
 * caller reads scrollTo after open returns. The point is unset at each opening and set again only
 * when both fields read.
 */
#include "chartwindow/ScrollToController.h"

#include "chartwindow/PositionInputController.h"
#include "core/Alert.h"
#include "core/NSPositionFormatter.h"
#include "navdata/Waypoint.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace marlix {

// The formatters' arguments 0 and 1 number the coordinates as editPosition's `which` does: 0 is
// latitude, 1 is longitude.
ScrollToController::ScrollToController(QObject* parent)
    : QObject(parent),
      waypoint_(Waypoint::waypoint()),
      latitudePositionFormatter_(std::make_unique<NSPositionFormatter>(0)),
      longitudePositionFormatter_(std::make_unique<NSPositionFormatter>(1))
{
    scrollToPanel_ = std::make_unique<QDialog>();
    scrollToPanel_->setObjectName(QStringLiteral("scrollToPanel"));
    scrollToPanel_->setWindowTitle(Alert::localizedStringWithKey(QStringLiteral("NSScrollTo")));
    scrollToPanel_->setModal(true);
    // The widgets are made without a parent. Adding them to the grid installed on the dialog makes
    // them its children, so the raw pointers stay valid only as long as scrollToPanel_ and must
    // not be deleted here.
    auto* grid = new QGridLayout(scrollToPanel_.get());
    refusedLabel_ = new QLabel;
    refusedLabel_->setObjectName(QStringLiteral("refusedLabel"));
    refusedLabel_->setWordWrap(true);
    latitudeField_ = new QLineEdit;
    latitudeField_->setObjectName(QStringLiteral("latitudeField"));
    latitudeField_->setValidator(NSPositionFormatter::makeValidator(
        latitudeField_, [this](const QString& refused) { sayRefused(refused, *latitudePositionFormatter_); }));
    longitudeField_ = new QLineEdit;
    longitudeField_->setObjectName(QStringLiteral("longitudeField"));
    longitudeField_->setValidator(NSPositionFormatter::makeValidator(
        longitudeField_, [this](const QString& refused) { sayRefused(refused, *longitudePositionFormatter_); }));
    // A field that takes its edit says nothing more.
    for (QLineEdit* field : {latitudeField_, longitudeField_})
        connect(field, &QLineEdit::textEdited, refusedLabel_, &QLabel::clear);
    setLatitudeButton_ = new QPushButton(QStringLiteral("…"));
    setLatitudeButton_->setObjectName(QStringLiteral("setLatitudeButton"));
    setLongitudeButton_ = new QPushButton(QStringLiteral("…"));
    setLongitudeButton_->setObjectName(QStringLiteral("setLongitudeButton"));
    grid->addWidget(new QLabel(Alert::localizedStringWithKey(QStringLiteral("NSLatitude"))), 0, 0);
    grid->addWidget(latitudeField_, 0, 1);
    grid->addWidget(setLatitudeButton_, 0, 2);
    grid->addWidget(new QLabel(Alert::localizedStringWithKey(QStringLiteral("NSLongitude"))), 1, 0);
    grid->addWidget(longitudeField_, 1, 1);
    grid->addWidget(setLongitudeButton_, 1, 2);
    cancelButton_ = new QPushButton(Alert::localizedStringWithKey(QStringLiteral("NSCancel")));
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    scrollToButton_ = new QPushButton(Alert::localizedStringWithKey(QStringLiteral("NSScrollTo")));
    scrollToButton_->setObjectName(QStringLiteral("scrollToButton"));
    scrollToButton_->setDefault(true);
    grid->addWidget(refusedLabel_, 2, 0, 1, 3);
    grid->addWidget(cancelButton_, 3, 1);
    grid->addWidget(scrollToButton_, 3, 2);
    connect(setLatitudeButton_, &QPushButton::clicked, this, [this] { onSetLatitude(); });
    connect(setLongitudeButton_, &QPushButton::clicked, this, [this] { onSetLongitude(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { onCancel(); });
    connect(scrollToButton_, &QPushButton::clicked, this, [this] { onScrollTo(); });
}

// Defined here because the header only forward-declares QDialog and NSPositionFormatter, and
// unique_ptr needs the complete types to delete them.
ScrollToController::~ScrollToController() = default;

void ScrollToController::awakeFromNib()
{
    // The size is settled first: the centring below works from the frame's width and height.
    scrollToPanel_->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = scrollToPanel_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        scrollToPanel_->move(frame.topLeft());
    }
}

void ScrollToController::showWaypoint()
{
    // A value the formatter cannot write leaves the field empty.
    latitudeField_->setText(latitudePositionFormatter_->stringForObjectValue(double(waypoint_->latitude())).value_or(QString()));
    longitudeField_->setText(
        longitudePositionFormatter_->stringForObjectValue(double(waypoint_->longitude())).value_or(QString()));
}

void ScrollToController::open(QPointF centreOnGPS)
{
    // Unset before the dialog runs, so every way out of it except a successful onScrollTo leaves
    // no position, not the one chosen last time.
    scrollToPoint_ = noPosition<QPointF>();
    const bool known = isKnown(centreOnGPS);
    // The point is (x, y) = (longitude, latitude), hence y for latitude.
    waypoint_->setLatitude(known ? float(centreOnGPS.y()) : 0.0f);
    waypoint_->setLongitude(known ? float(centreOnGPS.x()) : 0.0f);
    showWaypoint();
    // setText does not emit textEdited, so filling the fields leaves an earlier refusal in place;
    // it is cleared by hand.
    refusedLabel_->clear();
    scrollToPanel_->exec();
}

void ScrollToController::close()
{
    scrollToPanel_->done(0);
    scrollToPanel_->hide();
}

void ScrollToController::sayRefused(const QString& refused, const NSPositionFormatter& formatter)
{
    QApplication::beep();
    const QString hint = formatter.typingHint();
    // The refused text is put in before the hint is joined on, so arg looks for its place marker
    // in the first message only.
    refusedLabel_->setText(
        Alert::localizedStringWithKey(QStringLiteral("NSPositionKeyRefused")).arg(refused)
        + (hint.isEmpty() ? QString() : QLatin1Char(' ') + Alert::localizedStringWithKey(hint)));
}

// `why` and `outOfRange` are written only on failure; after a value is returned they still hold
// what the caller had in them.
std::optional<double> ScrollToController::fieldValue(const QLineEdit* field, const NSPositionFormatter& formatter,
                                                     QString* why, bool* outOfRange) const
{
    QVariant value;
    QString reason;
    const QString text = field->text();
    if (formatter.getObjectValue(value, text, &reason)) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (ok)
            return v;
    }
    if (outOfRange)
        *outOfRange = NSPositionFormatter::isRangeError(reason);
    // Both arguments go into one arg call, so typed text that holds %2 is shown as typed and not
    // filled in.
    if (why) {
        // An empty field has no reason of the formatter's: the form to type is the reason.
        const QString key = reason.isEmpty() ? formatter.typingHint() : reason;
        *why = QStringLiteral("“%1”: %2").arg(text.trimmed(), Alert::localizedStringWithKey(key));
    }
    return std::nullopt;
}

// Both fields are tried even when the first fails, so one message can list both reasons. A
// coordinate that reads is stored even if the other is refused.
bool ScrollToController::takeFields(QString* why, bool* outOfRange)
{
    QStringList reasons;
    QString reason;
    // `range` starts true and is and-ed with each refusal: a latitude out of range and a longitude
    // that cannot be read give true, then false, so the pair counts as not read.
    bool range = true, fieldRange = false;
    const std::optional<double> latitude = fieldValue(latitudeField_, *latitudePositionFormatter_, &reason, &fieldRange);
    // Narrowing to float limits the precision: between 128 and 256 degrees neighbouring floats lie
    // 1/65536 degree apart, about 0.000015.
    if (latitude)
        waypoint_->setLatitude(float(*latitude));
    else {
        reasons << reason;
        range = range && fieldRange;
    }
    const std::optional<double> longitude =
        fieldValue(longitudeField_, *longitudePositionFormatter_, &reason, &fieldRange);
    if (longitude)
        waypoint_->setLongitude(float(*longitude));
    else {
        reasons << reason;
        range = range && fieldRange;
    }
    if (why)
        *why = reasons.join(QLatin1Char('\n'));
    // With nothing refused `range` is still true, so the list of reasons has to be checked as
    // well.
    if (outOfRange)
        *outOfRange = !reasons.isEmpty() && range;
    return reasons.isEmpty();
}

void ScrollToController::editPosition(int which)
{
    // What reads is edited on; a field that does not keeps its text, not a number put in its
    // place, unless it is the coordinate the entry panel sets.
    takeFields();
    if (positionInputController_) {
        positionInputController_->setWaypoint(waypoint_, which);
        positionInputController_->open();
    }
    // The waypoint is read as soon as the entry panel's open returns, so the edit must be in it by
    // then. Only the field of `which` is rewritten.
    QLineEdit* edited = which == 0 ? latitudeField_ : longitudeField_;
    const NSPositionFormatter& formatter = which == 0 ? *latitudePositionFormatter_ : *longitudePositionFormatter_;
    edited->setText(formatter.stringForObjectValue(double(which == 0 ? waypoint_->latitude() : waypoint_->longitude()))
                        .value_or(QString()));
}

void ScrollToController::onScrollTo()
{
    QString why;
    bool outOfRange = false;
    if (!takeFields(&why, &outOfRange)) {
        const QString headline = outOfRange ? QStringLiteral("NSPositionOutOfRange") : QStringLiteral("NSPositionNotRead");
        Alert::showMessage(scrollToPanel_.get(), Alert::localizedStringWithKey(headline), why, Alert::Icon::warning);
        return;
    }
    // Closing first is fine: exec returns to open's caller only after this slot has finished, so
    // the point is set by the time scrollTo is asked.
    close();
    scrollToPoint_ = waypoint_->positionOnGPS();
}

void ScrollToController::onCancel()
{
    // The fields are not read, and the point stays unset as open left it.
    close();
}

} // namespace marlix

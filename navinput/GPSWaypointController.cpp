/*
 * Shows the active waypoint in a read-only drawer: its name, distance, bearing, VMG and
 * cross-track error. Values arrive as text, are parsed by numberOf() and go through show(), which
 * keeps the number and the formatted field in step. The name controls visibility: a new one opens
 * the drawer and raises the panel, an empty one closes it. A check box in the drawer is mirrored
 * in gotoActive_.
 */
#include "navinput/GPSWaypointController.h"

#include "core/Alert.h"
#include "core/NSCogFormatter.h"
#include "core/NSDtwFormatter.h"
#include "core/NSSogFormatter.h"
#include "core/NSXteFormatter.h"
#include "core/OSXUtil.h"
#include "platform/NotificationCenter.h"
#include "platform/ScreenPlacement.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace marlix {

GPSWaypointController::GPSWaypointController(QObject* parent)
    : QObject(parent)
    , drawer_(std::make_unique<QWidget>(nullptr, Qt::Tool))
    , vmgFormatter_(std::make_unique<NSSogFormatter>())
    , dtwFormatter_(std::make_unique<NSDtwFormatter>())
    , xteFormatter_(std::make_unique<NSXteFormatter>())
    , cogFormatter_(std::make_unique<NSCogFormatter>())
{
    drawer_->setObjectName(QStringLiteral("waypointDrawer"));
    drawer_->setWindowTitle(Alert::localizedStringWithKey(QStringLiteral("NSActiveWaypointMenu")));
    auto* layout = new QVBoxLayout(drawer_.get());
    auto* form = new QFormLayout;
    // Makes a labelled display field and appends it to the form, so the order of the calls below
    // is the order of the rows.
    const auto field = [&](const char* name, const char* key) {
        auto* edit = new QLineEdit(drawer_.get());
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
        form->addRow(Alert::localizedStringWithKey(QString::fromLatin1(key)), edit);
        return edit;
    };
    nameField_ = field("nameField", "NSWaypointName");
    dtwField_ = field("dtwField", "NSDTW");
    btwField_ = field("btwField", "NSBTW");
    vmgField_ = field("vmgField", "NSVMG");
    xteField_ = field("xteField", "NSXTE");
    layout->addLayout(form);
    auto* gotoButton = new QCheckBox(Alert::localizedStringWithKey(QStringLiteral("NSGotoActive")), drawer_.get());
    gotoButton->setObjectName(QStringLiteral("gotoButton"));
    gotoButton_ = gotoButton;
    layout->addWidget(gotoButton_);
    // Copies each change of the box into gotoActive_, so that its state can be read without asking
    // the widget.
    connect(gotoButton_, &QAbstractButton::toggled, this, [this](bool on) { gotoActive_.store(on); });
    drawer_->hide();

    gpsWaypointMenuItem_ = new QAction(Alert::localizedStringWithKey(QStringLiteral("NSActiveWaypointMenu")), this);
    gpsWaypointMenuItem_->setObjectName(QStringLiteral("gpsWaypointMenuItem"));
    connect(gpsWaypointMenuItem_, &QAction::triggered, this, [this] {
        // The panel is shown first, because open() places the drawer by the panel's frame.
        if (panel_) {
            panel_->show();
            panel_->raise();
        }
        open();
    });

    lightObserver_ = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("lightNotification"), nullptr, [this](const Notification& n) {
            const QString object = n.object.toString();
            // Night gives mode 3 and dusk mode 2; every other object, an empty one included, gives
            // mode 1.
            setTime(object == QLatin1String("nightLight") ? 3 : object == QLatin1String("duskLight") ? 2 : 1);
        });
}

GPSWaypointController::~GPSWaypointController() = default;

void GPSWaypointController::setPanel(QWidget* panel)
{
    panel_ = panel;
    // Under the panel wherever a window manager puts it, beside it where there is no room below.
    if (panel)
        keepBeside(drawer_.get(), panel, Side::below);
}

void GPSWaypointController::placeDrawer()
{
    if (!panel_)
        return;
    // On the lower edge of the panel, as wide as it; beside it where the screen has no room
    // below, rather than over the panel's own fields.
    const QRect frame = panel_->frameGeometry();
    // The drawer is at least as wide as its contents need: with a panel of 300 and a hint of 340
    // it becomes 340. It is resized before it is placed, so that its position is chosen for the
    // final size.
    drawer_->resize(std::max(frame.width(), drawer_->sizeHint().width()), drawer_->sizeHint().height());
    placeBeside(drawer_.get(), panel_, Side::below);
}

void GPSWaypointController::open()
{
    open_ = true;
    placeDrawer();
    drawer_->show();
    drawer_->raise();
}

void GPSWaypointController::close()
{
    open_ = false;
    drawer_->hide();
}

// The name field doubles as the memory of the last name. Repeating the same name neither raises
// the panel nor reopens a drawer that was closed in the meantime. After clearFields() the same
// name counts as new again.
void GPSWaypointController::setName(const QString& name)
{
    if (name.isEmpty()) {
        nameField_->clear();
        close();
        return;
    }
    if (name != nameField_->text()) {
        // Runs while the field still shows the previous name; the new one is written at the end.
        if (activate_)
            activate_();
        if (panel_) {
            panel_->show();
            panel_->raise();
            panel_->activateWindow();
        }
        open();
    }
    nameField_->setText(name);
}

// Reads the number a text begins with and ignores what follows: "12.5 nm" gives 12.5. Empty text,
// text without a leading number and values too large for a float, such as "1e99", give none. The C
// locale keeps the point as decimal sign whatever the user's locale.
std::optional<float> GPSWaypointController::numberOf(const QString& text)
{
    static const QRegularExpression kNumber(QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch m = kNumber.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const float v = QLocale::c().toFloat(m.captured(1), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The one place where a stored number and its field change together; no value clears both. The
// value is passed by copy, so setVariation() can hand in the same member as store and value.
void GPSWaypointController::show(QLineEdit* field, const NSFormatter& formatter, std::optional<float>& store,
    std::optional<float> value)
{
    store = value;
    field->setText(value ? formatter.stringForObjectValue(QVariant(*value)).value_or(QString()) : QString());
}

void GPSWaypointController::setDtw(const QString& value)
{
    show(dtwField_, *dtwFormatter_, dtw_, numberOf(value));
}

void GPSWaypointController::setBtw(const QString& value)
{
    show(btwField_, *cogFormatter_, btw_, numberOf(value));
}

void GPSWaypointController::setVmg(const QString& value)
{
    show(vmgField_, *vmgFormatter_, vmg_, numberOf(value));
}

// A direction beginning with "R" flips the sign: "0.25" with "R" is stored as -0.25. With any
// other direction, or an empty one, the number stays as it is.
void GPSWaypointController::setXte(const QString& value, const QString& direction)
{
    std::optional<float> v = numberOf(value);
    if (v && direction.startsWith(QLatin1Char('R')))
        *v = -*v;
    show(xteField_, *xteFormatter_, xte_, v);
}

// Gives the stored number rather than the formatted field text. Nine significant digits are enough
// to read the same float back; without a value the result is empty.
QString GPSWaypointController::vmg() const
{
    return vmg_ ? QLocale::c().toString(*vmg_, 'g', 9) : QString();
}

void GPSWaypointController::setVariation(float degrees)
{
    cogFormatter_->setVariation(degrees);
    // The stored bearing is formatted again, so the field follows the new variation without
    // waiting for the next setBtw().
    if (btw_)
        show(btwField_, *cogFormatter_, btw_, btw_);
}

void GPSWaypointController::setTime(int mode)
{
    for (QLineEdit* field : {nameField_, dtwField_, btwField_, vmgField_, xteField_})
        OSXUtil::setBackgroundColor(field, mode);
}

void GPSWaypointController::setTransparent(bool transparent)
{
    drawer_->setWindowOpacity(transparent ? 1.0 : 0.7);
}

// Passing no value through show() drops the stored numbers too, so vmg() then returns an empty
// string. The goto box keeps its state.
void GPSWaypointController::clearFields()
{
    close();
    nameField_->clear();
    show(dtwField_, *dtwFormatter_, dtw_, std::nullopt);
    show(btwField_, *cogFormatter_, btw_, std::nullopt);
    show(vmgField_, *vmgFormatter_, vmg_, std::nullopt);
    show(xteField_, *xteFormatter_, xte_, std::nullopt);
}

void GPSWaypointController::setGotoActive(bool on)
{
    gotoButton_->setChecked(on);
    // setChecked() signals only an actual change, so the flag is also stored directly and matches
    // even when the box already had this state.
    gotoActive_.store(on);
}

} // namespace marlix

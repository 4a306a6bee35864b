/*
 * Holds the values behind the satellite display and manages the tool window that shows them. The
 * setters and clear change the data without a redraw, so a caller ends a batch of changes with
 * update; reset zeroes everything and redraws by itself. Opening places the window before it is
 * shown, and closing empties the data before it is hidden.
 */
#include "navinput/GPSSatelliteController.h"

#include "core/Alert.h"
#include "navinput/NSSatelliteView.h"
#include "platform/ScreenPlacement.h"

#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace marlix {

GPSSatelliteController::GPSSatelliteController(QObject* parent)
    : QObject(parent)
    , drawer_(std::make_unique<QWidget>(nullptr, Qt::Tool))
{
    drawer_->setObjectName(QStringLiteral("satelliteDrawer"));
    drawer_->setWindowTitle(Alert::localizedStringWithKey(QStringLiteral("NSSatellites")));
    auto* layout = new QVBoxLayout(drawer_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The drawer is the parent and deletes the view, so view_ is a plain pointer that is valid as
    // long as drawer_.
    view_ = new NSSatelliteView(this, drawer_.get());
    view_->setObjectName(QStringLiteral("satelliteView"));
    layout->addWidget(view_);
    drawer_->resize(NSSatelliteView::kPreferredSize);
    drawer_->hide();
    clear();
}

GPSSatelliteController::~GPSSatelliteController() = default;

const Satellite* GPSSatelliteController::satellite(std::uint32_t index) const
{
    // The pointer leads into the table itself, so a later setSatellite changes what it shows.
    return index < kSlots ? &satellites_[index] : nullptr;
}

void GPSSatelliteController::setSatellite(int slot, int number, int elevation, int azimuth, int snr)
{
    // Tested while still signed: slot -1 and slot 12 both leave the table untouched.
    if (slot < 0 || slot >= static_cast<int>(kSlots))
        return;
    // The fields keep the receiver's values bit for bit (a negative elevation reads huge and
    // stays off the sky plot); only the SNR is held to its scale.
    satellites_[static_cast<std::size_t>(slot)].set(static_cast<std::uint32_t>(number),
        static_cast<std::uint32_t>(elevation), static_cast<std::uint32_t>(azimuth),
        static_cast<std::uint32_t>(std::max(snr, 0)));
}

void GPSSatelliteController::clear()
{
    for (Satellite& s : satellites_)
        s.set(0, 0, 0, 0);
}

void GPSSatelliteController::reset()
{
    clear();
    altitude_ = 0.0f;
    pDop_ = hDop_ = vDop_ = 0.0f;
    update();
}

void GPSSatelliteController::update()
{
    view_->update();
}

void GPSSatelliteController::setDop(float pdop, float hdop, float vdop)
{
    pDop_ = pdop;
    hDop_ = hdop;
    vDop_ = vdop;
}

void GPSSatelliteController::setPanel(QWidget* panel)
{
    panel_ = panel;
    // A null panel is only remembered; placeDrawer then leaves the drawer where it is.
    if (panel)
        keepBeside(drawer_.get(), panel, Side::right);
}

void GPSSatelliteController::placeDrawer()
{
    if (!panel_)
        return;
    // On the right edge of the panel, or beside it elsewhere where the screen has no room there.
    placeBeside(drawer_.get(), panel_, Side::right);
}

void GPSSatelliteController::open()
{
    open_ = true;
    placeDrawer();
    drawer_->show();
    drawer_->raise();
}

void GPSSatelliteController::close()
{
    // The values are gone after closing, so a drawer opened again starts at zero until new
    // sentences arrive.
    reset();
    open_ = false;
    drawer_->hide();
}

void GPSSatelliteController::setTransparent(bool opaque)
{
    drawer_->setWindowOpacity(opaque ? 1.0 : 0.7);
}

} // namespace marlix

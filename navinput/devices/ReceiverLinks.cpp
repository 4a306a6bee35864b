/*
 * Chooses the set-up, closing and identity steps for a receiver by its type number. The first two
 * borrow the caller's open port through a pointer that does not delete it, so the short-lived
 * device object can go without taking the port along. The identity query gets no port, only the
 * port name and rate.
 */
#include "navinput/devices/ReceiverLinks.h"

#include "navinput/GPSSettingsController.h"
#include "navinput/devices/Garmin.h"
#include "navinput/devices/Magellan.h"
#include "navinput/devices/SiRF.h"
#include "navinput/serial/Serial.h"

#include <memory>

namespace marlix {

namespace {

// The reader's port, lent to the set-up object for one call; the reader keeps owning it.
std::shared_ptr<Serial> lent(Serial& port) { return std::shared_ptr<Serial>(&port, [](Serial*) {}); }

} // namespace

void receiverOpened(unsigned type, Serial& port, const QString& name, const QString& rate)
{
    if (type == GPSSettingsController::kGarmin) {
        garminReceiverOpened(port, name, rate);
    } else if (type == GPSSettingsController::kSiRF) {
        SiRF sirf;
        // The port has to be lent first, because both the wait and the sentences after it go
        // through the object's own port. The result of the wait is not looked at: the sentences go
        // out even when no version line came.
        sirf.setPort(lent(port), name, rate);
        sirf.waitForInitialize();
        sirf.setNMEA();
    }
}

void receiverClosing(unsigned type, Serial& port, const QString& name, const QString& rate)
{
    if (type != GPSSettingsController::kSiRF)
        return;
    SiRF sirf;
    sirf.setPort(lent(port), name, rate);
    sirf.initialize();
}

std::optional<QString> receiverIdent(unsigned type, const QString& port, const QString& rate)
{
    QString text;
    if (type == GPSSettingsController::kGarmin)
        return garminReceiverIdent(port, rate);
    if (type == GPSSettingsController::kMagellan) {
        Magellan magellan;
        magellan.setPort(nullptr, port, rate);
        text = magellan.ident();
    } else if (type == GPSSettingsController::kSiRF) {
        SiRF sirf;
        sirf.setPort(nullptr, port, rate);
        text = sirf.ident();
    }
    // Types without a branch above leave the text empty, so they end here just like a unit that
    // stayed silent.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace marlix

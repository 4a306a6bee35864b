// stand-in: filled by the Garmin device; these bodies answer "no Garmin device class".
#include "navinput/devices/GarminStandIn.h"

#include "navinput/devices/GPSTransfer.h"

namespace marlix {

std::unique_ptr<GPSTransfer> makeGarminTransfer() { return nullptr; }

void garminReceiverOpened(Serial&, const QString&, const QString&) {}

std::optional<QString> garminReceiverIdent(const QString&, const QString&) { return std::nullopt; }

} // namespace marlix

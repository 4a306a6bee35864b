/*
 * Creates a new transfer object for a receiver type and operation, owned by the caller, or returns
 * null when the pair is not served. Garmin and Magellan get their object whatever the operation
 * is.
 */
#include "navinput/devices/TransferTable.h"

#include "navinput/GPSSettingsController.h"
#include "navinput/devices/Furuno.h"
#include "navinput/devices/Garmin.h"
#include "navinput/devices/Magellan.h"
#include "navinput/devices/NMEA0183.h"

namespace marlix {

std::unique_ptr<GPSTransfer> makeTransfer(unsigned receiverType, TransferOperation operation)
{
    switch (receiverType) {
    case GPSSettingsController::kGarmin:
        return makeGarminTransfer();
    case GPSSettingsController::kMagellan:
        return std::make_unique<Magellan>();
    case GPSSettingsController::kFuruno:
        // The operation is checked here so that a route or track request gives null instead of an
        // object that has no use for it.
        if (operation == TransferOperation::receiveWaypoints || operation == TransferOperation::sendWaypoints)
            return std::make_unique<Furuno>();
        return nullptr;
    case GPSSettingsController::kOther:
        if (operation == TransferOperation::sendWaypoints || operation == TransferOperation::sendRoute)
            return std::make_unique<NMEA0183>();
        return nullptr;
    default:
        return nullptr;
    }
}

} // namespace marlix

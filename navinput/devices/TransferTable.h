#pragma once
// Which device class serves which receiver type for each transfer. A type without one gives
// null: the transfer then fails without touching the port.
//
//   operation          0 Garmin  1 Magellan  2 SiRF  3 Furuno  4 Other    5 IP only
//   receive waypoints  Garmin    Magellan    -       Furuno    -          -
//   send waypoints     Garmin    Magellan    -       Furuno    NMEA0183   -
//   send a route       Garmin    Magellan    -       -         NMEA0183   -
//   receive tracks     Garmin    Magellan    -       -         -          -

#include <memory>

namespace marlix {

class GPSTransfer;

enum class TransferOperation { receiveWaypoints, sendWaypoints, sendRoute, receiveTracks };

std::unique_ptr<GPSTransfer> makeTransfer(unsigned receiverType, TransferOperation operation);

} // namespace marlix

#pragma once
// The Garmin device's entry points that the receiver-type table and the receiver links call.
// stand-in: filled by the Garmin device (Garmin.h), which defines these three functions.

#include <QString>

#include <memory>
#include <optional>

namespace marlix {

class GPSTransfer;
class Serial;

// A new Garmin transfer; null while there is no Garmin device class (the table then treats
// receiver type 0 as having none).
std::unique_ptr<GPSTransfer> makeGarminTransfer();
// Sets up a Garmin receiver on the GPS connection's open port for NMEA output.
void garminReceiverOpened(Serial& port, const QString& name, const QString& rate);
// The unit's identity text asked on the closed port `port`, or none.
std::optional<QString> garminReceiverIdent(const QString& port, const QString& rate);

} // namespace marlix

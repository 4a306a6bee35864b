#pragma once
// The GPS connection's receiver set-up and identity by receiver type (GPSLinks::receiverOpened,
// receiverClosing, receiverIdent): Garmin (0) is initialised on the open port; a SiRF (2) is
// awaited and switched to NMEA when the port opened and put back to NMEA at its rate before it
// closes; the identity is asked of Garmin, Magellan (1) and SiRF units. Other types: nothing.
//
// receiverOpened and receiverClosing run on the GPS reader thread on the port it holds and
// touch no window; receiverIdent runs on the main thread on a port nobody holds.

#include <QString>

#include <optional>

namespace marlix {

class Serial;

void receiverOpened(unsigned type, Serial& port, const QString& name, const QString& rate);
void receiverClosing(unsigned type, Serial& port, const QString& name, const QString& rate);
// The identity text, or none when the type has none or the unit did not answer.
std::optional<QString> receiverIdent(unsigned type, const QString& port, const QString& rate);

} // namespace marlix

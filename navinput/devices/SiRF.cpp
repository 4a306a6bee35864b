/*
 * Talks to a receiver in text sentences and, for some settings, in binary frames. The sentences go
 * through the base class's sendNMEACommand, the frames through sendCommand, and both need a port
 * set beforehand. Only ident opens a port itself; it then asks for the version by sending the same
 * sentence as initialize and reading the answer.
 */
#include "navinput/devices/SiRF.h"

#include "navinput/devices/DeviceLines.h"
#include "navinput/serial/Serial.h"

#include <cstdio>
#include <optional>
#include <string>

namespace marlix {

namespace {

constexpr std::size_t kLineLength = 256;

// With "$PSRF100,1" and a rate of 4800 this gives "$PSRF100,1,4800,8,1,0"; the checksum is left to
// sendNMEACommand.
std::string protocolSentence(const char* head, const QString& rate)
{
    return std::string(head) + ',' + rate.toLatin1().toStdString() + ",8,1,0";
}

} // namespace

SiRF::SiRF() = default;
SiRF::~SiRF() = default;

bool SiRF::initialize() { return sendNMEACommand(protocolSentence("$PSRF100,1", rateString())); }

bool SiRF::waitForInitialize()
{
    if (!serialPort())
        return false;
    for (int i = 0; i < kInitializeLines; ++i) {
        const std::optional<std::string> line = serialPort()->readPortUntilChar('\n', kLineLength);
        // No line or an empty one counts as silence and ends the wait early, so the line limit
        // matters only while the unit keeps talking.
        if (!line || line->empty())
            return false;
        if (line->find("$Version") != std::string::npos)
            return true;
    }
    return false;
}

bool SiRF::setNMEA()
{
    static constexpr int kRates[6] = {1, 1, 5, 5, 1, 1}; // GGA, GLL, GSA, GSV, RMC, VTG
    bool ok = true;
    for (int message = 0; message < 6; ++message) {
        char sentence[40];
        std::snprintf(sentence, sizeof sentence, "$PSRF103,%02d,00,%02d,01", message, kRates[message]);
        // The send stands before "&& ok" so that a failed sentence does not stop the later ones;
        // ok still ends false. Message 2 goes out as "$PSRF103,02,00,05,01".
        ok = sendNMEACommand(sentence) && ok;
    }
    return ok;
}

bool SiRF::setWAAS(bool on)
{
    sendNMEACommand(protocolSentence("$PSRF100,0", rateString()));
    if (!sendCommand(sirfDGPSSourcePayload(on)))
        return false;
    bool number = false;
    const unsigned baud = rateString().toUInt(&number);
    return sendCommand(sirfSwitchToNMEAPayload(std::uint16_t(number ? baud : 0)));
}

bool SiRF::setDebug() { return sendNMEACommand("$PSRF105,1"); }

bool SiRF::sendCommand(std::string_view payload)
{
    const std::string frame = sirfFrame(payload);
    if (frame.empty() || !serialPort() || !serialPort()->isOpen())
        return false;
    // A short write counts as a failure, since a frame cut off part way is of no use to the unit.
    return serialPort()->writePort(frame) == frame.size();
}

QString SiRF::ident()
{
    auto port = std::make_shared<Serial>();
    if (!port->openPort(portString(), rateString(), false, false))
        return {};
    // This must come before initialize, which takes the rate from rateString and writes to the
    // object's port. The local pointer refers to the same port and does the reading below.
    setPort(port, portString(), rateString());
    QString found;
    if (initialize()) {
        for (int i = 0; i < kIdentLines; ++i) {
            const std::optional<std::string> line = port->readPortUntilChar('\n', kLineLength);
            if (!line || line->empty())
                break;
            const std::size_t at = line->find("$Version");
            if (at != std::string::npos) {
                // The "+ 1" drops the "$", and whatever stood before it on the line is dropped
                // too: "xx$Version 2" gives "Version 2".
                found = QString::fromLatin1(line->data() + at + 1, qsizetype(line->size() - at - 1));
                break;
            }
        }
    }
    closeDevicePort();
    return found;
}

} // namespace marlix

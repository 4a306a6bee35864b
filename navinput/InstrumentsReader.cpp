/*
 * Ties the own-port read loop to the instruments controller. The overrides answer from the
 * controller and its settings, or pass events on to it; the one step added here is the server echo
 * of a line before it is processed. The only state of its own is the controller reference.
 */
#include "navinput/InstrumentsReader.h"

#include "navinput/InstrumentsController.h"
#include "navinput/InstrumentsSettingsController.h"
#include "navinput/nmea/NMEA.h"

namespace marlix {

InstrumentsReader::InstrumentsReader(InstrumentsController& controller) : OwnPortReader(controller, "instruments"), controller_(controller) {}

InstrumentsReader::~InstrumentsReader() = default;

bool InstrumentsReader::portShared() const
{
    return controller_.useGPSPort();
}

std::optional<std::pair<QString, QString>> InstrumentsReader::portSetting() const
{
    InstrumentsSettingsController* settings = controller_.instrumentsSettingsController();
    if (!settings)
        return std::nullopt;
    return std::pair(settings->port(), settings->rate());
}

void InstrumentsReader::handleLine(const std::string& line)
{
    const auto& links = controller_.links();
    // Each link is tested before its call, since calling an empty std::function throws. The limit
    // only narrows the echo: with it off or unlinked, a sentence outside the table is echoed too.
    // Processing follows in either case.
    if (links.serverTransmitsInstruments && links.serverWrite && links.serverTransmitsInstruments()
        && (!(links.serverLimitToProcessed && links.serverLimitToProcessed())
            || controller_.isKnownSentence(NMEA::start(line))))
        links.serverWrite(line);
    controller_.processRawSentence(line);
}

bool InstrumentsReader::shouldConnectAtStartup()
{
    return controller_.shouldConnectAtStartup();
}

void InstrumentsReader::connectAtStartup()
{
    controller_.onInstrumentsConnect();
}

void InstrumentsReader::openPortFail(const QString& name)
{
    controller_.openPortFail(name);
}

void InstrumentsReader::updateMonitor(const QString& text)
{
    controller_.updateMonitor(text);
}

void InstrumentsReader::connectionClosed()
{
    controller_.connectionClosed();
}

} // namespace marlix

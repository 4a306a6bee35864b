/*
 * Answers the own-port loop's questions from the AIS controller and its settings, and passes the
 * loop's lines and events back to that controller. The only member it adds is a reference to the
 * controller, which must therefore outlive it.
 */
#include "navinput/AISReader.h"

#include "navinput/AISController.h"
#include "navinput/AISSettingsController.h"
#include "navinput/nmea/NMEA.h"

namespace marlix {

AISReader::AISReader(AISController& controller) : OwnPortReader(controller, "AIS"), controller_(controller) {}

AISReader::~AISReader() = default;

bool AISReader::portShared() const
{
    return controller_.useGPSPort() || controller_.useInstrumentsPort();
}

std::optional<std::pair<QString, QString>> AISReader::portSetting() const
{
    AISSettingsController* settings = controller_.aisSettingsController();
    if (!settings)
        return std::nullopt;
    return std::pair(settings->port(), settings->rate());
}

void AISReader::handleLine(const std::string& line)
{
    const auto& links = controller_.links();
    // The limit narrows only the echo: with it on, a sentence outside our table is not written to
    // the server but still goes to processRawSentence below. An empty limit link counts as no
    // limit.
    if (links.serverTransmitAIS && links.serverWrite && links.serverTransmitAIS()
        && (!(links.serverLimitToProcessed && links.serverLimitToProcessed())
            || controller_.isKnownSentence(NMEA::start(line))))
        links.serverWrite(line);
    controller_.processRawSentence(line);
}

bool AISReader::shouldConnectAtStartup()
{
    return controller_.shouldConnectAtStartup();
}

void AISReader::connectAtStartup()
{
    controller_.onAISConnect();
}

void AISReader::openPortFail(const QString& name)
{
    controller_.openPortFail(name);
}

void AISReader::updateMonitor(const QString& text)
{
    controller_.updateMonitor(text);
}

void AISReader::connectionClosed()
{
    controller_.connectionClosed();
}

} // namespace marlix

#pragma once
// The AIS reader: the own-port loop of the AIS input (its thread is "AIS reader"). It has no
// port of its own while AIS data comes from the GPS or the instruments port, and hands each line,
// after the server's echo, to AISController::processRawSentence.

#include "navinput/serial/OwnPortReader.h"

namespace marlix {

class AISController;

class AISReader : public OwnPortReader {
public:
    explicit AISReader(AISController& controller);
    ~AISReader() override;

protected:
    bool portShared() const override;
    std::optional<std::pair<QString, QString>> portSetting() const override;
    void handleLine(const std::string& line) override;
    bool shouldConnectAtStartup() override;
    void connectAtStartup() override;
    void openPortFail(const QString& name) override;
    void updateMonitor(const QString& text) override;
    void connectionClosed() override;

private:
    AISController& controller_;
};

} // namespace marlix

#pragma once
// The instruments reader: the own-port loop of the instruments (its thread is "Instruments
// reader"). It has no port of its own while the instruments share the GPS port, and hands each
// line, after the server's echo, to InstrumentsController::processRawSentence. Repeat output is
// written to its port from other threads under the port lock.

#include "navinput/serial/OwnPortReader.h"

namespace marlix {

class InstrumentsController;

class InstrumentsReader : public OwnPortReader {
public:
    explicit InstrumentsReader(InstrumentsController& controller);
    ~InstrumentsReader() override;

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
    InstrumentsController& controller_;
};

} // namespace marlix

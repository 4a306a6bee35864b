#pragma once
// Sleep and wake of the computer, from logind's PrepareForSleep signal on the system bus,
// posted on the default notification centre as "NSWorkspaceWillSleepNotification" and
// "NSWorkspaceDidWakeNotification". While awake it holds a delay inhibitor, so the serial
// ports are closed before the computer actually sleeps. Silent when there is no system bus
// or no logind.

#include <QDBusUnixFileDescriptor>
#include <QObject>

namespace marlix {

class SystemSleepMonitor : public QObject {
    Q_OBJECT
public:
    explicit SystemSleepMonitor(QObject* parent = nullptr);
    ~SystemSleepMonitor() override;

    // True when it listens to logind.
    bool isListening() const { return listening_; }

public Q_SLOTS:
    // logind's signal: true before sleep, false after wake.
    void prepareForSleep(bool start);

private:
    void takeInhibitor();

    bool listening_ = false;
    QDBusUnixFileDescriptor inhibitor_;
};

} // namespace marlix

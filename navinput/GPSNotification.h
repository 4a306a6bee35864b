#pragma once
// The own position handed to cooperating programs on the same desktop: at most once every 2 s
// a "gpsPosition" signal on the session bus carries "lon lat sog cog heading" ("%f" each;
// -1000 for a missing course or heading, -10000 for a missing position), provided a program
// that listens for it runs. This program listens for itself, so with a bus the signal goes
// out; without a session bus nothing is sent and nothing fails.
//
// The throttle: the clock starts at the first call (which therefore never sends), every call
// that passes the 2-s test restarts it whether or not anything went out, and a missing
// position is never held back (a listener learns at once that the fix is gone).
//
// Threads: main thread only (the GPS and AIS handlers run there).

#include <QObject>
#include <QPointF>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QDBusConnection;

namespace marlix {

class GPSNotificationObserver;

class GPSNotification {
public:
    static constexpr char kName[] = "gpsPosition";
    // Where the signal lives on the bus.
    static constexpr char kPath[] = "/org/marlix/GPSNotification";
    static constexpr char kInterface[] = "org.marlix.GPSNotification";
    static constexpr std::chrono::milliseconds kInterval { 2000 };

    // True when the signal was sent.
    static bool postGPSPosition(QPointF position, float sog, float cog, float heading);
    // Calls `operation` with the payload of every "gpsPosition" from any sender, on the main
    // thread, for as long as the returned observer lives. Null when there is no bus.
    static std::unique_ptr<GPSNotificationObserver> addObserver(std::function<void(const QString& payload)> operation);

    static bool isMarlixRunning();
    static bool isVornelRunning();
    static bool isPelloryRunning();

    static QString payload(QPointF position, float sog, float cog, float heading);

    // Tests: a clock of their own, and a private bus in place of the session bus (none: back
    // to the session bus). Resetting forgets the throttle's clock, as at start-up.
    static void setClock(std::function<std::chrono::steady_clock::time_point()> clock);
    static void setBus(const std::optional<QDBusConnection>& bus);
    static void reset();
};

// Receives the signal for one observer (a QObject, because the bus delivers to slots).
class GPSNotificationObserver : public QObject {
    Q_OBJECT
public:
    explicit GPSNotificationObserver(std::function<void(const QString&)> operation);
    ~GPSNotificationObserver() override;

public Q_SLOTS:
    void receive(const QString& payload);

private:
    std::function<void(const QString&)> operation_;
};

} // namespace marlix

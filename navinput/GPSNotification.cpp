/*
 * Sends the own position as one line of text in a D-Bus signal, and hands signals of the same
 * path, interface and name to registered callbacks. Sender and observers share those three
 * constants, which must agree for a signal to arrive. The throttle date, the clock and the bus
 * live in one process-wide state, so all callers share a single 2-s limit.
 */
#include "navinput/GPSNotification.h"

#include "core/NoPosition.h"
#include "core/OSXUtil.h"
#include "platform/QFormat.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace marlix {

namespace {

// An empty clock or bus means the default: the steady clock and the session bus.
struct State {
    std::function<std::chrono::steady_clock::time_point()> clock;
    std::optional<QDBusConnection> bus;
    std::optional<std::chrono::steady_clock::time_point> lastBroadcast;
};

State& state()
{
    // Allocated once and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static auto* s = new State;
    return *s;
}

std::chrono::steady_clock::time_point now()
{
    return state().clock ? state().clock() : std::chrono::steady_clock::now();
}

QDBusConnection bus()
{
    return state().bus ? *state().bus : QDBusConnection::sessionBus();
}

bool isMissing(QPointF position)
{
    return !isKnown(position);
}

} // namespace

QString GPSNotification::payload(QPointF position, float sog, float cog, float heading)
{
    return qformat("%f %f %f %f %f", position.x(), position.y(), static_cast<double>(sog),
        static_cast<double>(cog), static_cast<double>(heading));
}

bool GPSNotification::postGPSPosition(QPointF position, float sog, float cog, float heading)
{
    State& s = state();
    const auto t = now();
    if (!s.lastBroadcast)
        s.lastBroadcast = t; // the clock starts with the first call
    // With a known position first given at 0 s, calls at 0 and 1.9 s stop here and one at 2.0 s
    // goes on. A missing position passes even on the first call.
    if (!isMissing(position) && t - *s.lastBroadcast < kInterval)
        return false;
    bool sent = false;
    if (isMarlixRunning() || isVornelRunning()) {
        QDBusConnection connection = bus();
        if (connection.isConnected()) {
            QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPath),
                QString::fromLatin1(kInterface), QString::fromLatin1(kName));
            signal << payload(position, sog, cog, heading);
            sent = connection.send(signal);
        }
    }
    // Moved after a failed send too, so without a bus known positions cost at most one process
    // lookup per interval.
    s.lastBroadcast = t;
    return sent;
}

std::unique_ptr<GPSNotificationObserver> GPSNotification::addObserver(std::function<void(const QString&)> operation)
{
    QDBusConnection connection = bus();
    if (!connection.isConnected())
        return nullptr;
    auto observer = std::make_unique<GPSNotificationObserver>(std::move(operation));
    // The empty service name accepts any sender. The slot is found by its text, so receive must
    // keep its name and its single QString parameter.
    if (!connection.connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
            QString::fromLatin1(kName), observer.get(), SLOT(receive(QString))))
        return nullptr;
    return observer;
}

bool GPSNotification::isMarlixRunning() { return OSXUtil::isProcessRunning(QStringLiteral("MLX!")); }
bool GPSNotification::isVornelRunning() { return OSXUtil::isProcessRunning(QStringLiteral("VRN!")); }
bool GPSNotification::isPelloryRunning() { return OSXUtil::isProcessRunning(QStringLiteral("PLRY")); }

// An empty function restores the steady clock. A date taken from the former clock stays until
// reset().
void GPSNotification::setClock(std::function<std::chrono::steady_clock::time_point()> clock)
{
    state().clock = std::move(clock);
}

void GPSNotification::setBus(const std::optional<QDBusConnection>& connection)
{
    state().bus = connection;
}

// Clears the throttle date alone; a clock or bus set before stays in use.
void GPSNotification::reset()
{
    state().lastBroadcast.reset();
}

GPSNotificationObserver::GPSNotificationObserver(std::function<void(const QString&)> operation)
    : operation_(std::move(operation))
{
}

GPSNotificationObserver::~GPSNotificationObserver() = default;

void GPSNotificationObserver::receive(const QString& payload)
{
    if (operation_)
        operation_(payload);
}

} // namespace marlix

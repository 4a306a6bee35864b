/*
 * Turns logind's sleep signal into notifications and delays the sleep while they are posted. A
 * delay lock is requested at construction, dropped once the will-sleep notification has been
 * posted, and requested again after waking. The lock is the open file descriptor in inhibitor_:
 * replacing or destroying that member releases it.
 */
#include "app/SystemSleepMonitor.h"

#include "core/AppNotifications.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace marlix {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

SystemSleepMonitor::SystemSleepMonitor(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qCDebug(lcApp) << "no system bus: sleep and wake are not reported";
        return;
    }
    listening_ = bus.connect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this,
                             SLOT(prepareForSleep(bool)));
    if (!listening_) {
        qCDebug(lcApp) << "logind not reachable: sleep and wake are not reported";
        return;
    }
    takeInhibitor();
}

SystemSleepMonitor::~SystemSleepMonitor() = default;

// The request is asynchronous, so the caller does not wait for logind; no lock is held until the
// reply arrives.
void SystemSleepMonitor::takeInhibitor()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    // A "delay" lock holds sleep back only up to logind's own time limit, so work done on the
    // will-sleep notification has to be short.
    call << QStringLiteral("sleep") << QStringLiteral("Marlix")
         << QStringLiteral("Closing the instrument connections") << QStringLiteral("delay");
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // inhibitor_ keeps its own hold on the descriptor, which therefore stays open after the
        // watcher is gone.
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isValid())
            inhibitor_ = reply.value();
        else
            qCDebug(lcApp) << "no sleep delay from logind:" << reply.error().message();
        // Deleted later because the watcher is still emitting the signal that runs this lambda.
        w->deleteLater();
    });
}

void SystemSleepMonitor::prepareForSleep(bool start)
{
    if (start) {
        NotificationCenter::defaultCenter().post(kWorkspaceWillSleepNotification, QVariant(), this);
        // Everything that had to happen before sleep has happened: let it go on.
        inhibitor_ = QDBusUnixFileDescriptor();
    } else {
        NotificationCenter::defaultCenter().post(kWorkspaceDidWakeNotification, QVariant(), this);
        if (listening_)
            takeInhibitor();
    }
}

} // namespace marlix

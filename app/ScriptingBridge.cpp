/*
 * Publishes the bridge and the application's controllers on the session bus for as long as the
 * bridge lives. One key table drives the publishing, the withdrawal and the answer of keys(). The
 * constructor stops at the first obstacle, no bus or a service name it cannot get, and registered_
 * then stays false, so the destructor withdraws nothing.
 */
#include "app/ScriptingBridge.h"

#include "app/AppController.h"
#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusError>

namespace marlix {

const QString ScriptingBridge::kServiceName = QStringLiteral("com.marlix.Marlix");

namespace {

const char* const kKeys[] = {"gps", "instruments", "chart", "waypoints"};

} // namespace

ScriptingBridge::ScriptingBridge(AppController* app, QObject* parent) : QObject(parent), app_(app)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(lcApp) << "no session bus: scripting is not offered";
        return;
    }
    if (!bus.registerService(kServiceName)) {
        qCInfo(lcApp) << "scripting service" << kServiceName << "not registered:" << bus.lastError().message();
        return;
    }
    bus.registerObject(QStringLiteral("/Application"), this, QDBusConnection::ExportScriptableSlots);
    // A key for which the application returns no object is skipped; otherwise "gps" becomes the
    // path "/gps".
    for (const char* key : kKeys)
        if (QObject* target = app_->valueForKey(QString::fromLatin1(key)))
            bus.registerObject(QLatin1Char('/') + QString::fromLatin1(key), target,
                               QDBusConnection::ExportScriptableContents);
    registered_ = true;
}

ScriptingBridge::~ScriptingBridge()
{
    if (!registered_)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Unregistering a path that holds no object does nothing, so keys skipped by the constructor
    // need no check.
    for (const char* key : kKeys)
        bus.unregisterObject(QLatin1Char('/') + QString::fromLatin1(key));
    bus.unregisterObject(QStringLiteral("/Application"));
    bus.unregisterService(kServiceName);
}

bool ScriptingBridge::delegateHandlesKey(const QString& key) const
{
    return AppController::delegateHandlesKey(key);
}

QStringList ScriptingBridge::keys() const
{
    QStringList list;
    for (const char* key : kKeys)
        list << QString::fromLatin1(key);
    return list;
}

} // namespace marlix

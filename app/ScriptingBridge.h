#pragma once
// The scripting keys of the application delegate on the session bus: the service
// "com.marlix.Marlix" with the object "/Application" (which keys it handles) and one object
// per key ("/gps", "/instruments", "/chart", "/waypoints") exporting that controller's
// scriptable slots and properties. Silent when there is no session bus.

#include <QObject>
#include <QStringList>

namespace marlix {

class AppController;

class ScriptingBridge : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.marlix.Marlix.Application")
public:
    static const QString kServiceName;

    explicit ScriptingBridge(AppController* app, QObject* parent = nullptr);
    ~ScriptingBridge() override;

    bool isRegistered() const { return registered_; }

public Q_SLOTS:
    Q_SCRIPTABLE bool delegateHandlesKey(const QString& key) const;
    Q_SCRIPTABLE QStringList keys() const;

private:
    AppController* app_;
    bool registered_ = false;
};

} // namespace marlix

#pragma once
// A D-Bus of one test's own (dbus-daemon), ended with the test, and gdbus, the bus's own
// command-line client, to drive the objects the test exports on it the way a script would.
// Nothing depends on (or disturbs) a desktop session.

#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace marlix::test {

// True (and a failure when CI=true) when dbus-daemon or gdbus is not installed.
inline bool scriptingBusPeersMissing()
{
    for (const char* name : { "dbus-daemon", "gdbus" })
        if (QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                ADD_FAILURE() << name << " is missing";
            return true;
        }
    return false;
}

class ScriptingBus {
public:
    // `connectionName` is the name the test connects under; the connection goes with the bus.
    explicit ScriptingBus(QString connectionName)
        : connectionName_(std::move(connectionName))
    {
        daemon_.start(QStringLiteral("dbus-daemon"), { QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                         QStringLiteral("--print-address") });
        if (!daemon_.waitForStarted())
            return;
        spinUntil([&] { return daemon_.canReadLine(); }, 10000);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~ScriptingBus()
    {
        QDBusConnection::disconnectFromBus(connectionName_);
        daemon_.kill();
        daemon_.waitForFinished();
    }
    ScriptingBus(const ScriptingBus&) = delete;
    ScriptingBus& operator=(const ScriptingBus&) = delete;

    // Empty when the daemon did not start.
    const QString& address() const { return address_; }
    QDBusConnection connect() const { return QDBusConnection::connectToBus(address_, connectionName_); }

    // gdbus's answer (output and errors), run while this thread serves the exported objects.
    std::string call(const QString& destination, const QString& path, const QStringList& method)
    {
        QProcess gdbus;
        const QStringList args { QStringLiteral("call"), QStringLiteral("--address"), address_,
            QStringLiteral("--dest"), destination, QStringLiteral("--object-path"), path, QStringLiteral("--method") };
        gdbus.start(QStringLiteral("gdbus"), args + method);
        EXPECT_TRUE(spinUntil([&] { return gdbus.state() == QProcess::NotRunning; }, 20000));
        return (gdbus.readAllStandardOutput() + gdbus.readAllStandardError()).trimmed().toStdString();
    }

private:
    QString connectionName_;
    QProcess daemon_;
    QString address_;
};

} // namespace marlix::test

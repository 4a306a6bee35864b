/*
 * Checks that the path exists, then picks one of two routes. With a connected bus an asynchronous
 * D-Bus call goes out; without one the folder is opened directly. The routes meet again when the
 * reply is an error, as openFolder then runs from the event loop after reveal has returned.
 */
#include "library/ChartManagerReveal.h"

#include "platform/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace marlix {

namespace {

void openFolder(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(ChartManagerReveal::folderToOpen(path)));
}

} // namespace

QString ChartManagerReveal::folderToOpen(const QString& path)
{
    const QFileInfo info(path);
    // For a file /charts/a.txt this gives /charts; for a directory /charts/sub it gives
    // /charts/sub itself.
    return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

bool ChartManagerReveal::reveal(const QString& path, const QDBusConnection& bus)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return false;
    if (!bus.isConnected()) {
        openFolder(path);
        return true;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
    // A file manager that is slow to start must not hold up the window: the answer is awaited
    // in the event loop, and a failed call falls back to opening the folder.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // Copied into the handler, which runs after this call's locals are gone.
    const QString absolute = info.absoluteFilePath();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [absolute](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<> reply = *w;
        if (reply.isError()) {
            qCInfo(lcLibrary) << "no file manager on the bus:" << reply.error().message();
            openFolder(absolute);
        }
        w->deleteLater();
    });
    // True means only that the item exists and a request went out; the reply is still pending.
    return true;
}

} // namespace marlix

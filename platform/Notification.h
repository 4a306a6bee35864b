#pragma once
// A named notification as the notification centre delivers it.

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace marlix {

struct Notification {
    QString name;
    // The notification's object (a fix, a chart, ...), as the poster chose to box it.
    QVariant object;
    // Who posted it; observers may listen to one sender only. Compared, never dereferenced.
    const void* sender = nullptr;
    QVariantMap userInfo;
};

} // namespace marlix

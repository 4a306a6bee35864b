#pragma once
// Named notifications delivered synchronously, on the posting thread, to every observer
// whose name (empty = every name) and sender (nullptr = any sender) match, in the order the
// observers were added. Adding and removing observers is safe from any thread, also from
// inside an observer while a post is running; an observer removed during a post is not
// called by that post if it was not called yet.

#include "platform/Notification.h"
#include "platform/ObserverToken.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace marlix {

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    // The program's centre, for every subsystem.
    static NotificationCenter& defaultCenter();

    NotificationCenter();
    // Tokens may outlive the centre: they then have nothing left to unregister.
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Registers `handler` for notifications called `name` from `sender`; it stays
    // registered as long as the returned token lives.
    [[nodiscard]] ObserverToken addObserver(const QString& name, const void* sender, Handler handler);

    void post(const Notification& notification);
    void post(const QString& name, const QVariant& object = {}, const void* sender = nullptr,
        const QVariantMap& userInfo = {});

private:
    std::shared_ptr<ObserverToken::Registry> registry_;
};

} // namespace marlix

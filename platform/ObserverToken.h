#pragma once
// Keeps one observer registered with a NotificationCenter; destroying (or reset()ting) the
// token unregisters it. Move-only.
//
// After reset() returns, the observer's function is never called again and no call of it
// is running on another thread: reset() waits for such calls to finish (serving main-queue
// tasks meanwhile when on the main thread), so a function capturing `this` may be reset in
// the destructor of `this`. A function that drops its own token while running is fine too.
// Do not reset a token on a thread that the observer's function is itself waiting for.

#include <memory>

namespace marlix {

class ObserverToken {
public:
    ObserverToken() = default;
    ~ObserverToken();
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;

    void reset();
    bool isActive() const;

    struct Observer;
    struct Registry;

private:
    friend class NotificationCenter;
    ObserverToken(std::shared_ptr<Observer> observer, std::weak_ptr<Registry> registry);

    std::shared_ptr<Observer> observer_;
    std::weak_ptr<Registry> registry_;
};

} // namespace marlix

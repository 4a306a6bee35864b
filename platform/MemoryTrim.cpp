#include "platform/MemoryTrim.h"

#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <optional>
#include <utility>
#include <vector>

#include <malloc.h>

namespace marlix::MemoryTrim {

namespace {

std::atomic<int> trimmed{0};

Clock& clockFunction()
{
    static Clock clock;
    return clock;
}

std::chrono::steady_clock::time_point now()
{
    const Clock& clock = clockFunction();
    return clock ? clock() : std::chrono::steady_clock::now();
}

// The trim asked for and not run yet: when it is due. Main thread.
std::optional<std::chrono::steady_clock::time_point>& due()
{
    static std::optional<std::chrono::steady_clock::time_point> at;
    return at;
}

struct Holder {
    QPointer<QObject> owner;
    std::function<void()> letGo;
};

std::vector<Holder>& holders()
{
    static std::vector<Holder> list;
    return list;
}

void trimNow()
{
    due().reset();
    if (MainQueue::isQuitting())
        return;
    std::vector<Holder>& list = holders();
    std::erase_if(list, [](const Holder& holder) { return holder.owner.isNull(); });
    // A copy: a holder may add another while it lets go.
    for (const Holder& holder : std::vector<Holder>(list)) {
        if (holder.owner)
            holder.letGo();
    }
    // Lives until the process ends (the quit path stops and joins its thread).
    static auto* queue = new SerialQueue("Memory trim");
    queue->async([] {
        malloc_trim(0);
        trimmed.fetch_add(1, std::memory_order_relaxed);
    });
}

} // namespace

void soon(std::chrono::milliseconds settle)
{
    if (MainQueue::isQuitting() || !QCoreApplication::instance())
        return;
    // Lives with the application; started by the first ask after a trim, so a burst of asks trims
    // once. Asks that never stop (frames of a long drag) still trim every `settle`: the wait is
    // never restarted by an ask, and an ask that finds it over trims at once, so a loop too busy
    // to run the timer does not hold the trim back either.
    static QTimer* timer = [] {
        auto* t = new QTimer(QCoreApplication::instance());
        t->setSingleShot(true);
        QObject::connect(t, &QTimer::timeout, t, [] {
            if (due())
                trimNow();
        });
        return t;
    }();
    const auto at = now();
    if (due() && at >= *due()) {
        timer->stop();
        trimNow();
        return;
    }
    if (due())
        return;
    due() = at + settle;
    timer->start(settle);
}

void letGoBeforeTrim(QObject* owner, std::function<void()> letGo)
{
    if (owner && letGo)
        holders().push_back({owner, std::move(letGo)});
}

int trims()
{
    return trimmed.load(std::memory_order_relaxed);
}

void setClock(Clock clock)
{
    clockFunction() = std::move(clock);
}

} // namespace marlix::MemoryTrim

#include "platform/MemoryTrim.h"

#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>

#include <malloc.h>

namespace marlix::MemoryTrim {

namespace {

std::atomic<int> trimmed{0};

} // namespace

void limitHeaps()
{
    mallopt(M_ARENA_MAX, kHeaps);
    mallopt(M_MMAP_THRESHOLD, kMappedFrom);
    mallopt(M_TRIM_THRESHOLD, kTopKept);
}

void soon(std::chrono::milliseconds settle)
{
    if (MainQueue::isQuitting() || !QCoreApplication::instance())
        return;
    // Lives with the application; started by the first ask after a trim, so a burst of asks trims
    // once, and asks that never stop (frames of a long drag) still trim every `settle`.
    static QTimer* timer = [] {
        auto* t = new QTimer(QCoreApplication::instance());
        t->setSingleShot(true);
        QObject::connect(t, &QTimer::timeout, t, [] {
            if (MainQueue::isQuitting())
                return;
            // Lives until the process ends (the quit path stops and joins its thread).
            static auto* queue = new SerialQueue("Memory trim");
            queue->async([] {
                malloc_trim(0);
                trimmed.fetch_add(1, std::memory_order_relaxed);
            });
        });
        return t;
    }();
    if (!timer->isActive())
        timer->start(settle);
}

int trims()
{
    return trimmed.load(std::memory_order_relaxed);
}

} // namespace marlix::MemoryTrim

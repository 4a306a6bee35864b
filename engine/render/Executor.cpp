#include "engine/render/Executor.h"

#include "platform/ConcurrentQueue.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <algorithm>
#include <exception>
#include <thread>

#include <sched.h>

namespace marlix {

namespace {

thread_local const void* currentStrand = nullptr;

class PoolExecutor : public Executor {
public:
    explicit PoolExecutor(int threads) : pool_("engine", threads) {}
    bool stopped() const { return pool_.stopRequested(); }
    void post(std::function<void()> task) override
    {
        pool_.async([task = std::move(task)] {
            // Renders and loads still queued at quit would only delay the joining of the pool.
            if (!MainQueue::isQuitting())
                task();
        });
    }

private:
    ConcurrentQueue pool_;
};

// The cores this process may run on (a process bound to a few cores by its affinity mask, as
// under taskset or a container's limit, has no use for a worker per core of the machine: eight
// tile threads on two cores only take turns); the machine's count when the mask is unknown.
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return CPU_COUNT(&set);
    return static_cast<int>(std::thread::hardware_concurrency());
}

} // namespace

std::shared_ptr<Executor> Executor::engine()
{
    // Never destroyed: work in flight at exit may still post to it; the quit path joins the
    // threads through the thread registry. A pool stopped by a quit that was then called off
    // (the tests do that) is made again.
    static auto* mutex = new std::mutex;
    static auto* shared = new std::shared_ptr<PoolExecutor>;
    std::lock_guard lock(*mutex);
    if (!*shared || ((*shared)->stopped() && !MainQueue::isQuitting()))
        *shared = std::make_shared<PoolExecutor>(std::max(2, usableCores()));
    return *shared;
}

Strand::Strand(std::string name, std::shared_ptr<Executor> executor) : state_(std::make_shared<State>())
{
    state_->name = std::move(name);
    state_->executor = std::move(executor);
}

std::shared_ptr<Executor> Strand::executor() const
{
    return state_->executor ? state_->executor : Executor::engine();
}

void Strand::async(std::function<void()> task)
{
    bool schedule = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
        schedule = !std::exchange(state_->scheduled, true);
    }
    if (schedule)
        executor()->post([state = state_] { drain(state); });
}

bool Strand::isCurrent() const { return currentStrand == state_.get(); }

void Strand::drain(const std::shared_ptr<State>& state)
{
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(state->mutex);
            if (state->tasks.empty()) {
                state->scheduled = false;
                return;
            }
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        Exclusive hold(*state);
        try {
            task();
        } catch (const std::exception& e) {
            qCWarning(lcEngine, "a block on [%s] threw: [%s]", state->name.c_str(), e.what());
        } catch (...) {
            qCWarning(lcEngine, "a block on [%s] threw", state->name.c_str());
        }
    }
}

Strand::Exclusive::Exclusive(State& state) : state_(state), previous_(static_cast<const State*>(currentStrand))
{
    std::unique_lock lock(state_.mutex);
    state_.free.wait(lock, [this] { return !state_.busy; });
    state_.busy = true;
    currentStrand = &state_;
}

Strand::Exclusive::~Exclusive()
{
    {
        std::lock_guard lock(state_.mutex);
        state_.busy = false;
        currentStrand = previous_;
    }
    state_.free.notify_all();
}

} // namespace marlix

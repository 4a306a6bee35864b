#pragma once
// An engine executor whose queued work runs only when the test says so, on the test's thread.

#include "engine/render/Executor.h"

#include <cstddef>
#include <deque>
#include <functional>

namespace marlix::test {

class SteppedExecutor : public Executor {
public:
    void post(std::function<void()> task) override { tasks_.push_back(std::move(task)); }
    // Runs the oldest queued task; false when none is queued.
    bool step()
    {
        if (tasks_.empty())
            return false;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        task();
        return true;
    }
    // Runs until nothing is queued (work queued meanwhile too); answers how many ran.
    int runAll()
    {
        int n = 0;
        while (step())
            ++n;
        return n;
    }
    std::size_t queued() const { return tasks_.size(); }

private:
    std::deque<std::function<void()>> tasks_;
};

} // namespace marlix::test

#pragma once
// A list that several threads may use at once. Standard library only.
//
// Each instance guards its contents with its own mutex (one thread per container would be ruinous:
// the chart engine keeps one per feature cache). Every operation is one locked step that copies
// values in or out; no caller code runs under the lock except the element type's own copy and
// move, and elements that leave the list are destroyed after unlocking (a destructor may use the
// list again). Operations that need several steps (read, then write depending on it) are not
// atomic as a whole.
//
// Walks: a range-for (or any std::ranges algorithm) takes one snapshot when it calls `begin()`;
// the loop body runs unlocked, may change the same list, and does not see the change. The
// snapshot costs a reference count, not a copy, until someone writes (copy on write).

#include "store/runtime/SharedContents.h"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

namespace marlix {

template <class T>
class SafeArray {
    using Contents = std::vector<T>;

public:
    using value_type = T;
    using iterator = SnapshotIterator<Contents>;

    SafeArray() : contents_(Contents{}) {}
    explicit SafeArray(std::vector<T> elements) : contents_(std::move(elements)) {}
    SafeArray(std::initializer_list<T> elements) : contents_(Contents(elements)) {}
    SafeArray(const SafeArray&) = delete;
    SafeArray& operator=(const SafeArray&) = delete;

    std::size_t count() const
    {
        std::lock_guard lock(mutex_);
        return contents_.read().size();
    }

    void append(T element)
    {
        SharedContents<Contents> displaced;
        std::lock_guard lock(mutex_);
        contents_.write(displaced).push_back(std::move(element));
    }

    // Removes every element and releases the storage.
    void removeAll()
    {
        SharedContents<Contents> previous{Contents{}};
        std::lock_guard lock(mutex_);
        contents_.swap(previous);
    }

    iterator begin() const
    {
        SharedContents<Contents> snapshot;
        {
            std::lock_guard lock(mutex_);
            snapshot = contents_;
        }
        return iterator(std::move(snapshot));
    }
    std::default_sentinel_t end() const { return {}; }

private:
    mutable std::mutex mutex_;
    SharedContents<Contents> contents_;
};

} // namespace marlix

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
class SafeArray : public GuardedContents<std::vector<T>> {
    using Contents = std::vector<T>;
    using GuardedContents<Contents>::mutex_;
    using GuardedContents<Contents>::contents_;

public:
    using value_type = T;

    SafeArray() : GuardedContents<Contents>(Contents{}) {}
    explicit SafeArray(std::vector<T> elements) : GuardedContents<Contents>(std::move(elements)) {}
    SafeArray(std::initializer_list<T> elements) : GuardedContents<Contents>(Contents(elements)) {}

    void append(T element)
    {
        SharedContents<Contents> displaced;
        std::lock_guard lock(mutex_);
        contents_.write(displaced).push_back(std::move(element));
    }
};

} // namespace marlix

#pragma once
// A set that several threads may use at once. Standard library only.
//
// Guarded like SafeArray (see there): one mutex per instance, one locked step per operation,
// values copied in and out, elements that leave the set destroyed after unlocking, walks over a
// snapshot that is copied only when someone writes while a walk holds it. The element type's
// hashing and equality run under the lock: they must not use the same set.

#include "store/runtime/SharedContents.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace marlix {

template <class T, class Hash = std::hash<T>, class Equal = std::equal_to<T>>
class SafeSet : public GuardedContents<std::unordered_set<T, Hash, Equal>> {
    using Contents = std::unordered_set<T, Hash, Equal>;
    using GuardedContents<Contents>::mutex_;
    using GuardedContents<Contents>::contents_;

public:
    using value_type = T;

    SafeSet() : GuardedContents<Contents>(Contents{}) {}
    // Every element inserted in list order; a duplicate is kept once (the first one).
    explicit SafeSet(const std::vector<T>& elements) : SafeSet() { insertAll(elements); }
    SafeSet(std::initializer_list<T> elements) : SafeSet() { insertAll(elements); }

    // True when the element was not yet a member.
    // (While a walk holds the contents, even the insert of a member copies them: the walk's
    // snapshot is copied at most once, and the common case looks the element up once.)
    bool insert(T element)
    {
        SharedContents<Contents> displaced;
        std::lock_guard lock(mutex_);
        return contents_.write(displaced).insert(std::move(element)).second;
    }

    // The member that was removed (it may differ from `element` where Equal is looser than ==),
    // or none when `element` was not a member.
    std::optional<T> remove(const T& element)
    {
        SharedContents<Contents> displaced;
        typename Contents::node_type removed;
        {
            std::lock_guard lock(mutex_);
            const Contents& before = contents_.read();
            auto it = before.find(element);
            if (it == before.end())
                return std::nullopt;
            Contents& set = contents_.write(displaced);
            if (&set != &before) // copied away from a walk's snapshot: look up in the copy
                it = set.find(element);
            removed = set.extract(it);
        }
        return std::optional<T>(std::move(removed.value()));
    }

    // Every member, removing them all in the same locked step: an element inserted meanwhile
    // is either among those answered or stays in the set, never neither.
    std::vector<T> takeAll()
    {
        SharedContents<Contents> taken{Contents{}};
        {
            std::lock_guard lock(mutex_);
            contents_.swap(taken);
        }
        // The taken node is no longer the set's: no writer reaches it, and a walk that still
        // holds it only reads.
        const Contents& members = taken.read();
        return std::vector<T>(members.begin(), members.end());
    }

private:
    template <class List>
    void insertAll(const List& elements)
    {
        for (const T& element : elements)
            insert(element);
    }
};

} // namespace marlix

#pragma once
// A dictionary that several threads may use at once. Standard library only.
//
// Guarded like SafeArray (see there): one mutex per instance, one locked step per operation,
// values copied in and out, and values that leave the map (replaced, removed, cleared) destroyed
// after unlocking, so a value's destructor may use the map again. The key type's hashing and
// equality run under the lock: they must not use the same map.
//
//     SafeMap<std::string, int> map;
//     map["a"] = 1;                            // stores or replaces
//     map["a"] = std::nullopt;                 // removes the key
//     std::optional<int> a = map["a"];         // none for a missing key
//
// `map[key]` on a map that is not const answers a Slot: a place in the map, not a value. Read it
// into a std::optional at once; it reads the map again each time it is converted.

#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace marlix {

template <class K, class V, class Hash = std::hash<K>, class Equal = std::equal_to<K>>
class SafeMap {
    using Contents = std::unordered_map<K, V, Hash, Equal>;

public:
    class Slot {
    public:
        operator std::optional<V>() const { return map_.find(key_); }
        Slot& operator=(std::optional<V> value)
        {
            map_.store(key_, std::move(value));
            return *this;
        }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

    private:
        friend class SafeMap;
        Slot(SafeMap& map, K key) : map_(map), key_(std::move(key)) {}
        SafeMap& map_;
        K key_;
    };

    SafeMap() = default;
    SafeMap(const SafeMap&) = delete;
    SafeMap& operator=(const SafeMap&) = delete;

    std::optional<V> operator[](const K& key) const { return find(key); }
    Slot operator[](K key) { return Slot(*this, std::move(key)); }

    // A copy of every value, in the dictionary's iteration order.
    std::vector<V> values() const
    {
        std::lock_guard lock(mutex_);
        std::vector<V> values;
        values.reserve(map_.size());
        for (const auto& entry : map_)
            values.push_back(entry.second);
        return values;
    }

    // Removes the key; answers the value it had, or none.
    std::optional<V> remove(const K& key)
    {
        typename Contents::node_type removed;
        {
            std::lock_guard lock(mutex_);
            const auto it = map_.find(key);
            if (it == map_.end())
                return std::nullopt;
            removed = map_.extract(it);
        }
        return std::optional<V>(std::move(removed.mapped()));
    }

    // Replaces the contents by an empty dictionary (the storage goes with the old one).
    void removeAll()
    {
        Contents previous;
        std::lock_guard lock(mutex_);
        map_.swap(previous);
    }

private:
    std::optional<V> find(const K& key) const
    {
        std::lock_guard lock(mutex_);
        const auto it = map_.find(key);
        if (it == map_.end())
            return std::nullopt;
        return it->second;
    }

    // A value stores or replaces the entry; none removes the key.
    void store(const K& key, std::optional<V> value)
    {
        typename Contents::node_type removed;
        std::lock_guard lock(mutex_);
        const auto it = map_.find(key);
        if (value) {
            if (it == map_.end()) {
                map_.emplace(key, std::move(*value));
            } else {
                using std::swap;
                swap(it->second, *value); // the old value leaves with `value`, after unlocking
            }
        } else if (it != map_.end()) {
            removed = map_.extract(it);
        }
    }

    mutable std::mutex mutex_;
    Contents map_;
};

} // namespace marlix

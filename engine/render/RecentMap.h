#pragma once
// A guarded dictionary that keeps at most `capacity` entries: storing one more drops the least
// recently used (a read or a store counts as a use). The features keep their paths and hit
// rectangles per projection key in one each, so a tour over many scales keeps only the last few
// scales' paths of every feature instead of all of them.
//
// Values are copied in and out (QPainterPath and QImage are implicitly shared, so a caller keeps
// what it read even when the entry is dropped meanwhile); values that leave the map are destroyed
// after unlocking. Several threads may use one map at once.

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace marlix {

template <class K, class V>
class RecentMap {
public:
    explicit RecentMap(std::size_t capacity) : capacity_(std::max<std::size_t>(1, capacity)) {}
    RecentMap(const RecentMap&) = delete;
    RecentMap& operator=(const RecentMap&) = delete;

    // The value of the key, now the most recently used; none for a missing key.
    std::optional<V> find(const K& key) const
    {
        std::lock_guard lock(mutex_);
        const auto at = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
        if (at == entries_.end())
            return std::nullopt;
        std::rotate(entries_.begin(), at, at + 1);
        return entries_.front().second;
    }

    // Stores or replaces the key's value as the most recently used; drops the least recently
    // used entry beyond the capacity.
    void store(const K& key, V value)
    {
        std::vector<std::pair<K, V>> dropped;
        std::lock_guard lock(mutex_);
        const auto at = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
        if (at != entries_.end()) {
            std::swap(at->second, value); // the old value leaves with `value`, after unlocking
            std::rotate(entries_.begin(), at, at + 1);
            return;
        }
        entries_.insert(entries_.begin(), {key, std::move(value)});
        while (entries_.size() > capacity_) {
            dropped.push_back(std::move(entries_.back()));
            entries_.pop_back();
        }
    }

    std::size_t size() const
    {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    std::size_t capacity() const { return capacity_; }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    // Most recently used first; a handful of entries, so a walk beats a hash.
    mutable std::vector<std::pair<K, V>> entries_;
};

} // namespace marlix

#pragma once
// The contents of a guarded collection, shared by the walks that took a snapshot of them and
// copied by the first write that finds them shared (copy on write). Standard library only.
//
// A snapshot is one reference-count increment, so walking a large collection costs no copy until
// someone writes. The count is our own rather than std::shared_ptr's: a writer must know that the
// last walker let go *and* see that walker's reads finished, and shared_ptr::use_count() is a
// relaxed load that orders nothing; here the release of a reference and the writer's check pair
// as release/acquire.
//
// Not thread-safe by itself: the collection that owns one takes its lock around every call except
// the copy a walk keeps (and that walk's reads, which only read a node nobody writes any more).

#include <atomic>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <utility>

namespace marlix {

template <class C>
class SharedContents {
public:
    // Empty handle (no contents): only a place to move a displaced node into.
    SharedContents() noexcept = default;
    explicit SharedContents(C contents) : node_(new Node{std::move(contents)}) {}
    SharedContents(const SharedContents& other) noexcept : node_(other.node_)
    {
        if (node_)
            node_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    SharedContents(SharedContents&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
    SharedContents& operator=(SharedContents other) noexcept
    {
        std::swap(node_, other.node_);
        return *this;
    }
    ~SharedContents()
    {
        if (node_ && node_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete node_;
    }

    const C& read() const noexcept { return node_->contents; }

    // The contents to change in place. When a snapshot still holds them, they are copied first and
    // the old node moves to `displaced`, so that the caller drops it (and, if it was the last
    // holder after all, runs the elements' destructors) after unlocking.
    C& write(SharedContents& displaced)
    {
        if (node_->refs.load(std::memory_order_acquire) != 1) {
            SharedContents copy(node_->contents);
            std::swap(node_, copy.node_);
            displaced = std::move(copy);
        }
        return node_->contents;
    }

    void swap(SharedContents& other) noexcept { std::swap(node_, other.node_); }

private:
    struct Node {
        explicit Node(C c) : contents(std::move(c)) {}
        std::atomic<std::size_t> refs{1};
        C contents;
    };
    Node* node_ = nullptr;
};

// The iterator a walk of a guarded collection steps: it owns its snapshot, so `end()` is a
// sentinel rather than a second snapshot (whose iterators would belong to another copy). The
// elements it answers stay valid while the iterator (or a copy of it) lives.
template <class C>
class SnapshotIterator {
public:
    using value_type = typename C::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = const value_type&;
    using pointer = const value_type*;
    using iterator_category = std::input_iterator_tag;

    SnapshotIterator() = default;
    explicit SnapshotIterator(SharedContents<C> snapshot)
        : snapshot_(std::move(snapshot)), at_(snapshot_.read().begin())
    {
    }

    reference operator*() const { return *at_; }
    pointer operator->() const { return &*at_; }
    SnapshotIterator& operator++()
    {
        ++at_;
        return *this;
    }
    void operator++(int) { ++at_; }

    friend bool operator==(const SnapshotIterator& i, std::default_sentinel_t)
    {
        return i.at_ == i.snapshot_.read().end();
    }

private:
    SharedContents<C> snapshot_;
    typename C::const_iterator at_{};
};

// The lock and the shared contents of a walkable collection, with what the array and the set do
// alike: count, removeAll (storage released) and the snapshot walk.
template <class C>
class GuardedContents {
public:
    using iterator = SnapshotIterator<C>;

    GuardedContents(const GuardedContents&) = delete;
    GuardedContents& operator=(const GuardedContents&) = delete;

    std::size_t count() const
    {
        std::lock_guard lock(mutex_);
        return contents_.read().size();
    }

    // Removes everything and releases the storage; the old contents go after unlocking.
    void removeAll()
    {
        SharedContents<C> previous{C{}};
        std::lock_guard lock(mutex_);
        contents_.swap(previous);
    }

    iterator begin() const
    {
        SharedContents<C> snapshot;
        {
            std::lock_guard lock(mutex_);
            snapshot = contents_;
        }
        return iterator(std::move(snapshot));
    }
    std::default_sentinel_t end() const { return {}; }

protected:
    explicit GuardedContents(C contents) : contents_(std::move(contents)) {}

    mutable std::mutex mutex_;
    SharedContents<C> contents_;
};

} // namespace marlix

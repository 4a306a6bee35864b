#pragma once
// Keyed background work without duplicate effort. `AsyncMap` loads values: its worker makes the
// value of a key, the map keeps it, and `complete` announces each finished key, whether a value
// came or not (the chart cache). `ScramMap` refines values in place: its work callback improves
// the value kept for a key, a key counts as done only once its value says so, and `onProgress`
// announces each improvement (the tile map).
//
// Both keep their bookkeeping (requested and completed keys, the values, the running flag) on a
// strand of their own, "<label>.automaton.serial", and run the work on the executor under it (the
// engine pool), one batch at a time: keys asked for while a batch runs go into the next batch
// of the same chain. The strand's blocks never wait on the work. Every piece of work holds the
// map's state, so a replaced map lets what runs finish and then goes away.
//
// Report lines, when reporting, one at a time on `out`:
//   [ LABEL ] concurrent starting        a chain starts
//   [ LABEL ] request [ KEY ]            a key of a batch goes to work
//   [ LABEL ] complete [ KEY ]           (AsyncMap) the worker made a value for the key
//   [ LABEL ] concurrent completed       a batch finds nothing requested: the chain ends
//   [ LABEL ] wiped                      (AsyncMap) the map was emptied at the end of a chain
//
// A worker or work callback that throws counts as having made nothing, so its batch still ends.
//
// Budget: each map may be given a budget (`setBudget`: bytes, what a value costs, whether a value
// is held outside the map). Once the values cost more than the budget, the least recently used
// ones leave the map (a look-up, a store and, for the tile map, a request count as a use) and
// their keys count as never asked for: a later request works on them again. A value is never
// dropped while something outside holds it, while its key is requested or in work, or (the
// chart cache) when it was used in the running or the previous batch, or (the tile map) when its
// key was in the latest request: what a pass draws with and what the view in sight needs stay.
// The budget can so be exceeded by what is pinned; without one nothing is ever dropped. Dropped
// values are released on the executor, not on the strand.
//
// `Traits` gives the keys' hash, equality and text: static `hash(key)`, `equal(a, b)`,
// `text(key)` (a QString).

#include "engine/render/Executor.h"
#include "platform/Log.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace marlix {

namespace workmaps {

template <class Key, class Traits>
struct Hash {
    std::size_t operator()(const Key& key) const { return Traits::hash(key); }
};
template <class Key, class Traits>
struct Equal {
    bool operator()(const Key& a, const Key& b) const { return Traits::equal(a, b); }
};

// The keys that have a value, most recently used first, with each value's cost and the batch of
// its last use. Strand only.
template <class Key, class Traits>
struct Recency {
    struct Entry {
        typename std::list<Key>::iterator at;
        std::size_t cost = 0;
        std::uint64_t batch = 0;
    };
    std::list<Key> order;
    std::unordered_map<Key, Entry, Hash<Key, Traits>, Equal<Key, Traits>> entries;
    std::size_t total = 0;

    void touch(const Key& key, std::uint64_t batch)
    {
        const auto found = entries.find(key);
        if (found == entries.end()) {
            order.push_front(key);
            entries.emplace(key, Entry{order.begin(), 0, batch});
            return;
        }
        order.splice(order.begin(), order, found->second.at);
        found->second.batch = batch;
    }
    void setCost(const Key& key, std::size_t cost)
    {
        const auto found = entries.find(key);
        if (found == entries.end())
            return;
        total = total - found->second.cost + cost;
        found->second.cost = cost;
    }
    void forget(const Key& key)
    {
        const auto found = entries.find(key);
        if (found == entries.end())
            return;
        total -= found->second.cost;
        order.erase(found->second.at);
        entries.erase(found);
    }
    // Calls `drop(key)` for the least recently used keys that `pinned(key, entry)` lets go, until
    // the total is within `budget`; `drop` must `forget` the key.
    template <class Pinned, class Drop>
    void evict(std::size_t budget, Pinned pinned, Drop drop)
    {
        for (auto it = order.end(); it != order.begin() && total > budget;) {
            const auto at = std::prev(it);
            if (pinned(*at, entries.at(*at))) {
                it = at;
                continue;
            }
            const Key key = *at;
            drop(key); // erases `at`; `it` stays valid
        }
    }
};

// Drops the least recently used values of `cache` beyond `budget` that `pinned(key, entry)` lets
// go, their keys no longer completed, and releases them on `strand`'s executor.
template <class Key, class Traits, class Cache, class KeySet, class Pinned>
void dropBeyond(std::size_t budget, Recency<Key, Traits>& recency, Cache& cache, KeySet& completedKeys,
                Strand& strand, Pinned pinned)
{
    if (recency.total <= budget)
        return;
    std::vector<typename Cache::mapped_type> dropped;
    recency.evict(budget, pinned, [&](const Key& key) {
        if (const auto at = cache.find(key); at != cache.end()) {
            dropped.push_back(std::move(at->second));
            cache.erase(at);
        }
        completedKeys.erase(key);
        recency.forget(key);
    });
    if (!dropped.empty())
        strand.executor()->post([dropped = std::move(dropped)] {});
}

// What both maps share: the key sets, the chain of batches and the report.
template <class Key, class Traits>
struct Core {
    using KeySet = std::unordered_set<Key, Hash<Key, Traits>, Equal<Key, Traits>>;

    Core(QString label, bool report, std::shared_ptr<Executor> executor, std::ostream* out)
        : label(std::move(label)), report(report), out(out ? out : &std::cout),
          serial(this->label.toStdString() + ".automaton.serial", std::move(executor))
    {
    }
    virtual ~Core() = default;

    QString label;
    bool report;
    std::ostream* out;
    Strand serial;
    // Strand only, from here on.
    KeySet requestedKeys;
    KeySet completedKeys;
    bool working = false;
    // Batches started so far (the current one included).
    std::uint64_t batches = 0;

    void print(const QString& ending) const
    {
        if (!report)
            return;
        const std::string line = ("[ " + label + ending + "\n").toStdString();
        *out << line << std::flush;
    }
    void printKey(const char* ending, const Key& key) const
    {
        print(QString::fromLatin1(ending) + " [ " + Traits::text(key) + " ]");
    }

    // Runs one key's work and, on the strand, calls `done()` once.
    virtual void work(const std::shared_ptr<Core>& self, const Key& key, std::function<void()> done) = 0;
    // Every key of a batch has finished (strand).
    virtual void batchFinished(const std::vector<Key>&) {}
    // The chain has ended (strand).
    virtual void chainEnded() {}
    // Keys asked for, before those already completed or requested are taken out (strand).
    virtual void requested(const std::vector<Key>&) {}

    static void enqueue(const std::shared_ptr<Core>& self, std::vector<Key> keys)
    {
        self->requested(keys);
        KeySet fresh;
        for (Key& key : keys)
            if (!self->completedKeys.contains(key) && !self->requestedKeys.contains(key))
                fresh.insert(std::move(key));
        if (fresh.empty())
            return;
        const bool wasEmpty = self->requestedKeys.empty();
        self->requestedKeys.merge(fresh);
        if (wasEmpty && !self->working) {
            self->print(QStringLiteral(" ] concurrent starting"));
            // Marked at once, so a request queued before the batch block runs joins this chain.
            self->working = true;
            self->serial.async([self] { batch(self); });
        }
    }

    static void batch(const std::shared_ptr<Core>& self)
    {
        self->working = true;
        std::vector<Key> snapshot(self->requestedKeys.begin(), self->requestedKeys.end());
        if (snapshot.empty()) {
            self->print(QStringLiteral(" ] concurrent completed"));
            self->chainEnded();
            self->working = false;
            return;
        }
        ++self->batches;
        auto remaining = std::make_shared<std::size_t>(snapshot.size());
        auto keys = std::make_shared<const std::vector<Key>>(snapshot);
        for (const Key& key : *keys) {
            self->printKey(" ] request", key);
            self->work(self, key, [self, remaining, keys] {
                if (--*remaining > 0)
                    return;
                self->batchFinished(*keys);
                self->serial.async([self] { batch(self); });
            });
        }
    }

    void request(const std::shared_ptr<Core>& self, std::vector<Key> keys)
    {
        if (keys.empty())
            return;
        serial.async([self, keys = std::move(keys)]() mutable { enqueue(self, std::move(keys)); });
    }

    bool isCompleted(const Key& key)
    {
        return serial.sync([&] { return completedKeys.contains(key); });
    }
    bool isRequested(const Key& key)
    {
        return serial.sync([&] { return requestedKeys.contains(key); });
    }
};

} // namespace workmaps

template <class Key, class Value, class Traits>
class AsyncMap {
public:
    using Worker = std::function<std::optional<Value>(const Key&)>;
    using Complete = std::function<void(const Key&)>;
    struct Budget {
        std::size_t bytes = std::numeric_limits<std::size_t>::max();
        // What a value costs, in bytes; asked on the worker's thread right after the worker.
        std::function<std::size_t(const Key&, const Value&)> cost;
        // Whether something outside the map holds the value (strand).
        std::function<bool(const Value&)> inUse;
    };

    // `executor`: none for the engine pool; `out`: none for standard output.
    AsyncMap(QString label, bool report, Worker worker, Complete complete,
             std::shared_ptr<Executor> executor = nullptr, std::ostream* out = nullptr)
        : state_(std::make_shared<State>(std::move(label), report, std::move(executor), out))
    {
        state_->worker = std::move(worker);
        state_->complete = std::move(complete);
    }
    AsyncMap(const AsyncMap&) = delete;
    AsyncMap& operator=(const AsyncMap&) = delete;

    const QString& label() const { return state_->label; }
    Strand& serial() const { return state_->serial; }

    // Returns at once; the keys are taken on the strand. An empty list does nothing.
    void request(std::vector<Key> keys) { state_->request(state_, std::move(keys)); }
    // The cached value of the key (none while it loads, when it gave nothing or once it has
    // been dropped for the budget); a use of it.
    std::optional<Value> value(const Key& key) const
    {
        return state_->serial.sync([&]() -> std::optional<Value> {
            const auto at = state_->cache.find(key);
            if (at == state_->cache.end())
                return std::nullopt;
            state_->recency.touch(key, state_->batches);
            return at->second;
        });
    }
    // Set before the first request; none set: nothing is ever dropped.
    void setBudget(Budget budget)
    {
        state_->serial.sync([&] { state_->budget = std::move(budget); });
    }
    // How many values the map holds, and what they cost together.
    std::size_t count() const
    {
        return state_->serial.sync([&] { return state_->cache.size(); });
    }
    std::size_t cost() const
    {
        return state_->serial.sync([&] { return state_->recency.total; });
    }
    // Whether the key has finished, with or without a value: a settled key is never loaded again.
    bool isCompleted(const Key& key) const { return state_->isCompleted(key); }
    // Both in one look: none while the key is not completed, else its value (none when the
    // worker made nothing). Two separate looks could miss a value stored between them.
    std::optional<std::optional<Value>> settled(const Key& key) const
    {
        return state_->serial.sync([&]() -> std::optional<std::optional<Value>> {
            if (!state_->completedKeys.contains(key))
                return std::nullopt;
            const auto at = state_->cache.find(key);
            if (at == state_->cache.end())
                return std::optional<Value>();
            state_->recency.touch(key, state_->batches);
            return std::optional<Value>(at->second);
        });
    }
    bool isRequested(const Key& key) const { return state_->isRequested(key); }
    // Empty the map when the running chain ends (nothing in the program asks for it).
    void setNeedsWipe()
    {
        state_->serial.async([state = state_] {
            state->needsWipe = true;
            if (!state->working)
                state->wipe();
        });
    }

private:
    using CoreBase = workmaps::Core<Key, Traits>;
    struct State : CoreBase {
        using CoreBase::CoreBase;
        Worker worker;
        Complete complete;
        std::unordered_map<Key, Value, workmaps::Hash<Key, Traits>, workmaps::Equal<Key, Traits>> cache;
        bool needsWipe = false;
        Budget budget;
        workmaps::Recency<Key, Traits> recency;

        void work(const std::shared_ptr<CoreBase>& self, const Key& key, std::function<void()> done) override
        {
            this->serial.executor()->post([self, key, done = std::move(done)] {
                auto* state = static_cast<State*>(self.get());
                std::optional<Value> value;
                std::size_t cost = 0;
                try {
                    value = state->worker(key);
                    if (value && state->budget.cost)
                        cost = state->budget.cost(key, *value);
                } catch (const std::exception& e) {
                    qCWarning(lcEngine, "[ %s ] worker threw: [%s]", qPrintable(state->label), e.what());
                }
                state->serial.async([self, key, value = std::move(value), cost, done] {
                    auto* state = static_cast<State*>(self.get());
                    if (value) {
                        state->printKey(" ] complete", key);
                        state->cache.insert_or_assign(key, *value);
                        state->recency.touch(key, state->batches);
                        state->recency.setCost(key, cost);
                        state->evict();
                    }
                    state->completedKeys.insert(key);
                    state->requestedKeys.erase(key);
                    done();
                });
            });
        }
        void batchFinished(const std::vector<Key>& keys) override
        {
            if (!complete)
                return;
            for (const Key& key : keys)
                complete(key);
        }
        void chainEnded() override
        {
            if (needsWipe) {
                wipe();
                needsWipe = false;
            }
        }
        void wipe()
        {
            this->requestedKeys.clear();
            this->completedKeys.clear();
            cache.clear();
            recency = {};
            this->print(QStringLiteral(" ] wiped"));
        }
        void evict()
        {
            workmaps::dropBeyond(budget.bytes, recency, cache, this->completedKeys, this->serial,
                                 [&](const Key& key, const auto& entry) {
                                     // Used in this batch or the one before: a tile may be
                                     // waiting for it and the charts it asked for along with it.
                                     if (entry.batch + 1 >= this->batches)
                                         return true;
                                     const auto at = cache.find(key);
                                     return at != cache.end() && budget.inUse && budget.inUse(at->second);
                                 });
        }
    };

    std::shared_ptr<State> state_;
};

template <class Key, class Value, class Traits>
class ScramMap {
public:
    using Scrape = std::function<void(const Key&, const Value&)>;
    using Progress = std::function<void(const Key&)>;
    // What the map reads of its values: a fresh one for a key, whether one is finished, and
    // whether the last work on it improved it.
    struct Rules {
        std::function<Value(const Key&)> make;
        std::function<bool(const Value&)> finished;
        std::function<bool(const Value&)> progressed;
    };
    struct Budget {
        std::size_t bytes = std::numeric_limits<std::size_t>::max();
        // What a value costs, in bytes (strand, after each piece of work on it).
        std::function<std::size_t(const Value&)> cost;
        // Whether something outside the map holds the value (strand).
        std::function<bool(const Value&)> inUse;
    };

    ScramMap(QString label, bool report, Scrape onScrape, Progress onProgress, Rules rules,
             std::shared_ptr<Executor> executor = nullptr, std::ostream* out = nullptr)
        : state_(std::make_shared<State>(std::move(label), report, std::move(executor), out))
    {
        state_->onScrape = std::move(onScrape);
        state_->onProgress = std::move(onProgress);
        state_->rules = std::move(rules);
    }
    ScramMap(const ScramMap&) = delete;
    ScramMap& operator=(const ScramMap&) = delete;

    const QString& label() const { return state_->label; }
    Strand& serial() const { return state_->serial; }

    void request(std::vector<Key> keys) { state_->request(state_, std::move(keys)); }
    // The value of the key, made and kept when absent; never none.
    Value tile(const Key& key) const
    {
        return state_->serial.sync([&] { return state_->tile(key); });
    }
    bool isCompleted(const Key& key) const { return state_->isCompleted(key); }
    bool isRequested(const Key& key) const { return state_->isRequested(key); }
    // How many keys have a value: those asked for by `tile` and those whose work has started
    // (less those dropped for the budget); what they cost together.
    std::size_t count() const
    {
        return state_->serial.sync([&] { return state_->cache.size(); });
    }
    std::size_t cost() const
    {
        return state_->serial.sync([&] { return state_->recency.total; });
    }
    // Whether the key has a value, without making one or counting as a use.
    bool contains(const Key& key) const
    {
        return state_->serial.sync([&] { return state_->cache.contains(key); });
    }
    // Set before the first request; none set: nothing is ever dropped.
    void setBudget(Budget budget)
    {
        state_->serial.sync([&] { state_->budget = std::move(budget); });
    }

private:
    using CoreBase = workmaps::Core<Key, Traits>;
    struct State : CoreBase {
        using CoreBase::CoreBase;
        Scrape onScrape;
        Progress onProgress;
        Rules rules;
        std::unordered_map<Key, Value, workmaps::Hash<Key, Traits>, workmaps::Equal<Key, Traits>> cache;
        Budget budget;
        workmaps::Recency<Key, Traits> recency;
        // The keys of the latest request: the view in sight.
        typename CoreBase::KeySet lastRequest;

        Value tile(const Key& key)
        {
            recency.touch(key, this->batches);
            const auto at = cache.find(key);
            if (at != cache.end())
                return at->second;
            return cache.emplace(key, rules.make(key)).first->second;
        }
        void requested(const std::vector<Key>& keys) override
        {
            if (budget.bytes == std::numeric_limits<std::size_t>::max())
                return;
            lastRequest = typename CoreBase::KeySet(keys.begin(), keys.end());
        }
        void evict()
        {
            workmaps::dropBeyond(budget.bytes, recency, cache, this->completedKeys, this->serial,
                                 [&](const Key& key, const auto&) {
                                     if (this->requestedKeys.contains(key) || lastRequest.contains(key))
                                         return true;
                                     const auto at = cache.find(key);
                                     return at != cache.end() && budget.inUse && budget.inUse(at->second);
                                 });
        }
        void work(const std::shared_ptr<CoreBase>& self, const Key& key, std::function<void()> done) override
        {
            this->serial.executor()->post([self, key, done = std::move(done)] {
                auto* state = static_cast<State*>(self.get());
                const Value value = state->serial.sync([&] { return state->tile(key); });
                try {
                    state->onScrape(key, value);
                } catch (const std::exception& e) {
                    qCWarning(lcEngine, "[ %s ] work threw: [%s]", qPrintable(state->label), e.what());
                }
                state->serial.async([self, key, value, done] {
                    auto* state = static_cast<State*>(self.get());
                    if (state->rules.finished(value))
                        state->completedKeys.insert(key);
                    state->requestedKeys.erase(key);
                    if (state->budget.cost)
                        state->recency.setCost(key, state->budget.cost(value));
                    if (state->rules.progressed(value) && state->onProgress)
                        state->onProgress(key);
                    state->evict();
                    done();
                });
            });
        }
    };

    std::shared_ptr<State> state_;
};

} // namespace marlix

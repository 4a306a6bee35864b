#pragma once
// A process-wide diagnostic registry: code that meets something it does not handle records its
// name in a set kept under a key ("ObjectTypes handled by default", "Unknown Symbol"), and a
// report prints each set once, sorted, on standard output:
//
//     [ Unknown Symbol ] ========================
//     	[A]
//     	[b]
//
// Keys and values are compared as Unicode text: both are put in normalisation form C on entry, so
// canonically equivalent texts (a precomposed and a decomposed "é") are one, and sorted by code
// point (upper-case ASCII before lower-case; above U+FFFF too, where UTF-16 order differs).
//
// Every operation takes the registry's lock, the reports too: the converter and the style builder
// add from their own threads, and a report that read without the lock could meet a set mid-insert.

#include <QString>

#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace marlix {

class ListSet {
public:
    ListSet() = default;
    ListSet(const ListSet&) = delete;
    ListSet& operator=(const ListSet&) = delete;

    // The one registry of the program, made on first use and kept for the life of the process.
    static ListSet& shared();

    // Inserts the value in the set under the key (a value already present is not added again).
    void add(const QString& key, const QString& value);

    // Prints the set under the key: its header line, then one line per member in ascending
    // order; nothing at all for a key never added to.
    void report(const QString& key) const;
    // The members of the set under the key, in ascending order; none for a key never added to.
    std::vector<QString> members(const QString& key) const;

    // The shared registry's report of every key, in ascending key order.
    static void report();
    // The shared registry's report of one key.
    static void reportWithKey(const QString& key);

private:
    // Code-point order of UTF-16 text.
    struct CodePointLess {
        bool operator()(const QString& a, const QString& b) const;
    };
    using Members = std::set<QString, CodePointLess>;

    static void print(const QString& key, const Members& members);

    mutable std::mutex mutex_;
    std::map<QString, Members, CodePointLess> data_;
};

} // namespace marlix

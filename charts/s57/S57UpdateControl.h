#pragma once
// An update control (FSPC, FFPC, VRPC, SGCC): how the entries of one list of a record that an
// update file modifies are inserted, deleted or replaced. Indexes count from 1.
//
//  0 no control (base cells): every entry is appended.
//  1 insert: an entry goes in at recordIndex - 1 when the list has at least recordIndex entries,
//    else at the end; recordIndex then moves on by one, so consecutive entries stay in order.
//  2 delete: `count` entries from recordIndex - 1 are removed when the control is set, whether
//    entries follow it in the file or not (S-57 sends a delete as a control field alone); the
//    index does not move, and entries that follow a delete are dropped. Indexes past the end of
//    the list delete nothing.
//  3 modify: the entry at recordIndex - 1 is replaced when it exists, else the entry is
//    appended; recordIndex then moves on by one.
//  any other instruction: entries are dropped.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace marlix {

struct S57UpdateControl {
    std::uint32_t updateInstruction = 0;
    std::uint32_t recordIndex = 0;
    std::uint32_t count = 0;

    enum : std::uint32_t { none = 0, insert = 1, remove = 2, modify = 3 };

    bool operator==(const S57UpdateControl&) const = default;

    // Where the next entry goes in a list of `size` entries.
    struct Placement {
        enum Kind { drop, append, insertAt, replaceAt } kind = drop;
        std::size_t position = 0;
    };
    Placement place(std::size_t size) const
    {
        const std::size_t index = recordIndex;
        switch (updateInstruction) {
        case none:
            return {Placement::append, size};
        case insert:
            if (index >= 1 && size >= index)
                return {Placement::insertAt, index - 1};
            return {Placement::append, size};
        case modify:
            if (index >= 1 && size >= index)
                return {Placement::replaceAt, index - 1};
            return {Placement::append, size};
        default:
            return {Placement::drop, 0};
        }
    }

    // Puts `entry` into `list` by the instruction and moves the index on (see the top).
    template <typename T>
    void add(std::vector<T>& list, T entry)
    {
        apply(list, place(list.size()), std::move(entry));
        advance();
    }
    template <typename T>
    static void apply(std::vector<T>& list, Placement placement, T entry)
    {
        switch (placement.kind) {
        case Placement::append:
            list.push_back(std::move(entry));
            break;
        case Placement::insertAt:
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(placement.position), std::move(entry));
            break;
        case Placement::replaceAt:
            list[placement.position] = std::move(entry);
            break;
        case Placement::drop:
            break;
        }
    }
    void advance()
    {
        if (updateInstruction != remove)
            ++recordIndex;
    }

    // For a delete control: removes `count` entries from recordIndex - 1 (those that exist).
    template <typename T>
    void removeFrom(std::vector<T>& list) const
    {
        if (updateInstruction != remove || recordIndex < 1 || recordIndex > list.size() || count == 0)
            return;
        const std::size_t first = recordIndex - 1;
        const std::size_t last = first + std::min<std::size_t>(count, list.size() - first);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(first),
                   list.begin() + static_cast<std::ptrdiff_t>(last));
    }
};

} // namespace marlix

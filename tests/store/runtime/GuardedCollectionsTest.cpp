// Guarded collections: the edge cases of each operation, walks over a snapshot, and values that
// leave a collection being destroyed outside its lock.

#include "store/runtime/SafeArray.h"
#include "store/runtime/SafeMap.h"
#include "store/runtime/SafeSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <vector>

using namespace marlix;

namespace {

// Copies the elements out in the order the iterators give them, through a const reference, so a
// walk never needs write access to the collection. For a set that order is not part of the
// contract, so callers sort the result before comparing it.
template <class C>
std::vector<typename C::value_type> walk(const C& collection)
{
    std::vector<typename C::value_type> seen;
    for (const auto& element : collection)
        seen.push_back(element);
    return seen;
}

// Takes its argument by value and sorts that copy. Comparing sorted copies keeps the tests
// independent of the order in which a map or a set gives its contents.
template <class T>
std::vector<T> sorted(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Runs a callback when destroyed: a value whose destructor uses the collection it left.
struct OnDestroy {
    explicit OnDestroy(std::function<void()> f) : callback(std::move(f)) {}
    // A copy would run the callback a second time when it died and spoil the destruction counts.
    // Declaring this also suppresses the implicit move, so the tests keep each object behind a
    // shared_ptr.
    OnDestroy(const OnDestroy&) = delete;
    std::function<void()> callback;
    ~OnDestroy()
    {
        // Calling an empty std::function throws, and an exception leaving a destructor ends the
        // process.
        if (callback)
            callback();
    }
};

} // namespace

// Checked by the compiler: if the iterators lose something the range algorithms need, the build
// stops here with a short message and not deep inside an algorithm.
static_assert(std::ranges::input_range<SafeArray<int>>);
static_assert(std::ranges::input_range<SafeSet<int>>);

TEST(SafeMapTest, ReadsWritesAndRemovals)
{
    SafeMap<std::string, int> map;
    // Subscripting through the const reference gives a value that compares with none directly. On
    // the writable map the subscript is assigned to, or converted to an optional explicitly as
    // further down.
    const auto& reader = map;

    EXPECT_EQ(reader["missing"], std::nullopt) << "a missing key reads as none";
    map["missing"] = std::nullopt;
    EXPECT_TRUE(map.values().empty()) << "writing none for a missing key changes nothing";
    EXPECT_EQ(map.remove("missing"), std::nullopt) << "removing a missing key answers none";

    map["a"] = 1;
    map["b"] = 2;
    map["a"] = 3;
    EXPECT_EQ(std::optional<int>(map["a"]), 3) << "a write replaces";
    // The 1 first written for "a" is gone, so two keys give the two values 3 and 2.
    EXPECT_EQ(sorted(map.values()), (std::vector<int>{2, 3}));

    map["b"] = std::nullopt;
    EXPECT_EQ(reader["b"], std::nullopt) << "writing none removes the key";
    EXPECT_EQ(map.remove("a"), 3) << "remove answers the old value";
    EXPECT_EQ(reader["a"], std::nullopt);

    // Both keys are already gone here, so this first call meets an empty map; the write after it
    // shows that the map still accepts keys.
    map.removeAll();
    map["c"] = 4;
    map.removeAll();
    EXPECT_TRUE(map.values().empty());
    map.removeAll();
    EXPECT_TRUE(map.values().empty()) << "removeAll on an empty map changes nothing";
}

TEST(SafeArrayTest, CountsAppendsAndRemovesAll)
{
    SafeArray<int> array{1, 2, 1};
    EXPECT_EQ(array.count(), 3u);
    array.append(4);
    EXPECT_EQ(walk(array), (std::vector<int>{1, 2, 1, 4})) << "list order, duplicates kept";

    array.removeAll();
    EXPECT_EQ(array.count(), 0u);
    array.removeAll();
    EXPECT_EQ(array.count(), 0u) << "removeAll on an empty array changes nothing";
    EXPECT_TRUE(walk(array).empty());

    SafeArray<std::string> fromVector(std::vector<std::string>{"x", "y"});
    EXPECT_EQ(walk(fromVector), (std::vector<std::string>{"x", "y"}));
}

TEST(SafeSetTest, InsertsOnceAndAnswersTheRemovedMember)
{
    // Five items with three distinct values: the second 3 and the second 1 are dropped.
    SafeSet<int> set{3, 1, 3, 2, 1};
    EXPECT_EQ(set.count(), 3u) << "duplicates of the list are kept once";
    EXPECT_EQ(sorted(walk(set)), (std::vector<int>{1, 2, 3}));

    EXPECT_FALSE(set.insert(2)) << "inserting a member answers false";
    EXPECT_TRUE(set.insert(4));
    EXPECT_EQ(set.count(), 4u);

    EXPECT_EQ(set.remove(1), 1);
    EXPECT_EQ(set.remove(1), std::nullopt) << "removing a non-member answers none";
    EXPECT_EQ(set.count(), 3u);

    set.removeAll();
    EXPECT_EQ(set.count(), 0u);
    set.removeAll();
    EXPECT_EQ(set.count(), 0u);
}

TEST(SafeSetTest, RemoveAnswersTheMemberNotTheArgument)
{
    // Members equal by their first letter: the set keeps and hands back the first one inserted.
    struct FirstLetterHash {
        // Members that compare equal must hash equally, so the hash looks at the first letter
        // alone, as the equality below does. The empty string has no first letter and hashes as
        // the zero character.
        size_t operator()(const std::string& s) const { return std::hash<char>()(s.empty() ? 0 : s[0]); }
    };
    struct FirstLetterEqual {
        // substr(0, 1) is valid on an empty string too and gives an empty string, so two empty
        // strings are equal and neither equals a non-empty one.
        bool operator()(const std::string& a, const std::string& b) const { return a.substr(0, 1) == b.substr(0, 1); }
    };
    // "avocado" meets "apple" already present and is dropped, which leaves two members. "almond"
    // was never inserted, yet it finds "apple" by the shared letter, and the stored text comes
    // back.
    SafeSet<std::string, FirstLetterHash, FirstLetterEqual> set{"apple", "avocado", "banana"};
    EXPECT_EQ(set.count(), 2u);
    EXPECT_EQ(set.remove("almond"), "apple");
}

TEST(SafeCollectionWalkTest, WalksSeeTheContentsAsTheyWereWhenTheWalkBegan)
{
    SafeArray<int> array{1, 2, 3};
    std::vector<int> seen;
    // The range-for calls begin() and end() once each. If the walk followed the live array, each
    // pass would add an element and the loop would never end; over the snapshot it makes three
    // passes and leaves 10, 20 and 30 behind.
    for (int element : array) {
        seen.push_back(element);
        array.append(element * 10); // same array, inside its own walk: no deadlock, no change to the walk
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(walk(array), (std::vector<int>{1, 2, 3, 10, 20, 30}));

    SafeSet<int> set{1, 2, 3};
    std::vector<int> members;
    // Each pass removes the member being visited and inserts another, which could invalidate an
    // iterator into a live hash set. The three passes turn 1, 2, 3 into 101, 102, 103 without
    // visiting the new members.
    for (int member : set) {
        members.push_back(member);
        set.remove(member);
        set.insert(member + 100);
    }
    EXPECT_EQ(sorted(members), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(sorted(walk(set)), (std::vector<int>{101, 102, 103}));

    // A walk holds its snapshot even when the array is emptied under it.
    SafeArray<std::string> words{"a", "b"};
    auto it = words.begin();
    words.removeAll();
    words.append("c");
    EXPECT_EQ(*it, "a");
    ++it;
    EXPECT_EQ(*it, "b");
    ++it;
    // This end() is taken after the array was emptied and refilled, so the end of a walk must not
    // depend on what the array holds at that time.
    EXPECT_TRUE(it == words.end());
    EXPECT_EQ(walk(words), (std::vector<std::string>{"c"}));
}

TEST(SafeCollectionWalkTest, StandardRangeAlgorithmsWalkOneSnapshot)
{
    SafeArray<int> array{5, 1, 4};
    EXPECT_EQ(std::ranges::count_if(array, [](int v) { return v > 2; }), 2);
    EXPECT_TRUE(std::ranges::find(array, 4) != array.end());
    std::vector<int> copied;
    std::ranges::copy(array, std::back_inserter(copied));
    EXPECT_EQ(copied, (std::vector<int>{5, 1, 4}));
}

TEST(SafeCollectionWalkTest, WritesAfterAWalkDoNotCopyAgain)
{
    // The copy made by a write during a walk is the array's own from then on: the elements are
    // copied once for that walk, not once per write.
    struct Counted {
        int* copies;
        Counted(int* c) : copies(c) {}
        // All objects share one counter through the pointer, so a copy made anywhere inside the
        // array shows up in the test's variable.
        Counted(const Counted& o) : copies(o.copies) { ++*copies; }
        // Moves are not counted. Being noexcept matters: a growing std::vector copies elements
        // whose move might throw, and that growth would then be counted as well.
        Counted(Counted&& o) noexcept : copies(o.copies) {}
        Counted& operator=(const Counted&) = default;
    };
    int copies = 0;
    SafeArray<Counted> array;
    for (int i = 0; i < 4; ++i)
        array.append(Counted(&copies));
    // Drops whatever filling the array may have counted, so the numbers below belong to the walk
    // and the writes.
    copies = 0;
    {
        // The iterator is otherwise unused: it keeps the snapshot alive until the block ends, so
        // the append below happens during a walk.
        auto it = array.begin();
        EXPECT_EQ(copies, 0) << "a walk takes no copy";
        array.append(Counted(&copies));
        EXPECT_EQ(copies, 4) << "the first write under a walk copies the four old elements";
    }
    copies = 0;
    array.append(Counted(&copies));
    array.append(Counted(&copies));
    EXPECT_EQ(copies, 0) << "later writes change the array's own copy in place";
}

TEST(SafeCollectionLockTest, ValuesLeavingACollectionAreDestroyedOutsideItsLock)
{
    // Each value's destructor uses the collection it left; under the lock that would deadlock.
    SafeMap<int, std::shared_ptr<OnDestroy>> map;
    int destroyed = 0;
    // The callbacks refer to the map and the counter by reference, so no such value may still be
    // in the map when the test returns: the counter is destroyed before the map.
    auto valueUsingMap = [&] {
        return std::make_shared<OnDestroy>([&] {
            ++destroyed;
            (void)map.values();
        });
    };
    map[1] = valueUsingMap();
    map[1] = valueUsingMap(); // replaces
    map[2] = valueUsingMap();
    map[2] = std::nullopt;    // removes
    map[3] = valueUsingMap();
    map.remove(3);
    map[4] = valueUsingMap();
    map.removeAll(); // the second values of 1 and of 4
    // One value from the replacement of 1, one from writing none to 2, one from the discarded
    // answer of remove(3), and two from removeAll make five.
    EXPECT_EQ(destroyed, 5);

    SafeArray<std::shared_ptr<OnDestroy>> array;
    int arrayDestroyed = 0;
    array.append(std::make_shared<OnDestroy>([&] {
        ++arrayDestroyed;
        // A null pointer has no callback, so the appended element ends the chain. It must survive
        // the removal that triggered it, hence the count of one afterwards.
        array.append(nullptr);
    }));
    array.removeAll();
    EXPECT_EQ(arrayDestroyed, 1);
    EXPECT_EQ(array.count(), 1u);

    SafeSet<std::shared_ptr<OnDestroy>> set;
    int setDestroyed = 0;
    auto member = std::make_shared<OnDestroy>([&] {
        ++setDestroyed;
        set.insert(nullptr);
    });
    set.insert(member);
    // Gives up the test's own reference so that the set holds the last one; otherwise removeAll
    // would destroy nothing and the callback would not run.
    member.reset();
    set.removeAll();
    EXPECT_EQ(setDestroyed, 1);
    EXPECT_EQ(set.count(), 1u);
}

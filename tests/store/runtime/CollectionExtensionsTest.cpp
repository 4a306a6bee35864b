// Collection extensions: removing the first equal element, sums and extremes over a projection,
// enumeration case names.

#include "store/runtime/CollectionExtensions.h"

#include <gtest/gtest.h>

#include <array>
#include <list>
#include <optional>
#include <string>
#include <vector>

namespace marlix {

// Two enumerators differ only in the case of a letter, so a lookup that ignored case could not
// tell them apart.
enum class Tack { port, starboard, Port };

// The specialization has to be in the marlix namespace and come before the first use of text or
// fromText with Tack.
template <>
struct CaseList<Tack> {
    static constexpr std::array<CaseName<Tack>, 3> kCases{{
        {Tack::port, "port"},
        {Tack::starboard, "starboard"},
        {Tack::Port, "Port"},
    }};
};

} // namespace marlix

using namespace marlix;

TEST(CollectionExtensionsTest, RemoveTakesOnlyTheFirstEqualElement)
{
    const struct {
        std::vector<int> before;
        int element;
        std::vector<int> after;
    } cases[] = {
        {{1, 2, 1}, 1, {2, 1}},
        {{1, 2, 1}, 3, {1, 2, 1}},
        {{}, 1, {}},
        {{2, 2}, 2, {2}},
    };
    for (const auto& c : cases) {
        // The table is const and remove changes its container in place, so each case works on a
        // copy.
        std::vector<int> v = c.before;
        remove(v, c.element);
        EXPECT_EQ(v, c.after) << "removing " << c.element;
    }
}

TEST(CollectionExtensionsTest, SumsAndExtremesAreOfTheProjectedValues)
{
    struct Leg {
        std::string name;
        double miles;
        int hours;
    };
    // Miles add up to 1.5 + 4 + 4 + 0.5 = 10 and hours to 2 + 1 + 7 + 1 = 11. The largest miles
    // and the smallest hours each occur twice.
    const std::vector<Leg> legs{{"a", 1.5, 2}, {"b", 4.0, 1}, {"c", 4.0, 7}, {"d", 0.5, 1}};
    const std::vector<Leg> none;

    EXPECT_DOUBLE_EQ(sum(legs, &Leg::miles), 10.0);
    EXPECT_EQ(sum(legs, [](const Leg& l) { return l.hours; }), 11);
    const auto emptySum = sum(none, &Leg::hours);
    static_assert(std::is_same_v<decltype(emptySum), const int>, "0 of the projected type");
    EXPECT_EQ(emptySum, 0);

    EXPECT_EQ(max(legs, &Leg::miles), 4.0);
    EXPECT_EQ(min(legs, &Leg::hours), 1);
    // An empty range has a sum of 0 but no extreme, hence the empty optional.
    EXPECT_EQ(max(none, &Leg::miles), std::nullopt);
    EXPECT_EQ(min(none, &Leg::miles), std::nullopt);

    // Ties keep the first value: equal under < but told apart by the second member.
    struct Ranked {
        int rank;
        char tag;
        bool operator<(const Ranked& o) const { return rank < o.rank; }
    };
    // Ranks 3 and 1 each occur twice. A max that replaced its candidate on equality would return
    // 'b' instead of 'a', and such a min 'y' instead of 'x'.
    const std::list<Ranked> ranks{{1, 'x'}, {3, 'a'}, {3, 'b'}, {1, 'y'}};
    const auto identity = [](const Ranked& r) { return r; };
    EXPECT_EQ(max(ranks, identity)->tag, 'a');
    EXPECT_EQ(min(ranks, identity)->tag, 'x');
}

TEST(CollectionExtensionsTest, CaseNamesRoundTripExactly)
{
    for (Tack t : {Tack::port, Tack::starboard, Tack::Port})
        EXPECT_EQ(fromText<Tack>(text(t)), t);
    EXPECT_EQ(text(Tack::starboard), "starboard");

    // Matching is exact: another case, a trailing space or empty text gives no value.
    const struct {
        const char* text;
        std::optional<Tack> tack;
    } cases[] = {
        {"Port", Tack::Port},
        {"STARBOARD", std::nullopt},
        {"starboard ", std::nullopt},
        {"", std::nullopt},
        {"beam", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fromText<Tack>(c.text), c.tack) << '"' << c.text << '"';

    // A scoped enumeration is stored as int by default, so 7 is a valid Tack value without an
    // enumerator, and text falls back to its number.
    EXPECT_EQ(text(static_cast<Tack>(7)), "7") << "a value outside the table is no case name";
}

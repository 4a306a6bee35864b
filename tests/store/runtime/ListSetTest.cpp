// The named set registry: its report text, text equivalence and order, and the shared registry.

#include "store/runtime/ListSet.h"

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <string>

using namespace marlix;

namespace {

// Runs the report with standard output captured and answers the text. Captures do not nest, so the
// callback must not start one itself.
std::string printed(const std::function<void()>& report)
{
    testing::internal::CaptureStdout();
    report();
    return testing::internal::GetCapturedStdout();
}

std::string reportOf(const ListSet& registry, const QString& key)
{
    return printed([&] { registry.report(key); });
}

// The part of a heading after the key; expected texts are built as "[ " + key + this + one tabbed
// line per member.
const char* const kRule = " ] ========================\n";

} // namespace

TEST(ListSetTest, ReportPrintsEachMemberOnceInCodePointOrder)
{
    ListSet registry;
    EXPECT_EQ(reportOf(registry, "k"), "") << "an empty registry prints nothing";

    // Added out of order and with a repeat: A (0x41) must come before b (0x62), and b must be
    // listed once.
    registry.add("k", "b");
    registry.add("k", "A");
    registry.add("k", "b");
    EXPECT_EQ(reportOf(registry, "k"), std::string("[ k") + kRule + "\t[A]\n\t[b]\n");
    EXPECT_EQ(reportOf(registry, "K"), "") << "keys are case-sensitive; a key never added to prints nothing";

    // U+FF21 (fullwidth A) sorts before U+1F600 by code point, after it in UTF-16 units.
    registry.add("order", QString::fromUtf8("\xF0\x9F\x98\x80"));
    // In UTF-16 the emoji is a surrogate pair starting with 0xD83D, which is below 0xFF21, so a
    // plain comparison of code units would put it first. The empty text sorts before everything
    // and still gets its own line.
    registry.add("order", QString::fromUtf8("\xEF\xBC\xA1"));
    registry.add("order", "a");
    registry.add("order", "");
    EXPECT_EQ(reportOf(registry, "order"),
              std::string("[ order") + kRule + "\t[]\n\t[a]\n\t[\xEF\xBC\xA1]\n\t[\xF0\x9F\x98\x80]\n");
}

TEST(ListSetTest, CanonicallyEquivalentTextsAreOne)
{
    ListSet registry;
    const QString precomposed = QString::fromUtf8("caf\xC3\xA9");   // é as U+00E9
    const QString decomposed = QString::fromUtf8("cafe\xCC\x81");   // e + U+0301
    // Key and member swap forms between the two calls, so both the lookup of keys and the
    // comparison of members have to treat the forms as equal. The report is expected in the
    // precomposed form for both.
    registry.add(precomposed, decomposed);
    registry.add(decomposed, precomposed);
    const std::string expected = std::string("[ caf\xC3\xA9") + kRule + "\t[caf\xC3\xA9]\n";
    EXPECT_EQ(reportOf(registry, precomposed), expected);
    EXPECT_EQ(reportOf(registry, decomposed), expected);
}

TEST(ListSetTest, SharedRegistryReportsEveryKeyInOrder)
{
    // The shared registry outlives this test, and the full report below is compared exactly.
    // Another test that adds keys to it earlier in the same process would make that comparison
    // fail.
    ListSet& shared = ListSet::shared();
    EXPECT_EQ(&shared, &ListSet::shared());
    shared.add("Unknown Symbol", "ZZZ01");
    shared.add("ObjectTypes handled by default", "M_QUAL");
    shared.add("Unknown Symbol", "AAA02");

    EXPECT_EQ(printed([] { ListSet::report(); }),
              std::string("[ ObjectTypes handled by default") + kRule + "\t[M_QUAL]\n"
                  + "[ Unknown Symbol" + kRule + "\t[AAA02]\n\t[ZZZ01]\n");
    EXPECT_EQ(printed([] { ListSet::reportWithKey("Unknown Symbol"); }),
              std::string("[ Unknown Symbol") + kRule + "\t[AAA02]\n\t[ZZZ01]\n");
    EXPECT_EQ(printed([] { ListSet::reportWithKey("nothing here"); }), "");
}

// The one name order of waypoints, groups and routes: case ignored, digit runs by value.

#include "core/NameOrder.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace marlix {
namespace {

int sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(NameOrderTest, ComparesCaseInsensitivelyAndDigitRunsByValue)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"WP2", "WP10", -1},          // by value, not by character
        {"abc", "ABC", 0},            // case ignored
        {"wp2", "WP10", -1},
        {"WP02", "WP2", 0},           // leading zeros do not count
        {"a", "B", -1},
        {"x", "x1", -1},              // a prefix comes first
        {"Route 100", "Route 20", 1},
        {"A1B2", "a1b10", -1},        // every run counts
        {"123456789012345678901234567890", "99999999999999999999999999999", 1},  // no overflow
        {"1", "a", -1},               // digits before letters, as their code points are
        {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", 0},  // "été" / "ÉTÉ"
        {"", "", 0},
        {"", "a", -1},
    };
    for (const Case& c : cases) {
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(sign(NameOrder::compare(a, b)), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(NameOrder::compare(b, a)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(NameOrderTest, SortsAMixedListIntoOneConsistentOrder)
{
    QStringList names = {"WP10", "wp2", "WP1", "b", "A", "a3", "A20", "10", "9", "x-1", "x 1"};
    std::stable_sort(names.begin(), names.end(), NameOrder::less);
    EXPECT_EQ(names, QStringList({"9", "10", "A", "a3", "A20", "b", "WP1", "wp2", "WP10", "x 1", "x-1"}));
    // Transitivity over every triple of the sorted list (a broken order makes sort undefined).
    for (int i = 0; i < names.size(); ++i)
        for (int j = i; j < names.size(); ++j)
            EXPECT_LE(NameOrder::compare(names[i], names[j]), 0) << names[i].toStdString() << " " << names[j].toStdString();
}

} // namespace
} // namespace marlix

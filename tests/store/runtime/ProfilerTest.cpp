// The profilers with a stepped clock: tallies, totals, the report text and the start/stop lines.

#include "store/runtime/ProfileText.h"
#include "store/runtime/Profiler.h"
#include "store/runtime/SafeProfiler.h"
#include "store/runtime/TallyMap.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>

using namespace marlix;

namespace {

// Rows follow it as key, calls and time per call, separated by single tabs.
const char* const kHeader = "\nKey\t\tCalls\tPer\n";

// Answers the times it is given, one per reading.
class SteppedClock {
public:
    explicit SteppedClock(std::vector<double> times) : times_(std::move(times)) {}
    // at() throws when the list is used up, so a profiler that reads the clock more often than a
    // test planned fails that test and does not continue with made-up times.
    double operator()() { return times_.at(next_++); }

private:
    std::vector<double> times_;
    size_t next_ = 0;
};

class ProfilerTest : public ::testing::Test {
protected:
    // The profiler's state is static and shared by all tests of the process, so it is cleared
    // before each test as well as after.
    void SetUp() override { Profiler::reset(); }
    void TearDown() override
    {
        // Takes the stepped clock away, so that later code does not read from a list that is
        // already used up.
        Profiler::setClock({});
        Profiler::reset();
    }
};

} // namespace

TEST(TallyMapTest, MissingKeysCountFromZero)
{
    TallyMap map;
    EXPECT_EQ(map.tally("a"), 1.0);
    EXPECT_EQ(map.tally("a"), 2.0);
    EXPECT_EQ(map.add("b", 0.25), 0.25);
    // tally and add work on the same numbers: two tallies of "a" gave 2.0, and 0.5 more gives 2.5.
    EXPECT_EQ(map.add("a", 0.5), 2.5);
}

TEST(ProfileTextTest, NumbersAreShortestWithAFractionPart)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {3.0, "3.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1765000000.0, "1765000000.0"},
        {1765000000.25, "1765000000.25"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {9007199254740992.0, "9007199254740992.0"},
        {1e16, "1e+16"},
        {-2.5, "-2.5"},
        {1.0 / 0.0, "inf"},
        {-1.0 / 0.0, "-inf"},
    };
    // The text check is what tells -0.0 from 0.0, since the two compare equal as numbers. The
    // table also brackets the switches to exponent form: 0.0001 is written out but 0.00001 is not,
    // and 9007199254740992.0 is but 1e16 is not.
    for (const auto& c : cases)
        EXPECT_EQ(profileNumber(c.value), c.text);
    for (const auto& c : cases) {
        if (std::isfinite(c.value)) {
            EXPECT_EQ(std::stod(profileNumber(c.value)), c.value) << "reads back exactly: " << c.text;
        }
    }
}

TEST_F(ProfilerTest, ReportListsStoppedKeysWithCallsAndTimePerCall)
{
    EXPECT_EQ(Profiler::report(), kHeader) << "fresh maps report the header alone";

    // Seven readings for the seven calls below, in call order. The fractions are exact in binary,
    // so the sums can be compared with ==.
    Profiler::setClock(SteppedClock({100.0, 100.5, 200.0, 300.0, 301.0, 302.0, 303.5}));
    Profiler::start("b");        // 100.0
    Profiler::stop("b");         // 100.5
    Profiler::start("unstopped"); // 200.0: never stopped, never reported
    Profiler::start("a");        // 300.0
    Profiler::stop("a");         // 301.0: 1.0
    Profiler::start("a");        // 302.0: overwrites the start
    Profiler::stop("a");         // 303.5: 1.5

    EXPECT_EQ(Profiler::total("a"), 2.5);
    EXPECT_EQ(Profiler::total("b"), 0.5);
    EXPECT_EQ(Profiler::total("unstopped"), 0.0);
    // For a, 1.0 + 1.5 = 2.5 over two calls gives 1.25. Rows are in key order, although b was
    // timed first.
    EXPECT_EQ(Profiler::report(), std::string(kHeader) + "a\t2.0\t1.25\nb\t1.0\t0.5\n");

    Profiler::reset();
    EXPECT_EQ(Profiler::report(), kHeader);
}

TEST_F(ProfilerTest, StopsWithoutANewStartCountFromTheOldStartOrFrom1970)
{
    Profiler::setClock(SteppedClock({10.0, 12.0, 15.0, 40.0}));
    Profiler::start("a"); // 10
    Profiler::stop("a");  // 12: 2
    Profiler::stop("a");  // 15: 5 more, from the same start
    EXPECT_EQ(Profiler::total("a"), 7.0);

    Profiler::stop("never started"); // 40: counted from 0, no calls
    EXPECT_EQ(Profiler::total("never started"), 40.0);
    // Calls come from starts, so the second stop of a adds time but no call: 7.0 / 1. The key that
    // was never started has 40.0 / 0, which is printed as inf.
    EXPECT_EQ(Profiler::report(), std::string(kHeader) + "a\t1.0\t7.0\nnever started\t0.0\tinf\n");
}

TEST(SafeProfilerTest, IdsOfOneKeyTimeApartAndAddUp)
{
    SafeProfiler::setClock(SteppedClock({1000.0, 1000.25, 1001.0, 1003.0}));
    testing::internal::CaptureStdout();
    SafeProfiler::start("safe-a", 1); // 1000.0
    SafeProfiler::start("safe-a", 2); // 1000.25
    SafeProfiler::stop("safe-a", 1);  // 1001.0: 1.0
    SafeProfiler::stop("safe-a", 2);  // 1003.0: 2.75
    const std::string printed = testing::internal::GetCapturedStdout();
    SafeProfiler::setClock({});

    EXPECT_EQ(printed,
              "start [safe-a][1][1000.0]\n"
              "start [safe-a][2][1000.25]\n"
              "stop [safe-a][1][1001.0]\n"
              "stop [safe-a][2][1003.0]\n");
    EXPECT_EQ(SafeProfiler::total("safe-a"), 3.75);
    EXPECT_EQ(SafeProfiler::total("safe-never"), 0.0);
    const std::string report = SafeProfiler::report();
    // Tests for the header as a prefix, and the row is then searched for, because this profiler is
    // not reset here and other keys may be in the report. The newline before the key ties the
    // match to the start of a row.
    EXPECT_EQ(report.rfind(kHeader, 0), 0u) << report;
    EXPECT_NE(report.find("\nsafe-a\t2.0\t1.875\n"), std::string::npos) << report;
}

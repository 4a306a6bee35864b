// The shared presentation library is read by tile threads while the main thread may publish a
// new one: readers always see a whole library and keep the one they took. Standard library and
// GoogleTest only (also part of test_tsan).

#include "engine/data/S52.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace marlix;

namespace {

// A library of `rows` BOYLAT point rows; the last one has a condition, the others none.
std::shared_ptr<const S52> library(int rows)
{
    std::string text;
    auto field = [&](const std::string& tag, const std::string& data) {
        std::string length = std::to_string(data.size());
        text += tag + std::string(5 - length.size(), ' ') + length + data + "\n";
    };
    for (int i = 0; i < rows; ++i) {
        field("0001", std::to_string(i));
        field("LUPT", "LU00001NILBOYLATP00005OPAPER_CHART\x1f");
        field("ATTC", i + 1 == rows ? "BOYSHP1\x1f" : "\x1f");
        field("INST", "SY(BOY" + std::to_string(rows) + ")\x1f");
        field("****", "");
    }
    std::ostringstream discard;
    return S52FileToS52::convert(StringToS52File::convert(text), discard);
}

TEST(S52SharedRaceTest, ReadersSeeWholeLibrariesWhileTheyAreReplaced)
{
    const std::shared_ptr<const S52> before = S52::shared();
    const std::vector<std::shared_ptr<const S52>> versions = {library(1), library(2), library(3)};
    S52::setShared(versions[0]);
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    const std::vector<std::string> conditionals = {"BOYSHP1"};
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            int reads = 0;
            while (!done.load() || reads < 100) {
                ++reads;
                const std::shared_ptr<const S52> held = S52::shared();
                const std::size_t rows = held->lookups().size();
                const auto row = held->lookup(ObjectType::BOYLAT, conditionals, GeoType::point,
                                              S52Lookup::StyleType::paperPoint);
                // The row with the condition, of this very library.
                if (!row || row != held->lookups().back()
                    || row->instructions.front().params.front() != "BOY" + std::to_string(rows))
                    failures.fetch_add(1);
            }
        });
    }
    for (int i = 0; i < 300; ++i)
        S52::setShared(versions[std::size_t(i) % versions.size()]);
    done.store(true);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(failures.load(), 0);
    S52::setShared(before);
}

// The program's start leaves the library to be read when first drawn with: threads that ask at
// once all get the one library the load made, and a load that sets nothing is not run again.
TEST(S52SharedRaceTest, ALoadLeftForTheFirstUseRunsOnceForThreadsThatAskTogether)
{
    const std::shared_ptr<const S52> before = S52::shared();
    const std::shared_ptr<const S52> made = library(2);
    std::atomic<int> loads{0};
    S52::setShared(nullptr);
    S52::loadSharedWhenFirstUsed([&] {
        loads.fetch_add(1);
        // Lets the others ask while it runs; the result is the same if they come later.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        S52::setShared(made);
    });
    std::vector<std::shared_ptr<const S52>> got(4);
    std::vector<std::thread> askers;
    for (std::size_t t = 0; t < got.size(); ++t)
        askers.emplace_back([&got, t] { got[t] = S52::shared(); });
    for (std::thread& asker : askers)
        asker.join();
    EXPECT_EQ(loads.load(), 1);
    for (const std::shared_ptr<const S52>& one : got)
        EXPECT_EQ(one, made);

    S52::setShared(nullptr);
    S52::loadSharedWhenFirstUsed([&] { loads.fetch_add(1); });
    EXPECT_EQ(S52::shared(), nullptr);
    EXPECT_EQ(S52::shared(), nullptr);
    EXPECT_EQ(loads.load(), 2);

    S52::loadSharedWhenFirstUsed(nullptr);
    S52::setShared(before);
}

} // namespace

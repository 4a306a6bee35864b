// Fragment assembly: per (VDM/VDO, channel, sequence id), in order, complete messages only.

#include "navinput/ais/AISAssembler.h"
#include "navinput/ais/AISMessage.h"

#include <gtest/gtest.h>

#include <vector>

namespace marlix {
namespace {

// The sentence fields stay as text, so a case can pass an empty, two-digit or non-numeric value
// such as "" or "x" exactly as a parser would see it. own is true for VDO and false for VDM.
struct Fragment {
    bool own;
    const char *count, *number, *sequence, *channel, *payload, *fill;
};

// Runs fragments through one assembler; the MMSI (or 0 for a non-decodable message) of each
// completed message, in order.
std::vector<std::uint32_t> assemble(AISAssembler& assembler, const std::vector<Fragment>& fragments)
{
    std::vector<std::uint32_t> out;
    for (const Fragment& f : fragments) {
        // A fragment that completes nothing adds no entry, while a completed message that fails to
        // decode adds 0. The expected lists can therefore tell "nothing came out" from "something
        // unreadable came out".
        if (auto payload = assembler.processVD(f.own, f.count, f.number, f.sequence, f.channel, f.payload, f.fill)) {
            const auto message = AISMessage::decode(*payload);
            out.push_back(message ? message->mmsi : 0);
        }
    }
    return out;
}

// The two fragments of a type 5 from sample.aivdm (MMSI 351759000) and a one-fragment type 1
// (MMSI 371798000).
constexpr const char* k5a = "55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8";
// Each payload character carries 6 bits. The 60 characters of k5a give 360 bits and these 11 give
// 66, less 2 fill bits, so the joined message has 424 bits. That is why this fragment goes in with
// fill "2" when it ends a message.
constexpr const char* k5b = "88888888880";
constexpr const char* k1 = "15RTgt0PAso;90TKcjM8h6g208CQ";

TEST(AISAssembler, CompletesOnlyWholeMessagesInOrder)
{
    struct Case {
        const char* what;
        std::vector<Fragment> fragments;
        std::vector<std::uint32_t> expected;
        // Partial messages still held once the case has run. Cases that leave none omit it.
        std::size_t pendingAfter = 0;
    };
    // The gap and repeat cases send one more fragment after the fault, to show that the partial
    // message is gone and cannot be resumed. In the "starts over" case the first payload "1111"
    // would lead the joined bits if it were kept, and the expected MMSI would not come out.
    const std::vector<Case> cases = {
        {"two fragments", {{false, "2", "1", "3", "A", k5a, "0"}, {false, "2", "2", "3", "A", k5b, "2"}}, {351759000}},
        {"a one-fragment message between the two fragments is kept and so is the long one",
         {{false, "2", "1", "3", "A", k5a, "0"}, {false, "1", "1", "", "B", k1, "0"}, {false, "2", "2", "3", "A", k5b, "2"}},
         {371798000, 351759000}},
        {"the same sequence id on the other channel does not disturb",
         {{false, "2", "1", "3", "A", k5a, "0"}, {false, "2", "1", "3", "B", k5a, "0"},
          {false, "2", "2", "3", "B", k5b, "2"}, {false, "2", "2", "3", "A", k5b, "2"}},
         {351759000, 351759000}},
        {"VDO and VDM with the same key are apart",
         {{true, "2", "1", "3", "A", k5a, "0"}, {false, "2", "1", "3", "A", k5a, "0"},
          {true, "2", "2", "3", "A", k5b, "2"}},
         {351759000}, 1},
        {"a lone last fragment gives nothing", {{false, "2", "2", "3", "A", k5b, "2"}}, {}},
        {"a last fragment after a completed message gives nothing",
         {{false, "2", "1", "3", "A", k5a, "0"}, {false, "2", "2", "3", "A", k5b, "2"}, {false, "2", "2", "3", "A", k5b, "2"}},
         {351759000}},
        {"another sequence id is another message",
         {{false, "2", "1", "3", "A", k5a, "0"}, {false, "2", "2", "4", "A", k5b, "2"}}, {}, 1},
        {"a gap drops the partial message",
         {{false, "3", "1", "1", "A", k5a, "0"}, {false, "3", "3", "1", "A", k5b, "2"},
          {false, "3", "2", "1", "A", k5b, "0"}},
         {}},
        {"a repeated later fragment drops it", {{false, "3", "1", "1", "A", k5a, "0"}, {false, "3", "1", "1", "A", k5a, "0"},
                                          {false, "3", "2", "1", "A", k5b, "0"}, {false, "3", "2", "1", "A", k5b, "0"}},
         {}},
        {"a count that changes drops it", {{false, "2", "1", "3", "A", k5a, "0"}, {false, "3", "2", "3", "A", k5b, "2"}}, {}},
        {"a new first fragment starts over",
         {{false, "2", "1", "3", "A", "1111", "0"}, {false, "2", "1", "3", "A", k5a, "0"}, {false, "2", "2", "3", "A", k5b, "2"}},
         {351759000}},
        {"fragments without sequence id assemble too",
         {{false, "2", "1", "", "A", k5a, "0"}, {false, "2", "2", "", "A", k5b, "2"}}, {351759000}},
    };
    for (const Case& c : cases) {
        // A new assembler for each case keeps leftovers, such as the open VDM fragment in the
        // VDO/VDM case, out of the next case's pending count.
        AISAssembler assembler;
        EXPECT_EQ(assemble(assembler, c.fragments), c.expected) << c.what;
        EXPECT_EQ(assembler.pendingCount(), c.pendingAfter) << c.what;
    }
}

TEST(AISAssembler, DropsMalformedFragments)
{
    // Each entry spoils one field of a message that would otherwise complete at once, being
    // fragment 1 of 1. An empty result therefore comes from that field and not from waiting for
    // more fragments.
    const std::vector<Fragment> bad = {
        {false, "", "1", "", "A", k1, "0"},      {false, "1", "", "", "A", k1, "0"},
        {false, "1", "1", "", "A", k1, ""},      {false, "0", "1", "", "A", k1, "0"},
        {false, "10", "1", "", "A", k1, "0"},    {false, "1", "2", "", "A", k1, "0"},
        {false, "1", "1", "", "A", k1, "6"},     {false, "1", "1", "", "A", k1, "x"},
        {false, "1", "1", "12", "A", k1, "0"},   {false, "1", "1", "", "AB", k1, "0"},
        {false, "1", "1", "", "A", "15RTgt0P X", "0"},
    };
    for (const Fragment& f : bad) {
        AISAssembler assembler;
        EXPECT_FALSE(assembler.processVD(f.own, f.count, f.number, f.sequence, f.channel, f.payload, f.fill))
            << f.count << "," << f.number << "," << f.sequence << "," << f.channel << "," << f.payload << "," << f.fill;
    }
    // Fill bits come off the end; a missing payload adds nothing.
    AISAssembler assembler;
    // Two characters give 12 bits, and 5 fill bits leave 7.
    auto m = assembler.processVD(false, "1", "1", "", "A", "ww", "5");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->bits.size(), 7u);
    m = assembler.processVD(false, "1", "1", "", "A", "", "0");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->bits.empty());
    EXPECT_FALSE(AISMessage::decode(*m));
}

TEST(AISAssembler, KeepsABoundedNumberOfPartialMessages)
{
    AISAssembler assembler;
    // First fragments on many channels never completed: the oldest ones give way.
    const char* channels[] = {"A", "B", "1", "2", "", "C", "D", "E", "F", "G"};
    // Ten channels with two sequence ids make 20 separate keys, which must exceed kMaxPending for
    // anything to be dropped. The order matters below: channel A with id 0 goes in first, channel
    // G with id 1 last.
    for (const char* channel : channels) {
        for (const char* sequence : {"0", "1"})
            assembler.processVD(false, "2", "1", sequence, channel, k5a, "0");
    }
    EXPECT_EQ(assembler.pendingCount(), AISAssembler::kMaxPending);
    // The newest still completes; the oldest was dropped.
    EXPECT_TRUE(assembler.processVD(false, "2", "2", "1", "G", k5b, "2"));
    // The completion above has already freed a place, but a dropped first fragment does not come
    // back.
    EXPECT_FALSE(assembler.processVD(false, "2", "2", "0", "A", k5b, "2"));
}

TEST(AISAssembler, TakesSentencesAfterTheChecksumTest)
{
    AISAssembler assembler;
    // The fields after the sentence name would form a complete one-fragment message, so only the
    // name can cause the refusal. The strings here carry no checksum suffix.
    EXPECT_FALSE(assembler.processSentence("$GPGGA,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CQ,0"));
    auto m = assembler.processSentence("!AIVDO,1,1,,,15RTgt0PAso;90TKcjM8h6g208CQ,0");
    // ASSERT stops the test here if there is no message, since the next lines dereference m.
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->own);
    EXPECT_EQ(m->channel, "");
    m = assembler.processSentence("!AIVDM,1,1,,B,15RTgt0PAso;90TKcjM8h6g208CQ,0");
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->own);
    EXPECT_EQ(m->channel, "B");
    // 28 characters of 6 bits with no fill give 168.
    EXPECT_EQ(m->bits.size(), 168u);
}

} // namespace
} // namespace marlix

// Line assembly of an NMEA stream that arrives in pieces: order, split lines, the 255-byte
// rule of the serial port, and the cut after a discard.

#include "navinput/NMEALineAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using marlix::NMEALineAssembler;

namespace {

// Takes out finished lines after every arrival, so a line split over two arrivals comes out only
// after the second. An unfinished tail stays in the assembler, and a later call with the same one
// continues it.
std::vector<std::string> feed(NMEALineAssembler& lines, const std::vector<std::string>& arrivals)
{
    std::vector<std::string> out;
    for (const std::string& arrival : arrivals) {
        lines.append(arrival);
        while (auto line = lines.next())
            out.push_back(*line);
    }
    return out;
}

} // namespace

TEST(NMEALineAssembler, CasesAcrossArrivals)
{
    const std::string a = "$GPGGA,1*00\r\n";
    const std::string b = "$GPRMC,2*00\r\n";
    const std::string longest = std::string(254, 'x') + "\n"; // 255 with its line feed: kept
    // 256 bytes with its line feed, one more than the longest line that is kept.
    const std::string tooLong = std::string(255, 'y') + "\n";
    struct Case {
        const char* name;
        std::vector<std::string> arrivals;
        std::vector<std::string> lines;
    };
    // In the over-long partial case 200 + 100 bytes pass the limit before any line feed came, so
    // the later "zz" must go with them and not come out as a short line.
    const std::vector<Case> cases = {
        { "two in one arrival", { a + b }, { a, b } },
        { "one split over two", { a.substr(0, 5), a.substr(5) + b }, { a, b } },
        { "split byte by byte", { "$G", "P", "X\r", "\n" }, { "$GPX\r\n" } },
        { "partial line waits", { a + "$GPR" }, { a } },
        { "longest line passes", { longest, a }, { longest, a } },
        { "over-long line in one arrival goes whole", { tooLong + a }, { a } },
        { "over-long partial goes up to its line feed", { std::string(200, 'z'), std::string(100, 'z'), "zz\n" + a },
          { a } },
        { "over-long line followed in the same arrival", { a + tooLong + b }, { a, b } },
        { "empty arrivals change nothing", { "", a, "" }, { a } },
    };
    for (const Case& c : cases) {
        // A new assembler for each case, since "partial line waits" leaves "$GPR" behind, which
        // would run into the next case's first line.
        NMEALineAssembler lines;
        EXPECT_EQ(feed(lines, c.arrivals), c.lines) << c.name;
    }
}

TEST(NMEALineAssembler, MemoryStaysBoundedWithoutLineFeeds)
{
    NMEALineAssembler lines;
    // Nothing calls next() between these appends, so the bound has to hold without a reader
    // draining the lines.
    for (int i = 0; i < 1000; ++i)
        lines.append(std::string(1000, 'q'));
    EXPECT_LT(lines.buffered(), NMEALineAssembler::kMaximumLine);
    EXPECT_FALSE(lines.next());
    lines.append("q\n$OK\n");
    EXPECT_EQ(lines.next(), std::optional<std::string>("$OK\n"));
    // The 1000 appends and the closing "q" are one line up to its line feed, so they count once.
    EXPECT_EQ(lines.droppedLines(), 1u);
}

TEST(NMEALineAssembler, DiscardDropsTheRestOfTheCutLine)
{
    NMEALineAssembler lines;
    lines.append("$A\n$B\n$PART");
    // Bytes, not lines: 3 + 3 + 5, with the two finished lines nobody had taken yet.
    EXPECT_EQ(lines.discardAll(), 11u);
    EXPECT_EQ(lines.buffered(), 0u);
    // The tail of "$PART..." is no line of its own.
    EXPECT_EQ(feed(lines, { "IAL\n$C\n" }), std::vector<std::string> { "$C\n" });
    // A discard at a line boundary cuts nothing.
    lines.append("$D\n");
    lines.discardAll();
    // If the discard still waited for a line feed here, "$E" would be swallowed as a tail.
    EXPECT_EQ(feed(lines, { "$E\n" }), std::vector<std::string> { "$E\n" });
}

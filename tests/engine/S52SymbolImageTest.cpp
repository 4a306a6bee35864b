// Vector symbols drawn by their pen interpreter: where the image goes, what hand-written symbols
// leave on it (probed pixel by pixel), the whole shipped library, and the first rendering from
// several threads at once.

#include "engine/data/S52.h"
#include "engine/data/S52Symbol.h"
#include "support/DaiText.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace s52_symbol_image_test {

using namespace marlix;
using marlix::test::DaiText;
using marlix::test::SharedS52;

namespace {

// A symbol whose box is (0, 0, 1000, 1000) with the pivot in its middle.
constexpr const char* kMiddlePivot = "V005000050001000010000000000000";

// Makes the library of `dai` the shared one for the life of the guard.
class SharedLibrary {
public:
    explicit SharedLibrary(const DaiText& dai) : library_(dai.library()), shared_(library_) {}
    // Searches in library order and returns the first symbol whose token matches exactly, or null
    // if none does. The tests that go on to draw check for null first where the token is built at
    // run time.
    std::shared_ptr<const S52Symbol> symbol(const std::string& token) const
    {
        for (const auto& symbol : library_->symbols()) {
            if (symbol->token() == token)
                return symbol;
        }
        return nullptr;
    }
    QColor color(const std::string& token) const
    {
        // Resolves only against this library's DAY scheme, so the expected colours come from the
        // same table the symbols are drawn with. Both lookups are dereferenced at once: ask only
        // for tokens that the table holds. The "red" probe avoids this call for that reason.
        return S52::color(token, S52::scheme("DAY", library_->colorSchemes())->colors)->color();
    }

private:
    // Must stay declared before shared_: members are initialised in declaration order, and shared_
    // is built from this pointer.
    std::shared_ptr<const S52> library_;
    SharedS52 shared_;
};

// Probes at 0.1 pixel per symbol unit: symbol point (x, y) of a box at (0, 0) is pixel
// ((x + 60) / 10, (y + 60) / 10), rows downward as in the symbol.
constexpr double kProbeScale = 0.1;
QColor at(const QImage& image, int x, int y)
{
    // The casts cut the fraction off: symbol point (500, 500) gives 560 * 0.1, so pixel (56, 56).
    // The point has to lie within the painted image.
    return image.pixelColor(int((x + 60) * kProbeScale), int((y + 60) * kProbeScale));
}

bool sameRgb(const QColor& a, const QColor& b)
{
    // Alpha is not compared here, so a test that cares about opacity has to check it separately.
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
           && std::abs(a.blue() - b.blue()) <= 2;
}

} // namespace

TEST(S52SymbolImageTest, PlacementPutsThePivotOnThePointAtFractionalSizes)
{
    DaiText dai;
    dai.field("0001", "1");
    dai.field("SYMB", "SY00001NIL");
    // pivot (1250, 1200), box 500 × 400 at (1000, 1000)
    dai.field("SYMD", "WORKED01V012500120000500004000100001000");
    dai.field("SCRF", "ACHBLK");
    dai.field("SVCT", "SPA;SW5;PU1250,1200;PD\x1f");
    dai.field("****", "");
    dai.dayTable();
    const SharedLibrary library(dai);
    const auto symbol = library.symbol("WORKED01");
    ASSERT_TRUE(symbol);

    // The expected numbers take 0.043 points per symbol unit and a margin of 60 units on each
    // side. The width is (500 + 120) * 0.043 = 26.66 and the height (400 + 120) * 0.043 = 22.36.
    // The pivot is 250 + 60 = 310 units from the left edge, so x is 100 - 13.33 = 86.67.
    // Vertically it is 200 + 60 = 260 units from either edge, so y is 100 - 11.18 = 88.82.
    const S52Symbol::Box placed = symbol->placementRect({100, 100});
    EXPECT_NEAR(placed.x, 86.67, 1e-9);
    EXPECT_NEAR(placed.y, 88.82, 1e-9);
    EXPECT_NEAR(placed.width, 26.66, 1e-9);
    EXPECT_NEAR(placed.height, 22.36, 1e-9);

    // Drawn at the final size, rounded up: 26.66 × 22.36 points at 2 pixels per point.
    std::ostringstream out;
    const std::shared_ptr<const QImage> image = symbol->renderImage(2, out);
    ASSERT_TRUE(image);
    // At ratio 2 the exact size is 53.32 × 44.72 pixels, and each side is rounded up on its own.
    EXPECT_EQ(image->size(), QSize(54, 45));
    EXPECT_EQ(image->devicePixelRatio(), 2);
    EXPECT_EQ(out.str(), "");
    // The pivot's dot lands at the pivot: 310 and 260 units from the image's left and bottom.
    EXPECT_GT(image->pixelColor(int(310 * 0.086), int(45 - 260 * 0.086)).alpha(), 0);
    // Made once: a second call, at another ratio, gets the same image.
    EXPECT_EQ(symbol->renderImage(1, out), image);
}

TEST(S52SymbolImageTest, PenCommandsLeaveTheirMarks)
{
    struct Probe {
        int x, y;
        const char* colour; // a DAY token, "red", or nullptr for transparent
        // Ignored when colour is null, since such a probe expects an alpha of 0.
        int alpha = 255;
    };
    struct Case {
        const char* what;
        // Each pen is a letter followed by its five-character token, with the pens run together:
        // "ACHREDBCHGRN" makes SPA draw in CHRED and SPB in CHGRN.
        const char* colours;
        const char* steps;
        std::vector<Probe> probes;
    };
    // Many cases probe beside the mark as well as on it, so a stroke too wide or a fill that
    // spreads fails too. In the hole case (800, 500) is 300 units from the centre, between the
    // radii 200 and 400, while (950, 500) is 450 units out. In the SW case (500, 400) lies 100
    // units off the line, to catch it being stroked at the later width.
    const Case cases[] = {
        {"a PD without coordinates leaves a round dot", "ACHBLK", "SPA;SW3;PU500,500;PD",
         {{500, 500, "CHBLK"}, {500, 700, nullptr}}},
        {"a polygon filled", "ACHRED", "SPA;PU100,100;PM0;PD900,100,900,900,100,900,100,100;PM2;FP",
         {{500, 500, "CHRED"}, {950, 500, nullptr}}},
        {"a polygon edged", "ACHRED", "SPA;SW2;PU100,100;PM0;PD900,100,900,900,100,900,100,100;PM2;EP",
         {{500, 500, nullptr}, {100, 500, "CHRED"}}},
        {"a polygon never filled or edged is not drawn", "ACHRED",
         "SPA;SW2;PU100,100;PM0;PD900,100,900,900,100,900,100,100;PM2",
         {{500, 500, nullptr}, {100, 500, nullptr}}},
        {"a sub-polygon circle cuts a hole in a polygon circle", "ACHGRN",
         "SPA;PU500,500;PM0;CI400;PM1;CI200;PM2;FP",
         {{500, 500, nullptr}, {800, 500, "CHGRN"}, {500, 200, "CHGRN"}, {950, 500, nullptr}}},
        {"a circle outside polygon mode is stroked at once, before any PD", "ACHBLK", "SPA;SW2;PU500,500;CI300",
         {{800, 500, "CHBLK"}, {500, 200, "CHBLK"}, {500, 500, nullptr}}},
        {"SP strokes the line so far in the old colour; the pen goes on in the new one", "ACHREDBCHGRN",
         "SPA;SW2;PU100,300;PD500,300;SPB;PD900,300",
         {{300, 300, "CHRED"}, {700, 300, "CHGRN"}}},
        {"SW strokes the line so far at the old width", "ACHBLK", "SPA;SW1;PU100,300;PD900,300;SW8",
         {{500, 300, "CHBLK"}, {500, 400, nullptr}}},
        {"a letter whose token the DAY table lacks draws red", "ACHXXX", "SPA;SW3;PU500,500;PD",
         {{500, 500, "red"}}},
        {"ST 1, 2, 3 and 0 are opacity 0.25, 0.5, 0.75 and 1", "ACHBLK",
         "SPA;PU0,0;ST1;PM0;PD200,0,200,200,0,200,0,0;PM2;FP;"
         "ST2;PU300,0;PM0;PD500,0,500,200,300,200,300,0;PM2;FP;"
         "ST3;PU600,0;PM0;PD800,0,800,200,600,200,600,0;PM2;FP;"
         "ST0;PU0,400;PM0;PD200,400,200,600,0,600,0,400;PM2;FP",
         {{100, 100, "CHBLK", 64}, {400, 100, "CHBLK", 128}, {700, 100, "CHBLK", 191}, {100, 500, "CHBLK", 255}}},
        {"FP returns to the opaque current colour", "ACHBLK",
         "SPA;ST2;PU0,0;PM0;PD200,0,200,200,0,200,0,0;PM2;FP;PU300,0;PM0;PD500,0,500,200,300,200,300,0;PM2;FP",
         {{100, 100, "CHBLK", 128}, {400, 100, "CHBLK", 255}}},
    };

    DaiText dai;
    dai.dayTable();
    // The index is padded to four digits, so case 0 becomes CASE0000 and case 10 CASE0010. The
    // lookup in the next loop builds the same token and has to change with this one.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        dai.symbol("CASE" + std::string(4 - std::to_string(i).size(), '0') + std::to_string(i), kMiddlePivot,
                   cases[i].colours, cases[i].steps);
    const SharedLibrary library(dai);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const auto symbol = library.symbol("CASE" + std::string(4 - std::to_string(i).size(), '0') + std::to_string(i));
        ASSERT_TRUE(symbol);
        std::ostringstream out;
        // The scale has to be the one at() converts with, or the probes read the wrong pixels.
        const QImage image = symbol->paintImage(kProbeScale, out);
        // A missing colour token and a polygon left undrawn count as well-formed, so those cases
        // must be silent too.
        EXPECT_EQ(out.str(), "");
        for (const Probe& probe : cases[i].probes) {
            SCOPED_TRACE(testing::Message() << "at (" << probe.x << ", " << probe.y << ")");
            const QColor seen = at(image, probe.x, probe.y);
            // Handled before the colour is looked up, because a std::string cannot be made from a
            // null pointer.
            if (!probe.colour) {
                EXPECT_EQ(seen.alpha(), 0);
                continue;
            }
            const QColor expected = std::string(probe.colour) == "red" ? QColor(Qt::red) : library.color(probe.colour);
            ASSERT_TRUE(expected.isValid());
            // Opacity times 255, rounded: 0.25 gives 64, 0.5 gives 128 and 0.75 gives 191.
            EXPECT_NEAR(seen.alpha(), probe.alpha, 2);
            EXPECT_TRUE(sameRgb(seen, expected)) << seen.name().toStdString() << " for " << expected.name().toStdString();
        }
    }
}

TEST(S52SymbolImageTest, MalformedStepsAreSkippedWithOneMessage)
{
    DaiText dai;
    dai.dayTable();
    dai.symbol("BROKEN01", kMiddlePivot, "ACHBLK",
               "ST2;PD;SPQ;SPA;SW3;PU1,2,3;PM7;FP;PMx;PU500,500;PM1;PD;CIx;PD500,500");
    const SharedLibrary library(dai);
    std::ostringstream out;
    const QImage image = library.symbol("BROKEN01")->paintImage(kProbeScale, out);
    // Nine of the fourteen steps are listed, in their original order and spelling. PD is skipped
    // only the first time, before any pen is selected; the same step after PU500,500 is accepted.
    // SPQ names a letter that the colour reference does not define.
    EXPECT_EQ(out.str(), "Symbol [BROKEN01] steps skipped [ST2;PD;SPQ;PU1,2,3;PM7;FP;PMx;PM1;CIx]\n");
    // What was well formed still draws: the dot at (500, 500).
    EXPECT_TRUE(sameRgb(at(image, 500, 500), library.color("CHBLK")));
}

TEST(S52SymbolImageTest, EveryShippedSymbolDrawsWithoutAMessage)
{
    // Kept so that the last line can put it back, since loadShared replaces a library the other
    // tests in this process also see.
    const std::shared_ptr<const S52> before = S52::shared();
    S52::loadShared();
    const std::shared_ptr<const S52> shipped = S52::shared();
    ASSERT_TRUE(shipped);
    // An exact count, repeated for the drawn symbols below: a library with more or fewer symbols
    // needs both numbers changed.
    ASSERT_EQ(shipped->symbols().size(), 532u);
    std::ostringstream out;
    int drawn = 0;
    for (const auto& symbol : shipped->symbols()) {
        const QImage image = symbol->paintImage(S52Symbol::kViewScale, out);
        // A lambda, so that the first visible pixel ends both loops at once.
        const bool anything = [&] {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y).alpha() > 0)
                        return true;
            return false;
        }();
        drawn += anything;
    }
    // One stream gathers the messages of all the symbols, and each message names its symbol, so a
    // failure shows which ones are at fault.
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(drawn, 532);
    S52::setShared(before);
}

TEST(S52SymbolImageTest, EightThreadsAskingAtOnceGetOneImage)
{
    DaiText dai;
    dai.dayTable();
    dai.symbol("RACE0001", kMiddlePivot, "ACHBLK", "SPA;SW2;PU500,500;CI300;PU100,100;PM0;PD900,100,900,900,100,900,100,100;PM2;EP");
    const SharedLibrary library(dai);
    const auto symbol = library.symbol("RACE0001");
    constexpr int kThreads = 8;
    // Sized before the threads start: each writes only its own element, so no lock is needed and
    // the vector never reallocates under them.
    std::vector<std::shared_ptr<const QImage>> images(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // Holds each thread until all eight have arrived, so that the first calls to
            // renderImage overlap instead of running one after another.
            start.arrive_and_wait();
            images[i] = symbol->renderImage();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Without this check eight null pointers would pass as equal.
    ASSERT_TRUE(images[0]);
    for (const auto& image : images)
        EXPECT_EQ(image, images[0]);
}

} // namespace s52_symbol_image_test

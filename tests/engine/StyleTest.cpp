// Styles from look-up instructions over the shipped presentation library, and the shared
// drawing resources (day colours, the first engine's renderer, the text pens).

#include "charts/s52/S52Render.h"
#include "engine/data/S52.h"
#include "engine/render/Style.h"
#include "engine/render/TextPens.h"
#include "platform/Fonts.h"
#include "store/runtime/ListSet.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace marlix;

namespace {

// Makes the shipped library the shared one while the test runs.
class StyleTest : public testing::Test {
protected:
    // An earlier test in the same process may have left another library published, or none. The
    // one found is remembered and replaced just for the test.
    void SetUp() override
    {
        before_ = S52::shared();
        // The shipped library is recognised by its 532 symbols, which saves loading it again for
        // each test. If the shipped file gains or loses a symbol, this number has to change with
        // it.
        if (!before_ || before_->symbols().size() != 532u)
            S52::loadShared();
        ASSERT_TRUE(S52::shared());
    }
    // Also runs when the test body fails, so the earlier library is put back in any case, even
    // when it was null.
    void TearDown() override { S52::setShared(before_); }

    // Text that does not parse fails the test and is left out, so the result can be shorter than
    // the input.
    static std::vector<S52Instruction> instructions(std::initializer_list<const char*> texts)
    {
        std::vector<S52Instruction> out;
        for (const char* text : texts) {
            const std::optional<S52Instruction> instruction = S52Instruction::init(text);
            EXPECT_TRUE(instruction) << text;
            if (instruction)
                out.push_back(*instruction);
        }
        return out;
    }
    static QColor day(const char* token)
    {
        const std::optional<QColor> color = Style::dayColor(token);
        // A fatal ASSERT cannot be used in a function that returns a value, so a missing colour is
        // reported here and an invalid one is returned.
        EXPECT_TRUE(color) << token;
        return color.value_or(QColor());
    }

private:
    std::shared_ptr<const S52> before_;
};

// Empty means that all five optional fields are unset, as opposed to being set to a default.
bool isEmpty(const Style& style)
{
    return !style.strokeColor && !style.fillColor && !style.lineStyle && !style.lineWidth && !style.symbol;
}

} // namespace

TEST_F(StyleTest, InstructionsBecomeTheStyle)
{
    std::ostringstream out;
    // The two instructions fill different fields of one style: LS sets stroke colour, width and
    // pattern, AC sets the fill.
    const Style depthContour(instructions({"LS(DASH,2,DEPCN)", "AC(DEPVS)"}), out);
    EXPECT_EQ(depthContour.strokeColor, day("DEPCN"));
    EXPECT_EQ(depthContour.lineWidth, 2.0);
    EXPECT_EQ(depthContour.lineStyle, LineStyle::dashed);
    EXPECT_EQ(depthContour.fillColor, day("DEPVS"));
    EXPECT_FALSE(depthContour.symbol);
    // The expected colours come from the same library as the style, so a mixed-up stroke and fill
    // would go unnoticed if these two were equal.
    EXPECT_NE(day("DEPCN"), day("DEPVS"));

    // Both instructions write the fill, and the later one overwrites the earlier.
    const Style lastWins(instructions({"AC(LANDA)", "AC(DEPDW)"}), out);
    EXPECT_EQ(lastWins.fillColor, day("DEPDW"));
    EXPECT_NE(day("LANDA"), day("DEPDW"));

    const Style dotted(instructions({"LS(DOTT,1,CHBLK)"}), out);
    EXPECT_EQ(dotted.lineStyle, LineStyle::dotted);
    EXPECT_EQ(out.str(), "");

    const Style symbol(instructions({"SY(BOYCAN01)"}), out);
    EXPECT_EQ(symbol.symbol, Symbol::BOYCAN01);

    // Text instructions set none of the style's fields, and they are not reported as unknown
    // either.
    EXPECT_TRUE(isEmpty(Style(instructions({"TX(OBJNAM,1,2,2,'15110',0,0,CHBLK,26)", "TE('%s','OBJNAM',1,2,2,'15110',0,0,CHBLK,26)"}), out)));
    EXPECT_TRUE(isEmpty(Style(std::vector<S52Instruction>{}, out)));
    EXPECT_EQ(out.str(), "");
}

TEST_F(StyleTest, UnknownPatternIsReportedAndDrawnSolid)
{
    std::ostringstream out;
    const Style style(instructions({"LS(WAVY,3,CHBLK)"}), out);
    EXPECT_EQ(out.str(), "Unknown line style found [WAVY]\n");
    // The unknown pattern costs the line nothing but its pattern; width and colour are still taken
    // from the same instruction.
    EXPECT_EQ(style.lineStyle, LineStyle::solid);
    EXPECT_EQ(style.lineWidth, 3.0);
    EXPECT_EQ(style.strokeColor, day("CHBLK"));
}

TEST_F(StyleTest, UnknownSymbolIsCollected)
{
    std::ostringstream out;
    const Style style(instructions({"SY(NOTASY99)"}), out);
    EXPECT_EQ(style.symbol, Symbol::unknown);
    testing::internal::CaptureStdout();
    // The name goes to the shared ListSet instead of the stream. That set may hold names from
    // other tests, so the output is searched for this one and not compared as a whole.
    ListSet::shared().report("Unknown Symbol");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("\t[NOTASY99]\n"), std::string::npos);
}

TEST_F(StyleTest, ComplexLineIsWidthOneDashedInItsFirstPenColour)
{
    std::ostringstream out;
    // The first engine's line style of an archipelagic sea lane, drawn with its first pen colour.
    const Style style(instructions({"LC(ARCSLN01)"}), out);
    EXPECT_EQ(style.lineWidth, 1.0);
    EXPECT_EQ(style.lineStyle, LineStyle::dashed);
    // Derives the expected colour independently of the style: token to line style, line style to
    // its colour entry, entry to colour token, token to day colour. Both steps are checked for
    // null before they are dereferenced.
    const auto lnst = Style::sharedS52Render().s52LnstForToken("ARCSLN01");
    ASSERT_TRUE(lnst);
    const auto ccie = Style::sharedS52Render().s52CcieForS52Item(*lnst);
    ASSERT_TRUE(ccie);
    // The temporary std::string lives until the end of the full expression, so the pointer stays
    // valid throughout the call to day().
    EXPECT_EQ(style.strokeColor, day(ccie->ctok().toStdString().c_str()));

    const Style unknown(instructions({"LC(NOSUCH01)"}), out);
    EXPECT_FALSE(unknown.strokeColor) << "a line style the renderer does not know leaves the stroke unset";
    EXPECT_EQ(unknown.lineWidth, 1.0);
    EXPECT_EQ(unknown.lineStyle, LineStyle::dashed);
    EXPECT_EQ(&Style::sharedS52Render(), &Style::sharedS52Render());
}

TEST_F(StyleTest, MissingColoursAndNumbersLeaveTheFieldUnset)
{
    std::ostringstream out;
    // "wide" is not a number, so the width stays unset, while SOLD in the same instruction still
    // sets the pattern.
    const Style style(instructions({"AC(NOCOL)", "LS(SOLD,wide,NOCOL)"}), out);
    EXPECT_FALSE(style.fillColor);
    EXPECT_FALSE(style.strokeColor);
    EXPECT_FALSE(style.lineWidth);
    EXPECT_EQ(style.lineStyle, LineStyle::solid);

    // Held here so that the library can be published again after the null. The check in between is
    // not fatal, so the restoring line is reached even if it fails.
    const auto saved = S52::shared();
    S52::setShared(nullptr);
    EXPECT_FALSE(Style::dayColor("CHBLK")) << "no library, no colour";
    S52::setShared(saved);
}

TEST(TextPensTest, TheLabelPens)
{
    const QColor grey02 = QColor::fromRgbF(0.2f, 0.2f, 0.2f);
    const QColor grey05 = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    struct Case {
        const char* name;
        // Refers to the pen that TextPens owns instead of a copy.
        const Pen& pen;
        bool chartFace;
        int pixels;
        bool bold;
        bool italic;
        QColor color;
    };
    const Case cases[] = {
        {"textLarge14", TextPens::textLarge14(), true, 14, true, true, grey02},
        {"textLarge11", TextPens::textLarge11(), true, 11, true, true, grey02},
        {"text11", TextPens::text11(), true, 11, false, true, grey02},
        {"textLarge23", TextPens::textLarge23(), true, 23, true, true, grey02},
        {"textLarge18", TextPens::textLarge18(), true, 18, true, true, grey02},
        {"text18", TextPens::text18(), true, 18, false, true, grey02},
        {"land10", TextPens::land10(), true, 10, false, false, grey02},
        {"land16", TextPens::land16(), true, 16, false, false, grey02},
        {"lake", TextPens::lake(), true, 10, false, false, grey02},
        {"elevation", TextPens::elevation(), true, 10, false, false, grey02},
        {"seabed", TextPens::seabed(), true, 10, false, true, grey02},
        {"sounding", TextPens::sounding(), false, 9, false, false, grey05},
        {"diagnostic", TextPens::diagnostic(), false, 9, true, false, QColor::fromRgbF(0.9f, 0.45f, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the two truth values tests both directions: the sounding and diagnostic pens
        // must not use the chart family.
        EXPECT_EQ(c.pen.font().family() == Fonts::chartFamily(), c.chartFace);
        EXPECT_EQ(c.pen.font().pixelSize(), c.pixels);
        EXPECT_EQ(c.pen.font().bold(), c.bold);
        EXPECT_EQ(c.pen.font().italic(), c.italic);
        // rgba() compares eight bits per channel, where 0.2 becomes 51, so finer rounding of the
        // float values does not matter.
        EXPECT_EQ(c.pen.color().rgba(), c.color.rgba());
        EXPECT_EQ(c.pen.alignment(), TextAlignment::left);
        EXPECT_FALSE(c.pen.kern());
    }
    // The same address twice shows that a pen is made once and handed out by reference.
    EXPECT_EQ(&TextPens::lake(), &TextPens::lake());

    EXPECT_FALSE(TextPens::largeText()) << "off until engine start reads the settings";
    TextPens::setLargeText(true);
    EXPECT_TRUE(TextPens::largeText());
    // The flag is process-wide, so it is switched off again; the check for off above would
    // otherwise fail on a repeated run in the same process.
    TextPens::setLargeText(false);
}

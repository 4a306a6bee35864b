/*
 * Mixes the window's colours once into a table and hands them out by enumerator. The first call to
 * rgb() builds the table, and later calls only index into it, so the order of its rows must be
 * that of AccountColor.
 */
#include "account/AccountPalette.h"

#include <array>

namespace marlix {

namespace {

// The name travels with the value so that rgb() can check each row's place in the table.
struct Entry {
    AccountColor name;
    RGB value;
};

std::array<Entry, AccountPalette::kCount> makeTable()
{
    const RGB black(0, 0, 0);
    const RGB white(1, 1, 1);
    const RGB yellow(1, 1, 0);
    const RGB midGrey(0.5, 0.5, 0.5);
    const RGB straw = yellow.blend(midGrey, 0.7);
    const RGB lightStraw = yellow.blend(midGrey, 0.5);
    const RGB olive = RGB::fromRedGreenBlue(97, 97, 53);
    const RGB navy = RGB::fromRedGreenBlue(7, 22, 39);
    const RGB cream = RGB::fromRedGreenBlue(255, 247, 233);
    // For example paper moves straw (0.65, 0.65, 0.35) seven tenths of the way to white: 0.65 +
    // 0.35 · 0.7 = 0.895 and 0.35 + 0.65 · 0.7 = 0.805, giving (0.895, 0.895, 0.805).
    return {{
        {AccountColor::paper, straw.blend(white, 0.7)},
        {AccountColor::lightPaper, straw.blend(white, 0.9)},
        {AccountColor::band, straw.blend(white, 0.96)},
        {AccountColor::darkRule, straw.blend(black, 0.3)},
        {AccountColor::rowInk, straw.blend(black, 0.2)},
        {AccountColor::rowRule, straw.blend(white, 0.2)},
        {AccountColor::switchBorder, straw.blend(white, 0.5)},
        {AccountColor::olive, olive},
        {AccountColor::switchInk, olive.blend(black, 0.2)},
        {AccountColor::marketingPaper, lightStraw.blend(white, 0.8)},
        {AccountColor::marketingRule, straw.blend(black, 0.1)},
        {AccountColor::quoteInk, lightStraw.blend(black, 0.5)},
        {AccountColor::navy, navy},
        {AccountColor::cream, cream},
        {AccountColor::pitchBorder, cream.blend(black, 0.5)},
        {AccountColor::slate, navy.blend(white, 0.2)},
        {AccountColor::sand, cream.blend(black, 0.2)},
        {AccountColor::greyText, black.blend(white, 0.4)},
    }};
}

} // namespace

// The reference points into a static table and stays valid for the run. kCount is taken from
// greyText, so a new colour goes before it in the enumeration and at the same place in
// makeTable().
const RGB& AccountPalette::rgb(AccountColor color)
{
    static const auto table = [] {
        auto t = makeTable();
        for (int i = 0; i < kCount; ++i)
            Q_ASSERT(int(t[size_t(i)].name) == i);  // one row per name, in the enumeration's order
        return t;
    }();
    return table[size_t(color)].value;
}

} // namespace marlix

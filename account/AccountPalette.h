#pragma once
// The colours of the chart account window, mixed from a few base colours. Every colour is
// opaque and is either fixed or a blend, blend(a, b, f) = a + (b − a)·f per component
// (RGB::blend). The two tones most of them start from: straw = blend(yellow, mid grey, 0.7)
// = (0.65, 0.65, 0.35) and light straw = blend(yellow, mid grey, 0.5) = (0.75, 0.75, 0.25).

#include "store/ui/RGB.h"

#include <QColor>

namespace marlix {

enum class AccountColor {
    paper,           // window, table, scroll view, even rows, panel and switch backgrounds
    lightPaper,      // odd rows
    band,            // header and footer backgrounds
    darkRule,        // header texts; header, footer and NOAA-view lines
    rowInk,          // row texts
    rowRule,         // row separators
    switchBorder,    // border of a Toggle
    olive,           // panel border, account panel texts
    switchInk,       // caption of a Toggle
    marketingPaper,  // marketing view background
    marketingRule,   // marketing view top line
    quoteInk,        // marketing quote
    navy,            // pitch panel background
    cream,           // pitch text, title link text
    pitchBorder,     // pitch panel border
    slate,           // title link background
    sand,            // title link border
    greyText,        // NOAA view texts
};

class AccountPalette {
public:
    AccountPalette() = delete;
    static constexpr int kCount = int(AccountColor::greyText) + 1;

    static const RGB& rgb(AccountColor color);
    static QColor color(AccountColor color) { return rgb(color).nsColor(); }
};

} // namespace marlix

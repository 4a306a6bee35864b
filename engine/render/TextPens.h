#pragma once
// The text pens of the engine's labels, each made once (thread-safe on first use) and kept for
// the life of the process, and the large-text switch the labels read at every drawing.
//
// "Helvetica" is the chart face (Fonts::chartFont, Helvetica metrics); "system" is Qt's general
// font. Sizes are pixels (one point is one logical pixel). Grey 0.2 and 0.5 are black blended
// that far towards white; the diagnostic colour is orange (1, 0.5, 0) blended 10% towards black.
// Every pen is left-aligned, without kern or baseline offset.
//
//   pen          font                        colour      labels
//   diagnostic   system, 9, bold             orange      any feature's object class and conditions
//   textLarge14  Helvetica, bold italic, 14  grey 0.2    text, large font, scale ≤ 75000
//   textLarge11  Helvetica, bold italic, 11  grey 0.2    text, large font, scale > 75000
//   text11       Helvetica, italic, 11       grey 0.2    text without large font
//   textLarge23  Helvetica, bold italic, 23  grey 0.2    as textLarge14 with large text on
//   textLarge18  Helvetica, bold italic, 18  grey 0.2    as textLarge11 with large text on
//   text18       Helvetica, italic, 18       grey 0.2    as text11 with large text on
//   land10       Helvetica, 10               grey 0.2    land-area name
//   land16       Helvetica, 16               grey 0.2    land-area name, large text on
//   lake         Helvetica, 10               grey 0.2    lake name
//   sounding     system, 9                   grey 0.5    depth soundings
//   elevation    Helvetica, 10               grey 0.2    elevations
//   seabed       Helvetica, italic, 10       grey 0.2    seabed texts

#include "store/ui/Pen.h"

#include <QPointF>
#include <QString>

class QPainter;

namespace marlix {

class TextPens {
public:
    static const Pen& diagnostic();
    static const Pen& textLarge14();
    static const Pen& textLarge11();
    static const Pen& text11();
    static const Pen& textLarge23();
    static const Pen& textLarge18();
    static const Pen& text18();
    static const Pen& land10();
    static const Pen& land16();
    static const Pen& lake();
    static const Pen& sounding();
    static const Pen& elevation();
    static const Pen& seabed();

    // The settings' "largeText", as the tile threads see it: false until engine start sets it,
    // then updated by every settings save. Tile threads never read the settings document.
    static bool largeText();
    static void setLargeText(bool on);

    // text::draw with the point (the line box's lower-left corner, tile points) put on a
    // 1/64 device pixel: Qt turns a text's device position into 1/64ths by truncation toward
    // zero, so a label that starts before a tile's origin came 1/64 pixel further on than in
    // the neighbouring tile or one drawing of the view, and some of its glyphs were rendered
    // at another sub-pixel position on each side of the seam.
    static void drawLabel(QPainter& painter, const QString& text, const QPointF& point, const Pen& pen);
};

} // namespace marlix

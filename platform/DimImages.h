#pragma once
// Pictures and colours kept from dazzling an eye adapted to the dark: at night the program draws
// nothing brighter than a ceiling (the brightest colour of the night chart). Dimming scales every
// channel by one factor, so a picture keeps its shape and hues, only darker. A dark palette (the
// night one: its base darker than its text) gives the ceiling of the widgets that draw in it, its
// text's grey level: what a lamp or an icon in such a widget draws stays under the text around it.
//
// Grey level is Qt's qGray (11 R + 16 G + 5 B over 32), 0 to 255.

#include <QColor>
#include <QImage>
#include <QPalette>

namespace marlix {

// `image` (as ARGB32) with every channel scaled so that its brightest channel, and so every
// pixel's grey level, is at most `ceiling`; unchanged (but converted) when it is already.
QImage dimmedTo(const QImage& image, int ceiling);
// The same for one colour (its alpha kept).
QColor dimmedTo(const QColor& colour, int ceiling);

// Whether `palette` is a dark one: its base darker than its text.
bool isDarkPalette(const QPalette& palette);
// The ceiling of what is drawn in `palette`: its text's grey level when it is dark, 255 otherwise.
int paletteCeiling(const QPalette& palette);
// A fixed ground or ink colour of a hand-painted view as shown in `palette`: itself in a light
// palette. In a dark one its lightness turns over into the palette's own range, from its base to
// its text: a colour of grey level g shows as base + (text − base) · min(1, (255 − g) / 127). A
// light day ground (white, pale paper) becomes the dark ground, an ink of middle grey or darker
// the palette's text, and what lies between keeps its order; the alpha is kept. So a view made
// dark on light by day stays readable at night and nothing in it is brighter than the text.
QColor inPalette(const QColor& day, const QPalette& palette);
// A fixed ink a list's model gives a row (black, grey, a signal red or green) as shown in
// `palette`: itself in a light palette. In a dark one a grey ink (black included) turns over as
// `inPalette` turns it, so black becomes the text and a grey a fainter text; a coloured ink keeps
// its hue, scaled down to a grey level no higher than the palette's ceiling.
QColor inkInPalette(const QColor& ink, const QPalette& palette);

} // namespace marlix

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

} // namespace marlix

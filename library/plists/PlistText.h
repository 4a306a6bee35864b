#pragma once
// Small text rules the chart property-list utilities share: the lenient number reading of chart
// indexes and text lists, the home-relative paths they are given, and what XML can carry.

#include <QString>

namespace marlix::plists {

// The number at the start of the text after blanks ("12.5abc" is 12.5); 0 when there is none.
// Locale-free.
double leadingDouble(const QString& text);
// The integer at the start of the text after blanks; 0 when there is none.
qint64 leadingInteger(const QString& text);
// "~/Desktop/…" is below the XDG desktop folder, "~/…" below the home folder; anything else as
// it stands.
QString expandTilde(const QString& path);
// The text without the characters XML 1.0 cannot carry (control characters other than tab,
// line feed and carriage return, U+FFFE, U+FFFF, unpaired surrogates).
QString withoutXmlForbidden(const QString& text);

} // namespace marlix::plists

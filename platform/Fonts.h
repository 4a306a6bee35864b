#pragma once
// The one place fonts are chosen. Chart text uses a face with Helvetica metrics (Nimbus Sans
// from fonts-urw-base35). Qt silently substitutes another family (usually DejaVu) for one it
// cannot find, which changes every text width: the resolved family is checked once and a
// substitution is logged.

#include <QFont>
#include <QString>

namespace marlix {

class Fonts {
public:
    // The family asked for chart text: "Nimbus Sans".
    static QString chartFamily();

    // The chart text face at `size` points (one point is one logical pixel; the size is
    // rounded to a whole pixel). The first call checks the family (see checkChartFamily).
    static QFont chartFont(qreal size);

    // Resolves the chart family once and logs (marlix.platform) when Qt gave another one.
    // True when the asked family is the one used. Needs a Q(Gui)Application.
    static bool checkChartFamily();

    // The family Qt actually uses for chartFamily().
    static QString resolvedChartFamily();

    // The chart account window's faces are named after faces no Debian package ships; each
    // has a packaged stand-in of a like character, all from fonts-urw-base35: "American
    // Typewriter" → Nimbus Mono PS in bold, "Kodchasan" → URW Gothic and "Apple Chancery" →
    // Z003. Any other family is asked for as it is.
    static QString standInFamily(const QString& family);
    // The stand-in of `family` at `size` points (a whole pixel, at least 1).
    static QFont named(const QString& family, qreal size);
};

} // namespace marlix

/*
 * Turns the size of the primary display into the figures the views scale by. The constructor takes
 * an optional size, puts the longer side first, looks for an exact match in a table of known
 * displays and otherwise picks the nearest aspect ratio. shared() builds one instance from a
 * replaceable size source on its first call and keeps it, so a source set later has no effect on
 * it.
 */
#include "store/ui/Screen.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <mutex>

namespace marlix {

namespace {

std::optional<QSizeF> primaryScreenSize()
{
    // QGuiApplication::primaryScreen() needs a GUI application; with none, or only a
    // QCoreApplication, the cast gives null and the fallback size is used.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return QSizeF(screen->size());
}

Screen::SizeSource& sizeSource()
{
    static Screen::SizeSource source = primaryScreenSize;
    return source;
}

struct Known {
    double width, height;
    Screen::Dimensions dimensions;
    Screen::Ratio ratio;
};

constexpr Known kKnown[] = {
    {1024, 768, Screen::Dimensions::dim1024x768, Screen::Ratio::rat133},
    {1080, 810, Screen::Dimensions::dim1080x810, Screen::Ratio::rat133},
    {1112, 834, Screen::Dimensions::dim1112x834, Screen::Ratio::rat133},
    {1366, 1024, Screen::Dimensions::dim1366x1024, Screen::Ratio::rat133},
    {1180, 820, Screen::Dimensions::dim1180x820, Screen::Ratio::rat143},
    {1194, 834, Screen::Dimensions::dim1194x834, Screen::Ratio::rat143},
    {1133, 744, Screen::Dimensions::dim1133x744, Screen::Ratio::rat152},
};

} // namespace

double Screen::ratioValue(Ratio ratio)
{
    switch (ratio) {
    case Ratio::rat067: return 0.67;
    case Ratio::rat056: return 0.56;
    case Ratio::rat046: return 0.46;
    case Ratio::rat133: return 1.33;
    case Ratio::rat143: return 1.43;
    case Ratio::rat152: return 1.52;
    case Ratio::other: return 1.0;
    }
    return 1.0;
}

Screen::Screen(std::optional<QSizeF> size)
{
    // Each side falls back on its own, as a display that answers one side but not the other would.
    const double first = size && size->width() > 0 ? size->width() : 1024;
    const double second = size && size->height() > 0 ? size->height() : 768;
    width = std::max(first, second);
    height = std::min(first, second);
    dimensions = Dimensions::dimOther;
    bool matched = false;
    for (const Known& known : kKnown) {
        // Exact comparison of doubles holds here because whole pixel counts convert without
        // rounding.
        if (known.width == width && known.height == height) {
            dimensions = known.dimensions;
            ratio = known.ratio;
            matched = true;
            break;
        }
    }
    if (!matched) {
        double best = 9;
        for (Ratio candidate : kAllRatios) {
            // Relative distance from the candidate: 1920 × 1080 is 1.778, which scores 0.17
            // against 1.52 and 0.34 against 1.33, so it becomes rat152. As width is never below
            // height, the ratios under 1 always lose to other (1.0).
            const double score = std::fabs(1.0 - (width / height) / ratioValue(candidate));
            if (score < best) {
                best = score;
                ratio = candidate;
            }
        }
    }
    // A height of 1080 gives 1.40625.
    s = height / 768.0;
}

const Screen& Screen::shared()
{
    static const Screen instance(sizeSource()());
    return instance;
}

void Screen::setSizeSource(SizeSource source)
{
    sizeSource() = std::move(source);
}

} // namespace marlix

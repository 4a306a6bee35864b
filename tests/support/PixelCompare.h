#pragma once
// Pixels of two images of one size whose colours differ by more than `levels` in a channel:
// anti-aliasing moves a pixel's coverage a little, a misplaced dash or line a lot.

#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace marlix::test {

inline int differingPixels(const QImage& a, const QImage& b, int levels)
{
    int count = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > levels || std::abs(qGreen(p) - qGreen(q)) > levels
                || std::abs(qBlue(p) - qBlue(q)) > levels)
                ++count;
        }
    return count;
}

// The largest difference of a channel, alpha included, between two images of one size.
inline int worstDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

} // namespace marlix::test

#pragma once
// Two chart pictures compared as a person would see them: pixels whose channels differ by more
// than anti-aliasing can make them differ, grouped into clusters of touching pixels (eight
// neighbours). Anti-aliasing along an edge moved by a fraction of a pixel leaves scattered pixels
// and thin short runs; a symbol, a sounding or a label that is missing, moved or recoloured leaves
// a solid cluster of dozens of pixels. So a comparison fails on any solid cluster larger than a
// few pixels, however few clusters there are, instead of on a share of the whole picture. A
// cluster one pixel thin is the edge of a line that moved by a fraction of a pixel (a run along a
// line near the view's border measured 12 pixels): it is kept apart, and only a long one fails.

#include <QImage>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <vector>

namespace marlix::test {

struct PictureDifference {
    int pixels = 0;          // pixels off by more than the tolerance
    int worst = 0;           // the largest channel difference seen
    int clusters = 0;        // groups of touching differing pixels
    int largest = 0;         // pixels in the largest group at least two pixels thick
    QRect largestBounds;     // where that group lies
    int longestRun = 0;      // pixels in the largest group one pixel thin (a line's edge)

    // What a missing, moved or recoloured symbol, sounding or label leaves.
    bool showsAFeature(int largestNoise, int longestEdgeRun) const
    {
        return largest > largestNoise || longestRun > longestEdgeRun;
    }

    friend std::ostream& operator<<(std::ostream& out, const PictureDifference& d)
    {
        return out << d.pixels << " pixels differ in " << d.clusters << " clusters, the largest of " << d.largest
                   << " pixels at (" << d.largestBounds.x() << "," << d.largestBounds.y() << " "
                   << d.largestBounds.width() << "x" << d.largestBounds.height() << "), the longest thin run of "
                   << d.longestRun << ", worst channel difference " << d.worst;
    }
};

inline PictureDifference comparePictures(const QImage& a, const QImage& b, int channelTolerance)
{
    PictureDifference d;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    const int w = std::min(x.width(), y.width());
    const int h = std::min(x.height(), y.height());
    std::vector<unsigned char> differs(std::size_t(w) * std::size_t(h), 0);
    for (int row = 0; row < h; ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < w; ++col) {
            const int delta = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                        std::abs(qBlue(p[col]) - qBlue(q[col])),
                                        std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
            d.worst = std::max(d.worst, delta);
            if (delta > channelTolerance) {
                differs[std::size_t(row) * w + col] = 1;
                ++d.pixels;
            }
        }
    }
    // Flood fill from each differing pixel not yet in a cluster.
    std::vector<QPoint> stack;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            if (differs[std::size_t(row) * w + col] != 1)
                continue;
            ++d.clusters;
            int size = 0;
            QRect bounds(col, row, 1, 1);
            differs[std::size_t(row) * w + col] = 2;
            stack.assign(1, QPoint(col, row));
            while (!stack.empty()) {
                const QPoint at = stack.back();
                stack.pop_back();
                ++size;
                bounds |= QRect(at, QSize(1, 1));
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = at.x() + dx;
                        const int ny = at.y() + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                            continue;
                        unsigned char& mark = differs[std::size_t(ny) * w + nx];
                        if (mark == 1) {
                            mark = 2;
                            stack.emplace_back(nx, ny);
                        }
                    }
                }
            }
            if (bounds.width() == 1 || bounds.height() == 1) {
                d.longestRun = std::max(d.longestRun, size);
            } else if (size > d.largest) {
                d.largest = size;
                d.largestBounds = bounds;
            }
        }
    }
    return d;
}

} // namespace marlix::test

#pragma once
// Two chart pictures compared as a person would see them: pixels whose channels differ by more
// than anti-aliasing can make them differ, grouped into clusters of touching pixels (eight
// neighbours). Anti-aliasing along an edge moved by a fraction of a pixel leaves scattered pixels
// and thin short runs; a symbol, a sounding or a label that is missing, moved or recoloured leaves
// a solid cluster of dozens of pixels. So a comparison fails on any solid cluster larger than a
// few pixels, however few clusters there are, instead of on a share of the whole picture. A
// cluster one pixel thin is the edge of a line that moved by a fraction of a pixel (a run along a
// line near the view's border measured 12 pixels): it is kept apart, and only a long one fails.
// Given the palette the pictures are drawn in, a pixel whose nearest palette colour changed
// differs too, however small the change, where either picture is solid around it (see
// PicturePalette).

#include <QImage>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <unordered_map>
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

// The colours a picture is drawn in (a colour table of the presentation library). Under a
// palette a pixel also differs when the palette colour nearest it changes between the pictures
// and one picture shows that colour all around it, however close the two colours are: the night
// table's colours lie a few levels apart, well
// inside any tolerance that anti-aliasing needs, so a tolerance alone would let land painted as
// water pass.
class PicturePalette {
public:
    PicturePalette() = default;
    explicit PicturePalette(std::vector<QRgb> colours) : colours_(std::move(colours)) {}
    bool isEmpty() const { return colours_.empty(); }
    QRgb colourOf(int index) const { return index < 0 ? 0 : colours_[std::size_t(index)] & 0xffffff; }
    // The index of the palette colour nearest `pixel` (alpha aside); -1 without colours.
    int nearest(QRgb pixel) const
    {
        const auto known = cache_.find(pixel);
        if (known != cache_.end())
            return known->second;
        int best = -1;
        long bestDistance = 0;
        for (std::size_t i = 0; i < colours_.size(); ++i) {
            const long dr = qRed(pixel) - qRed(colours_[i]);
            const long dg = qGreen(pixel) - qGreen(colours_[i]);
            const long db = qBlue(pixel) - qBlue(colours_[i]);
            const long distance = dr * dr + dg * dg + db * db;
            if (best < 0 || distance < bestDistance) {
                best = int(i);
                bestDistance = distance;
            }
        }
        cache_.emplace(pixel, best);
        return best;
    }

private:
    std::vector<QRgb> colours_;
    mutable std::unordered_map<QRgb, int> cache_;
};

inline PictureDifference comparePictures(const QImage& a, const QImage& b, int channelTolerance,
                                         const PicturePalette& palette = PicturePalette())
{
    PictureDifference d;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    const int w = std::min(x.width(), y.width());
    const int h = std::min(x.height(), y.height());
    std::vector<unsigned char> differs(std::size_t(w) * std::size_t(h), 0);
    // Under a palette: each pixel's nearest palette colour, and whether its eight neighbours
    // share it (a pixel inside an area or a symbol's stroke rather than on an edge).
    std::vector<int> nearestX, nearestY;
    if (!palette.isEmpty()) {
        nearestX.resize(differs.size());
        nearestY.resize(differs.size());
        for (int row = 0; row < h; ++row) {
            const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
            const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
            for (int col = 0; col < w; ++col) {
                nearestX[std::size_t(row) * w + col] = int(palette.colourOf(palette.nearest(p[col])));
                nearestY[std::size_t(row) * w + col] = int(palette.colourOf(palette.nearest(q[col])));
            }
        }
    }
    const auto solid = [&](const std::vector<int>& nearest, int col, int row) {
        const int own = nearest[std::size_t(row) * w + col];
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = std::clamp(col + dx, 0, w - 1);
                const int ny = std::clamp(row + dy, 0, h - 1);
                if (nearest[std::size_t(ny) * w + nx] != own)
                    return false;
            }
        return true;
    };
    for (int row = 0; row < h; ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < w; ++col) {
            const int delta = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                        std::abs(qBlue(p[col]) - qBlue(q[col])),
                                        std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
            d.worst = std::max(d.worst, delta);
            // Another palette colour (two colours of the palette that are the same colour count
            // as one) where one of the pictures is solid around the pixel: an area or a stroke
            // that is there in one picture and not in the other. An edge moved by a fraction of
            // a pixel changes only pixels that have both colours around them in both pictures.
            const std::size_t at = std::size_t(row) * w + col;
            const bool otherColour = !palette.isEmpty() && delta > 0 && nearestX[at] != nearestY[at]
                                     && (solid(nearestX, col, row) || solid(nearestY, col, row));
            if (delta > channelTolerance || otherColour) {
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

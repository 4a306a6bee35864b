#pragma once
// The scale step of a raster chart, and probes of the chart window's picture inside it: the picture of the visible area
// is drawn (the chart picture alone, no overlay) over a colour no chart has, and at places of
// the chart where its image is one colour all around, the picture must show that colour. The
// places are a grid over the chart's image inside its outline, taken where they lie in view;
// a picture that lost the chart (the grid, the world base image, nothing) fails them.

#include "charts/bsb/BSBChart.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/NSChartImageView.h"
#include "chartwindow/NSChartView.h"
#include "core/S57Controller.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QString>

#include <algorithm>
#include <cmath>

namespace marlix::test {

// The palette's scale step nearest a chart's own scale (1:`scaled`).
inline int nearestScaleStep(unsigned scaled)
{
    int best = 0;
    for (int i = 1; i < ChartSettingsController::kScaleCount; ++i)
        if (std::fabs(std::log(double(ChartSettingsController::kScales[size_t(i)]) / scaled))
            < std::fabs(std::log(double(ChartSettingsController::kScales[size_t(best)]) / scaled)))
            best = i;
    return best;
}

struct RasterProbeResult {
    int checked = 0;
    int matched = 0;
    QString why;
    bool ok() const { return checked >= 4 && matched == checked; }
};

// Whether the image's index is the same in the square of `radius` about (x, y) (row from top).
inline bool uniformAround(const QImage& image, int x, int y, int radius)
{
    if (x - radius < 0 || y - radius < 0 || x + radius >= image.width() || y + radius >= image.height())
        return false;
    const uchar index = image.constScanLine(y)[x];
    for (int row = y - radius; row <= y + radius; ++row) {
        const uchar* line = image.constScanLine(row);
        for (int col = x - radius; col <= x + radius; ++col)
            if (line[col] != index)
                return false;
    }
    return true;
}

inline RasterProbeResult probeRasterPicture(NSChartView& view, const S57Controller& projection, const BSBChart& raster)
{
    RasterProbeResult result;
    const QRectF visible = view.visibleRect();
    const QImage source = raster.fullImageRef();
    const BSBScale placement = projection.bsbScale();
    if (visible.isEmpty() || source.isNull() || source.format() != QImage::Format_Indexed8 || !placement.usable) {
        result.why = QStringLiteral("no picture, no chart image or the chart is not attached");
        return result;
    }
    const QColor unpainted(1, 254, 3);
    QImage picture(visible.size().toSize(), QImage::Format_ARGB32);
    picture.fill(unpainted);
    {
        QPainter painter(&picture);
        painter.setTransform(QTransform(1, 0, 0, -1, -visible.left(), visible.bottom()));
        view.chartImageView()->drawRect(painter, visible);
    }

    // The outline as the chart states it, placed afresh (not the chart's cached path).
    QPolygonF outline;
    for (const NavPoint& p : raster.extents()) {
        const NavPoint q = projection.mercatorPositionToPoint(p);
        outline << QPointF(q.x, q.y);
    }
    // Image pixels per chart point; the square must hold what the drawing mixes in, and the
    // placement's rounding. Shown at less than half its pixels the picture is reduced by the whole
    // factor at or above the shrink p and the blocks enlarged with Qt's filter: a device pixel's
    // colour comes from up to half a device pixel, one block and half a block away, 2p + 1.5 image
    // pixels (Qt's filter on the picture itself reaches p / 2 + 1).
    const double perPoint = 1.0 / placement.scale;
    const int radius = std::max(2, static_cast<int>(std::ceil(2.0 * perPoint)) + 3);
    const int w = source.width(), h = source.height();
    constexpr int kGrid = 14;
    for (int gy = 1; gy < kGrid; ++gy) {
        for (int gx = 1; gx < kGrid; ++gx) {
            const int x = w * gx / kGrid, y = h * gy / kGrid;
            if (!uniformAround(source, x, y, radius))
                continue;
            const NavPoint position = raster.pointToPosition(NavPoint{double(x), double(h - 1 - y)});
            const NavPoint at = projection.positionToPoint(position);
            const QPointF chartPoint(at.x, at.y);
            if (!outline.containsPoint(chartPoint, Qt::OddEvenFill))
                continue;
            const QPoint pixel(static_cast<int>(std::floor(at.x - visible.left())),
                               static_cast<int>(std::floor(visible.bottom() - at.y)));
            if (!picture.rect().adjusted(2, 2, -2, -2).contains(pixel))
                continue;
            ++result.checked;
            const QColor want = QColor::fromRgb(source.color(source.constScanLine(y)[x]));
            const QColor got = picture.pixelColor(pixel);
            if (std::abs(want.red() - got.red()) <= 3 && std::abs(want.green() - got.green()) <= 3
                && std::abs(want.blue() - got.blue()) <= 3) {
                ++result.matched;
            } else if (result.why.size() < 400) {
                result.why += QStringLiteral("image (%1, %2) at view (%3, %4): %5 wanted, %6 drawn; ")
                                  .arg(x)
                                  .arg(y)
                                  .arg(pixel.x())
                                  .arg(pixel.y())
                                  .arg(want.name(), got.name());
            }
        }
    }
    if (result.checked < 4)
        result.why += QStringLiteral("only %1 places of the chart in view").arg(result.checked);
    return result;
}

} // namespace marlix::test

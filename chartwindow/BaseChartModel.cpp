/*
 * Checks the size of a world picture and draws a fixed part of it through a tiled pyramid. The
 * constructor reads the header alone; pixels are decoded by the pyramid as a draw needs them. Both
 * draws end in the static one, which works from a snapshot and reads nothing of the model, so a
 * pass on another thread can use it. A decoding failure found later turns the model invalid for
 * every caller.
 */
#include "chartwindow/BaseChartModel.h"

#include "chartwindow/LowLightColors.h"
#include "chartwindow/WorldPyramid.h"
#include "core/S57Controller.h"
#include "platform/Bundle.h"

#include <QImageReader>
#include <QLoggingCategory>
#include <QPainter>

#include <cmath>

namespace marlix {

namespace {
Q_LOGGING_CATEGORY(logBaseChart, "marlix.chartwindow")
}

BaseChartModel* BaseChartModel::baseChart()
{
    static BaseChartModel* shared = new BaseChartModel(Bundle::pathForResource("world", "jpg"));
    return shared;
}

BaseChartModel::BaseChartModel(const QString& imagePath) : imagePath_(imagePath)
{
    if (!imagePath.isEmpty()) {
        QImageReader reader(imagePath);
        const QSize size = reader.canRead() ? reader.size() : QSize();
        const QRectF needed = srcRect();
        if (!size.isValid()) {
            // An empty path is not reported here; the model then just stays invalid. For the size
            // check that follows, the source rectangle ends at 216 + 7830 = 8046 across and 270 +
            // 4176 = 4446 up, so a smaller picture is refused.
            qCWarning(logBaseChart) << "world base chart" << imagePath << "unreadable:" << reader.errorString();
        } else if (size.width() < needed.right() || size.height() < needed.bottom()) {
            qCWarning(logBaseChart) << "world base chart" << imagePath << "is" << size
                                    << "and does not hold its source rectangle";
        } else {
            imageSize_ = size;
            valid_ = true;
            pyramid_ = std::make_shared<WorldPyramid>(imagePath, size);
        }
    }
    // A usable picture starts out shown.
    show_ = isValid();
}

bool BaseChartModel::isValid() const
{
    // Asked anew at each call, because the pyramid can break long after the header was accepted.
    return valid_ && !(pyramid_ && pyramid_->broken());
}

QImage BaseChartModel::baseChartImage() const
{
    if (!isValid())
        return {};
    QImageReader reader(imagePath_);
    // The whole picture is larger than Qt's default allocation limit allows.
    reader.setAllocationLimit(0);
    QImage image = reader.read();
    if (image.isNull() || image.size() != imageSize_) {
        qCWarning(logBaseChart) << "world base chart" << imagePath_ << "unreadable:" << reader.errorString();
        // Never shown from now on.
        valid_ = false;
        return {};
    }
    return image;
}

QRectF BaseChartModel::imageRect() const
{
    if (!isValid())
        return {};
    const QRectF src = srcRect();
    // Turns the bottom-left origin into a top-left one. In a picture 5000 rows high the part would
    // start at row 5000 - 270 - 4176 = 554.
    return QRectF(src.x(), imageSize_.height() - src.y() - src.height(), src.width(), src.height());
}

QRectF BaseChartModel::drawInRect() const
{
    if (!s57Controller_)
        return {};
    const NavPoint origin = s57Controller_->mercatorPositionToPoint(NavPoint{-180.0, -60.0});
    const NavPoint corner = s57Controller_->mercatorPositionToPoint(NavPoint{180.0, 75.0});
    return QRectF(origin.x, origin.y, std::fabs(corner.x - origin.x) + 1.0, std::fabs(corner.y - origin.y) + 1.0);
}

bool BaseChartModel::draw(QPainter& painter, const QRectF& destination, std::function<void()> ready) const
{
    if (!isValid() || destination.isEmpty())
        return true;
    Snapshot drawn{pyramid_, imageRect(), destination, lowLight_,
                   lowLight_ ? LowLightColors::night().dimAlpha() : 0};
    return draw(painter, drawn, std::move(ready));
}

std::optional<BaseChartModel::Snapshot> BaseChartModel::snapshot() const
{
    if (!isValid())
        return std::nullopt;
    // The projection is read here, on the calling thread, so the draw needs only the finished
    // rectangle.
    return Snapshot{pyramid_, imageRect(), drawInRect(), lowLight_, lowLight_ ? LowLightColors::night().dimAlpha() : 0};
}

bool BaseChartModel::draw(QPainter& painter, const Snapshot& snapshot, std::function<void()> ready)
{
    const QRectF& destination = snapshot.destination;
    if (!snapshot.pyramid || destination.isEmpty() || snapshot.pyramid->broken())
        return true;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setOpacity(1.0);
    // Filtered, not sampled: a level is drawn at 0.71 to 1.41 of its size.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Upright in y-up coordinates: the picture's top row goes to the rectangle's top edge.
    painter.translate(destination.left(), destination.top() + destination.height());
    // With the flip, local row 0 lies on the edge with the largest y, and later rows run down from
    // there.
    painter.scale(1.0, -1.0);
    const QRectF target(0, 0, destination.width(), destination.height());
    // Chosen before the call below, which moves `ready` away.
    const WorldPyramid::Decode mode = ready ? WorldPyramid::Decode::onWorker : WorldPyramid::Decode::onCaller;
    const bool complete = snapshot.pyramid->draw(painter, target, snapshot.source, mode, std::move(ready));
    if (snapshot.lowLight) {
        // Source mode would replace the picture with the translucent black instead of dimming it.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillRect(target, QColor(0, 0, 0, snapshot.dimAlpha));
    }
    painter.restore();
    return complete;
}

} // namespace marlix

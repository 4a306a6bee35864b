#include "account/ImageView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <mutex>
#include <vector>

namespace marlix {

ImageView::ImageView(QWidget* parent) : QWidget(parent)
{
    setGeometry(0, 0, 0, 0);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ImageView::setImage(const QImage& image)
{
    image_ = image;
    scaled_ = QPixmap();
    scaledFor_ = QSize();
    update();
}

void ImageView::setTopCornerRadius(double radius)
{
    topCornerRadius_ = radius;
    update();
}

namespace {

// Pictures scaled ahead, each taken by the first paint that wants it. Few: one per window
// offered.
struct Prepared {
    qint64 key;
    QSize pixels;
    QImage scaled;
};

std::mutex& preparedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<Prepared>& prepared()
{
    static std::vector<Prepared> list;
    return list;
}

QImage smoothlyScaled(const QImage& image, QSize pixels)
{
    return image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage takePrepared(qint64 key, QSize pixels)
{
    std::lock_guard lock(preparedMutex());
    auto& list = prepared();
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const Prepared& p) { return p.key == key && p.pixels == pixels; });
    if (found == list.end())
        return {};
    QImage scaled = std::move(found->scaled);
    list.erase(found);
    return scaled;
}

} // namespace

QSize ImageView::scaledPixels(QSize imageSize, QSize viewSize, qreal ratio)
{
    if (imageSize.isEmpty() || viewSize.isEmpty())
        return {};
    return (QSizeF(imageSize).scaled(QSizeF(viewSize), Qt::KeepAspectRatio) * ratio).toSize();
}

void ImageView::prepare(const QImage& image, QSize viewSize, qreal ratio)
{
    const QSize pixels = scaledPixels(image.size(), viewSize, ratio);
    if (pixels.isEmpty())
        return;
    {
        std::lock_guard lock(preparedMutex());
        for (const Prepared& p : prepared())
            if (p.key == image.cacheKey() && p.pixels == pixels)
                return;
    }
    QImage scaled = smoothlyScaled(image, pixels);
    std::lock_guard lock(preparedMutex());
    prepared().push_back({image.cacheKey(), pixels, std::move(scaled)});
}

QRectF ImageView::imageRect() const
{
    if (image_.isNull() || width() <= 0 || height() <= 0)
        return {};
    const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return {(width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height()};
}

void ImageView::paintEvent(QPaintEvent*)
{
    const QRectF target = imageRect();
    if (target.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = scaledPixels(image_.size(), size(), ratio);
    if (scaledFor_ != pixels || scaled_.isNull()) {
        QImage scaled = takePrepared(image_.cacheKey(), pixels);
        if (scaled.isNull()) {
            scaled = smoothlyScaled(image_, pixels);
            ++scalings_;
        }
        scaled_ = QPixmap::fromImage(std::move(scaled));
        scaled_.setDevicePixelRatio(ratio);
        scaledFor_ = pixels;
    }
    QPainter painter(this);
    if (topCornerRadius_ > 0) {
        // A rounded rectangle taller than the picture by the radius: only the top is rounded.
        QPainterPath clip;
        clip.addRoundedRect(target.adjusted(0, 0, 0, topCornerRadius_), topCornerRadius_, topCornerRadius_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(clip);
    }
    painter.drawPixmap(target.topLeft(), scaled_);
}

} // namespace marlix

#include "account/ImageView.h"

#include "platform/DimImages.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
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
    imageSize_ = image.size();
    source_ = nullptr;
    scaled_ = QPixmap();
    scaledFor_ = QSize();
    update();
}

void ImageView::setImageSource(std::function<QImage()> source)
{
    setImage(source ? source() : QImage());
    source_ = std::move(source);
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
    QRect part;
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

// The part `part` (pixels of the whole) of `image` scaled to `pixels`: the same pixels as there in
// the whole picture scaled.
QImage smoothlyScaled(const QImage& image, QSize pixels, const QRect& part)
{
    // An indexed picture is scaled as its premultiplied colours, as the pictures were kept before.
    QImage whole = (image.format() == QImage::Format_Indexed8 ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                                              : image)
                       .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (part == whole.rect())
        return whole;
    return whole.copy(part);
}

// The pixels of a picture scaled to `pixels` for a view that shows `shown` of itself, where the
// picture is drawn into `target` (view coordinates), at `ratio`.
QRect partOf(QSize pixels, const QRectF& target, const QRect& shown, qreal ratio)
{
    const QRect all(QPoint(0, 0), pixels);
    if (shown.isEmpty() || target.isEmpty())
        return all;
    const QRectF inTarget = QRectF(shown).intersected(target).translated(-target.topLeft());
    if (inTarget.isEmpty())
        return {};
    const double sx = pixels.width() / (target.width() * ratio), sy = pixels.height() / (target.height() * ratio);
    // A pixel more on each side: the paint's edges fall between pixels at a fractional ratio.
    const QRect part(QPoint(int(std::floor(inTarget.left() * ratio * sx)) - 1, int(std::floor(inTarget.top() * ratio * sy)) - 1),
                     QPoint(int(std::ceil(inTarget.right() * ratio * sx)), int(std::ceil(inTarget.bottom() * ratio * sy))));
    return part & all;
}

QRectF fitted(QSize image, QSize view)
{
    if (image.isEmpty() || view.isEmpty())
        return {};
    const QSizeF size = QSizeF(image).scaled(QSizeF(view), Qt::KeepAspectRatio);
    return {(view.width() - size.width()) / 2, (view.height() - size.height()) / 2, size.width(), size.height()};
}

QImage takePrepared(qint64 key, QSize pixels, const QRect& part)
{
    std::lock_guard lock(preparedMutex());
    auto& list = prepared();
    const auto found = std::find_if(list.begin(), list.end(), [&](const Prepared& p) {
        return p.key == key && p.pixels == pixels && p.part == part;
    });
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

void ImageView::prepare(const QImage& image, QSize viewSize, qreal ratio, const QRect& shown)
{
    const QSize pixels = scaledPixels(image.size(), viewSize, ratio);
    if (pixels.isEmpty())
        return;
    const QRect part = partOf(pixels, fitted(image.size(), viewSize), shown, ratio);
    if (part.isEmpty())
        return;
    {
        std::lock_guard lock(preparedMutex());
        for (const Prepared& p : prepared())
            if (p.key == image.cacheKey() && p.pixels == pixels && p.part == part)
                return;
    }
    QImage scaled = smoothlyScaled(image, pixels, part);
    std::lock_guard lock(preparedMutex());
    prepared().push_back({image.cacheKey(), pixels, part, std::move(scaled)});
}

QRectF ImageView::imageRect() const
{
    if (imageSize_.isEmpty() || width() <= 0 || height() <= 0)
        return {};
    return fitted(imageSize_, size());
}

QRect ImageView::shownPart() const
{
    const QWidget* parent = parentWidget();
    if (!parent)
        return rect();
    return rect() & parent->rect().translated(-pos());
}

void ImageView::paintEvent(QPaintEvent*)
{
    const QRectF target = imageRect();
    if (target.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = scaledPixels(imageSize_, size(), ratio);
    const QRect part = partOf(pixels, target, shownPart(), ratio);
    if (part.isEmpty())
        return;
    // Under Low Light the picture is dimmed to the palette's ceiling, as the window's inks are.
    const int ceiling = paletteCeiling(palette());
    if (scaledFor_ != pixels || scaledPart_ != part || scaledCeiling_ != ceiling || scaled_.isNull()) {
        if (image_.isNull() && source_)
            image_ = source_();
        QImage scaled = takePrepared(image_.cacheKey(), pixels, part);
        if (scaled.isNull() && !image_.isNull()) {
            scaled = smoothlyScaled(image_, pixels, part);
            ++scalings_;
        }
        if (ceiling < 255)
            scaled = dimmedTo(scaled, ceiling);
        scaled_ = QPixmap::fromImage(std::move(scaled));
        scaledCeiling_ = ceiling;
        scaled_.setDevicePixelRatio(ratio);
        scaledFor_ = pixels;
        scaledPart_ = part;
        // Scaled: the picture goes until it must be scaled again.
        if (source_)
            image_ = QImage();
    }
    QPainter painter(this);
    if (topCornerRadius_ > 0) {
        // A rounded rectangle taller than the picture by the radius: only the top is rounded.
        QPainterPath clip;
        clip.addRoundedRect(target.adjusted(0, 0, 0, topCornerRadius_), topCornerRadius_, topCornerRadius_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(clip);
    }
    painter.drawPixmap(target.topLeft() + QPointF(scaledPart_.topLeft()) / ratio, scaled_);
}

} // namespace marlix

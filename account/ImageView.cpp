#include "account/ImageView.h"

#include <QPainter>
#include <QPainterPath>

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
    const QSize pixels = (target.size() * ratio).toSize();
    if (scaledFor_ != pixels || scaled_.isNull()) {
        scaled_ = QPixmap::fromImage(image_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        scaled_.setDevicePixelRatio(ratio);
        scaledFor_ = pixels;
        ++scalings_;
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

/*
 * Chooses a district's image by its on/off state, puts off decoding until the widget is visible,
 * and maps pointer positions back to image pixels. refreshImage leaves a name in pending_, and
 * takePending turns it into an image, at once when visible or else from showEvent. hitTest reads
 * whatever image the view holds, so while hidden it can lag behind refreshImage.
 */
#include "account/AreaView.h"

#include "account/AccountImages.h"
#include "account/Derovoz.h"
#include "account/ImageView.h"
#include "account/NOAAChart.h"
#include "store/persist/Basket.h"

#include <cmath>
#include <utility>

namespace marlix {

AreaView::AreaView(const QString& areaNo, QWidget* parent)
    : QWidget(parent), areaNo_(areaNo), imageView_(new ImageView(this))
{
    setGeometry(0, 0, 0, 0);
    // The NOAA areas view takes the mouse and asks the districts through hitTest.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (const auto basket = Derovoz::basket())
        noaaChart_ = basket->find<NOAAChart>(sku());
    refreshImage();
}

QString AreaView::sku() const { return QStringLiteral("US") + areaNo_ + QStringLiteral("CGD"); }

void AreaView::refreshImage()
{
    const QString name = (isOn ? QStringLiteral("Area") : QStringLiteral("Grey")) + areaNo_;
    const QSize size = AccountImages::size(name);
    // A size of zero keeps the previous aspect_ (1.0 at first) and avoids dividing by zero.
    if (size.width() > 0 && size.height() > 0)
        aspect_ = double(size.width()) / size.height();
    pending_ = name;
    if (isVisible())
        takePending();
}

void AreaView::showEvent(QShowEvent*)
{
    takePending();
}

void AreaView::takePending()
{
    // The exchange empties pending_, so showing the district again does not decode again.
    if (!pending_.isEmpty())
        imageView_->setImage(AccountImages::image(std::exchange(pending_, QString())));
}

void AreaView::layout()
{
    const double w = width();
    const double h = aspect_ > 0 ? w / aspect_ : 0;
    // Width 300, aspect 1.5 and height 260 give h = 200 and top = 30; a height of 100 gives top =
    // -50, cut equally above and below.
    imageView_->setGeometry(0, int(std::lround((height() - h) / 2)), int(std::lround(w)), int(std::lround(h)));
}

void AreaView::resizeEvent(QResizeEvent*)
{
    layout();
}

AreaView* AreaView::hitTest(const QPointF& point) const
{
    const QImage& image = imageView_->image();
    if (image.isNull())
        return nullptr;
    const QRectF drawn = imageView_->imageRect();
    if (drawn.isEmpty())
        return nullptr;
    // Into the image view, then into the image's pixels through the rectangle it is drawn in.
    const QPointF inView = point - QPointF(pos()) - QPointF(imageView_->pos());
    if (!drawn.contains(inView))
        return nullptr;
    const int px = int(std::floor((inView.x() - drawn.left()) * image.width() / drawn.width()));
    const int py = int(std::floor((inView.y() - drawn.top()) * image.height() / drawn.height()));
    // QRectF::contains accepts the right and bottom edges, where px or py equals the image's size,
    // one past the last pixel.
    if (px < 0 || py < 0 || px >= image.width() || py >= image.height())
        return nullptr;
    return qAlpha(image.pixel(px, py)) > 0 ? const_cast<AreaView*>(this) : nullptr;
}

void AreaView::mouseUp()
{
    const bool clicked = currentlyInside;
    // Cleared before onClick runs, so the callback already finds the press ended.
    currentlyInside = false;
    if (clicked && onClick)
        onClick();
}

} // namespace marlix

#include "chartwindow/PictureBuffers.h"

#include "platform/Prefault.h"
#include "platform/SerialQueue.h"

#include <cstddef>
#include <utility>

namespace marlix {

namespace {

SerialQueue& worker()
{
    // Lives until the process ends; the quit path stops and joins its thread with the others.
    static auto* queue = new SerialQueue("Chart buffers");
    return *queue;
}

QImage blank(QSize pixels, qreal ratio)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(ratio);
    // Its pages mapped in one request, not one fault each in the fill (a twentieth of the time
    // on the VM of the goals): cheap enough for the main thread when the worker's pair is late.
    prefaultForWriting(image.constBits(), static_cast<std::size_t>(image.sizeInBytes()));
    image.fill(Qt::transparent);
    return image;
}

} // namespace

PictureBuffers::PictureBuffers() : state_(std::make_shared<State>()) {}

PictureBuffers::~PictureBuffers() = default;

PictureBuffers::Pair PictureBuffers::make(QSize pixels, qreal ratio)
{
    // The saved copy is cleared too: clearing is what maps its pages.
    return {blank(pixels, ratio), blank(pixels, ratio)};
}

namespace {

// The upper-left `pixels` of `whole`, in its memory, which the new image keeps alive.
QImage part(const QImage& whole, QSize pixels, qreal ratio)
{
    auto* keep = new QImage(whole);
    // constBits: `whole` is held by no one else (checked by the caller), so writing through the
    // part changes no one else's pixels; bits() would copy the image now it is shared with keep.
    auto* data = const_cast<uchar*>(keep->constBits());
    QImage image(
        data, pixels.width(), pixels.height(), keep->bytesPerLine(), keep->format(),
        [](void* kept) { delete static_cast<QImage*>(kept); }, keep);
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

std::optional<PictureBuffers::Pair> PictureBuffers::within(const QImage& picture, const QImage& saved, QSize pixels,
                                                           qreal ratio)
{
    const auto fits = [pixels](const QImage& image) {
        return image.isDetached() && image.format() == QImage::Format_ARGB32_Premultiplied
               && image.width() >= pixels.width() && image.height() >= pixels.height();
    };
    if (pixels.isEmpty() || !(ratio > 0) || !fits(picture) || !fits(saved) || picture.constBits() == saved.constBits())
        return std::nullopt;
    Pair pair{part(picture, pixels, ratio), part(saved, pixels, ratio)};
    pair.picture.fill(Qt::transparent);
    return pair;
}

void PictureBuffers::prepare(QSize pixels, qreal ratio)
{
    if (pixels.isEmpty() || !(ratio > 0))
        return;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->pixels == pixels && state_->ratio == ratio)
            return;
        state_->pixels = pixels;
        state_->ratio = ratio;
        state_->ready.reset();
    }
    const bool queued = worker().async([weak = std::weak_ptr<State>(state_), pixels, ratio] {
        {
            const std::shared_ptr<State> state = weak.lock();
            if (!state)
                return;
            std::lock_guard lock(state->mutex);
            // A later request replaced this one: its own task makes the pair.
            if (state->pixels != pixels || state->ratio != ratio)
                return;
        }
        Pair pair = make(pixels, ratio);
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        std::lock_guard lock(state->mutex);
        if (state->pixels == pixels && state->ratio == ratio)
            state->ready = std::move(pair);
    });
    if (!queued) {
        std::lock_guard lock(state_->mutex);
        state_->pixels = QSize();
    }
}

std::optional<PictureBuffers::Pair> PictureBuffers::take(QSize pixels, qreal ratio)
{
    std::lock_guard lock(state_->mutex);
    if (state_->pixels != pixels || state_->ratio != ratio || !state_->ready) {
        // Not ready yet: the caller makes its own, and the worker's pair is not wanted.
        state_->pixels = QSize();
        state_->ratio = 0;
        state_->ready.reset();
        return std::nullopt;
    }
    std::optional<Pair> pair = std::move(state_->ready);
    state_->ready.reset();
    state_->pixels = QSize();
    state_->ratio = 0;
    return pair;
}

bool PictureBuffers::waitForWorker()
{
    return worker().sync([] {}).has_value();
}

} // namespace marlix

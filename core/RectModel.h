#pragma once
// A rectangle in a box, so rectangles can live in collections.

#include <QRectF>

namespace marlix {

class RectModel {
public:
    RectModel() = default;
    explicit RectModel(const QRectF& rect) : rect_(rect) {}

    static RectModel rectModelWithRect(const QRectF& rect) { return RectModel(rect); }

    QRectF rect() const { return rect_; }

private:
    QRectF rect_;
};

} // namespace marlix

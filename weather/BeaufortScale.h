#pragma once
// One colour band of the wind display: speeds from `lower` (inclusive) to `upper` (exclusive),
// in knots.

#include <QColor>

namespace marlix {

class BeaufortScale {
public:
    BeaufortScale() = default;
    BeaufortScale(const QColor& color, float lower, float upper)
        : upper_(upper), lower_(lower), color_(color) {}

    static BeaufortScale beaufortScale(const QColor& color, float lower, float upper)
    {
        return BeaufortScale(color, lower, upper);
    }

    float upper() const { return upper_; }
    float lower() const { return lower_; }
    const QColor& color() const { return color_; }

    // lower <= speed < upper (knots).
    bool contains(float speed) const { return lower_ <= speed && speed < upper_; }

private:
    float upper_ = 0.0f;
    float lower_ = 0.0f;
    QColor color_;
};

} // namespace marlix

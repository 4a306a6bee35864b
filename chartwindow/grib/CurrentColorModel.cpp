/*
 * Fills a table of colours once, in its constructor, and then answers lookups by turning a speed
 * into an index of that table.
 */
#include "chartwindow/grib/CurrentColorModel.h"

#include <cmath>

namespace marlix {

CurrentColorModel* CurrentColorModel::currentColor()
{
    static CurrentColorModel* shared = new CurrentColorModel;  // lives for the whole run
    return shared;
}

CurrentColorModel::CurrentColorModel()
{
    // Order matters: the row number is the index a speed gives, so the colours of slow currents
    // come first.
    static constexpr unsigned kScale[20][3] = {
        {1, 4, 255},     {4, 33, 253},    {2, 69, 251},    {3, 109, 248},  {1, 144, 249},
        {1, 215, 253},   {25, 252, 220},  {54, 249, 189},  {88, 244, 155}, {108, 247, 137},
        {143, 243, 106}, {156, 245, 88},  {191, 247, 55},  {220, 248, 26}, {249, 216, 2},
        {246, 164, 4},   {237, 109, 5},   {246, 57, 6},    {225, 13, 5},   {164, 2, 1},
    };
    for (const auto& c : kScale)
        colorArray_.push_back(rgbColor(c[0], c[1], c[2]));
    count_ = std::uint32_t(colorArray_.size());
    // 20 / 5 = 4 steps a knot: 1.3 kn gives 5.2, so index 5, the colour {1, 215, 253}.
    scale_ = float(count_) / 5.0f;
}

QColor CurrentColorModel::rgbColor(unsigned red, unsigned green, unsigned blue)
{
    return QColor::fromRgbF(float(red) / 255.0f, float(green) / 255.0f, float(blue) / 255.0f, 1.0f);
}

QColor CurrentColorModel::colorForSpeed(float knots) const
{
    // Written as a negation so that NaN, which fails the comparison, is refused too.
    if (!(knots >= 0.0f) || count_ == 0)
        return QColor();
    const float step = knots * scale_;
    // A huge speed must not overflow the index conversion.
    const std::uint32_t index = step >= float(count_) ? count_ - 1 : std::uint32_t(step);
    return colorArray_[index < count_ ? index : count_ - 1];
}

} // namespace marlix

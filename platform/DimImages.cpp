#include "platform/DimImages.h"

#include <algorithm>
#include <cmath>

namespace marlix {

QImage dimmedTo(const QImage& image, int ceiling)
{
    if (image.isNull())
        return image;
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    int top = 0;
    for (int y = 0; y < out.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(out.constScanLine(y));
        for (int x = 0; x < out.width(); ++x)
            top = std::max({top, qRed(row[x]), qGreen(row[x]), qBlue(row[x])});
    }
    ceiling = std::clamp(ceiling, 0, 255);
    if (top <= ceiling)
        return out;
    // Scaling every channel by ceiling / top keeps the pattern and puts its brightest channel,
    // and so every pixel's grey level, at or below the ceiling.
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            row[x] = qRgba(qRed(row[x]) * ceiling / top, qGreen(row[x]) * ceiling / top, qBlue(row[x]) * ceiling / top,
                           qAlpha(row[x]));
    }
    return out;
}

QColor dimmedTo(const QColor& colour, int ceiling)
{
    if (!colour.isValid())
        return colour;
    const QRgb c = colour.rgba();
    const int top = std::max({qRed(c), qGreen(c), qBlue(c)});
    ceiling = std::clamp(ceiling, 0, 255);
    if (top <= ceiling)
        return colour;
    return QColor(qRed(c) * ceiling / top, qGreen(c) * ceiling / top, qBlue(c) * ceiling / top, qAlpha(c));
}

bool isDarkPalette(const QPalette& palette)
{
    return qGray(palette.color(QPalette::Base).rgb()) < qGray(palette.color(QPalette::Text).rgb());
}

int paletteCeiling(const QPalette& palette)
{
    return isDarkPalette(palette) ? qGray(palette.color(QPalette::Text).rgb()) : 255;
}

QColor inPalette(const QColor& day, const QPalette& palette)
{
    if (!day.isValid() || !isDarkPalette(palette))
        return day;
    const QColor base = palette.color(QPalette::Base).toRgb();
    const QColor text = palette.color(QPalette::Text).toRgb();
    // Middle grey and darker are inks: they take the text whole, not a dim share of it.
    const double t = std::clamp((255.0 - qGray(day.rgb())) / 127.0, 0.0, 1.0);
    const auto mix = [t](int b, int x) { return int(std::lround(b + (x - b) * t)); };
    return QColor(mix(base.red(), text.red()), mix(base.green(), text.green()), mix(base.blue(), text.blue()),
                  day.alpha());
}

QColor inkInPalette(const QColor& ink, const QPalette& palette)
{
    if (!ink.isValid() || !isDarkPalette(palette))
        return ink;
    const QRgb c = ink.rgba();
    if (std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}) < 24)
        return inPalette(ink, palette);
    // A coloured ink as light as the text, no lighter: scaled to the ceiling's grey level, not
    // its brightest channel (which left red letters a third as light as the black ones' text).
    const int ceiling = paletteCeiling(palette);
    const int grey = qGray(c);
    if (grey <= ceiling)
        return ink;
    const auto scaled = [&](int channel) { return channel * ceiling / grey; };
    return QColor(scaled(qRed(c)), scaled(qGreen(c)), scaled(qBlue(c)), qAlpha(c));
}

} // namespace marlix

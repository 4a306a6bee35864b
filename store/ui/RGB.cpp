/*
 * Does colour arithmetic on double components and keeps beside them the QColor to draw with. A
 * QColor comes in through the converting constructor, is blended by the operators, and goes out
 * through nsColor(). The doubles are never clamped, so a difference may hold negative values on
 * its way through a blend. The black, white and grey that lighter(), darker() and grayer() aim for
 * are shared by the process and can be replaced, which affects later blends only.
 */
#include "store/ui/RGB.h"

#include "platform/Format.h"

#include <algorithm>
#include <mutex>

namespace marlix {

namespace {

QColor grey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level), 1.0f);
}

// Components outside 0–1 make an extended-range colour; Qt refuses alpha outside 0–1 (an
// invalid colour), so only the drawn alpha is held to that range; the doubles keep theirs.
QColor colorOf(double r, double g, double b, double a)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(std::clamp(a, 0.0, 1.0)));
}

// One mutex guards all three colours. The getters return copies made under it, so a caller holds
// nothing that a setter could change.
struct Constants {
    std::mutex mutex;
    RGB black{0, 0, 0, 1};
    RGB white{1, 1, 1, 1};
    RGB gray{0.5, 0.5, 0.5, 1};
};

Constants& constants()
{
    // Built on first use, so static objects elsewhere may ask for a colour while they are being
    // constructed.
    static Constants shared;
    return shared;
}

} // namespace

namespace NamedColor {
QColor white() { return grey(1.0); }
QColor lightGray() { return grey(2.0 / 3.0); }
QColor gray() { return grey(0.5); }
QColor darkGray() { return grey(1.0 / 3.0); }
QColor black() { return grey(0.0); }
QColor yellow() { return QColor::fromRgbF(1.0f, 1.0f, 0.0f, 1.0f); }
} // namespace NamedColor

RGB::RGB(double red, double green, double blue, double alpha)
    : r(red), g(green), b(blue), a(alpha), nsColor_(colorOf(red, green, blue, alpha))
{
}

RGB::RGB(double red, double green, double blue) : RGB(red, green, blue, 1.0) {}

RGB::RGB(const QColor& color)
{
    // QColor keeps these components in 16 bits, so 0.5 would read back as about 0.500008. The
    // table gives the named greys their exact level, whatever setBlack(), setWhite() or setGray()
    // have stored.
    static const std::pair<QColor, double> kNamed[] = {
        {NamedColor::white(), 1.0},          {NamedColor::lightGray(), 2.0 / 3.0},
        {NamedColor::gray(), 0.5},           {NamedColor::darkGray(), 1.0 / 3.0},
        {NamedColor::black(), 0.0},
    };
    for (const auto& [named, level] : kNamed) {
        // Equality covers alpha and spec too: a half-transparent white or an HSV white does not
        // match and is read by components below.
        if (color == named) {
            *this = RGB(level, level, level, 1.0);
            return;
        }
    }
    // A colour of another spec (HSV, CMYK, …) is read through its RGB form.
    const QColor rgb = color.spec() == QColor::Rgb ? color : color.toRgb();
    r = rgb.redF();
    g = rgb.greenF();
    b = rgb.blueF();
    a = rgb.alphaF();
    // The colour is kept as it came, in its own spec, so nsColor() gives back what was passed in.
    nsColor_ = color;
}

RGB RGB::fromRedGreenBlue(int red, int green, int blue)
{
    return RGB(red / 255.0, green / 255.0, blue / 255.0, 1.0);
}

RGB RGB::black()
{
    std::lock_guard lock(constants().mutex);
    return constants().black;
}

RGB RGB::white()
{
    std::lock_guard lock(constants().mutex);
    return constants().white;
}

RGB RGB::gray()
{
    std::lock_guard lock(constants().mutex);
    return constants().gray;
}

void RGB::setBlack(const RGB& value)
{
    std::lock_guard lock(constants().mutex);
    constants().black = value;
}

void RGB::setWhite(const RGB& value)
{
    std::lock_guard lock(constants().mutex);
    constants().white = value;
}

void RGB::setGray(const RGB& value)
{
    std::lock_guard lock(constants().mutex);
    constants().gray = value;
}

RGB operator+(const RGB& left, const RGB& right)
{
    // Alpha is added like the rest: two opaque colours give 2, and only the drawn colour is held
    // to 1.
    return RGB(left.r + right.r, left.g + right.g, left.b + right.b, left.a + right.a);
}

RGB operator-(const RGB& left, const RGB& right)
{
    return RGB(left.r - right.r, left.g - right.g, left.b - right.b, left.a - right.a);
}

RGB operator*(const RGB& value, double factor)
{
    return RGB(value.r * factor, value.g * factor, value.b * factor, value.a * factor);
}

RGB RGB::blend(const RGB& other, double fraction) const
{
    // Alpha is blended as well. A component of 0.2 blended towards 1 by 0.25 gives 0.2 + 0.8 *
    // 0.25 = 0.4; a fraction outside 0–1 goes beyond the two colours.
    return *this + (other - *this) * fraction;
}

RGB RGB::lighter(double fraction) const { return blend(white(), fraction); }
RGB RGB::grayer(double fraction) const { return blend(gray(), fraction); }
RGB RGB::darker(double fraction) const { return blend(black(), fraction); }

QColor RGB::lighter(const QColor& color, double fraction)
{
    return RGB(color).lighter(fraction).nsColor();
}

QColor RGB::grayer(const QColor& color, double fraction)
{
    return RGB(color).grayer(fraction).nsColor();
}

QColor RGB::darker(const QColor& color, double fraction)
{
    return RGB(color).darker(fraction).nsColor();
}

QString RGB::description() const
{
    // Alpha is left out, so colours that differ only in alpha give the same text.
    return QStringLiteral("(r:%1, g:%2, b:%3)")
        .arg(QString::fromStdString(shortestReal(r)), QString::fromStdString(shortestReal(g)),
             QString::fromStdString(shortestReal(b)));
}

QColor colorFromHex(unsigned long long hex)
{
    // 0x336699 gives 51, 102 and 153. Bits above the lowest 24 are ignored, so 0xff336699 gives
    // the same opaque colour.
    const int red = int((hex >> 16) & 0xff);
    const int green = int((hex >> 8) & 0xff);
    const int blue = int(hex & 0xff);
    return RGB::fromRedGreenBlue(red, green, blue).nsColor();
}

QColor withAlpha(const QColor& color, double alpha)
{
    QColor copy = color;
    // Replaces the alpha and does not multiply it: a colour at 0.8 given 0.5 ends at 0.5, not 0.4.
    copy.setAlphaF(float(alpha));
    return copy;
}

} // namespace marlix

/*
 * Builds the fixed fonts and colours for chart text and draws labels with them. Each pen is a
 * function-local static, made on its first use and then handed out by reference, so later calls
 * share one object and threads racing for the first call wait for a single construction. The
 * large-text switch is a separate flag: setting it changes no pen, it is only stored and reported
 * here.
 */
#include "engine/render/TextPens.h"

#include "platform/Fonts.h"
#include "store/ui/RGB.h"
#include "store/ui/TextDrawing.h"

#include <QFontDatabase>
#include <QPainter>

#include <atomic>
#include <cmath>

namespace marlix {

namespace {

// Bit flags, joined with | and tested with &: bold | italic is 3.
enum Traits { plain = 0, bold = 1, italic = 2 };

// Relaxed access is enough, since the flag announces no other data; a reader sees either the old
// or the new value.
std::atomic<bool> largeTextOn{false};

QColor grey(double level)
{
    return RGB::black().blend(RGB::white(), level).nsColor();
}

Pen helvetica(qreal size, int traits, const QColor& color)
{
    QFont font = Fonts::chartFont(size);
    font.setWeight(traits & bold ? QFont::Bold : QFont::Normal);
    font.setItalic(traits & italic);
    return Pen(font, color, TextAlignment::left);
}

// Takes only the bold bit from `traits`, and cuts the size to whole pixels.
Pen system(qreal size, int traits, const QColor& color)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(int(size));
    font.setWeight(traits & bold ? QFont::Bold : QFont::Normal);
    return Pen(font, color, TextAlignment::left);
}

} // namespace

const Pen& TextPens::diagnostic()
{
    // Made on the first call rather than at load time, because Qt's fonts need the application
    // object to exist.
    static const Pen pen = system(9, bold, RGB(1, 0.5, 0).blend(RGB::black(), 0.1).nsColor());
    return pen;
}

const Pen& TextPens::textLarge14()
{
    static const Pen pen = helvetica(14, bold | italic, grey(0.2));
    return pen;
}

const Pen& TextPens::textLarge11()
{
    static const Pen pen = helvetica(11, bold | italic, grey(0.2));
    return pen;
}

const Pen& TextPens::text11()
{
    static const Pen pen = helvetica(11, italic, grey(0.2));
    return pen;
}

const Pen& TextPens::textLarge23()
{
    static const Pen pen = helvetica(23, bold | italic, grey(0.2));
    return pen;
}

const Pen& TextPens::textLarge18()
{
    static const Pen pen = helvetica(18, bold | italic, grey(0.2));
    return pen;
}

const Pen& TextPens::text18()
{
    static const Pen pen = helvetica(18, italic, grey(0.2));
    return pen;
}

const Pen& TextPens::land10()
{
    static const Pen pen = helvetica(10, plain, grey(0.2));
    return pen;
}

const Pen& TextPens::land16()
{
    static const Pen pen = helvetica(16, plain, grey(0.2));
    return pen;
}

const Pen& TextPens::lake()
{
    // Equal to land10 and elevation in font, size and grey, but an object of its own, so it can be
    // changed alone.
    static const Pen pen = helvetica(10, plain, grey(0.2));
    return pen;
}

const Pen& TextPens::sounding()
{
    static const Pen pen = system(9, plain, grey(0.5));
    return pen;
}

const Pen& TextPens::elevation()
{
    static const Pen pen = helvetica(10, plain, grey(0.2));
    return pen;
}

const Pen& TextPens::seabed()
{
    static const Pen pen = helvetica(10, italic, grey(0.2));
    return pen;
}

bool TextPens::largeText()
{
    return largeTextOn.load(std::memory_order_relaxed);
}

void TextPens::setLargeText(bool on)
{
    largeTextOn.store(on, std::memory_order_relaxed);
}

void TextPens::drawLabel(QPainter& painter, const QString& text, const QPointF& point, const Pen& pen)
{
    // Rounded by floor(v + 0.5), which moves with the value: points a whole number apart (the
    // same label in two tiles) land a whole number apart.
    const QTransform& device = painter.deviceTransform();
    const auto snap = [](double v, double scale) {
        // Steps of 1/64 device pixel. At scale 2 the grid is 128: 10.003 becomes 1280.384, is
        // rounded to 1280 and gives 10.0. A zero or non-finite scale counts as 1, which avoids
        // dividing by zero.
        const double grid = 64 * (scale > 0 && std::isfinite(scale) ? scale : 1);
        return std::floor(v * grid + 0.5) / grid;
    };
    // A mirrored axis has a negative factor; without abs it would fall back to scale 1 in `snap`.
    text::draw(painter, text, {snap(point.x(), std::abs(device.m11())), snap(point.y(), std::abs(device.m22()))},
               pen);
}

} // namespace marlix

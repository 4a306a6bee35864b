#include "chartwindow/CursorModeImages.h"

#include "chartwindow/LowLightColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>
#include <cmath>

namespace marlix {

namespace {

const QColor kNormal(64, 64, 64);
const QColor kAlternate(31, 95, 191);

// An arrowhead at `tip`, pointing along (dx, dy).
void arrowHead(QPainterPath& path, QPointF tip, double dx, double dy, double size)
{
    const double length = std::hypot(dx, dy);
    const double ux = dx / length, uy = dy / length;
    path.moveTo(tip);
    path.lineTo(tip.x() - size * ux + size * 0.6 * uy, tip.y() - size * uy - size * 0.6 * ux);
    path.lineTo(tip.x() - size * ux - size * 0.6 * uy, tip.y() - size * uy + size * 0.6 * ux);
    path.closeSubpath();
}

void drawGrab(QPainter& p, const QColor& c)
{
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11, 3.5), QPointF(11, 18.5));
    p.drawLine(QPointF(3.5, 11), QPointF(18.5, 11));
    QPainterPath heads;
    arrowHead(heads, QPointF(11, 2), 0, -1, 4);
    arrowHead(heads, QPointF(11, 20), 0, 1, 4);
    arrowHead(heads, QPointF(2, 11), -1, 0, 4);
    arrowHead(heads, QPointF(20, 11), 1, 0, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(heads);
}

void drawZoom(QPainter& p, const QColor& c)
{
    QPen dashed(c, 1.2, Qt::DashLine);
    dashed.setDashPattern({2.0, 1.5});
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(2.5, 2.5, 12, 10));
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QPointF(13, 13), 4.2, 4.2);
    p.setPen(QPen(c, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16.2, 16.2), QPointF(19.8, 19.8));
}

void drawMeasure(QPainter& p, const QColor& c)
{
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
    const QPointF a(3.5, 18.5), b(18.5, 3.5);
    p.drawLine(a, b);
    // End marks across the line, and three ticks between them.
    const auto across = [&](QPointF at, double half) {
        p.drawLine(QPointF(at.x() - half * 0.7071, at.y() - half * 0.7071),
                   QPointF(at.x() + half * 0.7071, at.y() + half * 0.7071));
    };
    across(a, 3.5);
    across(b, 3.5);
    p.setPen(QPen(c, 1.0, Qt::SolidLine, Qt::FlatCap));
    for (int i = 1; i <= 3; ++i)
        across(a + (b - a) * (i / 4.0), 1.8);
}

void drawWaypoint(QPainter& p, const QColor& c)
{
    p.setPen(QPen(c, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(8.5, 8.5), 5, 5);
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(8.5, 8.5), 1.6, 1.6);
    // The move: an arrow from the ring to the lower right.
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12.5, 12.5), QPointF(18, 18));
    QPainterPath head;
    arrowHead(head, QPointF(20, 20), 1, 1, 4.5);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(head);
}

void drawPen(QPainter& p, const QColor& c)
{
    // A pen lying from the upper right to its tip at the lower left, and the line it drew.
    QPainterPath body;
    body.moveTo(17, 2.5);
    body.lineTo(19.5, 5);
    body.lineTo(8, 16.5);
    body.lineTo(5.5, 14);
    body.closeSubpath();
    QPainterPath tip;
    tip.moveTo(5.5, 14);
    tip.lineTo(8, 16.5);
    tip.lineTo(3.5, 18.5);
    tip.closeSubpath();
    p.setPen(QPen(c, 1.3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(body);
    p.setBrush(c);
    p.drawPath(tip);
    p.setPen(QPen(c, 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 20.5), QPointF(12, 20.5));
}

} // namespace

QImage CursorModeImages::image(int mode, bool alternate, qreal scale, bool lowLight)
{
    const int pixels = int(std::lround(kSize * scale));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // At night the mode in force is a lit tile, the selection's hue at the night chart's brightest
    // light, with its image cut out of it in black; the others are drawn in the night ink. The
    // selection's yellow alone was darker than that ink: the mode in force could be told from the
    // others only faintly.
    QColor c = lowLight ? LowLightColors::night().ink() : (alternate ? kAlternate : kNormal);
    if (lowLight && alternate) {
        p.setPen(Qt::NoPen);
        p.setBrush(LowLightColors::night().switchedOn());
        p.drawRoundedRect(QRectF(0, 0, kSize, kSize), 3, 3);
        c = LowLightColors::night().paper();
    }
    switch (mode) {
    case 0: drawGrab(p, c); break;
    case 1: drawZoom(p, c); break;
    case 2: drawMeasure(p, c); break;
    case 3: drawWaypoint(p, c); break;
    case 4: drawPen(p, c); break;
    default: break;
    }
    return image;
}

QIcon CursorModeImages::icon(int mode, bool lowLight)
{
    QIcon icon;
    for (const qreal scale : {1.0, 2.0}) {
        icon.addPixmap(QPixmap::fromImage(image(mode, false, scale, lowLight)), QIcon::Normal, QIcon::Off);
        icon.addPixmap(QPixmap::fromImage(image(mode, true, scale, lowLight)), QIcon::Normal, QIcon::On);
    }
    return icon;
}

} // namespace marlix

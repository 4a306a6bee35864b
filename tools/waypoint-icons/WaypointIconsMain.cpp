// Draws the 70 waypoint icons and the groups table's folder image into a folder (by default the
// source tree's resources/waypoints):
//   waypoint-icons [output-folder]
// The icons are 32 x 32 with transparency. ".BMP" files are written by hand as 32-bit
// BITMAPV5 files with an alpha mask (Qt's own BMP writer drops the alpha channel); ".TIF" and
// "folder.tif" through Qt's TIFF plugin (qt6-image-formats-plugins). The order and names come
// from the waypoint icon table (navdata/WaypointIcons), which is the file format; the pictures
// are ours. Run it again after changing a drawing and commit the files it writes.

#include "navdata/WaypointIcons.h"
#include "tools/ToolHelp.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QtEndian>

#include <cmath>
#include <cstdio>

using marlix::WaypointIcons;

namespace {

// The drawing functions mostly use literal coordinates on a 32-pixel grid, so changing this
// resizes the canvas without scaling the pictures.
constexpr int kSize = 32;

const QColor kNavy(20, 50, 120);
const QColor kBuoyRed(210, 30, 30);
const QColor kBuoyGreen(20, 150, 60);
const QColor kBuoyYellow(250, 205, 20);

// The value is put in little-endian order before its bytes are copied, so the file comes out the
// same on a host of either byte order.
void put16(QByteArray& b, quint16 v) { v = qToLittleEndian(v); b.append(reinterpret_cast<const char*>(&v), 2); }
void put32(QByteArray& b, quint32 v) { v = qToLittleEndian(v); b.append(reinterpret_cast<const char*>(&v), 4); }

// A top-down 32-bit BMP with a BITMAPV5HEADER whose masks include alpha (straight, not
// premultiplied), which Qt and most readers take with transparency.
bool writeBmp(const QImage& source, const QString& path)
{
    // Gives 32-bit pixels with straight alpha, which the masks below describe. At four bytes a
    // pixel each row is already a multiple of four bytes long, so no row padding is written.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const quint32 pixelBytes = quint32(image.width() * image.height() * 4);
    // File header plus BITMAPV5HEADER, 138 bytes in all. The fields written below must add up to
    // exactly this, or the pixels no longer start where the header says. A 32 x 32 icon has 4096
    // pixel bytes and makes a file of 4234.
    const quint32 offset = 14 + 124;
    QByteArray out;
    out.append("BM");
    put32(out, offset + pixelBytes);
    put32(out, 0);
    put32(out, offset);
    put32(out, 124);                                 // header size
    put32(out, quint32(image.width()));
    // The negative height wraps in the unsigned type: -32 is stored as 0xFFFFFFE0, which a reader
    // takes back as the signed -32.
    put32(out, quint32(-image.height()));            // negative: rows top-down
    put16(out, 1);
    put16(out, 32);
    put32(out, 3);                                   // BI_BITFIELDS
    put32(out, pixelBytes);
    put32(out, 2835);                                // 72 dpi
    put32(out, 2835);
    // No palette: the counts of used and of important colours are both zero.
    put32(out, 0);
    put32(out, 0);
    put32(out, 0x00ff0000);                          // red, green, blue, alpha masks
    put32(out, 0x0000ff00);
    put32(out, 0x000000ff);
    put32(out, 0xff000000);
    put32(out, 0x73524742);                          // 'sRGB'
    // These 48 bytes carry meaning only for a calibrated colour space; with sRGB named above they
    // can stay zero, but they must be present to fill the header.
    out.append(QByteArray(36 + 12, '\0'));           // endpoints, gamma
    put32(out, 4);                                   // LCS_GM_IMAGES
    // Profile offset, profile size and a reserved field: no colour profile is embedded.
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            put32(out, row[x]);                      // 0xAARRGGBB little-endian = B G R A
    }
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed or
    // short write leaves an earlier icon of that name as it was.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size() && file.commit();
}

void setPen(QPainter& p, const QColor& color, double width = 1.5)
{
    // Replaces the pen alone; the brush keeps whatever the caller or an earlier step set, which is
    // why outline drawings also set Qt::NoBrush.
    QPen pen(color, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
}

// A rounded square of `color` with a short white text: the services.
void badge(QPainter& p, const QColor& color, const QString& text)
{
    // The outline is a darker shade of the fill. The half-pixel coordinates let the one-pixel pen
    // cover whole pixels, from 2 to 3 at the left edge, so the straight sides stay crisp.
    p.setPen(QPen(color.darker(140), 1.0));
    p.setBrush(color);
    p.drawRoundedRect(QRectF(2.5, 2.5, 27, 27), 5, 5);
    // Qt substitutes another font where this one is not installed, so the letters and symbols can
    // then look different on another machine.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(text.size() > 2 ? 10 : text.size() == 2 ? 13 : 18);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 2, 28, 28), Qt::AlignCenter, text);
}

void dot(QPainter& p, const QColor& color)
{
    // A black dot gets a grey rim, since a black one would not show against its fill; the other
    // colours get a black rim.
    p.setPen(QPen(color == Qt::black ? QColor(90, 90, 90) : QColor(0, 0, 0), 1.0));
    p.setBrush(color);
    p.drawEllipse(QRectF(7.5, 7.5, 17, 17));
}

// A pillar buoy: tapered body on a base line, in one or two colours (top half second).
void buoy(QPainter& p, const QColor& body, const QColor& top = QColor())
{
    // The body is 14 pixels wide at the base and 8 at the top, centred on x = 16.
    QPainterPath shape;
    shape.moveTo(9, 27);
    shape.lineTo(12, 8);
    shape.lineTo(20, 8);
    shape.lineTo(23, 27);
    shape.closeSubpath();
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(body);
    p.drawPath(shape);
    // The default QColor is invalid and means a buoy of one colour.
    if (top.isValid()) {
        p.save();
        // Draws the same outline again with painting limited to y below 17, about the middle of a
        // body that runs from 8 to 27. The restore must follow, or the clip would also swallow the
        // base line at 28.
        p.setClipRect(QRectF(0, 0, kSize, 17));
        p.setBrush(top);
        p.drawPath(shape);
        p.restore();
    }
    setPen(p, Qt::black, 1.5);
    p.drawLine(QPointF(5, 28), QPointF(27, 28));
}

// A can (flat top) or a nun (pointed top).
void can(QPainter& p, const QColor& color, bool nun)
{
    QPainterPath shape;
    if (nun) {
        shape.moveTo(8, 26);
        shape.lineTo(8, 16);
        shape.lineTo(16, 5);
        shape.lineTo(24, 16);
        shape.lineTo(24, 26);
    } else {
        shape.addRect(QRectF(9, 8, 14, 18));
    }
    // Only the nun needs this, to draw its bottom edge from (24, 26) back to (8, 26); the
    // rectangle of the can is already closed.
    shape.closeSubpath();
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(color);
    p.drawPath(shape);
    setPen(p, Qt::black, 1.5);
    p.drawLine(QPointF(5, 28), QPointF(27, 28));
}

// Places a topmark cone by its tip, with the base 6 pixels away and 4 pixels to either side. As y
// grows downwards, a cone pointing up has its base at the larger y: tip (16, 1) gives a base at y
// = 7 from x = 12 to 20.
void cone(QPainter& p, QPointF tip, bool up, const QColor& color = Qt::black)
{
    QPainterPath c;
    const double dy = up ? 6 : -6;
    c.moveTo(tip);
    c.lineTo(tip.x() - 4, tip.y() + dy);
    c.lineTo(tip.x() + 4, tip.y() + dy);
    c.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(c);
}

// Cardinal marks: yellow and black pillar with the two-cone topmark of its quadrant.
void cardinal(QPainter& p, char quadrant)
{
    const QRectF body(12, 14, 8, 14);
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(kBuoyYellow);
    p.drawRect(body);
    p.setBrush(Qt::black);
    // The body is yellow already and only the black parts are painted over it: the upper half for
    // north, the lower half for south, both ends for east. Any other letter is taken as west and
    // gets a single black band across the middle.
    switch (quadrant) {
    case 'N': p.drawRect(QRectF(12, 14, 8, 7)); break;
    case 'S': p.drawRect(QRectF(12, 21, 8, 7)); break;
    case 'E': p.drawRect(QRectF(12, 14, 8, 3)); p.drawRect(QRectF(12, 25, 8, 3)); break;
    default: p.drawRect(QRectF(12, 19.5, 8, 3)); break;
    }
    setPen(p, Qt::black, 1.0);
    p.drawLine(QPointF(16, 14), QPointF(16, 12));
    // Each pair fills y = 1 to 12, just above the stem. North has both tips up and south both
    // down; east puts the bases together at y = 6 to 7, and west lets the tips meet there. The
    // one-pixel overlap leaves no gap between the cones.
    switch (quadrant) {
    case 'N': cone(p, {16, 1}, true); cone(p, {16, 6}, true); break;
    case 'S': cone(p, {16, 12}, false); cone(p, {16, 7}, false); break;
    case 'E': cone(p, {16, 1}, true); cone(p, {16, 12}, false); break;
    default: cone(p, {16, 7}, false); cone(p, {16, 6}, true); break;
    }
}

void anchor(QPainter& p, const QColor& color)
{
    setPen(p, color, 2.0);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(13, 3, 6, 6));
    p.drawLine(QPointF(16, 9), QPointF(16, 28));
    p.drawLine(QPointF(10, 13), QPointF(22, 13));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. From
    // 200 over 140 degrees gives the lower curve up to 340, and its lowest point at y = 28 meets
    // the end of the shank.
    p.drawArc(QRectF(6, 12, 20, 16), 200 * 16, 140 * 16);
}

void sailboat(QPainter& p)
{
    QPainterPath hull;
    hull.moveTo(5, 22);
    hull.lineTo(27, 22);
    hull.lineTo(23, 27);
    hull.lineTo(9, 27);
    hull.closeSubpath();
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(kNavy);
    p.drawPath(hull);
    QPainterPath sail;
    sail.moveTo(16, 3);
    sail.lineTo(16, 20);
    sail.lineTo(6, 20);
    sail.closeSubpath();
    // Starts a second triangle in the same path, so both sails are filled and outlined by one
    // call. They stay apart, one ending at x = 16 and the other beginning at 18.
    sail.moveTo(18, 6);
    sail.lineTo(18, 20);
    sail.lineTo(25, 20);
    sail.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(sail);
}

void wreck(QPainter& p, bool exposed)
{
    // The two forms share nothing: an exposed wreck is a tilted hull above a blue waterline and
    // returns here, while the other is a line crossed by three strokes, the middle one longest.
    if (exposed) {
        QPainterPath hull;
        hull.moveTo(4, 18);
        hull.lineTo(24, 12);
        hull.lineTo(28, 16);
        hull.lineTo(10, 24);
        hull.closeSubpath();
        p.setPen(QPen(Qt::black, 1.0));
        p.setBrush(QColor(120, 80, 40));
        p.drawPath(hull);
        setPen(p, QColor(40, 110, 200), 2.0);
        p.drawLine(QPointF(2, 26), QPointF(30, 26));
        return;
    }
    setPen(p, Qt::black, 1.6);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(4, 16), QPointF(28, 16));
    p.drawLine(QPointF(16, 9), QPointF(16, 23));
    p.drawLine(QPointF(10, 11), QPointF(10, 21));
    p.drawLine(QPointF(22, 11), QPointF(22, 21));
}

void fish(QPainter& p)
{
    QPainterPath body;
    body.moveTo(4, 16);
    // The curve passes halfway to its control point: with ends at y = 16 and the control at 6, the
    // back rises to y = 11. The second curve mirrors it down to 21.
    body.quadTo(14, 6, 24, 16);
    body.quadTo(14, 26, 4, 16);
    body.moveTo(23, 16);
    body.lineTo(29, 10);
    body.lineTo(29, 22);
    body.closeSubpath();
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(QColor(60, 140, 200));
    p.drawPath(body);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(8, 13.5, 3, 3));
}

void bell(QPainter& p)
{
    QPainterPath b;
    b.moveTo(7, 24);
    b.cubicTo(10, 22, 9, 6, 16, 6);
    b.cubicTo(23, 6, 22, 22, 25, 24);
    b.closeSubpath();
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(QColor(205, 160, 40));
    p.drawPath(b);
    // The clapper hangs from the bell's lower edge at y = 24 and reuses the pen and brush set for
    // the body.
    p.drawEllipse(QRectF(14, 24, 4, 4));
}

void diveFlag(QPainter& p)
{
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(kBuoyRed);
    p.drawRect(QRectF(3.5, 6.5, 25, 19));
    // The stripe is drawn after the red field and must stay so, since it lies on top of it, from
    // the upper left to the lower right.
    QPen stripe(Qt::white, 4.0);
    p.setPen(stripe);
    p.drawLine(QPointF(5, 8), QPointF(27, 24));
}

// Draws the bare letter with no badge behind it, so the picture stays transparent around the
// strokes.
void pressure(QPainter& p, const QString& letter, const QColor& color)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(24);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(0, 0, kSize, kSize), Qt::AlignCenter, letter);
}

void storm(QPainter& p, bool hurricane)
{
    const QColor color = hurricane ? kBuoyRed : QColor(230, 120, 20);
    setPen(p, color, 3.0);
    p.setBrush(Qt::NoBrush);
    // Two arcs of 140 degrees, from 20 to 160 and from 200 to 340, leave gaps of 40 degrees at the
    // left and right of the ring.
    p.drawArc(QRectF(6, 6, 20, 20), 20 * 16, 140 * 16);
    p.drawArc(QRectF(6, 6, 20, 20), 200 * 16, 140 * 16);
    p.setPen(QPen(Qt::black, 1.0));
    // The centre tells the two apart besides the colour: filled for a hurricane, white otherwise.
    p.setBrush(hurricane ? color : QColor(Qt::white));
    p.drawEllipse(QRectF(11, 11, 10, 10));
}

void swimmer(QPainter& p)
{
    setPen(p, kNavy, 2.0);
    p.setBrush(kNavy);
    p.drawEllipse(QRectF(20, 8, 5, 5));
    p.drawLine(QPointF(8, 16), QPointF(20, 14));
    p.setBrush(Qt::NoBrush);
    setPen(p, QColor(40, 110, 200), 2.0);
    // Each pass adds a crest and then a trough 5 pixels further on, and the next pass starts 10
    // pixels along, so the wave runs on with a pixel of overlap. The last trough spans x = 28 to
    // 34 and is cut off at the image's edge.
    for (int x : {3, 13, 23}) {
        p.drawArc(QRectF(x, 20, 6, 6), 0, 180 * 16);
        p.drawArc(QRectF(x + 5, 20, 6, 6), 180 * 16, 180 * 16);
    }
}

void aisSart(QPainter& p)
{
    setPen(p, kBuoyRed, 2.0);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(5, 5, 22, 22));
    // The cross stays inside the ring: its arms reach about 9.9 pixels from the centre, against a
    // radius of 11.
    p.drawLine(QPointF(9, 9), QPointF(23, 23));
    p.drawLine(QPointF(23, 9), QPointF(9, 23));
}

void rock(QPainter& p, bool awash)
{
    setPen(p, Qt::black, 1.6);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(6, 16), QPointF(26, 16));
    p.drawLine(QPointF(16, 6), QPointF(16, 26));
    // Both forms start from the upright cross. Awash adds a dot in each of its four corners;
    // otherwise two diagonals of nearly the same length turn it into an eight-armed star.
    if (awash) {
        p.setBrush(Qt::black);
        for (QPointF c : {QPointF(10, 10), QPointF(22, 10), QPointF(10, 22), QPointF(22, 22)})
            p.drawEllipse(c, 1.8, 1.8);
    } else {
        p.drawLine(QPointF(9, 9), QPointF(23, 23));
        p.drawLine(QPointF(23, 9), QPointF(9, 23));
    }
}

void station(QPainter& p, bool current)
{
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(current ? QColor(40, 110, 200) : QColor(120, 180, 230));
    // The pen and brush set above serve both shapes: an arrow to the right for a current station,
    // a diamond lettered T for the other kind.
    if (current) {
        QPainterPath arrow;
        arrow.moveTo(4, 13);
        arrow.lineTo(18, 13);
        arrow.lineTo(18, 7);
        arrow.lineTo(28, 16);
        arrow.lineTo(18, 25);
        arrow.lineTo(18, 19);
        arrow.lineTo(4, 19);
        arrow.closeSubpath();
        p.drawPath(arrow);
    } else {
        QPainterPath diamond;
        diamond.moveTo(16, 3);
        diamond.lineTo(28, 16);
        diamond.lineTo(16, 29);
        diamond.lineTo(4, 16);
        diamond.closeSubpath();
        p.drawPath(diamond);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(12);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 0, kSize, kSize), Qt::AlignCenter, QStringLiteral("T"));
    }
}

void beacon(QPainter& p)
{
    setPen(p, Qt::black, 2.0);
    p.drawLine(QPointF(16, 10), QPointF(16, 28));
    p.drawLine(QPointF(9, 28), QPointF(23, 28));
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(kBuoyYellow);
    // Drawn after the post, whose top at y = 10 it covers, as the ball reaches down to 13.
    p.drawEllipse(QRectF(11, 3, 10, 10));
}

void deleted(QPainter& p)
{
    setPen(p, QColor(150, 150, 150), 3.0);
    p.drawLine(QPointF(7, 7), QPointF(25, 25));
    p.drawLine(QPointF(25, 7), QPointF(7, 25));
}

void windTurbine(QPainter& p)
{
    setPen(p, QColor(60, 60, 60), 1.8);
    const QPointF hub(16, 11);
    p.drawLine(hub, QPointF(16, 29));
    // Three blades 120 degrees apart, the first straight up. The sine is negated because y grows
    // downwards: 90 degrees ends at (16, 2) and 210 degrees at about (8.2, 15.5).
    for (double a : {90.0, 210.0, 330.0}) {
        const double r = a * M_PI / 180.0;
        p.drawLine(hub, hub + QPointF(9 * std::cos(r), -9 * std::sin(r)));
    }
}

void windFarm(QPainter& p)
{
    // The whole turbine is reused at 0.8 of its size, pen width included. The shift applies before
    // the scale, so the hub at x = 16 lands at -7 + 12.8 = 5.8 here and at 22.8 in the second
    // copy. Without the restore between them the second shift and scale would add to the first.
    p.save();
    p.translate(-7, 2);
    p.scale(0.8, 0.8);
    windTurbine(p);
    p.restore();
    p.save();
    p.translate(10, 2);
    p.scale(0.8, 0.8);
    windTurbine(p);
    p.restore();
}

// Draws the picture for one table entry onto a transparent canvas. The index alone picks it, and
// nothing checks the names beside the cases against the table, so moving a case gives its file
// another picture. An index with no case, like 0, leaves the image empty.
void drawIcon(QPainter& p, int index)
{
    switch (index) {
    case 0: break;                                                           // BLANK
    case 1: badge(p, kNavy, QStringLiteral("D")); break;                     // BOATSLIP
    case 2: badge(p, QColor(200, 90, 20), QStringLiteral("DSL")); break;     // DIESEL
    case 3: badge(p, QColor(40, 120, 210), QStringLiteral("H\u2082O")); break; // DRINKWAT
    case 4: badge(p, QColor(220, 170, 0), QStringLiteral("\u26A1")); break; // ELECTRIC
    case 5: badge(p, QColor(170, 60, 60), QStringLiteral("F")); break;       // FOOD
    case 6: badge(p, QColor(220, 60, 40), QStringLiteral("GAS")); break;     // GAS
    case 7: badge(p, QColor(80, 140, 60), QStringLiteral("S")); break;       // GROCERY
    case 8: badge(p, QColor(90, 180, 220), QStringLiteral("ICE")); break;    // ICE
    case 9: badge(p, QColor(110, 90, 170), QStringLiteral("L")); break;      // LAUNDRY
    case 10: badge(p, QColor(130, 80, 40), QStringLiteral("Z")); break;      // LODGING
    case 11: badge(p, QColor(90, 90, 90), QStringLiteral("M")); break;       // MECHANIC
    case 12: badge(p, kNavy, QStringLiteral("\u2693")); break;               // MOORING
    case 13: badge(p, QColor(120, 100, 50), QStringLiteral("P")); break;     // PUMPOUT
    case 14: badge(p, QColor(50, 120, 120), QStringLiteral("WC")); break;    // RESTROOM
    case 15: sailboat(p); break;                                             // SAILBOAT
    case 16: badge(p, QColor(40, 150, 200), QStringLiteral("SH")); break;    // SHOWER
    case 17: anchor(p, kNavy); break;                                        // ANCHOR
    case 18: diveFlag(p); break;                                             // DIVEFLAG
    case 19: fish(p); break;                                                 // FISH
    case 20: bell(p); break;                                                 // BELL
    case 21: buoy(p, Qt::black); break;                                      // BUOYB
    case 22: buoy(p, kBuoyGreen); break;                                     // BUOYG
    case 23: buoy(p, kBuoyRed); break;                                       // BUOYR
    // The second colour is the upper half: red over green.
    case 24: buoy(p, kBuoyGreen, kBuoyRed); break;                           // BUOYRG
    case 25: can(p, Qt::black, false); break;                                // CANB
    case 26: can(p, kBuoyGreen, false); break;                               // CANG
    case 27: can(p, kBuoyRed, true); break;                                  // CANR (nun)
    case 28: wreck(p, false); break;                                         // WRECK
    case 29: wreck(p, true); break;                                          // WRECKSURF
    case 30: badge(p, QColor(60, 60, 60), QStringLiteral("OIL")); break;     // AIRFILL
    case 31: badge(p, QColor(30, 120, 60), QStringLiteral("$")); break;      // BANK
    case 32: badge(p, QColor(160, 40, 120), QStringLiteral("Y")); break;     // COCKTAILS
    case 33: badge(p, QColor(30, 90, 170), QStringLiteral("@")); break;      // INTERNET1
    case 34: badge(p, QColor(30, 150, 150), QStringLiteral("@")); break;     // INTERNET2
    case 35: badge(p, QColor(200, 150, 20), QStringLiteral("\u2709")); break; // MAIL
    case 36: badge(p, QColor(200, 30, 30), QStringLiteral("+")); break;      // MEDICAL
    case 37: badge(p, QColor(100, 60, 160), QStringLiteral("\u266B")); break; // MUSIC
    case 38: badge(p, QColor(40, 40, 120), QStringLiteral("\u260E")); break; // PHONE
    // Cases 39 to 49 are the same dot and differ only in colour.
    case 39: dot(p, Qt::black); break;
    case 40: dot(p, QColor(30, 70, 220)); break;
    case 41: dot(p, QColor(130, 80, 30)); break;
    case 42: dot(p, QColor(0, 210, 230)); break;
    case 43: dot(p, QColor(20, 170, 40)); break;
    case 44: dot(p, QColor(220, 0, 220)); break;
    case 45: dot(p, QColor(250, 140, 0)); break;
    case 46: dot(p, QColor(120, 30, 170)); break;
    case 47: dot(p, QColor(220, 20, 20)); break;
    case 48: dot(p, QColor(250, 230, 0)); break;
    case 49: dot(p, Qt::white); break;
    case 50: pressure(p, QStringLiteral("H"), QColor(30, 70, 220)); break;   // HIGH
    case 51: pressure(p, QStringLiteral("L"), QColor(220, 20, 20)); break;   // LOW
    case 52: storm(p, true); break;                                          // HURRICANE
    case 53: storm(p, false); break;                                         // TROPSTRM
    case 54: swimmer(p); break;                                              // SWIM
    case 55: cardinal(p, 'N'); break;
    case 56: cardinal(p, 'S'); break;
    // Reaches the default branches in cardinal, which has no case for this letter.
    case 57: cardinal(p, 'W'); break;
    case 58: cardinal(p, 'E'); break;
    case 59: aisSart(p); break;                                              // AISSART
    case 60: rock(p, true); break;                                           // ROCKAWASH
    case 61: rock(p, false); break;                                          // SUNKENROCK
    case 62: station(p, false); break;                                       // TIDESTATION
    case 63: station(p, true); break;                                        // CURRENTSTATION
    case 64: beacon(p); break;                                               // BEACON
    case 65: deleted(p); break;                                              // DELETED
    case 66: p.setPen(QPen(Qt::black, 1.0)); p.setBrush(kBuoyGreen);
             p.drawPolygon(QPolygonF({QPointF(16, 5), QPointF(26, 26), QPointF(6, 26)})); break; // GREENCONE
    case 67: p.setPen(QPen(Qt::black, 1.0)); p.setBrush(kBuoyYellow);
             p.drawEllipse(QRectF(6, 6, 20, 20)); break;                     // YELLOWSPHERE
    case 68: windFarm(p); break;                                             // WINDFARM
    case 69: windTurbine(p); break;                                          // WINDTURBINE
    default: break;
    }
}

QImage folderImage()
{
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it must be cleared before the first stroke.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 110, 30), 1.0));
    p.setBrush(QColor(235, 190, 80));
    QPainterPath tab;
    tab.moveTo(3.5, 9.5);
    tab.lineTo(3.5, 6.5);
    tab.lineTo(12.5, 6.5);
    tab.lineTo(15.5, 9.5);
    tab.closeSubpath();
    p.drawPath(tab);
    p.setBrush(QColor(245, 205, 100));
    // Starts at y = 9.5, on the tab's lower edge, and is drawn second so that its outline closes
    // the join.
    p.drawRoundedRect(QRectF(3.5, 9.5, 25, 17), 2, 2);
    p.end();
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (marlix::tools::helpAsked(argc, argv,
                                 "usage: waypoint-icons [OUTPUT-FOLDER]\n"
                                 "Draws the waypoint icons and the groups' folder image into the folder (by default "
                                 "the source tree's resources/waypoints)."))
        return 0;
    // Must be set before the application object is built, which reads it to choose its platform
    // plugin. With "offscreen" the tool runs without a display, while QGuiApplication still
    // provides the fonts the lettered icons need.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The macro has to be a string literal, since it is joined to "/waypoints" at compile time.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral(MARLIX_SOURCE_RESOURCES "/waypoints");
    // Makes missing parent folders too, and also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "waypoint-icons: cannot make %s\n", qPrintable(folder));
        return 1;
    }
    // A file that fails is reported and counted but does not stop the run, so the rest are still
    // written.
    int failures = 0;
    for (const marlix::WaypointIconEntry& entry : WaypointIcons::entries()) {
        QImage image(kSize, kSize, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Each icon gets its own image and painter, so the pens, brushes and fonts that the
        // drawing functions leave set cannot carry over into the next icon.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        drawIcon(painter, entry.index);
        // Painting has to be finished before the image is read for writing.
        painter.end();
        const QString name = QString::fromLatin1(entry.fileName);
        const QString path = folder + u'/' + name;
        // The test is case-sensitive and every other name is written as TIFF, so a table entry
        // ending in ".bmp" would get TIFF content.
        const bool ok = name.endsWith(QLatin1String(".BMP")) ? writeBmp(image, path) : image.save(path, "TIFF");
        if (!ok) {
            std::fprintf(stderr, "waypoint-icons: cannot write %s\n", qPrintable(path));
            ++failures;
        }
    }
    const QString folderPath = folder + u'/' + WaypointIcons::folderFileName();
    if (!folderImage().save(folderPath, "TIFF")) {
        std::fprintf(stderr, "waypoint-icons: cannot write %s (is qt6-image-formats-plugins installed?)\n",
                     qPrintable(folderPath));
        ++failures;
    }
    // The status is 1 however many files failed; the messages name them.
    return failures == 0 ? 0 : 1;
}

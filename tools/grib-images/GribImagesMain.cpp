// Draws the GRIB export's images into a folder (by default the source tree's
// resources/waypoints, where the KML icon base URL points):
//   grib-images [output-folder]
// "beaufort-00.png" ... "beaufort-12.png": a dart pointing down (the way the wind blows when it
// comes from the north; the KML rotation turns it), filled with the Beaufort band's colour of
// the wind display. "beaufort.jpg": the legend of the 13 bands; "current.jpg": the legend of the
// current colour scale. Run it again after changing a drawing and commit the files it writes.

#include "chartwindow/grib/CurrentColorModel.h"
#include "weather/GribModel.h"
#include "tools/ToolHelp.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

using namespace marlix;

namespace {

constexpr int kIconSize = 64;

QImage dart(const QColor& fill)
{
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The overlay's dart shape (tip at the station, tail 12 points upwind), 5 pixels a point.
    QPainterPath path(QPointF(32, 20));
    path.lineTo(47, 0);
    path.lineTo(32, 60);
    path.lineTo(17, 0);
    path.closeSubpath();
    p.fillPath(path, fill);
    p.setPen(QPen(Qt::black, 2));
    p.drawPath(path);
    return image;
}

QImage legend(const std::vector<std::pair<QColor, QString>>& rows, const QString& title)
{
    const int rowHeight = 18;
    QImage image(200, 28 + rowHeight * int(rows.size()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 4, 200, 20), Qt::AlignCenter, title);
    font.setBold(false);
    p.setFont(font);
    int y = 28;
    for (const auto& [colour, text] : rows) {
        p.fillRect(QRect(8, y + 2, 40, rowHeight - 4), colour);
        p.drawRect(QRect(8, y + 2, 40, rowHeight - 4));
        p.drawText(QRect(56, y, 140, rowHeight), Qt::AlignVCenter | Qt::AlignLeft, text);
        y += rowHeight;
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (marlix::tools::helpAsked(argc, argv,
                                 "usage: grib-images [OUTPUT-FOLDER]\n"
                                 "Draws the GRIB export's Beaufort darts and legends into the folder (by default the "
                                 "source tree's resources/waypoints)."))
        return 0;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(MARLIX_SOURCE_RESOURCES "/waypoints");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "grib-images: cannot make %s\n", qPrintable(folder));
        return 1;
    }
    int failures = 0;
    const auto save = [&](const QImage& image, const QString& name, const char* format) {
        const QString path = folder + u'/' + name;
        if (!image.save(path, format)) {
            std::fprintf(stderr, "grib-images: cannot write %s\n", qPrintable(path));
            ++failures;
        }
    };
    const auto& bands = GribModel::grib()->beaufortScales();
    std::vector<std::pair<QColor, QString>> beaufortRows;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        save(dart(bands[i].color()), QString::asprintf("beaufort-%02d.png", int(i)), "PNG");
        beaufortRows.emplace_back(bands[i].color(), QStringLiteral("F%1  %2 - %3 kn")
                                                        .arg(i)
                                                        .arg(double(bands[i].lower()))
                                                        .arg(double(bands[i].upper())));
    }
    save(legend(beaufortRows, QStringLiteral("Beaufort")), QStringLiteral("beaufort.jpg"), "JPG");
    const CurrentColorModel* currents = CurrentColorModel::currentColor();
    std::vector<std::pair<QColor, QString>> currentRows;
    for (std::uint32_t i = 0; i < currents->count(); ++i) {
        const double from = double(i) / double(currents->scale());
        const QString text = i + 1 < currents->count() ? QStringLiteral("%1 - %2 kn").arg(from, 0, 'f', 2).arg(from + 0.25, 0, 'f', 2)
                                                       : QStringLiteral("%1 kn and more").arg(from, 0, 'f', 2);
        currentRows.emplace_back(currents->colorArray()[i], text);
    }
    save(legend(currentRows, QStringLiteral("Current")), QStringLiteral("current.jpg"), "JPG");
    return failures == 0 ? 0 : 1;
}

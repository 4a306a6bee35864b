#include "account/AccountImages.h"

#include "platform/Bundle.h"
#include "platform/Log.h"

#include <QHash>
#include <QImageReader>
#include <QList>
#include <QRgb>

#include <mutex>

namespace marlix {

namespace {

// `image` (ARGB32 premultiplied) as an indexed image of the same colours when it holds at most
// 256 of them, else as it is: the NOAA districts' pictures hold 70 to 150 colours, and their
// eighteen kept at four bytes a pixel made 30 MB once the page was shown (a quarter of that now).
QImage compact(const QImage& image)
{
    QList<QRgb> colours;
    QHash<QRgb, uchar> index;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (index.contains(line[x]))
                continue;
            if (colours.size() == 256)
                return image;
            index.insert(line[x], uchar(colours.size()));
            colours.append(line[x]);
        }
    }
    // The table holds premultiplied colours as plain ones: converted back, each pixel is the one read.
    QList<QRgb> table;
    table.reserve(colours.size());
    for (const QRgb c : colours)
        table.append(qUnpremultiply(c));
    QImage indexed(image.size(), QImage::Format_Indexed8);
    if (indexed.isNull())
        return image;
    indexed.setColorTable(table);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* out = indexed.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            out[x] = index.value(line[x]);
    }
    // Only when it gives back the same pixels (premultiplying is not always undone exactly).
    if (indexed.convertToFormat(QImage::Format_ARGB32_Premultiplied) != image)
        return image;
    return indexed;
}

QImage decoded(const QString& name)
{
    QImage read(Bundle::pathForResource(name, QStringLiteral("png")));
    if (read.isNull())
        qCWarning(lcAccount).noquote() << "the account window's image" << name << "is missing";
    else if (read.format() != QImage::Format_ARGB32_Premultiplied)
        read = read.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return read.isNull() ? read : compact(read);
}

std::mutex& imagesMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QString, QImage>& keptImages()
{
    static QHash<QString, QImage> images;
    return images;
}

} // namespace

QImage AccountImages::image(const QString& name)
{
    std::lock_guard lock(imagesMutex());
    QHash<QString, QImage>& images = keptImages();
    auto found = images.find(name);
    if (found == images.end())
        found = images.insert(name, decoded(name));
    return *found;
}

QImage AccountImages::take(const QString& name)
{
    std::lock_guard lock(imagesMutex());
    QHash<QString, QImage>& images = keptImages();
    const auto found = images.find(name);
    if (found == images.end())
        return decoded(name);
    QImage image = *found;
    images.erase(found);
    return image;
}

QSize AccountImages::size(const QString& name)
{
    static QHash<QString, QSize> sizes;
    auto found = sizes.find(name);
    if (found == sizes.end())
        found = sizes.insert(name, QImageReader(Bundle::pathForResource(name, QStringLiteral("png"))).size());
    return *found;
}

} // namespace marlix

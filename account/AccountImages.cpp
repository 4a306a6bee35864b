#include "account/AccountImages.h"

#include "platform/Bundle.h"
#include "platform/Log.h"

#include <QHash>
#include <QImageReader>

#include <mutex>

namespace marlix {

QImage AccountImages::image(const QString& name)
{
    static std::mutex mutex;
    static QHash<QString, QImage> images;
    std::lock_guard lock(mutex);
    auto found = images.find(name);
    if (found == images.end()) {
        QImage read(Bundle::pathForResource(name, QStringLiteral("png")));
        if (read.isNull())
            qCWarning(lcAccount).noquote() << "the account window's image" << name << "is missing";
        else if (read.format() != QImage::Format_ARGB32_Premultiplied)
            read = read.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        found = images.insert(name, read);
    }
    return *found;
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

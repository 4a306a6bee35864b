/*
 * Keeps a damaged file under the first usable name beside it, reusing an earlier copy with the
 * same bytes and passing over names taken by anything else.
 */
#include "platform/UnreadableFile.h"

#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>

namespace marlix::UnreadableFile {

namespace {

constexpr int kNames = 100;

bool sameContents(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    // Compares in pieces of 1 MiB, so a large file is never held in memory whole.
    while (!fa.atEnd()) {
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> keep(const QString& file, Keep how)
{
    const QString base = file + QStringLiteral(".unreadable");
    // Tries "x.unreadable", then "x.unreadable.1" up to "x.unreadable.99"; when other contents
    // hold all of them, nothing is kept.
    for (int n = 0; n < kNames; ++n) {
        const QString aside = n == 0 ? base : base + QLatin1Char('.') + QString::number(n);
        if (QFileInfo::exists(aside)) {
            if (!QFileInfo(aside).isFile() || !sameContents(file, aside))
                continue;
            if (how == Keep::move && !QFile::remove(file))
                return std::nullopt;
            return aside;
        }
        if (how == Keep::copy ? QFile::copy(file, aside) : QFile::rename(file, aside)) {
            qCWarning(lcPlatform).noquote() << "kept the unreadable file" << file << "as" << aside;
            return aside;
        }
        // A copy or rename that fails on a free name ends the search.
        break;
    }
    return std::nullopt;
}

} // namespace marlix::UnreadableFile

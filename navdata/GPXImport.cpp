/*
 * Tests for GPX by a plain byte search without parsing XML, so an uppercase tag goes unrecognised.
 */
#include "navdata/GPXImport.h"

#include <QFile>

namespace marlix {

bool GPXImport::isGPX(const QString& path)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray head = file.read(128);
    if (head.size() <= 3)
        return false;
    // ASCII text stored as UTF-16 is cut at its first character.
    const qsizetype zero = head.indexOf('\0');
    if (zero >= 0)
        head.truncate(zero);
    return head.contains("<gpx");
}

} // namespace marlix

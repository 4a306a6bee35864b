/*
 * Recognises KML and KMZ files by the path's last suffix alone, without opening them: "a.kml.zip"
 * is not one.
 */
#include "navdata/KMLImport.h"

#include <QFileInfo>

namespace marlix {

bool KMLImport::isKML(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString ext = QFileInfo(path).suffix();
    return ext.compare(QLatin1String("KML"), Qt::CaseInsensitive) == 0 ||
           ext.compare(QLatin1String("KMZ"), Qt::CaseInsensitive) == 0;
}

} // namespace marlix

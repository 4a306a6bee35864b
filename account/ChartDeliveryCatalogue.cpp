// The catalogue of an unpacked package, apart from the rest of the delivery: it reads only the
// package's folders, so the fuzz target of packages builds it without the account.

#include "account/ChartDelivery.h"

#include "library/ChartManagerVolumes.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace marlix {

QString ChartDelivery::catalogueIn(const QString& folder)
{
    const QString exact = QStringLiteral("DOD_ROOT/CATALOG.031");
    const QFileInfo dod(folder + QLatin1Char('/') + exact);
    if (dod.isFile() && !dod.isSymLink())
        return exact;
    QStringList found;
    const QDir dir(folder);
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        const QString catalogue = ChartManagerVolumes::catalogInFolder(dir.filePath(sub));
        if (!catalogue.isEmpty())
            found.append(sub + QLatin1Char('/') + QFileInfo(catalogue).fileName());
    }
    return found.size() == 1 ? found.first() : QString();
}

} // namespace marlix

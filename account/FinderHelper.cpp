/*
 * Makes the chart account's folders and an empty file through Paths and WholeFile, and prints a
 * file's birth date; the folder check hands over to the making only when the chart folder is
 * missing.
 */
#include "account/FinderHelper.h"

#include "platform/Paths.h"
#include "platform/WholeFile.h"
#include "store/ui/Dates.h"
#include "store/ui/Text.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace marlix {

void FinderHelper::createFolderAtPath(const QString& path)
{
    QString why;
    if (Paths::ensureDir(path, &why))
        return;
    const QUrl url = QUrl::fromLocalFile(path);
    text::printLine(QStringLiteral("Cannot create folder at ") + QString::fromUtf8(url.toEncoded()) +
                    QStringLiteral(" | with error ") + why);
}

void FinderHelper::createEmptyFileAtPath(const QString& path)
{
    (void)WholeFile::write(path, QByteArray(), nullptr, WholeFile::Folder::existing);
}

void FinderHelper::checkAppDirectory()
{
    if (QFileInfo::exists(Paths::chartsFolderPath()))
        return;
    initAppDirectory();
}

void FinderHelper::initAppDirectory()
{
    createFolderAtPath(Paths::chartsFolderPath());
    createFolderAtPath(Paths::dodFolderPath());
}

void FinderHelper::checkCreatedDateWithFile(const QUrl& url)
{
    // Invalid where the file system keeps no birth time (Qt asks statx for it).
    const QDateTime born = url.isLocalFile() ? QFileInfo(url.toLocalFile()).birthTime() : QDateTime();
    // A URL that is not a local file leaves `born` invalid too, and nothing is printed.
    if (born.isValid())
        text::printLine(dates::string(born, QStringLiteral("MM/dd/yy")));
}

} // namespace marlix

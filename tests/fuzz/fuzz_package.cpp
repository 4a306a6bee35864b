// A downloaded chart package beyond its unzipping, as an installation takes it: the archive
// unpacked (small limits), its one catalogue found, the catalogue read as the chart library
// reads it, and every cell it lists read with its updates as the chart loader does. Checks: no
// crash; the catalogue and every cell it names lie inside the unpacked package (no entry name,
// catalogue FILE field or link reaches out of it).

#include "FuzzCheck.h"

#include "account/ChartDelivery.h"
#include "charts/s57/ISO8211Wrap.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Paths.h"
#include "platform/Archive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>
#include <string>

using marlix::fuzz::check;

namespace {

bool inside(const std::string& path, const std::filesystem::path& folder)
{
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
    if (error)
        return false;
    const std::string prefix = folder.string() + "/";
    return real.string().compare(0, prefix.size(), prefix) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir* root = new QTemporaryDir;
    check(root->isValid());
    const QString zip = root->filePath(QStringLiteral("body.zip"));
    {
        QFile file(zip);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    const QString unpacked = root->filePath(QStringLiteral("work/new"));
    QDir(root->filePath(QStringLiteral("work"))).removeRecursively();
    marlix::ArchiveLimits limits;
    limits.maxTotalBytes = 16 << 20;
    limits.maxEntries = 4096;
    QString error;
    if (!marlix::Archive::unpack(zip, unpacked, limits, &error))
        return 0;
    const QString catalogue = marlix::ChartDelivery::catalogueIn(unpacked);
    if (catalogue.isEmpty())
        return 0;
    const std::filesystem::path folder = std::filesystem::canonical(unpacked.toStdString());
    const std::string cataloguePath = (unpacked + QLatin1Char('/') + catalogue).toStdString();
    check(inside(cataloguePath, folder));

    marlix::S57CatalogRecords records;
    if (!records.load(cataloguePath))
        return 0;
    int cells = 0;
    for (const auto& record : records.s57CatalogRecordsSortedByPath()) {
        check(inside(record->path(), folder));
        if (!record->binaryPrimary() || ++cells > 8)
            continue;
        marlix::S57ChartItems cell;
        std::string message;
        if (!marlix::ISO8211Wrap::load(*record, *record, cell, &message))
            continue;
        for (const std::string& update : marlix::S57Paths::updatePaths(record->path())) {
            check(inside(update, folder));
            marlix::ISO8211Wrap::loadPath(*record, update, cell, &message);
        }
    }
    return 0;
}

// Unpacks arbitrary bytes as a ZIP archive with Archive::unpack into a fresh folder of a private
// root and checks its promises: no crash or hang; whatever the archive says, nothing appears in
// the root outside the target folder (no name that climbs out, no link, no staging folder left
// behind), and a failed unpack leaves no target folder at all.

#include "FuzzCheck.h"

#include "platform/Archive.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>

using marlix::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir* root = new QTemporaryDir;  // one per process, emptied after each input
    check(root->isValid());
    const QString zip = root->filePath(QStringLiteral("input.zip"));
    {
        QFile file(zip);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    const QString target = root->filePath(QStringLiteral("work/target"));
    QDir().mkpath(root->filePath(QStringLiteral("work")));
    // Small limits keep every input quick; the checks do not depend on them.
    marlix::ArchiveLimits limits;
    limits.maxTotalBytes = 16 << 20;
    limits.maxEntries = 4096;
    QString error;
    const bool ok = marlix::Archive::unpack(zip, target, limits, &error);
    check(ok || !error.isEmpty());

    const QDir base(root->path());
    QDirIterator it(root->path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = base.relativeFilePath(path);
        check(!QFileInfo(path).isSymLink());
        if (relative == QLatin1String("input.zip") || relative == QLatin1String("work"))
            continue;
        check(ok && (relative == QLatin1String("work/target") || relative.startsWith(QLatin1String("work/target/"))));
    }
    QDir(root->filePath(QStringLiteral("work"))).removeRecursively();
    return 0;
}

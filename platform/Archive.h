#pragma once
// Unpacks ZIP archives that come from outside (chart downloads, KMZ files) without trusting
// them: entry names cannot leave the target folder, links are refused, nothing that exists is
// overwritten, sizes are capped, every entry's CRC is checked, and nothing is left
// half-unpacked.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace marlix {

struct ArchiveLimits {
    quint64 maxTotalBytes = quint64(8) << 30;  // total uncompressed size of all entries
    quint64 maxEntries = 200000;               // number of entries, folders included
};

class Archive {
public:
    // Unpacks every entry of `zipPath` into `destDir` (created when missing). The entries are
    // unpacked into a private staging folder next to `destDir` and moved into place only when
    // all of them are good; on failure nothing new is left behind and `error` says why.
    // Refused: absolute names, ".." components ("/" or "\" separators), links, an entry whose
    // target exists in `destDir`, archives over `limits`, damaged data or a wrong CRC.
    static bool unpack(const QString& zipPath, const QString& destDir, QString* error = nullptr);
    static bool unpack(const QString& zipPath, const QString& destDir, const ArchiveLimits& limits,
                       QString* error);

    // The bytes of the one entry named exactly `entryName` (a KMZ's "doc.kml"), read in memory
    // to its end so that its CRC is checked. False, with `error` saying why, when the archive
    // cannot be read, has no such entry, the entry is larger than `maxBytes` or damaged.
    static bool readEntry(const QString& zipPath, const QString& entryName, quint64 maxBytes, QByteArray* out,
                          QString* error);
};

} // namespace marlix

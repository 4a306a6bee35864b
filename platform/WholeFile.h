#pragma once
// Saving a file of the user's whole or not at all (platform/AtomicFile under Qt names), with
// the cause of a failure kept for the user: every file the program saves goes through here or
// through AtomicFile, and an old file stays as it was when anything fails.

#include "platform/SaveReports.h"

#include <QByteArray>
#include <QString>

namespace marlix {

class WholeFile {
public:
    WholeFile() = delete;

    // Whether a missing folder is made first (the program's own folders) or the save fails (a
    // place the user chose).
    enum class Folder { make, existing };

    // Replaces the file at `path` with `bytes`, whole, or leaves the old one (or none) as it
    // was. A file that holds `bytes` already is left as it is. On failure `failure` (when given) names the file, the system's error and the whole
    // reason.
    static bool write(const QString& path, const QByteArray& bytes, SaveFailure* failure = nullptr,
                      Folder folder = Folder::make);

    // Removes what saves stopped part way (a kill, a crash, a power cut) left in `folder` and
    // below, links not followed: this writer's temporary files (AtomicFile::isTemporaryName),
    // but those of this process; and beside a file that a link in `folder` leads to, that file's
    // own temporaries whose writer no longer runs. Nothing else. For the one program on its data
    // folder, before it writes there. Answers how many went.
    static int removeLeftovers(const QString& folder);
};

} // namespace marlix

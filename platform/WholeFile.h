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

    // Replaces the file at `path` with `bytes`, whole, or leaves the old one (or none) as it
    // was. Makes the folder first when it is missing. On failure `failure` (when given) names the
    // file, the system's error and the whole reason.
    static bool write(const QString& path, const QByteArray& bytes, SaveFailure* failure = nullptr);
};

} // namespace marlix

// The files of SaveReports: property lists saved with their outcome reported, and the note a quit
// nobody could ask about keeps for the next start.

#include "platform/SaveReports.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

#include <QFile>
#include <QFileInfo>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

namespace marlix {

namespace {

// The session's runtime folder, which the next start of the session finds; a folder made for
// this process alone is gone by then.
QString runtimeNotePath()
{
    const QString runtime = Paths::lastingRuntimeDir();
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/marlix-not-saved.plist");
}

} // namespace

bool SaveReports::writePropertyList(const QString& path, const QVariant& value, QString* error)
{
    SaveFailure failure;
    // Two outputs for two readers: error goes back to the caller, failure goes to the presenter. A
    // caller that shows the error itself can follow with toldByCaller so the user is not told
    // twice.
    if (!PropertyList::writeFile(path, value, error, &failure)) {
        failed(failure);
        return false;
    }
    saved(path);
    return true;
}

QStringList SaveReports::notePaths()
{
    // The order is the order of preference; without a lasting runtime folder this is the one
    // place.
    QStringList paths{Paths::preferencesDir() + QStringLiteral("/NotSavedLastRun.plist")};
    if (const QString runtime = runtimeNotePath(); !runtime.isEmpty())
        paths << runtime;
    return paths;
}

bool SaveReports::keepForNextStart(const std::vector<SaveFailure>& failures)
{
    // Nothing to keep counts as kept, and an earlier note is left as it is.
    if (failures.empty())
        return true;
    const QStringList places = notePaths();
    for (const QString& path : places) {
        // Added to what an earlier run kept that nobody has read yet.
        QVariantList entries;
        QVariant earlier;
        // A note that is absent, unreadable or not a list counts as empty, and the write below
        // replaces it.
        if (QFileInfo::exists(path) && PropertyList::readFile(path, earlier) && earlier.typeId() == QMetaType::QVariantList)
            entries = earlier.toList();
        for (const SaveFailure& f : failures)
            entries.append(QVariantMap{{QStringLiteral("file"), f.file},
                                       {QStringLiteral("error"), qint64(f.errorNumber)},
                                       {QStringLiteral("detail"), f.detail},
                                       {QStringLiteral("date"), f.when.isValid() ? f.when : QDateTime::currentDateTimeUtc()}});
        QString why;
        // Stops at the first place that takes the list, so one failure is not noted twice and said
        // twice at the next start.
        if (PropertyList::writeFile(path, entries, &why))
            return true;
        qCWarning(lcPlatform).noquote() << "the list of files not saved could not be kept in" << path << ":" << why;
    }
    return false;
}

std::vector<SaveFailure> SaveReports::takeLastRunFailures()
{
    std::vector<SaveFailure> failures;
    // Each place is read, not just the first one found, since runs may have written to different
    // ones: one with the disk full, a later one with room again.
    for (const QString& path : notePaths()) {
        if (!QFileInfo::exists(path))
            continue;
        QVariant value;
        QString why;
        if (PropertyList::readFile(path, value, &why) && value.typeId() == QMetaType::QVariantList) {
            for (const QVariant& entry : value.toList()) {
                const QVariantMap map = entry.toMap();
                const QString file = map.value(QStringLiteral("file")).toString();
                // An entry that is not a map converts to an empty map, so it is dropped here as
                // well.
                if (file.isEmpty())
                    continue;
                failures.push_back({file, int(map.value(QStringLiteral("error")).toLongLong()),
                                    map.value(QStringLiteral("detail")).toString(),
                                    map.value(QStringLiteral("date")).toDateTime()});
            }
        } else {
            qCWarning(lcPlatform).noquote() << "the list of files not saved last time is unreadable:" << why;
        }
        // Removed even when unreadable, or the same warning would return at each start. A note
        // that cannot be removed is read again next time.
        if (!QFile::remove(path))
            qCWarning(lcPlatform).noquote() << "the list of files not saved last time could not be removed:" << path;
    }
    // Each note grows by appending, but two notes can overlap in time: 10:00 and 12:00 from the
    // first with 11:00 from the second become 10:00, 11:00, 12:00. Equal times keep the order they
    // were read in.
    std::stable_sort(failures.begin(), failures.end(),
                     [](const SaveFailure& a, const SaveFailure& b) { return a.when < b.when; });
    return failures;
}

} // namespace marlix

#pragma once

#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace marlix {

// The list files the user keeps (markers, routes) may be damaged by a crash or another program.
// Such a file is copied aside before anything saves over it, so what it still holds can be
// recovered by hand; a file that could not be copied is never overwritten.
class UnreadableFiles {
public:
    // Copies `file` aside (UnreadableFile: "<file>.unreadable", or ".unreadable.N" beside an
    // earlier copy that differs); false when no copy could be made.
    bool keep(const QString& file);
    // False, with a printed line, while `file` is a damaged file of which no copy exists yet
    // and none can be made now.
    bool mayOverwrite(const QString& file);
    // The property-list dictionary in `file`; none, with a printed line naming `what` and the
    // file kept aside, when it cannot be read or holds something else.
    std::optional<QVariantMap> readDictionary(const QString& file, const char* what);
    // What readDictionary reads, without keeping anything aside, so any thread may read: none
    // with `damaged` set when it cannot be read or holds something else; none and not damaged
    // when `stopped` answered true meanwhile (nothing is known against the file then).
    static std::optional<QVariantMap> readDictionaryOf(const QString& file, const char* what, bool& damaged,
                                                       const std::function<bool()>& stopped = {});

private:
    QSet<QString> unsafeToOverwrite_;
};

} // namespace marlix

#pragma once

#include <QSet>
#include <QString>
#include <QVariantMap>

class QWidget;

#include <functional>
#include <optional>

namespace marlix {

// The list files the user keeps (markers, routes) may be damaged by a crash or another program.
// Such a file is copied aside before anything saves over it, so what it still holds can be
// recovered by hand; a file that could not be copied is never overwritten. The user is told
// once a run for each file, as the log is.
class UnreadableFiles {
public:
    // Copies `file` aside (UnreadableFile: "<file>.unreadable", or ".unreadable.N" beside an
    // earlier copy that differs); false when no copy could be made. `keptAs` gets the copy's path.
    bool keep(const QString& file, QString* keptAs = nullptr);
    // keep(), then tells the user (once a run for the file) that it could not be read, why, and
    // where the copy is: a sheet on `window` while it is shown, else a window of its own. Main
    // thread.
    void keepAndTell(const QString& file, const QString& why, QWidget* window);
    // Tells the user (once a run for the file) that `left` entries of `file` were left out, as
    // they have no latitude and longitude in range (the list's loading rule). Main thread.
    static void tellLeftOut(const QString& file, qsizetype left, QWidget* window);
    // How the user is told: by default a sheet on `window` while it is shown, else a window of
    // its own (nobody asked: the start reads the lists). Tests that read damaged files on
    // purpose take the messages here; an empty function restores the default. Main thread.
    using Teller = std::function<void(const QString& text, const QString& details, QWidget* window)>;
    static void setTeller(Teller teller);
    // False, with a printed line, while `file` is a damaged file of which no copy exists yet
    // and none can be made now.
    bool mayOverwrite(const QString& file);
    // The property-list dictionary in `file`; none, with a printed line naming `what` and the
    // file kept aside (the user told, in `window`), when it cannot be read or holds something else.
    std::optional<QVariantMap> readDictionary(const QString& file, const char* what, QWidget* window);
    // What readDictionary reads, without keeping anything aside, so any thread may read: none
    // with `damaged` set (and `why` saying why) when it cannot be read or holds something else;
    // none and not damaged when `stopped` answered true meanwhile (nothing is known against the
    // file then).
    static std::optional<QVariantMap> readDictionaryOf(const QString& file, const char* what, bool& damaged,
                                                       const std::function<bool()>& stopped = {},
                                                       QString* why = nullptr);

private:
    QSet<QString> unsafeToOverwrite_;
};

} // namespace marlix

/*
 * Sorts save errors into causes and passes each failure through one mutex-guarded hub. While a
 * quit gathers, a failure goes to the gathered list; otherwise it is checked against the said
 * folders and the said (file, cause) pairs, then waits in pending until present(), queued on the
 * main queue, takes the list and calls the presenter. saved() lets a file be reported again, while
 * toldByCaller() takes it out of pending and so has to run before present() does.
 */
#include "platform/SaveReports.h"

#include "platform/Bundle.h"
#include "platform/MainQueue.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

namespace marlix {

SaveFailure::Cause SaveFailure::cause() const
{
    // Quota and file-size limits count as no space, so ENOSPC and then EDQUOT on one file are one
    // cause and said once.
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return Cause::noSpace;
    case EACCES:
    case EPERM:
        return Cause::notWritable;
    case EROFS:
        return Cause::readOnly;
    case EIO:
        return Cause::diskError;
    default:
        return Cause::other;
    }
}

QString SaveFailure::reason() const
{
    switch (cause()) {
    case Cause::noSpace:
        return Bundle::localizedString(QStringLiteral("NSSaveCauseNoSpace"));
    case Cause::notWritable:
        return Bundle::localizedString(QStringLiteral("NSSaveCauseNotWritable"));
    case Cause::readOnly:
        return Bundle::localizedString(QStringLiteral("NSSaveCauseReadOnly"));
    case Cause::diskError:
        return Bundle::localizedString(QStringLiteral("NSSaveCauseDiskError"));
    case Cause::other:
        break;
    }
    // Reached for Cause::other: an errno with no wording of its own shows the system's text, and
    // errno 0 shows the detail.
    if (errorNumber != 0)
        return QString::fromLocal8Bit(std::strerror(errorNumber));
    return detail.isEmpty() ? Bundle::localizedString(QStringLiteral("NSSaveCauseUnknown")) : detail;
}

QString SaveFailure::line() const { return file + QStringLiteral(": ") + reason(); }

namespace {

struct Hub {
    std::mutex mutex;
    SaveReports::Presenter presenter;
    // What was said: (file, cause), and folders said for a cause.
    std::set<std::pair<QString, int>> said;
    std::vector<std::pair<QString, int>> saidFolders;
    std::vector<SaveFailure> pending;
    bool presentQueued = false;
    int gathering = 0;
    std::vector<SaveFailure> gathered;
};

Hub& hub()
{
    // Never deleted, so a thread that still reports while statics are destroyed at exit finds a
    // live mutex.
    static auto* h = new Hub;
    return *h;
}

bool underFolder(const QString& file, const QString& folder)
{
    // The added slash makes "/data" match "/data/a" but not "/database/a".
    return file == folder || file.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

void present()
{
    Hub& h = hub();
    std::vector<SaveFailure> failures;
    SaveReports::Presenter presenter;
    {
        std::lock_guard lock(h.mutex);
        // Cleared under the same lock that empties pending, so a failure arriving while the
        // presenter runs queues another turn.
        h.presentQueued = false;
        failures = std::exchange(h.pending, {});
        presenter = h.presenter;
    }
    // Called without the lock: a presenter that reports or saves something itself would otherwise
    // deadlock on the mutex.
    if (presenter && !failures.empty())
        presenter(failures);
}


} // namespace

void SaveReports::failed(SaveFailure failure)
{
    // Stamped ahead of the gathering branch, so gathered failures carry their time too.
    if (!failure.when.isValid())
        failure.when = QDateTime::currentDateTimeUtc();
    Hub& h = hub();
    std::lock_guard lock(h.mutex);
    // Gathered failures skip the said checks and leave no mark there, so repeats are kept.
    if (h.gathering > 0) {
        h.gathered.push_back(std::move(failure));
        return;
    }
    const int cause = int(failure.cause());
    for (const auto& [folder, folderCause] : h.saidFolders)
        if (folderCause == cause && underFolder(failure.file, folder))
            return;
    if (!h.said.insert({failure.file, cause}).second)
        return;
    // Kept for a presenter still to come (the start), within reason for a run that has none.
    if (h.presenter || h.pending.size() < 100)
        h.pending.push_back(std::move(failure));
    // One queued call serves the batch: three failures before it runs reach the presenter
    // together.
    if (!h.presentQueued && h.presenter) {
        h.presentQueued = true;
        MainQueue::async(present);
    }
}

void SaveReports::saved(const QString& file)
{
    Hub& h = hub();
    std::lock_guard lock(h.mutex);
    std::erase_if(h.said, [&file](const auto& entry) { return entry.first == file; });
}

void SaveReports::toldByCaller(const QString& file)
{
    Hub& h = hub();
    std::lock_guard lock(h.mutex);
    // The pair stays in said, so the same failure is not presented later unless saved() clears it.
    std::erase_if(h.pending, [&file](const SaveFailure& f) { return f.file == file; });
}

QString SaveReports::toldByCaller(const QString& headline, const std::optional<SaveFailure>& failure)
{
    if (!failure)
        return headline;
    toldByCaller(failure->file);
    return headline + QStringLiteral("\n\n") + failure->line();
}

void SaveReports::sayFolder(const QString& folder, SaveFailure::Cause cause)
{
    Hub& h = hub();
    std::lock_guard lock(h.mutex);
    // underFolder compares plain text, so a trailing slash or ".." is resolved here first.
    h.saidFolders.emplace_back(QDir::cleanPath(folder), int(cause));
}

void SaveReports::setPresenter(Presenter presenter)
{
    Hub& h = hub();
    std::lock_guard lock(h.mutex);
    h.presenter = std::move(presenter);
    if (h.presenter && !h.pending.empty() && !h.presentQueued) {
        h.presentQueued = true;
        MainQueue::async(present);
    }
}

void SaveReports::beginGathering()
{
    Hub& h = hub();
    std::lock_guard lock(h.mutex);
    if (h.gathering++ == 0)
        h.gathered.clear();
}

std::vector<SaveFailure> SaveReports::endGathering()
{
    Hub& h = hub();
    std::lock_guard lock(h.mutex);
    if (h.gathering > 0)
        --h.gathering;
    // Gathering nests: after two begins, the first end returns a copy and the second hands over
    // the list and empties it.
    return h.gathering == 0 ? std::exchange(h.gathered, {}) : h.gathered;
}

void SaveReports::resetForTests()
{
    Hub& h = hub();
    std::lock_guard lock(h.mutex);
    h.presenter = nullptr;
    h.said.clear();
    h.saidFolders.clear();
    h.pending.clear();
    h.gathering = 0;
    h.gathered.clear();
}

} // namespace marlix

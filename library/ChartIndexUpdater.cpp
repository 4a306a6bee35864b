/*
 * A one-slot mailbox and two counters under one lock join the callers to a single worker thread.
 * request overwrites the slot and counts up; run empties it, compares the files' stamps with those
 * of the last build, builds when they differ and publishes the number it took, which wakes
 * waitServed.
 */
#include "library/ChartIndexUpdater.h"

#include "platform/RegisteredThread.h"
#include "platform/ThreadRegistry.h"

#include <QFile>

#include <sys/stat.h>

namespace marlix {

ChartIndexUpdater::ChartIndexUpdater(Build build) : build_(std::move(build))
{
    thread_ = ThreadRegistry::shared().start("Chart index", [this](std::stop_token stop) { run(stop); });
}

ChartIndexUpdater::~ChartIndexUpdater()
{
    thread_->requestStop();
    thread_->join();
}

void ChartIndexUpdater::request(QStringList paths)
{
    {
        std::lock_guard guard(lock_);
        pending_ = std::move(paths);
        ++requested_;
    }
    changed_.notify_all();
}

void ChartIndexUpdater::waitServed()
{
    std::unique_lock guard(lock_);
    const unsigned long long target = requested_;
    // With >= a folded request counts as served: if requests 3, 4 and 5 end in one pass, served_
    // jumps to 5 and a waiter on 4 wakes too.
    changed_.wait(guard, [&] { return served_ >= target || ended_; });
}

int ChartIndexUpdater::builds() const
{
    std::lock_guard guard(lock_);
    return builds_;
}

QStringList ChartIndexUpdater::sources(const QStringList& paths)
{
    QStringList sources;
    sources.reserve(paths.size());
    for (const QString& path : paths) {
        // stat(2) itself: a QFileInfo per catalogue cost 20 ms over 2,000 of them.
        struct stat file {};
        // A file that cannot be read counts as size 0 and date 0, so its coming or going changes
        // the entry.
        if (::stat(QFile::encodeName(path).constData(), &file) != 0)
            file = {};
        sources << path + QLatin1Char('\n') + QString::number(qint64(file.st_size)) + QLatin1Char('\n')
                       + QString::number(qint64(file.st_mtim.tv_sec)) + QLatin1Char('.')
                       + QString::number(qint64(file.st_mtim.tv_nsec));
    }
    return sources;
}

void ChartIndexUpdater::run(std::stop_token stop)
{
    for (;;) {
        QStringList paths;
        unsigned long long taken = 0;
        {
            std::unique_lock guard(lock_);
            changed_.wait(guard, stop, [&] { return pending_.has_value(); });
            // The wait also returns on a stop, when pending_ may be empty, so this test must
            // precede the dereference.
            if (stop.stop_requested())
                break;
            paths = std::move(*pending_);
            pending_.reset();
            // Read under the same lock as the list, so a request arriving during the build is not
            // marked served.
            taken = requested_;
        }
        QStringList now = sources(paths);
        bool built = false;
        if (!built_ || *built_ != now) {
            if (!build_(paths, stop))
                break;
            built_ = std::move(now);
            built = true;
        }
        {
            std::lock_guard guard(lock_);
            served_ = taken;
            if (built)
                ++builds_;
        }
        changed_.notify_all();
    }
    {
        std::lock_guard guard(lock_);
        ended_ = true;
    }
    changed_.notify_all();
}

} // namespace marlix

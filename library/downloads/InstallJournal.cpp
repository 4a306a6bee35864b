#include "library/downloads/InstallJournal.h"

#include "platform/Archive.h"
#include "store/ui/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace marlix {

namespace {

const QString kJournal = QStringLiteral("journal");
const QString kPlaced = QStringLiteral("placed");

std::mutex& seamMutex()
{
    static std::mutex mutex;
    return mutex;
}

InstallJournal::Step& seam()
{
    static InstallJournal::Step step;
    return step;
}

bool stepAllowed(int step)
{
    InstallJournal::Step current;
    {
        std::lock_guard lock(seamMutex());
        current = seam();
    }
    return !current || current(step);
}

bool rename(const QString& from, const QString& to, QString* why)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (why)
        *why = QStringLiteral("cannot move %1 to %2: %3").arg(from, to, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

bool exists(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

// A small file written whole and synced, its folder synced too, so it outlives a power cut
// that the renames after it survive.
bool writeSynced(const QString& path, const QByteArray& bytes, QString* why)
{
    const QString temporary = path + QStringLiteral(".tmp");
    const int fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    if (!ok) {
        if (why)
            *why = QStringLiteral("cannot write %1: %2").arg(temporary, QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(temporary);
        return false;
    }
    if (!rename(temporary, path, why))
        return false;
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void say(const QString& line) { text::printLine(QStringLiteral("chart install: ") + line); }

} // namespace

bool InstallJournal::write(QString* why) const
{
    const QJsonObject journal{{QStringLiteral("target"), target},         {QStringLiteral("archive"), archive},
                              {QStringLiteral("body"), body},             {QStringLiteral("hadFolder"), hadFolder},
                              {QStringLiteral("hadArchive"), hadArchive}};
    return writeSynced(work + QLatin1Char('/') + kJournal, QJsonDocument(journal).toJson(QJsonDocument::Compact), why);
}

std::optional<InstallJournal> InstallJournal::read(const QString& work)
{
    QFile file(work + QLatin1Char('/') + kJournal);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.read(64 * 1024)).object();
    InstallJournal journal;
    journal.work = work;
    journal.target = object.value(QStringLiteral("target")).toString();
    journal.archive = object.value(QStringLiteral("archive")).toString();
    journal.body = object.value(QStringLiteral("body")).toString();
    journal.hadFolder = object.value(QStringLiteral("hadFolder")).toBool();
    journal.hadArchive = object.value(QStringLiteral("hadArchive")).toBool();
    // Only paths beside the work folder are ever moved: a journal naming anything else is
    // not ours to follow. The archive may be absent (an installation that keeps none).
    const QString folder = QFileInfo(work).absolutePath();
    const auto beside = [&folder](const QString& path) {
        return !path.isEmpty() && QFileInfo(path).absolutePath() == folder;
    };
    if (!beside(journal.target) || !beside(journal.body))
        return std::nullopt;
    if (journal.archive.isEmpty() ? journal.hadArchive : !beside(journal.archive))
        return std::nullopt;
    return journal;
}

void InstallJournal::setStepSeam(Step step)
{
    std::lock_guard lock(seamMutex());
    seam() = std::move(step);
}

bool InstallJournal::swap(QString* why) const
{
    struct Move {
        QString from, to;
        bool skip;
    };
    const bool keepsArchive = !archive.isEmpty();
    const Move moves[] = {{target, oldFolder(), !hadFolder},
                          {unpacked(), target, false},
                          {archive, oldArchive(), !hadArchive},
                          {body, archive, !keepsArchive}};
    int step = 0;
    for (const Move& move : moves) {
        ++step;
        if (!move.skip && !rename(move.from, move.to, why)) {
            rollBack();
            return false;
        }
        if (!stepAllowed(step)) {
            if (why)
                why->clear();
            return false;
        }
    }
    if (!writeSynced(work + QLatin1Char('/') + kPlaced, QByteArray("placed\n"), why)) {
        rollBack();
        return false;
    }
    if (!stepAllowed(5)) {
        if (why)
            why->clear();
        return false;
    }
    return true;
}

void InstallJournal::rollBack() const
{
    QFile::remove(work + QLatin1Char('/') + kPlaced);
    // The archive: the old one back when it was moved aside; else a new one that took the
    // place of none goes.
    if (archive.isEmpty()) {
        // An installation that keeps no archive moved none.
    } else if (exists(oldArchive())) {
        QFile::remove(archive);
        rename(oldArchive(), archive, nullptr);
    } else if (!hadArchive && !exists(body)) {
        QFile::remove(archive);
    }
    // The folder, the same way.
    if (exists(oldFolder())) {
        QDir(target).removeRecursively();
        QFile::remove(target);
        rename(oldFolder(), target, nullptr);
    } else if (!hadFolder && !exists(unpacked())) {
        QDir(target).removeRecursively();
    }
}

InstallJournal::Outcome InstallJournal::install(const QString& body, const QString& target, const QString& archive,
                                                 const std::function<bool(const QString&, QString*)>& ready,
                                                 const std::function<bool(QString*)>& record, QString* why,
                                                 const Unpack& unpack)
{
    QString reason;
    QString* const out = why ? why : &reason;
    const QString downloadFolder = QFileInfo(target).absolutePath();
    const QFileInfo targetInfo(target);
    if (targetInfo.isSymLink() || (targetInfo.exists() && !targetInfo.isDir())) {
        *out = QStringLiteral("%1 exists and is not a folder").arg(target);
        return Outcome::failed;
    }
    // Removed by itself on a failure until the journal is in it, so nothing new is left behind.
    QTemporaryDir work(downloadFolder + QStringLiteral("/.install-XXXXXX"));
    if (!work.isValid()) {
        *out = QStringLiteral("cannot make a folder in %1: %2").arg(downloadFolder, work.errorString());
        return Outcome::failed;
    }
    InstallJournal journal;
    journal.work = work.path();
    journal.target = target;
    journal.archive = archive;
    journal.body = body;
    const bool unpacked = unpack ? unpack(body, journal.unpacked(), out) : Archive::unpack(body, journal.unpacked(), out);
    if (!unpacked || !ready(journal.unpacked(), out))
        return Outcome::failed;
    journal.hadFolder = QFileInfo::exists(target);
    journal.hadArchive = !archive.isEmpty() && QFileInfo::exists(archive);
    if (!journal.write(out))
        return Outcome::failed;
    // From here the journal is in the folder: `discard` removes it first.
    work.setAutoRemove(false);
    if (!journal.swap(out)) {
        if (out->isEmpty())
            return Outcome::stopped;
        journal.discard();
        return Outcome::failed;
    }
    if (!record(out)) {
        journal.rollBack();
        journal.discard();
        return Outcome::failed;
    }
    journal.discard();  // with the old edition
    return Outcome::installed;
}

void InstallJournal::discard() const
{
    const QByteArray journal = QFile::encodeName(work + QLatin1Char('/') + kJournal);
    if (::unlink(journal.constData()) == 0) {
        const int dir = ::open(QFile::encodeName(work).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    if (!stepAllowed(6))
        return;
    QDir(work).removeRecursively();
}

int InstallJournal::recover(const QString& downloadFolder, const QDateTime& startedAt)
{
    const QDir folder(downloadFolder);
    if (downloadFolder.isEmpty() || !folder.exists())
        return 0;
    const auto entries = folder.entryInfoList(
        {QStringLiteral(".install-*"), QStringLiteral(".package-*"), QStringLiteral(".marlix-download-*")},
        QDir::AllEntries | QDir::Hidden | QDir::System);
    int found = 0;
    for (const QFileInfo& entry : entries) {
        if (!exists(entry.absoluteFilePath()) || entry.lastModified() >= startedAt)
            continue;  // gone with an installation's journal above, or this run's own
        ++found;
        const QString path = entry.absoluteFilePath();
        if (!entry.fileName().startsWith(QLatin1String(".install-")) && !entry.isDir()) {
            say(QStringLiteral("removing an unfinished download [") + path + QLatin1Char(']'));
            QFile::remove(path);
            continue;
        }
        if (!entry.isDir() || entry.isSymLink()) {
            QFile::remove(path);
            continue;
        }
        if (const std::optional<InstallJournal> journal = read(path)) {
            if (exists(path + QLatin1Char('/') + kPlaced)) {
                say(QStringLiteral("an interrupted installation kept: the new edition is in place [") + journal->target + QLatin1Char(']'));
            } else {
                say(QStringLiteral("an interrupted installation undone: the installed edition is back [") + journal->target +
                    QLatin1Char(']'));
                journal->rollBack();
            }
            QFile::remove(journal->body);
            journal->discard();
        } else {
            say(QStringLiteral("removing an unfinished installation [") + path + QLatin1Char(']'));
            QDir(path).removeRecursively();
        }
    }
    return found;
}

} // namespace marlix

#include "library/downloads/InstallJournal.h"

#include "platform/Archive.h"
#include "store/ui/Text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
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
const QString kPackageNote = QStringLiteral(".marlix-package-");
// The seam's step after each file of `files` took its place.
constexpr int kFileStep = 7;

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
    QJsonArray moves;
    // "from" below the unpacked package, so that it reads the same wherever the folder is seen.
    for (const FileMove& file : files) {
        QJsonObject move{{QStringLiteral("to"), file.to}, {QStringLiteral("hadFile"), file.hadFile}};
        if (file.dropped)
            move.insert(QStringLiteral("dropped"), true);
        else
            move.insert(QStringLiteral("from"), QDir(unpacked()).relativeFilePath(file.from));
        moves.append(move);
    }
    QJsonObject journal{{QStringLiteral("target"), target},         {QStringLiteral("archive"), archive},
                        {QStringLiteral("body"), body},             {QStringLiteral("hadFolder"), hadFolder},
                        {QStringLiteral("hadArchive"), hadArchive}};
    if (!moves.isEmpty())
        journal.insert(QStringLiteral("files"), moves);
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
    // not ours to follow. The archive may be absent (an installation that keeps none). The
    // folders are compared as the file system resolves them: an installation into a folder
    // reached through a link is recovered through its real path (or the other way round).
    const auto realFolder = [](const QString& path) {
        const QString folder = QFileInfo(path).absolutePath();
        const QString real = QFileInfo(folder).canonicalFilePath();
        return real.isEmpty() ? QDir::cleanPath(folder) : real;
    };
    const QString folder = realFolder(work);
    const auto beside = [&](const QString& path) { return !path.isEmpty() && realFolder(path) == folder; };
    if (!beside(journal.target) || !beside(journal.body))
        return std::nullopt;
    if (journal.archive.isEmpty() ? journal.hadArchive : !beside(journal.archive))
        return std::nullopt;
    // A file moves from the unpacked package to beside it, and nowhere else.
    for (const QJsonValue& value : object.value(QStringLiteral("files")).toArray()) {
        const QJsonObject move = value.toObject();
        const QString from = move.value(QStringLiteral("from")).toString();
        const QString to = move.value(QStringLiteral("to")).toString();
        if (move.value(QStringLiteral("dropped")).toBool()) {
            if (!from.isEmpty() || !beside(to) || QDir::cleanPath(to) != to)
                return std::nullopt;
            journal.files.push_back({QString(), to, move.value(QStringLiteral("hadFile")).toBool(), true});
            continue;
        }
        if (from.isEmpty() || QDir::isAbsolutePath(from) || QDir::cleanPath(from) != from || from == QLatin1String("..")
            || from.startsWith(QLatin1String("../")) || !beside(to) || QDir::cleanPath(to) != to)
            return std::nullopt;
        journal.files.push_back({journal.unpacked() + QLatin1Char('/') + from, to, move.value(QStringLiteral("hadFile")).toBool()});
    }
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
    // The seam stopped the installation here, as a kill would: nothing is undone.
    const auto stoppedAt = [why](int step) {
        if (stepAllowed(step))
            return false;
        if (why)
            why->clear();
        return true;
    };
    // The files that go beside the folder, each after its installed namesake moved aside.
    if (!files.empty() && !QDir().mkpath(work + QStringLiteral("/old-files"))) {
        if (why)
            *why = QStringLiteral("cannot make a folder in %1").arg(work);
        return false;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileMove& file = files[i];
        if ((file.hadFile && !rename(file.to, oldFile(i), why)) || (!file.dropped && !rename(file.from, file.to, why))) {
            rollBack();
            return false;
        }
        if (stoppedAt(kFileStep))
            return false;
    }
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
        if (stoppedAt(step))
            return false;
    }
    if (!writeSynced(work + QLatin1Char('/') + kPlaced, QByteArray("placed\n"), why)) {
        rollBack();
        return false;
    }
    return !stoppedAt(5);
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
    // The files beside it: an installed one back over the new one; a new one that had no
    // namesake goes once it has left the unpacked package (all have once the folder moved).
    for (std::size_t i = files.size(); i-- > 0;) {
        const FileMove& file = files[i];
        if (exists(oldFile(i)))
            rename(oldFile(i), file.to, nullptr);
        else if (!file.hadFile && !file.dropped && (!exists(unpacked()) || !exists(file.from)))
            QFile::remove(file.to);
    }
}

InstallJournal::Outcome InstallJournal::install(const QString& body, const QString& target, const QString& archive,
                                                 const std::function<bool(const QString&, QString*)>& ready,
                                                 const std::function<bool(QString*)>& record, QString* why,
                                                 const Unpack& unpack, const Scatter& scatter)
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
    if (scatter && !scatter(journal.unpacked(), &journal.files, out))
        return Outcome::failed;
    for (FileMove& file : journal.files) {
        const QFileInfo place(file.to);
        if (file.dropped && (!place.isFile() || place.isSymLink())) {
            file.hadFile = false;  // nothing of that name to set aside
            continue;
        }
        if (QFileInfo(file.to).absolutePath() != downloadFolder || (place.isDir() && !place.isSymLink())) {
            *out = QStringLiteral("%1 cannot take the place of %2").arg(QFileInfo(file.from).fileName(), file.to);
            return Outcome::failed;
        }
        file.hadFile = exists(file.to);
    }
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

namespace {

QString packageNote(const QString& package)
{
    const QFileInfo info(package);
    return info.absolutePath() + QLatin1Char('/') + kPackageNote
        + QString::fromLatin1(QCryptographicHash::hash(info.fileName().toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The package a note names: a plain file name beside it; empty for anything else.
QString notedPackage(const QString& note)
{
    QFile file(note);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString name = QString::fromUtf8(file.read(1024)).trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0)))
        return {};
    return QFileInfo(note).absolutePath() + QLatin1Char('/') + name;
}

} // namespace

bool InstallJournal::announcePackage(const QString& package, QString* why)
{
    return writeSynced(packageNote(package), QFileInfo(package).fileName().toUtf8() + '\n', why);
}

void InstallJournal::settlePackage(const QString& package)
{
    const QFileInfo info(package);
    if (!info.isDir() || info.isSymLink())
        QFile::remove(package);
    QFile::remove(packageNote(package));
}

int InstallJournal::recover(const QString& downloadFolder, const QDateTime& startedAt)
{
    const QDir folder(downloadFolder);
    if (downloadFolder.isEmpty() || !folder.exists())
        return 0;
    const auto entries = folder.entryInfoList({QStringLiteral(".install-*"), QStringLiteral(".package-*"),
                                               QStringLiteral(".marlix-download-*"), kPackageNote + QLatin1Char('*')},
                                              QDir::AllEntries | QDir::Hidden | QDir::System);
    int found = 0;
    for (const QFileInfo& entry : entries) {
        if (!exists(entry.absoluteFilePath()) || entry.lastModified() >= startedAt)
            continue;  // gone with an installation's journal above, or this run's own
        ++found;
        const QString path = entry.absoluteFilePath();
        if (entry.fileName().startsWith(kPackageNote) && entry.isFile() && !entry.isSymLink()) {
            // A package announced before its download, never settled: a kill came meanwhile.
            if (const QString package = notedPackage(path); !package.isEmpty() && exists(package)) {
                say(QStringLiteral("removing a downloaded package that was not installed [") + package + QLatin1Char(']'));
                settlePackage(package);
            }
            QFile::remove(path);
            continue;
        }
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

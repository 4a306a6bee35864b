#pragma once
// The journal of one chart package installation, so that a kill at any moment of it leaves
// the user's charts in place at the next start. Both roads that install chart packages go
// through it: the chart account's deliveries (account/ChartDelivery) and the download
// manager's entries (DownloadManagerCatalogItem::unpack).
//
// An installation works in a hidden folder ".install-XXXXXX" of the folder that holds the
// package (the chart download folder, a chart source's folder): the package is unpacked into
// its "new" folder, then up to four renames swap it in (the installed folder to "old", "new"
// to the installed folder, and, for an installation that keeps its archive, the installed
// archive to "old.zip" and the downloaded body to the archive). The journal ("journal" in the
// work folder, written whole and synced before the first rename) names what moves where; the
// marker "placed" is written once the renames are done, before the edition is recorded as
// installed.
//
// `recover` puts an interrupted installation right: without "placed" it is rolled back (the
// installed edition goes back in place, whatever of the new one was moved in is removed; the
// recorded edition was never changed, so the next download pass fetches it again); with
// "placed" it is rolled forward (the new edition stays, the old one is removed). Either way
// the work folder goes, and so do the hidden download bodies an earlier run left behind
// (".package-XXXXXX" of the account, ".marlix-download-XXXXXX" of the download layer).
//
// Files of the package that go elsewhere than its folder (the raster charts of a chart source,
// which lie flat in the source's folder) move under the same journal, before the folder's swap:
// each file the new edition brings first moves the installed file of its name aside ("old-files"
// in the work folder), then takes its place. A roll-back puts every one of them back and removes
// the new ones that had no older file; a roll-forward keeps them. So the old charts stay until
// the new edition is whole and recorded, and a kill leaves one edition.
//
// A downloaded package that no installation keeps (the download manager's, under its own name
// beside the package folder) is announced before its download starts, by a hidden note beside it
// (".marlix-package-<hash>", holding its file name), and settled (the package and the note
// removed) once it is installed or refused. `recover` settles every note of an earlier run, so a
// kill while downloading, unpacking or installing leaves no package behind.
//
// `install` is the whole installation of one downloaded archive, from the unpacking to the
// removal of the old edition; the caller's checks and its record of the edition are hooks.
// Files only; the caller runs it on the install queue, one installation at a time.

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace marlix {

struct InstallJournal {
    // One file of the unpacked package that goes beside the package folder rather than in it.
    // Or a file of the installed edition that the new one no longer has ("dropped", no "from"):
    // it is set aside with the others and, like them, goes back on a roll-back and goes with the
    // work folder on a roll-forward.
    struct FileMove {
        QString from;  // below unpacked(); empty for a dropped file
        QString to;    // beside the work folder
        bool hadFile = false;  // a file of that name was there: it is moved aside, then back on a roll-back
        bool dropped = false;
    };

    QString work;     // the installation's hidden folder
    QString target;   // the installed package folder
    QString archive;  // the installed archive; empty for an installation that keeps none
    QString body;     // the downloaded archive, until it takes the archive's place (or, with
                      // no archive kept, until the caller removes it)
    bool hadFolder = false;
    bool hadArchive = false;
    std::vector<FileMove> files;

    QString unpacked() const { return work + QStringLiteral("/new"); }
    QString oldFolder() const { return work + QStringLiteral("/old"); }
    QString oldArchive() const { return work + QStringLiteral("/old.zip"); }
    // Where the installed file of files[index] waits while the new one takes its place.
    QString oldFile(std::size_t index) const { return work + QStringLiteral("/old-files/") + QString::number(index); }

    // Writes the journal into the work folder, whole and synced; false (with the reason) when
    // it cannot: then nothing may be moved.
    bool write(QString* why) const;
    static std::optional<InstallJournal> read(const QString& work);

    // A seam for tests and tools/install-kills: called after each of the four renames with its
    // number (1 to 4, also when a rename has nothing to move), after the "placed" marker (5),
    // in `discard` after the journal's removal (6), and after each file of `files` took its
    // place (7, before rename 1); answering false stops the installation there, as a kill
    // would (nothing is undone).
    using Step = std::function<bool(int)>;
    static void setStepSeam(Step seam);

    // The moves of `files`, the four renames and the "placed" marker. False with the reason
    // when one fails (the moves made are undone) or when the seam stopped it (nothing undone,
    // `why` empty).
    bool swap(QString* why) const;
    // Puts back what `swap` moved: the installed edition in place, the new one removed.
    void rollBack() const;
    // Removes the work folder once the installation is settled either way: the journal first,
    // so that a kill in the middle never leaves a journal beside a half-removed edition (the
    // next start would follow it and put that half back in place).
    void discard() const;

    // Installs the downloaded archive `body` as the package folder `target` and the archive
    // `archive` (all three in one folder; `archive` empty: none is kept): unpacks it with
    // `unpack` (none: Archive::unpack) into a work folder beside them, asks `ready` whether the
    // unpacked package may go in (false with the reason refuses it), asks `scatter` (when
    // given) which of its files go beside the folder rather than in it, swaps it in under the
    // journal, asks `record` to record the edition (false with the reason: the installed
    // edition is put back), then removes the old edition. A failure leaves the installed
    // edition in place and nothing new, except `body`, which is the caller's.
    // `stopped`: the test seam stopped it, as a kill would (nothing undone).
    enum class Outcome { installed, failed, stopped };
    using Unpack = std::function<bool(const QString& zip, const QString& folder, QString* why)>;
    // Fills `moves` ("from" below `unpacked`, "to" in the folder of `target`); false with the
    // reason refuses the package.
    using Scatter = std::function<bool(const QString& unpacked, std::vector<FileMove>* moves, QString* why)>;
    static Outcome install(const QString& body, const QString& target, const QString& archive,
                           const std::function<bool(const QString& unpacked, QString* why)>& ready,
                           const std::function<bool(QString* why)>& record, QString* why,
                           const Unpack& unpack = {}, const Scatter& scatter = {});

    // The note of a package that no installation keeps (see above): written before its
    // download starts (false, with the reason, when it cannot be), and settled, with the
    // package, once the package is installed or refused.
    static bool announcePackage(const QString& package, QString* why);
    static void settlePackage(const QString& package);

    // Puts right every interrupted installation in `downloadFolder` and removes leftovers:
    // work folders, download bodies and announced packages last changed before `startedAt`
    // (a body of this run is younger). Prints a line for each. Answers how many it found.
    static int recover(const QString& downloadFolder, const QDateTime& startedAt);
};

} // namespace marlix

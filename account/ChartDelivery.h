#pragma once
// Delivery of the account's chart packages: the download pass, the installation of a
// downloaded package, the download wait and the account sync. The facade (`Derovoz`) exports
// these; nothing else calls them.
//
// A pass claims each ready subscription by one test-and-set of its `downloading` flag and
// keeps it until the package's installation has ended, so no two passes (of several waits or
// chains) ever fetch or unpack the same package at once. Each package is fetched by an
// `HttpDownload` on the main thread into a hidden file of the chart download folder, then
// installed on the serial queue "install": unpacked beside the installed edition, its
// catalogue found, swapped into place under a journal (InstallJournal) and recorded, and only
// then is the old edition removed.
// Any failure keeps the installed edition and leaves nothing new in the download folder.
//
// Threads: a pass, the wait and the sync may be started on any thread. Reports of installed
// packages and of failed downloads run on the main thread; the report of a pass with nothing
// to do runs at once on the caller's thread.

#include "store/runtime/AsyncRepeat.h"

#include <QString>

#include <functional>
#include <memory>

namespace marlix {

class Subscription;

// The names a downloaded archive gives its package in the chart download folder.
//
// A purchased package names its editions "<stem>_<12 digits>.zip"; it unpacks into the folder
// <stem>, which every edition shares, and its older editions' archives are the other ZIP
// files (extension in any case) named the stem, "_" and 12 digits. An archive that does not
// end so (a NOAA district, a purchase named otherwise, a stem that would be empty) has no
// editions: it unpacks into its own name without extension and no other archive is touched.
// The stem drops the last 13 user-perceived characters of the name without extension.
struct PackageNames {
    // The folder of the download folder the package unpacks into; empty when the archive's
    // name gives none that is a plain folder name apart from the archive itself.
    QString unpackFolder;
    // Empty when the package has no editions to look for.
    QString stem;

    static PackageNames of(const QString& archiveName, bool purchase);
    // Whether `name` is an older edition's archive of this package (never the archive itself).
    bool isOlderEdition(const QString& name, const QString& archiveName) const;
};

class ChartDelivery {
public:
    ChartDelivery() = delete;

    using Report = std::function<void()>;

    // One download pass: `report` runs once per ready package when it has been installed or
    // has failed, or once at once when there is no account or nothing is ready; `finished`
    // (optional) runs once, right after the pass's last report.
    static void downloadCharts(Report report, Report finished = {});

    // The download file name of a package URL: the last path segment, decoded; empty for an
    // address that is not http(s), and for a segment that is not a plain file name (empty,
    // "." or "..", hidden, or holding a "/" or a NUL once decoded).
    static QString packageFileName(const QString& urlText);

    // The catalogue of an unpacked package, relative to `folder`: "DOD_ROOT/CATALOG.031", else
    // the one catalogue (name in any case, as the chart library looks for it) in one of its
    // folders, such as "ENC_ROOT/CATALOG.031" of a published exchange set. Empty when there is
    // none, or more than one.
    static QString catalogueIn(const QString& folder);

    // Puts right, on the install queue and before any installation of this run, what a kill
    // left of earlier installations in the chart download folder (see InstallJournal). The
    // composition root calls it once at start-up, after the download manager's recovery.
    static void recoverInstalls();
    // True while a recovery recoverInstalls queued has not finished: the barrier of a test
    // that looks at the folder afterwards.
    static bool recoveryPending();

    // The wait's until rule: no account, or no subscription needs a download.
    static bool nothingToDownload();
    // Packages on their way (downloading, waiting to install, installing, or their report
    // queued): none means no package report can come any more.
    static int packagesInFlight();
    // The wait's task: the purchases refreshed, then one pass; `done` runs once per cycle.
    static void refreshAndDownload(std::function<void()> done);
    // Status has: a wait of 20 s cycles, at most 600 s, whose completion runs `complete` once.
    // Any other status: one pass reporting to `complete`. Without an account: nothing.
    static void waitAndDownloadCharts(Report complete);
    // The account sync; see Derovoz::syncWithDownload.
    static void syncAccount(bool download, Report complete);
    // Prints "- charts complete", then runs `complete` when there is one.
    static void chartsComplete(const Report& complete);

    // Where the waits' cycles run and how their time passes (tests step it); none: the
    // repeats' own queue and the system clocks.
    static void setRepeatScheduler(std::shared_ptr<AsyncRepeat::Scheduler> scheduler);
    // The window-side steps of an installed package, on the main thread: the account window's
    // subscription table reloaded, and the catalogue added to the chart library under the
    // subscription's display name. Set by the composition root and the account window.
    static void setTableReload(std::function<void()> reload);
    static void setCatalogAdder(std::function<bool(const QString& catalogue, const QString& name)> add);
};

} // namespace marlix

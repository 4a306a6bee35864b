#pragma once
// The user's chart sources and their file, "Preferences/MarlixChartCatalogs.plist" under the
// user's Library folder: an XML property list whose root is an array with one dictionary per
// source, in list order, of "name", "url" and "directory" (strings). A source read without one
// of its keys keeps that value out and is written back without it, so nothing of the file is
// lost; it cannot download until it is edited.
//
// It is also the item model of the download manager's source list: one level, one row per
// source; columns "name", "released" (the catalog's release date "%Y-%m-%d %H:%M" in UTC, or
// "(Please update first)"), "path" (the folder) and "status" (the source's own update line:
// progress, or why its last update failed). The column identifiers are the header data under
// ColumnIdentifierRole.
//
// Reading the list takes the catalog files of earlier versions (kept in the sources' folders)
// as the catalogs of the sources that name them, each only when one source alone names it.
//
// Main thread only.

#include "core/TableColumn.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

namespace marlix {

class DownloadManagerCatalog;

class DownloadManagerModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, ReleasedColumn, PathColumn, StatusColumn, ColumnCount };
    enum Role { ColumnIdentifierRole = marlix::ColumnIdentifierRole };
    using Catalogs = std::vector<std::shared_ptr<DownloadManagerCatalog>>;

    // The one list, made on first use (reading its file), never destroyed.
    static DownloadManagerModel* sharedManager();
    // "Preferences/MarlixChartCatalogs.plist" under the user's Library folder.
    static QString defaultUserCatalogsPath();

    // A list over `userCatalogsPath` (tests use their own), read from it at once.
    explicit DownloadManagerModel(const QString& userCatalogsPath, QObject* parent = nullptr);
    ~DownloadManagerModel() override;

    const QString& userCatalogsPath() const { return userCatalogsPath_; }
    // The sources in list order.
    const Catalogs& userCatalogs() const;

    // Replaces the list with the file's sources; a missing file, or one that is not an array,
    // gives an empty list; elements that are not dictionaries are skipped.
    void loadCatalogs();
    // Writes the list whole or not at all; false when it could not be written.
    bool saveCatalogs();
    // Appends and saves; the source stays listed even when the save failed. A catalog of an
    // earlier version in its folder is taken as the reading of the list takes it.
    bool addCatalog(const std::shared_ptr<DownloadManagerCatalog>& catalog);
    // Puts `replacement` in the place of `catalog` (found by identity) and saves; when the save
    // fails the old source is put back. A new address drops the catalog of the old one and
    // records the release date of a catalog file of an earlier version that it names in the
    // new source's folder (taken when no other source names it), or none.
    bool replaceCatalog(const std::shared_ptr<DownloadManagerCatalog>& catalog,
                        const std::shared_ptr<DownloadManagerCatalog>& replacement);
    // Removes and saves; then removes the source's state and catalog files (kept under its
    // identifier, which nothing names any more). A source not in the list is logged and answers
    // true; a failed save reads the list back from the file and answers false. Catalogs of
    // earlier versions in the folder, packages and charts stay on disk.
    bool deleteCatalog(const std::shared_ptr<DownloadManagerCatalog>& catalog);

    // Every cell asked again (a catalog download changes a source's release date); rows and
    // the selection stay.
    void reloadData();
    // The cells of one source's row asked again (its update line, its release date).
    void reloadCatalog(const DownloadManagerCatalog* catalog);

    // Puts right what a kill left of the entries' installations in the folders of the sources
    // listed in `userCatalogsPath` (InstallJournal::recover: an interrupted swap rolled back or
    // forward, work folders, download bodies and announced packages last changed before
    // `startedAt` removed), the sources' catalog answers not yet read (kDownloadSuffix), and
    // the unpacking folders ".marlix-unpack-*" of earlier versions: one holding the edition it
    // had moved aside ("previous") beside the new one ("content") is put back in the place of
    // the one entry recorded as installed whose folder is missing; with no such entry, or
    // several, it is kept and logged (it holds the user's charts); any other is removed.
    // Answers how many leftovers it found. Main thread, at start-up, before the chart library
    // reads its list; the composition root calls it.
    static int recoverInstalls(const QString& userCatalogsPath, const QDateTime& startedAt);

    // The text of a source list cell by column identifier; empty for any other identifier.
    QString objectValue(const QString& column, DownloadManagerCatalog& catalog) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    static QString columnIdentifier(int column);
    void adoptLegacyCatalogs();

    QString userCatalogsPath_;
    Catalogs userCatalogs_;
};

} // namespace marlix

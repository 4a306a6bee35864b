#pragma once
// The chart library: the user's list of chart catalogs (OldCatalog), its file
// "Preferences/MarlixCharts.plist" under the user's Library folder, and the rows of the chart
// manager's outline (catalogs, then the cells of an exchange set or the charts of a raster
// folder, then the named objects of a cell).
//
// The file is an XML property list whose root dictionary maps "0", "1", ... to one entry each
// (see OldCatalog::chartDictionary). Saving numbers the entries that have a path one after the
// other, and loading reads every decimal key in numeric order, so no entry is lost to a gap in
// the numbering (files written elsewhere may have one).
//
// Threads: the list is changed on the main thread only. The chart-loading thread and the
// chart index read it through the lookups below, which work on a copy taken under the
// list's lock.

#include "library/OldCatalog.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace marlix {

class BSBChart;
class BSBChartsFolder;
class ChartLibraryS57Model;
class ChartManagerController;
class S57CatalogRecord;
class S57ChartItems;
class S57Controller;
class S57Feature;
class S57Object;

// A row of the chart manager's outline; the monostate is the root.
using ChartLibraryItem = std::variant<std::monostate, std::shared_ptr<OldCatalog>, std::shared_ptr<S57CatalogRecord>,
                                      std::shared_ptr<S57Object>, std::shared_ptr<BSBChart>,
                                      std::shared_ptr<BSBChartsFolder>>;

class ChartManagerModel : public QObject {
    Q_OBJECT
public:
    // The shared list, made (and its file read) on first use, never destroyed.
    static ChartManagerModel* chartManager();
    // "Preferences/MarlixCharts.plist" in the user's Library folder.
    static QString defaultFilePath();

    // A list over `filePath` (tests use their own); it does not read the file.
    explicit ChartManagerModel(const QString& filePath, QObject* parent = nullptr);
    ~ChartManagerModel() override;

    QString filePath() const { return filePath_; }

    // The S-57 model the lookups ask for a set's records and loaded cells (not owned).
    void setS57Model(ChartLibraryS57Model* model) { s57Model_ = model; }
    ChartLibraryS57Model* s57Model() const { return s57Model_; }
    // The controller that hides and shows (not owned); the chart manager sets itself when it
    // takes the model. None: showing and hiding only change the list.
    void setController(ChartManagerController* controller) { controller_ = controller; }
    void setS57Controller(const S57Controller* projection) { s57Controller_ = projection; }

    // Writes the list, whole or not at all. False when it could not be written: the old file
    // stays, and the failure goes to SaveReports (said to the user once per cause; the quit's
    // save step gathers it and asks).
    bool save() const;
    // Adds the entries of the file (see the header comment). An entry whose path is not there
    // now (a drive unplugged, a share not mounted) is listed all the same, marked absent, and
    // written back as it was: removing it is the user's act. A missing, unreadable or empty
    // file leaves the list as it is.
    void load();

    // False when a catalog of the same path (letter case ignored) is listed; a listed raster
    // folder then re-reads its charts, or takes those of `read` (a scan of this very path made
    // on another thread; null when no chart qualified) when given. Otherwise appends it. A
    // listed catalog's path does not change (the look-up for the same path is kept by the path
    // it was listed with).
    bool addCatalog(const std::shared_ptr<OldCatalog>& catalog,
                    std::optional<std::shared_ptr<BSBChartsFolder>> read = std::nullopt);
    void removeCatalog(const std::shared_ptr<OldCatalog>& catalog);

    // The list in the order the catalogs were added (a copy).
    std::vector<std::shared_ptr<OldCatalog>> catalogs() const;
    int count() const;
    // By name (letter case counts), catalogs of one name in the order they were added. A rename
    // of a listed catalog is followed by reloadSortedCatalogsArray: adding and removing keep
    // the order the list has.
    std::vector<std::shared_ptr<OldCatalog>> catalogsArraySortedAlphabetically() const;
    void reloadSortedCatalogsArray();

    // The listed catalog of this path (letter case ignored, as addCatalog compares); null when none.
    std::shared_ptr<OldCatalog> catalogForPath(const QString& path) const;
    // The first catalog whose exchange set lists this very record.
    std::shared_ptr<OldCatalog> catalogFromS57CatalogRecord(const S57CatalogRecord* record) const;
    // The first catalog whose raster folder holds this very chart.
    std::shared_ptr<OldCatalog> catalogFromBSBChart(const BSBChart* chart) const;
    // The loaded cell of the record.
    std::shared_ptr<S57ChartItems> s57ChartItemsFrom(const S57CatalogRecord* record) const;
    // A raster catalog (shown or hidden) has its folder loaded.
    bool hasBSBCharts() const;
    // The files the catalog's exchange set lists that were not there when its catalogue was
    // read, in file-name order; empty for anything else.
    QStringList missingFiles(const OldCatalog& catalog) const;
    // Whether the catalog's path is there again (or is gone): its absent mark follows. True
    // when the mark changed.
    static bool recheckPresence(OldCatalog& catalog);

    // Shows or hides the catalogs: a shown one that is hidden is unloaded, a hidden one that
    // is shown makes the controller load the shown catalogs. Saves when anything changed.
    bool updateVisibilityToVisible(bool visible, const std::vector<std::shared_ptr<OldCatalog>>& catalogs);

    // Localized cell-type names: "NSOverview" ... "NSBerthing"; null for a type outside 1 to 6.
    static QString cellTypeForS57CatalogRecord(S57CatalogRecord& record);
    static QString cellTypeForScale(int scale);

    // The folder of the feature's cell file; empty when not known.
    QString pathForS57Feature(const S57Feature& feature) const;
    // Opens the named file of the feature's cell folder with the desktop's application; true
    // whenever the folder is known.
    bool open(const S57Feature& feature, const QString& fileName) const;

    // ---- outline rows ----
    int count(const ChartLibraryItem& item) const;
    ChartLibraryItem child(int index, const ChartLibraryItem& item) const;
    // Every child of the item at once (what count and child answer one by one; a list of
    // thousands of cells is copied once, not once per row).
    std::vector<ChartLibraryItem> children(const ChartLibraryItem& item) const;
    bool isItemExpandable(const ChartLibraryItem& item) const;
    // Column identifiers "object", "value", "status" and "revision"; an invalid value shows
    // nothing.
    QVariant objectValue(const QString& column, const ChartLibraryItem& item) const;
    // Whether the row's text is drawn as loaded (records and raster charts).
    static bool itemIsLoaded(const ChartLibraryItem& item);
    // Only the "status" column of a catalog row is editable.
    void setObjectValue(const QVariant& value, const QString& column, const ChartLibraryItem& item);

    // The texts of the show column.
    static QString objectForVisible(bool visible, bool enabled);
    static bool isVisibleForObject(const QVariant& value);

Q_SIGNALS:
    // The rows changed: the outline reloads.
    void outlineChanged();
    // A chart or cell read or let go: the rows' looks (and, with a filter by object, the rows)
    // may have changed; the outline updates the rows it shows.
    void outlineRowsChanged();

private:
    // A raster folder's charts, read again, given their outlines on the chart.
    void placeOnChart(BSBChartsFolder& folder) const;
    void rebuildSortedLocked();
    void insertSortedLocked(const std::shared_ptr<OldCatalog>& catalog);
    ChartManagerController* controller() const;

    QString filePath_;
    ChartLibraryS57Model* s57Model_ = nullptr;
    ChartManagerController* controller_ = nullptr;
    const S57Controller* s57Controller_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<OldCatalog>> catalogsArray_;
    std::vector<std::shared_ptr<OldCatalog>> catalogsArraySortedAlphabetically_;
    // The listed catalogs by case-folded path: the same-path check of an add without a walk
    // of the list (an install of thousands of sets compared every path with every other).
    QHash<QString, std::shared_ptr<OldCatalog>> byFoldedPath_;
};

} // namespace marlix

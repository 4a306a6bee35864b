#pragma once
// The second chart engine's facade: its start at launch, its chart index and the chart-library
// catalog of a package path. All static; nothing is ever made of it.
//
// The chart index holds one ChartHeader per catalogue record of every shown exchange set of the
// chart library, by key. A rebuild reads the catalogues into a new index and publishes it in one
// step: a tile thread asking meanwhile works on the whole previous index, never on a partial one
// (a tile finished with some of its charts missing would never be drawn again). Every answer is
// worked out from one snapshot. `chartHeadersLoaded` is false until the first rebuild has been
// published and true from then on.
//
// Threads: `start` and the rebuild from the library's list run on the main thread, the rebuild
// from a list of paths on any thread (one at a time); `chartHeaders`, the snapshot and the flag
// are read from any thread without locks.

#include "engine/render/ChartHeader.h"
#include "engine/render/GeoRect.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <ostream>
#include <stop_token>
#include <unordered_map>
#include <vector>

namespace marlix {

class Atlas;
class Basket;
class Feature;
class Map;
class OldCatalog;
class ReduxViewOutlineViewDataSource;
class Sailor;

Atlas& sharedAtlas();

// One published index: immutable, shared by the readers that hold it.
class ChartHeaderIndex {
public:
    // Stores `header` under its key; a header already stored under that key is replaced in its
    // place, so the order is that of each key's first appearance.
    void store(ChartHeaderRef header);
    // The header of that key; none when there is none.
    ChartHeaderRef find(const QString& key) const;
    const std::vector<ChartHeaderRef>& headers() const { return headers_; }
    std::size_t size() const { return headers_.size(); }

private:
    std::vector<ChartHeaderRef> headers_;
    std::unordered_map<QString, std::size_t> byKey_;
};

class Librarian {
public:
    Librarian() = delete;

    // Where `start` finds the presentation library and puts the store.
    struct Places {
        // The folder of "Drellow.sql"; empty: SQLitePersist::defaultFolder().
        QString dataFolder;
        // The presentation-library file; empty: the shipped resource.
        QString presentationLibrary;
    };

    // Brings the engine and the object store up, in this order: the presentation library, the
    // chart index, the store "Drellow" and the one shared basket over it (module prefix
    // "Marlix"), the settings document (its large-text switch handed to the text pens), and the
    // chart-service account document: made on the first launch ("creating sailor
    // (*)-(*) (*)-(*) (*)-(*)"), found on the later ones, and "SAILOR MISSING !!!!!!!!" with
    // nothing made when the memory "sailor.iden" names a document the store does not hold.
    // Nothing fails to the caller. Main thread, once per process: the shared basket is set once.
    static void start();
    static void start(const Places& places);

    // The same start in parts, for a launch that does the slow ones off the main thread (the
    // chart index then comes from reloadCatalogPaths): the presentation library, and the store
    // opened with its basket not shared yet, on any thread; the basket shared, on the main
    // thread (nothing without one); then the settings and the account as `start` has them, on
    // any thread (their transactions wait for the store; nothing without a shared basket).
    // `startWithStore` is the last two.
    static void loadPresentationLibrary(const Places& places);
    // The program's launch: the shipped library read when first drawn with (S52::shared), not
    // at the start: a start that shows no chart of this engine keeps its 3.5 MB free.
    static void loadPresentationLibraryWhenUsed();
    static std::shared_ptr<Basket> openStore(const Places& places);
    static void shareBasket(const std::shared_ptr<Basket>& basket);
    static void findDocuments();
    static void startWithStore(const std::shared_ptr<Basket>& basket);

    // The change closure of the first launch: a new account document, answered so that the
    // caller can name it in the memory "sailor.iden" once the transaction has stored it.
    static std::shared_ptr<Sailor> createSailor();

    // Rebuilds the index from the shown catalogs of the chart library (ChartManagerModel), in
    // list order: a later catalog's header replaces an earlier one of the same key; a hidden
    // catalog or one without a path adds nothing. Main thread.
    static void reloadCatalogs();
    // The same over a list of one's own.
    static void reloadCatalogs(const std::vector<std::shared_ptr<OldCatalog>>& catalogs);
    // The same from the catalogue files `paths` (the shown catalogs' paths in list order), on any
    // thread (off the main thread the atlases' tiles are reset on a later turn of the main
    // thread). Given up when `stop` is asked before the last file: false, the index unchanged.
    static bool reloadCatalogPaths(const QStringList& paths, std::stop_token stop = {});

    static bool chartHeadersLoaded();
    // The published index (an empty one before the first rebuild).
    static std::shared_ptr<const ChartHeaderIndex> chartHeaderIndex();

    // The base cells (version 0) for a tile: those in the scale band at `scale` whose extent
    // meets `rect`, smallest extent first (equal areas keep the index's order).
    static std::vector<ChartHeaderRef> chartHeaders(std::uint32_t scale, const GeoRect& rect);
    // Whether a cell `height` statute miles tall suits the display scale 1:`scale`: its paper
    // height p = height × 1609.344 / scale (metres) is under 100, and over 0.7 unless the cell
    // is taller than 64 miles.
    static bool inScaleBand(double height, std::uint32_t scale);

    // The chart-library catalog of a package path: the first catalog, in list order, whose
    // path is the stem (the path less the extension of its last component) or goes on below
    // it ("/" follows the stem). None for an empty stem.
    static std::shared_ptr<OldCatalog> catalog(const QString& path);
    static std::shared_ptr<OldCatalog> catalog(const QString& path,
                                               const std::vector<std::shared_ptr<OldCatalog>>& catalogs);
    static QString stemOf(const QString& path);

    // ---- features at a view point ----

    // The features under a whole-view point of `map`: of the base cells of the index in the
    // scale band at the map's scale whose extent holds the point's position, those the chart
    // cache of `atlas` already holds (nothing is loaded here), the one of smallest extent area
    // answers (of equal smallest areas, the first in the index's order), with its hit-testable
    // features under the point in chart order. None without such a chart.
    static std::vector<std::shared_ptr<Feature>> features(const Map& map, const QPointF& point,
                                                          Atlas& atlas = sharedAtlas());
    // The inspector's data for a point of the atlas's view; none unless that view is a map view
    // with a chart controller.
    static std::unique_ptr<ReduxViewOutlineViewDataSource> generateDataSourceFor(const QPointF& point,
                                                                                 Atlas& atlas = sharedAtlas());
    // Prints the report of the features at a point of the atlas's view to standard output;
    // nothing unless that view is a map view with a chart controller.
    static void printFeaturesFor(const QPointF& point, Atlas& atlas = sharedAtlas());
    // The report: "\n[ click! ] " and 65 "=", then each feature's lines (see LibrarianFeatures.cpp).
    static void reportFeatures(const std::vector<std::shared_ptr<Feature>>& features, std::ostream& out);
};

} // namespace marlix

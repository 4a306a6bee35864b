#pragma once
// The engine's drawable chart object, one per S-57 feature record of a converted base cell: its
// object class, name and look-up conditions, its directed references to geoshapes, and the
// drawing of its outline or area and point symbol into a tile. Fifteen subclasses
// (FeatureClasses.h), chosen by object class, change the answers and the drawing.
//
// Drawing: `draw` paints with a QPainter on the tile's image in y-up chart points (a YUpPainter
// flip is already on the painter), every point being the whole-view point minus the tile
// rectangle's origin o.
//
// Caches: the whole-view path and the rectangle the symbol was last drawn in are kept per
// projection key of the map (scale, chart size and rotation), not per scale alone: a chart turned
// at the same scale puts positions elsewhere, and a path or hit rectangle made before the turn
// would draw and pick the feature in the wrong place. Each keeps the projection keys last used
// (`projectionKeysKept`, 4 unless changed before the feature is made): a tour over many scales
// would otherwise keep every feature's path at every scale it was ever drawn at.
//
// A feature without positions (no references, or only references to geoshapes without any)
// draws no symbol, name or diagnostic label and records no hit rectangle: its extent centre
// would be latitude 0, longitude 0, where nothing is charted.
//
// Threads: the converter makes the feature and sets its references and relations on its own
// thread before the chart is shared; afterwards tile threads draw, path and hit-test one feature
// at once. The two caches are guarded maps; the geopaths are assembled once (std::call_once).

#include "engine/data/ISO8211IHOS57Enums.h"
#include "engine/render/GeoRect.h"
#include "engine/render/LatLon.h"
#include "engine/render/Map.h"
#include "engine/render/RecentMap.h"
#include "engine/render/ToGeoshape.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class QPainter;

namespace marlix {

class Pen;
namespace PathCut {
class Spans;
}

class IHOFeature;
class S52Symbol;
class Style;

class Feature {
public:
    // One run of positions of a feature, in drawing order.
    struct Geopath {
        LatLons latlons;

        // The runs of `references`, in order: edges chain through their shared nodes until the
        // run comes back to the node it started from (a closed ring, where the joins appear
        // twice: the end node of one edge and the start node of the next) or meets a
        // reference without nodes; a run that never closes stays one open run, even across
        // edges that do not touch. Runs of fewer than two positions are dropped.
        static std::vector<Geopath> assemble(std::span<const ToGeoshape> references);
    };

    // Features of one chart by object identifier ("550:1:5").
    using ByIdentifier = std::unordered_map<std::string, std::shared_ptr<Feature>>;

    // A feature without a record (geometry only): no class, name or conditions; it draws
    // nothing but its path cache answers.
    Feature() = default;
    // The feature of `ihoFeature`: its class, OBJNAM and conditions (against the shared
    // presentation library); `showObjectType` draws the diagnostic label.
    Feature(std::shared_ptr<const IHOFeature> ihoFeature, bool showObjectType);
    virtual ~Feature() = default;
    Feature(const Feature&) = delete;
    Feature& operator=(const Feature&) = delete;

    ObjectType objectType() const { return objectType_; }
    const std::optional<QString>& name() const { return name_; }
    const std::vector<std::string>& conditionals() const { return conditionals_; }
    bool showObjectType() const { return showObjectType_; }
    const std::shared_ptr<const IHOFeature>& ihoFeature() const { return ihoFeature_; }

    // The geometry references in record order. Every assignment recomputes the extent.
    std::vector<ToGeoshape> toGeoshapes() const;
    void setToGeoshapes(std::vector<ToGeoshape> references);
    void addToGeoshape(ToGeoshape reference);
    // The union of the referenced geoshapes' extents, in reference order; (0, 0, 0, 0) without
    // references.
    GeoRect extent() const;
    // Whether some referenced geoshape has a position.
    bool hasPositions() const;
    // Where the feature's symbols and labels are placed: the whole extent for a feature with a
    // point geoshape (each position is marked), else the extent's centre; none without positions
    // or marks.
    std::optional<GeoRect> markPlaces() const;
    // The farthest (points, along either axis) from its place that a feature's symbol or label
    // paints: the largest symbol of the shipped library reaches 175 points from its pivot
    // (LOCMAG51), a long name at the large text size about this much.
    static constexpr double kMarkReach = 256;

    // Nothing in the engine sets a parent.
    std::shared_ptr<Feature> parent() const { return parent_.lock(); }
    void setParent(const std::shared_ptr<Feature>& parent) { parent_ = parent; }
    // The features this record's feature-to-feature pointers name, in row order, repeats kept;
    // the chart owns them (a child that names its parent makes no ownership cycle).
    std::vector<std::shared_ptr<Feature>> children() const;

    // The feature's runs, assembled from the references on the first request and kept.
    const std::vector<Geopath>& geopaths() const;

    // ---- answers of the class (FeatureClasses.h changes them) ----
    virtual bool isDrawn() const { return true; }
    // The largest scale denominator the feature (and its symbol) shows at; none: no limit for
    // the feature, 150000 for its symbol.
    virtual std::optional<std::int64_t> maxScale() const { return std::nullopt; }
    // Features draw in ascending order.
    virtual int drawOrder() const { return 20; }
    // Used when the look-up row gives no line or area colour.
    virtual std::optional<QColor> strokeColor() const { return QColor(Qt::black); }
    virtual std::optional<QColor> fillColor() const { return std::nullopt; }
    // PRIM 3: the path is closed and may be filled.
    virtual bool isArea() const;
    virtual bool drawsPath() const { return true; }
    virtual bool isHitTestable() const { return false; }
    // Of two features of one draw order, whether this one draws first.
    virtual bool drawsBefore(const Feature&) const { return true; }
    // Whether a tile of `rect` (degrees) draws it. Never true for an extent that does not meet
    // the rectangle grown by its own size on every side (Chart::features passes over those).
    virtual bool intersects(const GeoRect& rect) const { return rect.intersects(extent()); }
    // Whether it may draw a symbol or label (markPlaces).
    virtual bool placesMarks() const { return true; }
    // Hit test of a whole-view point under the map's projection.
    virtual bool contains(const Map&, const QPointF&) const { return false; }

    // Fills `children` from the record's first "FFPT" field: each row's first LNAM value names
    // a feature of `features`; rows without one, or naming no feature there, add nothing.
    void linkRelations(const ByIdentifier& features);
    // By the converter once the relations are linked, before the chart is shared: the record
    // is kept without its ISO 8211 fields (IHOFeature::withoutRecord), which a chart would
    // otherwise hold for its whole life.
    void releaseIsoRecord();

    // The whole-view path under the map's projection (made on the first request for its key,
    // non-zero winding), moved by −origin.
    QPainterPath path(const Map& map, const QPointF& origin) const;
    // The whole-view path kept for the map's projection key; none when the feature has not been
    // pathed under it.
    std::optional<QPainterPath> cachedPath(const Map& map) const;
    // The whole-view rectangle the symbol was last drawn in under the map's projection key.
    std::optional<QRectF> hitRect(const Map& map) const;

    // How many projection keys each feature made from now on keeps paths and hit rectangles
    // for, the least recently used dropped first (a path dropped is made again when asked for).
    static constexpr std::size_t kProjectionKeysKept = 4;
    static std::size_t projectionKeysKept();
    // For the benches' baseline: a feature made afterwards keeps this many keys (0: the default).
    static void setProjectionKeysKept(std::size_t keys);

    // Draws into `painter` (y-up tile points); `rect` is the tile in whole-view points, only its
    // origin is used. Messages (a look-up that finds no row) go to `out`.
    virtual void draw(QPainter& painter, const Map& map, const QRectF& rect, std::ostream& out = std::cout) const;

protected:
    // The drawing of a plain feature: diagnostic label, look-up, path, symbol.
    void drawBase(QPainter& painter, const Map& map, const QRectF& rect, std::ostream& out) const;
    void drawDiagnostic(QPainter& painter, const Map& map, const QPointF& origin) const;
    // The first vector symbol of the shared library with the token (an index made once per
    // library); null when none.
    static std::shared_ptr<const S52Symbol> symbolNamed(std::string_view token);
    // Draws `symbol` with its pivot at the whole-view point `at` − origin; answers the
    // whole-view rectangle it covers.
    static QRectF drawSymbol(QPainter& painter, const Map& map, const S52Symbol& symbol, const QPointF& at,
                             const QPointF& origin);
    // The whole-view path kept for the map's projection key (made on the first request), its
    // control-point bounds already worked out.
    QPainterPath wholePath(const Map& map) const;
    // The whole-view point of the extent's centre.
    QPointF centerPoint(const Map& map) const;
    // The size of `text` in `pen`, laid out once and kept with the feature (the last few texts
    // and pens): a label is measured for every tile that takes its feature.
    QSizeF labelSize(const QString& text, const Pen& pen) const;
    // Draws `text` with its line box's lower-left corner at `point` (tile points), or centred
    // on `at`; not at all when the box, grown by what glyphs paint beyond it, lies off the tile
    // (`rect`, whole-view points): most features a tile takes for their labels show none.
    void drawLabel(QPainter& painter, const QString& text, const QPointF& point, const Pen& pen,
                   const QRectF& rect) const;
    void drawLabelCentred(QPainter& painter, const QString& text, const QPointF& at, const Pen& pen,
                          const QRectF& rect) const;

private:
    // A whole-view path and, for a long one, its spans (PathCut::Spans).
    struct KeptPath {
        QPainterPath path;
        std::shared_ptr<const PathCut::Spans> spans;
    };
    KeptPath keptPath(const Map& map) const;

    void updateExtent();

    std::shared_ptr<const IHOFeature> ihoFeature_;
    ObjectType objectType_ = ObjectType::unknown;
    std::optional<QString> name_;
    std::vector<std::string> conditionals_;
    bool showObjectType_ = false;

    mutable std::mutex mutex_; // toGeoshapes_, extent_, hasPositions_
    std::vector<ToGeoshape> toGeoshapes_;
    GeoRect extent_;
    bool hasPositions_ = false;
    bool hasPointGeoshape_ = false;

    struct MeasuredLabel {
        const Pen* pen;
        QString text;
        QSizeF size;
    };
    static constexpr std::size_t kLabelsMeasured = 4;
    mutable std::vector<MeasuredLabel> labels_; // behind mutex_

    std::weak_ptr<Feature> parent_;
    std::vector<std::weak_ptr<Feature>> children_;

    mutable std::once_flag geopathsMade_;
    mutable std::vector<Geopath> geopaths_;
    mutable RecentMap<ProjectionKey, KeptPath> paths_{projectionKeysKept()};
    mutable RecentMap<ProjectionKey, QRectF> hitPaths_{projectionKeysKept()};
};

// Half-open containment, as the platform's rectangles: the minimum edges are inside, the maximum
// edges outside.
bool rectContains(const QRectF& rect, const QPointF& point);

} // namespace marlix

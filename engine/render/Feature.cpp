#include "engine/render/Feature.h"

#include "engine/data/IHORecord.h"
#include "engine/data/S52.h"
#include "engine/data/S52Symbol.h"
#include "engine/render/EdgeGeoshape.h"
#include "engine/render/Style.h"
#include "engine/render/TextPens.h"
#include "platform/PathCut.h"
#include "platform/YUpPainter.h"
#include "store/ui/TextDrawing.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

namespace marlix {

namespace {

std::atomic<std::size_t> keysKept{0};

} // namespace

std::size_t Feature::projectionKeysKept()
{
    const std::size_t keys = keysKept.load(std::memory_order_relaxed);
    return keys ? keys : kProjectionKeysKept;
}

void Feature::setProjectionKeysKept(std::size_t keys) { keysKept.store(keys, std::memory_order_relaxed); }

std::vector<Feature::Geopath> Feature::Geopath::assemble(std::span<const ToGeoshape> references)
{
    std::vector<Geopath> result;
    Geopath current;
    const Geoshape* ringStart = nullptr;
    auto finish = [&] {
        if (current.latlons.size() >= 2)
            result.push_back(std::move(current));
        current = Geopath();
        ringStart = nullptr;
    };
    for (const ToGeoshape& reference : references) {
        if (!reference.geoshape)
            continue;
        const auto* edge = dynamic_cast<const EdgeGeoshape*>(reference.geoshape.get());
        if (!ringStart && edge)
            ringStart = reference.reversed ? edge->endingWith().get() : edge->startingWith().get();

        LatLons positions = reference.geoshape->allLatlons();
        if (reference.reversed)
            std::reverse(positions.begin(), positions.end());
        current.latlons.insert(current.latlons.end(), positions.begin(), positions.end());

        const Geoshape* endNode = nullptr;
        if (edge)
            endNode = reference.reversed ? edge->startingWith().get() : edge->endingWith().get();
        // Both none, or both the same node: the run is over.
        if (ringStart == endNode)
            finish();
    }
    if (current.latlons.size() >= 2)
        result.push_back(std::move(current));
    return result;
}

Feature::Feature(std::shared_ptr<const IHOFeature> ihoFeature, bool showObjectType)
    : ihoFeature_(std::move(ihoFeature)), showObjectType_(showObjectType)
{
    if (!ihoFeature_)
        return;
    objectType_ = ihoFeature_->objectType();
    if (const std::optional<std::string> objnam = ihoFeature_->value(AttributeType::OBJNAM))
        name_ = QString::fromStdString(*objnam);
    conditionals_ = ihoFeature_->conditionals();
}

std::vector<ToGeoshape> Feature::toGeoshapes() const
{
    std::lock_guard lock(mutex_);
    return toGeoshapes_;
}

void Feature::setToGeoshapes(std::vector<ToGeoshape> references)
{
    std::lock_guard lock(mutex_);
    toGeoshapes_ = std::move(references);
    updateExtent();
}

void Feature::addToGeoshape(ToGeoshape reference)
{
    std::lock_guard lock(mutex_);
    toGeoshapes_.push_back(std::move(reference));
    updateExtent();
}

GeoRect Feature::extent() const
{
    std::lock_guard lock(mutex_);
    return extent_;
}

bool Feature::hasPositions() const
{
    std::lock_guard lock(mutex_);
    return hasPositions_;
}

std::optional<GeoRect> Feature::markPlaces() const
{
    if (!placesMarks())
        return std::nullopt;
    std::lock_guard lock(mutex_);
    if (!hasPositions_)
        return std::nullopt;
    if (hasPointGeoshape_)
        return extent_;
    const QPointF centre = extent_.center();
    return GeoRect{centre.x(), centre.y(), 0, 0};
}

void Feature::updateExtent()
{
    std::vector<GeoRect> extents;
    extents.reserve(toGeoshapes_.size());
    hasPositions_ = false;
    hasPointGeoshape_ = false;
    for (const ToGeoshape& reference : toGeoshapes_) {
        if (!reference.geoshape)
            continue;
        extents.push_back(reference.geoshape->extent());
        hasPointGeoshape_ = hasPointGeoshape_ || reference.geoshape->geoType() == GeoType::point;
        if (!hasPositions_)
            hasPositions_ = !reference.geoshape->allLatlons().empty();
    }
    extent_ = GeoRect::unionRect(extents);
}

std::vector<std::shared_ptr<Feature>> Feature::children() const
{
    std::vector<std::shared_ptr<Feature>> result;
    result.reserve(children_.size());
    for (const std::weak_ptr<Feature>& child : children_) {
        if (std::shared_ptr<Feature> alive = child.lock())
            result.push_back(std::move(alive));
    }
    return result;
}

const std::vector<Feature::Geopath>& Feature::geopaths() const
{
    std::call_once(geopathsMade_, [this] { geopaths_ = Geopath::assemble(toGeoshapes()); });
    return geopaths_;
}

bool Feature::isArea() const
{
    return ihoFeature_ && ihoFeature_->prim() == 3;
}

void Feature::linkRelations(const ByIdentifier& features)
{
    if (!ihoFeature_ || !ihoFeature_->isoRecord())
        return;
    const std::vector<ISOField>& fields = ihoFeature_->isoRecord()->fields();
    const auto ffpt = std::find_if(fields.begin(), fields.end(), [](const ISOField& f) { return f.name() == "FFPT"; });
    if (ffpt == fields.end())
        return;
    for (const ISORow& row : ffpt->rows()) {
        const auto& datas = row.datas();
        const auto lnam = std::find_if(datas.begin(), datas.end(), [](const ISOData& d) { return d.name() == "LNAM"; });
        if (lnam == datas.end() || !lnam->agencyValue())
            continue;
        const auto found = features.find(lnam->agencyValue()->key());
        if (found != features.end() && found->second)
            children_.push_back(found->second);
    }
}

void Feature::releaseIsoRecord()
{
    if (ihoFeature_ && ihoFeature_->isoRecord())
        ihoFeature_ = ihoFeature_->withoutRecord();
}

QPainterPath Feature::path(const Map& map, const QPointF& origin) const
{
    return wholePath(map).translated(-origin);
}

QPainterPath Feature::wholePath(const Map& map) const
{
    return keptPath(map).path;
}

Feature::KeptPath Feature::keptPath(const Map& map) const
{
    std::optional<KeptPath> kept = paths_.find(map.key());
    if (!kept) {
        // Built with room for every element at once: grown point by point, a path kept for
        // each of the last projection keys held a third more than its elements.
        PathCut::PolylineBuilder made;
        made.setFillRule(Qt::WindingFill);
        const bool area = isArea();
        qsizetype elements = 0;
        for (const Geopath& geopath : geopaths())
            elements += static_cast<qsizetype>(geopath.latlons.size()) + (area ? 1 : 0);
        made.reserve(elements);
        for (const Geopath& geopath : geopaths()) {
            if (geopath.latlons.empty())
                continue;
            made.moveTo(map.pointOf(*geopath.latlons.front()));
            for (std::size_t i = 1; i < geopath.latlons.size(); ++i)
                made.lineTo(map.pointOf(*geopath.latlons[i]));
            if (area)
                made.closeSubpath();
        }
        KeptPath built{made.take(), nullptr};
        // Its bounds are worked out once, before the path is shared: Qt keeps them in the data
        // every copy shares, so tile threads reading them later only read.
        built.path.controlPointRect();
        // A long outline's spans let each tile's cuts pass over what lies far from it.
        auto spans = std::make_shared<const PathCut::Spans>(built.path);
        if (PathCut::Spans::of(spans.get(), built.path))
            built.spans = std::move(spans);
        paths_.store(map.key(), built);
        kept = std::move(built);
    }
    return *kept;
}

std::optional<QPainterPath> Feature::cachedPath(const Map& map) const
{
    const std::optional<KeptPath> kept = paths_.find(map.key());
    return kept ? std::optional<QPainterPath>(kept->path) : std::nullopt;
}

std::optional<QRectF> Feature::hitRect(const Map& map) const
{
    return hitPaths_.find(map.key());
}

QPointF Feature::centerPoint(const Map& map) const
{
    return map.pointOf(extent().center());
}

void Feature::drawDiagnostic(QPainter& painter, const Map& map, const QPointF& origin) const
{
    if (!showObjectType_ || !hasPositions())
        return;
    QString label = "[" + QString::fromUtf8(objectType_.caseName()) + "]";
    for (const std::string& condition : conditionals_)
        label += "[" + QString::fromStdString(condition) + "]";
    TextPens::drawLabel(painter, label, centerPoint(map) + QPointF(10, 10) - origin, TextPens::diagnostic());
}

namespace {

struct SymbolIndex {
    std::shared_ptr<const S52> library; // kept, so a new library is never mistaken for this one
    std::unordered_map<std::string_view, std::shared_ptr<const S52Symbol>> byToken;
};

} // namespace

std::shared_ptr<const S52Symbol> Feature::symbolNamed(std::string_view token)
{
    static std::mutex mutex;
    static std::shared_ptr<const SymbolIndex> index;
    const std::shared_ptr<const S52> library = S52::shared();
    if (!library)
        return nullptr;
    std::shared_ptr<const SymbolIndex> current;
    {
        std::lock_guard lock(mutex);
        if (!index || index->library != library) {
            auto made = std::make_shared<SymbolIndex>();
            made->library = library;
            for (const auto& symbol : library->symbols())
                made->byToken.emplace(symbol->token(), symbol); // the first of a token stays
            index = std::move(made);
        }
        current = index;
    }
    const auto found = current->byToken.find(token);
    return found == current->byToken.end() ? nullptr : found->second;
}

QRectF Feature::drawSymbol(QPainter& painter, const Map& map, const S52Symbol& symbol, const QPointF& at,
                           const QPointF& origin)
{
    const std::shared_ptr<const QImage> image = symbol.renderImage(map.devicePixelRatio());
    const S52Symbol::Box local = symbol.placementRect({at.x() - origin.x(), at.y() - origin.y()});
    if (image && !image->isNull()) {
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(1);
        YUpPainter::drawImage(painter, QRectF(local.x, local.y, local.width, local.height), *image);
        painter.restore();
    }
    const S52Symbol::Box whole = symbol.placementRect({at.x(), at.y()});
    return {whole.x, whole.y, whole.width, whole.height};
}

void Feature::draw(QPainter& painter, const Map& map, const QRectF& rect, std::ostream& out) const
{
    drawBase(painter, map, rect, out);
}

namespace {

// Whether Qt strokes `pen` with its pixel stroker without anti-aliasing: a dashed pen of at most
// one device pixel under a transform that neither turns nor shears. That stroker counts the
// pattern in device pixels along each line's longer device axis, and only over what lies on the
// device.
bool isPixelDashed(const QPainter& painter, const QPen& pen)
{
    if (pen.style() != Qt::CustomDashLine || pen.isCosmetic() || !(pen.widthF() > 0)
        || painter.testRenderHint(QPainter::Antialiasing) || pen.brush().style() != Qt::SolidPattern)
        return false;
    const QTransform& t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale)
        return false;
    const QVector<qreal> pattern = pen.dashPattern();
    return !pattern.isEmpty() && pattern.size() % 2 == 0
           && pen.widthF() * std::max(std::abs(t.m11()), std::abs(t.m22())) <= 1;
}

// The part [t0, t1] of the segment from p to q that lies in `r` (closed); false when none.
bool clipSegment(const QPointF& p, const QPointF& q, const QRectF& r, double& t0, double& t1)
{
    t0 = 0;
    t1 = 1;
    const double d[2] = {q.x() - p.x(), q.y() - p.y()};
    const double from[2] = {p.x(), p.y()};
    const double lo[2] = {r.left(), r.top()};
    const double hi[2] = {r.right(), r.bottom()};
    for (int axis = 0; axis < 2; ++axis) {
        if (d[axis] == 0) {
            if (from[axis] < lo[axis] || from[axis] > hi[axis])
                return false;
            continue;
        }
        double a = (lo[axis] - from[axis]) / d[axis];
        double b = (hi[axis] - from[axis]) / d[axis];
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1)
            return false;
    }
    return true;
}

// Strokes `whole` (whole-view points, polygonal as every feature's path), moved by -`origin`,
// with a pen isPixelDashed() accepts:
// its dashes laid along each subpath from its start, measured as the pixel stroker measures them,
// whatever part of the line the device shows, and each dash that reaches the device drawn as a
// solid line of its own. The walk passes over the segments far from the device by their length.
void strokePixelDashes(QPainter& painter, const QPainterPath& whole, const QPointF& origin, const QPen& pen)
{
    const QTransform& t = painter.deviceTransform();
    const double sx = std::abs(t.m11());
    const double sy = std::abs(t.m22());
    // The pattern's boundaries in device pixels, as the stroker rounds them (at least 1/64).
    std::vector<double> ends;
    double period = 0;
    for (qreal dash : pen.dashPattern()) {
        period += std::max(std::floor(std::max(dash, qreal(0)) * 64) / 64, 1.0 / 64);
        ends.push_back(period);
    }
    // Two device pixels beyond what the painter shows: a one-pixel line reaches no further.
    const QRectF near = PathCut::shownRect(painter, 2).translated(origin);
    if (near.isEmpty())
        return;
    const double start = std::fmod(std::fmod(pen.dashOffset(), period) + period, period);
    PathCut::PolylineBuilder dashes;
    bool open = false; // a dash goes on from the last point added
    double along = 0;  // device pixels from the subpath's start, with the pen's offset
    QPointF p;
    // The pattern's entry at `at` pixels along the subpath and how far into the period it lies.
    const auto phaseAt = [&](double at, std::size_t& entry, double& into) {
        double phase = std::fmod(at, period);
        entry = 0;
        while (entry + 1 < ends.size() && phase >= ends[entry])
            ++entry;
        into = phase;
    };
    for (int i = 0, count = whole.elementCount(); i < count; ++i) {
        const QPainterPath::Element e = whole.elementAt(i);
        const QPointF q(e.x, e.y);
        if (!e.isLineTo()) {
            open = false;
            along = start;
            p = q;
            continue;
        }
        const double length = std::max(std::abs(q.x() - p.x()) * sx, std::abs(q.y() - p.y()) * sy);
        double t0 = 0;
        double t1 = 1;
        if (!std::isfinite(length) || !clipSegment(p, q, near, t0, t1)) {
            open = false;
            if (std::isfinite(length))
                along += length;
            p = q;
            continue;
        }
        const QPointF from = p - origin;
        const QPointF step = q - p;
        const auto pointAt = [&](double s) { return length > 0 ? from + step * (s / length) : from; };
        // Whole dashes, from where each begins on the segment to where it ends: cut where the
        // segment comes near, a dash would be stepped from another point than in a view that
        // shows all of it, and Qt's rounding could move its pixels.
        double s = t0 * length;
        const double last = t1 * length;
        std::size_t entry = 0;
        double phase = 0;
        phaseAt(along + s, entry, phase);
        if (entry % 2 == 0) {
            const double back = std::min(s, phase - (entry > 0 ? ends[entry - 1] : 0.0));
            s -= back;
            phase -= back;
        } else {
            open = false;
        }
        while (s < length && (s < last || entry % 2 == 0)) {
            const double room = ends[entry] - phase;
            const bool boundary = s + room < length;
            const double to = boundary ? s + room : length;
            if (entry % 2 == 0) {
                if (!open)
                    dashes.moveTo(pointAt(s));
                dashes.lineTo(pointAt(to));
                open = true;
            }
            if (boundary) {
                open = false;
                phase = ends[entry];
                if (++entry == ends.size()) {
                    entry = 0;
                    phase = 0;
                }
            } else {
                phase += to - s;
            }
            s = to;
        }
        along += length;
        p = q;
    }
    QPen solid = pen;
    solid.setStyle(Qt::SolidLine);
    painter.strokePath(dashes.take(), solid);
}

} // namespace

void Feature::drawBase(QPainter& painter, const Map& map, const QRectF& rect, std::ostream& out) const
{
    const QPointF origin = rect.topLeft();
    drawDiagnostic(painter, map, origin);
    if (!ihoFeature_)
        return;
    GeoType geoType = GeoType::point;
    S52Lookup::StyleType table = S52Lookup::StyleType::paperPoint;
    switch (ihoFeature_->prim()) {
    case 1:
        break;
    case 2:
        geoType = GeoType::line;
        table = S52Lookup::StyleType::line;
        break;
    case 3:
        geoType = GeoType::area;
        table = S52Lookup::StyleType::plainArea;
        break;
    default:
        return;
    }
    const std::shared_ptr<const S52> library = S52::shared();
    if (!library)
        return;
    const std::shared_ptr<const S52Lookup> row = library->lookup(objectType_, conditionals_, geoType, table, out);
    if (!row)
        return;
    const Style style(row->instructions, out);

    if (drawsPath()) {
        painter.save();
        const std::optional<QColor> stroke = style.strokeColor ? style.strokeColor : strokeColor();
        const std::optional<QColor> fill = style.fillColor ? style.fillColor : fillColor();
        QPen pen = stroke ? YUpPainter::pen(*stroke, style.lineWidth.value_or(1)) : QPen(Qt::NoPen);
        if (stroke && style.lineStyle == LineStyle::dashed)
            YUpPainter::setDash(pen, {12, 6});
        else if (stroke && style.lineStyle == LineStyle::dotted)
            YUpPainter::setDash(pen, {2, 4});
        // Only the part of the whole-view path this tile shows, in pieces where it is large: a
        // land area or coastline handed to Qt whole is rasterized over its whole extent for
        // every tile it touches, on every tile thread at once. The pieces paint the pixels the
        // whole path paints. Dashes keep their places along the whole line, so those of two
        // tiles meet at the seam: handed the whole line, Qt started the pattern over where the
        // line came onto each tile.
        // A path that comes nowhere near the tile (a feature drawn for its symbol or label, or
        // chosen by a wider rule of its class) paints nothing in it: neither cut nor moved. The
        // reach holds the longest miter the pen makes (its limit, in widths) and a fringe.
        // The box of the extent's projected corners holds every point of the path (the projection
        // keeps each axis in order, a turn turns the box whole), so a path far from the tile is
        // passed over before it is even made; a point more allows for the projection's rounding.
        const double reach = (stroke ? std::max<double>(pen.widthF(), 1) * std::max<double>(pen.miterLimit(), 1) : 0) + 2;
        const GeoRect e = extent();
        double left = std::numeric_limits<double>::infinity(), right = -left, bottom = left, top = -left;
        for (const QPointF& corner : {QPointF(e.x, e.y), QPointF(e.x + e.width, e.y), QPointF(e.x, e.y + e.height),
                                      QPointF(e.x + e.width, e.y + e.height)}) {
            const QPointF p = map.pointOf(corner);
            left = std::min(left, p.x()), right = std::max(right, p.x());
            bottom = std::min(bottom, p.y()), top = std::max(top, p.y());
        }
        const bool far = std::isfinite(left) && std::isfinite(right) && std::isfinite(bottom) && std::isfinite(top)
                         && !QRectF(QPointF(left, bottom), QPointF(right, top))
                                 .adjusted(-reach - 1, -reach - 1, reach + 1, reach + 1)
                                 .intersects(rect);
        const KeptPath kept = far ? KeptPath() : keptPath(map);
        const QPainterPath& whole = kept.path;
        if (far || !whole.controlPointRect().adjusted(-reach, -reach, reach, reach).intersects(rect)) {
            // nothing of it shows
        } else if (stroke && isPixelDashed(painter, pen)) {
            if (isArea() && fill)
                PathCut::fill(painter, whole.translated(-origin), QBrush(*fill), 2.0);
            strokePixelDashes(painter, whole, origin, pen);
        } else {
            const QPainterPath moved = whole.translated(-origin);
            // Moved by whole points (the tiles of a view), every point moves exactly, and the
            // moved spans are the moved path's own.
            const bool onWholePoints = origin.x() == std::floor(origin.x()) && origin.y() == std::floor(origin.y());
            const bool useSpans = kept.spans && onWholePoints;
            const PathCut::Spans spans = useSpans ? kept.spans->translated(-origin) : PathCut::Spans();
            const PathCut::Spans* given = useSpans ? &spans : nullptr;
            if (isArea() && fill)
                PathCut::fill(painter, moved, QBrush(*fill), 2.0, given);
            if (stroke)
                PathCut::strokeBounded(painter, moved, pen, given);
        }
        painter.restore();
    }

    if (!style.symbol || !hasPositions())
        return;
    const std::int64_t limit = maxScale().value_or(150000);
    if (limit < 0 || static_cast<std::int64_t>(map.scale()) > limit)
        return;
    const std::shared_ptr<const S52Symbol> symbol = symbolNamed(style.symbol->rawValue());
    if (!symbol)
        return;
    hitPaths_.store(map.key(), drawSymbol(painter, map, *symbol, centerPoint(map), origin));
}

QSizeF Feature::labelSize(const QString& text, const Pen& pen) const
{
    {
        std::lock_guard lock(mutex_);
        for (const MeasuredLabel& label : labels_)
            if (label.pen == &pen && label.text == text)
                return label.size;
    }
    const QSizeF size = text::size(text, pen);
    std::lock_guard lock(mutex_);
    if (labels_.size() >= kLabelsMeasured)
        labels_.erase(labels_.begin());
    labels_.push_back({&pen, text, size});
    return size;
}

void Feature::drawLabel(QPainter& painter, const QString& text, const QPointF& point, const Pen& pen,
                        const QRectF& rect) const
{
    // Italic glyphs lean past their advance, and anti-aliasing adds a pixel: well within this.
    constexpr double kInk = 8;
    const QSizeF size = labelSize(text, pen);
    const QRectF box(point.x() - kInk, point.y() - kInk, size.width() + 2 * kInk, size.height() + 2 * kInk);
    if (!box.intersects(QRectF(0, 0, rect.width(), rect.height())))
        return;
    TextPens::drawLabel(painter, text, point, pen);
}

void Feature::drawLabelCentred(QPainter& painter, const QString& text, const QPointF& at, const Pen& pen,
                               const QRectF& rect) const
{
    const QSizeF size = labelSize(text, pen);
    drawLabel(painter, text, at - QPointF(size.width() / 2, size.height() / 2), pen, rect);
}

bool rectContains(const QRectF& rect, const QPointF& point)
{
    const QRectF r = rect.normalized();
    return point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom();
}

} // namespace marlix

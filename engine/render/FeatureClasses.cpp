/*
 * Decides how the kinds of chart feature look and react: their colours, the scales they show at,
 * their texts, which rectangles they belong to and which points hit them. The intersects overrides
 * widen the asked rectangle so that a feature just outside it can still be taken, and draw then
 * paints shapes, symbols and labels in the order written, later ones on top. Map points become
 * painter coordinates by subtracting the rectangle's top-left corner. Fixed colours and measured
 * sounding labels are kept in function statics shared by the whole process, while units and the
 * large-text switch are read at drawing time.
 */
#include "engine/render/FeatureClasses.h"

#include "charts/s52/S52Render.h"
#include "core/UnitsModel.h"
#include "engine/data/IHORecord.h"
#include "engine/data/S52.h"
#include "engine/data/S52Symbol.h"
#include "engine/render/Depth.h"
#include "engine/render/EdgeGeoshape.h"
#include "engine/render/Style.h"
#include "engine/render/TextPens.h"
#include "platform/Format.h"
#include "platform/YUpPainter.h"
#include "store/ui/TextDrawing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace marlix {

namespace {

// A day colour of the first engine's shared renderer; none when its table lacks the token.
std::optional<QColor> rendererColor(const char* token)
{
    const auto ccie = Style::sharedS52Render().s52CcieForToken(QString::fromLatin1(token));
    // An entry whose colour is invalid counts as missing too, so callers have one case to handle.
    // They keep the answer in a static, so a token missing at the first call stays none for the
    // process.
    if (!ccie || !ccie->color().isValid())
        return std::nullopt;
    return ccie->color();
}

// centre ×2 and ×3: the rectangle meets the extent, or holds the extent's centre once grown by
// `factor` / 2 of its size on each side.
bool centreRule(const GeoRect& rect, const GeoRect& extent, double factor)
{
    // Touching is tested first because a long extent can meet the rectangle while its centre lies
    // far outside even the grown one.
    if (rect.intersects(extent))
        return true;
    // The sizes must be positive before they are negated below: with a negative width the inset
    // would shrink the rectangle instead of growing it.
    const GeoRect r = rect.standardized();
    return r.inset(-r.width * factor / 2, -r.height * factor / 2).contains(extent.center());
}

// Tests the whole extent against the grown rectangle, where centreRule tests only the centre. A
// rectangle from 0 to 100 grows to -50 to 150, so an extent from 140 to 400 is taken here, but
// centreRule with factor 1 refuses it: its centre, 270, lies outside.
bool widenedRule(const GeoRect& rect, const GeoRect& extent)
{
    const GeoRect r = rect.standardized();
    return r.inset(-r.width / 2, -r.height / 2).intersects(extent);
}

// Gives the positions in the direction in which the feature uses the shape. The reversal works on
// a local list, so the shape, which other references may use in the other direction, keeps its own
// order.
LatLons positionsOf(const ToGeoshape& reference)
{
    LatLons positions = reference.geoshape->allLatlons();
    if (reference.reversed)
        std::reverse(positions.begin(), positions.end());
    return positions;
}

} // namespace

// ---- TextFeature ----

bool TextFeature::intersects(const GeoRect& rect) const
{
    // Factor 1 grows the rectangle by half its size on each side, to twice its size.
    return centreRule(rect, extent(), 1);
}

// The scale counts only for a large font: up to and including 75000 the name gets the bigger of
// the two large pens, above it the smaller. Without largeFont only the large-text switch decides.
const Pen& TextFeature::namePen(bool largeText, bool largeFont, unsigned scale)
{
    if (!largeFont)
        return largeText ? TextPens::text18() : TextPens::text11();
    if (scale <= 75000)
        return largeText ? TextPens::textLarge23() : TextPens::textLarge14();
    return largeText ? TextPens::textLarge18() : TextPens::textLarge11();
}

// Draws in three steps: the base, the look-up table's paper symbol on the point shapes, then the
// name. A missing library, row or symbol skips just the symbol, and the name is still drawn.
void TextFeature::draw(QPainter& painter, const Map& map, const QRectF& rect, std::ostream& out) const
{
    drawBase(painter, map, rect, out);
    const QPointF origin = rect.topLeft();

    // Remembers whether a symbol was drawn, since the name must then stand beside it and not on
    // it.
    bool placed = false;
    // The shared pointers keep the library and the row alive until the drawing ends.
    const std::shared_ptr<const S52> library = S52::shared();
    const std::shared_ptr<const S52Lookup> row =
        library ? library->lookup(objectType(), conditionals(), GeoType::point, S52Lookup::StyleType::paperPoint, out)
                : nullptr;
    if (row) {
        const Style style(row->instructions, out);
        const std::shared_ptr<const S52Symbol> symbol = style.symbol ? symbolNamed(style.symbol->rawValue()) : nullptr;
        if (symbol) {
            for (const ToGeoshape& reference : toGeoshapes()) {
                if (!reference.geoshape || reference.geoshape->geoType() != GeoType::point)
                    continue;
                const LatLons positions = reference.geoshape->allLatlons();
                // A point shape must hold exactly one position. With none, front() would be
                // undefined, so other counts are reported and draw no symbol.
                if (positions.size() == 1) {
                    placed = true;
                    drawSymbol(painter, map, *symbol, map.pointOf(*positions.front()), origin);
                } else {
                    out << "[WTF] Point Geoshape has [" << positions.size() << "] LatLons!\n";
                }
            }
        }
    }

    // centerPoint is asked only after hasPositions has held; keep this test before it.
    if (!name() || !hasPositions())
        return;
    const Pen& pen = namePen(TextPens::largeText(), largeFont, map.scale());
    // One name is drawn for the feature, at its centre, however many symbols were placed above.
    const QPointF c = centerPoint(map) - origin;
    if (placed)
        drawLabel(painter, *name(), c + QPointF(17, 2), pen, rect);
    else
        drawLabelCentred(painter, *name(), c, pen, rect);
}

// ---- LandFeature, LakeFeature ----

std::optional<QColor> LandFeature::strokeColor() const
{
    // Asked of the renderer once, at the first call; initialization of a local static is also safe
    // when several threads draw at once.
    static const std::optional<QColor> color = rendererColor("LANDA");
    return color;
}

std::optional<QColor> LandFeature::fillColor() const
{
    return strokeColor();
}

bool LandFeature::intersects(const GeoRect& rect) const
{
    return widenedRule(rect, extent());
}

void LandFeature::draw(QPainter& painter, const Map& map, const QRectF& rect, std::ostream& out) const
{
    drawBase(painter, map, rect, out);
    // The limit holds for the name only: LandFeature sets no maxScale of its own, so the land is
    // still painted above 250000. At exactly 250000 the name is still drawn.
    if (map.scale() > 250000 || !name() || !hasPositions())
        return;
    drawLabelCentred(painter, *name(), centerPoint(map) - rect.topLeft(),
                     TextPens::largeText() ? TextPens::land16() : TextPens::land10(), rect);
}

std::optional<QColor> LakeFeature::strokeColor() const
{
    static const std::optional<QColor> color = rendererColor("DEPVS");
    return color;
}

std::optional<QColor> LakeFeature::fillColor() const
{
    return strokeColor();
}

bool LakeFeature::intersects(const GeoRect& rect) const
{
    return widenedRule(rect, extent());
}

void LakeFeature::draw(QPainter& painter, const Map& map, const QRectF& rect, std::ostream& out) const
{
    drawBase(painter, map, rect, out);
    // The name has its own limit here, equal to maxScale, so it holds whether or not the caller
    // has already tested the scale.
    if (map.scale() > 250000 || !name() || !hasPositions())
        return;
    drawLabelCentred(painter, *name(), centerPoint(map) - rect.topLeft(), TextPens::lake(), rect);
}

// ---- LineFeature, AreaFeature ----

std::optional<std::int64_t> LineFeature::maxScale() const
{
    if (objectType() == ObjectType::CTNARE || objectType() == ObjectType::COALNE)
        return std::nullopt;
    return 500000;
}

std::optional<std::int64_t> AreaFeature::maxScale() const
{
    return objectType() == ObjectType::UNSARE ? 150000 : 500000;
}

// ---- SoundingFeature ----

std::optional<QString> SoundingFeature::depthText(float depth, std::uint32_t unit)
{
    const float metres = depth / 10;
    float value = 0;
    switch (unit) {
    case 0:
        value = metres * kFeetPerMetre;
        break;
    case 1:
        value = metres;
        break;
    case 2:
        value = metres * 0.5468f;
        break;
    default:
        return std::nullopt;
    }
    return QString::fromStdString(format("%.0f", static_cast<double>(value)));
}

QSizeF SoundingFeature::soundingSize(const QString& label)
{
    // Measured once a depth for the process: every cloud repeats the same few hundred depths,
    // and each measure lays the text out as the drawing does. At most kSizesKept are kept;
    // past them a depth is measured each time.
    static std::mutex mutex;
    static std::unordered_map<QString, QSizeF> sizes;
    {
        // The lock is let go before the text is measured, so a slow layout does not hold up other
        // threads. Two threads may then measure the same label; emplace keeps the first size, and
        // both sizes are equal.
        std::lock_guard lock(mutex);
        const auto found = sizes.find(label);
        if (found != sizes.end())
            return found->second;
    }
    const QSizeF size = text::size(label, TextPens::sounding());
    std::lock_guard lock(mutex);
    if (sizes.size() < kSizesKept)
        sizes.emplace(label, size);
    return size;
}

void SoundingFeature::draw(QPainter& painter, const Map& map, const QRectF& rect, std::ostream&) const
{
    // Read once, so all soundings of this drawing share a unit even if the setting changes
    // meanwhile.
    const std::uint32_t unit = UnitsModel::units()->waterDepthUnits();
    const GeoRect tile{rect.x(), rect.y(), rect.width(), rect.height()};
    // A cloud holds thousands of soundings and a tile shows a few: only a position that can lie
    // where its label reaches the tile is projected. Longitude and latitude each change
    // monotonically along the view's axes, turned or not, so the box of the positions of the
    // grown tile's corners holds every such position (a little more is taken for rounding); the
    // test in points below decides as it did for all.
    const QRectF reach = rect.adjusted(-31, -11, 31, 11);
    // Starting from opposite infinities, the first finite corner replaces both ends of a range; if
    // no corner gives a finite position, the ends stay infinite and boxed is false.
    double west = std::numeric_limits<double>::infinity(), east = -west, south = west, north = -west;
    for (const QPointF& corner : {reach.topLeft(), reach.topRight(), reach.bottomLeft(), reach.bottomRight()}) {
        const QPointF at = map.positionOf(corner);
        west = std::min(west, at.x());
        east = std::max(east, at.x());
        south = std::min(south, at.y());
        north = std::max(north, at.y());
    }
    // Without a finite box near lets everything through: each sounding is then projected, which
    // costs time but loses none.
    const bool boxed = std::isfinite(west) && std::isfinite(east) && std::isfinite(south) && std::isfinite(north);
    const double padLon = (east - west) * 1e-3;
    const double padLat = (north - south) * 1e-3;
    const auto near = [&](const LatLon& position) {
        return !boxed || (position.longitude() >= west - padLon && position.longitude() <= east + padLon
                          && position.latitude() >= south - padLat && position.latitude() <= north + padLat);
    };
    const Pen& pen = TextPens::sounding();
    // Tests go from cheap to dear: the position's depth and box, then the projection, and only
    // then the text and its size. Positions without a depth are passed over.
    const auto drawAt = [&](const LatLon& position) {
        const Depth* depth = position.asDepth();
        if (!depth || !near(position))
            return;
        const QPointF p = map.pointOf(position);
        // A fixed box of 60 by 20 around the position stands for the label, so its real size is
        // not needed yet. Touching counts: a position exactly 30 left of the tile still passes,
        // one 31 left does not.
        if (!GeoRect{p.x() - 30, p.y() - 10, 60, 20}.intersects(tile))
            return;
        // An unknown unit gives no text, and the sounding is left out.
        const std::optional<QString> label = depthText(depth->depth(), unit);
        if (!label)
            return;
        const QSizeF size = soundingSize(*label);
        TextPens::drawLabel(painter, *label, p - rect.topLeft() - QPointF(size.width() / 2, size.height() / 2), pen);
    };
    for (const ToGeoshape& reference : toGeoshapes()) {
        if (!reference.geoshape)
            continue;
        // A cloud's own list, read in place (an edge adds its nodes' positions: copied).
        if (dynamic_cast<const EdgeGeoshape*>(reference.geoshape.get())) {
            for (const LatLonRef& position : positionsOf(reference))
                drawAt(*position);
            continue;
        }
        // Bound by reference and walked backwards when reversed, so a large cloud is not copied
        // just to turn its order.
        const LatLons& positions = reference.geoshape->latlons();
        if (reference.reversed)
            for (auto it = positions.rbegin(); it != positions.rend(); ++it)
                drawAt(**it);
        else
            for (const LatLonRef& position : positions)
                drawAt(*position);
    }
}

// ---- DepthFeature ----

const char* DepthFeature::depthToken(float minimum)
{
    if (minimum < 0.0f)
        return "DEPIT";
    if (minimum < 1.8f)
        return "DEPVS";
    if (minimum < 5.4f)
        return "DEPMS";
    if (minimum < 9.1f)
        return "DEPMD";
    return "DEPDW";
}

std::optional<QColor> DepthFeature::depthColor(float minimum)
{
    // All five colours are fetched at the first call, whichever band is asked for. If the bands
    // change, depthToken, this list and the comparisons below must change together.
    static const std::optional<QColor> depit = rendererColor("DEPIT");
    static const std::optional<QColor> depvs = rendererColor("DEPVS");
    static const std::optional<QColor> depms = rendererColor("DEPMS");
    static const std::optional<QColor> depmd = rendererColor("DEPMD");
    static const std::optional<QColor> depdw = rendererColor("DEPDW");
    // As a string_view the token is compared by its characters; comparing the plain pointers would
    // depend on how literals are stored.
    const std::string_view token = depthToken(minimum);
    if (token == "DEPIT")
        return depit;
    if (token == "DEPVS")
        return depvs;
    if (token == "DEPMS")
        return depms;
    if (token == "DEPMD")
        return depmd;
    return depdw;
}

// Goes before any feature that is not a depth area. Among depth areas the greater minimum comes
// first, then the greater maximum: 10 to 20 before 5 to 10, and 5 to 20 before 5 to 10. Equal
// ranges give false both ways, as a sort needs.
bool DepthFeature::drawsBefore(const Feature& other) const
{
    const auto* depth = dynamic_cast<const DepthFeature*>(&other);
    if (!depth)
        return true;
    if (minimum != depth->minimum)
        return minimum > depth->minimum;
    return maximum > depth->maximum;
}

bool DepthFeature::contains(const Map& map, const QPointF& point) const
{
    // Asks only for a path already kept for this map; without one the answer is no hit, and no
    // path is built for the test.
    const std::optional<QPainterPath> drawn = cachedPath(map);
    return drawn && drawn->contains(point);
}

// ---- CoverageFeature, ContourFeature ----

std::optional<QColor> CoverageFeature::strokeColor() const
{
    static const std::optional<QColor> depdw = rendererColor("DEPDW");
    return negative ? std::optional<QColor>(QColor(Qt::black)) : depdw;
}

std::optional<QColor> ContourFeature::strokeColor() const
{
    static const std::optional<QColor> color = rendererColor("DEPCN");
    return color;
}

// ---- ElevationFeature ----

bool ElevationFeature::intersects(const GeoRect& rect) const
{
    return centreRule(rect, extent(), 1);
}

std::optional<QString> ElevationFeature::elevationText(float elevation, std::uint32_t unit)
{
    // A land elevation without ELEVAT is not a number: no "nanm" on the chart.
    if (!std::isfinite(elevation))
        return std::nullopt;
    // Units 1 and 3 give metres, units 0, 2 and 4 feet. An elevation of 100 reads "100m" or, from
    // 328.08 feet, "328'".
    switch (unit) {
    case 1:
    case 3:
        return QString::fromStdString(format("%.0fm", static_cast<double>(elevation)));
    case 0:
    case 2:
    case 4: {
        // The product can overflow a float even when the metres are finite, hence the second test
        // for finiteness. The bound lies below 2^63, about 9.22e18, beyond which llround has no
        // defined result.
        const float feet = elevation * kFeetPerMetre;
        // Only values well inside the integer range round to one.
        if (!std::isfinite(feet) || std::fabs(feet) >= 9.0e18f)
            return std::nullopt;
        return QString::number(std::llround(feet)) + "'";
    }
    default:
        return std::nullopt;
    }
}

void ElevationFeature::draw(QPainter& painter, const Map& map, const QRectF& rect, std::ostream& out) const
{
    drawBase(painter, map, rect, out);
    // The base is already drawn here, so an elevation without a usable text loses only its label.
    const std::optional<QString> label = elevationText(elevation, UnitsModel::units()->surfaceDistanceUnits());
    if (!label)
        return;
    for (const ToGeoshape& reference : toGeoshapes()) {
        if (!reference.geoshape || reference.geoshape->geoType() != GeoType::point)
            continue;
        // Each position of a point shape gets its own label, centred 18 and 9 away from it so that
        // the text does not cover the point.
        for (const LatLonRef& position : positionsOf(reference))
            drawLabelCentred(painter, *label, map.pointOf(*position) - rect.topLeft() + QPointF(18, 9),
                             TextPens::elevation(), rect);
    }
}

// ---- SeaBedFeature ----

std::optional<SeaBedFeature::Nature> SeaBedFeature::nature(long long code)
{
    // The codes have gaps, so they are listed one by one: 10, 12, 13, 15 and 16 give none. A new
    // Nature must be added to the enum, here and in caseName.
    switch (code) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 11: case 14: case 17: case 18:
        return static_cast<Nature>(code);
    default:
        return std::nullopt;
    }
}

std::optional<SeaBedFeature::Qualify> SeaBedFeature::qualify(long long code)
{
    // These codes run from 1 to 10 without a gap, so a range test is enough before the cast.
    if (code >= 1 && code <= 10)
        return static_cast<Qualify>(code);
    return std::nullopt;
}

QString SeaBedFeature::caseName(Nature nature)
{
    // There is no default case, so a compiler that checks switches over enums can point out a
    // forgotten Nature. A value outside the enum ends in the empty text below.
    switch (nature) {
    case Nature::mud: return "mud";
    case Nature::clay: return "clay";
    case Nature::silt: return "silt";
    case Nature::sand: return "sand";
    case Nature::stone: return "stone";
    case Nature::gravel: return "gravel";
    case Nature::pebbles: return "pebbles";
    case Nature::cobbles: return "cobbles";
    case Nature::rock: return "rock";
    case Nature::lava: return "lava";
    case Nature::coral: return "coral";
    case Nature::shells: return "shells";
    case Nature::boulder: return "boulder";
    }
    return {};
}

QString SeaBedFeature::caseName(Qualify qualify)
{
    switch (qualify) {
    case Qualify::fine: return "fine";
    case Qualify::medium: return "medium";
    case Qualify::coarse: return "coarse";
    case Qualify::broken: return "broken";
    case Qualify::sticky: return "sticky";
    case Qualify::soft: return "soft";
    case Qualify::stiff: return "stiff";
    case Qualify::volcanic: return "volcanic";
    case Qualify::calcareous: return "calcareous";
    case Qualify::hard: return "hard";
    }
    return {};
}

// Joins the natures in their stored order, each with its qualifier in front. Fine sand, mud and
// hard rock grow as "fine sand", ", mud", " and hard rock"; with two entries only " and " is used.
// No natures give an empty text.
QString SeaBedFeature::seabedText() const
{
    QString result;
    for (std::size_t i = 0; i < natures.size(); ++i) {
        if (i > 0)
            result += i + 1 == natures.size() ? " and " : ", ";
        if (natures[i].second)
            result += caseName(*natures[i].second) + " ";
        result += caseName(natures[i].first);
    }
    return result;
}

bool SeaBedFeature::intersects(const GeoRect& rect) const
{
    return centreRule(rect, extent(), 1);
}

void SeaBedFeature::draw(QPainter& painter, const Map& map, const QRectF& rect, std::ostream& out) const
{
    const QString label = seabedText();
    const QPointF origin = rect.topLeft();
    for (const ToGeoshape& reference : toGeoshapes()) {
        if (!reference.geoshape)
            continue;
        // A point shape gets just the text, at each of its positions; the base drawing is reached
        // only for lines and areas, whose text goes to the feature's centre.
        if (reference.geoshape->geoType() == GeoType::point) {
            for (const LatLonRef& position : positionsOf(reference))
                drawLabelCentred(painter, label, map.pointOf(*position) - origin, TextPens::seabed(), rect);
        } else {
            drawBase(painter, map, rect, out);
            if (hasPositions())
                drawLabelCentred(painter, label, centerPoint(map) - origin, TextPens::seabed(), rect);
        }
    }
}

// ---- SymbolFeature, InfoFeature ----

bool SymbolFeature::intersects(const GeoRect& rect) const
{
    // Factor 2 grows the rectangle by its whole size on each side: 0 to 100 becomes -100 to 200,
    // and a symbol centred at -80 is still taken.
    return centreRule(rect, extent(), 2);
}

bool SymbolFeature::contains(const Map& map, const QPointF& point) const
{
    // The rectangle is left by a drawing of the symbol; without one under this map there is
    // nothing to hit.
    const std::optional<QRectF> drawn = hitRect(map);
    return drawn && rectContains(*drawn, point);
}

bool InfoFeature::contains(const Map& map, const QPointF& point) const
{
    // With a zero origin the path stays in the map's own points, the same coordinates as the asked
    // point. The feature is not drawn, so unlike DepthFeature it cannot count on a path kept from
    // drawing.
    return path(map, {0, 0}).contains(point);
}

// ---- CoastlineFeature ----

bool CoastlineFeature::isHitTestable() const
{
    // The record is tested first, since a coastline may have none; it is then simply not hit.
    return ihoFeature() && !ihoFeature()->sortedAttributes().empty();
}

bool CoastlineFeature::contains(const Map& map, const QPointF& point) const
{
    return path(map, {0, 0}).contains(point);
}

void CoastlineFeature::draw(QPainter& painter, const Map& map, const QRectF& rect, std::ostream&) const
{
    const QPointF origin = rect.topLeft();
    // Comes before the colour and tile tests, so the diagnostic is drawn even when the line itself
    // is not.
    drawDiagnostic(painter, map, origin);
    const std::optional<QColor> cstln = Style::dayColor("CSTLN");
    if (!cstln)
        return;
    const QPen pen = YUpPainter::pen(*cstln, 1);
    // Chosen by its extent, a line can still pass wide of the tile (its extent's corner meets it).
    const QPainterPath whole = wholePath(map);
    // A sharp join can stick out from the path by up to the pen's width times its miter limit; 2
    // more are added as a margin.
    const double reach = pen.widthF() * pen.miterLimit() + 2;
    // The control points' box is quick to get and holds the whole path. Growing it also gives a
    // straight horizontal or vertical line some area: QRectF finds no intersection with a
    // rectangle of zero width or height.
    if (!whole.controlPointRect().adjusted(-reach, -reach, reach, reach).intersects(rect))
        return;
    painter.save();
    painter.setPen(pen);
    // With a brush left set, drawPath would close the open line and fill it.
    painter.setBrush(Qt::NoBrush);
    // translated returns a moved copy, so the path in map points stays as it was.
    painter.drawPath(whole.translated(-origin));
    painter.restore();
}

} // namespace marlix

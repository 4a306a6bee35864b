// The loaded cell's preparation for drawing: look-up entries, anchors, flags, depth ranges,
// coverage and draw order, and the outline caches (Qt paths).
#include "core/NoPosition.h"
#include "core/S57Controller.h"
#include "charts/s52/S52Lupt.h"
#include "charts/s52/S52Model.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Object.h"

#include <QPainterPath>

#include <algorithm>
#include <unordered_set>

namespace marlix {

namespace {

// Object classes.
constexpr std::uint32_t kDepthArea = 42;
constexpr std::uint32_t kDepthContour = 43;
constexpr std::uint32_t kLandArea = 71;
constexpr std::uint32_t kLandRegion = 73;
constexpr std::uint32_t kVegetation = 155;
constexpr std::uint32_t kCoverage = 302;

// The ranges include both ends: 9 and 14 count, 10 to 13 do not.
bool isNavAid(std::uint32_t code)
{
    return (code >= 5 && code <= 9) || (code >= 14 && code <= 19) || code == 39 || code == 44 || code == 58
           || (code >= 75 && code <= 77);
}

// Classes the feature renderer draws by its own routines, and the meta classes: they keep
// whatever entry they have.
bool keepsItsEntry(std::uint32_t code)
{
    // Land regions (73) and vegetation (155) are not in this list, so they do get a chosen entry
    // although they are drawn together with the land areas.
    switch (code) {
    case 42: case 43: case 69: case 71: case 121: case 129: case 156:
    case 300: case 302: case 304: case 305: case 306: case 308: case 309: case 310: case 312:
        return true;
    default:
        return false;
    }
}

const S52Model& modelOr(const S52Model* model)
{
    return model ? *model : *S52Model::s52();
}

// A missing attribute reads as 0, so a depth area without DRVAL1 falls into a range that starts at
// 0.
float attributeFloat(const S57Feature& feature, std::string_view acronym)
{
    const S57FeatureAttribute* attribute = feature.attributeForCode(S52Model::attributeCode(acronym));
    return attribute ? static_cast<float>(attribute->floatValue()) : 0.0f;
}

// The private projection of preparation and catalogue writing: 1:2500, chart size worked out.
S57Controller& preparationProjection(S57Controller& projection)
{
    projection.setScale(2500);
    projection.chartSize();
    return projection;
}

} // namespace

// ---- look-up entries ----

bool S57ChartItems::s52LuptMatchesS57Feature(const S57Feature& feature, const S52Lupt& entry)
{
    // Every condition must hold, but each may be met by any one of the feature's attributes. An
    // entry without conditions never matches here; it can still be chosen as the first of its
    // list.
    const std::vector<std::string>& conditions = entry.attc();
    if (conditions.empty())
        return false;
    for (const std::string& condition : conditions) {
        // Without this test an empty condition would pass the prefix comparison below for any
        // attribute that has a value.
        if (condition.empty())
            return false;
        bool satisfied = false;
        for (const S57FeatureAttribute& attribute : feature.s57FeatureAttributes()) {
            const std::string& value = attribute.stringValue();
            if (value.empty())
                continue;
            const std::string_view acronym = S52Model::attributeCodeAcronym(attribute.getCode());
            if (condition.size() <= acronym.size()) {
                // An acronym alone (or a part of one): any non-empty value.
                satisfied = acronym.substr(0, condition.size()) == condition;
            } else if (std::string_view(condition).substr(0, acronym.size()) == acronym) {
                // The value must equal the condition's, or begin with it up to a list comma:
                // "3" holds for "3,4" but "1" does not hold for "11".
                const std::string_view wanted = std::string_view(condition).substr(acronym.size());
                // The size test comes first so that value[wanted.size()] stays in range. Only the
                // start of the value is compared: a wanted "3,4" holds for "3,4,7", but a wanted
                // "4" does not hold for "3,4".
                satisfied = value.size() >= wanted.size() && std::string_view(value).substr(0, wanted.size()) == wanted
                            && (value.size() == wanted.size() || value[wanted.size()] == ',');
            }
            if (satisfied)
                break;
        }
        if (!satisfied)
            return false;
    }
    return true;
}

std::shared_ptr<const S52Lupt> S57ChartItems::s52LuptForS57Feature(const S57Feature& feature,
                                                                   const std::vector<std::shared_ptr<const S52Lupt>>& list)
{
    if (list.empty())
        return nullptr;
    std::shared_ptr<const S52Lupt> chosen;
    // The loop does not stop at a match, so later entries win. With entries A (no conditions), B
    // (COLOUR3) and C (COLOUR3 and a second condition), a feature that meets both gets C, one with
    // only the colour gets B, and any other gets A.
    for (const std::shared_ptr<const S52Lupt>& entry : list) {
        if (entry && s52LuptMatchesS57Feature(feature, *entry))
            chosen = entry;
    }
    return chosen ? chosen : list.front();
}

std::shared_ptr<const S52Lupt> S57ChartItems::s52LuptForS57Feature(const S57Feature& feature, const S52Model* model) const
{
    const S52Model& library = modelOr(model);
    const S52Model::LuptTable* table = nullptr;
    // Each geometry has its own table, so one class can have different entries as a point, a line
    // and an area. Other geometries have no entry.
    switch (feature.geometry()) {
    case S57Feature::area: table = &library.luptForAreas(); break;
    case S57Feature::line: table = &library.luptForLines(); break;
    case S57Feature::point: table = &library.luptForPoints(); break;
    default: return nullptr;
    }
    const auto it = table->find(std::string(S52Model::objectCodeAcronym(feature.objectCode())));
    if (it == table->end())
        return nullptr;
    return s52LuptForS57Feature(feature, it->second);
}

void S57ChartItems::setS52LuptForFeature(S57Feature& feature, const S52Model* model) const
{
    if (!S57Feature::canRender(feature) || keepsItsEntry(feature.objectCode()))
        return;
    // A null result is stored too, so a class absent from the table loses the entry it had.
    feature.setS52Lupt(s52LuptForS57Feature(feature, model));
}

// ---- anchors ----

std::optional<S57Coordinate> S57ChartItems::s57CoordinateforS57Feature(const S57Feature& feature,
                                                                       const S57Controller& projection) const
{
    // Passes over pointers whose vector is not in the cell or has no coordinates, and takes the
    // next one.
    const auto firstCoordinate = [this](const S57Feature& f) -> std::optional<S57Coordinate> {
        for (const S57FeatureSpatial& spatial : f.s57FeatureSpatials()) {
            const std::shared_ptr<S57Vector> vector = s57VectorForS57FeatureSpatial(spatial);
            if (vector && !vector->s57Coordinates().empty())
                return vector->s57Coordinates().front();
        }
        return std::nullopt;
    };
    switch (feature.geometry()) {
    case S57Feature::point:
    case S57Feature::line:
        // A feature with vectors of its own does not fall back on related features, even when
        // those vectors give no coordinate.
        if (!feature.s57FeatureSpatials().empty())
            return firstCoordinate(feature);
        for (const S57FeatureRecord& record : feature.s57FeatureRecords()) {
            // Only one step is followed: the pointed-to feature's own vectors are searched, not
            // the features it points to in turn. One that is absent or gives no coordinate is
            // passed over.
            if (const std::shared_ptr<S57Feature> pointed = s57FeatureForS57FeatureRecord(record)) {
                if (std::optional<S57Coordinate> coordinate = firstCoordinate(*pointed))
                    return coordinate;
            }
        }
        return std::nullopt;
    case S57Feature::area: {
        // Built afresh rather than taken from edgePath(), whose cached outline belongs to the
        // projection used for drawing; preparation passes a private one.
        const QPainterPath outline = feature.buildEdgePath(*this, projection);
        if (outline.isEmpty())
            return std::nullopt;
        const QPointF centre = outline.boundingRect().center();
        const NavPoint position = projection.mercatorPointToPosition({centre.x(), centre.y()});
        // The y value goes first here, the reverse of the x, y order used for the points above.
        return S57Coordinate(static_cast<float>(position.y), static_cast<float>(position.x));
    }
    default:
        return std::nullopt;
    }
}

// ---- preparation ----

void S57ChartItems::sortS57Feature(const std::vector<std::shared_ptr<S57Feature>>& list)
{
    // Returning here also keeps the revision, so an index made from the list stays valid.
    if (list.empty())
        return;
    // Two sets are needed: `moving` holds what the caller asked for, `drawn` the part of it the
    // cell really has. With the draw order A B C D and the list C X A C, `drawn` becomes {A, C},
    // `rest` is B D, and the result is C A B D.
    std::unordered_set<const S57Feature*> moving;
    for (const std::shared_ptr<S57Feature>& feature : list)
        moving.insert(feature.get());
    std::vector<std::shared_ptr<S57Feature>> front;
    std::vector<std::shared_ptr<S57Feature>> rest;
    front.reserve(list.size());
    rest.reserve(features_.size());
    // The list's order, of the features the cell draws.
    std::unordered_set<const S57Feature*> drawn;
    for (const std::shared_ptr<S57Feature>& feature : features_) {
        if (moving.count(feature.get()))
            drawn.insert(feature.get());
        else
            rest.push_back(feature);
    }
    for (const std::shared_ptr<S57Feature>& feature : list) {
        // erase() succeeds once per feature, so a duplicate in the list is moved once, and a
        // feature that is not in the draw order is not added.
        if (drawn.erase(feature.get()))
            front.push_back(feature);
    }
    front.insert(front.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    features_ = std::move(front);
    featuresRevision_ = nextFeaturesRevision();
}

// Collects the groups in one pass over the features, then moves each group to the front. As every
// move lands ahead of the earlier ones, the groups are moved in the reverse of the order they are
// drawn in. All vectors must be loaded by now, since anchors are worked out from them.
void S57ChartItems::sortS57Features(const S52Model* model)
{
    const S52Model& library = modelOr(model);
    S57Controller projection;
    preparationProjection(projection);

    std::vector<std::shared_ptr<S57Feature>> contours;
    std::vector<std::shared_ptr<S57Feature>> land;
    std::vector<S57DepthRange> ranges;
    // Emptied first so that preparing the cell again does not list coverage twice; the merged
    // outline was made from the old list and goes with it.
    coverageFeatures_.clear();
    coveragePath_.reset();

    // The groups are only gathered in this loop; sortS57Feature replaces features_, which would
    // invalidate the iteration.
    for (const std::shared_ptr<S57Feature>& feature : features_) {
        setS52LuptForFeature(*feature, &library);
        feature->setS57Coordinate(s57CoordinateforS57Feature(*feature, projection));
        if (const std::shared_ptr<S57Object>& object = feature->s57Object()) {
            if (!object->name().empty() || !object->information().empty())
                feature->setHasName();
        }
        // The values below are read from the feature itself, so a cell prepared without the
        // object vocabulary still gets its depth ranges and coverage.
        const std::uint32_t code = feature->objectCode();
        if (isNavAid(code))
            feature->setIsNavAid();
        // Tested before the geometry check, so contours are moved whatever their geometry; the
        // depth, land and coverage groups below take areas only.
        if (code == kDepthContour)
            contours.push_back(feature);
        if (feature->geometry() != S57Feature::area)
            continue;
        if (code == kDepthArea) {
            const float minimum = attributeFloat(*feature, "DRVAL1");
            const float maximum = attributeFloat(*feature, "DRVAL2");
            // Exact comparison is enough because both sides come from the same conversion. Areas
            // of 5 to 10 share one range, while 5 to 10 and 5 to 20 are separate ranges.
            auto range = std::find_if(ranges.begin(), ranges.end(), [&](const S57DepthRange& r) {
                return r.minimumDepth() == minimum && r.maximumDepth() == maximum;
            });
            // insert() returns an iterator to the new element, so `range` stays usable even when
            // the vector has to reallocate.
            if (range == ranges.end())
                range = ranges.insert(ranges.end(), S57DepthRange(minimum, maximum));
            range->addS57Feature(feature);
        } else if (code == kLandArea || code == kLandRegion || code == kVegetation) {
            land.push_back(feature);
        } else if (code == kCoverage) {
            const S57FeatureAttribute* coverage = feature->attributeForCode(S52Model::attributeCode("CATCOV"));
            // In S-57, CATCOV 2 marks an area without coverage. A coverage feature that lacks the
            // attribute is counted as covering.
            if (!coverage || coverage->intValue() != 2)
                coverageFeatures_.push_back(feature);
        }
    }

    sortS57Feature(contours);
    sortS57Feature(land);
    // Besides the draw order, s57DepthRangeForPositionOnChart relies on this order to find the
    // shallowest range first. Ranges with the same minimum are ordered by their maximum.
    std::stable_sort(ranges.begin(), ranges.end(), [](const S57DepthRange& a, const S57DepthRange& b) {
        if (a.minimumDepth() != b.minimumDepth())
            return a.minimumDepth() < b.minimumDepth();
        return a.maximumDepth() < b.maximumDepth();
    });
    // Runs from deepest to shallowest because each move goes to the front: with 0-5, 5-10 and
    // 10-20, the range 10-20 is moved first and 0-5 last, so 0-5 is drawn first.
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range)
        sortS57Feature(range->s57Features());
    // Moved last and therefore drawn first, beneath everything else.
    sortS57Feature(coverageFeatures_);
    // From here on the list is present, though empty for a cell without depth areas; before the
    // first preparation it is absent.
    depthRanges_ = std::move(ranges);
}

// ---- outlines ----

const QPainterPath& S57ChartItems::coveragePath(const S57Controller& projection)
{
    // The projection matters only when the path is built. After it changes, resetPaths() must be
    // called, or the old outline is returned. The reference is valid until the path is reset.
    if (!coveragePath_) {
        auto path = std::make_shared<QPainterPath>();
        // Under Qt's default odd-even rule, the overlap of two coverage areas would count as
        // outside.
        path->setFillRule(Qt::WindingFill);
        for (const std::shared_ptr<S57Feature>& feature : coverageFeatures_) {
            const QPainterPath& outline = feature->edgePath(*this, projection);
            if (!outline.isEmpty())
                path->addPath(outline);
        }
        coveragePath_ = std::move(path);
    }
    return *coveragePath_;
}

void S57ChartItems::resetPaths()
{
    // The coverage list and the depth ranges share these same feature objects, so one pass over
    // the draw order clears their outlines too.
    for (const std::shared_ptr<S57Feature>& feature : features_)
        feature->resetEdgePath();
    coveragePath_.reset();
}

bool S57ChartItems::hasPosition(const S57Controller& projection, const NavPoint& position)
{
    if (!isKnown(position))
        return false;
    // The projected point is checked as well, since a known position may still have no known chart
    // point.
    const NavPoint point = projection.positionToPoint(position);
    if (!isKnown(point))
        return false;
    const QPointF at(point.x, point.y);
    // Goes through the features' own cached outlines and stops at the first hit, so the merged
    // coverage path need not be built.
    for (const std::shared_ptr<S57Feature>& feature : coverageFeatures_) {
        const QPainterPath& outline = feature->edgePath(*this, projection);
        if (!outline.isEmpty() && outline.contains(at))
            return true;
    }
    return false;
}

const S57DepthRange* S57ChartItems::s57DepthRangeForPositionOnChart(const S57Controller& projection, const NavPoint& point)
{
    if (!depthRanges_)
        return nullptr;
    // `point` is already a chart point and is used as it is, unlike the position given to
    // hasPosition.
    const QPointF at(point.x, point.y);
    // Ranges run from shallow to deep, so where areas of 5-10 and 10-20 overlap, the answer is
    // 5-10. The pointer returned leads into depthRanges_ and is valid only until the cell is
    // prepared again or destroyed.
    for (const S57DepthRange& range : *depthRanges_) {
        for (const std::shared_ptr<S57Feature>& feature : range.s57Features()) {
            const QPainterPath& outline = feature->edgePath(*this, projection);
            if (!outline.isEmpty() && outline.contains(at))
                return &range;
        }
    }
    return nullptr;
}

} // namespace marlix

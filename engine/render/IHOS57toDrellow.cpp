/*
 * Builds a cell's drawable chart by first making geoshapes filed under their record keys, then the
 * features that refer to them. A class table, flattened into an array, picks the feature type, and
 * small helpers read attribute texts into numbers. Edges are joined to their nodes before features
 * are made; relations are resolved only when the features exist, and the records are released
 * after that. The working maps live inside one conversion, so the only state kept here between
 * calls is the constant kind table.
 */
#include "engine/render/IHOS57toDrellow.h"

#include "engine/data/IHOChart.h"
#include "engine/render/Chart.h"
#include "engine/render/ConnectedGeoshape.h"
#include "engine/render/Depth.h"
#include "engine/render/EdgeGeoshape.h"
#include "engine/render/FaceGeoshape.h"
#include "engine/render/FeatureClasses.h"
#include "engine/render/IsolatedGeoshape.h"
#include "platform/Format.h"
#include "store/runtime/ListSet.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace marlix {

namespace {

using O = ObjectType;
using Kind = IHOS57toDrellow::Kind;

// The rows of the class table hold spans into these arrays, so they need static storage. A class
// moved to another kind must leave its old array.
constexpr O::Case kSymbol[] = {
    O::BCNLAT, O::BCNSPP, O::BOYCAR, O::BOYISD, O::BOYLAT, O::BOYSAW, O::BOYSPP, O::CBLARE, O::CBLOHD, O::CTNARE,
    O::CGUSTA, O::CTRPNT, O::CRANES, O::DAYMAR, O::DMPGRD, O::FSHFAC, O::FSHGRD, O::FOGSIG, O::GATCON, O::HRBFAC,
    O::HULKES, O::ICNARE, O::LNDMRK, O::LIGHTS, O::MIPARE, O::MORFAC, O::OFSPLF, O::PILPNT, O::PILBOP, O::PIPARE,
    O::PIPSOL, O::PONTON, O::PRDARE, O::PYLONS, O::RTPBCN, O::RDOCAL, O::RDOSTA, O::SNDWAV, O::SLCONS, O::SISTAT,
    O::SILTNK, O::SLOTOP, O::SLOGRD, O::SMCFAC, O::TOPMAR, O::UWTROC, O::WEDKLP, O::WRECKS, O::ZZZZZZ, O::YYYYYY};
constexpr O::Case kSymbolDiagnostic[] = {O::TSSLPT};
constexpr O::Case kInfo[] = {O::ADMARE, O::M_NPUB, O::M_NSYS, O::M_QUAL};
constexpr O::Case kLine[] = {O::BRIDGE, O::CBLSUB, O::FERYRT, O::RECTRC};
constexpr O::Case kArea[] = {O::BUISGL, O::RIVERS, O::UNSARE};
constexpr O::Case kTextWithPath[] = {O::BUAARE, O::FAIRWY};
constexpr O::Case kText[] = {O::LNDRGN};
constexpr O::Case kTextLarge[] = {O::SEAARE};
constexpr O::Case kCoastline[] = {O::COALNE};
constexpr O::Case kDepth[] = {O::DEPARE};
constexpr O::Case kContour[] = {O::DEPCNT};
constexpr O::Case kLake[] = {O::LAKARE};
constexpr O::Case kLand[] = {O::LNDARE};
constexpr O::Case kElevation[] = {O::LNDELV};
constexpr O::Case kSeaBed[] = {O::SBDARE};
constexpr O::Case kSounding[] = {O::SOUNDG};
constexpr O::Case kCoverage[] = {O::M_COVR};
constexpr O::Case kNone[] = {O::DRGARE, O::XXXXXX, O::NAVLNE, O::OBSTRN, O::RESARE, O::QQQQQQ};
constexpr O::Case kPlain[] = {
    O::AIRAIR, O::ACHBRT, O::ACHARE, O::BCNCAR, O::BCNISD, O::BCNSAW, O::BERTHS, O::BOYINB, O::CANALS, O::CTSARE,
    O::CAUSWY, O::CHKPNT, O::CONZNE, O::COSARE, O::CONVYR, O::CURENT, O::DAMCON, O::DWRTCL, O::DWRTPT, O::DISMAR,
    O::DOCARE, O::DRYDOC, O::DYKCON, O::FNCLNE, O::FSHZNE, O::FLODOC, O::FORSTC, O::GRIDRN, O::HRBARE, O::ICEARE,
    O::ISTZNE, O::LITFLT, O::LITVES, O::LOKBSN, O::LOGPON, O::MARCUL, O::OSPARE, O::OILBAR, O::PIPOHD, O::PRCARE,
    O::RADLNE, O::RADRNG, O::RADRFL, O::RADSTA, O::RAILWY, O::RAPIDS, O::RCRTCL, O::RCTLPT, O::RSCSTA, O::RETRFL,
    O::ROADWY, O::RUNWAY, O::SPLARE, O::SISTAW, O::SPRING, O::STSLNE, O::SUBTLN, O::SWPARE, O::TESARE, O::TS_PRH,
    O::TS_PNH, O::TS_PAD, O::TS_TIS, O::T_HMON, O::T_NHMN, O::T_TIMS, O::TIDEWY, O::TSELNE, O::TSSBND, O::TSSCRS,
    O::TSSRON, O::TSEZNE, O::TUNNEL, O::TWRTPT, O::VEGATN, O::WATTUR, O::WATFAL, O::TS_FEB, O::M_ACCY, O::M_HOPA,
    O::M_SDAT, O::M_SREL, O::M_VDAT, O::ANNOTA, O::AIRARE, O::ARCSLN, O::CUSZNE, O::EXEZNE, O::FRPARE, O::LOCMAG,
    O::MAGVAR, O::M_CSCL, O::NEWOBJ, O::ASLXIS, O::dnghlt, O::indhlt, O::marfea, O::marnot, O::mnufea, O::unknown};

// Row order does not matter while no class stands in two rows; for one listed twice, the later row
// would win in kinds().
constexpr IHOS57toDrellow::Row kClassTable[] = {
    {Kind::symbol, kSymbol},       {Kind::symbolDiagnostic, kSymbolDiagnostic},
    {Kind::info, kInfo},           {Kind::line, kLine},
    {Kind::area, kArea},           {Kind::textWithPath, kTextWithPath},
    {Kind::text, kText},           {Kind::textLarge, kTextLarge},
    {Kind::coastline, kCoastline}, {Kind::depth, kDepth},
    {Kind::contour, kContour},     {Kind::lake, kLake},
    {Kind::land, kLand},           {Kind::elevation, kElevation},
    {Kind::seaBed, kSeaBed},       {Kind::sounding, kSounding},
    {Kind::coverage, kCoverage},   {Kind::none, kNone},
    {Kind::plain, kPlain},
};

// The table by case, made once.
const std::array<Kind, ObjectType::kCount>& kinds()
{
    // A function-local static is initialised once even when several conversions arrive here
    // together, and is only read afterwards.
    static const std::array<Kind, ObjectType::kCount> byCase = [] {
        std::array<Kind, ObjectType::kCount> made;
        // A class that no row lists keeps this value, so it becomes a plain feature instead of
        // reading an unset entry.
        made.fill(Kind::plain);
        for (const IHOS57toDrellow::Row& row : kClassTable)
            for (const O::Case c : row.cases)
                made[static_cast<std::size_t>(c)] = row.kind;
        return made;
    }();
    return byCase;
}

// The whole text as a C-locale float; 0 when it is not one.
float number(const std::string& text)
{
    float value = 0;
    // "12.5" gives 12.5, while "12.5m", " 12" and "+3" give 0, since from_chars refuses leading
    // blanks and a plus sign and the end check refuses trailing text. A value beyond float's
    // range, such as "1e99", gives 0 too.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

// The attribute as a number; not a number when the record lacks it.
float numberOf(const IHOFeature& record, AttributeType type)
{
    const std::optional<std::string> text = record.value(type);
    // An attribute present with empty text gives 0; only a missing one gives NaN, which must be
    // tested with std::isnan because it equals nothing.
    return text ? number(*text) : std::numeric_limits<float>::quiet_NaN();
}

std::optional<long long> integer(std::string_view text)
{
    long long value = 0;
    if (!parseInt(text, value))
        return std::nullopt;
    return value;
}

// Splits at commas and keeps empty pieces, so a piece's index is its place in the list: "4,,1"
// gives "4", "" and "1", and an empty text gives one empty piece. The pieces are views, so the
// text must outlive them.
std::vector<std::string_view> pieces(std::string_view text)
{
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        result.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            return result;
        start = comma + 1;
    }
}

// SBDARE's natures; none without NATSUR.
std::optional<std::vector<SeaBedFeature::Entry>> natures(const IHOFeature& record)
{
    const std::optional<std::string> natsur = record.value(AttributeType::NATSUR);
    if (!natsur)
        return std::nullopt;
    std::vector<long long> codes;
    for (const std::string_view piece : pieces(*natsur))
        if (const auto code = integer(piece))
            codes.push_back(*code);
    // A quality that is no integer keeps its place as an empty entry, so those after it stay at
    // their index.
    std::vector<std::optional<long long>> qualities;
    if (const std::optional<std::string> natqua = record.value(AttributeType::NATQUA))
        for (const std::string_view piece : pieces(*natqua))
            qualities.push_back(integer(piece));
    std::vector<SeaBedFeature::Entry> result;
    // Code i pairs with quality i. With three codes and two qualities the third nature gets none;
    // a code without a nature is skipped while i still advances, so the next code does not take
    // its quality.
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::optional<SeaBedFeature::Nature> nature = SeaBedFeature::nature(codes[i]);
        if (!nature)
            continue;
        std::optional<SeaBedFeature::Qualify> quality;
        if (i < qualities.size() && qualities[i])
            quality = SeaBedFeature::qualify(*qualities[i]);
        result.emplace_back(*nature, quality);
    }
    // The list may be empty when NATSUR is present without a usable code; makeFeature still makes
    // the feature then.
    return result;
}

// Returns null when the record becomes no feature, which convert skips. Values read from
// attributes are set on the new object before it is handed out as a Feature pointer.
std::shared_ptr<Feature> makeFeature(const std::shared_ptr<const IHOFeature>& record)
{
    const ObjectType type = record->objectType();
    switch (IHOS57toDrellow::kindOf(type)) {
    case Kind::symbol:
        return std::make_shared<SymbolFeature>(record, false);
    case Kind::symbolDiagnostic:
        return std::make_shared<SymbolFeature>(record, true);
    case Kind::info:
        return std::make_shared<InfoFeature>(record, false);
    case Kind::line:
        return std::make_shared<LineFeature>(record, false);
    case Kind::area:
        return std::make_shared<AreaFeature>(record, false);
    case Kind::textWithPath:
    case Kind::text:
    case Kind::textLarge: {
        auto text = std::make_shared<TextFeature>(record, false);
        // These two flags are what tells the three text kinds apart; both are false for
        // Kind::text.
        text->renderPath = IHOS57toDrellow::kindOf(type) == Kind::textWithPath;
        text->largeFont = IHOS57toDrellow::kindOf(type) == Kind::textLarge;
        return text;
    }
    case Kind::coastline:
        return std::make_shared<CoastlineFeature>(record, false);
    case Kind::depth: {
        auto depth = std::make_shared<DepthFeature>(record, false);
        // A missing limit becomes NaN, so it differs from a stated depth of 0.
        depth->minimum = numberOf(*record, AttributeType::DRVAL1);
        depth->maximum = numberOf(*record, AttributeType::DRVAL2);
        return depth;
    }
    case Kind::contour:
        return std::make_shared<ContourFeature>(record, false);
    case Kind::lake:
        return std::make_shared<LakeFeature>(record, false);
    case Kind::land:
        return std::make_shared<LandFeature>(record, false);
    case Kind::elevation: {
        auto elevation = std::make_shared<ElevationFeature>(record, false);
        elevation->elevation = numberOf(*record, AttributeType::ELEVAT);
        return elevation;
    }
    case Kind::seaBed: {
        std::optional<std::vector<SeaBedFeature::Entry>> list = natures(*record);
        if (!list)
            return nullptr;
        auto seaBed = std::make_shared<SeaBedFeature>(record, false);
        seaBed->natures = std::move(*list);
        return seaBed;
    }
    case Kind::sounding:
        return std::make_shared<SoundingFeature>(record, false);
    case Kind::coverage: {
        auto coverage = std::make_shared<CoverageFeature>(record, false);
        const std::optional<std::string> catcov = record->value(AttributeType::CATCOV);
        // An empty optional compares unequal to 2, so a CATCOV that is no integer needs no check
        // of its own.
        coverage->negative = catcov && integer(*catcov) == 2;
        return coverage;
    }
    case Kind::none:
        return nullptr;
    case Kind::plain:
        ListSet::shared().add(QStringLiteral("ObjectTypes handled by default"),
                              QString::fromUtf8(type.caseName().data(), static_cast<qsizetype>(type.caseName().size())));
        return std::make_shared<Feature>(record, false);
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point at a Kind added without a case.
    return nullptr;
}

std::shared_ptr<Geoshape> makeGeoshape(const std::shared_ptr<const IHOVector>& vector, LatLons positions)
{
    // Must come before the moves below, which leave no positions to measure. An edge's box covers
    // only its own positions until its nodes are linked.
    const GeoRect extent = LatLon::boundingRect(positions);
    switch (vector->vectorType().value()) {
    case VectorType::ISOLATED_NODE:
        return std::make_shared<IsolatedGeoshape>(GeoType::point, std::move(positions), extent);
    case VectorType::CONNECTED_NODE:
        return std::make_shared<ConnectedGeoshape>(GeoType::line, std::move(positions), extent);
    case VectorType::EDGE:
        return std::make_shared<EdgeGeoshape>(GeoType::line, std::move(positions), extent);
    case VectorType::FACE:
        return std::make_shared<FaceGeoshape>(GeoType::area, std::move(positions), extent);
    // convert leaves such a record out, so a feature's pointer to it ends as a key not found.
    case VectorType::NOT_SET:
    case VectorType::unknown:
        break;
    }
    return nullptr;
}

} // namespace

std::span<const IHOS57toDrellow::Row> IHOS57toDrellow::classTable()
{
    return kClassTable;
}

// An array lookup without a range check: the value must be below ObjectType::kCount.
IHOS57toDrellow::Kind IHOS57toDrellow::kindOf(ObjectType objectType)
{
    return kinds()[static_cast<std::size_t>(objectType.value())];
}

std::shared_ptr<Chart> IHOS57toDrellow::convert(const IHOChart& chart, std::ostream& out)
{
    // When two records share a key the later replaces the earlier here, though both stay in
    // geoshapes.
    std::unordered_map<std::string, std::shared_ptr<Geoshape>> byKey;
    // Edges wait here under their node's key, since the node's record may come after the edge's.
    // An edge that closes on itself stands under the same key in both maps.
    std::unordered_map<std::string, std::vector<std::shared_ptr<EdgeGeoshape>>> byStart, byEnd;
    std::vector<std::shared_ptr<const Geoshape>> geoshapes;
    geoshapes.reserve(chart.vectors().size());

    // Pass 1: geometries.
    for (const std::shared_ptr<const IHOVector>& vector : chart.vectors()) {
        LatLons positions;
        positions.reserve(vector->latlons().size() + vector->soundings().size());
        for (const IHOLatLon& p : vector->latlons())
            positions.push_back(std::make_shared<const LatLon>(p.latitude(), p.longitude()));
        for (const IHODepth& d : vector->soundings())
            positions.push_back(std::make_shared<const Depth>(d.latitude(), d.longitude(), d.depth()));
        std::shared_ptr<Geoshape> geoshape = makeGeoshape(vector, std::move(positions));
        if (!geoshape)
            continue;
        // The cast shares ownership of the same object, so nodes set later through the maps show
        // in the finished chart too.
        if (auto edge = std::dynamic_pointer_cast<EdgeGeoshape>(geoshape)) {
            const auto& vrpts = vector->vrpts();
            if (!vrpts.empty())
                byStart[vrpts[0].key].push_back(edge);
            if (vrpts.size() > 1)
                byEnd[vrpts[1].key].push_back(edge);
        }
        byKey[vector->key()] = geoshape;
        geoshapes.push_back(std::move(geoshape));
    }

    // Passes 2 and 3: nodes of the edges, and the edges' extents over them.
    auto linkNodes = [&](const auto& edgesByNode, bool start) {
        for (const auto& [key, edges] : edgesByNode) {
            const auto found = byKey.find(key);
            if (found == byKey.end())
                continue;
            // A key that names something other than a connected node, such as another edge, leaves
            // that end unset without a message.
            const auto node = std::dynamic_pointer_cast<const ConnectedGeoshape>(found->second);
            if (!node)
                continue;
            for (const std::shared_ptr<EdgeGeoshape>& edge : edges) {
                if (start)
                    edge->setStartingWith(node);
                else
                    edge->setEndingWith(node);
                // The box is computed afresh, not united with the old one, so the (0, 0, 0, 0) of
                // an edge without own positions does not stay in it. Own longitudes 10.25 to 10.5
                // with a start node at 10 and an end node at 11 give x 10.25, width 0.25, then x
                // 10, width 0.5, then width 1.
                edge->setExtent(LatLon::boundingRect(edge->allLatlons()));
            }
        }
    };
    linkNodes(byStart, true);
    linkNodes(byEnd, false);

    // Pass 4: features.
    std::vector<std::shared_ptr<Feature>> features;
    features.reserve(chart.features().size());
    for (const std::shared_ptr<const IHOFeature>& record : chart.features()) {
        std::shared_ptr<Feature> feature = makeFeature(record);
        if (!feature)
            continue;
        std::vector<ToGeoshape> references;
        references.reserve(record->fspts().size());
        for (const IHOFSPT& pointer : record->fspts()) {
            const auto found = byKey.find(pointer.key);
            // The feature is still made, with its remaining references or none at all.
            if (found == byKey.end()) {
                out << "Key [" << pointer.key << "] Not Found\n";
                continue;
            }
            references.push_back({found->second, pointer.ornt == 2});
        }
        feature->setToGeoshapes(std::move(references));
        features.push_back(std::move(feature));
    }

    // Pass 5: relations.
    Feature::ByIdentifier byIdentifier;
    // Filing is finished before any linking, so a relation can reach a record that comes later. A
    // feature whose identifier is taken over stays in the chart and is still linked itself.
    for (const std::shared_ptr<Feature>& feature : features)
        byIdentifier[feature->ihoFeature()->objectIdentifier()] = feature;
    for (const std::shared_ptr<Feature>& feature : features)
        feature->linkRelations(byIdentifier);
    // A separate loop, so no feature has given up its record while relations are still being
    // resolved.
    for (const std::shared_ptr<Feature>& feature : features)
        feature->releaseIsoRecord();

    // The maps end with this call; the geoshapes live on through the chart's list and the
    // features' references.
    return std::make_shared<Chart>(chart.key(), chart.scale(), std::move(features), std::move(geoshapes));
}

} // namespace marlix

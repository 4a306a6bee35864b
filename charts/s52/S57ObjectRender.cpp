/*
 * Draws the features of a chart cell with a QPainter, through routines of its own for depths,
 * land, soundings and the like, or by handing library instructions to S52Render. drawObject picks
 * the way by object class; the texts made here go to a sink, not to the painter. Outlines, spans,
 * sounding points and reach are kept on the feature, and the prepare methods fill them ahead of
 * drawing. Colours are copies from the interpreter's current table, so setColors has to follow a
 * change of table. Outlines and positions need a projection set first. The overloads taking a
 * scale draw the overview.
 */
#include "charts/s52/S57ObjectRender.h"

#include "core/NoPosition.h"
#include "core/OldSettings.h"
#include "core/S57Controller.h"
#include "core/UnitsModel.h"
#include "charts/s52/S52Lupt.h"
#include "charts/s52/S52Model.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57ChartsModel.h"
#include "charts/s57/S57Depth.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Object.h"
#include "charts/s57/S57ObjectRenderParameter.h"
#include "charts/s57/S57ObjectsModel.h"
#include "charts/s57/S57Text.h"
#include "charts/s57/S57TextModel.h"
#include "charts/s57/S57Vector.h"
#include "platform/Fonts.h"
#include "platform/Format.h"
#include "platform/PathCut.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace marlix {

namespace {

// Isolated node (record name of a vector record).
constexpr std::int32_t kIsolatedNode = 110;
// Metres to nautical miles, for the anchor berth's RADIUS.
constexpr double kNauticalMilesPerMeter = 0.0005396;
// Half the side of a box that holds any sounding text (at most six characters of 11 points).
constexpr double kSoundingReach = 60.0;
// Coverage category "no coverage available".
constexpr int kNoCoverage = 2;
// LIGHTS: its sectors reach further the larger the scale.
constexpr unsigned kLight = 75;
// What a mark's name can gain (its light's colour, character and period) and an elevation text
// is long, in characters.
constexpr qsizetype kTextDecoration = 48;
// How far an anti-aliased fill or stroke reaches past its outline (two device pixels, for as
// small a chart point as a display has), and Qt's miter joins in pen widths.
constexpr double kFringeReach = 4.0;
// Tied to the miter limit set in stroke(): a larger limit there would let joins stick out past the
// reach measured with this value.
constexpr double kMiterReach = 10.0;

// The bounding box of what was added, empty before anything was.
struct Extent {
    // Chart y grows upwards, so bottom holds the smaller y. The four edges carry no meaning while
    // empty is true.
    double left = 0;
    double bottom = 0;
    double right = 0;
    double top = 0;
    bool empty = true;

    // Widens the box to take in another, whose corners must come in order (x0 <= x1, y0 <= y1),
    // because the first one is taken over as it stands. A box with a NaN or infinite edge is
    // dropped whole, so that one bad coordinate cannot stretch or spoil the result.
    void add(double x0, double y0, double x1, double y1)
    {
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
            return;
        if (empty) {
            left = x0, bottom = y0, right = x1, top = y1;
            empty = false;
            return;
        }
        left = std::min(left, x0), bottom = std::min(bottom, y0);
        right = std::max(right, x1), top = std::max(top, y1);
    }
    // QRectF calls its smaller y the top; in upward chart coordinates that is the lower edge, so
    // rect.top() is passed as the bottom.
    void add(const QRectF& rect) { add(rect.left(), rect.top(), rect.right(), rect.bottom()); }
    void add(const NavPoint& point) { add(point.x, point.y, point.x, point.y); }
};

// Field `index` (from 0) of an instruction's comma-separated arguments, as drawTextX splits them.
std::string_view argument(std::string_view arguments, int index)
{
    // Each round drops one field and its comma: index 1 of "a,b,c" leaves "b,c", which the return
    // cuts to "b". Running out of commas gives an empty view. A comma inside quotes separates like
    // any other.
    for (; index > 0; --index) {
        const std::size_t comma = arguments.find(',');
        if (comma == std::string_view::npos)
            return {};
        arguments.remove_prefix(comma + 1);
    }
    return arguments.substr(0, arguments.find(','));
}

// The number after `tag` ("S:", "X:", "Y:") in `text`; empty when the tag is missing or not
// followed by a number.
std::optional<double> taggedNumber(std::string_view text, std::string_view tag, bool integer)
{
    const size_t at = text.find(tag);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = text.substr(at + tag.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    size_t end = 0;
    if (end < rest.size() && (rest[end] == '-' || rest[end] == '+'))
        ++end;
    // An integer ends at a decimal point, so "S:1.5" yields "1", while a real also takes points
    // and an exponent letter: "X:-12.5" yields "-12.5".
    while (end < rest.size()
           && ((rest[end] >= '0' && rest[end] <= '9') || (!integer && (rest[end] == '.' || rest[end] == 'e'
                                                                       || rest[end] == 'E'))))
        ++end;
    std::string_view number = rest.substr(0, end);
    // Only a plus is taken off; a minus stays with the digits, so "+7" is parsed as "7" and "-7"
    // as it is.
    if (!number.empty() && number.front() == '+')
        number.remove_prefix(1);
    if (integer) {
        long long value = 0;
        if (!parseInt(number, value))
            return std::nullopt;
        return static_cast<double>(value);
    }
    double value = 0;
    // An infinite or NaN result counts as no number, which keeps it out of the text positions
    // computed from it.
    if (!parseDouble(number, value) || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

S57ObjectRender::S57ObjectRender() : s52Render_(std::make_unique<S52Render>())
{
    configureInterpreter();
}

S57ObjectRender::S57ObjectRender(S52Model& library) : s52Render_(std::make_unique<S52Render>(library))
{
    configureInterpreter();
}

S57ObjectRender::~S57ObjectRender() = default;

// Gives both constructors the same starting state. An empty function makes most of these setters
// install their default, so the members can later be called without a test; the outline source is
// the exception, staying empty to mean the feature's own outline. The colour table comes first
// because setColors, at the end, reads from it.
void S57ObjectRender::configureInterpreter()
{
    s52Render_->setColorTable(S52Render::day);
    setDisplayScaleSource({});
    setTextSink({});
    setDepthUnitSource({});
    setVocabulary({});
    setOverviewNeedsToDraw({});
    setOutlineSource({});
    setColors();
}

// Makes this renderer draw like another one. Colours are copied as they stand, not looked up
// again, which fits because the interpreter's settings are taken over as well. This object's own
// textSink_ and chartView_ are not touched, so they have to be set separately. The projection is
// shared as a bare pointer.
void S57ObjectRender::takeSettingsFrom(const S57ObjectRender& other)
{
    s52Render_->takeSettingsFrom(*other.s52Render_);
    s57Controller_ = other.s57Controller_;
    coverageColor_ = other.coverageColor_;
    landColor_ = other.landColor_;
    coastLineColor_ = other.coastLineColor_;
    lakeColor_ = other.lakeColor_;
    radiusColor_ = other.radiusColor_;
    coastFillColor_ = other.coastFillColor_;
    shallowFillColor_ = other.shallowFillColor_;
    contourLineColor_ = other.contourLineColor_;
    soundingColor_ = other.soundingColor_;
    showDepthContours_ = other.showDepthContours_;
    showSoundings_ = other.showSoundings_;
    showSurface_ = other.showSurface_;
    showRecommendedRoutes_ = other.showRecommendedRoutes_;
    showCautionAreas_ = other.showCautionAreas_;
    showRestrictedAreas_ = other.showRestrictedAreas_;
    showAtAllScales_ = other.showAtAllScales_;
    largeText_ = other.largeText_;
    depthUnitSource_ = other.depthUnitSource_;
    vocabulary_ = other.vocabulary_;
    overviewNeedsToDraw_ = other.overviewNeedsToDraw_;
    outlineSource_ = other.outlineSource_;
    leftOutObjectClass_ = other.leftOutObjectClass_;
}

// Runs both halves of the preparation in one go. The result of prepareFeature, which tells whether
// the second half has anything to do, can be ignored because prepareShared repeats the test.
void S57ObjectRender::prepareObject(const S57ObjectRenderParameter& parameter)
{
    prepareFeature(parameter);
    prepareShared(parameter);
}

// Gives the projected points of a sounding feature, or null when the feature does not rest on
// exactly one isolated node with depths. drawSounding applies the same conditions, so what is
// prepared or measured here is what gets drawn there.
std::shared_ptr<const S57Feature::DepthPoints> S57ObjectRender::soundingPoints(const S57ChartItems& cell,
                                                                               S57Feature& feature) const
{
    const std::vector<S57FeatureSpatial>& spatials = feature.s57FeatureSpatials();
    if (!s57Controller_ || spatials.size() != 1 || spatials.front().recordName() != kIsolatedNode)
        return nullptr;
    const S57Vector* node = cell.s57VectorAt(spatials.front().key());
    if (!node || !node->hasDepth())
        return nullptr;
    return feature.depthPoints(node->s57Depths(), *s57Controller_);
}

// Works out a box around everything the feature may draw: its outline or points grown by a margin,
// joined with a box for its texts. The result stays unbounded when no box can be given. It needs a
// projection, which drawnReach checks before calling.
S57Feature::DrawnReach S57ObjectRender::measureReach(const S57ChartItems& cell, S57Feature& feature) const
{
    S57Feature::DrawnReach reach;
    const unsigned code = feature.objectCode();
    // A berth's circle grows with its radius, and an annotation moves by offsets of its own.
    if (code == anchorBerth || code == annotation)
        return reach;

    // Outlines, patterns, soundings and symbols: around the outline or points, and the anchor
    // every symbol and text of the feature stands on (where drawing puts them without one).
    Extent drawn;
    // Only lines and areas have an outline to measure; a point feature is covered by its anchor
    // below.
    if (feature.geometry() == S57Feature::area || feature.geometry() == S57Feature::line) {
        const QPainterPath& outline = feature.edgePath(cell, *s57Controller_);
        if (!outline.isEmpty())
            drawn.add(outline.boundingRect());
    }
    if (code == sounding)
        if (const std::shared_ptr<const S57Feature::DepthPoints> points = soundingPoints(cell, feature))
            for (const NavPoint& point : points->points)
                drawn.add(point);
    // Without an anchor a feature's symbols and texts are put at the unknown point, which no view
    // shows: only a known anchor widens the reach (the unknown one would stretch it across the
    // world, and the feature would be walked on every strip of a pan).
    const std::optional<NavPoint> anchor = feature.anchorPoint(*s57Controller_);
    if (anchor && isKnown(*anchor))
        drawn.add(*anchor);
    if (drawn.empty)
        return reach;

    // One margin serves all sides, so it is the largest of the three: the reach of a symbol, of a
    // sounding text, and of the widest pen's miter joins with their fringe.
    double margin = std::max({s52Render_->symbolReach(), kSoundingReach,
                              kMiterReach * double(S52Item::maxPenWidth) + kFringeReach});
    bool texts = code == landArea || code == lake;
    bool light = code == kLight;
    // The offsets start at 0, so the range always includes a text standing right on the anchor, as
    // names drawn without a text instruction do.
    double dxLow = 0;
    double dxHigh = 0;
    double dyLow = 0;
    double dyHigh = 0;
    if (const std::shared_ptr<const S52Lupt>& lupt = feature.s52Lupt()) {
        for (const std::string& instruction : lupt->inst()) {
            // The second substr of the CS test runs only once the three-character prefix has
            // matched; its start is then within the text, where a start past the end would throw.
            const std::string_view text(instruction);
            if (text.substr(0, 3) == "CS(" && text.substr(3, 6) == "LIGHTS") {
                light = true;
            } else if (text.substr(0, 3) == "TE(") {
                texts = true;
            } else if (text.substr(0, 3) == "TX(") {
                texts = true;
                // Fields 5 and 6, counted from 0 after "TX(", hold the offsets in steps of 20
                // units: a 2 in field 5 moves the text by 40. Several instructions widen the range
                // from the lowest to the highest offset.
                const double dx = 20.0 * S57FeatureAttribute::intOf(argument(text.substr(3), 5));
                const double dy = 20.0 * S57FeatureAttribute::intOf(argument(text.substr(3), 6));
                dxLow = std::min(dxLow, dx), dxHigh = std::max(dxHigh, dx);
                dyLow = std::min(dyLow, dy), dyHigh = std::max(dyHigh, dy);
            }
        }
    }
    if (light) {
        // Sector limits and arc, 100 units at 1:15,000 from the light, with a pen of 4, drawn
        // whether or not the sectors are shown now.
        const int scale = displayScale();
        // The sector reach grows as the scale number falls: 1:15,000 gives 100 + 40 + 4 = 144
        // units, 1:7,500 gives 200 + 40 + 4 = 244. The test for a positive scale also keeps the
        // division from meeting zero.
        if (scale > 0 && scale <= S52Render::kSectorScaleLimit)
            margin = std::max(margin, 100.0 * 15000.0 / scale + kMiterReach * 4.0 + kFringeReach);
    }
    const QRectF grown(QPointF(drawn.left - margin, drawn.bottom - margin), QPointF(drawn.right + margin, drawn.top + margin));
    Extent all;
    all.add(grown);

    // Texts: from the anchor, moved by the offsets of the text instructions, as wide as the
    // longest text the feature can make.
    qsizetype characters = -1;
    // The count stays at -1 when the feature makes no text, which is told apart from a text of
    // length 0. Seabed and turbulence texts are built by the same methods that draw them, so their
    // length is exact; for names it is an upper estimate.
    if (const std::shared_ptr<S57Object>& object = feature.s57Object()) {
        if (code == seabedArea)
            characters = seabedText(*object).size();
        else if (code == waterTurbulence)
            characters = turbulenceText(*object).size();
        else if (texts)
            // UTF-8 bytes: never fewer than the UTF-16 units the text is measured in.
            characters = kTextDecoration + static_cast<qsizetype>(object->name().size() + object->information().size());
    }
    if (characters >= 0 && anchor && isKnown(*anchor)) {
        const QRectF box = S57TextModel::boxBound(characters);
        // The low offsets go with the box's lower edges and the high ones with its upper edges, so
        // the sum covers the text at every offset in between.
        all.add(anchor->x + dxLow + box.left(), anchor->y + dyLow + box.top(), anchor->x + dxHigh + box.right(),
                anchor->y + dyHigh + box.bottom());
    }
    reach.bounded = !all.empty;
    reach.left = all.left;
    reach.bottom = all.bottom;
    reach.right = all.right;
    reach.top = all.top;
    return reach;
}

// Returns the kept box of what the feature draws, measuring it at the first ask for each
// projection generation. No box is given without a projection, or while an outline source is set,
// because the measurement uses the feature's own outline and not the one that source supplies.
std::optional<QRectF> S57ObjectRender::drawnReach(const S57ObjectRenderParameter& parameter) const
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    const std::shared_ptr<S57ChartItems>& cell = parameter.s57ChartItems();
    if (!feature || !cell || !s57Controller_ || outlineSource_)
        return std::nullopt;
    const std::uint64_t generation = s57Controller_->generation();
    std::optional<S57Feature::DrawnReach> kept = feature->drawnReach(generation);
    // An unbounded result is stored too, so a feature that cannot be measured is not tried again
    // within the same generation.
    if (!kept) {
        kept = measureReach(*cell, *feature);
        feature->setDrawnReach(generation, *kept);
    }
    const S57Feature::DrawnReach& reach = *kept;
    if (!reach.bounded)
        return std::nullopt;
    return QRectF(QPointF(reach.left, reach.bottom), QPointF(reach.right, reach.top));
}

// Fills what the feature keeps for itself, so the calls below matter for their side effect and
// their results are dropped. Returns true when the object has both sector limits, which is the
// case in which prepareShared has a colour to look up.
bool S57ObjectRender::prepareFeature(const S57ObjectRenderParameter& parameter) const
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    const std::shared_ptr<S57ChartItems>& cell = parameter.s57ChartItems();
    if (!feature || !cell || !s57Controller_)
        return false;
    feature->anchorPoint(*s57Controller_);
    // The outline is kept with its bounds worked out (S57Feature::edgePath): the drawing threads
    // only read them.
    if (!outlineSource_)
        feature->edgeSpans(*cell, *s57Controller_);
    if (feature->objectCode() == sounding)
        soundingPoints(*cell, *feature);
    const std::shared_ptr<S57Object>& object = feature->s57Object();
    return object && object->sector1() && object->sector2();
}

void S57ObjectRender::prepareShared(const S57ObjectRenderParameter& parameter)
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!feature || !parameter.s57ChartItems() || !s57Controller_)
        return;
    // A light's sectors take the colour of its child when it has none, kept on the light at the
    // first ask.
    const std::shared_ptr<S57Object>& object = feature->s57Object();
    // The same test as the return value of prepareFeature; the two must change together, or a
    // light could be skipped by a caller that relies on that value.
    if (object && object->sector1() && object->sector2())
        s52Render_->colorForS57Object(*object);
}

void S57ObjectRender::setHitPathSink(S52Render::HitPathSink sink)
{
    s52Render_->setHitPathSink(std::move(sink));
}

// Stores the pointer without owning it, here and in the interpreter, so the projection must
// outlive its use by this object. Both have to get the same one, since a feature may be drawn
// partly by each, as an anchor berth is.
void S57ObjectRender::setS57Controller(const S57Controller* projection)
{
    s57Controller_ = projection;
    s52Render_->setS57Controller(projection);
}

void S57ObjectRender::setView(const S52Render::View* view)
{
    chartView_ = view;
    s52Render_->setView(view);
}

// The default asks the charts model at each call, so a later change of scale is seen without
// setting the source again.
void S57ObjectRender::setDisplayScaleSource(S52Render::DisplayScaleSource source)
{
    if (!source)
        source = [] { return S57ChartsModel::s57Charts()->scale(); };
    s52Render_->setDisplayScaleSource(std::move(source));
}

void S57ObjectRender::setTextSink(S52Render::TextSink sink)
{
    if (!sink)
        sink = [](const S52Render::Text& text) {
            S57TextModel::s57Text()->add(
                S57Text::s57TextWithString(text.string, text.filledFrame, text.largeText, text.italic, text.point));
        };
    // Copied first and moved afterwards: in the other order this member would be left with a
    // function already emptied.
    textSink_ = sink;
    s52Render_->setTextSink(std::move(sink));
}

void S57ObjectRender::setDepthUnitSource(std::function<unsigned()> source)
{
    if (!source)
        source = [] { return UnitsModel::units()->waterDepthUnits(); };
    depthUnitSource_ = std::move(source);
}

// Each missing function is replaced separately, so a caller may supply just one of the three.
// After this all of them can be called, which seabedText and turbulenceText count on.
void S57ObjectRender::setVocabulary(Vocabulary vocabulary)
{
    if (!vocabulary.natureOfSurface)
        vocabulary.natureOfSurface = [](const std::vector<int>& codes) {
            return S57ObjectsModel::s57Objects().natureOfSurface(codes);
        };
    if (!vocabulary.natureOfSurfaceQualifying)
        vocabulary.natureOfSurfaceQualifying = [](const std::vector<int>& codes) {
            return S57ObjectsModel::s57Objects().natureOfSurfaceQualifying(codes);
        };
    if (!vocabulary.turbulence)
        vocabulary.turbulence = [](const std::vector<int>& codes) {
            return S57ObjectsModel::s57Objects().turbulence(codes);
        };
    vocabulary_ = std::move(vocabulary);
}

// Without a test everything counts as needing to be drawn; overviewNeedsDrawing calls the function
// without checking that it is set.
void S57ObjectRender::setOverviewNeedsToDraw(std::function<bool(const QRectF&)> test)
{
    if (!test)
        test = [](const QRectF&) { return true; };
    overviewNeedsToDraw_ = std::move(test);
}

void S57ObjectRender::setOutlineSource(S52Render::OutlineSource source)
{
    // A copy for the routines here, made before the original is moved to the interpreter. Both
    // must use the same outlines, or own drawing and library instructions would disagree about a
    // feature's shape.
    outlineSource_ = source;
    s52Render_->setOutlineSource(std::move(source));
}

// The single place that decides which outline is drawn: a source, when set, replaces the feature's
// own outline entirely. Code that uses data tied to the feature's outline, as keptSpans and
// drawnReach do, therefore has to check for a source as well.
QPainterPath S57ObjectRender::keptOutline(const S57ObjectRenderParameter& parameter) const
{
    if (outlineSource_)
        return outlineSource_(parameter);
    const std::shared_ptr<S57ChartItems>& cell = parameter.s57ChartItems();
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!cell || !feature || !s57Controller_)
        return {};
    return feature->edgePath(*cell, *s57Controller_);
}

void S57ObjectRender::loadSettings()
{
    setShowElevations(OldSettings::showElevations());
    setShowCautionAreas(OldSettings::showCautionAreas());
    setShowRestrictedAreas(OldSettings::showRestrictedAreas());
    setShowDepthContours(OldSettings::showDepthContours());
    setShowSectors(OldSettings::showLightSectors());
    setShowMarkNames(OldSettings::showMarkNames());
    setShowPlaceNames(OldSettings::showPlaceNames());
    setShowSoundings(OldSettings::showSoundings());
    setShowRecommendedRoutes(OldSettings::showRecommendedRoutes());
    setShowSurface(OldSettings::showSurface());
}

void S57ObjectRender::setLowLight(int flag)
{
    // Zero selects table 1 and any other flag table 3, so values such as 5 or -1 count as a plain
    // yes.
    s52Render_->setColorTable(2 * (flag ? 1 : 0) + 1);
    // The colours held here are copies; looked up before the switch they would still be those of
    // the old table.
    setColors();
    S57TextModel::s57Text()->setLowLight(flag != 0);
}

void S57ObjectRender::setColors()
{
    // A token the table does not know gives an invalid colour, at which fill() and stroke() fall
    // back to the painter's own brush or pen colour.
    const auto colour = [this](const char* token) {
        const std::shared_ptr<const S52Ccie> entry = s52Render_->s52CcieForToken(QString::fromLatin1(token));
        return entry ? entry->color() : QColor();
    };
    coverageColor_ = colour("DEPDW");
    landColor_ = colour("LANDA");
    coastLineColor_ = colour("CSTLN");
    lakeColor_ = colour("DEPVS");
    radiusColor_ = colour("CHGRN");
    coastFillColor_ = colour("DEPIT");
    shallowFillColor_ = colour("DEPVS");
    contourLineColor_ = colour("DEPCN");
    // Soundings deeper than the safety depth: the library's grey sounding colour.
    soundingColor_ = colour("SNDG1");
}

// ---- helpers ----

void S57ObjectRender::addText(const QString& text, const QPointF& point, bool framed, bool large, bool italic)
{
    // Empty texts stop here, so callers can pass a label without checking whether anything came
    // out of it.
    if (text.isEmpty() || !textSink_)
        return;
    S52Render::Text item;
    item.string = text;
    item.point = point;
    item.filledFrame = framed;
    item.largeText = large;
    item.italic = italic;
    textSink_(item);
}

// Without a view nothing needs drawing: the routines that ask this then draw no outline and no
// sounding.
bool S57ObjectRender::needsToDrawS57ChartRect(const QRectF& rect, const S57ObjectRenderParameter& parameter) const
{
    return chartView_ && chartView_->needsToDrawS57ChartRect(rect, parameter);
}

// The empty test comes first because an empty path has no meaningful bounds to ask the view about.
bool S57ObjectRender::pathNeedsDrawing(const QPainterPath& path, const S57ObjectRenderParameter& parameter) const
{
    return !path.isEmpty() && needsToDrawS57ChartRect(path.boundingRect(), parameter);
}

bool S57ObjectRender::overviewNeedsDrawing(const QPainterPath& path) const
{
    return !path.isEmpty() && overviewNeedsToDraw_(path.boundingRect());
}

// Device pixels a cut outline reaches beyond the painter's clip: the anti-aliasing fringe.
constexpr double kCutFringe = 2.0;

// Gives the spans that go with the feature's outline, for cutting it faster, or null when they
// would not fit the path being drawn. They describe the outline in its place on the chart, so a
// path moved to the cell's origin or supplied by an outline source must do without them.
std::shared_ptr<const PathCut::Spans> S57ObjectRender::keptSpans(const S57ObjectRenderParameter& parameter,
                                                                  bool atOrigin) const
{
    const std::shared_ptr<S57ChartItems>& cell = parameter.s57ChartItems();
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (atOrigin || outlineSource_ || !s57Controller_ || !cell || !feature)
        return nullptr;
    return feature->edgeSpans(*cell, *s57Controller_);
}

// Fills with the colour, or with the painter's current brush when the colour is invalid. The spans
// are used only when outlines are cut, and must then belong to this very path.
void S57ObjectRender::fill(QPainter& painter, const QPainterPath& path, const QColor& color,
                           const PathCut::Spans* spans) const
{
    const QBrush brush = color.isValid() ? QBrush(color) : painter.brush();
    if (s52Render_->cutOutlines())
        PathCut::fill(painter, path, brush, kCutFringe, spans);
    else
        painter.fillPath(path, brush);
}

void S57ObjectRender::stroke(QPainter& painter, const QPainterPath& path, const QColor& color, qreal width,
                             const PathCut::Spans* spans) const
{
    QPen pen(color.isValid() ? color : painter.pen().color(), width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    // The cut has to leave room for joins whose point lies outside the clip but whose tip reaches
    // in. With a width of 1 and 2 pixels per unit the margin is 2 + 10 * 1 * 2 = 22 pixels;
    // thinner pens are counted as 1 wide.
    if (s52Render_->cutOutlines()) {
        // Miter joins reach the limit (10) times the pen width from their point.
        PathCut::strokeBounded(painter, path, pen,
                               kCutFringe + 10.0 * std::max<qreal>(width, 1.0) * PathCut::pixelsPerUnit(painter),
                               PathCut::kThinPixels, spans);
        return;
    }
    painter.strokePath(path, pen);
}

// The corner with the smallest x and y of the cell's coverage, which becomes (0, 0) when drawing
// at the origin. When there is no cell, projection or coverage the result is (0, 0), so nothing is
// moved.
QPointF S57ObjectRender::cellOrigin(const S57ObjectRenderParameter& parameter) const
{
    const std::shared_ptr<S57ChartItems>& cell = parameter.s57ChartItems();
    if (!cell || !s57Controller_)
        return {};
    const QPainterPath& coverage = cell->coveragePath(*s57Controller_);
    if (coverage.isEmpty())
        return {};
    return coverage.boundingRect().topLeft();
}

QPainterPath S57ObjectRender::renderEdgePathForParameter(const S57ObjectRenderParameter& parameter, bool atOrigin) const
{
    // QPainterPath shares its data: this copy is the renderer's own once it is changed.
    QPainterPath copy = keptOutline(parameter);
    // With the winding rule, parts of an outline that overlap in the same direction stay filled,
    // where Qt's default odd-even rule would leave a gap.
    copy.setFillRule(Qt::WindingFill);
    if (atOrigin)
        copy.translate(-cellOrigin(parameter));
    return copy;
}

// The overview's form: it takes the outline the feature keeps for this scale and does not consult
// the outline source. Shifting and fill rule match the form above, so both kinds of path line up
// at the origin.
QPainterPath S57ObjectRender::renderEdgePathForParameter(const S57ObjectRenderParameter& parameter, float scale,
                                                         bool atOrigin) const
{
    const std::shared_ptr<S57ChartItems>& cell = parameter.s57ChartItems();
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!cell || !feature || !s57Controller_)
        return {};
    QPainterPath copy = feature->scaledEdgePath(*cell, *s57Controller_, scale);
    copy.setFillRule(Qt::WindingFill);
    if (atOrigin)
        copy.translate(-cellOrigin(parameter));
    return copy;
}

// Moves a point by the same offset as the outlines: with the cell's origin at (100, 50), the point
// (130, 90) becomes (30, 40). Points and paths of one drawing must use the same atOrigin value to
// stay together.
NavPoint S57ObjectRender::renderPointForParameter(const S57ObjectRenderParameter& parameter, const NavPoint& point,
                                                  bool atOrigin) const
{
    if (!atOrigin)
        return point;
    const QPointF origin = cellOrigin(parameter);
    return NavPoint{point.x - origin.x(), point.y - origin.y()};
}

// Answers from the anchor point kept on the feature, unlike positionOnChartForFeature, which
// projects the coordinate afresh. Both report the unknown position when they have nothing to go
// by, so the result has to be tested with isKnown.
NavPoint S57ObjectRender::keptPositionOnChartForFeature(const S57ObjectRenderParameter& parameter) const
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!feature || !s57Controller_)
        return noPosition<NavPoint>();
    return feature->anchorPoint(*s57Controller_).value_or(noPosition<NavPoint>());
}

NavPoint S57ObjectRender::positionOnChartForFeature(const S57ObjectRenderParameter& parameter) const
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!feature || !s57Controller_ || !feature->s57Coordinate())
        return noPosition<NavPoint>();
    const S57Coordinate& anchor = *feature->s57Coordinate();
    // The projection takes longitude as x and latitude as y; swapped, the feature would land
    // elsewhere on the chart.
    return s57Controller_->positionToPoint(NavPoint{anchor.longitude(), anchor.latitude()});
}

// ---- dispatch ----

void S57ObjectRender::drawObject(QPainter& painter, S57ObjectRenderParameter& parameter, bool atOrigin)
{
    // A copy of the pointer, not a reference, so the feature stays alive for the whole call even
    // though the parameter is changed further down.
    const std::shared_ptr<S57Feature> feature = parameter.s57Feature();
    // Class 0 means that nothing is left out.
    if (!feature || (leftOutObjectClass_ != 0 && feature->objectCode() == leftOutObjectClass_))
        return;
    // Cases that return are drawn wholly by the routine named, and their library instructions are
    // not run. The anchor berth breaks out instead: its circle is drawn first and the instructions
    // then go on top of it.
    switch (feature->objectCode()) {
    case depthArea: drawDepth(painter, parameter, atOrigin); return;
    case depthContour: drawDepthContour(painter, parameter, atOrigin); return;
    case lake: drawLake(painter, parameter, atOrigin); return;
    case landArea: drawLandArea(painter, parameter, atOrigin); return;
    case seabedArea: drawSeaBed(painter, parameter, atOrigin); return;
    case sounding: drawSounding(painter, parameter, atOrigin); return;
    case waterTurbulence: drawTurbulence(painter, parameter, atOrigin); return;
    case coverage: drawCoverage(painter, parameter, atOrigin); return;
    case annotation: drawAnnotation(painter, parameter, atOrigin); return;
    case anchorBerth: drawRadius(painter, parameter, atOrigin); break;
    default: break;
    }
    const std::shared_ptr<const S52Lupt>& lupt = feature->s52Lupt();
    if (!lupt)
        return;
    for (const std::string& instruction : lupt->inst()) {
        // The interpreter finds the current instruction in the parameter, so it is set before each
        // call. After the loop the parameter still holds the last one.
        parameter.setInstString(instruction);
        s52Render_->processInstruction(painter, parameter, atOrigin);
    }
}

// ---- own routines ----

void S57ObjectRender::drawCoverage(QPainter& painter, const S57ObjectRenderParameter& parameter, bool atOrigin)
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!feature || feature->geometry() != S57Feature::area || !feature->s57Object())
        return;
    // Areas marked as having no coverage stay unpainted, leaving whatever lies beneath them
    // visible.
    if (feature->s57Object()->coverage() == kNoCoverage)
        return;
    const QPainterPath path = renderEdgePathForParameter(parameter, atOrigin);
    // The temporary shared_ptr lives until the fill has returned, so the bare pointer taken from
    // it stays valid throughout the call.
    if (pathNeedsDrawing(path, parameter))
        fill(painter, path, coverageColor_, keptSpans(parameter, atOrigin).get());
}

void S57ObjectRender::drawLandArea(QPainter& painter, const S57ObjectRenderParameter& parameter, bool atOrigin)
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!feature)
        return;
    const std::shared_ptr<S57Object>& object = feature->s57Object();
    switch (feature->geometry()) {
    case S57Feature::point:
        if (object) {
            // The smaller of the two limits decides, so the place shows only while the display's
            // scale number exceeds neither its own scale nor the general limit.
            const int minimumScale = std::min(object->scale(), kLandPointScaleLimit);
            if (minimumScale >= displayScale())
                s52Render_->drawLandArea(painter, parameter);
        }
        return;
    case S57Feature::line: {
        const QPainterPath path = renderEdgePathForParameter(parameter, atOrigin);
        if (pathNeedsDrawing(path, parameter))
            stroke(painter, path, coastLineColor_, 1.0, keptSpans(parameter, atOrigin).get());
        return;
    }
    case S57Feature::area: {
        const QPainterPath path = renderEdgePathForParameter(parameter, atOrigin);
        // The fill and the hit path depend on the area being in the part redrawn, but the name
        // below is asked for regardless.
        if (object && pathNeedsDrawing(path, parameter)) {
            s52Render_->keepHitPath(*object, path);
            fill(painter, path, landColor_, keptSpans(parameter, atOrigin).get());
        }
        s52Render_->drawObjectName(parameter);
        return;
    }
    default:
        return;
    }
}

void S57ObjectRender::drawLake(QPainter& painter, const S57ObjectRenderParameter& parameter, bool atOrigin)
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!feature || feature->geometry() != S57Feature::area)
        return;
    const QPainterPath path = renderEdgePathForParameter(parameter, atOrigin);
    // An empty outline ends the routine before the name and elevation, whereas an outline merely
    // out of view only skips the fill.
    if (path.isEmpty())
        return;
    const std::shared_ptr<S57Object>& object = feature->s57Object();
    if (object && pathNeedsDrawing(path, parameter)) {
        s52Render_->keepHitPath(*object, path);
        fill(painter, path, lakeColor_, keptSpans(parameter, atOrigin).get());
    }
    s52Render_->drawObjectName(parameter);
    s52Render_->drawElevationValue(parameter);
}

// Chooses the colour from the depth range: a minimum of -2 takes the coast colour, 0 with a
// maximum of 5 the shallow colour, and 5 no fill at all. A minimum of 0 with a negative maximum
// counts as coast. The overview uses this too, so both views agree.
void S57ObjectRender::drawDepthFill(QPainter& painter, const QPainterPath& path, S57Object& object,
                                    const PathCut::Spans* spans) const
{
    const float drval1 = object.depthMinimum();
    const float drval2 = object.depthMaximum();
    if (drval1 < 0.0f)
        fill(painter, path, coastFillColor_, spans);
    else if (drval1 == 0.0f)
        fill(painter, path, drval2 < 0.0f ? coastFillColor_ : shallowFillColor_, spans);
    // Deeper areas stay unfilled: the coverage colour shows through.
}

void S57ObjectRender::drawDepth(QPainter& painter, const S57ObjectRenderParameter& parameter, bool atOrigin)
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!feature || feature->geometry() != S57Feature::area || !feature->s57Object())
        return;
    const QPainterPath path = renderEdgePathForParameter(parameter, atOrigin);
    if (!pathNeedsDrawing(path, parameter))
        return;
    S57Object& object = *feature->s57Object();
    // Kept before the colour is chosen, so deep areas that receive no fill still have a hit path.
    s52Render_->keepHitPath(object, path);
    drawDepthFill(painter, path, object, keptSpans(parameter, atOrigin).get());
}

// Ignores the atOrigin argument, and accordingly asks for the spans with false: path and spans
// both stay in chart position.
void S57ObjectRender::drawDepthContour(QPainter& painter, const S57ObjectRenderParameter& parameter, bool)
{
    if (!showDepthContours_)
        return;
    // The kept outline itself: contours are never moved to the cell's origin.
    const QPainterPath path = keptOutline(parameter);
    if (pathNeedsDrawing(path, parameter))
        stroke(painter, path, contourLineColor_, 1.0, keptSpans(parameter, false).get());
}

// Writes one sounding, its last digits in a smaller font. "125" with a small index of 2 is split
// into "12" and "5"; an index that is negative or past the end leaves the whole text in the head.
// The rectangle should have the size that soundingSize gives for the same text, as only its origin
// is used here.
void S57ObjectRender::drawSoundingText(QPainter& painter, const QRectF& rect, const S57DepthText& text) const
{
    const QFont large = Fonts::chartFont(text.fontSize);
    const QFontMetricsF metrics(large);
    const QString all = QString::fromStdString(text.text);
    const int split = text.smallIndex >= 0 && text.smallIndex < static_cast<int>(text.text.size())
                          ? text.smallIndex
                          : static_cast<int>(text.text.size());
    const QString head = QString::fromStdString(text.text.substr(0, static_cast<size_t>(split)));
    const QString tail = all.mid(head.size());
    // The text's box starts at the rectangle's origin; its baseline lies a descent above it.
    const double baseline = rect.y() + metrics.descent() - std::min(0.0f, text.smallBaselineOffset());
    // Pen, font and the flipped transform must not leak into the next sounding, hence the save
    // here and the restore at the end.
    painter.save();
    painter.setPen(soundingColor_.isValid() ? soundingColor_ : painter.pen().color());
    // Upright text in y-up coordinates: flip about the baseline.
    painter.translate(rect.x(), baseline);
    painter.scale(1.0, -1.0);
    painter.setFont(large);
    painter.drawText(QPointF(0, 0), head);
    if (!tail.isEmpty()) {
        painter.setFont(Fonts::chartFont(text.fontSize - 1));
        // The tail begins where the head ends, measured in the larger font. After the flip y grows
        // downwards, so the offset changes sign.
        painter.drawText(QPointF(metrics.horizontalAdvance(head), -text.smallBaselineOffset()), tail);
    }
    painter.restore();
}

// Returns the measured size of a sounding text, remembering it because the same few texts come up
// over and over.
S57TextSize S57ObjectRender::soundingSize(const S57DepthText& text) const
{
    // A cell has a few hundred distinct sounding texts; the bound only keeps a stray one small.
    constexpr std::size_t kSizesKept = 10000;
    // The zero characters keep the parts of the key apart: without them the text "1" with index 23
    // and the text "12" with index 3 would begin alike and could share an entry.
    std::string key = text.text;
    key += '\0';
    key += std::to_string(text.smallIndex);
    key += '\0';
    key += std::to_string(text.fontSize);
    const auto found = soundingSizes_.find(key);
    if (found != soundingSizes_.end())
        return found->second;
    // The whole store is emptied at the limit instead of dropping single entries; sizes still
    // needed are simply measured again.
    if (soundingSizes_.size() >= kSizesKept)
        soundingSizes_.clear();
    const S57TextSize size = S57Depth::size(text);
    soundingSizes_.emplace(std::move(key), size);
    return size;
}

void S57ObjectRender::drawSounding(QPainter& painter, const S57ObjectRenderParameter& parameter, bool atOrigin)
{
    if (!showSoundings_ || !s57Controller_)
        return;
    const std::shared_ptr<S57ChartItems>& cell = parameter.s57ChartItems();
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!cell || !feature)
        return;
    const std::vector<S57FeatureSpatial>& spatials = feature->s57FeatureSpatials();
    if (spatials.size() != 1 || spatials.front().recordName() != kIsolatedNode)
        return;
    const std::shared_ptr<S57Vector> node = cell->s57VectorForS57FeatureSpatial(spatials.front());
    if (!node || !node->hasDepth())
        return;
    const unsigned unit = depthUnitSource_();
    const std::vector<S57Depth>& depths = node->s57Depths();
    // Holding this pointer keeps the points and runs alive while the loop below uses references
    // into them. Entry i of the points belongs to entry i of the depths.
    const std::shared_ptr<const S57Feature::DepthPoints> kept = feature->depthPoints(depths, *s57Controller_);
    const std::vector<NavPoint>& points = kept->points;
    const std::vector<S57Feature::DepthRun>& runs = kept->runs;
    // A sounding feature can hold thousands of depths spread over the whole cell: a run of them
    // whose box, grown by a sounding's reach, misses the part redrawn is passed over at once.
    // Drawn at the origin, every point moves by one offset, and so does the run's box.
    const NavPoint shift = renderPointForParameter(parameter, NavPoint{0, 0}, atOrigin);
    constexpr std::size_t kRun = S57Feature::kDepthRun;
    for (std::size_t i = 0; i < depths.size(); ++i) {
        if (i % kRun == 0 && i / kRun < runs.size()) {
            const S57Feature::DepthRun& run = runs[i / kRun];
            // A run whose box is not finite cannot be judged as a whole, so its depths are tested
            // one by one.
            if (run.finite
                && !needsToDrawS57ChartRect(
                    QRectF(QPointF(run.left + shift.x - kSoundingReach, run.bottom + shift.y - kSoundingReach),
                           QPointF(run.right + shift.x + kSoundingReach, run.top + shift.y + kSoundingReach)),
                    parameter)) {
                // Stops one short of the next run because the loop adds 1 before going on: with
                // runs of 64, i = 128 becomes 191 and continues at 192. The minimum ends the loop
                // properly after a shorter last run.
                i = std::min(depths.size(), i + kRun) - 1;
                continue;
            }
        }
        const S57Depth& depth = depths[i];
        const NavPoint point = renderPointForParameter(parameter, points[i], atOrigin);
        // Measuring a text costs far more than this test: a box larger than any sounding text
        // that misses the part being redrawn rules the sounding out first.
        if (!needsToDrawS57ChartRect(QRectF(point.x - kSoundingReach, point.y - kSoundingReach, 2 * kSoundingReach,
                                            2 * kSoundingReach),
                                     parameter))
            continue;
        std::optional<S57DepthText> made;
        // Any unit besides these three makes no text, and the sounding is skipped further down.
        if (unit == S57Depth::feet || unit == S57Depth::meters || unit == S57Depth::fathoms)
            made = depth.depthText(S57Depth::Unit(unit), largeText_);
        const S57DepthText* text = made ? &*made : nullptr;
        // The 1 by 1 size only fills in for a text that was not made; the test after the rectangle
        // drops that sounding before anything is drawn.
        const S57TextSize size = text ? soundingSize(*text) : S57TextSize{1, 1};
        // The box is centred on the sounding's position.
        const QRectF rect(point.x - size.width / 2.0, point.y - size.height / 2.0, size.width, size.height);
        if (!text || text->text.empty() || !needsToDrawS57ChartRect(rect, parameter))
            continue;
        drawSoundingText(painter, rect, *text);
    }
}

// Puts the qualifier before the nature with one space between, as in "fine" and "sand" giving
// "fine sand". If either is empty the other stands alone, without a stray space; if both are, the
// label is empty and addText drops it.
QString S57ObjectRender::seabedLabel(const QString& qualifier, const QString& nature)
{
    if (qualifier.isEmpty())
        return nature;
    if (nature.isEmpty())
        return qualifier;
    return qualifier + QLatin1Char(' ') + nature;
}

void S57ObjectRender::drawSeaBed(QPainter&, const S57ObjectRenderParameter& parameter, bool)
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!showSurface_ || !feature || !feature->s57Object())
        return;
    // The position comes ready in the parameter, and the atOrigin argument is ignored: the text
    // goes to the sink, not to the painter that would be moved.
    const NavPoint& point = parameter.positionOnChartPoint();
    addText(seabedText(*feature->s57Object()), QPointF(point.x, point.y), false, false, true);
}

// Used for drawing and by measureReach for the length of the text, so a change to the wording here
// carries over to the reach. Codes that are absent leave their half of the label empty.
QString S57ObjectRender::seabedText(const S57Object& object) const
{
    QString qualifier;
    QString nature;
    if (const S57Object::Codes* codes = object.natureOfSurfaceQualifier())
        qualifier = vocabulary_.natureOfSurfaceQualifying(*codes);
    if (const S57Object::Codes* codes = object.natureOfSurface())
        nature = vocabulary_.natureOfSurface(*codes);
    return seabedLabel(qualifier, nature);
}

// Like seabedText this serves both drawing and measuring. A missing or empty list of codes gives
// an empty string, without asking the vocabulary.
QString S57ObjectRender::turbulenceText(const S57Object& object) const
{
    const S57Object::Codes* codes = object.turbulence();
    return codes && !codes->empty() ? vocabulary_.turbulence(*codes) : QString();
}

void S57ObjectRender::drawTurbulence(QPainter&, const S57ObjectRenderParameter& parameter, bool)
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!feature || !feature->s57Object())
        return;
    const S57Object::Codes* codes = feature->s57Object()->turbulence();
    if (!codes || codes->empty())
        return;
    const NavPoint& point = parameter.positionOnChartPoint();
    addText(turbulenceText(*feature->s57Object()), QPointF(point.x, point.y), false, false, true);
}

// Draws the berth's swinging circle. The radius is in metres on the ground, so it is carried
// through the projection: from the centre to a position that far away, and back to a chart point.
// This way the circle has the chart's scale at the berth's own latitude.
void S57ObjectRender::drawRadius(QPainter& painter, const S57ObjectRenderParameter& parameter, bool)
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!feature || !feature->s57Object() || !s57Controller_)
        return;
    S57Object& object = *feature->s57Object();
    const double radius = object.radius();
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // radii.
    if (!(radius > 0.0))
        return;
    const NavPoint centre = parameter.positionOnChartPoint();
    const NavPoint position = s57Controller_->pointToPosition(centre);
    // A radius of 500 m becomes 500 * 0.0005396 = 0.2698 nautical miles. With a bearing of 0 the
    // point lies due north, so the difference in y alone gives the radius on the chart.
    const NavPoint away = NavMath::positionAtDistance(position, 0.0, radius * kNauticalMilesPerMeter);
    const NavPoint edge = s57Controller_->positionToPoint(away);
    const double r = std::fabs(edge.y - centre.y);
    // A projection that fails near its limits can give an infinite or zero distance, from which no
    // circle can be built.
    if (!std::isfinite(r) || r <= 0.0)
        return;
    QPainterPath arc;
    const QRectF box(centre.x - r, centre.y - r, 2 * r, 2 * r);
    arc.arcMoveTo(box, 0);
    // The arc ends one degree short of its start at the right-hand side of the box, so the path
    // stays open.
    arc.arcTo(box, 0, 359);
    if (!pathNeedsDrawing(arc, parameter))
        return;
    stroke(painter, arc, radiusColor_);
    // Only a circle that was drawn leaves a hit path, since the routine has already returned when
    // it is out of view.
    s52Render_->keepHitPath(object, arc);
}

// Reads size and offset from an annotation's zoom text: "S:1 X:12 Y:-4" gives large text moved by
// (12, -4). The tags are searched for separately, so their order does not matter. An offset is
// taken only when both X and Y are there; one alone leaves the default in place.
S57ObjectRender::AnnotationStyle S57ObjectRender::parseAnnotation(std::string_view text)
{
    AnnotationStyle style;
    if (const std::optional<double> size = taggedNumber(text, "S:", true))
        style.large = *size != 0.0;
    const std::optional<double> x = taggedNumber(text, "X:", false);
    const std::optional<double> y = taggedNumber(text, "Y:", false);
    if (x && y)
        style.offset = QPointF(*x, *y);
    return style;
}

void S57ObjectRender::drawAnnotation(QPainter&, const S57ObjectRenderParameter& parameter, bool)
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!feature || !feature->s57Object())
        return;
    const S57Object& object = *feature->s57Object();
    const std::string* name = object.nameText();
    if (!name || name->empty())
        return;
    const std::string* zoomText = nullptr;
    // Searches from the highest level down and stops at the first text present: with texts at
    // levels 3 and 12, the one at 12 is used. An annotation with none at all is not drawn.
    for (int level = 15; level >= 0 && !zoomText; --level)
        zoomText = object.zoomLevel(static_cast<unsigned>(level));
    if (!zoomText)
        return;
    const AnnotationStyle style = parseAnnotation(*zoomText);
    const NavPoint& point = parameter.positionOnChartPoint();
    // The offset is added in chart units to the position, which is why measureReach gives
    // annotations no bounded reach.
    addText(QString::fromStdString(*name), QPointF(point.x, point.y) + style.offset, false, style.large, false);
}

// ---- overview ----

bool S57ObjectRender::overviewDrawsOutline(const S57Feature& feature) const
{
    if (!s57Controller_)
        return false;
    // These answers mirror the conditions at the head of the overview routines below. They must
    // change together, or an outline would be prepared for nothing or missed when it is needed.
    const bool area = feature.geometry() == S57Feature::area;
    switch (feature.objectCode()) {
    case coverage:
        return area && feature.s57Object() && feature.s57Object()->coverage() != kNoCoverage;
    case landArea:
        return area;
    case depthArea:
        return area && feature.s57Object();
    case depthContour:
        return showDepthContours_;
    default:
        return false;
    }
}

void S57ObjectRender::drawCoverage(QPainter& painter, const S57ObjectRenderParameter& parameter, float scale,
                                   bool atOrigin)
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!feature || feature->geometry() != S57Feature::area || !feature->s57Object())
        return;
    if (feature->s57Object()->coverage() == kNoCoverage)
        return;
    // Overview outlines are drawn without spans, because those kept on the feature are fetched for
    // the unscaled outline.
    const QPainterPath path = renderEdgePathForParameter(parameter, scale, atOrigin);
    if (overviewNeedsDrawing(path))
        fill(painter, path, coverageColor_);
}

void S57ObjectRender::drawLandArea(QPainter& painter, const S57ObjectRenderParameter& parameter, float scale,
                                   bool atOrigin)
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    // Land points and lines are left out of the overview, and areas get neither a name nor a hit
    // path.
    if (!feature || feature->geometry() != S57Feature::area)
        return;
    const QPainterPath path = renderEdgePathForParameter(parameter, scale, atOrigin);
    if (overviewNeedsDrawing(path))
        fill(painter, path, landColor_);
}

void S57ObjectRender::drawDepth(QPainter& painter, const S57ObjectRenderParameter& parameter, float scale,
                                bool atOrigin)
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!feature || feature->geometry() != S57Feature::area || !feature->s57Object())
        return;
    const QPainterPath path = renderEdgePathForParameter(parameter, scale, atOrigin);
    // The same colour rule as in the full view, again without spans. Deep areas come out unfilled
    // here too.
    if (overviewNeedsDrawing(path))
        drawDepthFill(painter, path, *feature->s57Object());
}

void S57ObjectRender::drawDepthContour(QPainter& painter, const S57ObjectRenderParameter& parameter, float scale,
                                       bool)
{
    if (!showDepthContours_ || !s57Controller_)
        return;
    const std::shared_ptr<S57ChartItems>& cell = parameter.s57ChartItems();
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!cell || !feature)
        return;
    // Taken straight from the feature and not through renderEdgePathForParameter, as contours are
    // drawn in place here as well, whatever the last argument says.
    const QPainterPath& path = feature->scaledEdgePath(*cell, *s57Controller_, scale);
    if (overviewNeedsDrawing(path))
        stroke(painter, path, contourLineColor_);
}

} // namespace marlix

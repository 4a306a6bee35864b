/*
 * Turns the S-52 drawing instructions of chart features into fills, strokes, symbols and texts.
 * processInstruction picks a drawing method by the instruction's first two letters; that method
 * fetches the feature's outline or position, asks the view whether it shows, resolves colours and
 * items in the selected colour table, paints, and keeps the painted shape for hit testing. Texts
 * are not painted here but handed to a sink or to the shared text model. Built symbol paths and
 * item colours sit in a process-wide cache behind one mutex, so renderers using the same table
 * share them. A colour table and a view must be set before drawing, otherwise outlines and symbols
 * are mostly skipped.
 */
#include "charts/s52/S52Render.h"

#include "core/NavMath.h"
#include "core/S57Controller.h"
#include "core/UnitsModel.h"
#include "charts/s52/S52Model.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Color.h"
#include "charts/s57/S57Object.h"
#include "charts/s57/S57ObjectsModel.h"
#include "charts/s57/S57ChartsModel.h"
#include "charts/s57/S57Text.h"
#include "charts/s57/S57TextModel.h"
#include "charts/s57/S57ObjectRenderParameter.h"
#include "platform/Format.h"
#include "platform/QFormat.h"
#include "platform/PathCut.h"
#include "platform/YUpPainter.h"

#include <QPainter>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace marlix {

namespace {

// Dash patterns in points: on, off.
const QVector<qreal> kDashArray{12, 6};
const QVector<qreal> kDottArray{2, 4};

// Drawing paths and item colours of one colour table, shared by every renderer that selects it.
struct TableCache {
    // Weak, so the cache does not keep a table alive; an expired pointer is how cacheFor notices
    // that the table has gone.
    std::weak_ptr<const S52Cols> table;
    // Keyed by the item's address. An empty list is stored too, so an item without drawable pieces
    // is not built again at each use.
    QHash<const S52Item*, QVector<S52Path>> paths;
    // Holds found colours only: an item for which no colour was found is searched again at the
    // next request.
    QHash<const S52Item*, std::shared_ptr<const S52Ccie>> colours;
};

std::mutex& cacheMutex()
{
    // Allocated and never freed, so the mutex stays usable by renderers that still run while
    // static objects are being destroyed at exit.
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Keyed by the colour table; an entry whose table has gone (a test library freed) is started
// afresh, so a new table at the same address never sees stale paths.
std::unordered_map<const S52Cols*, TableCache>& tableCaches()
{
    static auto* caches = new std::unordered_map<const S52Cols*, TableCache>;
    return *caches;
}

// The caller must hold cacheMutex, for the look-up and for as long as it uses the returned
// reference, because another thread may insert into the same entry.
TableCache& cacheFor(const std::shared_ptr<const S52Cols>& table)
{
    TableCache& cache = tableCaches()[table.get()];
    // An entry just created by operator[] has an empty weak pointer, which also counts as expired,
    // so first use and reuse of an address take the same path: clear, then bind to this table.
    if (cache.table.expired() || cache.table.lock() != table) {
        cache = TableCache{};
        cache.table = table;
    }
    return cache;
}

// The text between the instruction's "XX(" and its last character.
std::string_view argumentsOf(std::string_view instruction)
{
    // The shortest instruction with a code, both parentheses and nothing between them has four
    // characters. For "LS(SOLD,1,CHBLK)", 16 characters, the result is the 12 characters from
    // index 3, "SOLD,1,CHBLK". The last character is dropped unseen, so the instruction must end
    // with its parenthesis.
    if (instruction.size() < 4)
        return {};
    return instruction.substr(3, instruction.size() - 4);
}

// The comma-separated arguments of an instruction, the usual few kept in place: every pass splits
// the instructions of every feature it draws again, and a vector's allocation cost more than the
// split.
class Arguments {
public:
    // The parts are views into `text`, which must outlive this object. Empty parts count: "A,,B"
    // gives three, and an empty text gives one empty part, so index 0 is valid for every input.
    // Commas inside quotes split as well.
    explicit Arguments(std::string_view text)
    {
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = text.find(',', start);
            add(comma == std::string_view::npos ? text.substr(start) : text.substr(start, comma - start));
            if (comma == std::string_view::npos)
                break;
            start = comma + 1;
        }
    }
    std::size_t size() const { return size_; }
    // No range check: callers compare size() first. Index 12 is the first one read from the
    // vector, as more_[0].
    std::string_view operator[](std::size_t i) const { return i < kInPlace ? inPlace_[i] : more_[i - kInPlace]; }

private:
    static constexpr std::size_t kInPlace = 12;

    void add(std::string_view part)
    {
        if (size_ < kInPlace)
            inPlace_[size_] = part;
        else
            more_.push_back(part);
        ++size_;
    }

    std::array<std::string_view, kInPlace> inPlace_{};
    std::vector<std::string_view> more_;
    std::size_t size_ = 0;
};

QString latin1(std::string_view text)
{
    // The length is passed because a view into an instruction is not zero-terminated where the
    // part ends.
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// `count` characters after the code and its parenthesis, or fewer when the text is short.
QString nameAfterCode(const std::string& instruction, size_t count)
{
    // The guard matters because substr throws when its start lies past the end. `count` should be
    // the exact length of the name: "AC(DEPVS)" with 5 gives "DEPVS", while a shorter name would
    // bring the closing parenthesis along and match nothing.
    if (instruction.size() <= 3)
        return {};
    return latin1(std::string_view(instruction).substr(3, count));
}

// Strips blanks on both sides before parsing, so " 2 " gives 2. Text that does not parse gives 0,
// which callers cannot tell from a real zero.
double numberOf(std::string_view text)
{
    double value = 0;
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return parseDouble(text, value) ? value : 0.0;
}

// Object classes whose names are large italic texts: anchorage berth and area, dredged area,
// harbour area, ice area, pipeline area, precautionary area, restricted area, sea area, seabed
// area, territorial sea area.
bool isLargeNameClass(std::uint32_t objectClass)
{
    switch (objectClass) {
    case 3: case 4: case 46: case 63: case 66: case 92: case 96: case 112: case 119: case 121: case 135:
        return true;
    default:
        return false;
    }
}

constexpr std::uint32_t kUnsurveyedArea = 154;
constexpr std::uint32_t kBuiltUpArea = 13;
constexpr std::uint32_t kLight = 75;


// Device pixels a cut outline reaches beyond the painter's clip: the anti-aliasing fringe.
constexpr double kCutFringe = 2.0;

// Device pixels a stroke of `width` reaches beyond the painter's clip: the anti-aliasing fringe
// and its miter joins, which reach the limit (10) times the pen width from their point (Qt counts
// the limit in whole widths).
double strokeReachPixels(const QPainter& painter, qreal width)
{
    // Widths below 1 count as 1, since Qt draws a zero-width pen as a one-pixel line that still
    // needs some reach. With a width of 2 and 1.5 pixels per unit the result is 2 + 10 * 2 * 1.5 =
    // 32 pixels.
    return kCutFringe + 10.0 * std::max<qreal>(width, 1.0) * PathCut::pixelsPerUnit(painter);
}

// The part of the painter's clip (or device) a stroke of `width` can reach, in chart points.
// Empty when the painter cannot tell.
QRectF strokeReach(const QPainter& painter, qreal width)
{
    return PathCut::shownRect(painter, strokeReachPixels(painter, width));
}

// A solid stroke, of the part of the path the painter shows when `cut` (thinned to a quarter of a
// pixel and in pieces, see PathCut).
void strokeSolid(QPainter& painter, const QPainterPath& path, const QPen& pen, bool cut, const PathCut::Spans* spans)
{
    if (cut)
        PathCut::strokeBounded(painter, path, pen, strokeReachPixels(painter, pen.widthF()), PathCut::kThinPixels,
                               spans);
    else
        painter.strokePath(path, pen);
}

// A fill of the part of the path the painter shows, when `cut` (in pieces, see PathCut).
void fillCut(QPainter& painter, const QPainterPath& path, const QColor& colour, bool cut, const PathCut::Spans* spans)
{
    if (cut)
        PathCut::fill(painter, path, colour, kCutFringe, spans);
    else
        painter.fillPath(path, colour);
}

// A dashed stroke. Qt strokes a dashed path of more than about 10,000 dash periods solid, so such
// a path (a long contour at a large scale) is cut to the part the painter can show, measured in
// double precision, and each visible run is stroked with the dash phase it has along the whole
// subpath (PathCut::strokeDashedRuns). A shorter one, when `cut`, has only the parts the painter's
// clip can show stroked, each carrying the dash phase it has along the whole subpath
// (PathCut::strokeDashed, thinned as solid strokes are): a pan's strip then costs what it shows and
// its dashes meet those drawn before. Where the painter's stroker is not one that cut follows (an
// aliased thin pen, a turned view), it is cut into runs as a long one is: Qt's strokers walk a
// line over its whole length, off the device too.
void strokeDashed(QPainter& painter, const QPainterPath& path, QPen pen, const QVector<qreal>& dashes, bool cut,
                  const PathCut::Spans* given)
{
    // One period is a dash and its gap: 12 + 6 = 18 points for the dashed pattern, 2 + 4 = 6 for
    // the dotted one. The limit of 5000 periods below is therefore reached at 90,000 and 30,000
    // points.
    qreal period = 0;
    for (qreal length : dashes)
        period += length;
    // The pen was passed by value, so the dashes set here do not reach the caller's pen.
    YUpPainter::setDash(pen, dashes);
    const PathCut::Spans* spans = PathCut::Spans::of(given, path);
    // A path is no longer than its elements times its box's diagonal: most are measured by that
    // alone (length() walks every segment of a long contour on every strip of a pan).
    const QRectF box = path.controlPointRect();
    // Upper bound of the length. A box of 3000 by 4000 has a diagonal of 5000, so 10 elements give
    // at most 50,000 points, about 2778 dash periods, and the exact length is not asked for; 20
    // elements give 100,000, about 5556 periods, and it is.
    const double most = double(path.elementCount()) * std::hypot(box.width(), box.height());
    const bool longLine =
        period > 0 && most / period >= 5000 && (spans ? spans->length() : path.length()) / period >= 5000;
    // The test of the period above comes first so that an empty dash list does not divide by zero;
    // such a pen goes the ordinary way here.
    if (!longLine) {
        if (cut)
            PathCut::strokeBounded(painter, path, pen, strokeReachPixels(painter, pen.widthF()), PathCut::kThinPixels,
                                   spans);
        else
            painter.strokePath(path, pen);
        return;
    }
    // Long lines are cut even when `cut` is false, because Qt would otherwise stroke them solid.
    // If the visible part is empty, nothing is stroked.
    const QRectF visible = strokeReach(painter, pen.widthF());
    if (!visible.isEmpty())
        PathCut::strokeDashedRuns(painter, path, pen, visible, spans);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Set-up

S52Render::S52Render() : S52Render(*S52Model::s52()) {}

// The library is held by reference and must outlive the renderer. Day colours are selected at
// once; with a library that has no "DAY" table the renderer starts without colours.
S52Render::S52Render(S52Model& library) : library_(library)
{
    setColorTable(day);
}

S52Render::~S52Render() = default;

// Everything that depends on the table is cleared first, so an unknown number or a table absent
// from the library leaves the renderer consistently without colours instead of with the previous
// ones. In that state colour look-ups give null and item paths are empty.
void S52Render::setColorTable(int table)
{
    ccieDictionary_.clear();
    colorTable_ = noTable;
    colorTableName_.clear();
    currentCols_.reset();
    const char* name = nullptr;
    switch (table) {
    case day: name = "DAY"; break;
    case dusk: name = "DUSK"; break;
    case night: name = "NIGHT"; break;
    default: break;
    }
    if (!name)
        return;
    const auto found = library_.cols().constFind(QString::fromLatin1(name));
    if (found == library_.cols().constEnd() || !found.value())
        return;
    currentCols_ = found.value();
    ccieDictionary_ = currentCols_->ccie();
    colorTable_ = table;
    colorTableName_ = QString::fromLatin1(name);
}

void S52Render::setDisplayScaleSource(DisplayScaleSource source)
{
    displayScaleSource_ = std::move(source);
}

// A source set by setDisplayScaleSource wins; without one the scale comes from the shared charts
// model.
int S52Render::displayScale() const
{
    return displayScaleSource_ ? displayScaleSource_() : S57ChartsModel::s57Charts()->scale();
}

void S52Render::setOutlineSource(OutlineSource source)
{
    outlineSource_ = std::move(source);
}

// ---------------------------------------------------------------------------------------------
// Look-ups

std::shared_ptr<const S52Ccie> S52Render::s52CcieForToken(const QString& token) const
{
    const auto found = ccieDictionary_.constFind(token);
    return found == ccieDictionary_.constEnd() ? nullptr : found.value();
}

// Like the two look-ups after it, answers null for an unknown name; the drawing methods then count
// a miss and draw nothing for that instruction.
std::shared_ptr<S52Lnst> S52Render::s52LnstForToken(const QString& name) const
{
    return library_.lnst().value(name);
}

std::shared_ptr<S52Symb> S52Render::s52SymbForToken(const QString& name) const
{
    return library_.symb().value(name);
}

std::shared_ptr<S52Patt> S52Render::s52PattForToken(const QString& name) const
{
    return library_.patt().value(name);
}

// The item's colour is the first one that its SP (select pen) instructions lead to. The
// instruction's single letter is looked up in the item's colour references, which give a colour
// token for the current table. For example, "SPA" with A referring to CHMGD yields the table's
// CHMGD. A step that fails moves on to the next SP; null means none succeeded.
std::shared_ptr<const S52Ccie> S52Render::s52CcieForS52Item(const S52Item& item) const
{
    if (!currentCols_)
        return nullptr;
    {
        // The lock covers only the look-up and is released before the search. Two threads may then
        // search for the same item at once, which does no harm, as both find the same colour in
        // the same table.
        std::lock_guard lock(cacheMutex());
        const TableCache& cache = cacheFor(currentCols_);
        const auto cached = cache.colours.constFind(&item);
        if (cached != cache.colours.constEnd())
            return cached.value();
    }
    for (const S52Vct& vct : item.vct()) {
        if (vct.instruction() != S52Vct::SP)
            continue;
        const std::string& letter = vct.parametersString();
        if (letter.size() != 1)
            continue;
        const auto reference = item.crf().find(letter[0]);
        if (reference == item.crf().end())
            continue;
        std::shared_ptr<const S52Ccie> ccie = s52CcieForToken(QString::fromStdString(reference->second));
        if (!ccie)
            continue;
        std::lock_guard lock(cacheMutex());
        // The entry is fetched anew, because the reference obtained above was valid only under the
        // earlier lock.
        cacheFor(currentCols_).colours.insert(&item, ccie);
        return ccie;
    }
    return nullptr;
}

QVector<S52Path> S52Render::s52PathsForS52Item(const S52Item& item) const
{
    if (!currentCols_)
        return {};
    // Held during the build too, so a second renderer waits for the finished paths instead of
    // building them again. The mutex is not recursive: nothing called from here may ask for item
    // colours or paths. The result is returned as a copy that stays valid after unlocking.
    std::lock_guard lock(cacheMutex());
    TableCache& cache = cacheFor(currentCols_);
    const auto cached = cache.paths.constFind(&item);
    if (cached != cache.paths.constEnd())
        return cached.value();
    // Qt applies the left factor of a product first: the item is scaled, then moved so that its
    // pivot lies at the origin. itemRect uses the same order, which keeps the drawing and its box
    // together.
    QVector<S52Path> paths = S52Item::buildPaths(item.definition(), ccieDictionary_,
                                                 item.scaleTransform() * item.pivotTransform());
    cache.paths.insert(&item, paths);
    return paths;
}

// The object's own colour wins, then that of the first child with a valid one, in child order. An
// invalid colour means that none was found, so callers must check it.
QColor S52Render::colorForS57Object(const S57Object& object) const
{
    const QColor own = object.color();
    if (own.isValid())
        return own;
    for (const std::shared_ptr<S57Object>& child : object.childS57Objects()) {
        const QColor colour = child ? child->color() : QColor();
        if (colour.isValid())
            return colour;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Seams

QPainterPath S52Render::outline(const S57ObjectRenderParameter& parameter) const
{
    if (outlineSource_)
        return outlineSource_(parameter);
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    const std::shared_ptr<S57ChartItems>& cell = parameter.s57ChartItems();
    if (!feature || !cell || !s57Controller_)
        return {};
    return feature->edgePath(*cell, *s57Controller_);
}

std::shared_ptr<const PathCut::Spans> S52Render::outlineSpans(const S57ObjectRenderParameter& parameter) const
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    const std::shared_ptr<S57ChartItems>& cell = parameter.s57ChartItems();
    // Spans measure the feature's own edge path. An outline from outlineSource_ is a different
    // path, so it gets none, and the stroking code measures the path itself.
    if (outlineSource_ || !feature || !cell || !s57Controller_)
        return nullptr;
    return feature->edgeSpans(*cell, *s57Controller_);
}

bool S52Render::needsToDrawS57ChartRect(const QRectF& rect, const S57ObjectRenderParameter& parameter) const
{
    // Without a view the answer is false, so whatever depends on this test is not drawn.
    return view_ && view_->needsToDrawS57ChartRect(rect, parameter);
}

bool S52Render::outlineNeedsDrawing(const QPainterPath& path, const S57ObjectRenderParameter& parameter) const
{
    return !path.isEmpty() && needsToDrawS57ChartRect(path.boundingRect(), parameter);
}

void S52Render::setHitPath(const S57ObjectRenderParameter& parameter, const QPainterPath& path)
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (feature && feature->s57Object())
        keepHitPath(*feature->s57Object(), path);
}

// With a sink set the object is left untouched and the sink receives the path instead; otherwise
// the path is written into the object.
void S52Render::keepHitPath(S57Object& object, const QPainterPath& path) const
{
    if (hitPathSink_)
        hitPathSink_(object, path);
    else
        object.setHitPath(path);
}

// Copies what decides the look of the drawing. The view, the sinks, the misses and the remembered
// pen widths stay this renderer's own. The colour table is selected again only if it differs, and
// by its number, so it is looked up in this renderer's library.
void S52Render::takeSettingsFrom(const S52Render& other)
{
    if (other.currentCols_ != currentCols_ || other.colorTable_ != colorTable_)
        setColorTable(other.colorTable_);
    s57Controller_ = other.s57Controller_;
    hitS57Object_ = other.hitS57Object_;
    showMarkNames_ = other.showMarkNames_;
    showPlaceNames_ = other.showPlaceNames_;
    showElevations_ = other.showElevations_;
    showSectors_ = other.showSectors_;
    cutOutlines_ = other.cutOutlines_;
    displayScaleSource_ = other.displayScaleSource_;
    outlineSource_ = other.outlineSource_;
}

// Adds another renderer's counts to this one's; the other's are not reset, so adding the same
// counts twice doubles them.
void S52Render::addMisses(const Misses& more)
{
    misses_.symbols += more.symbols;
    misses_.lineStyles += more.lineStyles;
    misses_.patterns += more.patterns;
    misses_.colours += more.colours;
}

void S52Render::addText(const QString& string, const QPointF& point, bool framed, bool large, bool italic)
{
    // The two calls take the same values in a different order: the point comes second in Text but
    // last in s57TextWithString.
    if (textSink_)
        textSink_(Text{string, point, framed, large, italic});
    else
        S57TextModel::s57Text()->add(S57Text::s57TextWithString(string, framed, large, italic, point));
}

void S52Render::rememberPenWidth(const S57ObjectRenderParameter& parameter, qreal width)
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!feature)
        return;
    // Drop entries of features that have gone, so the table does not grow with every cell.
    if (penWidths_.size() > 4096) {
        for (auto it = penWidths_.begin(); it != penWidths_.end();)
            it = it->second.feature.expired() ? penWidths_.erase(it) : std::next(it);
    }
    // Keyed by address for a cheap look-up. The weak pointer stored with the width lets
    // lastPenWidth recognise an address that a later feature has taken over.
    penWidths_[feature.get()] = PenWidth{feature, width};
}

qreal S52Render::lastPenWidth(const S57ObjectRenderParameter& parameter) const
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!feature)
        return 1.0;
    const auto found = penWidths_.find(feature.get());
    // The stored feature must still be alive and be this very one; otherwise the width belonged to
    // an earlier feature at the same address and the default of 1 applies.
    if (found == penWidths_.end() || found->second.feature.lock() != feature)
        return 1.0;
    return found->second.width;
}

double S52Render::projectionRotation() const
{
    return s57Controller_ ? double(s57Controller_->rotate()) : 0.0;
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void S52Render::processInstruction(QPainter& painter, const S57ObjectRenderParameter& parameter, bool)
{
    const std::string& instruction = parameter.instString();
    // Two characters are needed for the code; each drawing method checks the rest of the
    // instruction itself. An unknown code is ignored without counting a miss.
    if (instruction.size() < 2)
        return;
    const std::string_view code = std::string_view(instruction).substr(0, 2);
    Operation operation = nullptr;
    if (code == "AC")
        operation = &S52Render::drawAreaColor;
    else if (code == "AP")
        operation = &S52Render::drawAreaPattern;
    else if (code == "CS")
        operation = &S52Render::drawSymbolConditional;
    else if (code == "LC")
        operation = &S52Render::drawLineComplex;
    else if (code == "LS")
        operation = &S52Render::drawLineStyle;
    else if (code == "SY")
        operation = &S52Render::drawSymbol;
    else if (code == "TE")
        operation = &S52Render::drawTextE;
    else if (code == "TX")
        operation = &S52Render::drawTextX;
    if (operation)
        (this->*operation)(painter, parameter);
}

// Runs another instruction for the same cell, feature and position. The parameter is built anew,
// so its remaining values are the defaults, and the caller's parameter keeps its own instruction.
void S52Render::processSelectedInstruction(QPainter& painter, const std::string& instruction,
                                           const S57ObjectRenderParameter& parameter)
{
    S57ObjectRenderParameter selected;
    selected.setS57ChartItems(parameter.s57ChartItems());
    selected.setS57Feature(parameter.s57Feature());
    selected.setPositionOnChartPoint(parameter.positionOnChartPoint());
    selected.setInstString(instruction);
    processInstruction(painter, selected, false);
}

// ---------------------------------------------------------------------------------------------
// Areas and lines

void S52Render::drawAreaColor(QPainter& painter, const S57ObjectRenderParameter& parameter)
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!feature)
        return;
    QPainterPath path = outline(parameter);
    // These two classes get no colour fill: only their outline is kept for hit testing, and
    // without asking the view first.
    if (feature->objectCode() == kUnsurveyedArea || feature->objectCode() == kBuiltUpArea) {
        if (!path.isEmpty())
            setHitPath(parameter, path);
        return;
    }
    // The view is asked before the colour is looked up, so misses are counted only for areas that
    // would have been drawn.
    if (!outlineNeedsDrawing(path, parameter))
        return;
    const std::string& instruction = parameter.instString();
    const std::shared_ptr<const S52Ccie> ccie = s52CcieForToken(nameAfterCode(instruction, 5));
    if (!ccie || !ccie->color().isValid()) {
        ++misses_.colours;
        return;
    }
    QColor colour = ccie->color();
    const Arguments parts(argumentsOf(instruction));
    if (parts.size() >= 2) {
        // The optional second argument takes quarters off the opacity: "AC(DEPVS,1)" gives 0.75, 2
        // gives 0.5 and 3 gives 0.25. Any other value leaves the colour as the table has it.
        const int transparency = S57FeatureAttribute::intOf(parts[1]);
        if (transparency >= 1 && transparency <= 3)
            colour.setAlphaF(float(1.0 - 0.25 * transparency));
    }
    // Outlines are built winding; setting it again would copy a large path on every fill.
    if (path.fillRule() != Qt::WindingFill)
        path.setFillRule(Qt::WindingFill);
    fillCut(painter, path, colour, cutOutlines_, outlineSpans(parameter).get());
    setHitPath(parameter, path);
}

void S52Render::drawAreaPattern(QPainter& painter, const S57ObjectRenderParameter& parameter)
{
    if (!parameter.s57Feature())
        return;
    QPainterPath path = outline(parameter);
    if (!outlineNeedsDrawing(path, parameter))
        return;
    const std::shared_ptr<S52Patt> pattern = s52PattForToken(nameAfterCode(parameter.instString(), 8));
    if (!pattern) {
        ++misses_.patterns;
        return;
    }
    const std::shared_ptr<const S52Ccie> ccie = s52CcieForS52Item(*pattern);
    if (!ccie || !ccie->color().isValid()) {
        ++misses_.colours;
        return;
    }
    QColor colour = ccie->color();
    // The pattern's symbols are not drawn; a faint tint of 15 percent stands for them, so fills
    // painted underneath remain visible.
    colour.setAlphaF(0.15f);
    // Outlines are built winding; setting it again would copy a large path on every fill.
    if (path.fillRule() != Qt::WindingFill)
        path.setFillRule(Qt::WindingFill);
    fillCut(painter, path, colour, cutOutlines_, outlineSpans(parameter).get());
    setHitPath(parameter, path);
}

void S52Render::drawLineStyle(QPainter& painter, const S57ObjectRenderParameter& parameter)
{
    const Arguments parts(argumentsOf(parameter.instString()));
    // Style, width and colour token are all required, as in "LS(DASH,2,CHBLK)". Any other number
    // of arguments draws nothing.
    if (parts.size() != 3 || !parameter.s57Feature())
        return;
    const QPainterPath path = outline(parameter);
    if (path.isEmpty())
        return;
    // A purely horizontal or vertical line has a box without area, which meets nothing; it is
    // drawn without the test.
    const QRectF box = path.boundingRect();
    if (box.width() != 0 && box.height() != 0 && !needsToDrawS57ChartRect(box, parameter))
        return;
    const std::shared_ptr<const S52Ccie> ccie = s52CcieForToken(latin1(parts[2]));
    if (!ccie || !ccie->color().isValid()) {
        ++misses_.colours;
        return;
    }
    // The width is capped at the item maximum; text that is not a number gives 0.
    const qreal width = std::min(numberOf(parts[1]), double(S52Item::maxPenWidth));
    const QPen pen = YUpPainter::pen(ccie->color(), width);
    // Keeps the spans alive while the raw pointer taken from them is used in the calls below.
    const std::shared_ptr<const PathCut::Spans> kept = outlineSpans(parameter);
    const PathCut::Spans* spans = kept.get();
    if (parts[0] == "DASH")
        strokeDashed(painter, path, pen, kDashArray, cutOutlines_, spans);
    else if (parts[0] == "DOTT")
        strokeDashed(painter, path, pen, kDottArray, cutOutlines_, spans);
    else
        strokeSolid(painter, path, pen, cutOutlines_, spans);
    // drawLineComplex reads this width back, so for one feature the LS instruction has to run
    // before the LC one to have an effect on it.
    rememberPenWidth(parameter, width);
    setHitPath(parameter, path);
}

void S52Render::drawLineComplex(QPainter& painter, const S57ObjectRenderParameter& parameter)
{
    if (!parameter.s57Feature())
        return;
    const QPainterPath path = outline(parameter);
    if (!outlineNeedsDrawing(path, parameter))
        return;
    const std::shared_ptr<S52Lnst> style = s52LnstForToken(nameAfterCode(parameter.instString(), 8));
    if (!style) {
        ++misses_.lineStyles;
        return;
    }
    // The style's own drawing is not repeated along the line: only its colour is used, for an
    // ordinary dashed stroke.
    const std::shared_ptr<const S52Ccie> ccie = s52CcieForS52Item(*style);
    if (!ccie || !ccie->color().isValid()) {
        ++misses_.colours;
        return;
    }
    // The instruction gives no width: the outline keeps the one it was last stroked with.
    strokeDashed(painter, path, YUpPainter::pen(ccie->color(), lastPenWidth(parameter)), kDashArray,
                 cutOutlines_, outlineSpans(parameter).get());
}

// ---------------------------------------------------------------------------------------------
// Symbols

QRectF S52Render::itemRect(const S52Item& item, const S57ObjectRenderParameter& parameter) const
{
    return itemRect(item, parameter.positionOnChartPoint());
}

QRectF S52Render::itemRect(const S52Item& item, const NavPoint& point)
{
    // Scale first, then pivot, then move to the point: the result is the box of the unturned
    // symbol in chart points.
    const QRectF scaled = item.scaleTransform().mapRect(item.rect());
    const QRectF pivoted = item.pivotTransform().mapRect(scaled);
    return pivoted.translated(point.x, point.y);
}

// The box drawSymbol tests: the symbol's own box grown by its size on every side.
static QRectF symbolTestBox(const QRectF& rect)
{
    // A box 10 wide and 6 high becomes 30 by 18 around the same centre. This leaves room for a
    // turned symbol, whose paths can leave the unturned box.
    return rect.adjusted(-rect.width(), -rect.height(), rect.width(), rect.height());
}

// The farthest distance, along either axis, that a symbol's test box extends from the symbol's
// point. It is measured over the whole library on first use; a negative value marks it as not yet
// measured. An empty library gives 0.
double S52Render::symbolReach() const
{
    double reach = symbolReach_.load(std::memory_order_relaxed);
    if (reach < 0) {
        reach = 0;
        for (const std::shared_ptr<S52Symb>& symbol : library_.symb()) {
            if (!symbol)
                continue;
            const QRectF box = symbolTestBox(itemRect(*symbol, NavPoint{0, 0}));
            reach = std::max({reach, std::fabs(box.left()), std::fabs(box.right()), std::fabs(box.top()),
                              std::fabs(box.bottom())});
        }
        // Relaxed order is enough: the number stands alone, and threads that measure at the same
        // time store the same value.
        symbolReach_.store(reach, std::memory_order_relaxed);
    }
    return reach;
}

void S52Render::drawSymbol(QPainter& painter, const S57ObjectRenderParameter& parameter)
{
    const std::string& instruction = parameter.instString();
    if (instruction.size() <= 3)
        return;
    // The closing parenthesis is still in the last part here. Cutting the name to eight characters
    // removes it from "LNDARE01)", and the rotation argument drops its last character below, so
    // "135)" becomes "135".
    const Arguments parts(std::string_view(instruction).substr(3));
    const std::shared_ptr<S52Symb> symbol = s52SymbForToken(latin1(parts[0].substr(0, 8)));
    if (!symbol) {
        ++misses_.symbols;
        return;
    }
    const QRectF rect = itemRect(*symbol, parameter);
    if (!needsToDrawS57ChartRect(symbolTestBox(rect), parameter))
        return;
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!feature || !feature->s57Object())
        return;

    double rotation = 0;
    if (parts.size() >= 2 && !parts[1].empty()) {
        const std::string_view text = parts[1].substr(0, parts[1].size() - 1);
        // ORIENT takes the object's own bearing and subtracts the chart's rotation, so the symbol
        // keeps its direction on a turned chart. A plain number is used as it stands.
        if (text == "ORIENT")
            rotation = NavMath::fixBearing(feature->s57Object()->orientation() - projectionRotation());
        else
            rotation = numberOf(text);
    }
    // An orientation that is not a finite number would spoil the whole transform; the symbol is
    // then drawn upright.
    if (!std::isfinite(rotation))
        rotation = 0;

    const NavPoint& point = parameter.positionOnChartPoint();
    QTransform transform;
    transform.translate(point.x, point.y);
    // Bearings run clockwise, while a positive angle in y-up coordinates turns anticlockwise, so a
    // bearing of 90 becomes 270. Calling rotate after translate makes Qt turn the paths about the
    // origin, which is the pivot, before moving them to the point.
    if (rotation != 0)
        transform.rotate(NavMath::fixBearing(360.0 - rotation));
    for (const S52Path& drawing : s52PathsForS52Item(*symbol)) {
        if (!drawing.color.isValid()) {
            // Only the piece without a colour is left out and counted; the symbol's other pieces
            // are still painted.
            ++misses_.colours;
            continue;
        }
        const QPainterPath path = transform.map(drawing.path);
        if (drawing.fill)
            painter.fillPath(path, drawing.color);
        else
            painter.strokePath(path, YUpPainter::pen(drawing.color, drawing.lineWidth));
    }
    // The hit area is the unturned box without the margin used for the visibility test.
    QPainterPath hit;
    hit.addRect(rect);
    setHitPath(parameter, hit);
}

void S52Render::drawLandArea(QPainter& painter, const S57ObjectRenderParameter& parameter)
{
    processSelectedInstruction(painter, "SY(LNDARE01)", parameter);
}

void S52Render::drawSymbolConditional(QPainter& painter, const S57ObjectRenderParameter& parameter)
{
    const std::string& instruction = parameter.instString();
    if (instruction.size() <= 3)
        return;
    const std::string_view name = std::string_view(instruction).substr(3, 8);
    // The check sees the name with its two digits, such as "DEPARE01", while the choice below uses
    // only the first six letters, "DEPARE". A new procedure therefore has to be known to both.
    if (!hasConditionalProcedure(name))
        return;
    const std::string_view procedure = name.substr(0, 6);
    Operation operation = nullptr;
    if (procedure == "DEPARE")
        operation = &S52Render::drawDepthArea;
    else if (procedure == "LIGHTS")
        operation = &S52Render::drawLights;
    else if (procedure == "OBSTRN")
        operation = &S52Render::drawObstruction;
    else if (procedure == "SLCONS")
        operation = &S52Render::drawShoreLineConstruction;
    else if (procedure == "QUAPOS")
        operation = &S52Render::drawQualityOfPosition;
    else if (procedure == "RESTRN")
        operation = &S52Render::drawRestriction;
    else if (procedure == "RESARE")
        operation = &S52Render::drawRestrictedArea;
    else if (procedure == "TOPMAR")
        operation = &S52Render::drawTopMark;
    else if (procedure == "WRECKS")
        operation = &S52Render::drawWreck;
    if (operation)
        (this->*operation)(painter, parameter);
}

// ---------------------------------------------------------------------------------------------
// Texts

void S52Render::drawTextX(QPainter&, const S57ObjectRenderParameter& parameter)
{
    const std::string& instruction = parameter.instString();
    if (instruction.size() <= 3)
        return;
    const Arguments parts(std::string_view(instruction).substr(3));
    // The text offsets are arguments 5 and 6, but all nine must be present. Each unit moves the
    // text 20 chart points: offsets 1 and -1 add 20 to x and take 20 from y. The move is made on a
    // copy, so the caller's parameter keeps its position.
    if (parts.size() < 9)
        return;
    S57ObjectRenderParameter moved = parameter;
    const NavPoint point = parameter.positionOnChartPoint();
    moved.setPositionOnChartPoint(NavPoint{point.x + 20.0 * S57FeatureAttribute::intOf(parts[5]),
                                           point.y + 20.0 * S57FeatureAttribute::intOf(parts[6])});
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (parts[0] == "OBJNAM") {
        if (feature && feature->isNavAid())
            drawMarkName(moved);
        else
            drawObjectName(moved);
    } else if (parts[0] == "INFORM") {
        drawInformation(moved);
    }
}

void S52Render::drawTextE(QPainter&, const S57ObjectRenderParameter& parameter)
{
    const std::string& instruction = parameter.instString();
    if (instruction.empty())
        return;
    // The code stays attached to the format string, which makes it part 0; part 1 is the attribute
    // with its quotes. "TE('%4.1lf','ELEVAT',...)" thus splits into "TE('%4.1lf'" and "'ELEVAT'",
    // which is why the names below are compared with quotes and those in drawTextX without.
    const Arguments parts(std::string_view(instruction).substr(0, instruction.size() - 1));
    if (parts.size() < 2)
        return;
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (parts[1] == "'OBJNAM'") {
        if (feature && feature->isNavAid())
            drawMarkName(parameter);
        else
            drawObjectName(parameter);
    } else if (parts[1] == "'ELEVAT'") {
        drawElevationValue(parameter);
    }
}

namespace {

QPointF chartPointOf(const S57ObjectRenderParameter& parameter)
{
    const NavPoint& point = parameter.positionOnChartPoint();
    return {point.x, point.y};
}

QString objectName(const S57Object& object)
{
    return QString::fromStdString(object.name());
}

QString objectInformation(const S57Object& object)
{
    return QString::fromStdString(object.information());
}

} // namespace

void S52Render::drawObjectName(const S57ObjectRenderParameter& parameter)
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!showPlaceNames_ || !feature || !feature->hasName() || !feature->s57Object())
        return;
    const QString name = objectName(*feature->s57Object());
    if (name.isEmpty())
        return;
    // The same flag is passed for size and slant, so a name is either large and italic or neither.
    const bool large = isLargeNameClass(feature->objectCode());
    addText(name, chartPointOf(parameter), false, large, large);
}

void S52Render::drawInformation(const S57ObjectRenderParameter& parameter)
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!feature || !feature->hasName() || !feature->s57Object())
        return;
    const QString information = objectInformation(*feature->s57Object());
    if (information.isEmpty())
        return;
    addText(information, chartPointOf(parameter), false, false, false);
}

QString S52Render::markName(const S57ObjectRenderParameter& parameter) const
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!feature || !feature->s57Object())
        return {};
    const S57Object& object = *feature->s57Object();
    QString text = objectName(object);
    // The information text replaces a missing name only for an object without a child.
    if (text.isEmpty() && !object.child())
        text = objectInformation(object);
    for (const std::shared_ptr<S57Object>& child : object.childS57Objects()) {
        // Children that are null or not lights are passed over; the first light ends the loop
        // whether or not it can be described, so later lights are not tried.
        const std::shared_ptr<S57Feature> childFeature = child ? child->s57Feature() : nullptr;
        if (!childFeature || childFeature->objectCode() != kLight)
            continue;
        const S57Object::Codes* characteristic = child->characteristic();
        if (!characteristic)
            break;
        const QString abbreviation = S57ObjectsModel::s57Objects().lightCharacteristicAbreviated(*characteristic);
        QString letter;
        if (const S57Color* colour = child->s57Color())
            letter = colour->description().left(1).toUpper();
        if (abbreviation.isEmpty() || letter.isEmpty())
            break;
        const double period = child->signalPeriod();
        // The name "Alpha" with a red light, abbreviation "Fl" and period 4 gives "Alpha [R Fl
        // 4.0s]"; without a positive period the last part is left out. All values go into one arg
        // call, so a percent sign with a digit inside a name is not taken for a placeholder.
        if (period > 0)
            text = QStringLiteral("%1 [%2 %3 %4s]").arg(text, letter, abbreviation, QString::number(period, 'f', 1));
        else
            text = QStringLiteral("%1 [%2 %3]").arg(text, letter, abbreviation);
        break;
    }
    return text;
}

void S52Render::drawMarkName(const S57ObjectRenderParameter& parameter)
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!showMarkNames_ || !feature || !feature->s57Object())
        return;
    // At 1:15000 and larger scales every mark passes this test; beyond that only the hit object
    // does. The hit object is merely compared by address here, not accessed.
    if (displayScale() > 15000 && feature->s57Object().get() != hitS57Object_)
        return;
    const QString text = markName(parameter);
    if (!text.isEmpty())
        addText(text, chartPointOf(parameter), true, false, true);
}

void S52Render::drawElevationValue(const S57ObjectRenderParameter& parameter)
{
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    if (!showElevations_ || !feature || !feature->s57Object())
        return;
    const double elevation = feature->s57Object()->elevation();
    // Written as a negated comparison so that a NaN elevation is rejected along with zero and
    // negative ones.
    if (!(elevation > 0))
        return;
    const std::uint32_t units = UnitsModel::units()->surfaceDistanceUnits();
    QString text;
    // The elevation is in metres: unit settings 1 and 3 print it as it is, others convert it to
    // feet. Both are rounded to whole numbers, so 10 gives "10m" or, from 32.8084, "33'".
    if (units == 1 || units == 3)
        text = qformat("%.0fm", elevation);
    else
        text = qformat("%.0f'", elevation * 3.28084);
    addText(text, chartPointOf(parameter), false, false, false);
}

} // namespace marlix

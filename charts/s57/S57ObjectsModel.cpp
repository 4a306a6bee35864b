#include "charts/s57/S57ObjectsModel.h"

#include "core/NSCogFormatter.h"
#include "core/NSDptFormatter.h"
#include "core/NSDtwFormatter.h"
#include "core/NSLenFormatter.h"
#include "core/NSSogFormatter.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57ChartsModel.h"
#include "charts/s57/S57Color.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57ObjectValue.h"
#include "charts/s57/S57ValueDescriptions.h"
#include "platform/Bundle.h"
#include "platform/QFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_set>

namespace marlix {

namespace {

using Attribute = S57ObjectsModel::Attribute;
using Kind = S57ObjectsModel::ValueKind;

// The attributes objects keep, by S-57 attribute code (ascending); every other code is ignored.
constexpr Attribute kAttributes[] = {
    {2, Kind::codes, "beacon"},
    {3, Kind::codes, "building"},
    {4, Kind::codes, "buoy shape"},
    {5, Kind::number, "buried depth"},
    {6, Kind::text, "call sign"},
    {7, Kind::codes, "airport"},
    {8, Kind::codes, "anchorage"},
    {9, Kind::codes, "bridge"},
    {10, Kind::codes, "built up area"},
    {11, Kind::codes, "cable"},
    {12, Kind::codes, "canal"},
    {13, Kind::codes, "cardinal mark"},
    {14, Kind::codes, "checkpoint"},
    {15, Kind::codes, "coast"},
    {16, Kind::codes, "control point"},
    {17, Kind::codes, "conveyor"},
    {18, Kind::codes, "coverage"},
    {19, Kind::codes, "crane"},
    {20, Kind::codes, "dam"},
    {21, Kind::codes, "distance mark"},
    {22, Kind::codes, "dock"},
    {23, Kind::codes, "dumping ground"},
    {24, Kind::codes, "fence"},
    {25, Kind::codes, "ferry"},
    {26, Kind::codes, "fishing facility"},
    {27, Kind::codes, "fog signal"},
    {28, Kind::codes, "fortified structure"},
    {29, Kind::codes, "gate"},
    {30, Kind::codes, "harbor facility"},
    {31, Kind::codes, "hulk"},
    {32, Kind::codes, "ice"},
    {33, Kind::codes, "installation buoy"},
    {34, Kind::codes, "land region"},
    {35, Kind::codes, "landmark"},
    {36, Kind::codes, "lateral mark"},
    {37, Kind::codes, "light"},
    {38, Kind::codes, "marine farm"},
    {39, Kind::codes, "military practice area"},
    {40, Kind::codes, "mooring"},
    {41, Kind::codes, "navigation line"},
    {42, Kind::codes, "obstruction"},
    {43, Kind::codes, "offshore platform"},
    {44, Kind::codes, "oil barrier"},
    {45, Kind::codes, "pile"},
    {46, Kind::codes, "pilot boarding place"},
    {47, Kind::codes, "pipe"},
    {48, Kind::codes, "production area"},
    {49, Kind::codes, "pylon"},
    {51, Kind::codes, "radar station"},
    {52, Kind::codes, "radar beacon"},
    {53, Kind::codes, "radio station"},
    {54, Kind::codes, "recommended track"},
    {55, Kind::codes, "rescue station"},
    {56, Kind::codes, "restricted area"},
    {57, Kind::codes, "road"},
    {58, Kind::codes, "runway"},
    {59, Kind::codes, "sea area"},
    {60, Kind::codes, "shoreline construction"},
    {61, Kind::codes, "traffic signal station"},
    {62, Kind::codes, "warning signal station"},
    {63, Kind::codes, "silo"},
    {64, Kind::codes, "slope"},
    {65, Kind::codes, "small craft facility"},
    {66, Kind::codes, "special mark"},
    {67, Kind::codes, "traffic separation scheme"},
    {68, Kind::codes, "vegitation"},
    {69, Kind::codes, "turbulence"},
    {70, Kind::codes, "weed"},
    {71, Kind::codes, "wreck"},
    {72, Kind::codes, "zone of confidence"},
    {75, Kind::codes, "color"},
    {76, Kind::codes, "pattern"},
    {77, Kind::text, "communication channel"},
    {81, Kind::codes, "condition"},
    {82, Kind::codes, "radar visibility"},
    {83, Kind::codes, "visible"},
    {84, Kind::number, "current velocity"},
    {85, Kind::text, "date end"},
    {86, Kind::text, "date start"},
    {87, Kind::number, "depth minimum"},
    {88, Kind::number, "depth maximum"},
    {90, Kind::number, "elevation"},
    {91, Kind::number, "estimated range of transmission"},
    {92, Kind::codes, "exhibition"},
    {93, Kind::codes, "exposition of sounding"},
    {94, Kind::codes, "function"},
    {95, Kind::number, "height"},
    {98, Kind::number, "horizontal clearance"},
    {99, Kind::number, "length"},
    {100, Kind::number, "width"},
    {102, Kind::text, "information"},
    {103, Kind::codes, "jurisdiction"},
    {106, Kind::number, "lifting capacity"},
    {107, Kind::codes, "characteristic"},
    {108, Kind::codes, "visibility"},
    {109, Kind::codes, "navigational marks"},
    {110, Kind::text, "number of lights"},
    {112, Kind::codes, "construction"},
    {113, Kind::codes, "nature of surface"},
    {114, Kind::codes, "nature of surface qualifier"},
    {115, Kind::text, "notice to mariners date"},
    {116, Kind::text, "name"},
    {117, Kind::number, "orientation"},
    {118, Kind::text, "periodic date end"},
    {119, Kind::text, "periodic date start"},
    {120, Kind::text, "picture"},
    {121, Kind::text, "pilot district"},
    {123, Kind::codes, "product"},
    {124, Kind::text, "publication reference"},
    {126, Kind::text, "radar wave length"},
    {127, Kind::number, "radius"},
    {130, Kind::text, "reference year for magnetic variation"},
    {131, Kind::codes, "restriction"},
    {133, Kind::number, "minimum scale"},
    {136, Kind::number, "sector1"},
    {137, Kind::number, "sector2"},
    {138, Kind::text, "shift parameters"},
    {139, Kind::number, "signal frequency"},
    {140, Kind::codes, "signal generation"},
    {141, Kind::text, "signal group"},
    {142, Kind::number, "signal period"},
    {143, Kind::text, "signal sequence"},
    {144, Kind::number, "sounding accuracy"},
    {145, Kind::number, "maximum sounding distance"},
    {146, Kind::number, "minimum signal frequency"},
    {149, Kind::codes, "status"},
    {150, Kind::text, "survey authority"},
    {151, Kind::text, "survey date end"},
    {152, Kind::text, "survey date start"},
    {153, Kind::codes, "survey type"},
    {156, Kind::codes, "technique of sounding"},
    {158, Kind::text, "text"},
    {161, Kind::codes, "accuracy of water level"},
    {163, Kind::codes, "method of tidal prediction"},
    {168, Kind::text, "time end"},
    {169, Kind::text, "time start"},
    {171, Kind::codes, "daymark shape"},
    {172, Kind::codes, "traffic flow"},
    {174, Kind::number, "depth contour"},
    {177, Kind::number, "maximum range"},
    {178, Kind::number, "nominal range"},
    {179, Kind::number, "value of sounding"},
    {181, Kind::number, "vertical clearance"},
    {182, Kind::number, "vertical clearance (closed)"},
    {183, Kind::number, "vertical clearance (open)"},
    {184, Kind::number, "vertical clearance (safe)"},
    {185, Kind::codes, "vertical datum"},
    {186, Kind::number, "vertical length"},
    {187, Kind::codes, "water level"},
    {188, Kind::codes, "tidal stream"},
    {401, Kind::number, "positional accuracy"},
    {402, Kind::codes, "quality of position"},
    {22031, Kind::text, "zoom level 0"},
    {22032, Kind::text, "zoom level 1"},
    {22033, Kind::text, "zoom level 2"},
    {22034, Kind::text, "zoom level 3"},
    {22035, Kind::text, "zoom level 4"},
    {22036, Kind::text, "zoom level 5"},
    {22037, Kind::text, "zoom level 6"},
    {22038, Kind::text, "zoom level 7"},
    {22039, Kind::text, "zoom level 8"},
    {22040, Kind::text, "zoom level 9"},
    {22041, Kind::text, "zoom level 10"},
    {22042, Kind::text, "zoom level 11"},
    {22043, Kind::text, "zoom level 12"},
    {22044, Kind::text, "zoom level 13"},
    {22045, Kind::text, "zoom level 14"},
    {22046, Kind::text, "zoom level 15"},
    {22076, Kind::text, "name"},
    {22077, Kind::text, "information"},
};

const Attribute* findAttribute(std::uint32_t code)
{
    const auto end = std::end(kAttributes);
    const auto it = std::lower_bound(std::begin(kAttributes), end, code,
                                     [](const Attribute& a, std::uint32_t c) { return a.code < c; });
    return it == end || it->code != code ? nullptr : &*it;
}

// Sector limits are kept at 0: a limit of 000 degrees is a real bearing, and dropping it would
// make the light lose its sector.
bool keepsZero(std::uint32_t code)
{
    return code == 136 || code == 137;
}

std::mutex& cellsMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

S57ObjectsModel::LoadedCells& cellsSlot()
{
    static auto* cells = new S57ObjectsModel::LoadedCells;
    return *cells;
}

std::vector<std::shared_ptr<S57ChartItems>> loadedCells()
{
    S57ObjectsModel::LoadedCells cells;
    {
        std::lock_guard lock(cellsMutex());
        cells = cellsSlot();
    }
    return cells ? cells() : std::vector<std::shared_ptr<S57ChartItems>>{};
}

// An integer of a stored number, kept inside the range of `int` (stored numbers are finite).
long long integerOf(double value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<long long>(std::clamp(value, double(std::numeric_limits<int>::min()),
                                             double(std::numeric_limits<int>::max())));
}

QString formatted(const NSFormatter& formatter, double value)
{
    return formatter.stringForObjectValue(QVariant(value)).value_or(QString());
}

QString monthOf(const QString& twoDigits)
{
    bool ok = false;
    const int month = twoDigits.toInt(&ok);
    return S57ObjectsModel::monthFromIndex(ok ? month : 0);
}

// "date end", "date start" and kin: CCYYMMDD, --MMDD or --MM.
QString dateText(const QString& text)
{
    if (text.size() == 8)
        return monthOf(text.mid(4, 2)) + ' ' + text.mid(6, 2) + ' ' + text.left(4);
    if (text.size() == 6 && text.startsWith(QLatin1String("--")))
        return "same day each year - " + monthOf(text.mid(2, 2)) + ' ' + text.mid(4, 2);
    if (text.size() == 4 && text.startsWith(QLatin1String("--")))
        return "same month each year - " + monthOf(text.mid(2, 2));
    return text;
}

// "survey date end", "survey date start": CCYYMMDD, CCYYMM or CCYY.
QString surveyDateText(const QString& text)
{
    if (text.size() == 8)
        return monthOf(text.mid(4, 2)) + ' ' + text.mid(6, 2) + ' ' + text.left(4);
    if (text.size() == 6)
        return monthOf(text.mid(4, 2)) + ' ' + text.left(4);
    if (text.size() == 4)
        return text;
    return text;
}

// "time end", "time start": CCYYMMDDThhmmss.
QString timeText(const QString& text)
{
    if (text.size() != 15)
        return text;
    return monthOf(text.mid(4, 2)) + '.' + text.mid(6, 2) + '.' + text.left(4) + ' ' + text.mid(9, 2) + ':' +
           text.mid(11, 2);
}

std::optional<QString> numberText(const QString& key, double value)
{
    static const QStringList lengths{"height", "horizontal clearance", "vertical clearance",
                                     "vertical clearance (closed)", "vertical clearance (open)",
                                     "vertical clearance (safe)", "vertical length", "length",
                                     "positional accuracy", "elevation", "width"};
    static const QStringList depths{"depth minimum", "depth maximum", "sounding accuracy",
                                    "maximum sounding distance", "minimum signal frequency", "depth contour",
                                    "value of sounding", "buried depth"};
    static const QStringList ranges{"nominal range", "maximum range", "estimated range of transmission"};
    constexpr double feetPerMetre = 3.28084;
    if (lengths.contains(key))
        return formatted(NSLenFormatter(), value * feetPerMetre);
    if (depths.contains(key))
        return formatted(NSDptFormatter(), value * feetPerMetre);
    if (key == QLatin1String("radius"))
        return formatted(NSDtwFormatter(), value * double(5.396e-4f));
    if (ranges.contains(key))
        return formatted(NSDtwFormatter(), value);
    if (key == QLatin1String("sector1") || key == QLatin1String("sector2"))
        return formatted(NSCogFormatter(), value);
    if (key == QLatin1String("current velocity"))
        return formatted(NSSogFormatter(), value);
    if (key == QLatin1String("signal period"))
        return qformat("%.1f seconds", value);
    if (key == QLatin1String("signal frequency"))
        return qformat("%lld Hz", integerOf(value));
    if (key == QLatin1String("lifting capacity"))
        return qformat("%lld tons", integerOf(value));
    if (key == QLatin1String("orientation")) {
        // Degrees with a real degree sign; negative orientations keep their sign.
        return qformat("%03lld", integerOf(value)) + QChar(0x00B0);
    }
    if (key == QLatin1String("minimum scale"))
        return "1:" + NSFormatter::decimalText(value, "#,###,###,###");
    return std::nullopt;
}

std::optional<QString> textText(const QString& key, const QString& text)
{
    if (key == QLatin1String("text") || key == QLatin1String("picture"))
        return QStringLiteral("select 'More Info'");
    static const QStringList dates{"date end", "date start", "periodic date end", "periodic date start",
                                   "notice to mariners date"};
    if (dates.contains(key))
        return dateText(text);
    if (key == QLatin1String("survey date end") || key == QLatin1String("survey date start"))
        return surveyDateText(text);
    if (key == QLatin1String("time end") || key == QLatin1String("time start"))
        return timeText(text);
    return text;
}

// Every object of the cell, in draw order.
template <typename Each>
void forEachObject(const S57ChartItems& cell, Each each)
{
    for (const std::shared_ptr<S57Feature>& feature : cell.s57Features()) {
        if (const std::shared_ptr<S57Object>& object = feature->s57Object())
            each(*feature, object);
    }
}

void linkChildren(const S57ChartItems& cell, const S57Feature& feature, const std::shared_ptr<S57Object>& object)
{
    for (const S57FeatureRecord& record : feature.s57FeatureRecords()) {
        const std::shared_ptr<S57Feature> target = cell.s57FeatureForS57FeatureRecord(record);
        if (!target || target.get() == &feature)
            continue;
        const std::shared_ptr<S57Object>& child = target->s57Object();
        if (!child || child == object || object->hasChildS57Object(child.get()))
            continue;
        object->addChildS57Object(child);
        child->setAsChild();
        child->setParentS57Object(object);
    }
}

} // namespace

S57ObjectsModel& S57ObjectsModel::s57Objects()
{
    static auto* shared = new S57ObjectsModel;
    return *shared;
}

void S57ObjectsModel::install()
{
    S57ObjectsModel& model = s57Objects();
    S57ChartItems::setObjectMaker([&model](S57ChartItems& cell, S57Feature& feature) {
        std::shared_ptr<S57Object> object = model.s57ObjectCreateForFeature(cell, feature);
        const bool named = !object->name().empty();
        return S57ChartItems::MadeObject{std::move(object), named};
    });
    S57ChartItems::setObjectRefresher(
        [&model](S57ChartItems& cell, S57Feature& feature) { model.s57ObjectRefresh(cell, feature); });
    S57ChartItems::setObjectForgetter(
        [&model](S57ChartItems& cell, S57Feature& feature) { model.s57ObjectForget(cell, feature); });
    S57ChartItems::setObjectLinker([&model](S57ChartItems& cell) { model.s57ObjectLink(cell); });
    std::lock_guard lock(cellsMutex());
    if (!cellsSlot())
        cellsSlot() = [] { return S57ChartsModel::s57Charts()->order(); };
}

void S57ObjectsModel::setLoadedCells(LoadedCells cells)
{
    std::lock_guard lock(cellsMutex());
    cellsSlot() = std::move(cells);
}

S57ObjectsModel::S57ObjectsModel()
{
    allocStrings();
    for (const S57ValueDescriptions::List& list : S57ValueDescriptions::lists()) {
        if (list.key)
            values_.emplace(QString::fromUtf8(list.key),
                            std::make_unique<S57ObjectValue>(lists_.at(QString::fromLatin1(list.field))));
    }
    colors_ = {
        {QColor(Qt::black), "unknown"},
        {QColor(Qt::white), "white"},
        {QColor(Qt::black), "black"},
        {QColor(Qt::red), "red"},
        {QColor(Qt::green), "green"},
        {QColor(Qt::blue), "blue"},
        {QColor(Qt::yellow), "yellow"},
        {QColor(128, 128, 128), "gray"},
        {QColor(0x99, 0x66, 0x33), "brown"},
        {QColor(255, 197, 9), "amber"},
        {QColor(128, 0, 255), "violet"},
        {QColor(255, 128, 0), "orange"},
        {QColor(Qt::magenta), "magenta"},
        {QColor(255, 111, 207), "pink"},
    };
}

S57ObjectsModel::~S57ObjectsModel() = default;

void S57ObjectsModel::allocStrings()
{
    // Without a translation the strings table answers the key itself; "unknown" reads better.
    QString unknown = Bundle::localizedString(QStringLiteral("NSUnknown"));
    if (unknown == QLatin1String("NSUnknown"))
        unknown = QStringLiteral("unknown");
    for (const S57ValueDescriptions::List& list : S57ValueDescriptions::lists()) {
        QStringList texts;
        texts.reserve(static_cast<qsizetype>(list.texts.size()) + 1);
        texts.append(unknown);
        for (const char* text : list.texts)
            texts.append(QString::fromUtf8(text));
        lists_.emplace(QString::fromLatin1(list.field), std::move(texts));
    }
}

const S57ObjectsModel::Attribute* S57ObjectsModel::attributeForCode(std::uint32_t code)
{
    return findAttribute(code);
}

void S57ObjectsModel::parseFeature(const S57Feature& feature, S57Object& object) const
{
    const int count = feature.s57FeatureAttributeCount();
    for (int i = 0; i < count; ++i) {
        const std::uint32_t code = feature.featureAttributeCode(i);
        const Attribute* attribute = findAttribute(code);
        if (!attribute)
            continue;
        const std::string* text = feature.featureAttributeStringValue(i);
        switch (attribute->kind) {
        case Kind::codes: {
            std::vector<int> codes = feature.featureAttributeIntValues(i);
            if (!codes.empty())
                object.add(std::move(codes), attribute->key);
            break;
        }
        case Kind::number: {
            // An empty value is "unknown" in S-57, not 0; a value that is not a finite number
            // is not kept either (it would poison every conversion after it).
            if (!text || text->empty())
                break;
            const double value = feature.featureAttributeFloatValue(i);
            if (!std::isfinite(value))
                break;
            if (value != 0 || keepsZero(code))
                object.add(value, attribute->key);
            break;
        }
        case Kind::text:
            if (text && !text->empty())
                object.add(*text, attribute->key);
            break;
        }
    }
}

std::shared_ptr<S57Object> S57ObjectsModel::s57ObjectCreateForFeature(S57ChartItems& cell, S57Feature& feature) const
{
    auto object = S57Object::s57Object();
    parseFeature(feature, *object);
    object->setS57Feature(&cell, cell.s57FeatureForS57Feature(feature));
    // Links to features read so far; s57ObjectLink builds them all again once the cell is read.
    linkChildren(cell, feature, object);
    return object;
}

void S57ObjectsModel::s57ObjectRefresh(S57ChartItems&, S57Feature& feature) const
{
    const std::shared_ptr<S57Object>& object = feature.s57Object();
    if (!object)
        return;
    object->removeAll();
    parseFeature(feature, *object);
    object->resetCaches();
}

void S57ObjectsModel::s57ObjectForget(S57ChartItems& cell, S57Feature& feature) const
{
    const std::shared_ptr<S57Object> object = feature.s57Object();
    if (!object)
        return;
    // A child may be listed by more than one parent (the later one is its parent); only objects
    // flagged as children are in any list.
    if (object->child()) {
        forEachObject(cell, [&](const S57Feature&, const std::shared_ptr<S57Object>& other) {
            other->removeChildS57Object(object.get());
        });
    }
    for (const std::shared_ptr<S57Object>& child : object->childS57Objects()) {
        if (child->parent() == object) {
            child->setParentS57Object(nullptr);
            child->clearChild();
        }
    }
    object->removeAllChildS57Objects();
    object->setParentS57Object(nullptr);
    object->setS57Feature(nullptr, nullptr);
}

void S57ObjectsModel::s57ObjectLink(S57ChartItems& cell) const
{
    forEachObject(cell, [](const S57Feature&, const std::shared_ptr<S57Object>& object) {
        object->removeAllChildS57Objects();
        object->setParentS57Object(nullptr);
        object->clearChild();
    });
    forEachObject(cell, [&cell](const S57Feature& feature, const std::shared_ptr<S57Object>& object) {
        linkChildren(cell, feature, object);
    });
}

void S57ObjectsModel::s57ObjectRemove(S57ChartItems& cell) const
{
    forEachObject(cell, [](const S57Feature&, const std::shared_ptr<S57Object>& object) {
        object->setS57Feature(nullptr, nullptr);
    });
}

void S57ObjectsModel::resetHitPath() const
{
    resetHitPath(loadedCells());
}

void S57ObjectsModel::resetHitPath(const std::vector<std::shared_ptr<S57ChartItems>>& cells)
{
    for (const std::shared_ptr<S57ChartItems>& cell : cells) {
        if (cell)
            forEachObject(*cell, [](const S57Feature&, const std::shared_ptr<S57Object>& object) {
                object->resetHitPath();
            });
    }
}

std::vector<std::shared_ptr<S57Object>> S57ObjectsModel::s57ObjectsForPoint(const QPointF& point) const
{
    return s57ObjectsForPoint(point, loadedCells());
}

std::vector<std::shared_ptr<S57Object>> S57ObjectsModel::s57ObjectsForPoint(
    const QPointF& point, const std::vector<std::shared_ptr<S57ChartItems>>& cells)
{
    std::vector<std::shared_ptr<S57Object>> hits;
    for (const std::shared_ptr<S57ChartItems>& cell : cells) {
        if (!cell)
            continue;
        forEachObject(*cell, [&](const S57Feature&, const std::shared_ptr<S57Object>& object) {
            if (object->containsPoint(point))
                hits.push_back(object);
        });
        if (!hits.empty())
            break;
    }
    // Children are shown under their parent.
    std::unordered_set<const S57Object*> children;
    for (const std::shared_ptr<S57Object>& hit : hits) {
        for (const std::shared_ptr<S57Object>& child : hit->childS57Objects())
            children.insert(child.get());
    }
    hits.erase(std::remove_if(hits.begin(), hits.end(),
                              [&](const std::shared_ptr<S57Object>& hit) { return children.count(hit.get()) != 0; }),
               hits.end());
    std::stable_sort(hits.begin(), hits.end(), [](const std::shared_ptr<S57Object>& a, const std::shared_ptr<S57Object>& b) {
        return a->area() < b->area();
    });
    return hits;
}

std::optional<QString> S57ObjectsModel::stringWithValueKey(const QString& key, const S57Object::Value* value) const
{
    if (!value)
        return std::nullopt;
    if (const S57Object::Codes* codes = std::get_if<S57Object::Codes>(value)) {
        const S57ObjectValue* list = objectValue(key);
        if (!list)
            return std::nullopt;
        return stringFromIndexNumberArray(*codes, list->typeArray());
    }
    if (const double* number = std::get_if<double>(value)) {
        if (!std::isfinite(*number))
            return std::nullopt;
        return numberText(key, *number);
    }
    return textText(key, QString::fromStdString(std::get<std::string>(*value)));
}

const S57Color* S57ObjectsModel::s57Color(int code) const
{
    if (code < 0 || code >= static_cast<int>(colors_.size()))
        return nullptr;
    return &colors_[static_cast<std::size_t>(code)];
}

QString S57ObjectsModel::monthFromIndex(int month)
{
    static const std::array<const char*, 12> names{"january", "february", "march",     "april",   "may",      "june",
                                                   "july",    "august",   "september", "october", "november", "december"};
    if (month < 1 || month > 12)
        return QStringLiteral("unknown");
    return QString::fromLatin1(names[static_cast<std::size_t>(month - 1)]);
}

QString S57ObjectsModel::stringFromIndexNumberArray(const std::vector<int>& codes, const QStringList& list)
{
    QString text;
    for (const int code : codes) {
        if (code >= 0 && code < list.size()) {
            text += list[code];
            text += ',';
        }
    }
    if (!text.isEmpty())
        text.chop(1);
    return text;
}

QString S57ObjectsModel::lightCharacteristicAbreviated(const std::vector<int>& codes) const
{
    return stringFromIndexNumberArray(codes, *typeArray(QStringLiteral("lightCharacteristicAbreviatedTypeArray")));
}

QString S57ObjectsModel::natureOfSurface(const std::vector<int>& codes) const
{
    return stringFromIndexNumberArray(codes, *typeArray(QStringLiteral("natureOfSurfaceTypeArray")));
}

QString S57ObjectsModel::natureOfSurfaceQualifying(const std::vector<int>& codes) const
{
    return stringFromIndexNumberArray(codes, *typeArray(QStringLiteral("natureOfSurfaceQualifyingTypeArray")));
}

QString S57ObjectsModel::turbulence(const std::vector<int>& codes) const
{
    return stringFromIndexNumberArray(codes, *typeArray(QStringLiteral("turbulenceTypeArray")));
}

const S57ObjectValue* S57ObjectsModel::objectValue(const QString& key) const
{
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : it->second.get();
}

const QStringList* S57ObjectsModel::typeArray(const QString& field) const
{
    const auto it = lists_.find(field);
    return it == lists_.end() ? nullptr : &it->second;
}

} // namespace marlix

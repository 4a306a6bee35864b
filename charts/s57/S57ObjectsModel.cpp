/*
 * Sets up one shared vocabulary that parses S-57 feature attributes into typed values and later
 * formats those values as readable text. install() hands the chart cells hooks that make, refresh,
 * forget and link objects as features come and go, and all of these work through the one shared
 * model. Linking follows the feature pointers, and picking then uses those links to hide children
 * whose parent is also hit. The loaded-cell provider is the one piece of shared state that changes
 * after construction, so it sits behind a mutex. The description lists must be built before the
 * value entries, which point into them.
 */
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

// Sector limits are kept at 0: a limit of 000 degrees is a real bearing, and dropping it would
// make the light lose its sector.
bool keepsZero(std::uint32_t code)
{
    return code == 136 || code == 137;
}

std::mutex& cellsMutex()
{
    // Allocated once and never deleted, so no destructor runs at exit and code still running then
    // finds a live mutex.
    static auto* mutex = new std::mutex;
    return *mutex;
}

S57ObjectsModel::LoadedCells& cellsSlot()
{
    // Read or replace this while holding cellsMutex(). An empty function means that no provider
    // has been set yet.
    static auto* cells = new S57ObjectsModel::LoadedCells;
    return *cells;
}

std::vector<std::shared_ptr<S57ChartItems>> loadedCells()
{
    // The provider is copied under the lock and called after it is released. A slow provider then
    // holds up nobody, and one that calls setLoadedCells itself does not deadlock.
    S57ObjectsModel::LoadedCells cells;
    {
        std::lock_guard lock(cellsMutex());
        cells = cellsSlot();
    }
    // With no provider set the result is an empty list, so picking finds nothing and a hit path
    // reset does nothing.
    return cells ? cells() : std::vector<std::shared_ptr<S57ChartItems>>{};
}

// An integer of a stored number, kept inside the range of `int` (stored numbers are finite).
long long integerOf(double value)
{
    // NaN has to be caught here: clamp does not bring it into range, and converting it to an
    // integer is undefined.
    if (!std::isfinite(value))
        return 0;
    // The cast cuts the fraction towards zero, so 45.9 gives 45 and -45.9 gives -45. A value of
    // 1e12 is held at 2147483647.
    return static_cast<long long>(std::clamp(value, double(std::numeric_limits<int>::min()),
                                             double(std::numeric_limits<int>::max())));
}

QString formatted(const NSFormatter& formatter, double value)
{
    // A formatter that yields nothing becomes an empty string, so the caller still reports a text
    // for the key rather than no value.
    return formatter.stringForObjectValue(QVariant(value)).value_or(QString());
}

QString monthOf(const QString& twoDigits)
{
    // Text that is not a number becomes month 0, which monthFromIndex turns into "unknown", as it
    // does for 13.
    bool ok = false;
    const int month = twoDigits.toInt(&ok);
    return S57ObjectsModel::monthFromIndex(ok ? month : 0);
}

// "date end", "date start" and kin: CCYYMMDD, --MMDD or --MM.
QString dateText(const QString& text)
{
    // For example, "20240315" gives "march 15 2024".
    if (text.size() == 8)
        return monthOf(text.mid(4, 2)) + ' ' + text.mid(6, 2) + ' ' + text.left(4);
    // The two dashes stand in place of the year, which shifts the month to index 2: "--0315" gives
    // "same day each year - march 15". "--03" below has no day and gives "same month each year -
    // march".
    if (text.size() == 6 && text.startsWith(QLatin1String("--")))
        return "same day each year - " + monthOf(text.mid(2, 2)) + ' ' + text.mid(4, 2);
    if (text.size() == 4 && text.startsWith(QLatin1String("--")))
        return "same month each year - " + monthOf(text.mid(2, 2));
    // Any other form is shown as stored rather than dropped.
    return text;
}

// "survey date end", "survey date start": CCYYMMDD, CCYYMM or CCYY.
QString surveyDateText(const QString& text)
{
    if (text.size() == 8)
        return monthOf(text.mid(4, 2)) + ' ' + text.mid(6, 2) + ' ' + text.left(4);
    // Six characters here are a year and a month, unlike in dateText, where they start with two
    // dashes: "202403" gives "march 2024".
    if (text.size() == 6)
        return monthOf(text.mid(4, 2)) + ' ' + text.left(4);
    if (text.size() == 4)
        return text;
    return text;
}

// "time end", "time start": CCYYMMDDThhmmss.
QString timeText(const QString& text)
{
    // The length is the one check on the form; shorter or longer text comes back unchanged.
    if (text.size() != 15)
        return text;
    // Index 8 holds the "T", so the hour starts at 9 and the minutes at 11. The seconds are left
    // out: "20240315T143000" gives "march.15.2024 14:30".
    return monthOf(text.mid(4, 2)) + '.' + text.mid(6, 2) + '.' + text.left(4) + ' ' + text.mid(9, 2) + ':' +
           text.mid(11, 2);
}

std::optional<QString> numberText(const QString& key, double value)
{
    // Keys must match the readable keys of the attribute table exactly, including case and
    // brackets. A key that matches no list or test below ends as nullopt, so a renamed attribute
    // would silently lose its text.
    static const QStringList lengths{"height", "horizontal clearance", "vertical clearance",
                                     "vertical clearance (closed)", "vertical clearance (open)",
                                     "vertical clearance (safe)", "vertical length", "length",
                                     "positional accuracy", "elevation", "width"};
    static const QStringList depths{"depth minimum", "depth maximum", "sounding accuracy",
                                    "maximum sounding distance", "minimum signal frequency", "depth contour",
                                    "value of sounding", "buried depth"};
    static const QStringList ranges{"nominal range", "maximum range", "estimated range of transmission"};
    constexpr double feetPerMetre = 3.28084;
    // Lengths and depths are both turned from metres into feet before formatting, so 10 goes in as
    // 32.8084. They differ in the formatter that receives the feet.
    if (lengths.contains(key))
        return formatted(NSLenFormatter(), value * feetPerMetre);
    if (depths.contains(key))
        return formatted(NSDptFormatter(), value * feetPerMetre);
    // The factor turns metres into nautical miles: 1852 becomes about 0.9993. The ranges below go
    // to the same formatter unscaled.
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
    // The width of three counts the minus sign, so 7 gives "007°" and -5 gives "-05°".
    if (key == QLatin1String("orientation")) {
        // Degrees with a real degree sign; negative orientations keep their sign.
        return qformat("%03lld", integerOf(value)) + QChar(0x00B0);
    }
    if (key == QLatin1String("minimum scale"))
        return "1:" + NSFormatter::decimalText(value, "#,###,###,###");
    // No value, as opposed to an empty text, tells the caller that this key has no text form.
    return std::nullopt;
}

std::optional<QString> textText(const QString& key, const QString& text)
{
    // The stored value is not shown for these keys; a fixed prompt takes its place.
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
    // Unlike numberText, an unlisted key still yields its text, unchanged.
    return text;
}

// Every object of the cell, in draw order.
template <typename Each>
void forEachObject(const S57ChartItems& cell, Each each)
{
    // Features without an object are skipped, so the callback never receives a null object.
    for (const std::shared_ptr<S57Feature>& feature : cell.s57Features()) {
        if (const std::shared_ptr<S57Object>& object = feature->s57Object())
            each(*feature, object);
    }
}

// Adds the objects of the features that this one points to as its children. The object is passed
// separately because, while it is being created, the feature does not yet have to hold it.
// Existing links are not cleared here; s57ObjectLink does that before a full rebuild.
void linkChildren(const S57ChartItems& cell, const S57Feature& feature, const std::shared_ptr<S57Object>& object)
{
    for (const S57FeatureRecord& record : feature.s57FeatureRecords()) {
        // The target can be missing when the cell holds no such feature, for instance because it
        // has not been read yet. A feature that points to itself is skipped too, so it cannot
        // become its own child.
        const std::shared_ptr<S57Feature> target = cell.s57FeatureForS57FeatureRecord(record);
        if (!target || target.get() == &feature)
            continue;
        const std::shared_ptr<S57Object>& child = target->s57Object();
        // The hasChildS57Object test keeps two records that point to the same feature from listing
        // the child twice.
        if (!child || child == object || object->hasChildS57Object(child.get()))
            continue;
        object->addChildS57Object(child);
        child->setAsChild();
        // This replaces any earlier parent, while the earlier parent's child list is left as it
        // was. If A and then B point to C, both list C and its parent is B.
        child->setParentS57Object(object);
    }
}

} // namespace

S57ObjectsModel& S57ObjectsModel::s57Objects()
{
    // Initialisation of a function-local static is thread-safe. The object is never deleted, which
    // lets the hooks from install() and the pointers handed out by the lookups stay valid until
    // the process ends.
    static auto* shared = new S57ObjectsModel;
    return *shared;
}

void S57ObjectsModel::install()
{
    S57ObjectsModel& model = s57Objects();
    // The hooks capture the model by reference, which is sound because the shared model is never
    // destroyed.
    S57ChartItems::setObjectMaker([&model](S57ChartItems& cell, S57Feature& feature) {
        std::shared_ptr<S57Object> object = model.s57ObjectCreateForFeature(cell, feature);
        // The name is read before the object is moved into the result; after the move the pointer
        // would be null.
        const bool named = !object->name().empty();
        return S57ChartItems::MadeObject{std::move(object), named};
    });
    S57ChartItems::setObjectRefresher(
        [&model](S57ChartItems& cell, S57Feature& feature) { model.s57ObjectRefresh(cell, feature); });
    S57ChartItems::setObjectForgetter(
        [&model](S57ChartItems& cell, S57Feature& feature) { model.s57ObjectForget(cell, feature); });
    S57ChartItems::setObjectLinker([&model](S57ChartItems& cell) { model.s57ObjectLink(cell); });
    std::lock_guard lock(cellsMutex());
    // A provider that is already set is kept. The default one asks for the charts model at each
    // call, so install() itself does not need that model.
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
    // This has to run first, because the entries made below keep pointers to the lists it fills.
    // Map elements do not move when others are inserted, so those pointers hold as long as lists_
    // keeps its entries.
    allocStrings();
    for (const S57ValueDescriptions::List& list : S57ValueDescriptions::lists()) {
        // A list without a key gets no entry in values_ and is reached through typeArray by its
        // field name. For the others, at() throws if the field is not in lists_.
        if (list.key)
            values_.emplace(QString::fromUtf8(list.key),
                            std::make_unique<S57ObjectValue>(lists_.at(QString::fromLatin1(list.field))));
    }
    // The position in this table is the S-57 colour code, so the order must not change: code 3 is
    // red. Code 0 is drawn black like code 2 but keeps its own name, "unknown".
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

// Defined here because the header merely declares S57ObjectValue, and destroying the unique_ptrs
// in values_ needs the complete type.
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
        // The extra entry at index 0 moves the descriptions up by one, so value code n is found at
        // index n without any subtraction.
        texts.append(unknown);
        for (const char* text : list.texts)
            texts.append(QString::fromUtf8(text));
        lists_.emplace(QString::fromLatin1(list.field), std::move(texts));
    }
}

const S57ObjectsModel::Attribute* S57ObjectsModel::attributeForCode(std::uint32_t code)
{
    return S57Attributes::forCode(code);
}

// Adds to whatever the object already holds and clears nothing, so a caller that refreshes an
// object must empty it first. Attributes with an unknown code are skipped.
void S57ObjectsModel::parseFeature(const S57Feature& feature, S57Object& object) const
{
    const int count = feature.s57FeatureAttributeCount();
    for (int i = 0; i < count; ++i) {
        const std::uint32_t code = feature.featureAttributeCode(i);
        const Attribute* attribute = S57Attributes::forCode(code);
        if (!attribute)
            continue;
        const std::string* text = feature.featureAttributeStringValue(i);
        switch (attribute->kind) {
        case Kind::codes: {
            // An empty list is not stored, so an absent attribute and one without codes look the
            // same to readers of the object.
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
            // A stored 0 is dropped for ordinary numbers: a height of "0" leaves no value, while
            // code 136 with "0" is kept as 0.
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
    // The object needs the cell's shared pointer, which is looked up because the hook receives
    // just a reference.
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
    // Values are cleared first, because an attribute deleted by the update would otherwise keep
    // its old value. The caches are reset last, once the new values are in place.
    object->removeAll();
    parseFeature(feature, *object);
    object->resetCaches();
}

void S57ObjectsModel::s57ObjectForget(S57ChartItems& cell, S57Feature& feature) const
{
    // Held as a copy rather than a reference, so the object stays alive while its links are being
    // cut.
    const std::shared_ptr<S57Object> object = feature.s57Object();
    if (!object)
        return;
    // A child may be listed by more than one parent (the later one is its parent); only objects
    // flagged as children are in any list.
    if (object->child()) {
        // The whole cell is searched because the child knows one parent at most, while other
        // objects may list it as well.
        forEachObject(cell, [&](const S57Feature&, const std::shared_ptr<S57Object>& other) {
            other->removeChildS57Object(object.get());
        });
    }
    for (const std::shared_ptr<S57Object>& child : object->childS57Objects()) {
        // A child whose parent is by now another object keeps that parent and its flag. If A and B
        // list C and its parent is B, forgetting A leaves C under B.
        if (child->parent() == object) {
            child->setParentS57Object(nullptr);
            child->clearChild();
        }
    }
    // Cleared after the loop, since emptying the list during the loop would invalidate the
    // iteration.
    object->removeAllChildS57Objects();
    object->setParentS57Object(nullptr);
    object->setS57Feature(nullptr, nullptr);
}

void S57ObjectsModel::s57ObjectLink(S57ChartItems& cell) const
{
    // All links are cleared in a pass of their own. Clearing and linking in a single pass would
    // wipe links that an earlier object had just made to a later one.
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
        // Drops the references back to feature and cell; the values and the parent and child links
        // are not touched here.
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
                // S57Object::setHitPath ignores a new path while one is present, so a changed
                // drawing can be picked correctly only after this reset.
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
        // The first cell with a hit ends the search, so objects from cells further down the draw
        // order are not mixed in.
        if (!hits.empty())
            break;
    }
    // Children are shown under their parent.
    std::unordered_set<const S57Object*> children;
    // Children are collected from all the hits before any is removed. A child stays in the result
    // if no object listing it was hit.
    for (const std::shared_ptr<S57Object>& hit : hits) {
        for (const std::shared_ptr<S57Object>& child : hit->childS57Objects())
            children.insert(child.get());
    }
    hits.erase(std::remove_if(hits.begin(), hits.end(),
                              [&](const std::shared_ptr<S57Object>& hit) { return children.count(hit.get()) != 0; }),
               hits.end());
    // The area is that of the hit path's bounding box, so a small mark of 4 comes before a
    // surrounding region of 900. The sort is stable, which leaves equal areas in draw order.
    std::stable_sort(hits.begin(), hits.end(), [](const std::shared_ptr<S57Object>& a, const std::shared_ptr<S57Object>& b) {
        return a->area() < b->area();
    });
    return hits;
}

// The type held by the value, not the key, decides which conversion runs; the key then selects the
// wording or unit within it.
std::optional<QString> S57ObjectsModel::stringWithValueKey(const QString& key, const S57Object::Value* value) const
{
    if (!value)
        return std::nullopt;
    if (const S57Object::Codes* codes = std::get_if<S57Object::Codes>(value)) {
        const S57ObjectValue* list = objectValue(key);
        if (!list)
            return std::nullopt;
        // If none of the codes is in the list, the result is an empty text and not nullopt.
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
    // The signed code is checked before it is cast, as -1 would otherwise become a huge index.
    // Callers must handle null; S57Object::color() answers with an invalid QColor then.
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
        // Code 0 is a valid index and gives the "unknown" entry. With the list unknown, a, b, c,
        // the codes 1, 99, 3 give "a,c".
        if (code >= 0 && code < list.size()) {
            text += list[code];
            text += ',';
        }
    }
    // Each text is added with a comma after it, so the last comma is cut here.
    if (!text.isEmpty())
        text.chop(1);
    return text;
}

QString S57ObjectsModel::lightCharacteristicAbreviated(const std::vector<int>& codes) const
{
    // typeArray answers null for a name that is not in lists_, and the result is used directly.
    // The name must therefore match a field of S57ValueDescriptions letter for letter, spelling
    // included; this holds for the three methods below as well.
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
    // Looks up by readable attribute key, whereas typeArray takes a field name; the two kinds of
    // name are not interchangeable.
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : it->second.get();
}

const QStringList* S57ObjectsModel::typeArray(const QString& field) const
{
    const auto it = lists_.find(field);
    // The pointer refers into the map itself, which is not changed after construction, so callers
    // may keep it.
    return it == lists_.end() ? nullptr : &it->second;
}

} // namespace marlix

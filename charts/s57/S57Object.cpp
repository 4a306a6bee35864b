/*
 * Keeps a feature's attributes in a map from readable key to typed value and answers questions
 * about them. The typed readers go through objectForKey and then check the kind held, so a value
 * of another kind reads as missing. Scale and depths are worked out from the map on first use and
 * kept in atomics until resetCaches is called. Links to the feature and cell are atomics too,
 * while children are a plain vector.
 */
#include "charts/s57/S57Object.h"

#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57ChartItems.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace marlix {

namespace {

const std::string& emptyText()
{
    // Never deleted, so references handed out by name() and information() hold even while statics
    // are being destroyed.
    static const auto* empty = new std::string;
    return *empty;
}

} // namespace

S57Object::~S57Object() = default;

bool S57Object::CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const
{
    // The cast matters: tolower is undefined for negative values, which UTF-8 bytes give where
    // char is signed.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

void S57Object::add(Value value, const std::string& key)
{
    dictionary_.insert_or_assign(key, std::move(value));
}

void S57Object::remove(std::string_view key)
{
    const auto it = dictionary_.find(key);
    if (it != dictionary_.end())
        dictionary_.erase(it);
}

void S57Object::removeAll()
{
    dictionary_.clear();
}

std::vector<std::string> S57Object::allKeys() const
{
    std::vector<std::string> keys;
    keys.reserve(dictionary_.size());
    for (const auto& entry : dictionary_)
        keys.push_back(entry.first);
    // The map is in byte order, which puts "Zoom" before "color"; keys that differ only in case
    // keep that order here.
    std::stable_sort(keys.begin(), keys.end(), CaseInsensitiveLess{});
    return keys;
}

// The match is case-sensitive. The pointer leads into the map's own entry, so changes to other
// keys do not disturb it, but removing this key does.
const S57Object::Value* S57Object::objectForKey(std::string_view key) const
{
    const auto it = dictionary_.find(key);
    return it == dictionary_.end() ? nullptr : &it->second;
}

void S57Object::setS57Feature(S57ChartItems* cell, const std::shared_ptr<S57Feature>& feature)
{
    // The cell goes first because s57ChartItems() reads the feature first: a reader that sees the
    // new feature also sees its cell.
    cell_.store(cell, std::memory_order_release);
    feature_.store(feature, std::memory_order_release);
}

void S57Object::addChildS57Object(std::shared_ptr<S57Object> child)
{
    // Dropping null here lets users of the list dereference each entry. Duplicates are not
    // checked.
    if (child)
        children_.push_back(std::move(child));
}

void S57Object::removeChildS57Object(const S57Object* child)
{
    // Takes out every entry for this child, even if it was added twice.
    children_.erase(std::remove_if(children_.begin(), children_.end(),
                                   [child](const std::shared_ptr<S57Object>& each) { return each.get() == child; }),
                    children_.end());
}

bool S57Object::hasChildS57Object(const S57Object* object) const
{
    return std::any_of(children_.begin(), children_.end(),
                       [object](const std::shared_ptr<S57Object>& each) { return each.get() == object; });
}

const S57Object::Codes* S57Object::codesValue(std::string_view key) const
{
    const Value* value = objectForKey(key);
    return value ? std::get_if<Codes>(value) : nullptr;
}

int S57Object::intValue(std::string_view key) const
{
    const Codes* codes = codesValue(key);
    // The empty check guards front(), so an empty list also gives 0.
    return codes && !codes->empty() ? codes->front() : 0;
}

std::optional<double> S57Object::numberValue(std::string_view key) const
{
    const Value* value = objectForKey(key);
    if (const double* number = value ? std::get_if<double>(value) : nullptr)
        return *number;
    return std::nullopt;
}

double S57Object::floatValue(std::string_view key) const
{
    // Here a missing number and a stored 0 look alike; numberValue tells them apart.
    return numberValue(key).value_or(0.0);
}

const std::string* S57Object::stringValue(std::string_view key) const
{
    const Value* value = objectForKey(key);
    return value ? std::get_if<std::string>(value) : nullptr;
}

const S57Object::Codes* S57Object::colors() const
{
    return codesValue("color");
}

const std::string* S57Object::zoomLevel(unsigned n) const
{
    return stringValue("zoom level " + std::to_string(n));
}

const std::string& S57Object::name() const
{
    const std::string* text = stringValue("name");
    return text ? *text : emptyText();
}

const std::string& S57Object::information() const
{
    const std::string* text = stringValue("information");
    return text ? *text : emptyText();
}

void S57Object::setName(std::string name)
{
    if (name.empty())
        remove("name");
    else
        add(std::move(name), "name");
}

void S57Object::setInformation(std::string information)
{
    if (information.empty())
        remove("information");
    else
        add(std::move(information), "information");
}

int S57Object::scale()
{
    const int cached = scale_.load(std::memory_order_relaxed);
    if (cached != kNotWorkedOut)
        return cached;
    int worked = kNotWorkedOut;
    if (const std::optional<double> minimum = numberValue("minimum scale")) {
        // Stored numbers are finite; the cast is kept inside the int range all the same.
        const double clamped = std::clamp(std::trunc(*minimum), 0.0, double(std::numeric_limits<int>::max()));
        // For example, 22000.7 gives 22000, while 3000 or a negative number gives 5000.
        worked = clamped < 5000 ? 5000 : static_cast<int>(clamped);
    } else {
        S57ChartItems* cell = s57ChartItems();
        // Returns without storing, so a later call can succeed once the cell is linked.
        if (!cell)
            return kNotWorkedOut;
        const std::shared_ptr<S57CatalogRecord>& record = cell->s57CatalogRecord();
        if (!record || !record->validCell())
            return kNotWorkedOut;
        switch (record->cellType()) {
        case 1: worked = 10000000; break;
        case 2: worked = 1500000; break;
        case 3: worked = 500000; break;
        case 4: worked = 150000; break;
        case 5: worked = 50000; break;
        // Takes purpose 6 and also values outside 1 to 6.
        default: worked = 5000; break;
        }
    }
    // Relaxed order is enough: the number stands alone, and no other data is published through it.
    scale_.store(worked, std::memory_order_relaxed);
    return worked;
}

float S57Object::depthMinimum()
{
    float value = depthMinimum_.load(std::memory_order_relaxed);
    if (value == kNotWorkedOut) {
        // A missing key is cached as 0, so the look-up is not repeated.
        value = static_cast<float>(floatValue("depth minimum"));
        depthMinimum_.store(value, std::memory_order_relaxed);
    }
    return value;
}

float S57Object::depthMaximum()
{
    float value = depthMaximum_.load(std::memory_order_relaxed);
    if (value == kNotWorkedOut) {
        value = static_cast<float>(floatValue("depth maximum"));
        depthMaximum_.store(value, std::memory_order_relaxed);
    }
    return value;
}

// Needed after the map changes, since add and remove leave these caches alone and an old scale or
// depth would persist.
void S57Object::resetCaches()
{
    scale_.store(kNotWorkedOut, std::memory_order_relaxed);
    depthMinimum_.store(kNotWorkedOut, std::memory_order_relaxed);
    depthMaximum_.store(kNotWorkedOut, std::memory_order_relaxed);
}

} // namespace marlix

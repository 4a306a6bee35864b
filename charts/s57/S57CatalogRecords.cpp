/*
 * Keeps the records of one exchange set in a hash map by file name and hands out sorted copies of
 * the list. The map has no useful order, so each sorted view goes through sortedByKey with a
 * comparison that settles ties itself. Lists share the records with the map, so a change to a
 * record shows in both. The description list is a snapshot: adding, removing or loading records
 * does not alter it until setDescriptionFilter runs again.
 */
#include "charts/s57/S57CatalogRecords.h"

#include "charts/s57/ISO8211Wrap.h"
#include "charts/s57/S57Strings.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace marlix {

namespace {

// `records` sorted by a key made once per record (`makeKey`) and compared with `less`: the sorts
// below built their keys (descriptions, file names) anew on every comparison, which cost a
// search keystroke about 100 ms over a few thousand cells.
template <class Key, class MakeKey, class Less>
std::vector<std::shared_ptr<S57CatalogRecord>> sortedByKey(std::vector<std::shared_ptr<S57CatalogRecord>> records,
                                                           MakeKey makeKey, Less less)
{
    std::vector<std::pair<Key, std::shared_ptr<S57CatalogRecord>>> keyed;
    keyed.reserve(records.size());
    for (auto& record : records) {
        // Made before the record is moved from, since the move leaves the pointer null. The
        // records must not be null, which addS57CatalogRecord ensures for those from the map.
        Key key = makeKey(*record);
        keyed.emplace_back(std::move(key), std::move(record));
    }
    // std::sort does not keep equal elements in order, so `less` has to tell different records
    // apart for a repeatable result.
    std::sort(keyed.begin(), keyed.end(), [&less](const auto& a, const auto& b) { return less(a.first, b.first); });
    std::vector<std::shared_ptr<S57CatalogRecord>> sorted;
    sorted.reserve(keyed.size());
    for (auto& entry : keyed)
        sorted.push_back(std::move(entry.second));
    return sorted;
}

} // namespace

void S57CatalogRecords::addS57CatalogRecord(std::shared_ptr<S57CatalogRecord> record)
{
    if (!record)
        return;
    // std::move alone moves nothing; the pointer is taken inside the assignment, after key() has
    // been read. The map is not rekeyed if the record's path changes later.
    records_[record->key()] = std::move(record);
}

void S57CatalogRecords::removeS57CatalogRecord(const S57CatalogRecord& record)
{
    // Erases by file name, so whichever record holds that key goes, even if it is another object
    // than the one passed.
    records_.erase(record.key());
}

bool S57CatalogRecords::load(const std::string& catalogPath)
{
    return ISO8211Wrap::load(catalogPath, *this, &readProblem_);
}

std::vector<std::shared_ptr<S57CatalogRecord>> S57CatalogRecords::s57CatalogRecords() const
{
    std::vector<std::shared_ptr<S57CatalogRecord>> list;
    list.reserve(records_.size());
    for (const auto& [key, record] : records_)
        list.push_back(record);
    return list;
}

namespace {

std::vector<std::shared_ptr<S57CatalogRecord>> sortedByPath(std::vector<std::shared_ptr<S57CatalogRecord>> records)
{
    return sortedByKey<std::string>(std::move(records), [](const S57CatalogRecord& r) { return r.key(); },
                                    [](const std::string& a, const std::string& b) {
                                        const int order = S57Strings::caseInsensitiveCompare(a, b);
                                        // Names that differ only in case compare equal at first;
                                        // the byte comparison then decides, so "AB.000" comes
                                        // before "ab.000".
                                        return order != 0 ? order < 0 : a < b;
                                    });
}

} // namespace

std::vector<std::shared_ptr<S57CatalogRecord>> S57CatalogRecords::s57CatalogRecordsSortedByPath() const
{
    return sortedByPath(s57CatalogRecords());
}

std::vector<std::shared_ptr<S57CatalogRecord>> S57CatalogRecords::s57CatalogRecordsOfCellSortedByPath(
    const std::string& baseName) const
{
    std::vector<std::shared_ptr<S57CatalogRecord>> list;
    // Matches the base name exactly, case included, and sorts only the matches. S57Chart::loadCell
    // needs this order: "AB5X.000" before "AB5X.001", as it skips updates met before the base
    // file.
    for (const auto& [key, record] : records_)
        if (record->baseName() == baseName)
            list.push_back(record);
    return sortedByPath(std::move(list));
}

std::shared_ptr<S57CatalogRecord> S57CatalogRecords::recordForKey(const std::string& key) const
{
    const auto it = records_.find(key);
    return it == records_.end() ? nullptr : it->second;
}

bool S57CatalogRecords::hasPrimaryS57CatalogRecord(const S57CatalogRecord& record) const
{
    return records_.count(record.baseName() + ".000") != 0;
}

void S57CatalogRecords::resetAbleToLoad()
{
    for (auto& [key, record] : records_)
        record->setAbleToLoad(!record->fileMissing());
}

void S57CatalogRecords::setDescriptionFilter(std::string_view rawFilter, bool byDescription)
{
    const std::string_view filter = S57Strings::trimmed(rawFilter);
    std::vector<std::shared_ptr<S57CatalogRecord>> list;
    for (auto& [key, record] : records_) {
        if (!record->binaryPrimary())
            continue;
        const std::string description = record->description();
        if (description.empty())
            continue;
        // Must run before s57ObjectsWithName is read below. In a search by description the empty
        // filter restores each loaded cell's full object list, clearing what an earlier object
        // search left out.
        if (record->loaded())
            record->setObjectNameFilter(byDescription ? std::string_view() : filter);
        bool take;
        if (!filter.empty()) {
            if (byDescription)
                take = S57Strings::beginsWithOverShorter(description, filter)
                       || (filter.size() >= 2 && S57Strings::containsIgnoringCase(description, filter));
            else
                take = record->loaded() && !record->s57ObjectsWithName().empty();
        } else {
            take = byDescription || record->loaded();
        }
        if (take)
            list.push_back(record);
    }
    using Key = std::pair<std::string, std::string>; // description, key
    // The file name is the second part of the key because descriptions may repeat; it is unique in
    // the map, so the order does not depend on the map's.
    withDescription_ = sortedByKey<Key>(
        std::move(list), [](const S57CatalogRecord& r) { return Key(r.description(), r.key()); },
        [](const Key& a, const Key& b) {
            const int order = S57Strings::caseInsensitiveCompare(a.first, b.first);
            return order != 0 ? order < 0 : a.second < b.second;
        });
}

} // namespace marlix

#include "charts/s57/S57CatalogRecords.h"

#include "charts/s57/ISO8211Wrap.h"
#include "charts/s57/S57Strings.h"

#include <algorithm>

namespace marlix {

void S57CatalogRecords::addS57CatalogRecord(std::shared_ptr<S57CatalogRecord> record)
{
    if (!record)
        return;
    records_[record->key()] = std::move(record);
}

void S57CatalogRecords::removeS57CatalogRecord(const S57CatalogRecord& record)
{
    records_.erase(record.key());
}

bool S57CatalogRecords::load(const std::string& catalogPath)
{
    return ISO8211Wrap::load(catalogPath, *this);
}

std::vector<std::shared_ptr<S57CatalogRecord>> S57CatalogRecords::s57CatalogRecords() const
{
    std::vector<std::shared_ptr<S57CatalogRecord>> list;
    list.reserve(records_.size());
    for (const auto& [key, record] : records_)
        list.push_back(record);
    return list;
}

std::vector<std::shared_ptr<S57CatalogRecord>> S57CatalogRecords::s57CatalogRecordsSortedByPath() const
{
    std::vector<std::shared_ptr<S57CatalogRecord>> list = s57CatalogRecords();
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        const std::string ka = a->key();
        const std::string kb = b->key();
        const int order = S57Strings::caseInsensitiveCompare(ka, kb);
        return order != 0 ? order < 0 : ka < kb;
    });
    return list;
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
        record->setAbleToLoad(true);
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
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        const std::string da = a->description();
        const std::string db = b->description();
        const int order = S57Strings::caseInsensitiveCompare(da, db);
        return order != 0 ? order < 0 : a->key() < b->key();
    });
    withDescription_ = std::move(list);
}

} // namespace marlix

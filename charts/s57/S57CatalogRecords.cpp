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

} // namespace marlix

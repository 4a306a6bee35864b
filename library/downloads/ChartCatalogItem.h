#pragma once
// One downloadable chart package of a product catalog: its key (cell name or chart number, which
// names the package file, its folder and the installed-edition record), the title shown, the
// package's address and its edition date. Any field but the key may be absent; a catalog keeps
// only entries with a key. An entry refers to its catalog without owning it: the catalog owns its
// entries, and catalog() is empty once the catalog is gone.

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace marlix {

class ChartCatalog;

class ChartCatalogItem {
public:
    ChartCatalogItem(std::weak_ptr<const ChartCatalog> catalog, std::optional<QString> key,
                     std::optional<QString> name, std::optional<QString> url, std::optional<QDateTime> date);
    virtual ~ChartCatalogItem();
    ChartCatalogItem(const ChartCatalogItem&) = delete;
    ChartCatalogItem& operator=(const ChartCatalogItem&) = delete;

    std::shared_ptr<const ChartCatalog> catalog() const { return catalog_.lock(); }
    const std::optional<QString>& key() const { return key_; }
    const std::optional<QString>& name() const { return name_; }
    const std::optional<QString>& url() const { return url_; }
    const std::optional<QDateTime>& date() const { return date_; }

    // An entry's edition date: every "T" becomes one blank and every "Z" goes, then
    // "%Y-%m-%d %H:%M:%S" read as UTC (so "2020-01-31T23:59:00Z" and "2020-01-31 23:59:00" are one
    // instant); nothing for an absent text or one that does not match, never an error.
    static std::optional<QDateTime> itemDateFromString(const std::optional<QString>& text);

private:
    std::weak_ptr<const ChartCatalog> catalog_;
    std::optional<QString> key_;
    std::optional<QString> name_;
    std::optional<QString> url_;
    std::optional<QDateTime> date_;
};

} // namespace marlix

// The chart library's list file ("MarlixCharts.plist") as the chart manager reads it at
// start-up: arbitrary bytes through the property-list reader, the numbered entries and each
// entry into a catalog. Checks: no crash; the list written back can always be written, and it
// reads again to the same catalogs (those it left out aside).

#include "FuzzCheck.h"

#include "library/OldCatalog.h"
#include "platform/PropertyList.h"

#include <QByteArray>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

using marlix::fuzz::check;

namespace {

std::vector<std::shared_ptr<marlix::OldCatalog>> catalogsOf(const QVariant& root)
{
    std::vector<std::shared_ptr<marlix::OldCatalog>> catalogs;
    for (const QVariantMap& entry : marlix::OldCatalog::listEntries(root)) {
        auto catalog = marlix::OldCatalog::catalog();
        catalog->fromDictionary(entry);
        catalogs.push_back(std::move(catalog));
    }
    return catalogs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QVariant root;
    if (!marlix::PropertyList::fromData(input, root))
        return 0;
    const auto catalogs = catalogsOf(root);
    for (const auto& catalog : catalogs)
        (void)catalog->isS57Catalog();

    const QVariantMap written = marlix::OldCatalog::listFile(catalogs);
    check(written.size() <= qsizetype(catalogs.size()));
    QByteArray xml;
    check(marlix::PropertyList::toXml(written, xml, nullptr));
    QVariant again;
    check(marlix::PropertyList::fromData(xml, again));
    const auto back = catalogsOf(again);
    check(back.size() == std::size_t(written.size()));
    // Every catalog with a path that XML can carry comes back the same, in the same order.
    std::size_t next = 0;
    for (const auto& catalog : catalogs) {
        QByteArray entry;
        if (catalog->path().isEmpty() || !marlix::PropertyList::toXml(catalog->chartDictionary(), entry, nullptr))
            continue;
        check(next < back.size());
        const auto& b = back[next++];
        check(b->path() == catalog->path() && b->name() == catalog->name() && b->kelv() == catalog->kelv() &&
              b->isVisible() == catalog->isVisible());
    }
    check(next == back.size());
    return 0;
}

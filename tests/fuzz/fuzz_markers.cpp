// Feeds arbitrary property-list bytes through the marker-list reader as the chart-marker and
// annotation lists fill themselves from it: no crash, every kept marker lies inside the valid
// ranges, and every kept marker can be written back into an entry of the file.

#include "FuzzCheck.h"

#include "navdata/Annotate.h"
#include "navdata/ChartMarker.h"
#include "platform/PropertyList.h"

#include <QByteArray>
#include <QVariant>

#include <cstdint>

using marlix::fuzz::check;

namespace {

void readAs(const QVariantMap& root, const std::function<std::shared_ptr<marlix::ChartMarker>()>& make)
{
    std::vector<std::shared_ptr<marlix::ChartMarker>> markers;
    const auto read = marlix::ChartMarker::appendEntries(root, make, markers);
    check(read.kept == qsizetype(markers.size()) && read.kept <= read.dictionaries);
    for (const auto& m : markers) {
        marlix::fuzz::checkPosition(m->latitude(), m->longitude());
        check(m->longitude() > -180.0f && m->longitude() < 180.0f);  // the markers' open ranges
        check(m->latitude() > -90.0f && m->latitude() < 90.0f);
        QStringList keys;
        QVariantList entries;
        m->buildKey(keys);
        m->buildDictionary(entries);
        check(keys.size() == entries.size());
        check(keys.isEmpty() == m->name().isEmpty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QVariant value;
    if (!marlix::PropertyList::fromData(input, value) || value.typeId() != QMetaType::QVariantMap)
        return 0;
    const QVariantMap root = value.toMap();
    readAs(root, [] { return marlix::ChartMarker::chartMarker(); });
    readAs(root, [] { return marlix::Annotate::annotate(); });
    return 0;
}

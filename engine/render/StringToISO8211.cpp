#include "engine/render/StringToISO8211.h"

#include "charts/s57/ISO8211Wrap.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "platform/Log.h"

namespace marlix {

std::vector<ChartHeaderRef> StringToISO8211::chartHeaders(const QString& path)
{
    S57CatalogRecords records;
    // An unreadable catalogue adds no record: its answer says no more than the list does.
    ISO8211Wrap::load(path.toStdString(), records);
    std::vector<ChartHeaderRef> headers;
    const auto all = records.s57CatalogRecords();
    headers.reserve(all.size());
    for (const auto& record : all) {
        // A file the catalogue lists but lacks has nothing to draw; the chart library marks it.
        if (record->fileMissing())
            continue;
        if (ChartHeaderRef header = ChartHeader::make(record))
            headers.push_back(std::move(header));
        else
            qCInfo(lcEngine).noquote() << "chart index: left out" << QString::fromStdString(record->path())
                                       << "(its name does not end in a three-digit version)";
    }
    return headers;
}

} // namespace marlix

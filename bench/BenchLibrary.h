#pragma once
// What the chart library's benches share: exchange sets listed and loaded in memory, as the
// library's read leaves them, with no file behind them.

#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"
#include "charts/s57/S57ChartsModel.h"
#include "library/ChartManagerModel.h"
#include "library/OldCatalog.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace marlix::bench {

// The exchange set `name` under `dir`, of one cell described as `description` and compiled at
// 1:`compiledScale`: its chart in `charts`, its catalog in `model`, loaded.
inline void addLoadedExchangeSet(S57ChartsModel& charts, ChartManagerModel& model, const QTemporaryDir& dir,
                                 const char* name, const std::string& description, int compiledScale)
{
    auto record = std::make_shared<S57CatalogRecord>();
    record->setPath(dir.filePath(QString::fromLatin1(name)).toStdString() + "/" + name + ".000");
    record->setDescription(description);
    record->setFormat("BIN");
    record->setBinaryPrimary(true);
    record->setCompiledScale(compiledScale);
    auto records = std::make_shared<S57CatalogRecords>();
    records->addS57CatalogRecord(record);
    auto set = std::make_shared<S57Chart>();
    set->setS57CatalogRecords(records);
    charts.addS57Chart(set);
    auto catalog = OldCatalog::catalog();
    catalog->setPath(dir.filePath(QString::fromLatin1(name) + "/CATALOG.031"));
    catalog->setName(QString::fromLatin1(name));
    catalog->setS57Chart(set);
    catalog->setLoaded(true);
    model.addCatalog(catalog);
}

} // namespace marlix::bench

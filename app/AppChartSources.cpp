/*
 * Runs the catalog panel modally and adds what it returns to the given source list.
 */
#include "app/AppChartSources.h"

#include "core/Alert.h"
#include "library/downloads/CatalogPanelController.h"
#include "library/downloads/DownloadManagerCatalog.h"
#include "library/downloads/DownloadManagerModel.h"

#include <QString>
#include <QWidget>

namespace marlix {

std::shared_ptr<DownloadManagerCatalog> addChartSourceFromPanel(QWidget* parent, const QString& baseChartsPath,
                                                                DownloadManagerModel& sources)
{
    CatalogPanelController panel(nullptr, baseChartsPath, nullptr, parent);
    auto catalog = panel.showModal();
    if (!catalog)
        return nullptr;
    // A failed save does not change the answer: the catalog is returned either way, so null means
    // only that the panel gave none.
    if (!sources.addCatalog(catalog))
        Alert::showMessage(parent, Alert::localizedStringWithKey(QStringLiteral("The chart source could not be saved.")));
    return catalog;
}

} // namespace marlix

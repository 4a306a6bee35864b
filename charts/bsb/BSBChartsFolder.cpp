/*
 * Scans one directory for raster charts and keeps those that qualify, then derives from them a
 * filtered list sorted by description. The scan opens a chart, judges it by its header and closes
 * it again, so the kept charts hold header values but no open reader. Replacing the charts follows
 * a fixed order: unload through the shared model, swap the list, apply the remembered filter,
 * announce the change.
 */
#include "charts/bsb/BSBChartsFolder.h"

#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsModel.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace marlix {

std::shared_ptr<BSBChartsFolder> BSBChartsFolder::bsbChartsFolder()
{
    return std::make_shared<BSBChartsFolder>();
}

bool BSBChartsFolder::isChart(const QString& fileName)
{
    const QString extension = QFileInfo(fileName).suffix();
    return extension.compare(QLatin1String("KAP"), Qt::CaseInsensitive) == 0
        || extension.compare(QLatin1String("CAP"), Qt::CaseInsensitive) == 0
        || extension.compare(QLatin1String("NOS"), Qt::CaseInsensitive) == 0;
}

// Appends to chartsArray_ without clearing it; reloadCharts empties the list before it calls this.
// Charts taken before a stop stay in the list although the answer is false.
bool BSBChartsFolder::loadFolder(const QString& path, std::stop_token stop)
{
    bool taken = false;
    refused_.clear();
    const QDir dir(path);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& entry : entries) {
        if (stop.stop_requested())
            return false;
        if (!isChart(entry))
            continue;
        std::shared_ptr<BSBChart> chart = BSBChart::bsbChart();
        QString why;
        if (!chart->loadHeader(dir.filePath(entry), &why)) {
            refused_.append(dir.filePath(entry) + QStringLiteral(": ") + why);
            continue;
        }
        // Every header has a description (a NOS chart without a "Name" line an empty one).
        const QString description = chart->description();
        // These tests must come before closeChart below, because hasCalibration needs an open
        // reader and a closed chart answers phase shift 0 whatever its header says.
        if (!description.contains(QLatin1String("world"), Qt::CaseInsensitive)
            && chart->hasCalibration() && chart->phaseShift() == 0.0f) {
            chartsArray_.push_back(chart);
            taken = true;
        }
        // Reached by charts taken and left out alike, so a large folder does not keep one file
        // open per chart.
        chart->closeChart();
    }
    if (taken)
        chartsPath_ = path;
    return taken;
}

void BSBChartsFolder::buildExtents(const S57Controller& projection, const std::shared_ptr<BSBChart>& loadedChart)
{
    for (const std::shared_ptr<BSBChart>& chart : chartsArray_) {
        chart->buildExtentOnChartPath(projection);
        if (chart == loadedChart)
            chart->buildScaledExtentOnChart();
    }
}

void BSBChartsFolder::setDescriptionFilter(const S57Controller* /*projection*/, const QString& filter, bool useNames)
{
    // The filter is kept untrimmed with its mode, so that reloadCharts and takeCharts can apply it
    // to the new charts.
    lastFilterString_ = filter;
    lastFilterUseCellName_ = useNames;
    const QString text = filter.trimmed();
    // Each passing chart with its description, made once: the sort compared descriptions made
    // anew (locked, copied and capitalised) twice per comparison, some 20,000 of them for a
    // folder of 1,000 charts, and the chart manager filters again after every chart or cell read.
    std::vector<std::pair<QString, std::shared_ptr<BSBChart>>> passing;
    for (const std::shared_ptr<BSBChart>& chart : chartsArray_) {
        QString description = chart->description();
        bool pass;
        if (useNames) {
            if (filter.isNull() || text.isEmpty()) {
                pass = true;
            } else {
                const QString number = chart->number();
                // One letter matches beginnings only: "e" does not find "Harbour Entrance", while
                // "en" does.
                pass = description.startsWith(text, Qt::CaseInsensitive) || number.startsWith(text, Qt::CaseInsensitive)
                    || (text.size() >= 2
                        && (description.contains(text, Qt::CaseInsensitive) || number.contains(text, Qt::CaseInsensitive)));
            }
        } else {
            pass = chart->loaded();
        }
        if (pass)
            passing.emplace_back(std::move(description), chart);
    }
    // Being stable, the sort leaves charts with equal descriptions in the order of chartsArray_.
    std::stable_sort(passing.begin(), passing.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    std::vector<std::shared_ptr<BSBChart>> sorted;
    sorted.reserve(passing.size());
    for (auto& [description, chart] : passing)
        sorted.push_back(std::move(chart));
    chartsWithDescriptionArray_ = std::move(sorted);
}

void BSBChartsFolder::reloadCharts()
{
    // Must come before the list is cleared: the model looks for the loaded chart in charts(), and
    // would not find it in an empty list and leave it loaded.
    BSBChartsModel::bsbCharts()->unloadAnyChartsInFolder(this);
    chartsArray_.clear();
    chartsWithDescriptionArray_.clear();
    if (!chartsPath_.isEmpty())
        loadFolder(chartsPath_);
    setDescriptionFilter(nullptr, lastFilterString_, lastFilterUseCellName_);
    // Other charts now: what was drawn from the earlier ones is asked for again.
    BSBChart::outlinesChanged();
}

void BSBChartsFolder::takeCharts(const std::shared_ptr<BSBChartsFolder>& read)
{
    // The old list must still be in place here, as in reloadCharts. chartsPath_ and refused_ keep
    // their values; only the charts are taken from `read`.
    BSBChartsModel::bsbCharts()->unloadAnyChartsInFolder(this);
    chartsArray_ = read ? read->charts() : std::vector<std::shared_ptr<BSBChart>>{};
    chartsWithDescriptionArray_.clear();
    setDescriptionFilter(nullptr, lastFilterString_, lastFilterUseCellName_);
    BSBChart::outlinesChanged();
}

} // namespace marlix

/*
 * Keeps the raster folders and the single loaded chart behind one mutex. Folders are scanned
 * without the lock and appended afterwards; a chart is likewise decoded first and only then made
 * the loaded one. Methods that visit every folder work on a copy of the list, and those that call
 * other locking members do so without holding the mutex, which is not recursive.
 */
#include "charts/bsb/BSBChartsModel.h"

#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsFolder.h"
#include "platform/StartupTrace.h"

#include <algorithm>

namespace marlix {

BSBChartsModel* BSBChartsModel::bsbCharts()
{
    static BSBChartsModel* shared = new BSBChartsModel();
    return shared;
}

std::shared_ptr<BSBChartsFolder> BSBChartsModel::loadFolder(const QString& path, QStringList* refused)
{
    std::shared_ptr<BSBChartsFolder> folder = readFolder(path, {}, refused);
    addFolder(folder);
    return folder;
}

std::shared_ptr<BSBChartsFolder> BSBChartsModel::readFolder(const QString& path, std::stop_token stop,
                                                            QStringList* refused)
{
    std::shared_ptr<BSBChartsFolder> folder = BSBChartsFolder::bsbChartsFolder();
    const bool taken = folder->loadFolder(path, std::move(stop));
    // Copied before the null return below, since the reasons would otherwise be lost with the
    // folder when no chart qualified.
    if (refused)
        *refused = folder->refused();
    if (!taken)
        return nullptr;
    return folder;
}

void BSBChartsModel::addFolder(std::shared_ptr<BSBChartsFolder> folder)
{
    if (!folder)
        return;
    {
        std::lock_guard lock(mutex_);
        chartFoldersArray_.push_back(std::move(folder));
    }
    // Comes after the append, so that whoever sees the new generation and asks again finds the new
    // folder in the list.
    BSBChart::outlinesChanged();
}

void BSBChartsModel::removeFolder(const std::shared_ptr<BSBChartsFolder>& folder)
{
    if (!folder)
        return;
    // Called before the lock is taken, because it locks the same mutex itself and would deadlock
    // inside the block below.
    unloadAnyChartsInFolder(folder.get());
    {
        std::lock_guard lock(mutex_);
        chartFoldersArray_.erase(std::remove(chartFoldersArray_.begin(), chartFoldersArray_.end(), folder),
                                 chartFoldersArray_.end());
    }
    BSBChart::outlinesChanged();
}

void BSBChartsModel::unloadAnyChartsInFolder(const BSBChartsFolder* folder)
{
    if (!folder)
        return;
    const std::shared_ptr<BSBChart> loaded = loadedChart();
    if (!loaded)
        return;
    const auto& charts = folder->charts();
    // The lock is not held between loadedChart() and this call; unloadChart checks again under the
    // lock that the chart is still the loaded one.
    if (std::find(charts.begin(), charts.end(), loaded) != charts.end())
        unloadChart(loaded);
}

std::vector<std::shared_ptr<BSBChartsFolder>> BSBChartsModel::chartFolders() const
{
    std::lock_guard lock(mutex_);
    return chartFoldersArray_;
}

void BSBChartsModel::buildExtents(const S57Controller& projection)
{
    const std::shared_ptr<BSBChart> loaded = loadedChart();
    for (const std::shared_ptr<BSBChartsFolder>& folder : chartFolders())
        folder->buildExtents(projection, loaded);
}

bool BSBChartsModel::loadChart(const std::shared_ptr<BSBChart>& chart)
{
    // The slow decode runs before the lock, so other threads can use the model meanwhile, and a
    // failure leaves the loaded chart as it was.
    if (!chart || !chart->loadChart())
        return false;
    std::lock_guard lock(mutex_);
    // One loaded chart at a time: a previous one that the caller did not unload would keep its
    // images and reader for good, as no unloadChart could reach it any more.
    if (loadedBSBChart_ && loadedBSBChart_ != chart) {
        loadedBSBChart_->setLoaded(false);
        loadedBSBChart_->closeChart();
    }
    loadedBSBChart_ = chart;
    // Off gives 2 * 0 + 1 = 1 (kDay), on gives 2 * 1 + 1 = 3 (kNight). The palette is chosen
    // before buildImageRefs, which builds the images through it.
    chart->setColorTable(2 * unsigned(lowLight_) + 1);
    chart->buildImageRefs();
    chart->setLoaded(true);
    StartupTrace::mark("raster read");
    return true;
}

void BSBChartsModel::unloadChart(const std::shared_ptr<BSBChart>& chart)
{
    std::lock_guard lock(mutex_);
    if (!chart || chart != loadedBSBChart_ || !chart->loaded())
        return;
    chart->setLoaded(false);
    chart->closeChart();
    loadedBSBChart_.reset();
}

std::shared_ptr<BSBChart> BSBChartsModel::loadedChart() const
{
    std::lock_guard lock(mutex_);
    return loadedBSBChart_;
}

void BSBChartsModel::setDescriptionFilter(const S57Controller* projection, const QString& filter, bool useNames)
{
    for (const std::shared_ptr<BSBChartsFolder>& folder : chartFolders())
        folder->setDescriptionFilter(projection, filter, useNames);
}

bool BSBChartsModel::lowLight() const
{
    std::lock_guard lock(mutex_);
    return lowLight_;
}

void BSBChartsModel::setLowLight(bool on)
{
    // Flag and palette change under one lock, so a chart that loadChart installs at the same time
    // gets the new flag or is switched here.
    std::lock_guard lock(mutex_);
    lowLight_ = on;
    if (loadedBSBChart_) {
        loadedBSBChart_->setColorTable(2 * unsigned(on) + 1);
        loadedBSBChart_->buildImageRefs();
    }
}

} // namespace marlix

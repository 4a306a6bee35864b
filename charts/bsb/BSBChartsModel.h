#pragma once
// The shared list of raster chart folders, the one raster chart whose image is loaded, and the
// low-light switch (DAY palette when off, NGT when on; DSK only through
// BSBChart::setColorTable). Only one chart of all folders is loaded at a time: the chart
// manager unloads the previous chart before it loads the next (loadChart unloads it otherwise).
//
// Threads: a folder is read on any thread (readFolder) and added, removed, filtered and its
// outlines built on the main thread;
// loadChart runs on the chart-loading thread (it decodes without holding the model's lock),
// unloadChart and setLowLight on the main thread. The model's own state is locked.

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

namespace marlix {

class BSBChart;
class BSBChartsFolder;
class S57Controller;

class BSBChartsModel {
public:
    // The shared instance, made on first use and never destroyed.
    static BSBChartsModel* bsbCharts();

    BSBChartsModel() = default;
    BSBChartsModel(const BSBChartsModel&) = delete;
    BSBChartsModel& operator=(const BSBChartsModel&) = delete;

    // Scans the folder; the new folder (appended) or null when no chart qualified.
    std::shared_ptr<BSBChartsFolder> loadFolder(const QString& path, QStringList* refused = nullptr);
    // loadFolder in two halves: the scan, of any thread (a new folder, not in the model; null
    // when no chart qualified or the stop was asked for), then its append on the main thread.
    // `refused`, when given, gets the folder's chart files that could not be read
    // (BSBChartsFolder::refused), also when no chart qualified.
    static std::shared_ptr<BSBChartsFolder> readFolder(const QString& path, std::stop_token stop = {},
                                                       QStringList* refused = nullptr);
    void addFolder(std::shared_ptr<BSBChartsFolder> folder);
    // Unloads the folder's chart if it is the loaded one, then removes the folder.
    void removeFolder(const std::shared_ptr<BSBChartsFolder>& folder);
    // Unloads the loaded chart if it belongs to the folder.
    void unloadAnyChartsInFolder(const BSBChartsFolder* folder);
    std::vector<std::shared_ptr<BSBChartsFolder>> chartFolders() const;

    // Every folder rebuilds its outlines on the chart view (the loaded chart also its 1/16 one).
    void buildExtents(const S57Controller& projection);
    // Decodes the chart; on success it becomes the loaded chart in the palette of the
    // low-light setting, with its images built, and a previously loaded other chart is
    // unloaded. False (nothing changed) when decoding fails.
    bool loadChart(const std::shared_ptr<BSBChart>& chart);
    // Only for the loaded chart: clears loaded, closes it, no chart is loaded.
    void unloadChart(const std::shared_ptr<BSBChart>& chart);
    std::shared_ptr<BSBChart> loadedChart() const;
    // Passes the filter to every folder.
    void setDescriptionFilter(const S57Controller* projection, const QString& filter, bool useNames);

    bool lowLight() const;
    // Stores the flag; a loaded chart switches to NGT (on) or DAY (off) at once.
    void setLowLight(bool on);

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<BSBChartsFolder>> chartFoldersArray_;
    std::shared_ptr<BSBChart> loadedBSBChart_;
    bool lowLight_ = false;
};

} // namespace marlix

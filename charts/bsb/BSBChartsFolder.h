#pragma once
// One folder of raster chart files (KAP, CAP, NOS; the .BSB files beside them are index files
// and are not read), scanned once: the charts that qualify, in directory order, and a
// filtered list sorted by description for the chart manager's outline.
//
// A chart qualifies when its header opens, its description does not contain "world" (ignoring
// case), it has more than one reference point, and a phase shift of exactly 0 (charts that
// cross the 180 degree meridian are left out). Each chart's reader is closed after the scan.
//
// Threads: a fresh folder may be scanned on any thread (the scan touches nothing shared: each
// chart's header is read and closed under the chart's own lock); once the folder is in the
// shared model it is filtered, rescanned and outlined on the main thread only. No locks.

#include <QString>
#include <QStringList>

#include <memory>
#include <stop_token>
#include <vector>

namespace marlix {

class BSBChart;
class S57Controller;

class BSBChartsFolder {
public:
    static std::shared_ptr<BSBChartsFolder> bsbChartsFolder();

    // Scans `path` (not its subfolders); true when at least one chart was taken, and then
    // chartsPath() becomes the path. A stop asked for ends the scan early with false (what
    // was scanned is then of no use).
    bool loadFolder(const QString& path, std::stop_token stop = {});
    // The chart files of the last scan that could not be read, each as "<path>: <reason>" (a
    // chart left out by the rules above is no refusal).
    const QStringList& refused() const { return refused_; }
    // The extension is KAP, CAP or NOS, ignoring case.
    static bool isChart(const QString& fileName);

    const std::vector<std::shared_ptr<BSBChart>>& charts() const { return chartsArray_; }
    const std::vector<std::shared_ptr<BSBChart>>& chartsWithDescription() const { return chartsWithDescriptionArray_; }
    QString chartsPath() const { return chartsPath_; }
    QString lastFilterString() const { return lastFilterString_; }
    bool lastFilterUseCellName() const { return lastFilterUseCellName_; }

    // Every chart rebuilds its outline on the chart view; the loaded chart also its 1/16 path.
    void buildExtents(const S57Controller& projection, const std::shared_ptr<BSBChart>& loadedChart);
    // With `useNames`: the charts whose description or number starts with the trimmed filter
    // (ignoring case) or, from two characters on, contains it; all of them for a null or
    // blank filter. Without: only the loaded chart. Sorted by description, ignoring case.
    // The projection is not used by raster folders.
    void setDescriptionFilter(const S57Controller* projection, const QString& filter, bool useNames);
    // Unloads this folder's chart if it is the loaded one, scans chartsPath() again and
    // reapplies the last filter.
    void reloadCharts();
    // As reloadCharts, with the charts of a scan of chartsPath() made elsewhere (another
    // thread's; null when no chart qualified) in place of a scan here.
    void takeCharts(const std::shared_ptr<BSBChartsFolder>& read);

private:
    QString chartsPath_;
    std::vector<std::shared_ptr<BSBChart>> chartsArray_;
    std::vector<std::shared_ptr<BSBChart>> chartsWithDescriptionArray_;
    QStringList refused_;
    QString lastFilterString_;
    bool lastFilterUseCellName_ = false;
};

} // namespace marlix

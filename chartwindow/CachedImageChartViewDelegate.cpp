#include "chartwindow/CachedImageChartViewDelegate.h"

#include "chartwindow/ChartTileImageCache.h"
#include "platform/Log.h"
#include "platform/MemoryTrim.h"

namespace marlix {

namespace {

// The entries are named like an object without a description of its own: class and address.
// A trace of the chart library's loading: debug level, off unless switched on.
void logReport(const char* report, const char* className, const void* object)
{
    qCDebug(lcChartWindow, ">>> %s:<%s: %p>", report, className, object);
}

} // namespace

CachedImageChartViewDelegate::CachedImageChartViewDelegate() = default;

CachedImageChartViewDelegate::~CachedImageChartViewDelegate() = default;

void CachedImageChartViewDelegate::chartViewWillScrollToPoint(const QPointF&) {}
void CachedImageChartViewDelegate::chartViewDidScrollToPoint(const QPointF&) {}
void CachedImageChartViewDelegate::chartViewDidScrollToPointByDragging(const QPointF&) {}
void CachedImageChartViewDelegate::chartViewWillZoomToScale(int32_t) {}

void CachedImageChartViewDelegate::chartViewDidZoomToScale(int32_t scale)
{
    ChartTileImageCache::chartEvent(ChartTileImageCache::kEventZoom, scale);
    // The outlines and pictures of the last scale go; those of this one are made in the frames
    // that follow.
    MemoryTrim::soon();
}

void CachedImageChartViewDelegate::chartViewDidLoadItem(const OldCatalog*) {}

void CachedImageChartViewDelegate::chartViewDidLoadS57Chart(const S57Chart*, const S57CatalogRecord*)
{
    ChartTileImageCache::chartEvent(ChartTileImageCache::kEventS57ChartLoaded, 0);
    // The read's buffers were freed on the loading thread, and the cell's first frames follow.
    MemoryTrim::soon();
}

void CachedImageChartViewDelegate::chartViewWillUnloadItem(const OldCatalog* item)
{
    logReport("chartViewWillUnloadItem", "OldCatalog", item);
}

void CachedImageChartViewDelegate::chartViewDidUnloadItem(const OldCatalog* item)
{
    logReport("chartViewDidUnloadItem", "OldCatalog", item);
}

void CachedImageChartViewDelegate::chartViewWillUnloadS57Chart(const S57Chart*, const S57CatalogRecord*) {}

void CachedImageChartViewDelegate::chartViewDidUnloadS57Chart(const S57Chart*, const S57CatalogRecord*)
{
    ChartTileImageCache::chartEvent(ChartTileImageCache::kEventS57ChartUnloaded, 0);
    MemoryTrim::soon();
}

void CachedImageChartViewDelegate::chartViewWillUnloadBSBChart(const BSBChart* chart)
{
    logReport("chartViewWillUnloadBSBChart", "BSBChart", chart);
}

void CachedImageChartViewDelegate::chartViewDidUnloadBSBChart(const BSBChart* chart)
{
    logReport("chartViewDidUnloadBSBChart", "BSBChart", chart);
    ChartTileImageCache::chartEvent(ChartTileImageCache::kEventBSBChartUnloaded, 0);
    MemoryTrim::soon();
}

void CachedImageChartViewDelegate::chartOverviewWillScrollToPoint(const QPointF&) {}
void CachedImageChartViewDelegate::chartOverviewDidScrollToPoint(const QPointF&) {}

void CachedImageChartViewDelegate::viewMenuOption(int32_t option, bool value)
{
    if (option != kOptionRasterChartView)
        return;
    ChartTileImageCache::chartImageCache().setRasterChartShown(value);
    ChartTileImageCache::overviewCache().setRasterChartShown(value);
}

} // namespace marlix

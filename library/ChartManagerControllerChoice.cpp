// Which charts suit an area of the chart or a position. The rectangle tests follow the
// chart view's conventions: a rectangle without width or height is empty, meets nothing and
// is contained in nothing; edges that only touch do not intersect.

#include "core/NoPosition.h"
#include "library/ChartManagerController.h"

#include "core/OSXUtil.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57ChartItems.h"
#include "library/ChartLibraryRects.h"
#include "library/ChartLibraryS57Model.h"
#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsFolder.h"
#include "charts/bsb/BSBChartsModel.h"

#include <algorithm>
#include <limits>

namespace marlix {

namespace {

// A catalogue record the loading thread may pick: not loaded, loadable, a base cell, in the
// display scale, with an outline on the chart.
bool isCandidate(ChartLibraryS57Model& model, S57CatalogRecord& record)
{
    // A failed read has setAbleToLoad(false) called on its record, so this test also keeps a
    // loading pass from picking the same cell again and again.
    if (record.loaded() || !record.ableToLoad() || !record.binaryPrimary())
        return false;
    if (!model.s57CatalogRecordWithInScale(record))
        return false;
    // s57CatalogRecordForRect dereferences the outline without a check of its own and relies on
    // this one.
    const QPainterPath* extent = record.extentOnChart();
    return extent && !extent->isEmpty();
}

} // namespace

// Scans every candidate record and keeps one by the area of its bounding box. Mode 1 takes the
// largest that meets r without containing it, mode 2 the smallest that contains r, mode 3 the
// largest that lies inside r; other modes give null. A loading pass asks for mode 2 first, then 1,
// then 3.
std::shared_ptr<S57CatalogRecord> ChartManagerController::s57CatalogRecordForRect(const QRectF& r, int mode) const
{
    if (mode < 1 || mode > 3 || !s57Model_)
        return nullptr;
    std::shared_ptr<S57CatalogRecord> best;
    // Mode 2 looks for a minimum and so starts from the top; the other modes start from zero, so
    // an outline whose box has no area cannot win there.
    double bestArea = mode == 2 ? std::numeric_limits<double>::max() : 0.0;
    for (const auto& set : s57Model_->s57Charts()) {
        if (!set)
            continue;
        for (const auto& record : s57Model_->s57CatalogRecords(*set)) {
            if (!record || !isCandidate(*s57Model_, *record))
                continue;
            const QRectF b = record->extentOnChart()->boundingRect();
            const double area = b.width() * b.height();
            bool better = false;
            switch (mode) {
            // With r from 0 to 10 both ways, a cell spanning 8 to 20 by 0 to 10 (area 120) beats
            // one spanning 2 to 6 both ways (area 16), though the second lies wholly inside r. On
            // equal areas the first one found stays.
            case 1: better = ChartLibraryRects::intersects(b, r) && !ChartLibraryRects::contains(b, r) && area > bestArea; break;
            case 2: better = ChartLibraryRects::contains(b, r) && area < bestArea; break;
            case 3: better = ChartLibraryRects::contains(r, b) && area > bestArea; break;
            }
            if (better) {
                best = record;
                bestArea = area;
            }
        }
    }
    return best;
}

// Searches the cells in the model's order for the smallest one that contains r, not for one
// contained in it. The pass compares the result with the mode 2 pick to decide whether a smaller
// container still has to be loaded.
std::shared_ptr<S57CatalogRecord> ChartManagerController::loadedS57CatalogRecordContainedInRect(const QRectF& r) const
{
    if (!s57Model_)
        return nullptr;
    std::shared_ptr<S57CatalogRecord> best;
    double bestArea = std::numeric_limits<double>::max();
    for (const auto& cell : s57Model_->order()) {
        const auto record = cell ? cell->s57CatalogRecord() : nullptr;
        if (!record || !s57Model_->s57CatalogRecordWithInScale(*record))
            continue;
        const QPainterPath* extent = record->extentOnChart();
        if (!extent || extent->isEmpty())
            continue;
        const QRectF b = extent->boundingRect();
        // The box test comes first because it is cheap and the coverage path has to be fetched per
        // cell. Both are needed: the box of an L-shaped cell can contain r while its coverage
        // leaves r out.
        if (!ChartLibraryRects::contains(b, r) || !hasCoverageForRect(*record, r))
            continue;
        const double area = b.width() * b.height();
        if (area < bestArea) {
            best = record;
            bestArea = area;
        }
    }
    return best;
}

bool ChartManagerController::hasCoverageForRect(const S57CatalogRecord& record, const QRectF& r) const
{
    if (!s57Model_ || !model_)
        return false;
    // Coverage comes from the cell's chart items, so a record that has none in the model counts as
    // not covering r.
    const auto cell = model_->s57ChartItemsFrom(&record);
    if (!cell)
        return false;
    const QPainterPath coverage = s57Model_->coveragePath(*cell, s57Controller_);
    return !coverage.isEmpty() && OSXUtil::pathContainsRect(coverage, r);
}

std::shared_ptr<S57CatalogRecord> ChartManagerController::smallestS57CatalogRecord(
    const std::shared_ptr<S57CatalogRecord>& a, const std::shared_ptr<S57CatalogRecord>& b)
{
    // On equal areas b wins. The pass gives the loaded cell as a and the unloaded candidate as b,
    // so a tie leads to a load.
    if (a && b)
        return a->area() < b->area() ? a : b;
    return a ? a : b;
}

bool ChartManagerController::s57CatalogRecordIntersectsRect(const S57CatalogRecord& record, const QRectF& r)
{
    // Tests the bounding box, so a cell can count as meeting r where its real outline does not. A
    // record without an outline counts as outside, which makes it eligible for unloading.
    const QPainterPath* extent = record.extentOnChart();
    return extent && !extent->isEmpty() && ChartLibraryRects::intersects(extent->boundingRect(), r);
}

// Finds the smallest in-scale cell at p. Loaded records compete too, unlike in isCandidate: when a
// loaded cell wins, plotPosition sees that nothing needs loading and does not queue a larger one.
std::shared_ptr<S57CatalogRecord> ChartManagerController::s57CatalogRecordForPosition(const QPointF& p) const
{
    if (!isKnown(p) || !s57Model_)
        return nullptr;
    std::shared_ptr<S57CatalogRecord> best;
    double bestArea = std::numeric_limits<double>::max();
    for (const auto& set : s57Model_->s57Charts()) {
        if (!set)
            continue;
        for (const auto& record : s57Model_->s57CatalogRecords(*set)) {
            if (!record || !record->ableToLoad() || !record->binaryPrimary())
                continue;
            if (!s57Model_->recordHasPosition(*record, s57Controller_, p))
                continue;
            if (!s57Model_->s57CatalogRecordWithInScale(*record))
                continue;
            const double area = record->area();
            if (!(area < bestArea))
                continue;
            // For a loaded cell the chart items must confirm the position as well. This has to
            // happen before best is set, so that a cell rejected here leaves the place to a larger
            // one.
            if (record->loaded()) {
                const auto cell = model_ ? model_->s57ChartItemsFrom(record.get()) : nullptr;
                if (!cell || !s57Model_->hasPosition(*cell, s57Controller_, p))
                    continue;
            }
            best = record;
            bestArea = area;
        }
    }
    return best;
}

// Scores each raster chart by the share of r it covers divided by its scale number, so detail
// counts as well as coverage. A chart at 50000 covering all of r scores 1/50000, doubled for the
// centre to 0.00004; one at 10000 covering 0.4 with the centre scores 0.00008 and wins.
std::shared_ptr<BSBChart> ChartManagerController::bsbChartForRect(const QRectF& r) const
{
    const double rArea = r.width() * r.height();
    const QPointF centre(r.x() + r.width() * 0.5, r.y() + r.height() * 0.5);
    // A chart that states no scale cannot be weighed against the others (its score would be
    // infinite): it is only chosen when no chart with a scale meets the rectangle.
    std::shared_ptr<BSBChart> best, bestUnscaled;
    float bestScore = 0.0f, bestUnscaledScore = 0.0f;
    for (const auto& folder : BSBChartsModel::bsbCharts()->chartFolders()) {
        if (!folder)
            continue;
        for (const auto& chart : folder->charts()) {
            if (!chart)
                continue;
            const std::optional<QPainterPath> extent = chart->extentOnChart();
            if (!extent || extent->isEmpty())
                continue;
            const QRectF b = extent->boundingRect();
            // An empty r meets nothing and is dropped here, so a zero rArea never reaches the
            // division below.
            if (ChartLibraryRects::isEmpty(b) || !ChartLibraryRects::intersects(b, r))
                continue;
            const QRectF i = b.intersected(r);
            if (ChartLibraryRects::isEmpty(i))
                continue;
            const float coverage = static_cast<float>(i.width() * i.height() / rArea);
            const unsigned scaled = chart->scaled();
            float score = scaled ? coverage / static_cast<float>(scaled) : coverage;
            if (coverage < 0.333f)
                score /= 5.0f;
            // The centre is tested against the real outline, while coverage is measured on
            // bounding boxes.
            if (extent->contains(centre))
                score *= 2.0f;
            if (!(score > 0.0f))
                continue;
            if (scaled) {
                if (score > bestScore) {
                    best = chart;
                    bestScore = score;
                }
            } else if (score > bestUnscaledScore) {
                bestUnscaled = chart;
                bestUnscaledScore = score;
            }
        }
    }
    return best ? best : bestUnscaled;
}

std::vector<std::shared_ptr<BSBChart>> ChartManagerController::bsbChartsForRect(const QRectF& r) const
{
    std::vector<std::shared_ptr<BSBChart>> charts;
    for (const auto& folder : BSBChartsModel::bsbCharts()->chartFolders()) {
        if (!folder)
            continue;
        for (const auto& chart : folder->charts()) {
            if (!chart)
                continue;
            const std::optional<QPainterPath> extent = chart->extentOnChart();
            if (extent && !extent->isEmpty() && ChartLibraryRects::intersects(extent->boundingRect(), r))
                charts.push_back(chart);
        }
    }
    // Most detailed first; a chart without a scale after all the others.
    std::stable_sort(charts.begin(), charts.end(), [](const auto& a, const auto& b) {
        const unsigned sa = a->scaled(), sb = b->scaled();
        // When just one scale is zero, the chart that has a scale goes first. Two charts without a
        // scale compare as equal, and the stable sort leaves them in folder order.
        if ((sa == 0) != (sb == 0))
            return sb == 0;
        return sa < sb;
    });
    return charts;
}

} // namespace marlix

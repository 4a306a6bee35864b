/*
 * Keeps the list of exchange sets and, derived from it, the draw order of their loaded cells.
 * Catalogues enter through loadS57Catalog or addS57Chart, consolidateS57Catalogs then gathers
 * records beside their base cells, and buildOrder collects the loaded cells into order_. The order
 * is a separate list that does not follow the sets by itself: unloading takes a cell out of it,
 * but a newly loaded cell appears only after the next buildOrder. The scale test stands apart from
 * both lists and reads only the atomic scale and zoom.
 */
#include "charts/s57/S57ChartsModel.h"

#include "charts/s57/S57ObjectsModel.h"

#include <algorithm>
#include <unordered_map>

namespace marlix {

S57ChartsModel* S57ChartsModel::s57Charts()
{
    // The lambda runs once, at the first call, so the hooks below are installed a single time and
    // before any caller holds the model.
    static auto* model = [] {
        // Cells loaded through the model get their readable objects, and picking finds the
        // loaded cells in draw order.
        S57ObjectsModel::install();
        // The callback asks for the model when it is run, not here; running it inside this
        // initialiser would re-enter the unfinished static. It returns the order by value, so a
        // caller's list is unaffected by a later buildOrder.
        S57ObjectsModel::setLoadedCells([] { return S57ChartsModel::s57Charts()->order(); });
        return new S57ChartsModel;
    }();
    return model;
}

std::shared_ptr<S57Chart> S57ChartsModel::loadS57Catalog(const std::string& path)
{
    auto records = std::make_shared<S57CatalogRecords>();
    // A failed read and an empty catalogue both leave before the set is made, so charts_ is
    // unchanged on failure.
    if (!records->load(path) || records->count() == 0)
        return nullptr;
    std::shared_ptr<S57Chart> chart = S57Chart::s57Chart();
    chart->setS57CatalogRecords(std::move(records));
    charts_.push_back(chart);
    return chart;
}

bool S57ChartsModel::saveS57Catalog(const std::string& path, std::string* message, const std::string& cellFolder)
{
    // Works on a temporary catalogue, so writing one neither needs nor changes the listed sets.
    S57CatalogRecords records;
    return records.save(path, message, cellFolder);
}

std::shared_ptr<S57Chart> S57ChartsModel::listS57Cells(const std::string& folder, std::string* message)
{
    auto records = std::make_shared<S57CatalogRecords>();
    if (!records->listCells(folder, message) || records->count() == 0)
        return nullptr;
    std::shared_ptr<S57Chart> chart = S57Chart::s57Chart();
    chart->setS57CatalogRecords(std::move(records));
    // The set takes no part in consolidation or the draw order until it is passed to addS57Chart.
    return chart;
}

std::shared_ptr<S57CatalogRecords>
S57ChartsModel::s57CatalogRecordsWithPrimaryS57CatalogRecord(const S57CatalogRecord& record) const
{
    for (const std::shared_ptr<S57Chart>& chart : charts_) {
        const std::shared_ptr<S57CatalogRecords>& records = chart->s57CatalogRecords();
        if (records && records->hasPrimaryS57CatalogRecord(record))
            return records;
    }
    return nullptr;
}

void S57ChartsModel::consolidateS57Catalogs()
{
    // The first set holding each file, found once: asking every set for every record grew with
    // the square of the library (2,000 single-cell sets, 4 million look-ups at every load). The
    // moves below never change which set holds a file first: a record moves only to that set.
    std::unordered_map<std::string, std::shared_ptr<S57CatalogRecords>> firstHolder;
    for (const std::shared_ptr<S57Chart>& chart : charts_)
        if (const std::shared_ptr<S57CatalogRecords> records = chart->s57CatalogRecords())
            for (const std::shared_ptr<S57CatalogRecord>& record : records->s57CatalogRecords())
                firstHolder.try_emplace(record->key(), records);
    for (const std::shared_ptr<S57Chart>& chart : charts_) {
        const std::shared_ptr<S57CatalogRecords> own = chart->s57CatalogRecords();
        if (!own)
            continue;
        for (const std::shared_ptr<S57CatalogRecord>& record : own->s57CatalogRecords()) {
            // Updates share the base name of their cell, so a record with base name X is looked up
            // as X.000, whichever file of the cell it stands for.
            const auto found = firstHolder.find(record->baseName() + ".000");
            const std::shared_ptr<S57CatalogRecords> home = found == firstHolder.end() ? nullptr : found->second;
            // With no base cell in any set the record stays where it is; with its own set as home
            // there is nothing to move.
            if (!home || home == own)
                continue;
            // A file one set lists but lacks never takes the place of the same file another
            // set has.
            const std::shared_ptr<S57CatalogRecord> held = home->recordForKey(record->key());
            if (!record->fileMissing() || !held || held->fileMissing())
                home->addS57CatalogRecord(record);
            // Runs even when the add was skipped: a missing file whose home already has a present
            // copy is dropped from this set and not kept twice.
            own->removeS57CatalogRecord(*record);
        }
    }
}

void S57ChartsModel::addS57Chart(std::shared_ptr<S57Chart> chart)
{
    // Null is turned away here because the loops over charts_ dereference their entries unchecked.
    if (chart)
        charts_.push_back(std::move(chart));
}

void S57ChartsModel::removeS57ChartItems(S57Chart& chart, const std::shared_ptr<S57ChartItems>& cell)
{
    if (!cell)
        return;
    const std::shared_ptr<S57CatalogRecord>& record = cell->s57CatalogRecord();
    // A record already marked not loaded ends the call, so unloading the same cell twice does
    // nothing the second time.
    if (!record || !record->loaded())
        return;
    record->setLoaded(false);
    record->removeAllS57Objects();
    order_.erase(std::remove(order_.begin(), order_.end(), cell), order_.end());
    chart.removeS57ChartItems(cell.get());
}

void S57ChartsModel::removeS57Chart(const std::shared_ptr<S57Chart>& chart)
{
    if (!chart)
        return;
    if (chart->loaded()) {
        // A copy, because each removeS57ChartItems call takes its cell out of the set while this
        // loop is still running.
        const std::vector<std::shared_ptr<S57ChartItems>> cells = chart->s57ChartItems();
        for (const std::shared_ptr<S57ChartItems>& cell : cells)
            removeS57ChartItems(*chart, cell);
    }
    charts_.erase(std::remove(charts_.begin(), charts_.end(), chart), charts_.end());
}

void S57ChartsModel::buildExtents(const S57Controller& projection)
{
    for (const std::shared_ptr<S57Chart>& chart : charts_) {
        if (chart->s57CatalogRecords())
            chart->s57CatalogRecords()->buildExtents(projection);
    }
}

void S57ChartsModel::resetPaths()
{
    for (const std::shared_ptr<S57Chart>& chart : charts_)
        chart->resetPaths();
}

void S57ChartsModel::setS52Lupts(const S52Model* model)
{
    for (const std::shared_ptr<S57Chart>& chart : charts_)
        chart->setS52Lupts(model);
}

void S57ChartsModel::resetAbleToLoad()
{
    for (const std::shared_ptr<S57Chart>& chart : charts_) {
        if (chart->s57CatalogRecords())
            chart->s57CatalogRecords()->resetAbleToLoad();
    }
}

void S57ChartsModel::setDescriptionFilter(std::string_view filter, bool byDescription)
{
    for (const std::shared_ptr<S57Chart>& chart : charts_) {
        if (chart->s57CatalogRecords())
            chart->s57CatalogRecords()->setDescriptionFilter(filter, byDescription);
    }
}

void S57ChartsModel::buildOrder()
{
    // Built aside and moved into order_ only once sorted, so the old order stays whole until then.
    std::vector<std::shared_ptr<S57ChartItems>> order;
    for (const std::shared_ptr<S57Chart>& chart : charts_) {
        if (!chart->loaded())
            continue;
        for (const std::shared_ptr<S57ChartItems>& cell : chart->s57ChartItems()) {
            if (cell->s57CatalogRecord()->loaded() && !cell->s57Features().empty())
                order.push_back(cell);
        }
    }
    // The scale rule applies only when both scales are known, so the comparison need not be a
    // strict weak order: a merge sort stays within the list whatever it answers, and keeps
    // equal cells in the order they were loaded.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        S57CatalogRecord& ra = *a->s57CatalogRecord();
        S57CatalogRecord& rb = *b->s57CatalogRecord();
        // The higher cell type sorts first: type 5 comes before type 3 whatever their scales.
        if (ra.cellType() != rb.cellType())
            return ra.cellType() > rb.cellType();
        const std::uint32_t sa = ra.compiledScale();
        const std::uint32_t sb = rb.compiledScale();
        // Scales are denominators, so 10000 comes before 25000. A scale of 0 means unknown, and
        // such a pair is decided by area, as are equal scales.
        if (sa != 0 && sb != 0 && sa != sb)
            return sa < sb;
        return ra.area() < rb.area();
    });
    order_ = std::move(order);
}

bool S57ChartsModel::inScale(int scale, int zoom, std::uint32_t cellType)
{
    // Rejecting cell types outside 1 to 6 matters for 0, which would otherwise pass the upper
    // limit below in nearly every band.
    if (zoom < -1 || zoom > 2 || cellType < 1 || cellType > 6)
        return false;
    int band;
    // A scale of 0, the value before setScale is called, also lands in band 0 and so admits the
    // most cell types.
    if (scale <= 5000)
        band = 0;
    else if (scale <= 50000)
        band = 1;
    else if (scale <= 150000)
        band = 2;
    else if (scale <= 500000)
        band = 3;
    else if (scale <= 1500000)
        band = 4;
    else if (scale <= 19999999)
        band = 5;
    else
        return false;
    // Each coarser band takes away the highest remaining type, and each zoom step shifts that
    // limit by one. At scale 20000 the band is 1, so zoom 0 admits types 1 to 5, zoom -1 types 1
    // to 4 and zoom 2 all six. At 2000000 with zoom -1 the limit is 0 and nothing suits.
    return static_cast<int>(cellType) <= std::min(6, 6 - band + zoom);
}

bool S57ChartsModel::s57CatalogRecordWithInScale(S57CatalogRecord& record) const
{
    return inScale(scale_.load(), zoom_.load(), record.cellType());
}

} // namespace marlix

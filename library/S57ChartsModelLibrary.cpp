/*
 * Adapts the S-57 chart model to the interface of the chart library, converting strings and
 * positions and choosing the thread for the calls. The list queries and position tests go through
 * onMain, while loading, saving and changes to the model run on the calling thread. Outlines
 * depend on projection_, which is not owned and must outlive its use here; while it is null,
 * charts are loaded and added without building any.
 */
#include "library/S57ChartsModelLibrary.h"

#include "core/S57Controller.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"
#include "charts/s57/S57ChartsModel.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

namespace marlix {

namespace {

// Runs `f` on the main thread (inline there); an empty answer once the program quits.
template <class F>
auto onMain(F&& f) -> std::invoke_result_t<F&>
{
    // The fallback is a value-initialised result: an empty list, false or an empty path. A caller
    // cannot tell it from a real answer of that value. The lambdas passed in capture by reference,
    // so they must not run after this call has returned.
    auto result = MainQueue::sync(std::forward<F>(f));
    return result ? std::move(*result) : std::invoke_result_t<F&>{};
}

} // namespace

S57ChartsModelLibrary* S57ChartsModelLibrary::shared()
{
    // The language runs this initialisation once, even if two threads ask first at the same
    // moment. As nothing deletes the object at exit, a thread still running then can go on using
    // the pointer.
    static S57ChartsModelLibrary* library = new S57ChartsModelLibrary(S57ChartsModel::s57Charts());
    return library;
}

S57ChartsModelLibrary::S57ChartsModelLibrary(S57ChartsModel* model) : model_(model) {}

std::vector<std::shared_ptr<S57Chart>> S57ChartsModelLibrary::s57Charts() const
{
    return onMain([this] { return model_->s57ChartsArray(); });
}

std::vector<std::shared_ptr<S57CatalogRecord>> S57ChartsModelLibrary::s57CatalogRecords(const S57Chart& chart) const
{
    return onMain([&chart] {
        // The null test and the sorted copy happen in one call on the main thread, so no change
        // made there can fall between them. A chart without records gives an empty list.
        const auto& records = chart.s57CatalogRecords();
        return records ? records->s57CatalogRecordsSortedByPath() : std::vector<std::shared_ptr<S57CatalogRecord>>{};
    });
}

std::vector<std::shared_ptr<S57CatalogRecord>> S57ChartsModelLibrary::s57CatalogRecordsWithDescription(const S57Chart& chart) const
{
    return onMain([&chart] {
        const auto& records = chart.s57CatalogRecords();
        return records ? records->s57CatalogRecordsWithDescription() : std::vector<std::shared_ptr<S57CatalogRecord>>{};
    });
}

std::vector<std::shared_ptr<S57ChartItems>> S57ChartsModelLibrary::s57ChartItems(const S57Chart& chart) const
{
    return onMain([&chart] { return chart.s57ChartItems(); });
}

bool S57ChartsModelLibrary::loaded(const S57Chart& chart) const
{
    return onMain([&chart] { return chart.loaded(); });
}

std::vector<std::shared_ptr<S57ChartItems>> S57ChartsModelLibrary::order() const
{
    return onMain([this] { return model_->order(); });
}

bool S57ChartsModelLibrary::s57CatalogRecordWithInScale(S57CatalogRecord& record) const
{
    // Unlike the queries above, this asks the model directly on the calling thread.
    return model_->s57CatalogRecordWithInScale(record);
}

bool S57ChartsModelLibrary::load(S57Chart& chart, const QString& catalogPath, const std::shared_ptr<S57CatalogRecord>& record)
{
    std::string message;
    // The cell is read on the calling thread, so a long read does not hold up the main thread when
    // the loading thread calls this. Only the outline below is sent over.
    const bool ok = chart.load(catalogPath.toStdString(), record, &message);
    // A broken cell is loaded and marked, and the user is told; a whole cell of a kind we do not
    // draw is left out, and said here.
    if (!ok && record && !message.empty())
        qCInfo(lcLibrary).noquote() << QString::fromStdString(record->key()) << "is not drawn:"
                                    << QString::fromStdString(message);
    if (ok && projection_ && !record->extentOnChart()) {
        // The member is read into a local on this thread, so the lambda does not read projection_
        // on the other one. An outline that already exists is kept and not built again.
        const S57Controller* projection = projection_;
        (void)MainQueue::sync([&] { record->buildExtent(*projection); });
    }
    return ok;
}

std::shared_ptr<S57Chart> S57ChartsModelLibrary::loadS57Catalog(const QString& catalogPath)
{
    auto chart = model_->loadS57Catalog(catalogPath.toStdString());
    // The outlines are built before the chart is returned; a null chart is passed on as the sign
    // of failure.
    if (chart && projection_ && chart->s57CatalogRecords())
        chart->s57CatalogRecords()->buildExtents(*projection_);
    return chart;
}

std::shared_ptr<S57Chart> S57ChartsModelLibrary::readS57Catalog(const QString& catalogPath) const
{
    // Uses neither model_ nor projection_, so the chart is not added to the model and no outlines
    // are built here. Passing the result to addS57Chart does both.
    auto records = std::make_shared<S57CatalogRecords>();
    // A catalogue that loads but holds no records counts as a failure too.
    if (!records->load(catalogPath.toStdString()) || records->count() == 0)
        return nullptr;
    std::shared_ptr<S57Chart> chart = S57Chart::s57Chart();
    chart->setS57CatalogRecords(std::move(records));
    return chart;
}

void S57ChartsModelLibrary::addS57Chart(std::shared_ptr<S57Chart> chart)
{
    if (!chart)
        return;
    // The outlines with the projection as it is now, on the thread that changes it.
    if (projection_ && chart->s57CatalogRecords())
        chart->s57CatalogRecords()->buildExtents(*projection_);
    // Comes last for two reasons: the model receives the chart with its outlines already built,
    // and the move leaves the local pointer empty.
    model_->addS57Chart(std::move(chart));
}

bool S57ChartsModelLibrary::saveS57Catalog(const QString& catalogPath, QString* message, const QString& cellFolder)
{
    std::string why;
    const bool saved = model_->saveS57Catalog(catalogPath.toStdString(), &why, cellFolder.toStdString());
    // Written on success as well, so text left in the caller's string from an earlier call is
    // replaced. A null pointer means the caller does not want the reason.
    if (message)
        *message = QString::fromStdString(why);
    return saved;
}

std::shared_ptr<S57Chart> S57ChartsModelLibrary::listS57Cells(const QString& folder, QString* message)
{
    std::string why;
    // A static function of the model class, so model_ takes no part in the listing.
    std::shared_ptr<S57Chart> chart = S57ChartsModel::listS57Cells(folder.toStdString(), &why);
    if (message)
        *message = QString::fromStdString(why);
    return chart;
}

void S57ChartsModelLibrary::consolidateS57Catalogs()
{
    model_->consolidateS57Catalogs();
}

void S57ChartsModelLibrary::removeS57Chart(const std::shared_ptr<S57Chart>& chart)
{
    model_->removeS57Chart(chart);
}

void S57ChartsModelLibrary::removeS57ChartItems(const std::shared_ptr<S57Chart>& chart, const std::shared_ptr<S57ChartItems>& cell)
{
    if (chart)
        model_->removeS57ChartItems(*chart, cell);
}

void S57ChartsModelLibrary::buildOrder()
{
    model_->buildOrder();
}

void S57ChartsModelLibrary::setDescriptionFilter(const S57Controller*, const QString& filter, bool byName)
{
    // The interface passes a projection, but the model's filter takes only the text and the flag,
    // so it goes unused.
    model_->setDescriptionFilter(filter.toStdString(), byName);
}

QPainterPath S57ChartsModelLibrary::coveragePath(S57ChartItems& cell, const S57Controller* projection)
{
    // Tested before the thread change, so a missing projection gives an empty path without waiting
    // for the main thread.
    if (!projection)
        return {};
    return onMain([&] { return cell.coveragePath(*projection); });
}

bool S57ChartsModelLibrary::hasPosition(S57ChartItems& cell, const S57Controller* projection, const QPointF& position)
{
    if (!projection)
        return false;
    const NavPoint p{position.x(), position.y()};
    // False means either that the position is outside the cell or that the program is quitting.
    return onMain([&] { return cell.hasPosition(*projection, p); });
}

bool S57ChartsModelLibrary::recordHasPosition(const S57CatalogRecord& record, const S57Controller* projection, const QPointF& position)
{
    if (!projection)
        return false;
    const NavPoint p{position.x(), position.y()};
    return onMain([&] { return record.hasPosition(*projection, p); });
}

} // namespace marlix

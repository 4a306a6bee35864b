#pragma once
// The chart library's view of the shared S-57 model (S57ChartsModel::s57Charts()).
//
// The model's lists are main-thread state: the list queries copy them on the main thread
// (through MainQueue::sync when asked elsewhere), so the loading thread never walks a list
// that the main thread is changing. New exchange sets get their outlines on the chart from
// the projection at once, so the loading thread can pick their cells.

#include "library/ChartLibraryS57Model.h"

namespace marlix {

class S57ChartsModel;

class S57ChartsModelLibrary : public ChartLibraryS57Model {
public:
    // Over the shared model, made on first use and never destroyed.
    static S57ChartsModelLibrary* shared();

    explicit S57ChartsModelLibrary(S57ChartsModel* model);

    // The projection the outlines of new exchange sets are built with (not owned).
    void setProjection(const S57Controller* projection) { projection_ = projection; }

    std::vector<std::shared_ptr<S57Chart>> s57Charts() const override;
    std::vector<std::shared_ptr<S57CatalogRecord>> s57CatalogRecords(const S57Chart& chart) const override;
    std::vector<std::shared_ptr<S57CatalogRecord>> s57CatalogRecordsWithDescription(const S57Chart& chart) const override;
    std::vector<std::shared_ptr<S57ChartItems>> s57ChartItems(const S57Chart& chart) const override;
    bool loaded(const S57Chart& chart) const override;
    std::vector<std::shared_ptr<S57ChartItems>> order() const override;
    bool s57CatalogRecordWithInScale(S57CatalogRecord& record) const override;

    bool load(S57Chart& chart, const QString& catalogPath, const std::shared_ptr<S57CatalogRecord>& record) override;
    std::shared_ptr<S57Chart> loadS57Catalog(const QString& catalogPath) override;
    std::shared_ptr<S57Chart> readS57Catalog(const QString& catalogPath) const override;
    void addS57Chart(std::shared_ptr<S57Chart> chart) override;
    bool saveS57Catalog(const QString& catalogPath, QString* message, const QString& cellFolder) override;
    std::shared_ptr<S57Chart> listS57Cells(const QString& folder, QString* message) override;
    void consolidateS57Catalogs() override;
    void removeS57Chart(const std::shared_ptr<S57Chart>& chart) override;
    void removeS57ChartItems(const std::shared_ptr<S57Chart>& chart, const std::shared_ptr<S57ChartItems>& cell) override;
    void buildOrder() override;
    void setDescriptionFilter(const S57Controller* projection, const QString& filter, bool byName) override;

    QPainterPath coveragePath(S57ChartItems& cell, const S57Controller* projection) override;
    bool hasPosition(S57ChartItems& cell, const S57Controller* projection, const QPointF& position) override;
    bool recordHasPosition(const S57CatalogRecord& record, const S57Controller* projection, const QPointF& position) override;

private:
    S57ChartsModel* model_;
    const S57Controller* projection_ = nullptr;
};

} // namespace marlix

/*
 * Loads S-57 cells or raster charts into the process-wide chart models and draws views of them
 * into images. A load call comes first: S-57 input ends in loadCatalogue, raster input fills a
 * list of candidate charts sorted by detail. setView then fixes scale, projection, raster chart
 * and visible rectangle, and render, draw and viewTransform work from that state. The destructor
 * takes out of the shared models what the scene put in.
 */
#include "tools/render-chart/RenderChartScene.h"

#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsFolder.h"
#include "charts/bsb/BSBChartsModel.h"
#include "charts/s52/S52Render.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57ChartsModel.h"
#include "charts/s57/S57ObjectsModel.h"
#include "charts/s57/S57Paths.h"
#include "charts/s57/S57TextModel.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <limits>

namespace marlix {

// The chart window's raster switch, on while the scene has a raster chart.
class RenderChartScene::RasterSwitch : public NSChartImageViewDelegate {
public:
    explicit RasterSwitch(const RenderChartScene& scene) : scene_(scene) {}
    // Looks at raster_ on each call, so the switch follows chooseRaster, going off again when an
    // image could not be read.
    bool rasterChart() const override { return scene_.raster_ != nullptr; }

private:
    const RenderChartScene& scene_;
};

RenderChartScene::RenderChartScene()
    : rasterSwitch_(std::make_unique<RasterSwitch>(*this)), textLowLightBefore_(S57TextModel::s57Text()->lowLight())
{
    S57ObjectsModel::install();
    // The callback captures nothing of the scene and asks the shared model each time, so it stays
    // valid after the scene is gone.
    S57ObjectsModel::setLoadedCells([] { return S57ChartsModel::s57Charts()->order(); });
    renderer_ = std::make_unique<S57ObjectRender>();
    picture_ = std::make_unique<NSChartImageView>();
    NSChartImageView::Sources sources;
    // No tile cache and no window: every pass is a full-detail pass.
    sources.tileCacheInactive = [] { return true; };
    // Captures the scene itself. picture_ is declared after raster_, so it is destroyed before the
    // pointer this reads.
    sources.loadedRasterChart = [this] { return raster_; };
    picture_->setSources(std::move(sources));
    picture_->setDelegate(rasterSwitch_.get());
    // As in the chart window: a whole view is drawn in bands on every core.
    picture_->setDrawsInBands(true);
    // Picture and renderer hold plain pointers to each other and to projection_, which is declared
    // before both and so outlives them.
    picture_->setS57ObjectRender(renderer_.get());
    picture_->setS57Controller(&projection_);
    renderer_->setS57Controller(&projection_);
    renderer_->setView(picture_.get());
}

RenderChartScene::~RenderChartScene()
{
    // picture_ is destroyed before renderer_ (reverse order of declaration), so the renderer has
    // to let go of it first.
    renderer_->setView(nullptr);
    // The projection drops the raster chart before the model unloads it, the same order as in
    // chooseRaster.
    projection_.setBSBChart(nullptr);
    BSBChartsModel* rasters = BSBChartsModel::bsbCharts();
    if (raster_)
        rasters->unloadChart(raster_);
    if (rasterFolder_)
        rasters->removeFolder(rasterFolder_);
    rasters->setLowLight(false);
    S57TextModel::s57Text()->setLowLight(textLowLightBefore_);
    S57ChartsModel* model = S57ChartsModel::s57Charts();
    for (const std::shared_ptr<S57Chart>& chart : charts_)
        model->removeS57Chart(chart);
    // The drawing order is built again after the removals, so that it no longer lists this scene's
    // cells.
    model->buildOrder();
}

// Three cases, tried in order: the path is a catalogue; it is a cell with a catalogue in its
// folder; it is a lone cell, which gets a catalogue of its own. All of them finish in
// loadCatalogue.
bool RenderChartScene::load(const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        *error = QStringLiteral("%1: no such file").arg(path);
        return false;
    }
    if (info.suffix() == QLatin1String("031") || info.fileName().compare(QLatin1String("CATALOG.031"), Qt::CaseInsensitive) == 0)
        return loadCatalogue(info.absoluteFilePath(), {}, error);

    // One cell of an exchange set: its own catalogue, that cell alone.
    const QDir folder = info.absoluteDir();
    // Goes through the folder's names instead of asking for one spelling, so catalog.031 is found
    // on a case-sensitive file system too.
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (name.compare(QLatin1String("CATALOG.031"), Qt::CaseInsensitive) == 0)
            return loadCatalogue(folder.filePath(name), info.canonicalFilePath(), error);
    }

    // One cell: copy it and its updates to a private folder and write a catalogue there.
    copyDir_ = std::make_unique<QTemporaryDir>(Paths::tempDir() + QStringLiteral("/render-chart-XXXXXX"));
    if (!copyDir_->isValid()) {
        *error = QStringLiteral("cannot make a temporary folder: %1").arg(copyDir_->errorString());
        return false;
    }
    // The base cell comes first, then its updates. All are copied into one folder, which copyDir_
    // keeps until the scene is destroyed or another lone cell is loaded.
    std::vector<std::string> files{info.absoluteFilePath().toStdString()};
    for (const std::string& update : S57Paths::updatePaths(files.front()))
        files.push_back(update);
    for (const std::string& file : files) {
        const QString source = QString::fromStdString(file);
        const QString target = QDir(copyDir_->path()).filePath(QFileInfo(source).fileName());
        // Copies keep their file names, and QFile::copy does not overwrite: a second source of the
        // same name would end the load here.
        if (!QFile::copy(source, target)) {
            *error = QStringLiteral("cannot copy %1").arg(source);
            return false;
        }
    }
    const std::string catalogue = QDir(copyDir_->path()).filePath(QStringLiteral("CATALOG.031")).toStdString();
    std::string message;
    if (!S57ChartsModel::s57Charts()->saveS57Catalog(catalogue, &message)) {
        *error = QStringLiteral("%1: %2").arg(path, QString::fromStdString(message));
        return false;
    }
    return loadCatalogue(QString::fromStdString(catalogue), {}, error);
}

// Succeeds when at least one cell loads. A cell that fails only adds a warning, and the warnings
// become part of the error text when nothing loaded.
bool RenderChartScene::loadCatalogue(const QString& path, const QString& onlyCell, QString* error)
{
    S57ChartsModel* model = S57ChartsModel::s57Charts();
    const std::shared_ptr<S57Chart> chart = model->loadS57Catalog(path.toStdString());
    if (!chart || !chart->s57CatalogRecords()) {
        *error = QStringLiteral("%1: not a readable exchange-set catalogue").arg(path);
        return false;
    }
    // Remembered before any cell is read, so the destructor removes the catalogue from the model
    // even if every cell fails below.
    charts_.push_back(chart);
    int loaded = 0;
    int scale = std::numeric_limits<int>::max();
    for (const std::shared_ptr<S57CatalogRecord>& record : chart->s57CatalogRecords()->s57CatalogRecordsSortedByPath()) {
        if (!record->binaryPrimary())
            continue;
        // Both sides are canonical paths, so symbolic links do not matter. A listed file that does
        // not exist has an empty canonical path and never matches.
        if (!onlyCell.isEmpty() && QFileInfo(QString::fromStdString(record->path())).canonicalFilePath() != onlyCell)
            continue;
        std::string message;
        if (!chart->load(record, nullptr, &message)) {
            warnings_ << QStringLiteral("%1: %2").arg(QString::fromStdString(record->path()), QString::fromStdString(message));
            continue;
        }
        ++loaded;
        // A cell without a compilation scale is left out, or it would pull the minimum to 0. Cells
        // at 50000, 12000 and 0 give 12000.
        if (record->compiledScale() > 0)
            scale = std::min(scale, static_cast<int>(record->compiledScale()));
    }
    if (loaded == 0) {
        *error = QStringLiteral("%1: no cell could be loaded").arg(path);
        if (!warnings_.isEmpty())
            *error += QStringLiteral(" (") + warnings_.join(QStringLiteral("; ")) + QLatin1Char(')');
        return false;
    }
    // The starting maximum still standing means that no loaded cell gave a scale; callers see that
    // as 0.
    compilationScale_ = scale == std::numeric_limits<int>::max() ? 0 : scale;
    model->buildOrder();
    return true;
}

// Any folder counts as raster, and a file is judged by its name alone; whether it can be read is
// found out in loadRaster.
bool RenderChartScene::isRasterPath(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() || BSBChartsFolder::isChart(info.fileName());
}

// Only finds out which charts are usable and sorts them. The chart to draw is handed to the model
// later, by chooseRaster, once a view centre is known.
bool RenderChartScene::loadRaster(const QString& path, QString* error)
{
    const QFileInfo info(path);
    BSBChartsModel* rasters = BSBChartsModel::bsbCharts();
    if (info.isDir()) {
        QStringList refused;
        rasterFolder_ = rasters->loadFolder(info.absoluteFilePath(), &refused);
        if (!rasterFolder_) {
            *error = QStringLiteral("%1: no raster chart with georeferencing in the folder").arg(path);
            for (const QString& line : refused)
                *error += QLatin1Char('\n') + line;
            return false;
        }
        rasterCharts_ = rasterFolder_->charts();
    } else {
        const std::shared_ptr<BSBChart> chart = BSBChart::bsbChart();
        QString why;
        const bool opened = info.isFile() && chart->loadHeader(info.absoluteFilePath(), &why);
        const bool read = opened && chart->hasCalibration();
        // The file was opened just to check header and calibration, so it is closed again whatever
        // the outcome.
        chart->closeChart();
        if (!read) {
            *error = opened || why.isEmpty() ? QStringLiteral("%1: not a raster chart with georeferencing").arg(path)
                                             : QStringLiteral("%1: %2").arg(path, why);
            return false;
        }
        rasterCharts_ = {chart};
    }
    // The most detailed first.
    std::stable_sort(rasterCharts_.begin(), rasterCharts_.end(),
                     [](const auto& a, const auto& b) { return a->scaled() < b->scaled(); });
    // After the sort the front chart has the smallest scale number: 1:20000 comes before 1:80000,
    // and charts of equal scale keep their order.
    compilationScale_ = static_cast<int>(rasterCharts_.front()->scaled());
    return true;
}

// Called by setView once the new scale is set and the old raster chart detached. Does nothing for
// a scene of S-57 cells.
void RenderChartScene::chooseRaster(const NavPoint& centre)
{
    if (rasterCharts_.empty())
        return;
    std::shared_ptr<BSBChart> chosen;
    for (const std::shared_ptr<BSBChart>& chart : rasterCharts_) {
        QPolygonF outline;
        for (const NavPoint& p : chart->extents())
            outline << QPointF(p.x, p.y);
        // Tested in longitude and latitude, so no projection is involved. The first hit is the
        // most detailed one because the list is sorted.
        if (outline.containsPoint(QPointF(centre.x, centre.y), Qt::OddEvenFill)) {
            chosen = chart;
            break;
        }
    }
    // A centre outside every outline still gets a chart, the most detailed of all.
    if (!chosen)
        chosen = rasterCharts_.front();
    BSBChartsModel* rasters = BSBChartsModel::bsbCharts();
    // Moving the view within one chart keeps its loaded image; only a change of chart unloads and
    // loads.
    if (chosen != raster_) {
        projection_.setBSBChart(nullptr);
        if (raster_)
            rasters->unloadChart(raster_);
        // After a failure raster_ is null, so the next setView tries the chart again and adds
        // another warning if it fails again.
        raster_ = rasters->loadChart(chosen) ? chosen : nullptr;
        if (!raster_)
            warnings_ << QStringLiteral("%1: the image cannot be read").arg(chosen->path());
    }
    if (!raster_)
        return;
    // As the chart window's rebuild: attached at this scale, its outline placed for it.
    projection_.setBSBChart(raster_);
    raster_->buildExtentOnChartPath(projection_);
    raster_->buildScaledExtentOnChart();
}

// For a raster chart this is the mean of the front chart's outline points: latitudes 50, 50, 52
// and 52 give 51. For cells it depends on the projection, so setView must have set a scale before.
NavPoint RenderChartScene::dataCentre() const
{
    if (!rasterCharts_.empty()) {
        const std::vector<NavPoint> outline = rasterCharts_.front()->extents();
        NavPoint sum{0.0, 0.0};
        for (const NavPoint& p : outline)
            sum = NavPoint{sum.x + p.x / outline.size(), sum.y + p.y / outline.size()};
        return sum;
    }
    QRectF bounds;
    for (const std::shared_ptr<S57ChartItems>& cell : S57ChartsModel::s57Charts()->order()) {
        const QPainterPath coverage = picture_->sources().coveragePath(*cell, projection_);
        if (!coverage.isEmpty())
            bounds = bounds.isNull() ? coverage.boundingRect() : bounds.united(coverage.boundingRect());
    }
    if (bounds.isNull())
        return NavPoint{};
    // The middle of the joined box is taken in chart points and then turned into a position, so on
    // the Mercator plane its latitude is not the plain mean of the north and south limits.
    return projection_.mercatorPointToPosition(NavPoint{bounds.center().x(), bounds.center().y()});
}

void RenderChartScene::setColorTable(int table)
{
    table_ = table;
    // A raster chart shows its NGT palette at dusk and night, as in the chart window.
    BSBChartsModel::bsbCharts()->setLowLight(table != S52Render::day);
    // setLowLight is given only night (1) or not (0), so dusk selects its table directly, then
    // refreshes the colours and dims the labels itself.
    if (table == S52Render::dusk) {
        renderer_->s52Render().setColorTable(S52Render::dusk);
        renderer_->setColors();
        S57TextModel::s57Text()->setLowLight(true);
    } else {
        renderer_->setLowLight(table == S52Render::night ? 1 : 0);
    }
}

QRectF RenderChartScene::setView(const NavPoint& centre, int scale, const QSize& size)
{
    if (scale != projection_.scale()) {
        projection_.setScale(scale);
        projection_.chartSize();
        // Outlines are in chart points of one scale.
        S57ChartsModel* model = S57ChartsModel::s57Charts();
        // Goes over every chart in the shared model, as their outlines all depend on the scale
        // that just changed.
        for (const std::shared_ptr<S57Chart>& chart : model->s57ChartsArray())
            chart->resetPaths();
    }
    S57ChartsModel::s57Charts()->setScale(scale);
    // The raster chart is placed in the plane of this scale.
    projection_.setBSBChart(nullptr);
    chooseRaster(centre);
    // Taken after the scale is set, since the same position falls on another chart point at
    // another scale.
    const NavPoint point = projection_.positionToPoint(centre);
    size_ = size;
    // With y up, y() is the bottom edge. A centre at point (1000, 2000) and a size of 800x600 give
    // x 600 to 1400 and y 1700 to 2300.
    visible_ = QRectF(point.x - size.width() / 2.0, point.y - size.height() / 2.0, size.width(), size.height());
    picture_->setFrame(visible_);
    return visible_;
}

// For a visible rectangle at (600, 1700) of 800x600, the top left point (600, 2300) lands on pixel
// (0, 0) and the bottom left (600, 1700) on (0, 600).
QTransform RenderChartScene::viewTransform() const
{
    // Chart points (y up) to image pixels (y down).
    return QTransform(1, 0, 0, -1, -visible_.x(), visible_.y() + visible_.height());
}

void RenderChartScene::draw(QPainter& painter, const QRectF& rect)
{
    picture_->drawRect(painter, rect);
}

// Turns two shortcuts off together, or back on with false; the setting holds for later draws until
// it is called again.
void RenderChartScene::setPlainDrawing(bool on)
{
    renderer_->s52Render().setCutOutlines(!on);
    picture_->setPassesOverFeatures(!on);
}

// Needs setView first: without a size the image would be null.
QImage RenderChartScene::render()
{
    QImage image(size_, QImage::Format_ARGB32_Premultiplied);
    // Falls back to white when the lookup yields no NODTA colour.
    const std::shared_ptr<const S52Ccie> nodata = renderer_->s52Render().s52CcieForToken(QStringLiteral("NODTA"));
    image.fill(nodata ? nodata->color() : QColor(Qt::white));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, antialiased_);
    painter.setTransform(viewTransform());
    // Set after the transform, because visible_ is in chart points and not in pixels.
    painter.setClipRect(visible_);
    draw(painter, visible_);
    // Ends painting before the image is handed out, so no painter is still active on it.
    painter.end();
    return image;
}

} // namespace marlix

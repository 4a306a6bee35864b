#pragma once
// What render-chart (and the chart-picture benchmark) needs to draw charts without the chart
// window: exchange sets loaded into the shared charts model, one projection, one feature
// renderer and one chart picture, and a way to draw a view of a given size centred on a
// position into a QImage.
//
// A single cell (.000, with the updates beside it) is loaded through the catalogue of its folder
// when there is one, else through a catalogue written for a private copy of it, so the user's
// chart folder is never written to.
//
// A raster chart (.KAP, .CAP, .NOS) or a folder of them is drawn as the chart window draws its
// loaded raster chart: read into the shared raster charts model, attached to the projection,
// its outline placed at the view's scale, and drawn by the chart picture over the world base
// chart (shown when its image is there). Of a folder, the most detailed chart under the view's
// centre is drawn.
//
// Main thread only. The exchange sets go into the shared charts model and leave it again when
// the scene is destroyed, and so do the raster folder and chart; one scene at a time.

#include "core/NavMath.h"
#include "core/S57Controller.h"
#include "charts/s52/S57ObjectRender.h"
#include "chartwindow/NSChartImageView.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace marlix {

class BSBChart;
class BSBChartsFolder;
class S57Chart;

class RenderChartScene {
public:
    RenderChartScene();
    ~RenderChartScene();
    RenderChartScene(const RenderChartScene&) = delete;
    RenderChartScene& operator=(const RenderChartScene&) = delete;

    // Loads a CATALOG.031 (every base cell it lists) or one cell; false with a reason when
    // nothing could be loaded. Cells that fail are named in warnings().
    bool load(const QString& path, QString* error);
    // Loads a raster chart file or a folder of them; false with a reason when none can be read.
    bool loadRaster(const QString& path, QString* error);
    static bool isRasterPath(const QString& path);
    // The raster chart drawn (null without one; of a folder, chosen by setView).
    std::shared_ptr<BSBChart> rasterChart() const { return raster_; }
    const QStringList& warnings() const { return warnings_; }

    // The centre of the loaded cells' coverage, and the compilation scale of the most
    // detailed cell (0 when unknown).
    NavPoint dataCentre() const;
    int compilationScale() const { return compilationScale_; }

    // 1 "DAY", 2 "DUSK", 3 "NIGHT".
    void setColorTable(int table);
    int colorTable() const { return table_; }
    // Sets the display scale and centres a view of `size` points on `centre`; returns the
    // visible chart rectangle (y up).
    QRectF setView(const NavPoint& centre, int scale, const QSize& size);
    // Draws `rect` of the current view (or all of it) on `painter`, whose transform is the
    // view's (see viewTransform).
    void draw(QPainter& painter, const QRectF& rect);
    // The transform from chart points to the pixels of the view's image.
    QTransform viewTransform() const;
    // The plain path, the benchmark's baseline: outlines filled and stroked whole, as the picture
    // drew before they were cut to the painter's clip (S52Render::setCutOutlines), and every
    // feature in scale drawn (NSChartImageView::setPassesOverFeatures).
    void setPlainDrawing(bool on);
    // Anti-aliased (the default), or aliased as the chart window draws its picture.
    void setAntialiased(bool on) { antialiased_ = on; }
    bool antialiased() const { return antialiased_; }
    // The whole view in a new image (background: the table's no-data colour).
    QImage render();

    S57Controller& projection() { return projection_; }
    S57ObjectRender& renderer() { return *renderer_; }
    NSChartImageView& picture() { return *picture_; }
    QRectF visibleRect() const { return visible_; }
    QSize viewSize() const { return size_; }

private:
    // Loads every base cell of the catalogue, or only the one at `onlyCell` (a canonical path).
    bool loadCatalogue(const QString& path, const QString& onlyCell, QString* error);

    // Of a folder, the most detailed chart whose outline holds the point; loaded and attached.
    void chooseRaster(const NavPoint& centre);

    class RasterSwitch;
    std::unique_ptr<RasterSwitch> rasterSwitch_;
    std::vector<std::shared_ptr<BSBChart>> rasterCharts_;
    std::shared_ptr<BSBChartsFolder> rasterFolder_;
    // The labels' low light is the text model's, shared with every window of the process.
    bool textLowLightBefore_ = false;
    std::shared_ptr<BSBChart> raster_;
    S57Controller projection_;
    std::unique_ptr<S57ObjectRender> renderer_;
    std::unique_ptr<NSChartImageView> picture_;
    std::unique_ptr<QTemporaryDir> copyDir_;
    std::vector<std::shared_ptr<S57Chart>> charts_;
    QStringList warnings_;
    int compilationScale_ = 0;
    QRectF visible_;
    QSize size_;
    bool antialiased_ = true;
    int table_ = 1;
};

} // namespace marlix

#pragma once
// A tour of views over the charts a RenderChartScene has loaded: every scale step of the chart
// palette, centred on the charts, just beside them and on the far side of the world, by day and
// by night, each drawn as the chart window draws its picture (aliased, in bands) and measured in
// processor time. The view tour test and the benchmark share it; a view it finds slow is
// replayed with render-chart (describe()).

#include "core/NavMath.h"

#include <QSize>
#include <QString>

#include <vector>

namespace marlix {

class RenderChartScene;

struct TourView {
    NavPoint centre; // x longitude, y latitude
    int scale = 0;
    int table = 0; // S52Render::day or night
    const char* where = "";

    // render-chart's arguments for this view at `size`.
    QString describe(const QSize& size) const;
};

// The views of the tour at `scales` (every step of the palette when empty), scales outermost,
// then tables, then centres: the scene's outlines are made again only when the scale changes.
std::vector<TourView> tourViews(RenderChartScene& scene, const std::vector<int>& scales = {});

// Draws `view` at `size` into a new image and answers the processor time it took, in seconds,
// of the whole process (the picture's bands draw on other threads).
double drawTourView(RenderChartScene& scene, const TourView& view, const QSize& size);

} // namespace marlix

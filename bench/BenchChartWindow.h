#pragma once
// The chart container (NSChartView in its scroll view) over the IHO ECDIS Chart 1 exchange set, as
// the chart window benches open it: a 1920 x 1080 window at one scale, the picture's view on the
// data's centre. The caller scrolls to `visible` once it has added what it measures.

#include "chartwindow/NSChartScrollView.h"
#include "chartwindow/NSChartView.h"
#include "tools/render-chart/RenderChartScene.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <chrono>
#include <memory>
#include <string>

namespace marlix::bench {

inline const QSize kChartWindowSize(1920, 1080);

inline QString chart1Catalogue()
{
    return QStringLiteral(MARLIX_SOURCE_DIR "/tests/data/ecdis-chart1/ENC_ROOT/CATALOG.031");
}

inline double ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct ChartWindowBench {
    std::unique_ptr<RenderChartScene> scene;
    std::unique_ptr<NSChartScrollView> scroll;
    NSChartView* view = nullptr;
    QImage target{kChartWindowSize, QImage::Format_ARGB32_Premultiplied};
    QRectF visible; // the chart points in view at the scale

    bool open(int scale, std::string* error)
    {
        scene = std::make_unique<RenderChartScene>();
        QString why;
        if (!scene->load(chart1Catalogue(), &why)) {
            *error = "cannot load " + chart1Catalogue().toStdString() + ": " + why.toStdString();
            return false;
        }
        visible = scene->setView(scene->dataCentre(), scale, kChartWindowSize);
        scroll = std::make_unique<NSChartScrollView>();
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->resize(kChartWindowSize);
        view = scroll->documentView();
        view->resize(kChartWindowSize);
        const ChartSize size = scene->projection().currentChartSize();
        view->setFrameSize(QSizeF(size.width, size.height));
        view->setChartImageLayer(&scene->picture());
        return true;
    }

    // One paint of the whole viewport into the target, as the window system asks for it.
    void paint() { view->render(&target); }
};

} // namespace marlix::bench

// The chart-account window's two heavy paints, each against a plain baseline in the same run:
//   - a subscription table reload with 200 subscriptions (the snapshot sorted by display name,
//     the visible rows painted by the delegate at 900 × 1000) against a plain list view of 200
//     strings reset and painted the same way;
//   - a repaint of the NOAA areas view at 900 × 1000 (nine district images laid on top of each
//     other, scaled once per size) against one image of the view's size drawn.
// Goal: each under 16 ms (one frame). The counters "scalings" show that a repaint after a resize
// scales each district's image once, not at every paint.

#include "BenchRatio.h"

#include "account/Derovoz.h"
#include "account/KelvaraViewController.h"
#include "account/NOAAChart.h"
#include "account/NOAAChartsView.h"
#include "account/AreaView.h"
#include "account/ImageView.h"
#include "account/Sailor.h"
#include "account/Subscription.h"
#include "account/SubscriptionListModel.h"
#include "store/persist/Basket.h"
#include "store/persist/SQLitePersist.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QStringListModel>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

void makeStore()
{
    static bool made = [] {
        marlix::Derovoz::registerClasses();
        auto basket = marlix::Basket::make(std::make_unique<marlix::SQLitePersist>("BenchWindow", folder().path()));
        marlix::NOAAChart::fileUniqueField(*basket);
        marlix::Loom::install(basket, {QStringLiteral("Marlix")});
        std::shared_ptr<marlix::Sailor> account;
        basket->transaction([&] {
            marlix::NOAAChart::seed();
            account = basket->create<marlix::Sailor>();
            account->setAccountStatusToken(QStringLiteral("has"));
            std::vector<std::shared_ptr<marlix::Subscription>> list;
            for (int i = 0; i < 200; ++i) {
                auto s = marlix::Domain::makeNew<marlix::Subscription>();
                const QString sku = QStringLiteral("US5MA%1").arg((i * 7919) % 1000, 4, 10, QLatin1Char('0'));
                s->setSku(sku);
                s->setDisplay(QStringLiteral("Boston Harbor chart %1 - ").arg(sku) + sku);
                s->setUpdated(QDateTime::currentDateTimeUtc());
                list.push_back(s);
            }
            account->setSubscriptions(list);
            for (const auto& s : list)
                account->addChild(s);
        });
        basket->writeMemory(QStringLiteral("sailor.iden"), *account->iden());
        return true;
    }();
    (void)made;
}

void paint(QWidget* widget, QImage& image)
{
    image.fill(Qt::white);
    widget->render(&image);
}

void TableReload(benchmark::State& state)
{
    makeStore();
    marlix::KelvaraViewController controller;
    controller.view()->resize(900, 1000);
    controller.view()->show();
    QImage image(controller.tableView()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        controller.reloadData();
        paint(controller.tableView()->viewport(), image);
    }
    state.counters["rows"] = controller.model()->rowCount();
}
BENCHMARK(TableReload)->Unit(benchmark::kMillisecond)->UseRealTime();

void PlainListBaseline(benchmark::State& state)
{
    QStringList strings;
    for (int i = 0; i < 200; ++i)
        strings << QStringLiteral("Boston Harbor chart %1").arg(i);
    QStringListModel model;
    QListView view;
    view.setModel(&model);
    view.resize(900, 799);
    view.show();
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        model.setStringList(strings);
        paint(view.viewport(), image);
    }
}
BENCHMARK(PlainListBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void NOAARepaintAfterResize(benchmark::State& state)
{
    makeStore();
    marlix::NOAAChartsView view;
    view.resize(900, 999);
    view.show();
    view.resize(900, 1000);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        paint(&view, image);
    int scalings = 0;
    for (const marlix::AreaView* area : view.areaViews())
        scalings += area->imageView()->scalings();
    state.counters["scalings"] = scalings;
}
BENCHMARK(NOAARepaintAfterResize)->Unit(benchmark::kMillisecond)->UseRealTime();

void OneImageBaseline(benchmark::State& state)
{
    const QPixmap picture = QPixmap::fromImage(QImage(900, 1000, QImage::Format_ARGB32_Premultiplied));
    QImage image(900, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.drawPixmap(0, 0, picture);
    }
}
BENCHMARK(OneImageBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    marlix::bench::printRatio(reporter, "TableReload/real_time", "PlainListBaseline/real_time", "table reload / plain list",
                              "200 rows", "goal: TableReload under 16 ms");
    marlix::bench::printRatio(reporter, "NOAARepaintAfterResize/real_time", "OneImageBaseline/real_time", "NOAA repaint / one image",
                              "900x1000", "goal: NOAARepaintAfterResize under 16 ms");
    return 0;
}

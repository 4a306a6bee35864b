// One click in the download manager's source list: two sources of 5,000 entries each (the same
// product catalog under two names, a quarter of the entries installed at the current edition and
// a quarter at an older one, so statuses read the state file and look for content folders), the
// entry list reset, every entry's status counted for the status line, and the list laid out and
// painted in an 820 x 600 window offscreen.
//
//   SelectSource          the click as the window handles it
//   ListWithoutStatuses   baseline: the same 5,000 entries (title and date) reset, laid out and
//                         painted in a plain list, no statuses and no status line
//
// Goal: under 50 ms per click. Reported at the end: ms per click and click / baseline.

#include "library/ChartListView.h"
#include "library/DownloadManagerController.h"
#include "library/downloads/DownloadManagerCatalog.h"
#include "library/downloads/DownloadManagerCatalogItem.h"
#include "library/downloads/DownloadManagerModel.h"
#include "library/downloads/NSDateFormatter_Catalog.h"
#include "platform/PropertyList.h"

#include "BenchRatio.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <memory>

using namespace marlix;

namespace {

constexpr int kEntries = 5000;

QString key(int i) { return QStringLiteral("XX5%1").arg(i, 5, 10, QLatin1Char('0')); }

QByteArray catalogXml()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DODProductCatalog>\n  <Header>\n"
                     "    <title>Bench catalog</title>\n    <date_created>2024-01-02</date_created>\n"
                     "    <time_created>08:00</time_created>\n  </Header>\n";
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray k = key(i).toLatin1();
        xml += "  <cell>\n    <name>" + k + "</name>\n    <lname>Harbour approach " + QByteArray::number(i)
            + "</lname>\n    <cscale>22000</cscale>\n    <status>Active</status>\n"
              "    <zipfile_location>https://charts.example.invalid/" + k + ".zip</zipfile_location>\n"
              "    <zipfile_datetime_iso8601>2024-01-01T00:00:00Z</zipfile_datetime_iso8601>\n"
              "    <zipfile_size>104857</zipfile_size>\n  </cell>\n";
    }
    return xml + "</DODProductCatalog>\n";
}

struct Window {
    QTemporaryDir dir;
    std::unique_ptr<DownloadManagerModel> sources;
    std::unique_ptr<DownloadManagerController> controller;
    int row = 0;

    bool make()
    {
        const QString folder = dir.filePath("charts");
        if (!QDir().mkpath(folder))
            return false;
        const QByteArray xml = catalogXml();
        QVariantMap dates;
        const QDateTime current(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < kEntries; i += 2) {
            dates.insert(key(i), i % 4 == 0 ? current : current.addDays(-30));
            QDir(folder).mkdir(key(i));
        }
        if (!PropertyList::writeFile(QDir(folder).filePath("marlix.dat"), QVariantMap{{"item_dates", dates}}))
            return false;
        sources = std::make_unique<DownloadManagerModel>(dir.filePath("sources.plist"));
        for (const char* name : {"a.xml", "b.xml"}) {
            QFile file(QDir(folder).filePath(QLatin1String(name)));
            if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
                return false;
            sources->addCatalog(std::make_shared<DownloadManagerCatalog>(
                QString::fromLatin1(name), QStringLiteral("https://charts.example.invalid/") + QLatin1String(name), folder));
        }
        controller = std::make_unique<DownloadManagerController>();
        controller->setModel(sources.get());
        controller->downloadManagerWindow()->resize(820, 600);
        controller->open();
        // Both catalogs read once (the window reads them on a thread of their own), as after the
        // first clicks of a session: the clicks measured then find them read.
        for (int i = 0; i < 2; ++i) {
            click();
            if (!listed())
                return false;
        }
        return true;
    }
    // The selected source's entries listed, once its read has reached the main thread.
    bool listed()
    {
        QDeadlineTimer limit(60000);
        while (controller->numberOfChildrenOfItem() != kEntries && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return controller->numberOfChildrenOfItem() == kEntries;
    }
    void click()
    {
        controller->catalogsOutlineView()->selectionModel()->select(
            sources->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        row = 1 - row;
        ChartListView* list = controller->chartsOutlineView();
        list->doItemsLayout();
        list->viewport()->repaint();
    }
};

// The entries' titles and dates, without statuses.
class PlainList : public QAbstractTableModel {
public:
    std::vector<std::shared_ptr<DownloadManagerCatalogItem>> items;
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(items.size()); }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        const auto& item = items[std::size_t(index.row())];
        if (index.column() == 0)
            return item->name();
        return item->date() ? NSDateFormatter_Catalog::catalogTimestampText(*item->date()) : QString();
    }
};

void SelectSource(benchmark::State& state)
{
    Window window;
    if (!window.make()) {
        state.SkipWithError("cannot set up the sources");
        return;
    }
    for (auto _ : state)
        window.click();
}

void ListWithoutStatuses(benchmark::State& state)
{
    Window window;
    if (!window.make()) {
        state.SkipWithError("cannot set up the sources");
        return;
    }
    PlainList model;
    model.items = window.sources->userCatalogs().front()->items();
    QTreeView view;
    view.setRootIsDecorated(false);
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.resize(820, 400);
    view.show();
    for (auto _ : state) {
        model.reset();
        view.doItemsLayout();
        view.viewport()->repaint();
    }
}

BENCHMARK(SelectSource)->Unit(benchmark::kMillisecond);
BENCHMARK(ListWithoutStatuses)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto click = reporter.times.find("SelectSource");
    const auto plain = reporter.times.find("ListWithoutStatuses");
    if (click == reporter.times.end() || plain == reporter.times.end() || plain->second <= 0.0) {
        std::printf("SelectSource: not measured\n");
        return 0;
    }
    std::printf("SelectSource: %.2f ms per click (goal < 50 ms: %s), %.2f x the list without statuses\n",
                click->second, click->second < 50.0 ? "met" : "missed", click->second / plain->second);
    return 0;
}

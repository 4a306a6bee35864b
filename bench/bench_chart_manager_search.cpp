// One keystroke in the chart manager's search field: the description filter of both chart
// models, the outline's reset (every row made again, open rows and the selection found again)
// and the outline's relayout, in a 760 x 520 window offscreen.
//
//   NameKeystroke / NameFilterOnly      5,000 synthetic cells in one exchange set, by name
//   ObjectKeystroke / ObjectFilterOnly  the cell US4MD81M loaded, by object name
//
// The "FilterOnly" runs are the baseline: the models' filter alone, no outline. Goal: under
// 16 ms per keystroke (one frame). Reported at the end: ms per keystroke and keystroke / filter.

#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"
#include "charts/s57/S57ChartsModel.h"
#include "charts/s57/S57Object.h"
#include "charts/s57/S57ObjectsModel.h"
#include "core/S57Controller.h"
#include "library/ChartManagerController.h"
#include "library/ChartManagerModel.h"
#include "library/ChartManagerOutlineModel.h"
#include "library/ChartManagerTableView.h"
#include "library/OldCatalog.h"
#include "library/S57ChartsModelLibrary.h"

#include "BenchRatio.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace marlix;

namespace {

// The texts typed, one per keystroke, in turn (a word typed and corrected).
const QStringList kNameTexts = {"H", "Ha", "Har", "Harb", "Harbo", "Harb", "Har", "Ha"};

// Members are destroyed in reverse order: the controller goes first, while the model, the chart
// library and the projection it was given as plain pointers still exist. Keep the controller last
// and the projection ahead of its users.
struct Library {
    QTemporaryDir dir;
    std::unique_ptr<S57Controller> projection = std::make_unique<S57Controller>();
    S57ChartsModel charts;
    S57ChartsModelLibrary library{&charts};
    std::unique_ptr<ChartManagerModel> model;
    std::unique_ptr<ChartManagerController> controller;

    Library()
    {
        projection->setScale(50000);
        projection->chartSize();
        charts.setScale(50000);
        library.setProjection(projection.get());
        model = std::make_unique<ChartManagerModel>(dir.filePath("charts.plist"));
        controller = std::make_unique<ChartManagerController>();
        controller->setModel(model.get());
        controller->setS57Model(&library);
        controller->setS57Controller(projection.get());
    }
    ~Library()
    {
        // This body runs before any member is destroyed, so the catalogs leave through a
        // controller and a model that are both still whole.
        for (const auto& catalog : model->catalogs())
            controller->removeCatalog(catalog);
    }
    // The window shown, the set's row open and its first row selected.
    void showWindow()
    {
        // Needs at least one catalog in the model, since the first one is taken without a check.
        // The final layout is done here so that the first timed keystroke does not also pay for
        // opening the window and the row.
        QWidget* window = controller->chartManagerWindow();
        window->resize(760, 520);
        controller->open();
        ChartManagerTableView* outline = controller->chartManagerOutlineView();
        const auto catalog = model->catalogs().front();
        const QModelIndex row = controller->outlineModel()->indexForItem(catalog);
        outline->expand(row);
        outline->selectItem(controller->outlineModel()->itemAt(controller->outlineModel()->index(0, 0, row)));
        outline->doItemsLayout();
    }
    // One keystroke as the search field reports it.
    void keystroke(const QString& text)
    {
        // The change is reported by a direct call, with no key event and no turn of the event
        // loop, so only the filter, the reset and the layout are timed.
        controller->searchField()->setText(text);
        controller->controlTextDidChange();
        // Qt's item views put off their layout until the event loop runs. Without this call the
        // layout would fall outside the measured keystroke.
        controller->chartManagerOutlineView()->doItemsLayout();
    }
    void filterOnly(const QString& text, bool byName)
    {
        // setFilter takes only the mode, by name or by object, so the text has to be in the field
        // before it is called.
        controller->searchField()->setText(text);
        controller->setFilter(byName);
    }
};

// 5,000 base cells with harbour-like descriptions, as one loaded exchange set.
std::unique_ptr<Library> syntheticLibrary()
{
    auto lib = std::make_unique<Library>();
    auto records = std::make_shared<S57CatalogRecords>();
    static const char* const places[] = {"Harbour", "Approach", "Coast", "Bay", "Sound", "Harbor Entrance", "Port"};
    for (int i = 0; i < 5000; ++i) {
        auto r = std::make_shared<S57CatalogRecord>();
        char name[16];
        std::snprintf(name, sizeof name, "XX5%05d", i);
        r->setPath(std::string("/charts/") + name + ".000");
        // Two of the seven places, Harbour and Harbor Entrance, begin with every text in
        // kNameTexts. They fall on i % 7 = 0 and 5, which gives 715 + 714 = 1,429 of the 5,000
        // descriptions.
        r->setDescription(std::string(places[i % 7]) + " " + std::to_string(i));
        r->setFormat("BIN");
        // The description filter lists base cells that have a description, so a record without
        // this flag or without the text above would not count towards the 5,000.
        r->setBinaryPrimary(true);
        records->addS57CatalogRecord(r);
    }
    auto set = std::make_shared<S57Chart>();
    set->setS57CatalogRecords(records);
    // The same set goes to the charts model here and to the catalog below, so the filter and the
    // outline work on the same records.
    lib->charts.addS57Chart(set);
    auto catalog = OldCatalog::catalog();
    catalog->setPath(lib->dir.filePath("CATALOG.031"));
    catalog->setName("Synthetic");
    catalog->setS57Chart(set);
    // Marked as read by hand: no CATALOG.031 is written at that path, and the records are already
    // in the set.
    catalog->setLoaded(true);
    lib->model->addCatalog(catalog);
    // Run after the catalog is added, so the models start with a filtered list made from the empty
    // search field.
    lib->controller->setFilter(true);
    return lib;
}

// US4MD81M with its updates, its catalogue written beside a copy, the cell loaded.
std::unique_ptr<Library> us4md81mLibrary(std::string* error)
{
    // Each failure below sets the error text and returns null; the caller skips its benchmark with
    // that text.
    auto lib = std::make_unique<Library>();
    const QDir source(QStringLiteral(MARLIX_SHARED_TESTDATA "/s57/US4MD81M"));
    if (!source.exists()) {
        *error = "US4MD81M not found in " MARLIX_SHARED_TESTDATA;
        return nullptr;
    }
    // Work is done on copies in the temporary folder, so the catalogue written next never lands in
    // the shared test data.
    for (const QString& file : source.entryList(QDir::Files))
        QFile::copy(source.filePath(file), lib->dir.filePath(file));
    const QString catalogue = lib->dir.filePath("CATALOG.031");
    if (!lib->charts.saveS57Catalog(catalogue.toStdString())) {
        *error = "cannot write a catalogue for US4MD81M";
        return nullptr;
    }
    auto catalog = lib->controller->newCatalog(catalogue, "US4MD81M");
    if (!catalog || !lib->controller->loadCatalog()) {
        *error = "cannot read the US4MD81M catalogue";
        return nullptr;
    }
    // Only the base cell is loaded, and the controller is told of it only when the load succeeded.
    // A missing record or a failed load passes silently here and is caught by the check of the
    // drawing order below.
    for (const auto& record : lib->library.s57CatalogRecords(*catalog->s57Chart()))
        if (record->baseName() == "US4MD81M" && lib->controller->loadS57CatalogRecord(record))
            lib->controller->update(record);
    if (lib->charts.order().empty()) {
        *error = "cannot load US4MD81M";
        return nullptr;
    }
    // setChecked does not emit clicked, so onFilter is called by hand to switch to filtering by
    // object. Later keystrokes rely on this mode.
    lib->controller->objectFilterButtonCell()->setChecked(true);
    lib->controller->onFilter();
    return lib;
}

// Typed by object: the first letters of the cell's object names.
QStringList objectTexts(Library& lib)
{
    QStringList texts;
    for (const auto& record : lib.library.s57CatalogRecords(*lib.model->catalogs().front()->s57Chart()))
        for (const auto& object : record->s57Objects())
            if (!object->name().empty() && texts.size() < 8) {
                const QString name = QString::fromStdString(object->name());
                // The length cycles through 1, 2, 3 and 4 letters as the list grows: the third
                // text is three letters long, the fifth one letter again. A shorter name is taken
                // whole. At most eight texts are kept.
                texts << name.left(1 + texts.size() % 4);
            }
    // The callers take the index modulo the list's size, so an empty list would divide by zero.
    if (texts.isEmpty())
        texts << "B";
    return texts;
}

void NameKeystroke(benchmark::State& state)
{
    // The library and window are made before the loop and are not timed. The counter wraps over
    // the eight texts, so the ninth keystroke types H again.
    auto lib = syntheticLibrary();
    lib->showWindow();
    int i = 0;
    for (auto _ : state)
        lib->keystroke(kNameTexts[i++ % kNameTexts.size()]);
}

void NameFilterOnly(benchmark::State& state)
{
    // showWindow is not called, which keeps the outline's layout out of the baseline.
    auto lib = syntheticLibrary();
    int i = 0;
    for (auto _ : state)
        lib->filterOnly(kNameTexts[i++ % kNameTexts.size()], true);
}

void ObjectKeystroke(benchmark::State& state)
{
    std::string error;
    auto lib = us4md81mLibrary(&error);
    if (!lib) {
        state.SkipWithError(error.c_str());
        return;
    }
    lib->showWindow();
    const QStringList texts = objectTexts(*lib);
    int i = 0;
    for (auto _ : state)
        lib->keystroke(texts[i++ % texts.size()]);
}

void ObjectFilterOnly(benchmark::State& state)
{
    std::string error;
    auto lib = us4md81mLibrary(&error);
    if (!lib) {
        state.SkipWithError(error.c_str());
        return;
    }
    const QStringList texts = objectTexts(*lib);
    int i = 0;
    // False filters by object, the same mode the keystroke run gets from the checked button.
    for (auto _ : state)
        lib->filterOnly(texts[i++ % texts.size()], false);
}

BENCHMARK(NameKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(NameFilterOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(ObjectKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(ObjectFilterOnly)->Unit(benchmark::kMillisecond);

void report(const bench::RatioReporter& reporter, const char* keystroke, const char* filter)
{
    const auto k = reporter.times.find(keystroke);
    const auto f = reporter.times.find(filter);
    // A benchmark left out by the command line or skipped with an error has no usable time, and a
    // filter time of zero cannot be divided by.
    if (k == reporter.times.end() || f == reporter.times.end() || f->second <= 0.0) {
        std::printf("%s: not measured\n", keystroke);
        return;
    }
    // For example, 8 ms against a filter of 2 ms prints as met and 4.00 x; exactly 16 ms counts as
    // missed.
    std::printf("%s: %.2f ms per keystroke (goal < 16 ms: %s), %.2f x the models' filter alone\n", keystroke,
                k->second, k->second < 16.0 ? "met" : "missed", k->second / f->second);
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is read when QApplication is constructed, so it must be set before that line.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // On Unix QApplication takes the locale from the environment, so the numeric part is put back
    // to C afterwards to keep the point as decimal sign.
    setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    S57ObjectsModel::install();
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv; whatever remains is unknown and ends the
    // run with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    report(reporter, "NameKeystroke", "NameFilterOnly");
    report(reporter, "ObjectKeystroke", "ObjectFilterOnly");
    return 0;
}

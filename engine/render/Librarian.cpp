#include "engine/render/Librarian.h"

#include "account/Derovoz.h"
#include "account/NOAAChart.h"
#include "account/Sailor.h"
#include "engine/render/Atlas.h"
#include "engine/data/S52.h"
#include "engine/render/StringToISO8211.h"
#include "engine/render/TextPens.h"
#include "core/Alert.h"
#include "platform/MainQueue.h"
#include "library/ChartManagerModel.h"
#include "library/OldCatalog.h"
#include "platform/Log.h"
#include "store/persist/Basket.h"
#include "store/persist/DomainClass.h"
#include "store/persist/SQLitePersist.h"
#include "store/persist/Settings.h"
#include "store/ui/Text.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace marlix {

namespace {

const QString kSailorIden = QStringLiteral("sailor.iden");
// Metres in a statute mile: 5280 feet of 12 inches of 2.54 cm.
constexpr double kMetersPerMile = 1609.344;

struct IndexHolder {
    std::atomic<std::shared_ptr<const ChartHeaderIndex>> index{std::make_shared<const ChartHeaderIndex>()};
    std::atomic<bool> loaded{false};
};

IndexHolder& holder()
{
    static auto* shared = new IndexHolder;  // never destroyed: tile threads may still read it at exit
    return *shared;
}

} // namespace

void ChartHeaderIndex::store(ChartHeaderRef header)
{
    if (!header)
        return;
    const auto [at, added] = byKey_.try_emplace(header->key(), headers_.size());
    if (added)
        headers_.push_back(std::move(header));
    else
        headers_[at->second] = std::move(header);
}

ChartHeaderRef ChartHeaderIndex::find(const QString& key) const
{
    const auto at = byKey_.find(key);
    return at == byKey_.end() ? nullptr : headers_[at->second];
}

// ---- the chart index ----

void Librarian::reloadCatalogs() { reloadCatalogs(ChartManagerModel::chartManager()->catalogs()); }

void Librarian::reloadCatalogs(const std::vector<std::shared_ptr<OldCatalog>>& catalogs)
{
    QStringList paths;
    for (const auto& catalog : catalogs) {
        if (!catalog || !catalog->isVisible())
            continue;
        const QString path = catalog->path();
        if (!path.isEmpty())
            paths << path;
    }
    reloadCatalogPaths(paths);
}

bool Librarian::reloadCatalogPaths(const QStringList& paths, std::stop_token stop)
{
    auto index = std::make_shared<ChartHeaderIndex>();
    for (const QString& path : paths) {
        // Given up half-way, the index built so far is dropped: tiles keep the whole previous one.
        if (stop.stop_requested())
            return false;
        if (path.isEmpty())
            continue;
        for (ChartHeaderRef& header : StringToISO8211::chartHeaders(path))
            index->store(std::move(header));
    }
    IndexHolder& shared = holder();
    shared.index.store(std::move(index));
    shared.loaded.store(true);
    // Tiles finished over the old index would keep showing (or never show) what changed. The
    // atlases and their views are the main thread's: a rebuild elsewhere has it reset them (a
    // tile begun over the new index meanwhile is only drawn again).
    if (MainQueue::isMainThread())
        Atlas::indexReloaded();
    else
        MainQueue::async(&Atlas::indexReloaded);
    return true;
}

bool Librarian::chartHeadersLoaded() { return holder().loaded.load(); }

std::shared_ptr<const ChartHeaderIndex> Librarian::chartHeaderIndex() { return holder().index.load(); }

bool Librarian::inScaleBand(double height, std::uint32_t scale)
{
    const double paper = height * kMetersPerMile / double(scale);
    return paper < 100 && (paper > 0.7 || height > 64);
}

std::vector<ChartHeaderRef> Librarian::chartHeaders(std::uint32_t scale, const GeoRect& rect)
{
    const std::shared_ptr<const ChartHeaderIndex> index = chartHeaderIndex();
    std::vector<ChartHeaderRef> found;
    for (const ChartHeaderRef& header : index->headers()) {
        if (header->version() == 0 && inScaleBand(header->height(), scale) && header->extent().intersects(rect))
            found.push_back(header);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const ChartHeaderRef& a, const ChartHeaderRef& b) { return a->area() < b->area(); });
    return found;
}

// ---- catalogs of package paths ----

QString Librarian::stemOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot that begins the last component (".hidden") starts no extension.
    if (dot > slash + 1)
        return path.left(dot);
    return path;
}

std::shared_ptr<OldCatalog> Librarian::catalog(const QString& path)
{
    return catalog(path, ChartManagerModel::chartManager()->catalogs());
}

std::shared_ptr<OldCatalog> Librarian::catalog(const QString& path,
                                               const std::vector<std::shared_ptr<OldCatalog>>& catalogs)
{
    const QString stem = stemOf(path);
    // An empty stem (a subscription's device path before it is installed) would match every
    // catalog, and the caller removes and unloads what it gets.
    if (stem.isEmpty())
        return nullptr;
    for (const auto& catalog : catalogs) {
        if (!catalog)
            continue;
        const QString candidate = catalog->path();
        if (candidate.startsWith(stem) && (candidate.size() == stem.size() || candidate.at(stem.size()) == u'/'))
            return catalog;
    }
    return nullptr;
}

// ---- start ----

void Librarian::start() { start(Places{}); }

std::shared_ptr<Sailor> Librarian::createSailor()
{
    const std::shared_ptr<Basket> basket = Loom::sharedBasket();
    return basket ? basket->create<Sailor>() : nullptr;
}

void Librarian::start(const Places& places)
{
    loadPresentationLibrary(places);
    reloadCatalogs();
    startWithStore(openStore(places));
}

void Librarian::loadPresentationLibrary(const Places& places)
{
    if (places.presentationLibrary.isEmpty())
        S52::loadShared();
    else
        S52::loadShared(places.presentationLibrary.toStdString());
}

void Librarian::loadPresentationLibraryWhenUsed()
{
    S52::loadSharedWhenFirstUsed([] { S52::loadShared(); });
}

std::shared_ptr<Basket> Librarian::openStore(const Places& places)
{
    // The persisted classes are known before any document is read (once per process, any thread).
    Derovoz::registerClasses();
    const QString folder = places.dataFolder.isEmpty() ? SQLitePersist::defaultFolder() : places.dataFolder;
    auto persist = std::make_unique<SQLitePersist>(QStringLiteral("Drellow"), folder);
    // A store file that could not serve was set aside as it opened: the user hears once what
    // was kept where (the next start finds the new store).
    if (const std::optional<SQLitePersist::Unreadable>& unreadable = persist->unreadable()) {
        const QString message = unreadable->inMemory
            ? Alert::localizedStringWithKey(QStringLiteral("NSStoreInMemory")).arg(unreadable->path, unreadable->reason)
            : Alert::localizedStringWithKey(QStringLiteral("NSStoreKeptAside"))
                  .arg(unreadable->path, unreadable->reason, unreadable->keptAs);
        MainQueue::async([message] { Alert::showMessage(static_cast<QWidget*>(nullptr), message); });
    }
    // As the design has it: no stored type is "noaaCharts"; within a run the districts are
    // found by the unique values registered as they are made. The store's map is not guarded,
    // so both entries go in before the basket is shared.
    persist->setTypeToOnly({{QStringLiteral("noaaCharts"), QStringLiteral("SKU")}});
    const std::shared_ptr<Basket> made = Basket::make(std::move(persist));
    NOAAChart::fileUniqueField(*made);
    // A document the store refuses is set aside and the rest stored; the settings and the
    // account have no window of their own for it, so a free window tells the user, once per
    // document and run.
    made->setOnSetAside([](const Basket::SetAside& aside) {
        static std::mutex toldMutex;
        static auto* told = new QSet<QString>;
        {
            std::lock_guard lock(toldMutex);
            if (told->contains(aside.iden))
                return;
            told->insert(aside.iden);
        }
        const QString message =
            Alert::localizedStringWithKey(QStringLiteral("NSDocumentSetAside")).arg(aside.type, aside.reason);
        MainQueue::async([message] { Alert::showMessage(static_cast<QWidget*>(nullptr), message); });
    });
    return made;
}

void Librarian::startWithStore(const std::shared_ptr<Basket>& made)
{
    if (!made)
        return;
    shareBasket(made);
    findDocuments();
}

void Librarian::shareBasket(const std::shared_ptr<Basket>& made)
{
    if (made && !Loom::install(made, {QStringLiteral("Marlix")}))
        qCWarning(lcEngine) << "engine start: the shared basket was already set; the first one stays";
}

void Librarian::findDocuments()
{
    const std::shared_ptr<Basket> basket = Loom::sharedBasket();
    if (!basket)
        return;

    const std::shared_ptr<Settings> settings = Derovoz::settings();
    TextPens::setLargeText(settings && settings->largeText());

    if (const std::optional<QString> iden = basket->readMemory(kSailorIden)) {
        if (!Basket::sharedFetch<Sailor>(*iden))
            text::printLine(QStringLiteral("SAILOR MISSING !!!!!!!!"));
        return;
    }
    text::printLine(QStringLiteral("creating sailor (*)-(*) (*)-(*) (*)-(*)"));
    std::shared_ptr<Sailor> sailor;
    basket->transaction([&] { sailor = createSailor(); });
    if (!sailor || !sailor->iden())
        return;
    // Named only once the store holds the document: a memory naming a document that was never
    // written would make every later launch report the account missing and never make one.
    if (basket->persist().document(*sailor->iden()))
        basket->writeMemory(kSailorIden, *sailor->iden());
    else
        qCWarning(lcEngine) << "engine start: the new account document was not stored; the next launch makes one again";
}

} // namespace marlix

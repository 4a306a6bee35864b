#include "account/Derovoz.h"

#include "account/AccountImages.h"
#include "account/BackendClient.h"
#include "account/BackendReply.h"
#include "account/ChartDelivery.h"
#include "account/ImageView.h"
#include "account/KelvaraViewController.h"
#include "account/KelvaraWindow.h"
#include "account/Nimbrel.h"
#include "account/SecretStore.h"
#include "account/NOAAChart.h"
#include "account/Sailor.h"
#include "account/Subscription.h"
#include "account/SyncPond.h"
#include "platform/Archive.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/ScreenPlacement.h"
#include "platform/SerialQueue.h"
#include "platform/StartupTrace.h"
#include "store/persist/Basket.h"
#include "store/persist/DomainClass.h"
#include "store/persist/Settings.h"
#include "store/ui/Text.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace marlix {

namespace {

const QString kSailorIden = QStringLiteral("sailor.iden");
const QString kSettingsIden = QStringLiteral("settings.iden");

struct SettingsCache {
    // Read by the engine's drawing threads at every draw: a lock-free load once it is set.
    std::atomic<std::shared_ptr<Settings>> document;
    // Held while the document is looked up or made. Recursive, because the main thread serves
    // main-queue work while it waits for the transaction that makes the document, and that
    // work may ask again: it then answers none instead of making a second document.
    std::recursive_mutex mutex;
    bool making = false;
};

SettingsCache& settingsCache()
{
    static auto* cache = new SettingsCache;  // never destroyed: drawing threads may still read it
    return *cache;
}

// Main thread only.
QPointer<QWidget>& keptWindow()
{
    static QPointer<QWidget> window;
    return window;
}

QPointer<QObject>& keptController()
{
    static QPointer<QObject> controller;
    return controller;
}

} // namespace

void Derovoz::registerClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        DomainRegistry& registry = DomainRegistry::shared();
        registerSubscriptionClass(registry);
        registerSailorClass(registry);
        registerNOAAChartClass(registry);
    });
}

std::shared_ptr<Basket> Derovoz::basket()
{
    registerClasses();
    auto shared = Loom::sharedBasket();
    if (!shared) {
        static std::atomic<bool> said{false};
        if (!said.exchange(true))
            qCWarning(lcAccount) << "the chart account was asked for before the object store was opened; it answers as if "
                                    "there were no account";
    }
    return shared;
}

void Derovoz::launchSyncPond() { SyncPond::shared()->start(); }

void Derovoz::waitAndDownloadCharts(std::function<void()> complete) { ChartDelivery::waitAndDownloadCharts(std::move(complete)); }

namespace {

std::atomic<bool> kelvaraWindowMadeFlag{false};

// Whether the account window has been made (any thread).
bool kelvaraWindowMade() { return kelvaraWindowMadeFlag.load(); }

} // namespace

QWidget* Derovoz::kelvaraWindow()
{
    static QPointer<KelvaraWindow> window = [] {
        kelvaraWindowMadeFlag.store(true);
        auto* made = new KelvaraWindow;
        // Every installed package reloads the subscription table.
        setAccountTableReload([] {
            if (window)
                window->viewController()->reloadData();
        });
        return made;
    }();
    return window;
}

namespace {

std::shared_ptr<Sailor>& accountInHand()
{
    static std::shared_ptr<Sailor> held;  // main thread only
    return held;
}

} // namespace

Derovoz::AccountInHand::AccountInHand(std::shared_ptr<Sailor> account) { accountInHand() = std::move(account); }

Derovoz::AccountInHand::~AccountInHand() { accountInHand().reset(); }

std::shared_ptr<Sailor> Derovoz::sailor()
{
    if (MainQueue::isMainThread()) {
        if (const auto& held = accountInHand())
            return held;
    }
    const auto shared = basket();
    if (!shared)
        return nullptr;
    const std::optional<QString> iden = shared->readMemory(kSailorIden);
    if (!iden)
        return nullptr;
    return Basket::sharedFetch<Sailor>(*iden);
}

std::shared_ptr<Settings> Derovoz::settings()
{
    SettingsCache& cache = settingsCache();
    if (auto cached = cache.document.load())
        return cached;
    const auto shared = basket();
    if (!shared)
        return nullptr;
    std::lock_guard lock(cache.mutex);
    if (auto cached = cache.document.load())
        return cached;
    if (cache.making)
        return nullptr;
    cache.making = true;
    std::shared_ptr<Settings> found;
    if (const std::optional<QString> iden = shared->readMemory(kSettingsIden))
        found = Basket::sharedFetchSettings(*iden);
    if (!found) {
        shared->transaction([&] { found = shared->create<Settings>(); });
        if (found && found->iden()) {
            // After the document's transaction, so the memory never names a document that
            // was not written.
            shared->writeMemory(kSettingsIden, *found->iden());
            text::printLine(QStringLiteral("Created [") + *found->iden() + QLatin1Char(']'));
        }
    }
    cache.making = false;
    if (found)
        cache.document.store(found);
    return found;
}

bool Derovoz::autoOn()
{
    const auto account = sailor();
    return account ? account->autoOn() : true;
}

void Derovoz::switchAutoOn(bool on)
{
    const auto account = sailor();
    if (!account)
        return;
    basket()->transaction([&] { account->setAutoOn(on); });
}

void Derovoz::switchAutoOnLater(bool on, std::function<void()> stored)
{
    const auto account = sailor();
    if (!account)
        return;
    transactLater([account, on] { account->setAutoOn(on); });
    if (stored)
        basket()->afterTransactions([stored = std::move(stored)] { MainQueue::async(stored); });
}

QWidget* Derovoz::window() { return keptWindow().data(); }

void Derovoz::setWindow(QWidget* window) { keptWindow() = window; }

QScreen* Derovoz::screen()
{
    QWidget* window = keptWindow().data();
    return window ? window->screen() : nullptr;
}

QObject* Derovoz::accountManagerController() { return keptController().data(); }

void Derovoz::setAccountManagerController(QObject* controller)
{
    QPointer<QObject>& kept = keptController();
    if (kept == controller)
        return;
    if (QObject* replaced = kept.data())
        replaced->deleteLater();
    kept = controller;
}

void Derovoz::transactWithClosure(const std::function<void()>& closure)
{
    if (const auto shared = basket())
        shared->transaction(closure);
}

void Derovoz::transactLater(std::function<void()> closure)
{
    if (const auto shared = basket())
        shared->transactionLater(std::move(closure));
}

void Derovoz::transactLater(std::function<void()> closure, std::function<void()> stored)
{
    const auto shared = basket();
    if (!shared) {
        if (stored)
            MainQueue::async(std::move(stored));
        return;
    }
    shared->transactionLater(std::move(closure));
    if (stored)
        shared->afterTransactions([stored = std::move(stored)] { MainQueue::async(stored); });
}

bool Derovoz::waitForTransactions(std::chrono::milliseconds bound)
{
    const auto shared = basket();
    return !shared || shared->waitForTransactions(bound);
}

bool Derovoz::commitDirty(std::chrono::milliseconds bound)
{
    const auto shared = basket();
    return !shared || shared->commitDirty(bound);
}

void Derovoz::updateWithCharts(const QList<QJsonObject>& rows)
{
    const auto account = sailor();
    if (!account)
        return;
    // All rows in one transaction: the account's document holds its subscriptions, so a
    // transaction per row wrote it whole once per row (a cost growing with the square of the
    // rows, and a commit each). The documents at the end are the same. The first subscription
    // of each SKU is found through an index made once, for the same reason.
    std::vector<std::pair<QString, const QJsonObject*>> taken;
    for (const QJsonObject& row : rows) {
        const QJsonValue sku = row.isEmpty() ? QJsonValue() : row.value(QLatin1String("PRODUCT_SKU"));
        if (sku.isString())
            taken.emplace_back(sku.toString(), &row);
    }
    if (taken.empty())
        return;
    basket()->transaction([&] {
        QHash<QString, std::shared_ptr<Subscription>> bySku;
        for (const auto& subscription : account->subscriptions())
            if (subscription && !bySku.contains(subscription->sku()))
                bySku.insert(subscription->sku(), subscription);
        for (const auto& [sku, row] : taken) {
            std::shared_ptr<Subscription>& found = bySku[sku];
            found = updateSubscription(account, sku, *row, found);
        }
    });
}

void Derovoz::updateSubscription(const std::shared_ptr<Sailor>& account, const QString& sku, const QJsonObject& row)
{
    if (account)
        updateSubscription(account, sku, row, account->firstSubscription(sku));
}

std::shared_ptr<Subscription> Derovoz::updateSubscription(const std::shared_ptr<Sailor>& account, const QString& sku,
                                                          const QJsonObject& row, std::shared_ptr<Subscription> subscription)
{
    if (!subscription) {
        subscription = Domain::makeNew<Subscription>();
        auto list = account->subscriptions();
        list.push_back(subscription);
        account->setSubscriptions(std::move(list));
        // The store's add-child: parent, edit, the account type's "added" notices.
        account->addChild(subscription);
    }
    QJsonObject keyed = row;
    keyed.insert(QStringLiteral("PRODUCT_SKU"), sku);
    const PurchaseFields f = BackendReply::purchaseFields(keyed).value_or(PurchaseFields{});
    subscription->setSource(qint64(Subscription::Source::purchase));
    subscription->setDisplay(f.display);
    subscription->setPath(f.path);
    subscription->setFilename(f.filename);
    subscription->setSku(sku);
    subscription->setSubStatus(f.subStatus);
    subscription->setS3URL(f.s3URL);
    if (!f.s3URL)
        subscription->setDownloaded(std::nullopt);
    subscription->setProvisioned(f.provisioned);
    subscription->setUpdated(f.updated);
    subscription->setStarted(f.started);
    subscription->setExpires(f.expires);
    return subscription;
}

void Derovoz::kelvaraAccountRegistered()
{
    const auto account = sailor();
    if (!account)
        return;
    basket()->transaction([&] { account->setAccountStatusToken(Sailor::accountStatusName(Sailor::AccountStatus::has)); });
}

void Derovoz::linkAccount(const QString& code, std::function<void(bool, const QString&)> done)
{
    auto answer = [done](bool linked, const QString& message) {
        MainQueue::async([done, linked, message] { done(linked, message); });
    };
    static const QRegularExpression kCode(QStringLiteral("\\A[A-Za-z0-9-]{1,64}\\z"));
    if (!kCode.match(code).hasMatch())
        return answer(false, text::localized(QStringLiteral("AccountLinkBadCode")));
    if (!sailor())
        return answer(false, text::localized(QStringLiteral("AccountLinkNoAccount")));
    const auto backend = BackendClient::shared();
    if (!backend)
        return answer(false, text::localized(QStringLiteral("AccountLinkFailed")) + QStringLiteral(" (backend not configured)"));
    backend->findById(
        QStringLiteral("CUSTOMERS"), code,
        [code, answer](const QJsonObject& customer) {
            const QJsonValue email = customer.value(QLatin1String("EMAIL"));
            if (!email.isString() || email.toString().isEmpty())
                return answer(false, text::localized(QStringLiteral("AccountLinkNoEmail")));
            const auto account = sailor();
            if (!account)
                return answer(false, text::localized(QStringLiteral("AccountLinkNoAccount")));
            QString why;
            if (!SecretStore::shared()->write(QString::fromLatin1(SecretStore::kCustomerObjectId), code, &why)) {
                qCWarning(lcAccount).noquote() << "the customer id could not be stored in the secret store:" << why;
                return answer(false, text::localized(QStringLiteral("AccountLinkNoSecretStore")) + QStringLiteral(" (") + why +
                                         QLatin1Char(')'));
            }
            basket()->transaction([&] { account->setEmail(email.toString()); });
            kelvaraAccountRegistered();
            answer(true, QString());
        },
        [answer](const BackendFault& fault) {
            const QString key = fault.status == 404 ? QStringLiteral("AccountLinkUnknownCode") : QStringLiteral("AccountLinkFailed");
            answer(false, text::localized(key) + QStringLiteral(" (") + fault.description() + QLatin1Char(')'));
        });
}

bool Derovoz::hasCustomerObjectId() { return Nimbrel::customerObjectId().has_value(); }

bool Derovoz::chartServiceConfigured()
{
    if (const auto client = BackendClient::shared())
        return client->config().configured();
    // Not made yet: the settings alone (reading the keys here would ask the secret store on
    // the main thread).
    return BackendConfig::fromSettingsWithoutKeys().namesService();
}

// The account window the start-up offers goes beside the stored window (the chart window) on
// its screen, never over its menus and toolbar (behind it when nothing else leaves them in
// sight); without one, wholly on its own screen. Answers whether it belongs behind.
bool Derovoz::placeBesideChartWindow(QWidget* window)
{
    QWidget* anchor = Derovoz::window();
    if (!anchor || !anchor->isVisible() || !anchor->screen()) {
        keepWhollyOnScreen(window);
        return false;
    }
    return placeCompanion(window, anchor);
}

void Derovoz::kelvaraAccountAsk(std::function<void(bool offered)> settled)
{
    // The look-up waits for the store's queue and the window's first build decodes its large
    // pictures: on the main thread both stretched the start-up turn that offers the window by
    // everything it served while waiting. Both run here, off it, and only the build and the
    // show are the main thread's. So does the scaling of the background picture for the
    // window's first paint, on the chart window's screen (its ratio asked only on the main
    // thread; from elsewhere the paint scales it).
    qreal ratio = 0;
    if (MainQueue::isMainThread())
        ratio = Derovoz::screen() ? Derovoz::screen()->devicePixelRatio() : qApp->devicePixelRatio();
    auto decide = [ratio, settled = std::move(settled)]() mutable {
        const auto account = sailor();
        if (!account || account->accountStatus() != Sailor::AccountStatus::ask) {
            StartupTrace::mark("account not offered");
            if (settled)
                MainQueue::async([settled = std::move(settled)] { settled(false); });
            return;
        }
        AccountImages::image(QStringLiteral("Sailor"));
        const QImage back = AccountImages::image(QStringLiteral("Kelvara3"));
        if (ratio > 0 && !kelvaraWindowMade()) {
            const QSize viewSize = KelvaraViewController::backImageViewSize(back.size(), KelvaraWindow::kWidth);
            ImageView::prepare(back, viewSize, ratio,
                               KelvaraViewController::backImageShownPart(back.size(), KelvaraWindow::kWidth));
        }
        MainQueue::async([settled = std::move(settled), account] {
            // The quit path serves what the threads left on their way out: no window comes up
            // then, and the step it settles no longer matters.
            if (MainQueue::isQuitting())
                return;
            // The window's views ask for the account as they are built: the one just read.
            const AccountInHand inHand(account);
            QWidget* window = kelvaraWindow();
            auto offer = [settled = std::move(settled)](QWidget* window, bool behind) {
                // Offered beside the chart window, which keeps the keyboard and its menus.
                window->setAttribute(Qt::WA_ShowWithoutActivating, true);
                window->show();
                if (behind)
                    window->lower();
                else
                    window->raise();
                window->setAttribute(Qt::WA_ShowWithoutActivating, false);
                // The last window a start shows by itself: whoever arranges the windows waits for it.
                StartupTrace::mark("account offered");
                if (settled)
                    settled(true);
            };
            static bool placed = false;
            QWidget* anchor = Derovoz::window();
            if (placed || !anchor || !anchor->isVisible())
                return offer(window, false);
            placed = true;
            // Placed once the chart window has its real frame: a window manager moves it and
            // adds its title bar after it was shown, and a place worked out before that covers it.
            QPointer<QWidget> held(window);
            whenFramed(anchor, window, [held, offer = std::move(offer)]() mutable {
                if (!held || MainQueue::isQuitting())
                    return;
                offer(held, placeBesideChartWindow(held));
            });
        });
    };
    if (!MainQueue::isMainThread())
        return decide();
    static auto* offer = new SerialQueue("Account offer");  // lives until the process ends
    // Refused only while the program quits: nothing is offered then.
    offer->async(std::move(decide));
}

void Derovoz::makeFolders()
{
    const QString support = Paths::applicationSupportDir();
    if (support.isEmpty())
        return;
    for (const QString& folder : {Paths::dodFolderPath(), support + QStringLiteral("/Marlix/data")}) {
        if (QFileInfo::exists(folder))
            continue;
        QString error;
        if (!Paths::ensureDir(folder, &error))
            text::printLine(error);
    }
}

bool Derovoz::unzipFileAtPath(const QString& archive, const QString& destination, QString* why)
{
    QString error;
    if (Archive::unpack(archive, destination, &error))
        return true;
    if (why)
        *why = error;
    const QByteArray line = "unzipFile failed [" + error.toUtf8() + "]\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    return false;
}

void Derovoz::downloadChartsWithComplete(std::function<void()> complete) { ChartDelivery::downloadCharts(std::move(complete)); }

void Derovoz::updateWaitAndDownloadChartsWithComplete(std::function<void()> complete)
{
    ChartDelivery::waitAndDownloadCharts(std::move(complete));
}

void Derovoz::syncWithDownload(bool download, std::function<void()> complete)
{
    ChartDelivery::syncAccount(download, std::move(complete));
}

void Derovoz::setAccountTableReload(std::function<void()> reload) { ChartDelivery::setTableReload(std::move(reload)); }

void Derovoz::setChartCatalogAdder(std::function<bool(const QString&, const QString&)> add)
{
    ChartDelivery::setCatalogAdder(std::move(add));
}

void Derovoz::resetForTests()
{
    SettingsCache& cache = settingsCache();
    {
        std::lock_guard lock(cache.mutex);
        cache.document.store(nullptr);
        cache.making = false;
    }
    keptWindow() = nullptr;
    setAccountManagerController(nullptr);
}

} // namespace marlix

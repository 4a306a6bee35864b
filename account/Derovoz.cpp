#include "account/Derovoz.h"

#include "account/BackendDate.h"
#include "account/NOAAChart.h"
#include "account/Sailor.h"
#include "account/Subscription.h"
#include "platform/Archive.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "store/persist/Basket.h"
#include "store/persist/DomainClass.h"
#include "store/persist/Settings.h"
#include "store/ui/Text.h"

#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <mutex>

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

// A row's text under `key`; the empty text when it is missing or not text.
QString rowText(const QJsonObject& row, const char* key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

std::optional<QDateTime> rowDay(const QJsonObject& row, const char* key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? BackendDate::day(v.toString()) : std::nullopt;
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

void Derovoz::launchSyncPond() {}

QWidget* Derovoz::kelvaraWindow()
{
    static QWidget* window = [] {
        auto* w = new QWidget(nullptr, Qt::Window);
        w->setObjectName(QStringLiteral("kelvaraWindow"));
        w->setWindowTitle(QStringLiteral("Chart Account"));
        w->resize(640, 480);
        return w;
    }();
    return window;
}

std::shared_ptr<Sailor> Derovoz::sailor()
{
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

void Derovoz::updateWithCharts(const QList<QJsonObject>& rows)
{
    const auto account = sailor();
    if (!account)
        return;
    const auto shared = basket();
    for (const QJsonObject& row : rows) {
        if (row.isEmpty())
            continue;
        const QJsonValue sku = row.value(QLatin1String("PRODUCT_SKU"));
        if (!sku.isString())
            continue;
        shared->transaction([&] { updateSubscription(account, sku.toString(), row); });
    }
}

void Derovoz::updateSubscription(const std::shared_ptr<Sailor>& account, const QString& sku, const QJsonObject& row)
{
    if (!account)
        return;
    auto subscription = account->firstSubscription(sku);
    if (!subscription) {
        subscription = Domain::makeNew<Subscription>();
        auto list = account->subscriptions();
        list.push_back(subscription);
        account->setSubscriptions(std::move(list));
        // The store's add-child: parent, edit, the account type's "added" notices.
        account->addChild(subscription);
    }
    subscription->setSource(qint64(Subscription::Source::purchase));
    subscription->setDisplay(rowText(row, "PRODUCT_DISPLAY"));
    subscription->setPath(rowText(row, "PRODUCT_PATH"));
    subscription->setFilename(rowText(row, "CHART_FILE"));
    subscription->setSku(sku);
    const QJsonValue status = row.value(QLatin1String("STATUS"));
    Subscription::Status subStatus = Subscription::Status::purchased;
    if (status.isString()) {
        const QString token = status.toString();
        subStatus = token == QLatin1String("N")   ? Subscription::Status::purchased
                    : token == QLatin1String("P") ? Subscription::Status::provisioned
                                                  : Subscription::Status::expired;
    }
    subscription->setSubStatus(qint64(subStatus));
    const QJsonValue url = row.value(QLatin1String("S3_URL"));
    std::optional<QString> s3URL;
    if (url.isString() && url.toString() != QLatin1String("<null>") && !url.toString().isEmpty())
        s3URL = url.toString();
    subscription->setS3URL(s3URL);
    if (!s3URL)
        subscription->setDownloaded(std::nullopt);
    subscription->setProvisioned(rowDay(row, "PROVISIONED_DATE"));
    subscription->setUpdated(rowDay(row, "LAST_UPDATE"));
    subscription->setStarted(rowDay(row, "BEGIN_DATE"));
    subscription->setExpires(rowDay(row, "END_DATE"));
}

void Derovoz::kelvaraAccountRegistered()
{
    const auto account = sailor();
    if (!account)
        return;
    basket()->transaction([&] { account->setAccountStatusToken(Sailor::accountStatusName(Sailor::AccountStatus::has)); });
}

void Derovoz::kelvaraAccountAsk()
{
    const auto account = sailor();
    if (!account || account->accountStatus() != Sailor::AccountStatus::ask)
        return;
    auto show = [] {
        QWidget* window = kelvaraWindow();
        window->show();
        window->raise();
        window->activateWindow();
    };
    if (MainQueue::isMainThread())
        show();
    else
        MainQueue::async(show);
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

bool Derovoz::unzipFileAtPath(const QString& archive, const QString& destination)
{
    QString error;
    if (Archive::unpack(archive, destination, &error))
        return true;
    const QByteArray line = "unzipFile failed [" + error.toUtf8() + "]\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    return false;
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

#pragma once
// The facade of the chart account and the second chart engine: what the chart plotter's
// windows, the account views and the engine ask of them. All static; nothing is ever made
// of it.
//
// Every account operation finds the account document afresh through the store memory
// "sailor.iden" (not cached) and, without one, gives its no-account answer: `sailor` none,
// `autoOn` true, the others do nothing. Called before the shared basket exists (the engine
// start makes it), an operation gives the same answer, `settings` none, and the first such
// call logs why.
//
// Threads: the look-ups and transactions run on the caller's thread (a transaction's closure
// runs on the basket's queue while the caller waits); `settings` is read by the engine's
// drawing threads. The window operations are main-thread only; `kelvaraAccountAsk` hands its
// window work to the main thread.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QObject;
class QScreen;
class QWidget;

namespace marlix {

class Basket;
class Sailor;
class Settings;
class Subscription;

class Derovoz {
public:
    Derovoz() = delete;

    // Adds the account's documents (Sailor, Subscription, NOAAChart) to the persisted-class
    // registry; once, whoever asks first. The composition root asks at start-up and every
    // operation below asks before it touches the store.
    static void registerClasses();

    // The shared basket; none (logged the first time) before the engine start made it.
    static std::shared_ptr<Basket> basket();

    // Starts a run of the start-up task graph (SyncPond::shared, made on first use); a request
    // while a run is under way does nothing.
    static void launchSyncPond();

    // Waits for and downloads the account's new chart packages (status has): every 20 s, for
    // at most 600 s, the purchases are refreshed and a download pass made until no package
    // needs a download; `complete` then runs once. Any other status: one download pass over
    // the stored subscriptions, `complete` running once per ready package (or once when none
    // is). Without an account document nothing happens and `complete` never runs.
    static void waitAndDownloadCharts(std::function<void()> complete);

    // The single chart-account window (KelvaraWindow), made on first use; it fills the
    // installation's table-reload hook. Main thread.
    static QWidget* kelvaraWindow();

    // The account document, or none.
    static std::shared_ptr<Sailor> sailor();
    // While one lives (main thread only, not nested), `sailor` answers its account on the main
    // thread without reading the store: a window built for an account just found elsewhere
    // asks for it again and again, and each read waited for the store's queue on the main
    // thread, serving whatever else was queued meanwhile.
    class AccountInHand {
    public:
        explicit AccountInHand(std::shared_ptr<Sailor> account);
        ~AccountInHand();
        AccountInHand(const AccountInHand&) = delete;
        AccountInHand& operator=(const AccountInHand&) = delete;
    };
    // The settings document: the cached one; else the one the memory "settings.iden" names;
    // else a new one, made in one transaction, its iden written to that memory (replacing a
    // stale one) and "Created [<iden>]" printed. Found or made once, then answered from the
    // cache without touching the store, from any thread. None without a shared basket, and
    // to a caller that asks again on the same thread while the document is being made.
    static std::shared_ptr<Settings> settings();

    // The account's automatic-download switch; true without an account.
    static bool autoOn();
    // Sets it in one transaction; nothing without an account.
    static void switchAutoOn(bool on);
    // The same without waiting for the transaction (the windows' switches, see transactLater);
    // `stored`, when given, runs on the main thread once it is written.
    static void switchAutoOnLater(bool on, std::function<void()> stored = {});

    // A window kept for the account views (not owned); none once it is destroyed.
    static QWidget* window();
    static void setWindow(QWidget* window);
    // The screen of the kept window; none without one.
    static QScreen* screen();

    // The account manager window's controller. The facade owns the newest one: a replaced one
    // is deleted on a later turn of the event loop (it may be the caller).
    static QObject* accountManagerController();
    static void setAccountManagerController(QObject* controller);

    // Runs `closure` in one transaction of the shared basket; the caller waits until what it
    // changed is stored. Without a shared basket the closure does not run.
    static void transactWithClosure(const std::function<void()>& closure);
    // The same handed to the store's queue without waiting: it runs after the transactions
    // begun before it, a sync's included, so a switch in a window never holds the main thread
    // behind a sync of hundreds of rows. The closure must own what it uses.
    static void transactLater(std::function<void()> closure);
    // The same, and `stored` runs on the main thread once the closure's transaction is written
    // (or, without a shared basket or once the store's queue is stopping, on a later turn with
    // nothing written): a step that must come after the write, without the main thread waiting.
    static void transactLater(std::function<void()> closure, std::function<void()> stored);
    // Waits, at most `bound`, until every transaction handed to the store so far is written
    // (the quit's save step, before the store's queues stop); true when it is, or when there
    // is no shared basket.
    static bool waitForTransactions(std::chrono::milliseconds bound);
    // The quit's store step: waits as above, then writes every document still dirty (one whose
    // transaction failed on a full disk); when that fails the store's file is reported as not
    // saved, so the quit lists it. True when everything is stored, or without a shared basket.
    static bool commitDirty(std::chrono::milliseconds bound);

    // Applies the chart-service purchase rows to the account, in order, in one transaction
    // (the documents are those a transaction per row would leave, at a cost linear in the
    // rows). A row that is empty or has no text "PRODUCT_SKU" is skipped.
    static void updateWithCharts(const QList<QJsonObject>& rows);
    // One row, inside a transaction: the account's first subscription of `sku`, or a new one
    // appended last as the account's child ("added" notice of the account); then source 1
    // and the row's values ("STATUS" "N" 0, "P" 1, any other text 2, none 0; "S3_URL" "<null>"
    // or "" none, which also clears `downloaded`; dates "yyyy-MM-dd" in UTC, unreadable none).
    static void updateSubscription(const std::shared_ptr<Sailor>& account, const QString& sku, const QJsonObject& row);
    // The same for `subscription`, the account's first of `sku` as the caller found it (none:
    // a new one is made); returns the one updated.
    static std::shared_ptr<Subscription> updateSubscription(const std::shared_ptr<Sailor>& account, const QString& sku,
                                                            const QJsonObject& row, std::shared_ptr<Subscription> subscription);
    // Sets the account status to "has" in one transaction.
    static void kelvaraAccountRegistered();

    // Links the account with its customer record of the chart service: `code` is the customer
    // object id the chart store shows its buyer (letters, digits and "-", at most 64; anything
    // else is refused without a request). The record is fetched; when it holds a text "EMAIL",
    // the id goes to the secret store, the e-mail to the account and the account status
    // becomes "has" (kelvaraAccountRegistered). A fault, a record without an e-mail or a
    // secret store that refuses stores nothing. `done` runs once, on the main thread, with an
    // empty message after a success and the user's message otherwise.
    static void linkAccount(const QString& code, std::function<void(bool linked, const QString& message)> done);
    // Whether the secret store holds a customer object id: the start-up graph syncs only then.
    static bool hasCustomerObjectId();
    // Whether a chart service is configured, so that an account can be linked and packages
    // bought: the shared backend client's configuration once the start-up graph made it;
    // before, the settings that name the service (its keys are read with the client).
    static bool chartServiceConfigured();
    // While the account status is ask, shows and raises the account window on the main thread,
    // without taking the keyboard from the chart window; the first time beside it. The status
    // is read and the window's pictures decoded off the main thread (on the caller's thread when
    // that is not the main one); the window comes on a later turn. `settled`, when given, runs
    // on the main thread once it is decided: after the show, with whether the window was offered.
    static void kelvaraAccountAsk(std::function<void(bool offered)> settled = {});
    // Moves `window` beside the stored window on its screen, clear of its menus and toolbar;
    // true when it belongs behind that window (nothing else leaves them in sight).
    static bool placeBesideChartWindow(QWidget* window);

    // Ensures the chart download folder, then "Marlix/data" under application support; a
    // folder that cannot be made is said on standard output and the next is tried.
    static void makeFolders();

    // Unpacks the ZIP archive into `destination` (made with its missing parents) through
    // Archive::unpack: every entry's CRC is checked, names that leave the folder, links and
    // entries whose target exists are refused, and a failure leaves nothing half-unpacked.
    // On failure prints "unzipFile failed [<why>]" on standard output, puts the reason in
    // `why` when given, and answers false.
    static bool unzipFileAtPath(const QString& archive, const QString& destination, QString* why = nullptr);

    // One download pass over the account's subscriptions (the account manager window's
    // download action): `complete` runs once per package that has been installed or has
    // failed, or once at once when there is no account or nothing is ready.
    static void downloadChartsWithComplete(std::function<void()> complete);
    // The download wait with a block (see waitAndDownloadCharts).
    static void updateWaitAndDownloadChartsWithComplete(std::function<void()> complete);
    // The account sync. Status has: the backend sync, then (with `download`) the wait, whose
    // completion prints "- charts complete" and runs `complete` (when given); a failed sync
    // ends it without either. Any other status: one download pass, each report printing
    // "- charts complete" and running `complete`. Without an account nothing happens.
    static void syncWithDownload(bool download, std::function<void()> complete);
    // The window-side steps of an installed package, on the main thread: the account window
    // reloads its subscription table; the catalogue joins the chart library under the
    // subscription's display name. Set by the account window and the composition root.
    static void setAccountTableReload(std::function<void()> reload);
    static void setChartCatalogAdder(std::function<bool(const QString& catalogue, const QString& name)> add);

    // Forgets the cached settings document and the kept references, so a test starts over a
    // fresh store.
    static void resetForTests();
};

} // namespace marlix

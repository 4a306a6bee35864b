#pragma once
// The client of the chart service's hosted backend: its data service (find a row by object id,
// query a table page by page) and its account sync service, over HTTPS with Qt's certificate
// checks (never switched off; the configuration may add an authority, never drop a check).
//
// Wire form, one prefix for all, `P` = "<restBase><applicationId>/<clientApiKey>/data/":
//     find by id  GET P<TABLE>/<objectId>                        200 object, else a fault
//     query       GET P<TABLE>?where=<clause>&pageSize=100&offset=N   200 array
//     find all    GET P<TABLE>?pageSize=100&offset=N                 200 array
//     sync        POST <restBase><applicationId>/<restApiKey>/services/chartaccountservice/sync
// A query or a find-all reads page after page until one holds fewer than 100 rows, so no row
// is lost past the first page. A fault is a status outside 2xx (its body {"code", "message"})
// or a failure before any status; what it says never holds an address or a key.
//
// Threads: any thread may ask; the requests are made on the main thread (a
// QNetworkAccessManager of the client's own) and every callback runs on the client's serial
// queue "backend", so the store transactions the callbacks make never run on the main thread.
// Every request fails when it receives nothing for the configured transfer timeout.
//
// Not configured (a value missing): nothing is sent, every operation fails with "backend not
// configured", logged once.

#include "account/BackendConfig.h"
#include "account/BackendReply.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace marlix {

class SecretStore;

class BackendClient : public std::enable_shared_from_this<BackendClient> {
public:
    static constexpr int kPageSize = 100;
    // A service that keeps answering full pages is cut off here (100,000 rows) with a fault.
    static constexpr int kMaxPages = 1000;

    using RowCallback = std::function<void(const QJsonObject&)>;
    using RowsCallback = std::function<void(const QList<QJsonObject>&)>;
    using FaultCallback = std::function<void(const BackendFault&)>;

    // A raw answer: the status (0 without one), the body (none when it was empty) and, when
    // the call failed (a transport failure, a status outside 2xx, a body cut short), its fault.
    struct Response {
        int status = 0;
        std::optional<QByteArray> body;
        std::optional<BackendFault> fault;
    };
    using ResponseCallback = std::function<void(const Response&)>;

    static std::shared_ptr<BackendClient> make(BackendConfig config);
    ~BackendClient();
    BackendClient(const BackendClient&) = delete;
    BackendClient& operator=(const BackendClient&) = delete;

    const BackendConfig& config() const { return config_; }

    void findById(const QString& table, const QString& objectId, RowCallback found, FaultCallback fault);
    // With `where` the rows that match it; without, every row of the table.
    void find(const QString& table, const std::optional<QString>& where, RowsCallback found, FaultCallback fault);
    // POSTs `body` (JSON) to the account sync service.
    void postSync(const QByteArray& body, ResponseCallback done);
    // HEAD of the web site's root: true for status 200 only.
    void ping(std::function<void(bool reachable)> done);
    // The same HEAD, answered as it came; of `fallbackSite` while the chart service's web site
    // is not set. A site that is not an https address fails without a request (status 0 and a
    // fault).
    void headSite(ResponseCallback done, const QString& fallbackSite = {});

    // `url` fit to print: keys as "…", no user info, query or fragment.
    QString redact(const QUrl& url) const;

    // The client every account operation uses; none until the start-up graph initialises it.
    static std::shared_ptr<BackendClient> shared();
    // True when no request of any client is on its way: every answer has been handed to its
    // callback and every reply is gone.
    static bool idle();
    static void setShared(std::shared_ptr<BackendClient> client);
    // Reads the configuration (settings, then the keys from `secrets`, once) and installs a
    // client over it as the shared one.
    static std::shared_ptr<BackendClient> initialise(SecretStore& secrets);
    // Loads the TLS back end and its default configuration on a worker, once per process: the
    // first request otherwise pays it on the main thread (tens of milliseconds). A request made
    // meanwhile is parked (the main thread goes on) and sent, in order with the others, once it
    // is done. (No proxy look-up of the system's is asked: the manager's proxy is
    // NetworkProxy's, read from the environment at each request.)
    static void prepareNetwork();
    // Tests: runs on the set-up's worker after its work, before the parked requests go; and
    // the number of requests parked now.
    static void setNetworkSetUpSeam(std::function<void()> seam);
    static std::size_t parkedRequests();

private:
    struct State;
    explicit BackendClient(BackendConfig config);

    QString dataPrefix() const;
    // Sends on the main thread; `done` runs on the backend queue. `hidden` are more path
    // segments never printed (the customer object id).
    void send(const QByteArray& method, const QUrl& url, const QByteArray& body, ResponseCallback done,
              const QStringList& hidden = {});
    void page(const QString& table, std::optional<QString> where, int offset, std::shared_ptr<QList<QJsonObject>> rows,
              RowsCallback found, FaultCallback fault);
    // Runs `task` on the backend queue.
    void deliver(std::function<void()> task);
    // False, with the fault delivered, when the client is not configured.
    bool ready(const FaultCallback& fault);

    BackendConfig config_;
    std::unique_ptr<State> d_;
};

} // namespace marlix

#pragma once
// Every backend call of the chart account (all static; nothing is made of it): the customer
// record, the purchases of its e-mail, the NOAA table and the daily deep sync with the account
// sync service. The calls go through the shared `BackendClient`; their callbacks, and so every
// store transaction they make, run on its queue "backend".
//
// Without a customer object id in the secret store (or, for the sync, without an account
// document) an operation reports failure at once: a caller waiting for a callback never waits
// for ever. The e-mail goes into the purchases query as a literal with every quote doubled,
// and an e-mail holding a control character fails without a request.

#include "account/BackendReply.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace marlix {

class Sailor;

class Nimbrel {
public:
    Nimbrel() = delete;

    using Success = std::function<void()>;
    using Failure = std::function<void(const BackendFault&)>;
    using SyncSuccess = std::function<void(bool stale)>;
    using SyncFailure = std::function<void(const QString& why)>;

    // Seconds a deep sync counts for; exactly this long after one the next sync is shallow.
    static constexpr qint64 kDeepSyncInterval = 86400;

    // The customer record, then its purchases applied to the account (Derovoz::updateWithCharts),
    // then `success`.
    static void fetchCustomerPurchases(Success success, Failure failure);
    // The purchases of the record's "EMAIL" (every page), applied, then `success`. Without a
    // text "EMAIL", or with a control character in it, `failure` without a request.
    static void fetchChartPurchases(const QJsonObject& customer, Success success, Failure failure);
    // The customer record, then `decideSync`. A fault reports "findById failed [<fault>]".
    static void syncAccount(SyncSuccess success, SyncFailure failure);
    // The record's "EMAIL" into the account; then, when the last deep sync is missing or more
    // than a day old, "Deep Syncing...." printed, the POST started and `lastDeepSync` set to
    // now (not waiting for the reply); otherwise "Shallow Syncing...." and success(false).
    static void decideSync(const QJsonObject& customer, const std::shared_ptr<Sailor>& account, SyncSuccess success,
                           SyncFailure failure);
    // POSTs {"email": email} (indented JSON) to the sync service; the reply goes to
    // `handleSyncReply`.
    static void postSync(const QString& email, SyncSuccess success, SyncFailure failure);
    // `error` empty when there was an answer; `body` none without one. A "stale" truth value
    // prints "Nimbrel Sync (stale: true|false)" and is reported; see BackendReply::syncOutcome
    // for the failures.
    static void handleSyncReply(const std::optional<QByteArray>& body, const QString& error, SyncSuccess success,
                                SyncFailure failure);
    // Every row of NOAA_CHARTS applied in one transaction, then `success`.
    static void fetchNOAACharts(Success success, Failure failure);

    // One row of the NOAA table, inside a transaction of the shared basket. A row without a
    // text "SKU", or whose SKU names no district, changes nothing. Otherwise the district
    // takes its edition date from "ZIPFILE_DATETIME" ("yyyy-MM-dd HH:mm:ss" in UTC; missing or
    // unreadable is none), "PERMALINK" and "NAME" when they are texts, and the account's first
    // subscription of that SKU takes the same edition date.
    static void applyNOAAChartRow(const QJsonObject& row);

    // The customer object id of the linked account from the secret store; none when there is
    // none (or it is empty).
    static std::optional<QString> customerObjectId();

    // The dictionary as indented JSON text.
    static QString jsonText(const QJsonObject& dictionary);
    // A copy of `dictionary` whose values under `keys` went through `transform`, at any depth
    // (inside nested objects and arrays of objects); every other value copied as it is.
    static QJsonObject transformed(const QJsonObject& dictionary, const QStringList& keys,
                                   const std::function<QJsonValue(const QJsonValue&)>& transform);
};

} // namespace marlix

#pragma once
// What the chart service's backend answers, turned into values: the rows and objects of its
// data service, its faults, the account sync's "stale" answer and the field values of the
// purchase and NOAA rows. No network and no store here (the client and the documents use it),
// so arbitrary bytes can be fed to it on their own.
//
// Every address or error text that may be printed goes through `redact` first: the client
// API key, the REST API key and the customer object id travel inside the path of the
// backend's URLs, and Qt's own error texts repeat the URL.
//
// Any thread.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace marlix {

// A failed backend call: an HTTP status outside 2xx with the message of its body
// ({"code", "message"}), or a failure before any status (`status` 0) with its name.
struct BackendFault {
    int status = 0;
    QString message;
    // "HTTP <status>: <message>", or the message alone without a status. Never an address.
    QString description() const;
};

// The values a purchase row of CHARTPURCHASES gives its subscription; see
// Derovoz::updateSubscription for how they are applied.
struct PurchaseFields {
    QString sku;
    QString display;
    QString path;
    QString filename;
    qint64 subStatus = 0;
    std::optional<QString> s3URL;
    std::optional<QDateTime> provisioned;
    std::optional<QDateTime> updated;
    std::optional<QDateTime> started;
    std::optional<QDateTime> expires;
};

// The values a row of NOAA_CHARTS gives its district (Nimbrel::applyNOAAChartRow).
struct NOAAFields {
    QString sku;
    std::optional<QDateTime> updated;
    std::optional<QString> permalink;
    std::optional<QString> name;
};

// The outcome of an account sync reply: `stale` when the reply said, else `failure`.
struct SyncOutcome {
    std::optional<bool> stale;
    QString failure;
};

class BackendReply {
public:
    BackendReply() = delete;

    // The fault of a status outside 2xx: the body's "message" when it is a JSON object holding
    // a text there, else `reason` (the status line's phrase), else nothing after the status.
    static BackendFault httpFault(int status, const QByteArray& body, const QString& reason);
    // The JSON object of a 2xx body; none with `fault` set when the body is not one.
    static std::optional<QJsonObject> object(const QByteArray& body, BackendFault* fault);
    // The objects of a 2xx body that is a JSON array; elements that are not objects are left
    // out. None with `fault` set when the body is not an array.
    static std::optional<QList<QJsonObject>> rows(const QByteArray& body, BackendFault* fault);

    // The account sync's reply: `error` is the request's failure (empty when it had an
    // answer), `body` none when there was no body. The failures are the texts "Sync Error
    // [<error>]", "Sync Error, Data Empty", "Sync Error, Text Failed" and "Sync Error, Stale
    // not extracted:\n<the object as indented JSON>)".
    static SyncOutcome syncOutcome(const std::optional<QByteArray>& body, const QString& error);

    // A purchase row's values; none for a row that is empty or has no text "PRODUCT_SKU".
    static std::optional<PurchaseFields> purchaseFields(const QJsonObject& row);
    // A NOAA row's values; none without a text "SKU".
    static std::optional<NOAAFields> noaaFields(const QJsonObject& row);

    // `text` as the literal of a where clause: in single quotes, every quote doubled.
    static QString quoted(const QString& text);
    // Whether `text` holds a control character (a line feed, a tab, a NUL...): such an e-mail
    // is refused before anything is sent.
    static bool hasControlCharacter(const QString& text);

    // `url` fit to print: without user info, query and fragment, and every path segment that
    // equals one of `secrets` (non-empty ones) shown as "…".
    static QString redact(const QUrl& url, const QStringList& secrets);
    // `text` with every occurrence of a (non-empty) secret replaced by "…".
    static QString redactText(QString text, const QStringList& secrets);
};

} // namespace marlix

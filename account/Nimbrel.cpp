/*
 * Runs the chart account's backend requests as chains of callbacks: a step checks what it needs,
 * sends its request and carries on in the reply, and a missing need ends the chain through the
 * failure callback. Purchases and the account sync both start from the customer id in the secret
 * store and take the e-mail from the record fetched with it; the district table needs neither. The
 * sync then posts that e-mail or settles for a shallow sync, depending on the time kept in the
 * account. Purchases and district rows are applied before success is called.
 */
#include "account/Nimbrel.h"

#include "account/BackendClient.h"
#include "account/Derovoz.h"
#include "account/NOAAChart.h"
#include "account/Sailor.h"
#include "account/SecretStore.h"
#include "store/persist/Basket.h"
#include "store/ui/JSON.h"
#include "store/ui/Text.h"

#include <QJsonArray>

namespace marlix {

namespace {

const QString kNoCustomer = QStringLiteral("no customer object id");
const QString kNoAccount = QStringLiteral("no account");
const QString kNotConfigured = QStringLiteral("backend not configured");

// The shared client; none (with the failure said) before the start-up graph initialised it.
std::shared_ptr<BackendClient> client() { return BackendClient::shared(); }

// A missing key, a null and a number all give none, because only a JSON string passes the test; an
// empty string counts as present.
std::optional<QString> emailOf(const QJsonObject& customer)
{
    const QJsonValue email = customer.value(QLatin1String("EMAIL"));
    return email.isString() ? std::optional<QString>(email.toString()) : std::nullopt;
}

// Recurses together with Nimbrel::transformed, which handles the objects. Array elements that are
// not objects are copied unchanged, so an array directly inside an array is not searched: with key
// "a", {"b": [{"a": 1}, [{"a": 2}]]} has its 1 transformed and its 2 left alone.
QJsonValue transformValue(const QJsonValue& value, const QStringList& keys,
                          const std::function<QJsonValue(const QJsonValue&)>& transform)
{
    if (value.isObject())
        return Nimbrel::transformed(value.toObject(), keys, transform);
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& v : value.toArray())
            out.append(v.isObject() ? QJsonValue(Nimbrel::transformed(v.toObject(), keys, transform)) : v);
        return out;
    }
    return value;
}

} // namespace

std::optional<QString> Nimbrel::customerObjectId()
{
    auto id = SecretStore::shared()->read(QString::fromLatin1(SecretStore::kCustomerObjectId));
    // An empty id is folded into none, so callers need a single test before asking for the record.
    if (!id || id->isEmpty())
        return std::nullopt;
    return id;
}

void Nimbrel::fetchCustomerPurchases(Success success, Failure failure)
{
    const auto id = customerObjectId();
    if (!id)
        return failure(BackendFault{0, kNoCustomer});
    const auto backend = client();
    if (!backend)
        return failure(BackendFault{0, kNotConfigured});
    // The callbacks hold their own copies of success and failure, since the reply can arrive after
    // this function has returned.
    backend->findById(QStringLiteral("CUSTOMERS"), *id,
                      [success, failure](const QJsonObject& customer) { fetchChartPurchases(customer, success, failure); },
                      failure);
}

void Nimbrel::fetchChartPurchases(const QJsonObject& customer, Success success, Failure failure)
{
    const auto email = emailOf(customer);
    if (!email)
        return failure(BackendFault{0, QStringLiteral("EMAIL missing")});
    // A line feed or another control character is no part of an address: such a record is
    // refused rather than sent.
    if (BackendReply::hasControlCharacter(*email))
        return failure(BackendFault{0, QStringLiteral("EMAIL holds a control character")});
    const auto backend = client();
    if (!backend)
        return failure(BackendFault{0, kNotConfigured});
    // Quotes doubled: an apostrophe is legal in an address, and an unescaped one would let
    // the address select other customers' purchases.
    const QString where = QStringLiteral("CUSTOMER.EMAIL=") + BackendReply::quoted(*email);
    backend->find(QStringLiteral("CHARTPURCHASES"), where,
                  [success](const QList<QJsonObject>& rows) {
                      // Applied first, so that success already finds the purchases in place. An
                      // empty list takes the same path and still counts as success.
                      Derovoz::updateWithCharts(rows);
                      success();
                  },
                  failure);
}

void Nimbrel::syncAccount(SyncSuccess success, SyncFailure failure)
{
    const auto id = customerObjectId();
    if (!id)
        return failure(kNoCustomer);
    // The callback keeps this account alive, and the reply goes to it even if another account has
    // become current by then.
    const auto account = Derovoz::sailor();
    if (!account)
        return failure(kNoAccount);
    const auto backend = client();
    if (!backend)
        return failure(kNotConfigured);
    backend->findById(
        QStringLiteral("CUSTOMERS"), *id,
        [account, success, failure](const QJsonObject& customer) { decideSync(customer, account, success, failure); },
        [failure](const BackendFault& fault) { failure(QStringLiteral("findById failed [") + fault.description() + QLatin1Char(']')); });
}

void Nimbrel::decideSync(const QJsonObject& customer, const std::shared_ptr<Sailor>& account, SyncSuccess success,
                         SyncFailure failure)
{
    const auto email = emailOf(customer);
    if (!email)
        return failure(QStringLiteral("EMAIL missing"));
    const auto basket = Derovoz::basket();
    if (!basket || !account)
        return failure(kNoAccount);
    // Done before the choice below, so a shallow sync refreshes the e-mail too.
    basket->transaction([&] { account->setEmail(*email); });
    const auto backend = client();
    // The client's own clock decides when there is one; the system clock stands in otherwise, so a
    // shallow sync can still succeed without a client.
    const QDateTime now = backend ? backend->config().now() : QDateTime::currentDateTimeUtc();
    const auto& last = account->lastDeepSync();
    // Strictly greater: 86400 seconds after the last deep sync is still shallow, 86401 is deep. A
    // last sync later than now gives a negative difference and so stays shallow.
    if (!last || last->secsTo(now) > kDeepSyncInterval) {
        text::printLine(QStringLiteral("Deep Syncing...."));
        postSync(*email, success, failure);
        // Counted from the start: a deep sync whose request fails still waits a day.
        basket->transaction([&] { account->setLastDeepSync(now); });
        return;
    }
    text::printLine(QStringLiteral("Shallow Syncing...."));
    success(false);
}

void Nimbrel::postSync(const QString& email, SyncSuccess success, SyncFailure failure)
{
    const auto backend = client();
    if (!backend)
        return failure(QStringLiteral("Sync Error [") + kNotConfigured + QLatin1Char(']'));
    backend->postSync(jsonText(QJsonObject{{QStringLiteral("email"), email}}).toUtf8(),
                      [success, failure](const BackendClient::Response& r) {
                          handleSyncReply(r.body, r.fault ? r.fault->description() : QString(), success, failure);
                      });
}

void Nimbrel::handleSyncReply(const std::optional<QByteArray>& body, const QString& error, SyncSuccess success,
                              SyncFailure failure)
{
    const SyncOutcome outcome = BackendReply::syncOutcome(body, error);
    // This tests whether there is an answer, not what it says: a stale value of false is a success
    // and is passed on below.
    if (!outcome.stale)
        return failure(outcome.failure);
    text::printLine(QStringLiteral("Nimbrel Sync (stale: ") + (*outcome.stale ? QStringLiteral("true") : QStringLiteral("false")) +
                    QLatin1Char(')'));
    success(*outcome.stale);
}

void Nimbrel::fetchNOAACharts(Success success, Failure failure)
{
    const auto backend = client();
    if (!backend)
        return failure(BackendFault{0, kNotConfigured});
    backend->find(QStringLiteral("NOAA_CHARTS"), std::nullopt,
                  [success, failure](const QList<QJsonObject>& rows) {
                      const auto basket = Derovoz::basket();
                      if (!basket)
                          return failure(BackendFault{0, QStringLiteral("the object store is not open")});
                      // The closure can use rows by reference because the transaction runs it
                      // before returning; success therefore follows the last row.
                      basket->transaction([&] {
                          for (const QJsonObject& row : rows)
                              applyNOAAChartRow(row);
                      });
                      success();
                  },
                  failure);
}

void Nimbrel::applyNOAAChartRow(const QJsonObject& row)
{
    const auto fields = BackendReply::noaaFields(row);
    if (!fields)
        return;
    const auto basket = Derovoz::basket();
    if (!basket)
        return;
    const auto district = basket->find<NOAAChart>(fields->sku);
    if (!district)
        return;
    // Set even when the row has no date, which clears the old one; a missing link or name leaves
    // the stored value as it was.
    district->setUpdated(fields->updated);
    if (fields->permalink)
        district->setUrlString(*fields->permalink);
    if (fields->name)
        district->setName(*fields->name);
    if (const auto account = Derovoz::sailor()) {
        // Reads the date back from the district, so both hold the same value. Without an account
        // or a matching subscription, the district's changes stand alone.
        if (const auto subscription = account->firstSubscription(fields->sku))
            subscription->setUpdated(district->updated());
    }
}

QString Nimbrel::jsonText(const QJsonObject& dictionary) { return json::jsonText(dictionary); }

QJsonObject Nimbrel::transformed(const QJsonObject& dictionary, const QStringList& keys,
                                 const std::function<QJsonValue(const QJsonValue&)>& transform)
{
    QJsonObject out;
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        // A matching key hands its whole value to transform, with no search inside it, even when
        // it is an object or array. If transform returns an undefined value, insert leaves the key
        // out of the copy.
        if (keys.contains(it.key()))
            out.insert(it.key(), transform(it.value()));
        else
            out.insert(it.key(), transformValue(it.value(), keys, transform));
    }
    return out;
}

} // namespace marlix

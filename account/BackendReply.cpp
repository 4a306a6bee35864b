/*
 * Checks the backend's raw bytes step by step and turns them into typed values. A body goes
 * through parse, then object or rows checks its top-level shape, and purchaseFields and noaaFields
 * read a single row, testing each value's JSON type before taking it. A failure is an empty
 * optional plus, where the caller passed a pointer, a BackendFault. syncOutcome decodes its own
 * bytes and reports failures as text, and the redact functions work on text alone. Nothing is kept
 * between calls, so their order is free.
 */
#include "account/BackendReply.h"

#include "account/BackendDate.h"
#include "platform/ShownAddress.h"
#include "store/ui/JSON.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

namespace marlix {

namespace {

const QString kHidden = QStringLiteral("…");

// A missing key, a JSON null and a number all give an empty string, so the caller cannot tell them
// from an empty text.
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

// On success `fault` is left untouched, so callers must test the returned optional and not the
// fault. A null `fault` is allowed.
std::optional<QJsonDocument> parse(const QByteArray& body, BackendFault* fault)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        // Status 0 marks a failure that has no HTTP status, which makes description() return the
        // message alone.
        if (fault)
            *fault = {0, QStringLiteral("the reply is not JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset)};
        return std::nullopt;
    }
    return document;
}

} // namespace

QString BackendFault::description() const
{
    if (status == 0)
        return message;
    QString text = QStringLiteral("HTTP %1").arg(status);
    if (!message.isEmpty())
        text += QStringLiteral(": ") + message;
    return text;
}

BackendFault BackendReply::httpFault(int status, const QByteArray& body, const QString& reason)
{
    // The reason stands unless the body supplies a text. Parsing here without parse() keeps the
    // HTTP status when the body is, say, an HTML page. Status 404 with {"message":"no row"} is
    // described as "HTTP 404: no row".
    BackendFault fault{status, reason};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonValue message = document.object().value(QLatin1String("message"));
        if (message.isString())
            fault.message = message.toString();
    }
    return fault;
}

std::optional<QJsonObject> BackendReply::object(const QByteArray& body, BackendFault* fault)
{
    const auto document = parse(body, fault);
    if (!document)
        return std::nullopt;
    if (!document->isObject()) {
        if (fault)
            *fault = {0, QStringLiteral("the reply is not a JSON object")};
        return std::nullopt;
    }
    return document->object();
}

std::optional<QList<QJsonObject>> BackendReply::rows(const QByteArray& body, BackendFault* fault)
{
    const auto document = parse(body, fault);
    if (!document)
        return std::nullopt;
    if (!document->isArray()) {
        if (fault)
            *fault = {0, QStringLiteral("the reply is not a JSON array")};
        return std::nullopt;
    }
    // An empty array gives an empty list, which is a success and differs from nullopt.
    QList<QJsonObject> found;
    for (const QJsonValue& v : document->array()) {
        if (v.isObject())
            found.append(v.toObject());
    }
    return found;
}

SyncOutcome BackendReply::syncOutcome(const std::optional<QByteArray>& body, const QString& error)
{
    if (!error.isEmpty())
        return {std::nullopt, QStringLiteral("Sync Error [") + error + QLatin1Char(']')};
    if (!body)
        return {std::nullopt, QStringLiteral("Sync Error, Data Empty")};
    // Stateless makes a UTF-8 sequence cut off at the end of the body an error; otherwise the
    // decoder would hold it back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // decode() converts only when its result is assigned to the QString, so hasError() has to be
    // asked after this line.
    const QString text = decoder.decode(*body);
    if (decoder.hasError())
        return {std::nullopt, QStringLiteral("Sync Error, Text Failed")};
    const QJsonObject object = json::jsonObject(text);
    const QJsonValue stale = object.value(QLatin1String("stale"));
    // Only a JSON true or false counts: "true" as text or the number 1 ends in the failure below.
    if (stale.isBool())
        return {stale.toBool(), QString()};
    return {std::nullopt, QStringLiteral("Sync Error, Stale not extracted:\n") + json::jsonText(object) + QLatin1Char(')')};
}

std::optional<PurchaseFields> BackendReply::purchaseFields(const QJsonObject& row)
{
    const QJsonValue sku = row.value(QLatin1String("PRODUCT_SKU"));
    if (row.isEmpty() || !sku.isString())
        return std::nullopt;
    PurchaseFields f;
    f.sku = sku.toString();
    f.display = rowText(row, "PRODUCT_DISPLAY");
    f.path = rowText(row, "PRODUCT_PATH");
    f.filename = rowText(row, "CHART_FILE");
    const QJsonValue status = row.value(QLatin1String("STATUS"));
    if (status.isString()) {
        const QString token = status.toString();
        // "N" gives 0, "P" gives 1 and any other text 2, including "n" or an empty one. A STATUS
        // that is missing or not text keeps the default 0, the same as "N".
        f.subStatus = token == QLatin1String("N") ? 0 : token == QLatin1String("P") ? 1 : 2;
    }
    const QJsonValue url = row.value(QLatin1String("S3_URL"));
    // The literal text "<null>" counts as no address, like an empty one; s3URL then stays unset
    // and downloadCharts passes over the subscription.
    if (url.isString() && url.toString() != QLatin1String("<null>") && !url.toString().isEmpty())
        f.s3URL = url.toString();
    f.provisioned = rowDay(row, "PROVISIONED_DATE");
    f.updated = rowDay(row, "LAST_UPDATE");
    f.started = rowDay(row, "BEGIN_DATE");
    f.expires = rowDay(row, "END_DATE");
    return f;
}

std::optional<NOAAFields> BackendReply::noaaFields(const QJsonObject& row)
{
    const QJsonValue sku = row.value(QLatin1String("SKU"));
    if (!sku.isString())
        return std::nullopt;
    NOAAFields f;
    f.sku = sku.toString();
    const QJsonValue stamp = row.value(QLatin1String("ZIPFILE_DATETIME"));
    f.updated = stamp.isString() ? BackendDate::dateTime(stamp.toString()) : std::nullopt;
    // Unlike a purchase row's display, an empty text is kept here as a present value; only a
    // missing or non-text entry leaves the optional unset.
    const QJsonValue link = row.value(QLatin1String("PERMALINK"));
    if (link.isString())
        f.permalink = link.toString();
    const QJsonValue name = row.value(QLatin1String("NAME"));
    if (name.isString())
        f.name = name.toString();
    return f;
}

QString BackendReply::quoted(const QString& text)
{
    QString inner = text;
    // Doubling keeps a quote inside the literal from ending it: O'Brien becomes 'O''Brien'.
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

bool BackendReply::hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        const char32_t u = c.unicode();
        // Covers the C0 controls, DEL, the C1 range 0x80 to 0x9f and the Unicode line and
        // paragraph separators. Surrogate halves lie outside these ranges, so an emoji passes.
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

QString BackendReply::redact(const QUrl& url, const QStringList& secrets)
{
    // An address without a host, or one Qt cannot read, is cut as text.
    if (!url.isValid() || url.host().isEmpty())
        return redactText(shownAddress(url), secrets);
    const QUrl shown = withoutSecrets(url);
    // Fully decoded, so a secret "a b" matches a segment sent as "a%20b".
    QStringList segments = shown.path(QUrl::FullyDecoded).split(QLatin1Char('/'));
    for (QString& segment : segments) {
        for (const QString& secret : secrets) {
            if (!secret.isEmpty() && segment == secret)
                segment = kHidden;
        }
    }
    // The path goes back in its decoded form, which lets the text pass below find plain secrets:
    // with secret "k9", "/v1/k9-x" ends as "/v1/…-x".
    QString text = shown.adjusted(QUrl::RemovePath).toString() + segments.join(QLatin1Char('/'));
    // A secret inside a longer segment (or the host) is hidden too.
    return redactText(text, secrets);
}

QString BackendReply::redactText(QString text, const QStringList& secrets)
{
    for (const QString& secret : secrets) {
        // Replacing an empty string would insert the mark between all characters of the text.
        if (!secret.isEmpty())
            text.replace(secret, kHidden);
    }
    return text;
}

} // namespace marlix

#include "store/ui/JSON.h"

#include "store/ui/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QMetaType>

#include <cmath>
#include <cstdio>

namespace marlix::json {

namespace {

// Parses `text` as any JSON value, a bare number, string, true, false or null included (the
// store's reader takes such fragments; QJsonDocument takes only an object or an array).
// None after printing the message when the text is not JSON.
std::optional<QJsonValue> parse(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error == QJsonParseError::NoError)
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    // A text is one JSON value exactly when "[" text "]" is an array of one element: a text
    // that closed the bracket early would leave garbage after it, which the reader refuses.
    QJsonParseError wrappedError;
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + utf8 + "]", &wrappedError);
    if (wrappedError.error == QJsonParseError::NoError && wrapped.isArray() && wrapped.array().size() == 1)
        return wrapped.array().at(0);
    marlix::text::printLine(QStringLiteral("Error Attempting to Parse [") + text + QStringLiteral("]\n") + error.errorString() +
             QStringLiteral(" (at offset %1)").arg(error.offset));
    return std::nullopt;
}

// The reason JSON cannot hold `value`, or empty.
QString refusal(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isnan(d))
            return QStringLiteral("Invalid number value (NaN) in JSON write");
        if (std::isinf(d))
            return QStringLiteral("Invalid number value (infinite) in JSON write");
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (QString r = refusal(it.value()); !r.isEmpty())
                return r;
    } else if (value.isArray()) {
        for (const QJsonValue& v : value.toArray())
            if (QString r = refusal(v); !r.isEmpty())
                return r;
    }
    return QString();
}

// The reason JSON cannot hold the variant `value`, or empty. QJsonValue::fromVariant would
// quietly write a date, a point or a colour as text or null.
QString variantRefusal(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QJsonValue:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
        return QString();
    case QMetaType::Float:
    case QMetaType::Double:
        // fromVariant writes a NaN or an infinity as null.
        return refusal(QJsonValue(value.toDouble()));
    case QMetaType::QVariantList:
        for (const QVariant& v : value.toList())
            if (QString r = variantRefusal(v); !r.isEmpty())
                return r;
        return QString();
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            if (QString r = variantRefusal(it.value()); !r.isEmpty())
                return r;
        return QString();
    }
    default:
        return QStringLiteral("Invalid type in JSON write (%1)").arg(QString::fromLatin1(value.typeName()));
    }
}

// Arrays up to this size, and containers without a larger one inside, go to Qt's writer whole.
constexpr qsizetype kWholeElements = 16;

QByteArray qtCompact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }
QByteArray qtCompact(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

bool holdsLargeArray(const QJsonValue& value)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        if (array.size() > kWholeElements)
            return true;
        for (const QJsonValue element : array) {
            if (holdsLargeArray(element))
                return true;
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (holdsLargeArray(it.value()))
                return true;
        }
    }
    return false;
}

void appendCompact(QByteArray& out, const QJsonValue& value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (!holdsLargeArray(value)) {
            out += qtCompact(object);
            return;
        }
        out += '{';
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (it != object.constBegin())
                out += ',';
            // Qt's own text of the key: {"key":null} without "{" and "null}".
            const QByteArray entry = qtCompact(QJsonObject{{it.key(), QJsonValue::Null}});
            out += QByteArrayView(entry).sliced(1, entry.size() - 6);
            appendCompact(out, it.value());
        }
        out += '}';
        return;
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        if (!holdsLargeArray(value)) {
            out += qtCompact(array);
            return;
        }
        out += '[';
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i > 0)
                out += ',';
            appendCompact(out, array.at(i));
        }
        out += ']';
        return;
    }
    const QByteArray single = qtCompact(QJsonArray{value});  // [value]
    out += QByteArrayView(single).sliced(1, single.size() - 2);
}

} // namespace

QJsonObject jsonObject(const QString& text)
{
    if (text.isEmpty())
        return QJsonObject();
    const std::optional<QJsonValue> value = parse(text);
    return value && value->isObject() ? value->toObject() : QJsonObject();
}

QList<QJsonObject> jsonArray(const QString& text)
{
    if (text.isEmpty())
        return {};
    const std::optional<QJsonValue> value = parse(text);
    if (!value || !value->isArray())
        return {};
    QList<QJsonObject> objects;
    for (const QJsonValue& v : value->toArray()) {
        if (!v.isObject())
            return {};
        objects.append(v.toObject());
    }
    return objects;
}

QString jsonText(const QJsonObject& dictionary)
{
    if (const QString reason = refusal(QJsonValue(dictionary)); !reason.isEmpty()) {
        marlix::text::printLine(reason);
        return QString();
    }
    return QString::fromUtf8(QJsonDocument(dictionary).toJson(QJsonDocument::Indented));
}

QString jsonText(const QVariantMap& dictionary)
{
    if (const QString reason = variantRefusal(QVariant(dictionary)); !reason.isEmpty()) {
        marlix::text::printLine(reason);
        return QString();
    }
    return jsonText(QJsonObject::fromVariantMap(dictionary));
}

QString jsonText(const QMap<QString, QString>& dictionary)
{
    QJsonObject object;
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it)
        object.insert(it.key(), it.value());
    return jsonText(object);
}

QByteArray compactText(const QJsonObject& dictionary)
{
    if (!holdsLargeArray(dictionary))
        return qtCompact(dictionary);
    QByteArray out;
    appendCompact(out, dictionary);
    return out;
}

} // namespace marlix::json

#pragma once
// JSON text to and from the object store's documents. A document is a QJsonObject.
//
// Messages go to standard output, as the object store's other diagnostics do: a text that is
// not JSON prints
//     Error Attempting to Parse [<the text>]
//     <the reader's error>
// and a dictionary the writer refuses prints the reason on its own line. Callers see only the
// empty answer.

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

namespace marlix::json {

// The JSON object in `text`. Empty, without a message, for the empty text and for JSON whose
// top-level value is not an object (an array, a number, a string, true, false or null);
// empty after the message for text that is not JSON.
QJsonObject jsonObject(const QString& text);

// The objects of the JSON array in `text`. Empty for the empty text and for any other JSON
// (an array holding anything but objects included), without a message; empty after the
// message for text that is not JSON.
QList<QJsonObject> jsonArray(const QString& text);

// The dictionary as indented JSON text (UTF-8 decoded). The empty text, after the message,
// when it holds a number that is not finite (JSON has no NaN or infinity) or, for a
// QVariantMap, a value of a type JSON cannot hold.
QString jsonText(const QJsonObject& dictionary);
QString jsonText(const QVariantMap& dictionary);
QString jsonText(const QMap<QString, QString>& dictionary);

// The same bytes as QJsonDocument(dictionary).toJson(QJsonDocument::Compact), in time linear in
// the text's length. Qt's writer grows its buffer by a little at every nested container, and
// a document holding hundreds of children cost the square of its size; here the large arrays
// are pieced together and each of their elements is written by Qt.
QByteArray compactText(const QJsonObject& dictionary);

} // namespace marlix::json

#include "library/downloads/XMLDictionaryReader.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <QXmlStreamReader>

#include <vector>

namespace marlix {

const QString XMLDictionaryReader::textKey = QStringLiteral("text");

namespace {

// One element whose end has not been read yet. Children are gathered by name and the element
// dictionary is put together at its end, so the order of precedence between attributes, text and
// children is one rule in one place, and a long run of same-named children is appended in place.
struct OpenElement {
    QString name;
    QVariantMap attributes;
    QString text;
    QStringList childNames;                  // first occurrence order, for a stable build
    QHash<QString, QVariantList> children;
};

QVariantMap finish(OpenElement& open)
{
    QVariantMap dictionary = std::move(open.attributes);
    const QString text = open.text.trimmed();
    if (!text.isEmpty())
        dictionary.insert(XMLDictionaryReader::textKey, text);
    for (const QString& name : std::as_const(open.childNames)) {
        QVariantList& list = open.children[name];
        if (list.size() == 1)
            dictionary.insert(name, list.first());
        else
            dictionary.insert(name, QVariant(std::move(list)));
    }
    return dictionary;
}

// "xmlns" and "xmlns:…" declare namespaces; without prefix reporting they are not attributes.
bool isNamespaceDeclaration(QStringView name)
{
    return name.startsWith(QLatin1String("xmlns")) && (name.size() == 5 || name[5] == u':');
}

void addChild(OpenElement& parent, const QString& name, QVariantMap child)
{
    QVariantList& list = parent.children[name];
    if (list.isEmpty())
        parent.childNames.append(name);
    list.append(QVariant(std::move(child)));
}

} // namespace

QVariantMap XMLDictionaryReader::dictionaryFromData(const QByteArray& data, QString* error)
{
    QXmlStreamReader reader(data);
    reader.setNamespaceProcessing(false);

    std::vector<OpenElement> open;
    QVariantMap result;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (open.size() >= std::size_t(kMaxDepth)) {
                reader.raiseError(QStringLiteral("elements nested deeper than %1 levels").arg(kMaxDepth));
                break;
            }
            OpenElement element;
            element.name = reader.qualifiedName().toString();
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute& attribute : attributes) {
                const QStringView name = attribute.qualifiedName();
                if (!isNamespaceDeclaration(name))
                    element.attributes.insert(name.toString(), attribute.value().toString());
            }
            open.push_back(std::move(element));
            break;
        }
        case QXmlStreamReader::Characters:
            // Leading white space is trimmed anyway; skipping it keeps the root's indentation
            // between thousands of entries out of memory.
            if (!open.empty() && !(open.back().text.isEmpty() && reader.isWhitespace()))
                open.back().text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            OpenElement element = std::move(open.back());
            open.pop_back();
            QVariantMap dictionary = finish(element);
            if (open.empty())
                result.insert(element.name, QVariant(std::move(dictionary)));
            else
                addChild(open.back(), element.name, std::move(dictionary));
            break;
        }
        default:
            // The document start and end, the DTD, comments and processing instructions carry
            // nothing the dictionary form keeps; an unresolved entity reference expands to nothing.
            break;
        }
    }
    if (reader.hasError()) {
        if (error)
            *error = QStringLiteral("line %1, column %2: %3")
                         .arg(reader.lineNumber())
                         .arg(reader.columnNumber())
                         .arg(reader.errorString());
        return {};
    }
    return result;
}

std::optional<QString> XMLDictionaryReader::childText(const QVariantMap& element, const QString& name)
{
    const QVariant child = element.value(name);
    if (child.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant text = child.toMap().value(textKey);
    if (text.typeId() != QMetaType::QString)
        return std::nullopt;
    return text.toString();
}

} // namespace marlix

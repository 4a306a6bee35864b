#include "library/downloads/XMLDictionaryReader.h"

#include <QHash>
#include <QVariantList>
#include <QXmlStreamReader>

#include <vector>

namespace marlix {

const QString XMLDictionaryReader::textKey = QStringLiteral("text");

namespace {

// The children of one name under one open element, in document order.
struct ChildGroup {
    QString name;
    QVariantList elements;
};

// Past this many distinct child names an element looks its groups up in a hash; below it a
// linear search is cheaper than a hash for every element of a file.
constexpr std::size_t kLinearGroups = 8;

// One element whose end has not been read yet. Children are gathered by name and the element
// dictionary is put together at its end, so the order of precedence between attributes, text and
// children is one rule in one place, and a long run of same-named children is appended in place.
struct OpenElement {
    QString name;
    QVariantMap attributes;
    QString text;
    std::vector<ChildGroup> groups;           // first-occurrence order
    QHash<QString, std::size_t> groupIndex;  // filled once there are more than kLinearGroups
};

QVariantMap finish(OpenElement& open)
{
    QVariantMap dictionary = std::move(open.attributes);
    const QString text = std::move(open.text).trimmed();
    if (!text.isEmpty())
        dictionary.insert(XMLDictionaryReader::textKey, text);
    for (ChildGroup& group : open.groups) {
        if (group.elements.size() == 1)
            dictionary.insert(group.name, group.elements.first());
        else
            dictionary.insert(group.name, QVariant(std::move(group.elements)));
    }
    return dictionary;
}

// "xmlns" and "xmlns:…" declare namespaces; without prefix reporting they are not attributes.
bool isNamespaceDeclaration(QStringView name)
{
    return name.startsWith(QLatin1String("xmlns")) && (name.size() == 5 || name[5] == u':');
}

void addChild(OpenElement& parent, QString name, QVariantMap child)
{
    ChildGroup* group = nullptr;
    if (parent.groups.size() <= kLinearGroups) {
        for (ChildGroup& candidate : parent.groups)
            if (candidate.name == name) {
                group = &candidate;
                break;
            }
    } else {
        if (parent.groupIndex.isEmpty())
            for (std::size_t i = 0; i < parent.groups.size(); ++i)
                parent.groupIndex.insert(parent.groups[i].name, i);
        const auto found = parent.groupIndex.constFind(name);
        if (found != parent.groupIndex.constEnd())
            group = &parent.groups[*found];
    }
    if (!group) {
        if (!parent.groupIndex.isEmpty())
            parent.groupIndex.insert(name, parent.groups.size());
        parent.groups.push_back({std::move(name), {}});
        group = &parent.groups.back();
    }
    group->elements.append(QVariant(std::move(child)));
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
                addChild(open.back(), std::move(element.name), std::move(dictionary));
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

/*
 * Turns XML start and end events into nested maps by keeping the open elements on a stack. A start
 * pushes a map with the name and attributes; an end pops it and appends it to the children of the
 * element below, or makes it the result when none is below. parse() drives both from a
 * QXmlStreamReader and puts the former result back on failure.
 */
#include "store/runtime/XMLtoAttributes.h"

#include <QVariantList>
#include <QXmlStreamReader>

namespace marlix {

namespace {

const QString kTypeKey = QStringLiteral("type");
const QString kChildrenKey = QStringLiteral("children");

} // namespace

QVariantMap XMLtoAttributes::AnyStack::pop()
{
    QVariantMap element = std::move(stack_.back());
    stack_.pop_back();
    return element;
}

void XMLtoAttributes::startElement(const QString& elementName, const QXmlStreamAttributes& attributes)
{
    QVariantMap element;
    element.insert(kTypeKey, elementName);
    for (const QXmlStreamAttribute& attribute : attributes) {
        // The length test comes before name[5] is read, so the index exists: "xmlns" and "xmlns:a"
        // are skipped, "xmlnsa" is kept.
        const QStringView name = attribute.qualifiedName();
        // Namespace declarations are not attributes: namespaces play no part here.
        if (name.startsWith(QLatin1String("xmlns")) && (name.size() == 5 || name[5] == u':'))
            continue;
        element.insert(name.toString(), attribute.value().toString());
    }
    stack_.push(std::move(element));
}

void XMLtoAttributes::endElement(const QString&)
{
    if (stack_.isEmpty())
        return;
    QVariantMap child = stack_.pop();
    QVariantMap* parent = stack_.top();
    if (!parent) {
        result_ = std::move(child);
        return;
    }
    // The parent's own copy is the only one, so the list grows in place.
    QVariant& children = (*parent)[kChildrenKey];
    // A missing value, or a string from an attribute of that name, gives way to an empty list; the
    // cast below relies on the list type.
    if (children.typeId() != QMetaType::QVariantList)
        children = QVariantList();
    static_cast<QVariantList*>(children.data())->append(QVariant(std::move(child)));
}

bool XMLtoAttributes::parse(const QByteArray& data, QString* error)
{
    QXmlStreamReader reader(data);
    reader.setNamespaceProcessing(false);
    return parse(reader, error);
}

bool XMLtoAttributes::parse(QXmlStreamReader& reader, QString* error)
{
    const QVariantMap before = result_;
    stack_.clear();
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (stack_.size() >= std::size_t(kMaxDepth)) {
                // With kMaxDepth elements open, the next start fails. Raising the error on the
                // reader lets the hasError() check below treat it like a syntax error.
                reader.raiseError(QStringLiteral("elements nested deeper than %1 levels").arg(kMaxDepth));
                break;
            }
            startElement(reader.qualifiedName().toString(), reader.attributes());
        } else if (token == QXmlStreamReader::EndElement) {
            endElement(reader.qualifiedName().toString());
        }
    }
    if (!reader.hasError())
        return true;
    // Events before the error may already have ended a root (a second root follows it).
    result_ = before;
    stack_.clear();
    if (error)
        *error = QStringLiteral("line %1, column %2: %3")
                     .arg(reader.lineNumber())
                     .arg(reader.columnNumber())
                     .arg(reader.errorString());
    return false;
}

} // namespace marlix

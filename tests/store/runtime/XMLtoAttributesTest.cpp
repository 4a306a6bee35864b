// XML documents as nested dictionaries of their elements' attributes and children.

#include "store/runtime/XMLtoAttributes.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace marlix {
namespace {

// Turns an expected JSON text into the same kind of nested variant that the reader produces, so
// the comparison is by content and the order of keys does not matter. A malformed literal is
// reported as a failure of its own, with its text.
QVariant json(const char* text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.toVariant();
}

// Used for failure messages alone; the comparison itself is done on the variants, not on this
// text.
std::string shown(const QVariantMap& map)
{
    return QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact).toStdString();
}

TEST(XMLtoAttributes, DocumentsBecomeElementDictionaries)
{
    struct Case {
        const char* what;
        const char* xml;
        const char* result;
    } const cases[] = {
        {"one empty root", "<r/>", R"({"type":"r"})"},
        {"children in document order, grandchildren inside",
         "<r a='1'><c n='1'/><d><e/></d><c n='2'/></r>",
         R"({"type":"r","a":"1","children":[{"type":"c","n":"1"},{"type":"d","children":[{"type":"e"}]},{"type":"c","n":"2"}]})"},
        {"an attribute named children gives way to the list",
         "<r children='attribute'><c/></r>", R"({"type":"r","children":[{"type":"c"}]})"},
        {"an attribute named children stays without children", "<r children='attribute'/>",
         R"({"type":"r","children":"attribute"})"},
        {"an attribute named type replaces the name", "<r type='point' x='1'/>", R"({"type":"point","x":"1"})"},
        {"text, CDATA, comments and processing instructions leave no trace",
         "<?xml version='1.0'?><!-- c --><r>before<c>inner</c><![CDATA[cdata]]><?pi x?>after</r>",
         R"({"type":"r","children":[{"type":"c"}]})"},
        {"prefixes stay, namespace declarations go",
         "<x:r xmlns:x='urn:a' xmlns='urn:b' x:k='1'><x:c/></x:r>",
         R"({"type":"x:r","x:k":"1","children":[{"type":"x:c"}]})"},
        {"entities expand in attribute values", "<r v='a &amp; b &#169;'/>", R"({"type":"r","v":"a & b ©"})"},
    };
    for (const Case& c : cases) {
        // A new reader for each case, so that nothing can carry over from the previous document.
        XMLtoAttributes reader;
        QString error;
        EXPECT_TRUE(reader.parse(QByteArray(c.xml), &error)) << c.what << ": " << error.toStdString();
        // Wrapping the map in a QVariant compares all levels at once. The children are lists, so
        // their order counts, unlike the order of the keys.
        EXPECT_EQ(QVariant(reader.result()), json(c.result)) << c.what << ": " << shown(reader.result());
    }
}

TEST(XMLtoAttributes, AReaderUsedAgainReplacesItsResultOnlyForAWellFormedDocument)
{
    XMLtoAttributes reader;
    ASSERT_TRUE(reader.parse(QByteArray("<first><c/></first>")));
    ASSERT_TRUE(reader.parse(QByteArray("<second k='v'/>")));
    // The result is replaced and not merged: neither the type nor the children of the first
    // document remain.
    EXPECT_EQ(QVariant(reader.result()), json(R"({"type":"second","k":"v"})"));

    // A second root follows a complete first one: its end came before the error, yet the result
    // stays what it was.
    for (const char* malformed : {"<third/><fourth/>", "<third><open></third>", "<third>", "", "<r>\x01</r>"}) {
        QString error;
        EXPECT_FALSE(reader.parse(QByteArray(malformed), &error)) << malformed;
        // All of these inputs are a single line, so the position is known. Only that part is
        // checked, because the rest of the wording may come from the XML parser.
        EXPECT_TRUE(error.contains(QLatin1String("line 1"))) << malformed << ": " << error.toStdString();
        EXPECT_EQ(QVariant(reader.result()), json(R"({"type":"second","k":"v"})")) << malformed;
    }
    // The elements left open by a failure are not the next document's parents.
    ASSERT_TRUE(reader.parse(QByteArray("<fifth/>")));
    // Had "third" stayed open after the failures, "fifth" would have become its child and not a
    // root of its own.
    EXPECT_EQ(QVariant(reader.result()), json(R"({"type":"fifth"})"));
}

TEST(XMLtoAttributes, RefusesDocumentsNestedPastTheLimit)
{
    // Builds one chain of elements: nested(2) is <a><a></a></a>, so the argument is the depth of
    // the innermost element.
    const auto nested = [](int depth) { return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth); };
    XMLtoAttributes reader;
    QString error;
    // The limit is inclusive: one level more is refused, and exactly kMaxDepth is accepted at the
    // end by the same reader. The expected message contains the number itself and has to be kept
    // in step with the constant.
    EXPECT_FALSE(reader.parse(nested(XMLtoAttributes::kMaxDepth + 1), &error));
    EXPECT_TRUE(error.contains(QLatin1String("deeper than 1000"))) << error.toStdString();
    EXPECT_TRUE(reader.result().isEmpty());
    EXPECT_TRUE(reader.parse(nested(XMLtoAttributes::kMaxDepth)));
}

TEST(XMLtoAttributes, EventsFedByHandIgnoreAnUnbalancedEnd)
{
    XMLtoAttributes reader;
    // Nothing is open yet, so this end has no element to close and must not produce a result.
    reader.endElement("stray");
    EXPECT_TRUE(reader.result().isEmpty());
    QXmlStreamAttributes attributes;
    attributes.append("k", "v");
    reader.startElement("r", attributes);
    reader.endElement("r");
    // The root was closed by the call before; this extra end must neither fail nor disturb the
    // finished result.
    reader.endElement("r");
    EXPECT_EQ(QVariant(reader.result()), json(R"({"type":"r","k":"v"})"));
}

} // namespace
} // namespace marlix

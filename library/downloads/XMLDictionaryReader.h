#pragma once
// The XML-to-dictionary reader that product catalogs are read through: a whole document becomes
// nested QVariantMaps the catalog code looks things up in by name.
//
// Form of a successful read: one entry, the root element's name → the root's element dictionary.
// An element dictionary holds
//   - each attribute: name → value (QString);
//   - each child element under its name: a QVariantMap when the name occurs once under this
//     parent, a QVariantList of QVariantMaps in document order when it occurs more than once;
//   - "text": the element's own character data (CDATA included, the text of its children not),
//     joined and trimmed of white space and line breaks at both ends (QString::trimmed, the
//     Separator categories and U+0009..U+000D, U+0085); absent when nothing is left.
// Where names meet, a child element takes the key over an attribute of that name, and character
// data takes "text" over an attribute named "text" but not over a child element named "text".
//
// Names are taken as written: no namespace processing, so prefixes stay in element and attribute
// names; no prefix reporting, so namespace declarations ("xmlns", "xmlns:…") are not attributes.
// External entities are never read (a reference to one expands to nothing); internal entities are
// expanded up to QXmlStreamReader's expansion limit, past which the document is refused.
// tools/xml-dict-etree builds the same form with Python's expat; the tests compare the two.
//
// A document that is not well-formed, or nests elements deeper than kMaxDepth, gives an empty
// map and (when asked) the reason with its line and column; never a partial result.

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace marlix {

class XMLDictionaryReader {
public:
    XMLDictionaryReader() = delete;

    // Deeper documents are refused: the dictionaries are freed recursively, and a few hundred
    // thousand levels from a hostile file would overflow the stack.
    static constexpr int kMaxDepth = 1000;

    // The key of an element's character data.
    static const QString textKey;  // "text"

    static QVariantMap dictionaryFromData(const QByteArray& data, QString* error = nullptr);

    // The "text" of the child element `name` of `element`; absent when the child is missing, has
    // no text, or occurs more than once (then no one value is the element's).
    static std::optional<QString> childText(const QVariantMap& element, const QString& name);
};

} // namespace marlix

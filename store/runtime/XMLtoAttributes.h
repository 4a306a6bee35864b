#pragma once
// XML documents as nested dictionaries of their elements: each element is a QVariantMap holding
//   "type"       the element's name as written (prefix included);
//   attributes   name → value (QString), in document order, after "type": an attribute named
//                "type" therefore replaces the element's name;
//   "children"   a QVariantList of the child elements' dictionaries in document order, present only
//                when the element has children; it replaces an attribute named "children" when the
//                first child ends.
// Character data, comments, processing instructions and namespaces (URIs and the "xmlns",
// "xmlns:…" declarations) leave no trace; prefixes stay in the names as written.
//
// Use: make one, run parse() (or feed startElement / endElement from a reader of your own), then
// read result(). A reader may be used again: a later document replaces result() when its root ends.
// A document that is not well-formed (or nests deeper than kMaxDepth) stops at the error, parse()
// says it failed and why, and result() stays what it was before the call.

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <QXmlStreamAttributes>

#include <vector>

class QXmlStreamReader;

namespace marlix {

class XMLtoAttributes {
public:
    // The dictionaries are freed recursively; a hostile document a few hundred thousand levels
    // deep would overflow the stack.
    static constexpr int kMaxDepth = 1000;

    XMLtoAttributes() = default;

    const QVariantMap& result() const { return result_; }

    // Reads `data` with namespace processing off. True when the whole document was well-formed.
    bool parse(const QByteArray& data, QString* error = nullptr);
    // Reads `reader` to its end, handing on each start and end of an element. Names are taken as
    // written (qualified names), whatever the reader's namespace processing.
    bool parse(QXmlStreamReader& reader, QString* error = nullptr);

    // The two parser events handled. An end with no open element is ignored (a reader delivers
    // balanced pairs, so only a caller feeding events by hand can cause one).
    void startElement(const QString& elementName, const QXmlStreamAttributes& attributes);
    void endElement(const QString& elementName);

private:
    // The elements open during a parse, the innermost last.
    class AnyStack {
    public:
        void push(QVariantMap element) { stack_.push_back(std::move(element)); }
        // Requires a non-empty stack.
        QVariantMap pop();
        // The innermost element, changed in place; null when the stack is empty.
        QVariantMap* top() { return stack_.empty() ? nullptr : &stack_.back(); }
        bool isEmpty() const { return stack_.empty(); }
        std::size_t size() const { return stack_.size(); }
        void clear() { stack_.clear(); }

    private:
        std::vector<QVariantMap> stack_;
    };

    QVariantMap result_;
    AnyStack stack_;
};

} // namespace marlix

#pragma once
// The document read and element walk the GPX and KML readers share: `walker.start()` at each start tag,
// `walker.end()` at each end tag, and between them the element's character data gathered in
// `text`, which is emptied after each end tag. `keepBuffer` empties it without freeing its
// buffer (a large file's many small elements); otherwise it becomes null again, for readers
// that hand an element without text on as a null text.

#include <QIODevice>
#include <QString>
#include <QXmlStreamReader>

namespace marlix::formats {

template <class Walker>
void walkElements(QXmlStreamReader& xml, QString& text, Walker& walker, bool keepBuffer)
{
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            walker.start();
            break;
        case QXmlStreamReader::EndElement:
            walker.end();
            if (keepBuffer)
                text.resize(0);
            else
                text.clear();
            break;
        case QXmlStreamReader::Characters:
            text += xml.text();
            break;
        default:
            break;
        }
    }
}

// Reads a whole document from `device` with a Walker made of the stream and `sink` (its run()
// walks the elements); false with the parser's line, column and message when the XML is
// broken — what was delivered before the fault stays delivered.
template <class Walker, class Sink>
bool readDocument(QIODevice& device, Sink& sink, QString* error)
{
    QXmlStreamReader xml(&device);
    xml.setNamespaceProcessing(false);
    Walker walker(xml, sink);
    walker.run();
    if (!xml.hasError())
        return true;
    if (error)
        *error = QStringLiteral("line %1, column %2: %3")
                     .arg(xml.lineNumber())
                     .arg(xml.columnNumber())
                     .arg(xml.errorString());
    return false;
}

} // namespace marlix::formats

#pragma once
// The element walk the GPX and KML readers share: `walker.start()` at each start tag,
// `walker.end()` at each end tag, and between them the element's character data gathered in
// `text`, which is emptied after each end tag. `keepBuffer` empties it without freeing its
// buffer (a large file's many small elements); otherwise it becomes null again, for readers
// that hand an element without text on as a null text.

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

} // namespace marlix::formats

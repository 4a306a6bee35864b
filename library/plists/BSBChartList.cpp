/*
 * Streams an XML chart index once and turns it into a dictionary of panel entries, which stays in
 * the object for a later save. A panel's start tag opens fresh working maps, end tags inside it
 * fill them from the text gathered since the last start tag, and the panel's own end tag files the
 * entry. The package name is held outside those maps, so it carries over between the panels of one
 * chart. The stored dictionary changes after a parse without errors, so a save before the first
 * good parse writes an empty one.
 */
#include "library/plists/BSBChartList.h"

#include "charts/bsb/BSBChart.h"
#include "library/plists/PlistText.h"
#include "library/server/ImportServerModel.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QFile>
#include <QXmlStreamReader>

namespace marlix {

namespace {

QString lastPathComponent(const QString& path)
{
    QString p = path;
    // Trailing slashes go first, so "a/b/" gives "b" instead of an empty text. A lone "/" survives
    // the loop and yields an empty name.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

QString withoutExtension(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 is no extension: "12345_1.KAP" becomes "12345_1", while ".KAP" stays whole.
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

std::optional<QVariantMap> BSBChartList::chartListFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcLibrary).noquote() << "chart index" << path << "cannot be read:" << file.errorString();
        return std::nullopt;
    }
    return chartListFromData(file.readAll());
}

std::optional<QVariantMap> BSBChartList::chartListFromData(const QByteArray& data)
{
    QVariantMap charts;
    // The optionals double as parser state: a set chart means a panel is open, a set vertex means
    // a vertex is open. Extents and frames are set and cleared together with chart, which is why
    // they are dereferenced below after testing chart alone.
    std::optional<QVariantMap> chart, extents, frames, vertex;
    std::optional<QString> url;
    unsigned vertexCount = 0, frameCount = 0;
    QString value;
    bool collecting = false;  // text since the last element start, until any end

    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Each start tag drops the text so far, so just the innermost element keeps its text:
            // in "<a>one<b>two</b>three</a>" the end of b sees "two" and the end of a sees
            // nothing.
            value.clear();
            collecting = true;
            const QStringView name = xml.name();
            if (name == QLatin1String("chart")) {
                // The next chart must not inherit the package name of the one before.
                url.reset();
            } else if (name == QLatin1String("panel")) {
                chart = QVariantMap();
                extents = QVariantMap();
                frames = QVariantMap();
                vertex.reset();
                vertexCount = frameCount = 0;
            } else if (chart && (name == QLatin1String("vertix") || name == QLatin1String("vertex"))) {
                vertex = QVariantMap();
            } else if (chart && name == QLatin1String("x_fugawi_frame")) {
                const QXmlStreamAttributes attributes = xml.attributes();
                if (attributes.hasAttribute(QLatin1String("date")) && attributes.hasAttribute(QLatin1String("file_name"))) {
                    QVariantMap frame;
                    // A date that does not read is left out rather than the frame.
                    if (const auto date = ImportServerModel::dateFromString(attributes.value(QLatin1String("date")).toString()))
                        frame.insert(QStringLiteral("date"), *date);
                    frame.insert(QStringLiteral("url"), attributes.value(QLatin1String("file_name")).toString());
                    if (attributes.hasAttribute(QLatin1String("thumbnail")))
                        frame.insert(QStringLiteral("urlthumbnail"), attributes.value(QLatin1String("thumbnail")).toString());
                    // The counter moves when a frame is stored, so skipped frames leave no gaps.
                    // The keys are text and sort as text: "10" comes before "2" in the map.
                    frames->insert(QString::number(frameCount++), frame);
                }
            }
        } else if (token == QXmlStreamReader::Characters) {
            // Appended, because the text of one element can arrive in several pieces, for instance
            // around a CDATA section.
            if (collecting)
                value += xml.text();
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = xml.name();
            if (name == QLatin1String("x_fugawi_bzb_name") || name == QLatin1String("x_fugawi_zip_name")
                || name == QLatin1String("zipfile_location")) {
                // Accepted outside a panel too. The value is copied into an entry when a panel
                // ends, so a name read after that reaches later panels of the same chart and not
                // the finished one.
                url = value;
            } else if (chart && name == QLatin1String("file_name")) {
                chart->insert(QStringLiteral("name"), lastPathComponent(value));
            } else if (chart && (name == QLatin1String("panel_title") || name == QLatin1String("description"))) {
                chart->insert(QStringLiteral("description"), BSBChart::capitalized(value));
            } else if (chart && vertex && (name == QLatin1String("vertix") || name == QLatin1String("vertex"))) {
                extents->insert(QString::number(vertexCount++), *vertex);
                vertex.reset();
            } else if (chart && name == QLatin1String("scale")) {
                chart->insert(QStringLiteral("scale"), plists::leadingInteger(value));
            } else if (vertex && name == QLatin1String("lat")) {
                // The detour through float rounds to single precision before the map stores a
                // double: 42.1 is kept as about 42.0999985.
                vertex->insert(QStringLiteral("latitude"), double(float(plists::leadingDouble(value))));
            } else if (vertex && (name == QLatin1String("long") || name == QLatin1String("lon"))) {
                // The exemption looks at the name gathered so far, so "file_name" has to precede
                // the vertices to count. Without it 179.5 turns into -179.9; zero and negative
                // values pass unchanged.
                float longitude = float(plists::leadingDouble(value));
                // Panels across the date line list their eastern vertices with positive
                // longitudes; those of chart names with "81" are meant as they stand.
                if (longitude > 0 && !chart->value(QStringLiteral("name")).toString().contains(QLatin1String("81")))
                    longitude = -179.9f;
                vertex->insert(QStringLiteral("longitude"), double(longitude));
            } else if (chart && name == QLatin1String("panel")) {
                const QString chartName = chart->value(QStringLiteral("name")).toString();
                if (chart->contains(QStringLiteral("name"))) {
                    if (url)
                        chart->insert(QStringLiteral("url"), *url);
                    // Empty maps are not stored, so a reader has to take a missing "extents" or
                    // "frames" key as none.
                    if (!extents->isEmpty())
                        chart->insert(QStringLiteral("extents"), *extents);
                    if (!frames->isEmpty())
                        chart->insert(QStringLiteral("frames"), *frames);
                    if (!chart->contains(QStringLiteral("number")))
                        chart->insert(QStringLiteral("number"), withoutExtension(chartName));
                    if (!chart->contains(QStringLiteral("description")))
                        chart->insert(QStringLiteral("description"), chartName);
                    charts.insert(chartName, *chart);
                }
                // Clearing the state, also for a panel dropped for want of a name, makes stray
                // elements between panels fall through the tests on chart and vertex.
                chart.reset();
                extents.reset();
                frames.reset();
                vertex.reset();
            }
            collecting = false;
            value.clear();
        }
    }
    // The loop also ends on malformed input, so the error has to be checked here; the panels
    // gathered up to that point are given up.
    if (xml.hasError()) {
        qCWarning(lcLibrary).noquote() << "chart index is not readable XML: line" << xml.lineNumber() << xml.errorString();
        return std::nullopt;
    }
    chartsDictionary_ = charts;
    return charts;
}

bool BSBChartList::saveChartList(const QString& path, QString* error) const
{
    QString why;
    if (!PropertyList::writeBinaryFile(plists::expandTilde(path), chartsDictionary_, &why)) {
        qCWarning(lcLibrary).noquote() << "Error:" << why;
        if (error)
            *error = why;
        return false;
    }
    return true;
}

} // namespace marlix

/*
 * Turns a chart source's XML into a catalog object with its entries. catalogFromFile reads the
 * bytes and passes them to catalogFromData, which has them parsed into nested dictionaries, picks
 * the type from the root's name, requires a Header, and then builds entries from the cell and
 * chart elements. A failure of the whole file returns null with a reason for the caller, while an
 * entry without a key costs only that entry and a log line.
 */
#include "library/downloads/ChartCatalog.h"

#include "library/downloads/DODChartCatalogCell.h"
#include "library/downloads/NSDateFormatter_Catalog.h"
#include "library/downloads/RNCChartCatalogChart.h"
#include "library/downloads/XMLDictionaryReader.h"
#include "platform/Log.h"

#include <QFile>
#include <QVariantList>
#include <QVariantMap>

namespace marlix {

namespace {

// The element dictionaries under `name`: one for a single element, each dictionary of a list in
// order (anything else in it is skipped), none for anything else (an attribute of that name).
QList<QVariantMap> elementsNamed(const QVariantMap& parent, const QString& name)
{
    // An absent name gives an invalid variant, which matches neither type below and so ends as an
    // empty list.
    const QVariant value = parent.value(name);
    if (value.typeId() == QMetaType::QVariantMap)
        return {value.toMap()};
    QList<QVariantMap> elements;
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        for (const QVariant& element : list)
            if (element.typeId() == QMetaType::QVariantMap)
                elements.append(element.toMap());
    }
    return elements;
}

} // namespace

ChartCatalog::ChartCatalog(std::optional<QDateTime> releaseDate, qint32 type, Items items)
    : releaseDate_(std::move(releaseDate))
    , type_(type)
    , items_(std::move(items))
{
}

std::shared_ptr<ChartCatalog> ChartCatalog::catalogFromFile(const QString& path, const QString& source, QString* why)
{
    const auto fail = [why](const QString& reason) -> std::shared_ptr<ChartCatalog> {
        if (why)
            *why = reason;
        return nullptr;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("the catalog file cannot be read: %1").arg(file.errorString()));
    // readAll returns whatever it got before a failure, so the file's error state has to be
    // checked before the bytes count as the whole catalog.
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("the catalog file cannot be read: %1").arg(file.errorString()));
    return catalogFromData(data, source.isEmpty() ? path : source, why);
}

std::shared_ptr<ChartCatalog> ChartCatalog::catalogFromData(const QByteArray& data, const QString& source, QString* why)
{
    const auto fail = [why](const QString& reason) -> std::shared_ptr<ChartCatalog> {
        if (why)
            *why = reason;
        return nullptr;
    };
    const QVariantMap document = XMLDictionaryReader::dictionaryFromData(data);
    // One key, the root element's name, is expected; an empty dictionary must stop here because
    // firstKey below needs an entry.
    if (document.size() != 1)
        return fail(QStringLiteral("the catalog is not well-formed XML"));
    const QString rootName = document.firstKey();
    // Lower-casing makes the match ignore case: "RncProductCatalog" becomes "rncproductcatalog"
    // and takes the raster branch. The two prefixes admit any ending, while the ENC name must
    // match whole.
    const QString lowered = rootName.toLower();
    qint32 type;
    // NOAA's ENC catalog lists its cells in the DOD form under a root of its own.
    if (lowered.startsWith(QLatin1String("dod")) || lowered == QLatin1String("encproductcatalog")) {
        type = kDODType;
    } else if (lowered.startsWith(QLatin1String("rnc"))) {
        type = kRNCType;
    } else {
        qCWarning(lcLibrary).noquote() << QStringLiteral("Unexpected chart catalog type in catalog XML: %1").arg(rootName);
        return fail(QStringLiteral("the catalog's form (root element <%1>) is not one this program reads").arg(rootName));
    }
    // A root that is not a dictionary becomes an empty map here and is then refused for its
    // missing Header.
    const QVariantMap root = document.first().toMap();
    const QVariant header = root.value(QStringLiteral("Header"));
    if (header.typeId() != QMetaType::QVariantMap)
        return fail(QStringLiteral("the catalog has no Header"));
    const QVariantMap headerElement = header.toMap();

    // Made before its entries, because each of them is built with a reference to it; its list
    // stays empty until setItems below.
    auto catalog = std::make_shared<ChartCatalog>(
        NSDateFormatter_Catalog::catalogTimestampFromDate(XMLDictionaryReader::childText(headerElement, QStringLiteral("date_created")),
                                                          XMLDictionaryReader::childText(headerElement, QStringLiteral("time_created"))),
        type, Items{});

    Items items;
    // Takes an entry only if it has a key and logs it otherwise; `item` must not be null.
    // `position` counts from 1 among the elements of one name: of three cells whose second has no
    // name, the first and third are kept and the log says cell 2.
    const auto keep = [&](std::shared_ptr<const ChartCatalogItem> item, const QString& element,
                          const char* keyElement, qsizetype position) {
        if (item->key()) {
            items.push_back(std::move(item));
            return;
        }
        qCWarning(lcLibrary).noquote() << QStringLiteral("Chart catalog %1: %2 %3 has no \"%4\"; it is left out")
                                              .arg(source, element)
                                              .arg(position)
                                              .arg(QLatin1String(keyElement));
    };
    if (type == kDODType) {
        const QList<QVariantMap> cells = elementsNamed(root, QStringLiteral("cell"));
        for (qsizetype i = 0; i < cells.size(); ++i)
            keep(DODChartCatalogCell::cellFromCatalog(catalog, cells[i]), QStringLiteral("cell"), "name", i + 1);
    }
    // Read for both types, so the charts of a DOD catalog follow its cells, and their positions
    // start at 1 again.
    const QList<QVariantMap> charts = elementsNamed(root, QStringLiteral("chart"));
    for (qsizetype i = 0; i < charts.size(); ++i)
        keep(RNCChartCatalogChart::chartFromCatalog(catalog, charts[i]), QStringLiteral("chart"), "number", i + 1);
    catalog->setItems(std::move(items));
    return catalog;
}

} // namespace marlix

// Product catalogs from the fixtures of tools/catalog-fixtures (tests/data/catalog): which files
// give a catalog, of what type, with which release date and entries, and what is logged.

#include "library/downloads/ChartCatalog.h"
#include "library/downloads/DODChartCatalogCell.h"
#include "library/downloads/RNCChartCatalogChart.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace marlix::chart_catalog_test {
namespace {

using test::LogCapture;

// Returning an optional lets the result be compared directly with the date accessors, where an
// absent date then counts as unequal.
std::optional<QDateTime> utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

QStringList keys(const ChartCatalog& catalog)
{
    // A missing key is written out as text, so it shows in a failed comparison instead of being
    // dereferenced.
    QStringList out;
    for (const auto& item : catalog.items())
        out.append(item->key().value_or("<absent>"));
    return out;
}

TEST(ChartCatalog, FixturesGiveTheirCatalogs)
{
    const auto none = std::nullopt;
    // The keys are expected in the catalog's own order, with cells ahead of charts:
    // vector-with-charts.xml gives XX1AAAAA and XX2BBBBB, then 14771 and 14988. In rows without a
    // catalog the type and date are fillers that are not compared.
    struct Case {
        const char* file;
        bool catalog;
        qint32 type;
        std::optional<QDateTime> releaseDate;
        QStringList keys;
        QStringList logged;  // substrings, one per expected line
    } const cases[] = {
        {"vector-cells.xml", true, ChartCatalog::kDODType, utc(2020, 2, 3, 6, 30), {"XX5HA24M", "XX4HA23M", "XX3HA10M"}, {}},
        // Its cell is not read: a raster catalog lists charts only.
        {"raster-charts.xml", true, ChartCatalog::kRNCType, utc(2021, 7, 14, 23, 5), {"12205", "19347"}, {}},
        {"vector-with-charts.xml", true, ChartCatalog::kDODType, utc(2020, 2, 3, 6, 30),
         {"XX1AAAAA", "XX2BBBBB", "14771", "14988"}, {}},
        {"one-cell.xml", true, ChartCatalog::kDODType, utc(2020, 2, 3, 6, 30), {"XX5ONLY1"}, {}},
        {"no-time.xml", true, ChartCatalog::kDODType, none, {"XX5HA24M"}, {}},
        {"keyless-entry.xml", true, ChartCatalog::kDODType, utc(2020, 2, 3, 6, 30), {"XX5KEPT1", "XX5KEPT2", "17000"},
         {"keyless-entry.xml: cell 1 has no \"name\"; it is left out",
          "keyless-entry.xml: chart 1 has no \"number\"; it is left out"}},
        // NOAA's ENC catalog: the DOD form under a root of its own.
        {"enc-product-catalog.xml", true, ChartCatalog::kDODType, utc(2026, 11, 30, 4, 15), {"US5HA24M", "US4HA23M"}, {}},
        {"other-root.xml", false, 0, none, {}, {"Unexpected chart catalog type in catalog XML: EncCatalog"}},
        {"no-header.xml", false, 0, none, {}, {}},
        {"malformed-unclosed-tag.xml", false, 0, none, {}, {}},
        {"malformed-two-roots.xml", false, 0, none, {}, {}},
        {"malformed-bad-character.xml", false, 0, none, {}, {}},
        {"no-such-file.xml", false, 0, none, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A capture for each file keeps the lines of one row out of the count of the next.
        LogCapture log;
        const auto catalog = ChartCatalog::catalogFromFile(test::dataPath(QStringLiteral("catalog/") + c.file));
        // This works in both directions, so a file that should be refused fails the row when it
        // does yield a catalog.
        ASSERT_EQ(catalog != nullptr, c.catalog);
        if (catalog) {
            EXPECT_EQ(catalog->type(), c.type);
            EXPECT_EQ(catalog->releaseDate(), c.releaseDate);
            EXPECT_EQ(keys(*catalog), c.keys);
        }
        // The count must match exactly, so an unexpected message fails the row even where the
        // catalog is right. It also has to hold before the lines are looked up by index below.
        ASSERT_EQ(LogCapture::lines().size(), c.logged.size()) << LogCapture::lines().join('\n').toStdString();
        for (qsizetype i = 0; i < c.logged.size(); ++i)
            EXPECT_TRUE(LogCapture::lines()[i].contains(c.logged[i])) << LogCapture::lines()[i].toStdString();
    }
}

TEST(ChartCatalog, RootPrefixIgnoresCase)
{
    // The root name is put in on both sides: for DOD the text becomes <DOD><Header/></DOD>.
    const QByteArray body = "><Header/></";
    // Only the beginning of the root name decides, in either case: dodEnc counts as DOD and
    // rNcProductCatalog as RNC.
    for (const auto& [root, type] : {std::pair{"DOD", ChartCatalog::kDODType}, {"dodEnc", ChartCatalog::kDODType},
                                     {"RNC", ChartCatalog::kRNCType}, {"rNcProductCatalog", ChartCatalog::kRNCType}}) {
        const auto catalog = ChartCatalog::catalogFromData("<" + QByteArray(root) + body + root + ">", "memory");
        ASSERT_NE(catalog, nullptr) << root;
        EXPECT_EQ(catalog->type(), type) << root;
        // An empty header is enough for a catalog; having no entries and no release date is no
        // reason to refuse it.
        EXPECT_TRUE(catalog->items().empty());
        EXPECT_FALSE(catalog->releaseDate());
    }
    LogCapture log;
    // DO falls one letter short of the prefix, so the name must begin with all three letters. The
    // message repeats the root name as written.
    EXPECT_EQ(ChartCatalog::catalogFromData("<DO><Header/></DO>", "memory"), nullptr);
    EXPECT_EQ(LogCapture::lines(), QStringList{"Unexpected chart catalog type in catalog XML: DO"});
}

// The ENC catalog's cells carry what the download manager lists; a catalog of a form this
// reader does not know says so, for the window.
TEST(ChartCatalog, TheENCCatalogsCellsAndTheReasonForAnUnknownForm)
{
    const auto enc = ChartCatalog::catalogFromFile(test::dataPath("catalog/enc-product-catalog.xml"));
    ASSERT_NE(enc, nullptr);
    ASSERT_EQ(enc->items().size(), 2u);
    const ChartCatalogItem& cell = *enc->items()[0];
    // The kind of an entry shows only in its dynamic type, since the list holds the common base.
    // The cell must come out as a DOD cell although this file has a different root name.
    EXPECT_NE(dynamic_cast<const DODChartCatalogCell*>(&cell), nullptr);
    EXPECT_EQ(cell.name(), "Kaneohe Bay");
    EXPECT_EQ(cell.url(), "https://charts.example.org/US5HA24M.zip");
    // The seconds are part of the expected date, so a reader that dropped them would fail here.
    EXPECT_EQ(cell.date(), utc(2026, 11, 25, 13, 40, 2));

    // Only a telling fragment of each reason is fixed, so the rest of the wording may change. The
    // reason goes further than the log: no-header.xml logs nothing in the fixture table, yet has
    // one to give here.
    struct Case {
        const char* file;
        const char* reason;
    } const cases[] = {
        {"other-root.xml", "<EncCatalog>"},
        {"no-header.xml", "Header"},
        {"malformed-two-roots.xml", "XML"},
        {"no-such-file.xml", "cannot be read"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        QString why;
        EXPECT_EQ(ChartCatalog::catalogFromFile(test::dataPath(QStringLiteral("catalog/") + c.file), QString(), &why), nullptr);
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << c.file << ": " << why.toStdString();
    }
}

TEST(ChartCatalog, EntriesCarryTheirFieldsAndKindAndReferToTheirCatalogWeakly)
{
    auto catalog = ChartCatalog::catalogFromFile(test::dataPath("catalog/vector-with-charts.xml"));
    ASSERT_NE(catalog, nullptr);
    // Two cells followed by two charts, so index 0 below is the first cell and index 2 the first
    // chart. The size is asserted first because those lookups do not check their range.
    ASSERT_EQ(catalog->items().size(), 4u);
    const ChartCatalogItem& cell = *catalog->items()[0];
    EXPECT_NE(dynamic_cast<const DODChartCatalogCell*>(&cell), nullptr);
    EXPECT_EQ(cell.name(), "First cell");
    EXPECT_EQ(cell.url(), "https://charts.example.org/XX1AAAAA.zip");
    EXPECT_EQ(cell.date(), utc(2020, 3, 2, 10, 0));
    const ChartCatalogItem& chart = *catalog->items()[2];
    EXPECT_NE(dynamic_cast<const RNCChartCatalogChart*>(&chart), nullptr);
    EXPECT_EQ(chart.key(), "14771");
    EXPECT_EQ(chart.name(), "Lake Ontario");
    EXPECT_EQ(chart.date(), utc(2020, 3, 1, 10, 0));
    // While the catalog is alive, an entry leads back to the very same object, not to a copy.
    EXPECT_EQ(cell.catalog(), catalog);

    // The catalog owns its entries; an entry kept longer finds its catalog gone, not dangling.
    const std::shared_ptr<const ChartCatalogItem> kept = catalog->items()[0];
    // This drops the test's only hold on the catalog. The first cell lives on through kept, but
    // chart refers to an entry that nothing here keeps, so it must not be used from this point on.
    catalog.reset();
    EXPECT_EQ(kept->catalog(), nullptr);
    EXPECT_EQ(kept->key(), "XX1AAAAA");
}

TEST(ChartCatalog, MissingOrUnreadableFieldsStayAbsent)
{
    const auto catalog = ChartCatalog::catalogFromFile(test::dataPath("catalog/keyless-entry.xml"));
    ASSERT_NE(catalog, nullptr);
    ASSERT_EQ(catalog->items().size(), 3u);
    // The "name" that a cell has in the file becomes its key(), while name() is a separate title,
    // as with XX1AAAAA and "First cell". An entry with nothing but its key is therefore kept, with
    // the other fields absent.
    const ChartCatalogItem& bare = *catalog->items()[0];  // only a name
    EXPECT_FALSE(bare.name());
    EXPECT_FALSE(bare.url());
    EXPECT_FALSE(bare.date());
    // A date that cannot be read costs the entry only that field; the entry and its title stay.
    const ChartCatalogItem& badDate = *catalog->items()[1];  // "31/01/2020 23:59"
    EXPECT_EQ(badDate.name(), "Unreadable date");
    EXPECT_FALSE(badDate.date());
}

TEST(ChartCatalog, BytesGiveTheSameCatalogAsTheFile)
{
    const QString path = test::dataPath("catalog/vector-cells.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is read twice, here by path and below as bytes, so the two ways in can be compared
    // with each other.
    const auto fromFile = ChartCatalog::catalogFromFile(path);
    const auto fromBytes = ChartCatalog::catalogFromData(file.readAll(), "downloaded catalog");
    ASSERT_NE(fromFile, nullptr);
    ASSERT_NE(fromBytes, nullptr);
    EXPECT_EQ(keys(*fromBytes), keys(*fromFile));
    EXPECT_EQ(fromBytes->releaseDate(), fromFile->releaseDate());
    // "2020-01-31T23:59:00Z" and "2020-01-31 23:59:00" are one instant.
    EXPECT_EQ(fromBytes->items()[0]->date(), fromBytes->items()[1]->date());
    // The comparison above would also hold if both dates were absent, so the instant itself is
    // fixed here.
    EXPECT_EQ(fromBytes->items()[0]->date(), utc(2020, 1, 31, 23, 59));
}

} // namespace
} // namespace marlix::chart_catalog_test

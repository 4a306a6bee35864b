// Catalog dates are UTC instants: the same in every time zone of the computer, shown as written.

#include "library/downloads/ChartCatalog.h"
#include "library/downloads/ChartCatalogItem.h"
#include "library/downloads/NSDateFormatter_Catalog.h"
#include "platform/Process.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace marlix {
namespace {

constexpr qint64 kJan31At2359 = 1580515140;  // 2020-01-31 23:59:00 UTC

TEST(CatalogDates, EntryDatesReadOnlyTheirPattern)
{
    struct Case {
        std::optional<QString> text;
        std::optional<qint64> seconds;  // since the epoch; absent: no date
    } const cases[] = {
        {"2020-01-31T23:59:00Z", kJan31At2359},
        {"2020-01-31 23:59:00", kJan31At2359},
        {"2020-01-31T23:59:00", kJan31At2359},
        {"2020-02-29 12:00:00", 1582977600},  // leap day
        {"2021-02-29 12:00:00", std::nullopt},
        {"2020-13-01 00:00:00", std::nullopt},
        {"2020-01-31 24:00:00", std::nullopt},
        {"2020-01-31 23:59:60", std::nullopt},
        {"2020-01-31 23:59", std::nullopt},                // no seconds
        {"2020-01-31T23:59:00.5Z", std::nullopt},          // fractions
        {"2020-01-31T23:59:00+02:00", std::nullopt},       // an offset is not read as one
        {"2020-1-31 23:59:00", std::nullopt},
        {" 2020-01-31 23:59:00", std::nullopt},
        {"2020-01-31TT23:59:00", std::nullopt},            // each T is one blank: two blanks
        {QString::fromUtf8("２０２０-01-31 23:59:00"), std::nullopt},  // digits of another script
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QDateTime> date = ChartCatalogItem::itemDateFromString(c.text);
        const QString shown = c.text.value_or("<absent>");
        ASSERT_EQ(date.has_value(), c.seconds.has_value()) << shown.toStdString();
        if (date) {
            EXPECT_EQ(date->toSecsSinceEpoch(), *c.seconds) << shown.toStdString();
        }
    }
}

TEST(CatalogDates, ReleaseDateNeedsBothPartsInTheirPattern)
{
    using F = NSDateFormatter_Catalog;
    EXPECT_EQ(F::catalogTimestampFromDate(QString("2020-02-03"), QString("06:30")),
              QDateTime(QDate(2020, 2, 3), QTime(6, 30), Qt::UTC));
    for (const auto& [day, time] : {std::pair<std::optional<QString>, std::optional<QString>>{std::nullopt, "06:30"},
                                    {"2020-02-03", std::nullopt},
                                    {"2020-02-03", "6:30"},
                                    {"2020-02-03", "06:30:00"},
                                    {"2020-02-03 ", "06:30"},
                                    {"03.02.2020", "06:30"}})
        EXPECT_FALSE(F::catalogTimestampFromDate(day, time)) << day.value_or("-").toStdString() << " "
                                                              << time.value_or("-").toStdString();
}

// Runs only in the child processes of the next test, under their TZ.
TEST(CatalogDatesChild, SameInstantsAndTextsInThisZone)
{
    const QString zone = qEnvironmentVariable("MARLIX_CATALOG_DATES_ZONE");
    if (zone.isEmpty())
        GTEST_SKIP() << "runs only as the child of CatalogDates.SameInEveryZone";
    // Prove the zone took hold, or the checks below prove nothing.
    const QDateTime probe(QDate(2020, 1, 31), QTime(23, 59), Qt::LocalTime);
    ASSERT_EQ(probe.offsetFromUtc(), zone == QLatin1String("UTC") ? 0 : 13 * 3600);

    for (const char* written : {"2020-01-31T23:59:00Z", "2020-01-31 23:59:00"}) {
        const auto date = ChartCatalogItem::itemDateFromString(QString(written));
        ASSERT_TRUE(date) << written;
        EXPECT_EQ(date->toSecsSinceEpoch(), kJan31At2359) << written;
        EXPECT_EQ(NSDateFormatter_Catalog::catalogTimestampText(*date), "2020-01-31 23:59") << written;
    }
    const auto catalog = ChartCatalog::catalogFromFile(test::dataPath("catalog/vector-cells.xml"));
    ASSERT_NE(catalog, nullptr);
    ASSERT_TRUE(catalog->releaseDate());
    EXPECT_EQ(catalog->releaseDate()->toSecsSinceEpoch(), 1580711400);  // 2020-02-03 06:30 UTC
    EXPECT_EQ(NSDateFormatter_Catalog::catalogTimestampText(*catalog->releaseDate()), "2020-02-03 06:30");
    // A date that arrives in local time (as a state file may give it) still shows in UTC.
    EXPECT_EQ(NSDateFormatter_Catalog::catalogTimestampText(catalog->releaseDate()->toLocalTime()), "2020-02-03 06:30");
}

TEST(CatalogDates, SameInEveryZone)
{
    for (const char* zone : {"Pacific/Auckland", "UTC"}) {
        const ProcessResult child = Process::run(
            "/usr/bin/env",
            {QStringLiteral("TZ=") + zone, QStringLiteral("MARLIX_CATALOG_DATES_ZONE=") + zone,
             QCoreApplication::applicationFilePath(), "--gtest_filter=CatalogDatesChild.*"},
            {{}, 120000});
        ASSERT_TRUE(child.started) << zone;
        EXPECT_EQ(child.exitCode, 0) << zone << "\n" << child.output.toStdString() << child.errorOutput.toStdString();
        EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test")) << zone << "\n" << child.output.toStdString();
        EXPECT_FALSE(child.output.contains("SKIPPED")) << zone << "\n" << child.output.toStdString();
    }
}

} // namespace
} // namespace marlix

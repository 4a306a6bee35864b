#include "store/ui/Dates.h"

#include "platform/Process.h"

#include "store/Printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include <thread>
#include <vector>

using namespace marlix;

namespace {

bool isChild() { return qEnvironmentVariable("MARLIX_DATES_CHILD") == QLatin1String("1"); }

QDateTime utc(qint64 msecs) { return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC); }

qint64 floorSeconds(qint64 msecs) { return msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000); }

// Instants around the offsets the zones of the child runs change at, in milliseconds since 1970.
const qint64 kInstants[] = {
    1714564002123LL,  // 2024-05-01T11:46:42.123Z: Berlin summer time
    1705305600999LL,  // 2024-01-15T08:00:00.999Z: Berlin winter time, a fraction to drop
    1711846799000LL,  // 2024-03-31T00:59:59Z: the last second of Berlin winter time
    1711846800000LL,  // 2024-03-31T01:00:00Z: the first of Berlin summer time
    1729990799000LL,  // 2024-10-27T00:59:59Z: Berlin summer time ends
    1729990800000LL,  // 2024-10-27T01:00:00Z
    1710048600000LL,  // 2024-03-10T05:30:00Z: St John's moves from -0330 to -0230
    946684799500LL,   // 1999-12-31T23:59:59.5Z
    0LL,              // 1970-01-01T00:00:00Z
    2147483648000LL,  // 2038-01-19T03:14:08Z: past 32-bit seconds
    -1500LL,          // 1969-12-31T23:59:58.5Z: before 1970, cut to the second below
};

// What GNU date prints for each instant with `format` (one run for the lot).
QStringList gnuDate(const std::vector<qint64>& seconds, const QString& format)
{
    QByteArray input;
    for (qint64 s : seconds)
        input += "@" + QByteArray::number(s) + "\n";
    const ProcessResult r = Process::run("date", {"-f", "-", "+" + format}, {input, 30000});
    EXPECT_TRUE(r.ok()) << r.errorOutput.toStdString();
    QStringList lines = QString::fromUtf8(r.output).split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// Runs in a child process per time zone (see StoreDates.MatchGNUDateInEveryZone).
TEST(StoreDatesChild, WrittenAsGNUDatePrintsAndReadBack)
{
    if (!isChild())
        GTEST_SKIP() << "runs only as the child of StoreDates.MatchGNUDateInEveryZone";
    std::vector<qint64> seconds;
    for (qint64 ms : kInstants)
        seconds.push_back(floorSeconds(ms));
    const QStringList expected = gnuDate(seconds, "%Y-%m-%dT%H:%M:%S%z");
    ASSERT_EQ(expected.size(), qsizetype(seconds.size()));
    for (size_t i = 0; i < seconds.size(); ++i) {
        const QString written = dates::storeString(utc(kInstants[i]));
        EXPECT_EQ(written, expected[i]) << kInstants[i];
        EXPECT_EQ(dates::storeDate(written), utc(seconds[i] * 1000)) << written.toStdString();
    }
    // Before standard time (Berlin kept local mean time, +0:53:28, until 1893) and far ahead.
    for (qint64 ms : {-2500000000000LL, 4102444800000LL, 253402300799000LL}) {
        const QString written = dates::storeString(utc(ms));
        EXPECT_EQ(dates::storeDate(written), utc(ms)) << written.toStdString();
    }
}

TEST(StoreDatesChild, CallersPatternsBothWays)
{
    if (!isChild())
        GTEST_SKIP() << "runs only as the child of StoreDates.MatchGNUDateInEveryZone";
    // Unicode pattern, the same with GNU date's letters (C locale), and what reading the text
    // gives back: the instant (the text has an offset), the text (read as a local time, which
    // may be either of two instants when the clocks go back), or nothing to compare.
    enum Back { instant, text, none };
    struct Case {
        QString pattern, gnu;
        Back back;
    };
    const Case cases[] = {
        {"yyyy-MM-dd'T'HH:mm:ssZ", "%Y-%m-%dT%H:%M:%S%z", instant},
        {"EEE, d MMM yyyy h:mm:ss a Z", "%a, %-d %b %Y %-I:%M:%S %p %z", instant},
        {"yyyy-MM-dd hh:mm:ss a", "%Y-%m-%d %I:%M:%S %p", text},
        {"EEEE d MMMM yy HH:mm:ss", "%A %-d %B %y %H:%M:%S", text},
        {"yyyyMMddHHmmss", "%Y%m%d%H%M%S", text},
        {"'at' HH 'o''clock' D", "at %H o'clock %-j", text},
        {"MM/d/yy", "%m/%-d/%y", text},
        {"yyyy-MM-dd hh:mm:ss", "%Y-%m-%d %I:%M:%S", text},  // hh is 01-12; read back as AM
        {"K k H h", "%-l %-k %-H %-I", none},
    };
    std::vector<qint64> seconds;
    for (qint64 ms : kInstants)
        if (ms > 0)
            seconds.push_back(floorSeconds(ms));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        QStringList expected = gnuDate(seconds, c.gnu);
        ASSERT_EQ(expected.size(), qsizetype(seconds.size()));
        if (c.pattern.startsWith("K k")) {
            // GNU date has no 0-11 and 1-24 hours: make them from %l and %k.
            for (QString& line : expected) {
                QStringList parts = line.split(u' ');
                parts[0] = QString::number(parts[0].toInt() % 12);
                parts[1] = QString::number(parts[1].toInt() == 0 ? 24 : parts[1].toInt());
                line = parts.join(u' ');
            }
        }
        for (size_t i = 0; i < seconds.size(); ++i) {
            const QString written = dates::string(utc(seconds[i] * 1000), c.pattern);
            EXPECT_EQ(written, expected[i]);
            const std::optional<QDateTime> read = dates::date(written, c.pattern);
            if (c.back == instant) {
                EXPECT_EQ(read, utc(seconds[i] * 1000)) << written.toStdString();
            }
            if (c.back == text) {
                EXPECT_TRUE(read) << written.toStdString();
                if (read) {
                    EXPECT_EQ(dates::string(*read, c.pattern), written);
                }
            }
        }
    }
    // A date without a time reads as local midnight, a two-digit year near today.
    EXPECT_EQ(dates::date("05/1/24", "MM/d/yy"), QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(dates::date("12/31/99", "MM/d/yy"), QDateTime(QDate(1999, 12, 31), QTime(0, 0), Qt::LocalTime));
    if (qEnvironmentVariable("TZ") == QLatin1String("Europe/Berlin")) {
        // 02:30 on the morning clocks go forward does not exist there.
        EXPECT_EQ(dates::date("2024-03-31 02:30", "yyyy-MM-dd HH:mm"), std::nullopt);
        EXPECT_EQ(dates::date("2024-03-31 03:30", "yyyy-MM-dd HH:mm"), utc(1711848600000LL));
    }
}

TEST(StoreDates, MatchGNUDateInEveryZone)
{
    if (isChild())
        GTEST_SKIP();
    const bool required = qEnvironmentVariable("CI") == QLatin1String("true");
    for (const char* zone : {"Europe/Berlin", "Asia/Kolkata", "America/St_Johns", "UTC"}) {
        if (!QFile::exists(QStringLiteral("/usr/share/zoneinfo/") + zone) ||
            Process::findExecutable("date").isEmpty()) {
            if (required)
                FAIL() << "tzdata or GNU date is missing";
            GTEST_SKIP() << "tzdata or GNU date is missing";
        }
        SCOPED_TRACE(zone);
        const ProcessResult child = Process::run(
            "/usr/bin/env",
            {QStringLiteral("TZ=") + zone, "LC_ALL=C", "LANG=C", "MARLIX_DATES_CHILD=1",
             QCoreApplication::applicationFilePath(), "--gtest_filter=StoreDatesChild.*"},
            {{}, 120000});
        ASSERT_TRUE(child.started);
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString() << child.errorOutput.toStdString();
        EXPECT_TRUE(child.output.contains("[  PASSED  ] 2 tests")) << child.output.toStdString();
        EXPECT_FALSE(child.output.contains("SKIPPED")) << child.output.toStdString();
    }
}

TEST(StoreDates, ReadOnlyTheTwoStoreForms)
{
    const QDateTime noon = utc(1714564002000LL);  // 2024-05-01T11:46:42Z
    struct Case {
        const char* text;
        std::optional<QDateTime> date;
    };
    const Case cases[] = {
        {"2024-05-01T11:46:42.123Z", utc(1714564002123LL)},
        {"2024-05-01T11:46:42.1Z", utc(1714564002100LL)},
        {"2024-05-01T13:46:42.123456+02:00", utc(1714564002123LL)},
        {"2024-05-01T13:46:42+0200", noon},
        {"2024-05-01T06:16:42-0530", noon},
        {"2024-05-01T11:46:42Z", noon},
        {"2024-05-01", std::nullopt},
        {"2024-05-01T11:46:42", std::nullopt},  // no offset
        {"2024-05-01T11:46:42.123", std::nullopt},
        {"2024-05-01 11:46:42+0200", std::nullopt},
        {"2024-05-01T11:46:42+0200 ", std::nullopt},
        {"2024-02-30T11:46:42+0200", std::nullopt},
        {"2024-05-01T24:00:00+0200", std::nullopt},
        {"2024-05-01T11:46:42+2400", std::nullopt},
        {"", std::nullopt},
        {"garbage", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dates::storeDate(QString::fromUtf8(c.text)), c.date) << c.text;
    EXPECT_EQ(dates::storeString(QDateTime()), "");
}

TEST(StoreDates, OneFormatterPerPatternFromAnyThread)
{
    const DateFormatter* first = &dates::dateFormatter("yyyy-MM-dd HH:mm");
    EXPECT_EQ(&dates::dateFormatter("yyyy-MM-dd HH:mm"), first);
    EXPECT_NE(&dates::dateFormatter("yyyy"), first);

    const QDateTime when = utc(1714564002000LL);
    const QString expected = dates::string(when, "d MMM yyyy HH:mm:ss");
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (dates::string(when, "d MMM yyyy HH:mm:ss") != expected)
                    ++wrong;
                dates::dateFormatter(QString("'%1' yyyy").arg((i + t) % 17));
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(&dates::dateFormatter("yyyy-MM-dd HH:mm"), first);
}

TEST(StoreDates, PatternLettersInUTC)
{
    // The zone is given to the formatter, so these hold wherever the test runs.
    const DateFormatter f("G yyyy yy y MMM MMMMM LLLL d D EEEE EEEEE HH hh a SSS S SSSS Z ZZZZ ZZZZZ x xxx X z",
                          QLocale::c(), QTimeZone::utc());
    ASSERT_TRUE(f.isValid());
    EXPECT_EQ(f.string(utc(1714564002123LL)),
              "AD 2024 24 2024 May M May 1 122 Wednesday W 11 11 AM 123 1 1230 +0000 GMT Z +00 +00:00 Z UTC");
    EXPECT_EQ(f.string(QDateTime()), "");

    const DateFormatter offsets("Z|ZZZZ|ZZZZZ|O|x|xx|xxx|X|XXX", QLocale::c(), QTimeZone(-(3 * 3600 + 1800)));
    EXPECT_EQ(offsets.string(utc(0)), "-0330|GMT-03:30|-03:30|GMT-3:30|-0330|-0330|-03:30|-0330|-03:30");

    // Letters the formatter does not know refuse the pattern both ways; quoted ones are text.
    const DateFormatter unknown("yyyy-MM-dd q", QLocale::c());
    EXPECT_FALSE(unknown.isValid());
    EXPECT_EQ(unknown.string(utc(0)), "");
    EXPECT_EQ(unknown.date("1970-01-01 q"), std::nullopt);
    const DateFormatter quoted("'q' yyyy ''", QLocale::c(), QTimeZone::utc());
    EXPECT_EQ(quoted.string(utc(0)), "q 1970 '");
    EXPECT_EQ(quoted.date("q 1970 '"), utc(0));

    // Parsing: names without regard to case, 12-hour clocks, offsets in several spellings.
    struct Case {
        const char* pattern;
        const char* text;
        std::optional<QDateTime> date;
    };
    const Case cases[] = {
        {"d MMM yyyy h:mm a", "1 may 2024 12:05 am", utc(1714521900000LL)},
        {"d MMM yyyy h:mm a", "1 May 2024 12:05 PM", utc(1714565100000LL)},
        {"d MMMM yyyy", "1 September 2024", utc(1725148800000LL)},
        {"EEE d MMM yyyy", "Wed 1 May 2024", utc(1714521600000LL)},
        {"yyyy-MM-dd HH:mm Z", "2024-05-01 02:00 GMT+2", utc(1714521600000LL)},
        {"yyyy-MM-dd HH:mm Z", "2024-05-01 02:00 +02:00", utc(1714521600000LL)},
        {"yyyy-MM-dd HH:mm Z", "2024-05-01 02:00 UTC", utc(1714528800000LL)},
        {"yyyy-MM-dd h:mm", "2024-05-01 13:00", std::nullopt},   // 1-12 only
        {"yyyy-MM-dd HH:mm", "2024-05-01 12:60", std::nullopt},
        {"yyyy-MM-dd", "2024-05-01x", std::nullopt},
        {"yyyy-MM-dd", "2024-13-01", std::nullopt},
        {"yyyy-MM-dd", "2024-05", std::nullopt},
        {"MMM d", "Mayo 1", std::nullopt},
    };
    for (const Case& c : cases) {
        const DateFormatter parser(c.pattern, QLocale::c(), QTimeZone::utc());
        EXPECT_EQ(parser.date(c.text), c.date) << c.pattern << " / " << c.text;
    }
}

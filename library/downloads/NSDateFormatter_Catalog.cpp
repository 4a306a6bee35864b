/*
 * Turns the date texts of product catalogs into UTC instants, and an instant back into display
 * text. Both parsing methods end in one fixed-width reader, which checks length and separators,
 * then the digits, then the calendar, and gives no date at the first mismatch.
 */
#include "library/downloads/NSDateFormatter_Catalog.h"

#include <QDate>
#include <QTime>

namespace marlix {

namespace {

// The value of the decimal digits text[at, at + count); -1 when any of them is not a digit.
int digits(QStringView text, qsizetype at, qsizetype count)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + int(c - u'0');
    }
    return value;
}

// "YYYY-MM-DD HH:MM" and, with seconds, ":SS" after it; the whole text must match.
std::optional<QDateTime> readUtc(QStringView text, bool withSeconds)
{
    const qsizetype length = withSeconds ? 19 : 16;
    // The length is tested first, so the indexed reads here and in digits stay inside the text:
    // "2019-03-04 05:06" has 16 characters, and ":07" makes it 19.
    if (text.size() != length || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':'
        || (withSeconds && text[16] != u':'))
        return std::nullopt;
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = withSeconds ? digits(text, 17, 2) : 0;
    // QDate accepts negative years, so a -1 from digits has to be caught here rather than left to
    // isValid.
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

std::optional<QDateTime> NSDateFormatter_Catalog::catalogTimestampFromDate(const std::optional<QString>& day,
                                                                           const std::optional<QString>& time)
{
    if (!day || !time)
        return std::nullopt;
    return readUtc(QString(*day + u' ' + *time), false);
}

std::optional<QDateTime> NSDateFormatter_Catalog::timestampWithSecondsFromString(const QString& text)
{
    return readUtc(text, true);
}

QString NSDateFormatter_Catalog::catalogTimestampText(const QDateTime& date)
{
    // The conversion to UTC comes before formatting, because toString writes the date in its own
    // zone; seconds are dropped.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace marlix

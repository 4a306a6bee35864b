#pragma once
// Dates in the texts of the chart service's backend rows: a day "yyyy-MM-dd" (the purchase
// dates) and a day with a 24-hour time "yyyy-MM-dd HH:mm:ss" (a NOAA package's edition,
// "ZIPFILE_DATETIME"). Both are read in UTC, whatever the machine's zone: an edition date is
// compared with the one recorded when the package was installed, and the two must stay equal
// when the machine moves to another zone. The hour is 00-23, so an edition stamped in the
// afternoon reads as the afternoon and not as no date.
//
// Digits are ASCII whatever the user's locale; a text that does not match whole reads as none.
// Any thread.

#include <QDateTime>
#include <QString>

#include <optional>

namespace marlix {

class BackendDate {
public:
    BackendDate() = delete;

    // "2024-05-01": that day's 00:00 UTC.
    static std::optional<QDateTime> day(const QString& text);
    // "2024-05-01 23:59:00": that instant in UTC.
    static std::optional<QDateTime> dateTime(const QString& text);
};

} // namespace marlix

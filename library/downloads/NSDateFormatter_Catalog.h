#pragma once
// The dates of product catalogs. Both kinds are read as UTC: the entries' dates are written
// "2019-03-04T05:06:07Z", where the Z says so, and the header's day and time belong to the same
// file. Reading them in the computer's zone made every installed entry look changed after the
// zone changed (a boat crossing zones), since installed dates are kept as instants.
//
// The patterns are fixed-width, two digits for every field but the four-digit year; a text
// with anything more, less or out of range (month 13, 24:00, 31 April, second 60) gives no date.
// Plain functions without shared state, safe on any thread.

#include <QDateTime>
#include <QString>

#include <optional>

namespace marlix {

class NSDateFormatter_Catalog {
public:
    NSDateFormatter_Catalog() = delete;

    // The catalog's release date: `day` and `time` joined by one blank, pattern
    // "%Y-%m-%d %H:%M", read as UTC; nothing when either is absent or they do not match.
    static std::optional<QDateTime> catalogTimestampFromDate(const std::optional<QString>& day,
                                                             const std::optional<QString>& time);

    // "%Y-%m-%d %H:%M:%S" read as UTC; nothing when the text does not match.
    static std::optional<QDateTime> timestampWithSecondsFromString(const QString& text);

    // A catalog date as the download manager shows it: "%Y-%m-%d %H:%M" in UTC, so the shown
    // time reads as written in the file wherever the computer is.
    static QString catalogTimestampText(const QDateTime& date);
};

} // namespace marlix

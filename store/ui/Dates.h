#pragma once
// Dates of the object store and dates with a caller's pattern (patterns: see DateFormatter.h).
//
// The store writes a date in one form only, "yyyy-MM-dd'T'HH:mm:ssZ" in the process's local time
// zone with C-locale digits and whole seconds, the offset as a sign and four digits:
// 2024-05-01T14:03:22+0200 for 12:03:22 UTC in a zone two hours east. It reads that form and
// the internet date-time with fractional seconds (2024-05-01T12:03:22.123Z,
// 2024-05-01T14:03:22.5+02:00); "2024-05-01" or a time without an offset is not a store date.

#include "store/ui/DateFormatter.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace marlix::dates {

// The store's formatter: the pattern above, the C locale, the local zone. Made on first use
// (thread-safe) and kept for the life of the process.
const DateFormatter& storeDateFormatter();

// The internet date-time with fractional seconds, UTC unless the text says otherwise; used
// only to read. Made on first use and kept.
const DateFormatter& isoDateFormatter();

// `date` as the store writes it; the empty text for an invalid date.
QString storeString(const QDateTime& date);

// The instant of a store text (internet date-time with fractional seconds first, then the
// store form), in UTC; none for anything else.
std::optional<QDateTime> storeDate(const QString& text);

// `date` with `pattern` in the user's locale (QLocale::system() when the pattern is first
// used) and the local zone. One formatter per pattern is made and kept, under a lock, so any
// thread may call this.
QString string(const QDateTime& date, const QString& pattern);

// The formatter string() uses for `pattern` (made and kept on first use).
const DateFormatter& dateFormatter(const QString& pattern);

// The instant `text` names with `pattern` in the C locale and the local zone, through a new
// formatter each call; none when it does not match.
std::optional<QDateTime> date(const QString& text, const QString& pattern);

} // namespace marlix::dates

#include "account/BackendDate.h"

#include "store/ui/DateFormatter.h"

#include <QLocale>
#include <QTimeZone>

namespace marlix {

namespace {

// Made once and immutable afterwards, so every thread may parse with them.
const DateFormatter& dayFormatter()
{
    static const DateFormatter formatter(QStringLiteral("yyyy-MM-dd"), QLocale::c(), QTimeZone::utc());
    return formatter;
}

const DateFormatter& dateTimeFormatter()
{
    static const DateFormatter formatter(QStringLiteral("yyyy-MM-dd HH:mm:ss"), QLocale::c(), QTimeZone::utc());
    return formatter;
}

} // namespace

std::optional<QDateTime> BackendDate::day(const QString& text) { return dayFormatter().date(text); }

std::optional<QDateTime> BackendDate::dateTime(const QString& text) { return dateTimeFormatter().date(text); }

} // namespace marlix

/*
 * Keeps the process's date formatters and runs dates and texts through them. Two fixed ones serve
 * the store, and those for callers' patterns gather in a table guarded by a mutex. Writing uses
 * the kept formatters, while reading with a caller's pattern builds one for the call.
 */
#include "store/ui/Dates.h"

#include <QHash>

#include <memory>
#include <mutex>

namespace marlix::dates {

namespace {

const QString kStorePattern = QStringLiteral("yyyy-MM-dd'T'HH:mm:ssZ");
// The internet date-time with fractional seconds and a colon in the offset.
const QString kISOPattern = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.SSSXXXXX");

} // namespace

const DateFormatter& storeDateFormatter()
{
    static const DateFormatter* const formatter = new DateFormatter(kStorePattern, QLocale::c());
    return *formatter;
}

const DateFormatter& isoDateFormatter()
{
    static const DateFormatter* const formatter =
        new DateFormatter(kISOPattern, QLocale::c(), QTimeZone::utc());
    return *formatter;
}

QString storeString(const QDateTime& date) { return storeDateFormatter().string(date); }

std::optional<QDateTime> storeDate(const QString& text)
{
    // A text without fractional seconds, such as 2024-05-01T14:03:22+0200, fails here and goes on
    // to the store form.
    if (std::optional<QDateTime> date = isoDateFormatter().date(text))
        return date;
    return storeDateFormatter().date(text);
}

const DateFormatter& dateFormatter(const QString& pattern)
{
    static std::mutex mutex;
    // Never emptied: formatters are handed out by reference and live as long as the process.
    static auto* const cache = new QHash<QString, std::shared_ptr<const DateFormatter>>();
    std::lock_guard lock(mutex);
    auto it = cache->find(pattern);
    if (it == cache->end())
        it = cache->insert(pattern, std::make_shared<const DateFormatter>(pattern, QLocale::system()));
    // The table may move its entries as it grows, but they only point to the formatters, so this
    // reference outlives the lock and later inserts.
    return **it;
}

QString string(const QDateTime& date, const QString& pattern) { return dateFormatter(pattern).string(date); }

std::optional<QDateTime> date(const QString& text, const QString& pattern)
{
    // The table is keyed by the pattern alone and holds system-locale formatters, so this C-locale
    // one stays out of it.
    return DateFormatter(pattern, QLocale::c()).date(text);
}

} // namespace marlix::dates

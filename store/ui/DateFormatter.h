#pragma once
// Dates to and from text with a Unicode date pattern, the pattern language the object store and
// the account windows write ("yyyy-MM-dd'T'HH:mm:ssZ", "MM/d/yy", "yyyy-MM-dd hh:mm:ss",
// "EEE, d MMM yyyy h:mm a"). Qt's own format letters differ ("hh" is 00-23 there without an AM/PM
// marker, it has no "a", "EEE" or "Z"), so the pattern is read here, letter by letter.
//
// Letters (n = how often the letter repeats):
//   G era (AD; 4: Anno Domini)       y u year (2: two digits; else padded to n)   Y ISO week year
//   M L month (1-2: number; 3: short name; 4: name; 5: first letter)   d day   D day of year
//   E weekday (1-3: short; 4: name; 5: first letter)   a AM/PM
//   h hour 1-12   H hour 0-23   K hour 0-11   k hour 1-24   m minute   s second
//   S fraction of the second (n digits, cut, not rounded)
//   Z offset +0200 (4: GMT+02:00; 5: +02:00, Z for UTC)   O GMT+2 (4: GMT+02:00)
//   x offset (1: +02; 2, 4: +0200; 3, 5: +02:00)   X the same with Z for UTC
//   z zone abbreviation (4: zone name)
// Text between single quotes is literal ('' is a quote); any other character that is not an
// ASCII letter stands for itself. A pattern with another ASCII letter is refused: it formats
// to the empty text and parses nothing.
//
// Parsing reads the whole text or nothing. Numbers take as many digits as are there, except
// where a number directly follows another (then each takes its letter count). A year of two
// digits read with y or yy falls within 80 years before and 20 after today. Missing fields are
// those of 1970-01-01 00:00:00; h and K without a (AM/PM) read as AM. An offset may be written
// +HH, +HHMM, +HH:MM (seconds too), Z, GMT, UTC or GMT+H[:MM]. A text without an offset is a
// time in the formatter's zone; a local time that the clocks skip is refused.
//
// A formatter is immutable once made and may be used from any thread.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace marlix {

class DateFormatter {
public:
    // `zone`: none means the process's local time zone at the time of each call.
    DateFormatter(const QString& pattern, const QLocale& locale, std::optional<QTimeZone> zone = std::nullopt);

    const QString& pattern() const { return pattern_; }
    const QLocale& locale() const { return locale_; }
    // False when the pattern holds a letter this formatter does not know.
    bool isValid() const { return valid_; }

    // `date` in the formatter's zone; the empty text for an invalid date or pattern.
    QString string(const QDateTime& date) const;

    // The instant `text` stands for, in UTC; none when it does not match the pattern whole or
    // names a day or time that does not exist.
    std::optional<QDateTime> date(const QString& text) const;

private:
    struct Field {
        char16_t letter = 0;  // 0 for literal text
        int count = 0;
        QString literal;
    };

    QString digits(qint64 value, int width) const;
    QDateTime inZone(const QDateTime& date) const;

    QString pattern_;
    QLocale locale_;
    std::optional<QTimeZone> zone_;
    std::vector<Field> fields_;
    bool valid_ = true;
};

} // namespace marlix

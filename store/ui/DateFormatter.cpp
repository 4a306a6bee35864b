/*
 * Turns instants into text and text back into instants under a Unicode date pattern. The
 * constructor splits the pattern once into a list of fields, each a repeated letter or a stretch
 * of literal text, and both directions walk that same list. Formatting first moves the instant
 * into the formatter's zone, then appends one piece of text for each field. Parsing moves a single
 * position through the text, collects loose numbers and flags, and only after the last field
 * checks them and combines them into a date. A failure on either path yields an empty result, not
 * a partial one.
 */
#include "store/ui/DateFormatter.h"

#include <QStringView>

#include <cstdlib>

namespace marlix {

namespace {

// A letter listed here also needs a case in string() and in date(); their default branches give up
// on the whole call.
constexpr char16_t kKnownLetters[] = u"GyuYMLdDEahHKkmsSZOxXz";

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool isKnownLetter(char16_t c)
{
    // The range covers the array's closing NUL too, so the test on k keeps a NUL character from
    // counting as known.
    for (char16_t k : kKnownLetters)
        if (k && k == c)
            return true;
    return false;
}

// Fields read as numbers (months only when written as numbers).
bool isNumeric(char16_t letter, int count)
{
    // date() also asks this about the following field to find numbers that touch. In "yyyyMMdd"
    // the y is followed by a numeric M and so takes exactly its four digits at most; in "ddMMM"
    // the month is a name, so dd may read on until the digits stop.
    switch (letter) {
    case u'y': case u'u': case u'Y': case u'd': case u'D':
    case u'h': case u'H': case u'K': case u'k': case u'm': case u's': case u'S':
        return true;
    case u'M': case u'L':
        return count <= 2;
    default:
        return false;
    }
}

// The sign stands outside the width: -5 at width 3 becomes "-005".
QString pad(qint64 value, int width)
{
    QString s = QString::number(std::llabs(value)).rightJustified(width, u'0');
    return value < 0 ? u'-' + s : s;
}

// An offset in seconds east of UTC as ISO 8601 text: basic (+0200) or extended (+02:00);
// minutes only when asked or not zero, seconds only when not zero.
QString isoOffset(int offset, bool extended, bool minutesAlways, bool zForZero)
{
    if (offset == 0 && zForZero)
        return QStringLiteral("Z");
    const int a = std::abs(offset);
    // Worked through for 20700 seconds: h is 5, m is 345 % 60 = 45 and s is 0, giving +0545 or
    // +05:45.
    const int h = a / 3600, m = a / 60 % 60, s = a % 60;
    QString text = (offset < 0 ? u'-' : u'+') + pad(h, 2);
    const QString sep = extended ? QStringLiteral(":") : QString();
    // Seconds force the minutes out as well, so that they can't be read as minutes: an offset of
    // 30 seconds gives +000030.
    if (minutesAlways || m || s)
        text += sep + pad(m, 2);
    if (s)
        text += sep + pad(s, 2);
    return text;
}

// Writes the offset after "GMT", with nothing added for zero. The long form has two-digit hours
// and always minutes; the short one drops both where it can, so 19800 seconds is GMT+05:30 or
// GMT+5:30, and 7200 is GMT+02:00 or GMT+2.
QString gmtOffset(int offset, bool longForm)
{
    if (offset == 0)
        return QStringLiteral("GMT");
    const int a = std::abs(offset);
    const int h = a / 3600, m = a / 60 % 60, s = a % 60;
    QString text = QStringLiteral("GMT") + (offset < 0 ? u'-' : u'+');
    if (longForm)
        text += pad(h, 2) + u':' + pad(m, 2);
    else
        text += QString::number(h) + (m || s ? u':' + pad(m, 2) : QString());
    if (s)
        text += u':' + pad(s, 2);
    return text;
}

// Reads a run of ASCII digits at `pos`, at most `maxDigits`; the count read (0 when none).
int readDigits(QStringView text, qsizetype& pos, int maxDigits, qint64& value, QString* digitsRead = nullptr)
{
    int n = 0;
    value = 0;
    while (pos < text.size() && n < maxDigits && text[pos] >= u'0' && text[pos] <= u'9') {
        // Eighteen digits always fit a qint64. Later ones would still be consumed and counted but
        // leave the value alone, so it can't overflow.
        if (n < 18)
            value = value * 10 + (text[pos].unicode() - u'0');
        if (digitsRead)
            *digitsRead += text[pos];
        ++pos;
        ++n;
    }
    return n;
}

// Reads an offset (see the header); none when there is none at `pos`.
std::optional<int> readOffset(QStringView text, qsizetype& pos)
{
    // Works on a copy of the position, and `pos` moves only on success. The z field relies on
    // this: after a failed offset it tries zone abbreviations from the same place.
    qsizetype p = pos;
    if (p < text.size() && text[p] == u'Z') {
        pos = p + 1;
        return 0;
    }
    bool named = false;
    // UTC has to come before UT, since the shorter name would match first and leave a stray C in
    // the text.
    for (const char16_t* name : {u"GMT", u"UTC", u"UT"})
        if (text.mid(p).startsWith(QStringView(name))) {
            p += QStringView(name).size();
            named = true;
            break;
        }
    // U+2212 is the typographic minus sign, taken like the hyphen. Without a sign, a bare GMT, UTC
    // or UT means zero, while text with no such name is no offset at all.
    if (p >= text.size() || (text[p] != u'+' && text[p] != u'-' && text[p] != QChar(0x2212))) {
        if (!named)
            return std::nullopt;
        pos = p;
        return 0;
    }
    const int sign = text[p] == u'+' ? 1 : -1;
    ++p;
    qint64 run = 0;
    const int n = readDigits(text, p, 6, run);
    qint64 h = 0, m = 0, s = 0;
    // The digit count decides the split. One or two digits are hours and may go on with :MM and
    // :SS; a longer run is cut from the right, so 530 is 5:30, 0530 is the same, and 12345 is
    // 1:23:45.
    if (n == 1 || n == 2) {
        h = run;
        qint64 v = 0;
        if (p < text.size() && text[p] == u':') {
            qsizetype q = p + 1;
            if (readDigits(text, q, 2, v) != 2)
                return std::nullopt;
            m = v;
            p = q;
            if (p < text.size() && text[p] == u':') {
                q = p + 1;
                if (readDigits(text, q, 2, v) != 2)
                    return std::nullopt;
                s = v;
                p = q;
            }
        }
    } else if (n == 3 || n == 4) {
        h = run / 100;
        m = run % 100;
    } else if (n == 5 || n == 6) {
        h = run / 10000;
        m = run / 100 % 100;
        s = run % 100;
    } else {
        return std::nullopt;
    }
    if (h > 23 || m > 59 || s > 59)
        return std::nullopt;
    pos = p;
    return sign * int(h * 3600 + m * 60 + s);
}

// The longest of `names` (case-insensitive) at `pos`; its index, or -1.
int readName(QStringView text, qsizetype& pos, const QStringList& names)
{
    int best = -1;
    qsizetype bestLength = 0;
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        // Only a strictly longer name replaces the best one, so "June" wins over "Jun" and the
        // first of equal names stays. Empty names are skipped, as they would match anywhere.
        if (!name.isEmpty() && name.size() > bestLength && text.mid(pos).startsWith(name, Qt::CaseInsensitive)) {
            best = i;
            bestLength = name.size();
        }
    }
    if (best >= 0)
        pos += bestLength;
    return best;
}

// A narrow name: the locale's, or the first letter of the full name where the locale has
// numbers for it (Qt's C locale does; the platform's POSIX locale has letters).
QString narrow(const QString& narrowName, const QString& fullName)
{
    // One character that isn't a digit is enough to keep the locale's name. An empty or all-digit
    // one falls through to the full name's first letter.
    for (QChar c : narrowName)
        if (!c.isDigit())
            return narrowName;
    return fullName.left(1);
}

} // namespace

// Splits the pattern into fields from left to right, so "yyyy-MM" becomes y with count 4, the
// literal "-", and M with count 2. An unknown letter doesn't stop the scan; it clears `valid_`,
// which string() and date() test before they look at the fields.
DateFormatter::DateFormatter(const QString& pattern, const QLocale& locale, std::optional<QTimeZone> zone)
    : pattern_(pattern), locale_(locale), zone_(std::move(zone))
{
    // Joins neighbouring literals into one field, so quoted text and the punctuation next to it
    // are matched in one step when parsing. Letter 0 marks such a field.
    auto addLiteral = [this](const QString& text) {
        if (!fields_.empty() && fields_.back().letter == 0)
            fields_.back().literal += text;
        else
            fields_.push_back({0, 0, text});
    };
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            // A doubled quote outside quoted text is a quote character and must be tested before a
            // quoted section is opened.
            if (i + 1 < n && pattern[i + 1] == u'\'') {
                addLiteral(QStringLiteral("'"));
                i += 2;
                continue;
            }
            QString quoted;
            ++i;
            // Inside quotes a doubled quote adds one quote and the section goes on; a single one
            // ends it. If none follows, the rest of the pattern is literal.
            while (i < n) {
                if (pattern[i] == u'\'') {
                    if (i + 1 < n && pattern[i + 1] == u'\'') {
                        quoted += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                quoted += pattern[i++];
            }
            addLiteral(quoted);
        } else if (isAsciiLetter(c)) {
            qsizetype j = i;
            while (j < n && pattern[j] == c)
                ++j;
            if (!isKnownLetter(c.unicode()))
                valid_ = false;
            fields_.push_back({c.unicode(), int(j - i), QString()});
            i = j;
        } else {
            addLiteral(QString(c));
            ++i;
        }
    }
}

// Pads with ASCII digits first and then swaps each for the locale's digit, so the padding zeros
// change as well and a minus sign stays as it is.
QString DateFormatter::digits(qint64 value, int width) const
{
    QString text = pad(value, width);
    const QString zero = locale_.zeroDigit();
    if (zero == QLatin1String("0"))
        return text;
    // The locale's own digits (Arabic-Indic, Devanagari...), as the user's formats show them.
    const char32_t base = zero.toUcs4().value(0, U'0');
    QString mapped;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            // Counts up from the locale's zero as a full code point, because some scripts have
            // their digits beyond the 16-bit range, where one digit takes two QChars.
            const char32_t digit = base + (c.unicode() - u'0');
            mapped += QString::fromUcs4(&digit, 1);
        } else {
            mapped += c;
        }
    }
    return mapped;
}

QDateTime DateFormatter::inZone(const QDateTime& date) const
{
    return zone_ ? date.toTimeZone(*zone_) : date.toLocalTime();
}

QString DateFormatter::string(const QDateTime& date) const
{
    if (!valid_ || !date.isValid())
        return QString();
    // The fields and the offset all come from this one converted value, so the offset is the one
    // in force at that instant, daylight time included.
    const QDateTime local = inZone(date);
    const QDate d = local.date();
    const QTime t = local.time();
    const int offset = local.offsetFromUtc();
    QString out;
    for (const Field& f : fields_) {
        const int n = f.count;
        switch (f.letter) {
        case 0: out += f.literal; break;
        case u'G': {
            const bool ad = d.year() > 0;
            out += n == 4 ? (ad ? QStringLiteral("Anno Domini") : QStringLiteral("Before Christ"))
                 : n == 5 ? (ad ? QStringLiteral("A") : QStringLiteral("B"))
                          : (ad ? QStringLiteral("AD") : QStringLiteral("BC"));
            break;
        }
        case u'y': {
            const int year = std::abs(d.year());  // QDate's year -1 is 1 BC
            out += n == 2 ? digits(year % 100, 2) : digits(year, n);
            break;
        }
        // QDate has no year 0, so years before 1 shift up by one: 1 BC, which is -1 in QDate, is
        // written as 0.
        case u'u': out += digits(d.year() > 0 ? d.year() : d.year() + 1, n); break;
        case u'Y': {
            int weekYear = d.year();
            // weekNumber() overwrites the calendar year with the ISO week's year. 1 January 2021
            // lies in week 53 of 2020 and so gives 2020.
            d.weekNumber(&weekYear);
            out += n == 2 ? digits(weekYear % 100, 2) : digits(weekYear, n);
            break;
        }
        case u'M':
        case u'L': {
            const bool alone = f.letter == u'L';
            if (n <= 2)
                out += digits(d.month(), n);
            else if (n == 3)
                out += alone ? locale_.standaloneMonthName(d.month(), QLocale::ShortFormat)
                             : locale_.monthName(d.month(), QLocale::ShortFormat);
            else if (n == 4)
                out += alone ? locale_.standaloneMonthName(d.month(), QLocale::LongFormat)
                             : locale_.monthName(d.month(), QLocale::LongFormat);
            else
                out += alone ? narrow(locale_.standaloneMonthName(d.month(), QLocale::NarrowFormat),
                                      locale_.standaloneMonthName(d.month(), QLocale::LongFormat))
                             : narrow(locale_.monthName(d.month(), QLocale::NarrowFormat),
                                      locale_.monthName(d.month(), QLocale::LongFormat));
            break;
        }
        case u'd': out += digits(d.day(), n); break;
        case u'D': out += digits(d.dayOfYear(), n); break;
        case u'E':
            out += n == 4 ? locale_.dayName(d.dayOfWeek(), QLocale::LongFormat)
                 : n == 5 ? narrow(locale_.dayName(d.dayOfWeek(), QLocale::NarrowFormat),
                                   locale_.dayName(d.dayOfWeek(), QLocale::LongFormat))
                          : locale_.dayName(d.dayOfWeek(), QLocale::ShortFormat);
            break;
        case u'a': out += t.hour() < 12 ? locale_.amText() : locale_.pmText(); break;
        // Midnight and noon both leave 0 after the modulo and are shown as 12.
        case u'h': out += digits(t.hour() % 12 == 0 ? 12 : t.hour() % 12, n); break;
        case u'H': out += digits(t.hour(), n); break;
        case u'K': out += digits(t.hour() % 12, n); break;
        case u'k': out += digits(t.hour() == 0 ? 24 : t.hour(), n); break;
        case u'm': out += digits(t.minute(), n); break;
        case u's': out += digits(t.second(), n); break;
        case u'S': {
            // The three-digit padding keeps leading zeros in place before the cut. With 45 ms the
            // fraction is "045": SS gives 04, and SSSSSS gives 045000.
            QString fraction = pad(t.msec(), 3);
            fraction = n <= 3 ? fraction.left(n) : fraction.leftJustified(n, u'0');
            out += digits(fraction.toLongLong(), n);
            break;
        }
        case u'Z':
            out += n <= 3 ? isoOffset(offset, false, true, false)
                 : n == 4 ? gmtOffset(offset, true)
                          : isoOffset(offset, true, true, true);
            break;
        case u'O': out += gmtOffset(offset, n >= 4); break;
        case u'x':
        case u'X': {
            const bool z = f.letter == u'X';
            out += n == 1 ? isoOffset(offset, false, false, z)
                 : n == 3 || n == 5 ? isoOffset(offset, true, true, z)
                                    : isoOffset(offset, false, true, z);
            break;
        }
        case u'z':
            if (n >= 4)
                out += (zone_ ? *zone_ : QTimeZone::systemTimeZone())
                           .displayName(local, QTimeZone::LongName, locale_);
            else
                out += zone_ ? zone_->abbreviation(local) : local.timeZoneAbbreviation();
            break;
        default: return QString();
        }
    }
    return out;
}

std::optional<QDateTime> DateFormatter::date(const QString& text) const
{
    if (!valid_)
        return std::nullopt;
    const QStringView s(text);
    qsizetype pos = 0;
    // Starting values for fields the pattern lacks. `dayOfYear` starts at 0 to mean not given, and
    // `monthOrDay` records whether a month or day was read, which decides below how the date is
    // built.
    qint64 year = 1970, month = 1, day = 1, dayOfYear = 0, hour = 0, minute = 0, second = 0, msec = 0;
    bool bc = false, pm = false, monthOrDay = false;
    char16_t hourLetter = u'H';
    std::optional<int> offset;

    const QStringList amPm{locale_.amText(), locale_.pmText()};
    QStringList months, days;
    // Four names go in for each month, and the M and L case depends on that: it gets the month
    // back as i / 4 + 1, so index 5, a February name, gives 2.
    for (int m = 1; m <= 12; ++m)
        months << locale_.monthName(m, QLocale::LongFormat) << locale_.monthName(m, QLocale::ShortFormat)
               << locale_.standaloneMonthName(m, QLocale::LongFormat)
               << locale_.standaloneMonthName(m, QLocale::ShortFormat);
    for (int d = 1; d <= 7; ++d)
        days << locale_.dayName(d, QLocale::LongFormat) << locale_.dayName(d, QLocale::ShortFormat);

    for (size_t k = 0; k < fields_.size(); ++k) {
        const Field& f = fields_[k];
        if (f.letter == 0) {
            if (!s.mid(pos).startsWith(f.literal))
                return std::nullopt;
            pos += f.literal.size();
            continue;
        }
        if (isNumeric(f.letter, f.count)) {
            // A number right before another number takes its letter count of digits.
            const bool abutting = k + 1 < fields_.size() && isNumeric(fields_[k + 1].letter, fields_[k + 1].count);
            qint64 value = 0;
            QString read;
            // Touching numbers are limited to their letter count, so "HHmmss" reads 093015 as 9,
            // 30 and 15. A number standing free takes up to 10 digits, a fraction up to 18.
            const int n = readDigits(s, pos, abutting ? f.count : (f.letter == u'S' ? 18 : 10), value, &read);
            if (n == 0)
                return std::nullopt;
            switch (f.letter) {
            case u'y':
                if (f.count <= 2 && n == 2) {
                    // Places two digits in the hundred years that begin 80 years ago. If this year
                    // is 2025, start is 1945: 45 stays 1945, while 44 first gives 1944, which is
                    // before start, and becomes 2044.
                    const int start = QDate::currentDate().year() - 80;
                    year = start / 100 * 100 + value;
                    if (year < start)
                        year += 100;
                } else {
                    year = value;
                }
                break;
            case u'u':
            case u'Y': year = value; break;
            case u'M':
            case u'L': month = value; monthOrDay = true; break;
            case u'd': day = value; monthOrDay = true; break;
            case u'D': dayOfYear = value; break;
            case u'h': case u'H': case u'K': case u'k': hour = value; hourLetter = f.letter; break;
            case u'm': minute = value; break;
            case u's': second = value; break;
            // Works from the digits as text, since their position matters: "5" is 500 ms and "05"
            // is 50 ms. Digits after the third are dropped.
            case u'S': msec = read.left(3).leftJustified(3, u'0').toInt(); break;
            }
            continue;
        }
        switch (f.letter) {
        case u'G': {
            const int i = readName(s, pos, {QStringLiteral("AD"), QStringLiteral("BC"), QStringLiteral("Anno Domini"),
                                            QStringLiteral("Before Christ")});
            if (i < 0)
                return std::nullopt;
            // The BC names sit at the odd places of the list above.
            bc = i % 2 == 1;
            break;
        }
        case u'M':
        case u'L': {
            const int i = readName(s, pos, months);
            if (i < 0)
                return std::nullopt;
            month = i / 4 + 1;
            monthOrDay = true;
            break;
        }
        case u'E':
            // The weekday has to be one of the locale's names, but it is only passed over and
            // takes no part in the date.
            if (readName(s, pos, days) < 0)
                return std::nullopt;
            break;
        case u'a': {
            const int i = readName(s, pos, amPm);
            if (i < 0)
                return std::nullopt;
            pm = i == 1;
            break;
        }
        case u'Z': case u'O': case u'x': case u'X': {
            offset = readOffset(s, pos);
            if (!offset)
                return std::nullopt;
            break;
        }
        case u'z': {
            if ((offset = readOffset(s, pos)))
                break;
            // The zone's own abbreviations (standard and daylight) stand for its local time.
            const QTimeZone zone = zone_ ? *zone_ : QTimeZone::systemTimeZone();
            // Noon in January and in July yields both the standard and the daylight abbreviation
            // in either hemisphere. The year is the one read so far, or 1970 if the year comes
            // later in the pattern. A match leaves `offset` empty, so the zone's own rules settle
            // the time below.
            const QDateTime jan(QDate(int(year), 1, 1), QTime(12, 0), zone);
            const QDateTime jul(QDate(int(year), 7, 1), QTime(12, 0), zone);
            if (readName(s, pos, {zone.abbreviation(jan), zone.abbreviation(jul)}) < 0)
                return std::nullopt;
            break;
        }
        default: return std::nullopt;
        }
    }
    // Text left over after the last field makes the whole parse fail.
    if (pos != s.size())
        return std::nullopt;

    // Brings the hour to 0-23 by the rules of the letter that was read last. For h, 12 AM becomes
    // 0 and 12 PM becomes 12; for k, 24 becomes 0. AM/PM has no effect with H or k.
    switch (hourLetter) {
    case u'H': if (hour > 23) return std::nullopt; break;
    case u'k': if (hour < 1 || hour > 24) return std::nullopt; hour %= 24; break;
    case u'h': if (hour < 1 || hour > 12) return std::nullopt; hour = hour % 12 + (pm ? 12 : 0); break;
    case u'K': if (hour > 11) return std::nullopt; hour += pm ? 12 : 0; break;
    }
    if (minute > 59 || second > 59 || year > 9999999)
        return std::nullopt;
    // QDate counts 1 BC as -1, so the era only flips the sign.
    const int qtYear = bc ? -int(year) : int(year);
    QDate date;
    // The day of the year counts only if no month or day was read. Day 60 of 2024 is 29 February.
    // The check against the year's length keeps day 366 of a common year from running into the
    // next one.
    if (dayOfYear > 0 && !monthOrDay) {
        const QDate first(qtYear, 1, 1);
        if (!first.isValid() || dayOfYear > first.daysInYear())
            return std::nullopt;
        date = first.addDays(dayOfYear - 1);
    } else {
        date = QDate(qtYear, int(month), int(day));
    }
    const QTime time{int(hour), int(minute), int(second), int(msec)};
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime result;
    // An offset read from the text wins over the formatter's zone, and the process's local zone is
    // used only when there is neither.
    if (offset)
        result = QDateTime(date, time, Qt::OffsetFromUTC, *offset);
    else if (zone_)
        result = QDateTime(date, time, *zone_);
    else
        result = QDateTime(date, time, Qt::LocalTime);
    // A local time the clocks skip does not exist; Qt moves it or refuses it.
    if (!result.isValid() || result.date() != date || result.time() != time)
        return std::nullopt;
    return result.toUTC();
}

} // namespace marlix

#include "core/NSPositionFormatter.h"

#include "core/UnitsModel.h"
#include "platform/Format.h"
#include "platform/QFormat.h"

#include <QApplication>
#include <QValidator>

#include <cmath>
#include <limits>
#include <string>

// Notation: v the value in signed degrees, a = |v|, d the whole degrees of a (truncated),
// m = (a - d) * 60 the minutes, s the seconds of m, H the hemisphere letter.

namespace marlix {

namespace {

// Beyond this a value is no position (and its degrees would not fit the integer fields).
constexpr double largestDegrees = 1e9;

struct Parts {
    long d;
    double m;
};

// d and m of a; m rounded as `minutesFormat` prints it, a full 60 carried into d.
Parts splitRounded(float a, const char* minutesFormat)
{
    Parts p{long(a), 0.0};
    p.m = (double(a) - double(p.d)) * 60.0;
    if (format(minutesFormat, p.m).rfind("60", 0) == 0) {
        p.m = 0.0;
        ++p.d;
    }
    return p;
}

std::optional<float> positionValue(const QVariant& value)
{
    const std::optional<float> v = NSFormatter::floatValue(value);
    if (!v || std::fabs(*v) >= largestDegrees)
        return std::nullopt;
    return v;
}

// The text of a = |v| in `format` (0 to 3) with the file decimals, without padding and
// hemisphere letter.
QString fullText(float a, uint32_t format, bool lat)
{
    switch (format) {
    case 0: {
        const Parts p = splitRounded(a, "%08.5f");
        return lat ? qformat("%02ld°%08.5f'", p.d, p.m) : qformat("%03ld°%08.5f'", p.d, p.m);
    }
    case 1: {
        const Parts p = splitRounded(a, "%08.5f");
        return lat ? qformat("%02ld.%08.5f", p.d, p.m) : qformat("%03ld.%08.5f", p.d, p.m);
    }
    case 2:
        return lat ? qformat("%010.7f", double(a)) : qformat("%011.7f", double(a));
    default: {
        // Whole thousandths of a second, so that rounding carries into the minutes and degrees.
        const long long total = std::llround(double(a) * 3600000.0);
        const long d = long(total / 3600000);
        const long m = long(total % 3600000 / 60000);
        const double s = double(total % 60000) / 1000.0;
        return lat ? qformat("%02ld°%02ld'%06.3f\"", d, m, s) : qformat("%03ld°%02ld'%06.3f\"", d, m, s);
    }
    }
}

// Reads typed text the way the system's text scanner does: white space before each part is
// skipped and letters match without regard to case.
class Scanner {
public:
    explicit Scanner(const QString& text) : text_(text) {}

    bool atEnd()
    {
        skipSpace();
        return pos_ >= text_.size();
    }

    // One of `chars` (case-insensitive); false, consuming nothing, otherwise.
    bool scanCharacter(const QString& chars)
    {
        skipSpace();
        if (pos_ >= text_.size())
            return false;
        const QChar c = text_.at(pos_).toUpper();
        for (QChar allowed : chars)
            if (allowed.toUpper() == c) {
                ++pos_;
                return true;
            }
        return false;
    }

    // The hemisphere letter: +1 for `positive`, -1 for `negative`, 0 (nothing consumed) else.
    int scanHemisphere(QChar positive, QChar negative)
    {
        if (scanCharacter(QString(positive)))
            return 1;
        if (scanCharacter(QString(negative)))
            return -1;
        return 0;
    }

    // An integer with an optional sign. A number too long for a long reads as the largest
    // long, which every range check refuses.
    bool scanInteger(long& out)
    {
        std::string digits;
        if (!scanNumberText(digits, false))
            return false;
        if (digits.front() == '+')
            digits.erase(0, 1);
        long long v = 0;
        if (!parseInt(digits, v) || v > std::numeric_limits<long>::max() || v < std::numeric_limits<long>::min())
            v = std::numeric_limits<long>::max();
        out = long(v);
        return true;
    }

    // A decimal number with an optional sign and fraction ("30", "30.5", "30.", ".5"); no
    // exponent, so a following "E" stays the hemisphere letter.
    bool scanDecimal(double& out)
    {
        std::string text;
        if (!scanNumberText(text, true))
            return false;
        if (text.front() == '+')
            text.erase(0, 1);
        if (text.back() == '.')
            text.pop_back();
        if (!text.empty() && text.front() == '.')
            text.insert(0, "0");
        if (text.size() > 1 && text[0] == '-' && text[1] == '.')
            text.insert(1, "0");
        if (!parseDouble(text, out))
            out = std::numeric_limits<double>::infinity();
        return true;
    }

    // At least `count` digits (after white space) as the decimal fraction they write: "330"
    // is 0.33, "33333" 0.33333. Fewer digits consume nothing.
    bool scanFraction(int count, double& out)
    {
        skipSpace();
        qsizetype end = pos_;
        std::string text = "0.";
        while (end < text_.size() && isAsciiDigit(text_.at(end)))
            text += char(text_.at(end++).unicode());
        if (end - pos_ < count || !parseDouble(text, out))
            return false;
        pos_ = end;
        return true;
    }

private:
    static bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

    void skipSpace()
    {
        while (pos_ < text_.size() && text_.at(pos_).isSpace())
            ++pos_;
    }

    bool scanNumberText(std::string& out, bool allowFraction)
    {
        skipSpace();
        qsizetype i = pos_;
        std::string text;
        if (i < text_.size() && (text_.at(i) == u'+' || text_.at(i) == u'-'))
            text += char(text_.at(i++).unicode());
        bool anyDigit = false;
        while (i < text_.size() && isAsciiDigit(text_.at(i))) {
            text += char(text_.at(i++).unicode());
            anyDigit = true;
        }
        if (allowFraction && i < text_.size() && text_.at(i) == u'.') {
            text += '.';
            ++i;
            while (i < text_.size() && isAsciiDigit(text_.at(i))) {
                text += char(text_.at(i++).unicode());
                anyDigit = true;
            }
        }
        if (!anyDigit)
            return false;
        pos_ = i;
        out = std::move(text);
        return true;
    }

    const QString& text_;
    qsizetype pos_ = 0;
};

// "°" is the degree sign; "*" and "¼" stand for it where it is hard to type (the latter is what
// the degree sign's key gives in an older character set).
const QString degreeSeparators = QStringLiteral("*\u00BC\u00B0");

const QString format0Keys = QStringLiteral("0123456789.NSWE*'\u00BC\u00B0");
const QString format12Keys = QStringLiteral("0123456789.NSWE");

class PositionValidator : public QValidator {
public:
    PositionValidator(QObject* parent, std::function<void(const QString&)> refused)
        : QValidator(parent), refused_(std::move(refused))
    {
    }

    State validate(QString& input, int&) const override
    {
        if (NSPositionFormatter::isAllowedWhileTyping(input))
            return Acceptable;
        if (refused_)
            refused_(NSPositionFormatter::refusedWhileTyping(input));
        else
            QApplication::beep();
        return Invalid;
    }

private:
    std::function<void(const QString&)> refused_;
};

const QString* keysOfFormat()
{
    const uint32_t format = UnitsModel::units()->positionFormatUnits();
    return format == 0 ? &format0Keys : (format == 1 || format == 2) ? &format12Keys : nullptr;
}

} // namespace

NSPositionFormatter::NSPositionFormatter() = default;

NSPositionFormatter::NSPositionFormatter(uint32_t orientation) : orientation_(orientation) {}

std::optional<QString> NSPositionFormatter::stringForObjectValue(const QVariant& value) const
{
    if (!value.isValid() || (isNumber(value) && !positionValue(value)))
        return QString(QLatin1String(""));
    return formatPosition(value);
}

std::optional<QString> NSPositionFormatter::formatPosition(const QVariant& value) const
{
    const std::optional<float> v = positionValue(value);
    if (!v)
        return std::nullopt;
    const bool lat = isLatitude();
    const char letter = lat ? (*v >= 0 ? 'N' : 'S') : (*v > 0 ? 'E' : 'W');
    const float a = std::fabs(*v);
    const char* pad = lat && align_ ? "  " : "";
    QString text;
    const uint32_t format = UnitsModel::units()->positionFormatUnits();
    if (fullPrecision_ && format <= 3) {
        // Format 1 writes its letter first.
        const QString body = fullText(a, format, lat);
        return QString::fromLatin1(pad) +
               (format == 1 ? QLatin1Char(letter) + body : body + QLatin1Char(letter));
    }
    switch (format) {
    case 0: {
        if (highPrecision_) {
            const Parts p = splitRounded(a, "%06.3f");
            text = lat ? qformat("%s%02ld°%06.3f'", pad, p.d, p.m) : qformat("%03ld°%06.3f'", p.d, p.m);
        } else {
            const Parts p = splitRounded(a, "%05.2f");
            text = lat ? qformat("%s%02ld°%05.2f'", pad, p.d, p.m) : qformat("%03ld°%05.2f'", p.d, p.m);
        }
        text += QLatin1Char(letter);
        break;
    }
    case 1: {
        const Parts p = splitRounded(a, "%06.3f");
        text = lat ? qformat("%s%c%02ld.%06.3f", pad, letter, p.d, p.m) : qformat("%c%03ld.%06.3f", letter, p.d, p.m);
        break;
    }
    case 2:
        text = lat ? qformat("%s%09.6f", pad, double(a)) : qformat("%010.6f", double(a));
        text += QLatin1Char(letter);
        break;
    case 3: {
        const long d = long(a);
        const double m = (double(a) - double(d)) * 60.0;
        const long wholeMinutes = long(std::min(m, 59.9));
        const double s = std::min((m - std::floor(m)) * 60.0, 59.9);
        text = lat ? qformat("%s%02ld°%02ld'%04.1f\"", pad, d, wholeMinutes, s)
                   : qformat("%03ld°%02ld'%04.1f\"", d, wholeMinutes, s);
        text += QLatin1Char(letter);
        break;
    }
    default:
        return std::nullopt;
    }
    return text;
}

std::optional<QString> NSPositionFormatter::nmeaFormat(const QVariant& value) const
{
    const std::optional<float> v = positionValue(value);
    if (!v)
        return std::nullopt;
    const Parts p = splitRounded(std::fabs(*v), "%06.3f");
    return isLatitude() ? qformat("%02lu%06.3f", static_cast<unsigned long>(p.d), p.m)
                        : qformat("%03lu%06.3f", static_cast<unsigned long>(p.d), p.m);
}

namespace {

const char* const rangeSuffix[] = {"Range1", "Range2", "Range3", "Range1"};
const char* const formatSuffix[] = {"Format1", "Format2", "Format3", "Format4"};

} // namespace

QString NSPositionFormatter::typingHint() const
{
    const uint32_t format = UnitsModel::units()->positionFormatUnits();
    if (format > 3)
        return QString();
    return (isLatitude() ? QStringLiteral("NSInvalidLatitude") : QStringLiteral("NSInvalidLongitude")) +
           QLatin1String(formatSuffix[format]);
}

bool NSPositionFormatter::isRangeError(const QString& errorDescription)
{
    for (const char* stem : {"NSInvalidLatitude", "NSInvalidLongitude"})
        for (const char* suffix : rangeSuffix)
            if (errorDescription == QLatin1String(stem) + QLatin1String(suffix))
                return true;
    return false;
}

bool NSPositionFormatter::getObjectValue(QVariant& object, const QString& string, QString* errorDescription) const
{
    if (string.isEmpty())
        return false;
    const uint32_t format = UnitsModel::units()->positionFormatUnits();
    if (format > 3)
        return false;
    const bool lat = isLatitude();
    const QString stem = lat ? QStringLiteral("NSInvalidLatitude") : QStringLiteral("NSInvalidLongitude");
    auto fail = [&](const char* const* suffix) {
        if (errorDescription)
            *errorDescription = stem + QLatin1String(suffix[format]);
        return false;
    };
    auto formatError = [&] { return fail(formatSuffix); };
    auto rangeError = [&] { return fail(rangeSuffix); };
    const QChar positive = lat ? u'N' : u'E';
    const QChar negative = lat ? u'S' : u'W';
    const double maxDegrees = lat ? 90.0 : 180.0;

    Scanner scan(string);
    int sign = 0;
    double degrees = 0, minutes = 0, seconds = 0;
    switch (format) {
    case 0: {
        long d = 0;
        if (!scan.scanInteger(d) || !scan.scanCharacter(degreeSeparators) || !scan.scanDecimal(minutes)
            || !scan.scanCharacter(QStringLiteral("'")))
            return formatError();
        sign = scan.scanHemisphere(positive, negative);
        degrees = double(d);
        break;
    }
    case 1: {
        // The fraction is a decimal fraction of a minute of three digits or more (thousandths as
        // the display writes them, finer as files do): ".5" is refused, not read as 500
        // thousandths, and ".5000" is half a minute, not 5000 thousandths.
        long d = 0, whole = 0;
        double fraction = 0;
        sign = scan.scanHemisphere(positive, negative);
        if (!scan.scanInteger(d) || !scan.scanCharacter(QStringLiteral(".")) || !scan.scanInteger(whole)
            || !scan.scanCharacter(QStringLiteral(".")) || !scan.scanFraction(3, fraction))
            return formatError();
        degrees = double(d);
        minutes = double(whole) + fraction;
        break;
    }
    case 2:
        if (!scan.scanDecimal(degrees))
            return formatError();
        sign = scan.scanHemisphere(positive, negative);
        break;
    case 3: {
        long d = 0, m = 0;
        if (!scan.scanInteger(d) || !scan.scanCharacter(degreeSeparators) || !scan.scanInteger(m)
            || !scan.scanCharacter(QStringLiteral("'")) || !scan.scanDecimal(seconds)
            || !scan.scanCharacter(QStringLiteral("\"")))
            return formatError();
        sign = scan.scanHemisphere(positive, negative);
        degrees = double(d);
        minutes = double(m);
        break;
    }
    }
    if (sign == 0 || !scan.atEnd())
        return formatError();
    if (!(degrees >= 0 && degrees < maxDegrees) || !(minutes >= 0 && minutes < 60) || !(seconds >= 0 && seconds < 60))
        return rangeError();

    // Minutes and seconds are 0 where the format has none.
    object = QVariant(double(sign) * (degrees + minutes / 60.0 + seconds / 3600.0));
    return true;
}

bool NSPositionFormatter::isAllowedWhileTyping(const QString& partial)
{
    return refusedWhileTyping(partial).isEmpty();
}

QString NSPositionFormatter::refusedWhileTyping(const QString& partial)
{
    const QString* allowed = keysOfFormat();
    QString refused;
    if (!allowed)
        return refused;
    for (QChar c : partial)
        if (!allowed->contains(c) && !refused.contains(c))
            refused += c;
    return refused;
}

bool NSPositionFormatter::isPartialStringValid(const QString& partial, QString*, QString*) const
{
    if (isAllowedWhileTyping(partial))
        return true;
    beep();
    return false;
}

QValidator* NSPositionFormatter::makeValidator(QObject* parent, std::function<void()> beep)
{
    if (!beep)
        return new PositionValidator(parent, {});
    return new PositionValidator(parent, [beep = std::move(beep)](const QString&) { beep(); });
}

QValidator* NSPositionFormatter::makeValidator(QObject* parent, std::function<void(const QString&)> refused)
{
    return new PositionValidator(parent, std::move(refused));
}

void NSPositionFormatter::beep() const
{
    QApplication::beep();
}

} // namespace marlix

#include "navdata/formats/CSVReader.h"

#include "navdata/formats/GPXReader.h"

#include <algorithm>
#include <cmath>

namespace marlix {

namespace {

char16_t unit(QChar c) { return c.unicode(); }
char16_t unit(char c) { return static_cast<unsigned char>(c); }

// A line of `text`, whose lines end with `lineEnd` (LF, or CR in a file without LF), ends at
// `at`: the text's end, the line end, or a CR before an LF or the end (a CR LF file).
template <typename View>
bool lineEndsAt(View text, qsizetype at, char16_t lineEnd)
{
    const qsizetype n = text.size();
    if (at >= n)
        return true;
    const char16_t c = unit(text[at]);
    return c == lineEnd || (lineEnd == u'\n' && c == u'\r' && (at + 1 == n || unit(text[at + 1]) == u'\n'));
}

// The closing quote of a field that starts with the quote at `at`: the first quote that is not
// doubled, when the line's end follows it, or a "," unless the field is to take the rest of the
// line. -1 when the field is not in quoted form: it then stands as it is, as files written before
// quoting held it. The search stops at the first quote not doubled, so reading a file looks at
// each character a bounded number of times whatever its quotes.
template <typename View>
qsizetype closingQuote(View text, qsizetype at, bool restOfLine, char16_t lineEnd)
{
    const qsizetype n = text.size();
    for (qsizetype i = at + 1; i < n; ++i) {
        if (unit(text[i]) != u'"')
            continue;
        if (i + 1 < n && unit(text[i + 1]) == u'"') {
            ++i;
            continue;
        }
        if (lineEndsAt(text, i + 1, lineEnd) || (!restOfLine && unit(text[i + 1]) == u','))
            return i;
        return -1;
    }
    return -1;
}

// The text between the quote at `at` and its closing quote `close`, its quotes undoubled; line
// breaks stay as they stand.
QString quotedText(QStringView text, qsizetype at, qsizetype close)
{
    QString out;
    out.reserve(close - at);
    for (qsizetype i = at + 1; i < close; ++i) {
        out += text[i];
        if (text[i] == u'"')
            ++i; // its double
    }
    return out;
}

// The waypoint or route record at `at` of `text`: where it ends (at its line end, or the text's
// end), and its fields in `out` unless it is null (the record is only to be found).
qsizetype waypointRecord(QStringView text, qsizetype at, char16_t lineEnd, CSVWaypointLine* out)
{
    const qsizetype n = text.size();
    const auto ends = [&](qsizetype i) { return lineEndsAt(text, i, lineEnd); };
    const auto skipCommas = [&] {
        while (!ends(at) && text[at] == u',')
            ++at;
    };
    int fields = 0;
    while (fields < 3 && !ends(at)) {
        skipCommas();
        if (ends(at))
            break;
        if (text[at] == u'"') {
            if (const qsizetype close = closingQuote(text, at, false, lineEnd); close >= 0) {
                // An empty quoted field is an empty field: skipped.
                if (close > at + 1) {
                    ++fields;
                    if (out)
                        out->fields << quotedText(text, at, close);
                }
                at = close + 1;
                continue;
            }
        }
        qsizetype e = at;
        while (!ends(e) && text[e] != u',')
            ++e;
        ++fields;
        if (out)
            out->fields << text.sliced(at, e - at).toString();
        at = e;
    }
    if (fields == 3) {
        skipCommas();
        const qsizetype close = !ends(at) && text[at] == u'"' ? closingQuote(text, at, true, lineEnd) : -1;
        if (close >= 0) {
            if (out)
                out->description = quotedText(text, at, close);
            at = close + 1;
        } else {
            qsizetype e = at;
            while (!ends(e))
                ++e;
            if (out)
                out->description = text.sliced(at, e - at).toString();
            at = e;
        }
    }
    while (at < n && unit(text[at]) != lineEnd)
        ++at;
    return at;
}

bool isSpaceByte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

} // namespace

QStringList CSVReader::records(const QString& text, std::vector<qsizetype>* firstLines)
{
    const char16_t lineEnd = text.contains(u'\n') ? u'\n' : u'\r';
    const QStringView view(text);
    QStringList out;
    qsizetype at = 0;
    qsizetype line = 1;
    for (;;) {
        const qsizetype end = waypointRecord(view, at, lineEnd, nullptr);
        QString record = text.mid(at, end - at);
        if (lineEnd == u'\n' && record.endsWith(u'\r'))
            record.chop(1);
        if (firstLines)
            firstLines->push_back(line);
        line += record.count(QChar(lineEnd)); // those a quoted field holds
        out << record;
        if (end >= text.size())
            break;
        at = end + 1;
        ++line;
    }
    return out;
}

QString CSVReader::quote(const QString& field)
{
    const bool quoted = field.contains(u',') || field.contains(u'"') || field.contains(u'\n') || field.contains(u'\r') ||
        (!field.isEmpty() && (field.front().isSpace() || field.back().isSpace()));
    if (!quoted)
        return field;
    QString out = field;
    out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

std::optional<QString> CSVReader::unquote(QStringView line, qsizetype at, qsizetype* end, bool restOfLine)
{
    if (at >= line.size() || line[at] != u'"')
        return std::nullopt;
    const qsizetype close = closingQuote(line, at, restOfLine, u'\n');
    if (close < 0)
        return std::nullopt;
    *end = close + 1;
    return quotedText(line, at, close);
}

CSVWaypointLine CSVReader::waypointLine(const QString& line)
{
    CSVWaypointLine out;
    waypointRecord(line, 0, u'\n', &out);
    return out;
}

qsizetype CSVReader::trackRecordEnd(QByteArrayView bytes, qsizetype from)
{
    const QByteArrayView ahead = bytes.sliced(from, std::min(kTrackPieceBytes, bytes.size() - from));
    const qsizetype lineFeed = ahead.indexOf('\n');
    const qsizetype lineEnd = from + (lineFeed < 0 ? ahead.size() : lineFeed + 1);
    // Where trackLine finds the description: after ten fields, each up to a ",".
    qsizetype e = lineEnd;
    while (e > from && (bytes[e - 1] == '\n' || bytes[e - 1] == '\r'))
        --e;
    qsizetype at = from;
    const auto skipSpace = [&] {
        while (at < e && isSpaceByte(bytes[at]))
            ++at;
    };
    for (int field = 0; field < 10; ++field) {
        skipSpace();
        const qsizetype comma = bytes.sliced(at, e - at).indexOf(',');
        if (comma < 0)
            return lineEnd;
        at += comma + 1;
    }
    skipSpace();
    if (at >= e || bytes[at] != '"')
        return lineEnd;
    const qsizetype close = closingQuote(bytes, at, true, u'\n');
    if (close < e)
        return lineEnd; // closed on its line, or not in quoted form
    qsizetype next = close + 1;
    if (next < bytes.size() && bytes[next] == '\r')
        ++next;
    if (next < bytes.size() && bytes[next] == '\n')
        ++next;
    return next;
}

QDateTime CSVReader::trackDate(const QString& text) { return GPXReader::parseTime(text); }

std::optional<CSVTrackLine> CSVReader::trackLine(const QString& raw, TrackSkip* why)
{
    const auto skip = [why](TrackSkip reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (why)
        *why = TrackSkip::none;
    QString line = raw;
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    if (line.size() < 3)
        return skip(TrackSkip::blank);
    CSVTrackLine out;
    qsizetype at = 0;
    const qsizetype n = line.size();
    const auto field = [&]() {
        while (at < n && line[at].isSpace())
            ++at;
        qsizetype end = line.indexOf(u',', at);
        if (end < 0)
            end = n;
        QString f = line.mid(at, end - at);
        at = end < n ? end + 1 : n; // one separator
        return f;
    };
    const auto number = [](const QString& f, float missing) {
        bool ok = false;
        const float v = f.trimmed().toFloat(&ok);
        return ok && std::isfinite(v) ? v : missing;
    };
    const QString date = field();
    const QString latitude = field();
    const QString longitude = field();
    const float lat = number(latitude, -10000.0f);
    const float lon = number(longitude, -10000.0f);
    if (!date.trimmed().isEmpty()) {
        out.dateGiven = true;
        out.date = trackDate(date);
        if (!out.date.isValid())
            return skip(lat == -10000.0f && lon == -10000.0f ? TrackSkip::header : TrackSkip::noDate);
    }
    out.position = QPointF(lon, lat);
    for (float& v : out.values)
        v = number(field(), -1000.0f);
    while (at < n && line[at].isSpace())
        ++at;
    qsizetype end = 0;
    out.description = unquote(line, at, &end, true).value_or(line.mid(at));
    return out;
}

} // namespace marlix

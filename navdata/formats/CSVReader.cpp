#include "navdata/formats/CSVReader.h"

#include "navdata/formats/GPXReader.h"

#include <cmath>

namespace marlix {

QStringList CSVReader::lines(const QString& text)
{
    QStringList pieces = text.split(u'\n');
    if (pieces.size() < 2)
        pieces = text.split(u'\r');
    for (QString& p : pieces)
        if (p.endsWith(u'\r'))
            p.chop(1);
    return pieces;
}

QString CSVReader::quote(const QString& field)
{
    if (!field.contains(u'"'))
        return field;
    QString out = field;
    out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

std::optional<QString> CSVReader::unquote(QStringView line, qsizetype at, qsizetype* end, bool restOfLine)
{
    const qsizetype n = line.size();
    if (at >= n || line[at] != u'"')
        return std::nullopt;
    QString text;
    for (qsizetype i = at + 1; i < n; ++i) {
        if (line[i] != u'"') {
            text += line[i];
            continue;
        }
        if (i + 1 < n && line[i + 1] == u'"') {
            text += u'"';
            ++i;
            continue;
        }
        // The closing quote: the field is quoted only when it ends here.
        if (i + 1 == n || (!restOfLine && line[i + 1] == u',')) {
            *end = i + 1;
            return text;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

CSVWaypointLine CSVReader::waypointLine(const QString& line)
{
    CSVWaypointLine out;
    qsizetype at = 0;
    const qsizetype n = line.size();
    while (out.fields.size() < 3 && at < n) {
        while (at < n && line[at] == u',')
            ++at;
        if (at >= n)
            break;
        qsizetype end = 0;
        if (std::optional<QString> field = unquote(line, at, &end)) {
            out.fields << *field;
        } else {
            end = line.indexOf(u',', at);
            if (end < 0)
                end = n;
            out.fields << line.mid(at, end - at);
        }
        at = end;
    }
    if (out.fields.size() == 3) {
        while (at < n && line[at] == u',')
            ++at;
        qsizetype end = 0;
        out.description = unquote(line, at, &end, true).value_or(line.mid(at));
    }
    return out;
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

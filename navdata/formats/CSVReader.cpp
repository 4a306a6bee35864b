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
        qsizetype end = line.indexOf(u',', at);
        if (end < 0)
            end = n;
        out.fields << line.mid(at, end - at);
        at = end;
    }
    if (out.fields.size() == 3) {
        while (at < n && line[at] == u',')
            ++at;
        out.description = line.mid(at);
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
    out.description = line.mid(at);
    return out;
}

} // namespace marlix

// Feeds arbitrary bytes to the CSV record splitting and field readers of the waypoint, route and
// track files and checks their promises: no crash; a waypoint record gives at most three fields,
// none of them empty, and a description only after three; the track records follow one another,
// each at least a byte and at most to the end; a track line's values are finite; a track
// description keeps no CR or LF at its end.

#include "FuzzCheck.h"

#include "navdata/formats/CSVReader.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>

using marlix::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    for (const QString& line : marlix::CSVReader::records(text)) {
        const marlix::CSVWaypointLine w = marlix::CSVReader::waypointLine(line);
        check(w.fields.size() <= 3);
        for (const QString& f : w.fields)
            check(!f.isEmpty());
        check(w.fields.size() == 3 || w.description.isEmpty());
    }
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype end = marlix::CSVReader::trackRecordEnd(bytes, at);
        check(end > at && end <= bytes.size());
        const QString line = QString::fromUtf8(bytes.sliced(at, end - at));
        at = end;
        if (const auto t = marlix::CSVReader::trackLine(line)) {
            check(std::isfinite(t->position.x()) && std::isfinite(t->position.y()));
            for (float v : t->values)
                check(std::isfinite(v));
            check(!t->dateGiven || t->date.isValid());
            check(!t->description.endsWith(u'\r') && !t->description.endsWith(u'\n'));
        }
    }
    return 0;
}

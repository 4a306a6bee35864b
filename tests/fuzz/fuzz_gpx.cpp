// Feeds arbitrary bytes to the GPX reader and checks its promises: no crash or hang; every
// point it reports with a position has finite coordinates within range; a time it reports is
// valid; a course and speed are finite or -1000.

#include "FuzzCheck.h"

#include "navdata/formats/GPXReader.h"

#include <QBuffer>
#include <QByteArray>

#include <cmath>
#include <cstdint>

using marlix::fuzz::check;

namespace {

void checkPosition(bool has, const QPointF& p)
{
    if (has)
        marlix::fuzz::checkPosition(p.y(), p.x());
}

struct Sink : marlix::GPXReader::Sink {
    int routes = 0;
    void waypoint(const marlix::GPXPoint& p) override { checkPosition(p.hasPosition, p.position); }
    void routeStart() override { ++routes; }
    void routePoint(const marlix::GPXPoint& p) override
    {
        check(routes > 0);
        checkPosition(p.hasPosition, p.position);
    }
    void routeEnd(const QString&) override { check(routes > 0); }
    void segmentStart() override {}
    void trackPoint(const marlix::GPXTrackPoint& p) override
    {
        checkPosition(p.hasPosition, p.position);
        check(std::isfinite(p.cog) && std::isfinite(p.sog));
        check(!p.time.isValid() || p.time.timeSpec() == Qt::UTC);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Sink sink;
    QString error;
    const bool ok = marlix::GPXReader::read(buffer, sink, &error);
    check(ok || !error.isEmpty());
    marlix::GPXReader::parseTime(QString::fromUtf8(bytes.left(64)));
    return 0;
}

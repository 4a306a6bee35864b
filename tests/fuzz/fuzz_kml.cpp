// Feeds arbitrary bytes to the KML reader, and bytes that begin like a ZIP archive first through
// the KMZ entry read (libzip, CRC checked, size cap), and checks the promises: no crash or hang;
// an entry read is never larger than the cap; every position reported is finite and in range;
// a route point or route end comes only after a point placemark was taken; what is not read is
// named at a line.

#include "FuzzCheck.h"

#include "navdata/formats/KMLReader.h"
#include "platform/Archive.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cmath>
#include <cstdint>

using marlix::fuzz::check;

namespace {

constexpr quint64 kCap = 1 << 20;

void checkPosition(const QPointF& p)
{
    marlix::fuzz::checkPosition(p.y(), p.x());
}

struct Sink : marlix::KMLReader::Sink {
    int taken = 0;
    bool placemark(const marlix::KMLPlacemark& p) override
    {
        if (!p.hasPosition)
            return false;
        checkPosition(p.position);
        ++taken;
        return true;
    }
    void routePoint(const QPointF& p) override
    {
        check(taken > 0);
        checkPosition(p);
    }
    void routeEnd(const QString&) override { check(taken > 0); }
    void trackPoint(const QPointF& p, const float rgba[4], const QDateTime&) override
    {
        checkPosition(p);
        for (int i = 0; i < 4; ++i)
            check(rgba[i] >= 0.0f && rgba[i] <= 1.0f);
    }
    // What was not read is named at a line of the document.
    void notRead(const QString& element, qint64 line) override { check(!element.isEmpty() && line > 0); }
    void withoutPosition(const marlix::KMLPlacemark& p) override { check(!p.hasPosition && p.coordinatesLine > 0); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.startsWith("PK")) {
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/fuzz-kmz-XXXXXX.kmz"));
        check(file.open());
        file.write(bytes);
        file.flush();
        QByteArray document;
        QString error;
        if (!marlix::Archive::readEntry(file.fileName(), QStringLiteral("doc.kml"), kCap, &document, &error))
            return 0;
        check(quint64(document.size()) <= kCap);
        bytes = document;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Sink sink;
    QString error;
    marlix::KMLReader::read(buffer, sink, &error);
    return 0;
}

// nmea-replay LOG: plays a recorded NMEA log through the GPS input exactly as the program does
// with a recorded file (the reader's turns, the sentence table, the handlers), without a
// window, and prints one line per accepted fix as the own-ship state holds it afterwards:
//   UTC time of day, latitude, longitude, raw course, damped course, speed (knots)
// with -1000 for a missing course or speed. tools/fixes-vs-gpsd compares this with gpsd.
// Blank lines are skipped (a recorded file would stop playing at the first one).

#include "navinput/GPSController.h"
#include "navinput/GPSReader.h"
#include "platform/Format.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <stop_token>
#include <string>
#include <vector>

using namespace marlix;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: nmea-replay LOG\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "nmea-replay: cannot read %s: %s\n", argv[1], qPrintable(file.errorString()));
        return 2;
    }
    std::vector<std::string> lines;
    for (QByteArray line : file.readAll().split('\n')) {
        while (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines.push_back(line.toStdString());
    }

    GPSController gps;
    bool fixed = false;
    GPSLinks links;
    links.chartPlotPosition = [&fixed](QPointF) { fixed = true; };
    links.beep = [] {};
    gps.setLinks(std::move(links));

    GPSReader::Pacing pacing;
    pacing.startDelay = pacing.idle = pacing.simulated = pacing.fileLine = pacing.receiverSettle
        = std::chrono::milliseconds(0);
    gps.reader().setPacing(pacing);
    gps.reader().playLines(std::move(lines));

    std::stop_source stop;
    while (gps.reader().nmeaFile()) {
        gps.reader().turn(stop.get_token());
        if (!fixed)
            continue;
        fixed = false;
        const QPointF p = gps.positionOnGPS();
        std::printf("%s", format("%s %.6f %.6f %.2f %.2f %.3f\n", gps.utcTime().c_str(), p.y(), p.x(),
                                 static_cast<double>(gps.rawCog()), static_cast<double>(gps.cog()),
                                 static_cast<double>(gps.sog()))
                              .c_str());
    }
    return 0;
}

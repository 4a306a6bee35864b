// nmea-replay LOG: plays a recorded NMEA log through the GPS input exactly as the program does
// with a recorded file (the reader's turns, the sentence table, the handlers), without a
// window, and prints one line per accepted fix as the own-ship state holds it afterwards:
//   UTC time of day, latitude, longitude, raw course, damped course, speed (knots)
// with -1000 for a missing course or speed. tools/fixes-vs-gpsd compares this with gpsd.
// Blank lines are skipped (a recorded file would stop playing at the first one).
//
// nmea-replay --tcp HOST:PORT / --udp PORT: the same handlers fed as the program feeds them from
// its TCP/IP client (TCPConnectionModel, then GPSController::setRawSentenceFromTCPIP), with the
// same output. TCP ends when the peer closes; UDP after a quiet second once a datagram came
// (it says "nmea-replay: listening on UDP port N" on stderr when it is ready to receive).

#include "navinput/GPSController.h"
#include "navinput/GPSReader.h"
#include "navinput/TCPConnectionModel.h"
#include "platform/Format.h"
#include "tools/ToolHelp.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <stop_token>
#include <string>
#include <vector>

using namespace marlix;

namespace {

void printFix(const GPSController& gps)
{
    const QPointF p = gps.positionOnGPS();
    std::printf("%s", format("%s %.6f %.6f %.2f %.2f %.3f\n", gps.utcTime().c_str(), p.y(), p.x(),
                             static_cast<double>(gps.rawCog()), static_cast<double>(gps.cog()),
                             static_cast<double>(gps.sog()))
                          .c_str());
}

// The client side of the TCP/IP window, without the window.
class NetworkReplay : public TCPConnectionDelegate {
public:
    explicit NetworkReplay(bool udp) : udp_(udp)
    {
        GPSLinks links;
        links.chartPlotPosition = [this](QPointF) { fixed_ = true; };
        links.beep = [] {};
        gps_.setLinks(std::move(links));
        quiet_.setSingleShot(true);
        quiet_.setInterval(1000);
        QObject::connect(&quiet_, &QTimer::timeout, [this] { finish(0); });
    }

    int result() const { return result_; }

    void readNMEASentence(std::string_view line) override
    {
        if (udp_)
            quiet_.start();
        fixed_ = false;
        gps_.setRawSentenceFromTCPIP(line);
        if (fixed_)
            printFix(gps_);
    }
    void clientSocketDisconnected() override { finish(0); }
    void clientSocketTimedOut() override
    {
        std::fprintf(stderr, "nmea-replay: nothing came in time\n");
        finish(1);
    }

private:
    void finish(int result)
    {
        result_ = result;
        QCoreApplication::exit(result);
    }

    bool udp_;
    GPSController gps_;
    bool fixed_ = false;
    QTimer quiet_;
    int result_ = 0;
};

int replayNetwork(const QString& mode, const QString& where)
{
    const bool udp = mode == QLatin1String("--udp");
    TCPConnectionModel model;
    NetworkReplay replay(udp);
    bool made = false;
    if (udp) {
        made = model.createClientUDPConnection(&replay, where);
    } else {
        const qsizetype colon = where.lastIndexOf(QLatin1Char(':'));
        made = colon > 0 && model.createClientConnection(&replay, where.left(colon), where.mid(colon + 1));
    }
    if (!made) {
        std::fprintf(stderr, "nmea-replay: cannot open %s %s\n", qPrintable(mode), qPrintable(where));
        return 2;
    }
    if (udp)
        std::fprintf(stderr, "nmea-replay: listening on UDP port %s\n", qPrintable(where.trimmed()));
    const int result = QCoreApplication::exec();
    model.closeClientConnection(false);
    std::fflush(stdout);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    static const char usage[] = "usage: nmea-replay LOG | --tcp HOST:PORT | --udp PORT";
    if (marlix::tools::helpAsked(argc, argv, usage))
        return 0;
    const bool network = argc == 3 && (std::strcmp(argv[1], "--tcp") == 0 || std::strcmp(argv[1], "--udp") == 0);
    if (argc != 2 && !network) {
        std::fprintf(stderr, "%s\n", usage);
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (network)
        return replayNetwork(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));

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
        printFix(gps);
    }
    return 0;
}

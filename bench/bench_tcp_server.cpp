// What the TCP server costs the GPS road: a recorded log through the GPS input (reader turns,
// the server's broadcast, the sentence table and handlers, all on this thread as nmea-replay
// does) with the server listening and ten loopback clients reading, against the same with the
// server listening and no client, in one run. The line after the table is the server's share
// of the rate against its goal (under 10 %).

#include "BenchRatio.h"
#include "navinput/GPSController.h"
#include "navinput/GPSReader.h"
#include "navinput/TCPConnectionModel.h"
#include "platform/MainQueue.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

#include <benchmark/benchmark.h>

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

using namespace marlix;

namespace {

std::vector<std::string> logLines()
{
    // The shared test data beside the checkout, or beside the folder of work trees.
    QFile file(QStringLiteral(MARLIX_SHARED_TESTDATA "/nmea/signalk/plaka.log"));
    if (!file.exists())
        file.setFileName(QStringLiteral(MARLIX_SOURCE_DIR "/../../shared/testdata/nmea/signalk/plaka.log"));
    std::vector<std::string> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (QByteArray line : file.read(512 * 1024).split('\n')) {
        while (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines.push_back(line.toStdString());
    }
    lines.pop_back(); // cut short by the read
    return lines;
}

void BM_GPSRoadWithServer(benchmark::State& state)
{
    static const std::vector<std::string> lines = logLines();
    if (lines.empty()) {
        state.SkipWithError("plaka.log is not there");
        return;
    }
    TCPConnectionModel model;
    TCPConnectionDelegate delegate;
    // A port the system hands out (the server, like the user's port field, takes no "0"): one
    // taken by another program between the probe and the listen is replaced by a fresh one.
    bool listening = false;
    for (int attempt = 0; attempt < 20 && !listening; ++attempt) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::AnyIPv4, 0)) {
            const QString port = QString::number(probe.serverPort());
            probe.close();
            listening = model.createServerConnection(&delegate, port);
        }
    }
    if (!listening) {
        state.SkipWithError("no free port to listen on");
        return;
    }
    const QString target = QStringLiteral("TCP:127.0.0.1:%1").arg(model.serverPort());
    // The clients are other programs, as on a boat: socat writing to /dev/null.
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty()) {
        state.SkipWithError("socat is missing");
        return;
    }
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int i = 0; i < state.range(0); ++i) {
        clients.push_back(std::make_unique<QProcess>());
        clients.back()->start(socat, { QStringLiteral("-u"), target,
                                       QStringLiteral("OPEN:/dev/null") });
    }
    while (model.clientsConnected() < unsigned(state.range(0)))
        QCoreApplication::processEvents();

    GPSController gps;
    GPSLinks links;
    links.serverSendsGPS = [&model] { return model.serverConnected() && model.serverTransmitGPS(); };
    links.serverLimitToProcessed = [&model] { return model.serverLimitToProcessed(); };
    links.serverWrite = [&model](std::string_view line) { model.writeNMEASentence(line); };
    links.beep = [] {};
    gps.setLinks(std::move(links));
    GPSReader::Pacing pacing;
    pacing.startDelay = pacing.idle = pacing.simulated = pacing.fileLine = pacing.receiverSettle
        = std::chrono::milliseconds(0);
    gps.reader().setPacing(pacing);

    std::stop_source stop;
    for (auto _ : state) {
        gps.reader().playLines(lines);
        std::size_t turn = 0;
        while (gps.reader().nmeaFile()) {
            gps.reader().turn(stop.get_token());
            // The main loop's share: the hand-off and the sockets.
            if (++turn % 32 == 0) {
                MainQueue::drain();
                QCoreApplication::processEvents();
            }
        }
        MainQueue::drain();
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(lines.size()));
    state.counters["clients"] = double(model.clientsConnected());
    model.closeServerConnection();
    for (auto& client : clients)
        client->waitForFinished();
}
BENCHMARK(BM_GPSRoadWithServer)->Arg(10)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int result = bench::runWithRatio(argc, argv, "BM_GPSRoadWithServer/10", "BM_GPSRoadWithServer/0",
        "TCP server", "ten clients / none", "goal under 1.10", "a run was skipped");
    return result;
}

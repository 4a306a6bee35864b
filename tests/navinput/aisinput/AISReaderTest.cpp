// The AIS input against gpsdecode (gpsd-clients): recorded AIS logs played by socat into a
// pseudo-terminal as the AIS port, and the same logs as copies of the GPS input's lines, alone
// and with the instruments sharing the GPS port. The table must hold the MMSIs of the message
// types it keeps (1-3, 5, 18, 24) that gpsdecode prints, each at its last reported position.

#include "AISInputTestSupport.h"

#include "navinput/InstrumentsController.h"
#include "navinput/InstrumentsSettingsController.h"
#include "support/Pty.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>

using namespace marlix;
using namespace marlix::test;

namespace {

const char* const kLogs[] = { "nmea/signalk/nais400-merrimac.log", "nmea/gpsd/sample.aivdm" };

bool missing(const char* tool)
{
    if (!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
        return false;
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        ADD_FAILURE() << tool << " is missing";
    return true;
}

// The log without its comment lines: gpsdecode skips them, where our inputs, which cut a line
// to its start character, would read the sentences that gpsd's sample comments out.
QByteArray readLog(const char* name)
{
    QFile file(sharedDataPath(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    QByteArray out;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.startsWith('#'))
            out += line + '\n';
    return out;
}

std::vector<std::string> linesOf(const QByteArray& log)
{
    std::vector<std::string> lines;
    for (const QByteArray& line : log.split('\n'))
        if (!line.trimmed().isEmpty())
            lines.push_back(line.toStdString() + "\n");
    return lines;
}

// MMSI to its last valid position (none: the MMSI is known without one), as gpsdecode -j says.
using Expected = std::map<std::int32_t, std::optional<QPointF>>;

Expected fromGpsdecode(const QByteArray& log)
{
    QProcess p;
    // Type 24 parts as they come: the table keeps each part, matched or not.
    p.start(QStringLiteral("gpsdecode"), { QStringLiteral("-j"), QStringLiteral("-s") });
    EXPECT_TRUE(p.waitForStarted());
    p.write(log);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    Expected out;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value("class").toString() != "AIS")
            continue;
        const int type = o.value("type").toInt();
        if (!(type == 1 || type == 2 || type == 3 || type == 5 || type == 18 || type == 24))
            continue;
        const auto mmsi = static_cast<std::int32_t>(o.value("mmsi").toInteger());
        std::optional<QPointF>& position = out[mmsi];
        if (type == 5 || type == 24)
            continue;
        const double lon = o.value("lon").toDouble(181.0);
        const double lat = o.value("lat").toDouble(91.0);
        if (lon >= -180.0 && lon <= 180.0 && lat >= -90.0 && lat <= 90.0)
            position = QPointF(lon, lat);
    }
    return out;
}

// The table's AIS vessels against gpsdecode: the same MMSIs, each at the same last position.
// (The GPS target that RMC fixes on the AIS port make is not gpsdecode's to know.)
std::string differences(const Expected& expected)
{
    std::string out;
    std::map<std::int32_t, const AISPosition*> table;
    for (const AISPosition* p : AISModel::ais()->positionEnumerator())
        if (p->mmsi() >= 0)
            table[p->mmsi()] = p;
    for (const auto& [mmsi, position] : expected) {
        const auto found = table.find(mmsi);
        if (found == table.end()) {
            out += "missing " + std::to_string(mmsi) + "\n";
            continue;
        }
        const AISPosition* p = found->second;
        if (position.has_value() != p->hasPosition()
            || (position && (std::abs(position->x() - p->longitude()) > 1e-4 || std::abs(position->y() - p->latitude()) > 1e-4)))
            out += "position of " + std::to_string(mmsi) + ": " + std::to_string(p->longitude()) + ","
                + std::to_string(p->latitude()) + "\n";
        table.erase(found);
    }
    for (const auto& [mmsi, p] : table)
        out += "extra " + std::to_string(mmsi) + "\n";
    return out;
}

TEST(AISReader, RecordedLogsOnTheAISPort)
{
    if (missing("gpsdecode") || missing("socat"))
        GTEST_SKIP() << "gpsdecode or socat missing";
    for (const char* name : kLogs) {
        SCOPED_TRACE(name);
        const QByteArray log = readLog(name);
        const Expected expected = fromGpsdecode(log);
        ASSERT_GT(expected.size(), 5u);
        const std::size_t lines = linesOf(log).size();

        LogDevice device(QStringLiteral("marlix-ais-replay"));
        ASSERT_FALSE(device.path().isEmpty());
        std::atomic<std::size_t> read { 0 }; // outlives the rig, whose reader counts into it
        AISRig rig;
        AISLinks links = rig.controller.links();
        links.serverTransmitAIS = [] { return true; };
        links.serverWrite = [&read](std::string_view line) {
            if (line.find_first_not_of(" \t\r\n") != std::string_view::npos)
                ++read;
        };
        rig.controller.setLinks(std::move(links));
        rig.settings.fillLists({ device.path() });
        rig.settings.portComboBox()->setCurrentIndex(0);
        rig.settings.rateComboBox()->setCurrentIndex(3);
        ASSERT_TRUE(rig.settings.getAISSettingsSelection());
        rig.controller.reader().setPacing(fastAISPacing());
        rig.controller.startReader();
        rig.controller.setThreadCommand(AISReader::kOpen);
        ASSERT_TRUE(spinUntil([&] { return rig.controller.hasConnection(); }));
        device.send(log);
        ASSERT_TRUE(spinUntilReached([&] { return read.load(); }, lines));
        // The last line read is handled once the main thread serves the reader.
        EXPECT_TRUE(spinUntil([&] { return differences(expected).empty(); })) << differences(expected);
        // The log's RMC fixes are the GPS target on the AIS port.
        EXPECT_EQ(rig.target(AISPosition::kGpsMMSI) != nullptr, log.contains("RMC,"));

        rig.controller.closeConnection();
        EXPECT_TRUE(spinUntil([] { return AISModel::ais()->count() == 0; }));
        EXPECT_FALSE(rig.controller.hasConnection());
    }
}

TEST(AISReader, RecordedLogsAsGPSCopies)
{
    if (missing("gpsdecode"))
        GTEST_SKIP() << "gpsdecode missing";
    for (const char* name : kLogs) {
        SCOPED_TRACE(name);
        const QByteArray log = readLog(name);
        const Expected expected = fromGpsdecode(log);
        AISRig rig;
        rig.takeFromGPS();
        for (const std::string& line : linesOf(log))
            rig.controller.setRawSentenceFromGPS(line);
        EXPECT_EQ(differences(expected), "");
    }
}

// The instruments share the GPS port and both AIS boxes are on: the instruments hand on their
// copy of every GPS line, yet each line is handled once.
TEST(AISReader, SharedInstrumentsHandEachLineOnce)
{
    if (missing("gpsdecode"))
        GTEST_SKIP() << "gpsdecode missing";
    const QByteArray log = readLog(kLogs[0]);
    const Expected expected = fromGpsdecode(log);
    const std::vector<std::string> lines = linesOf(log);
    AISRig rig;
    rig.takeFromGPS();
    rig.settings.useInstrumentsPortButton()->setChecked(true);
    InstrumentsSettingsController instrumentsSettings;
    InstrumentsController instruments;
    instruments.setInstrumentsSettingsController(&instrumentsSettings);
    instrumentsSettings.useGPSPortButton()->setChecked(true);
    InstrumentsLinks links;
    links.aisRawSentence = [&rig](std::string_view raw, bool fromGPS) {
        rig.controller.setRawSentenceFromInstruments(raw, fromGPS);
    };
    instruments.setLinks(std::move(links));

    AISMonitorController* monitor = rig.controller.aisMonitorController();
    monitor->onAISMonitorStart();
    ASSERT_LT(lines.size(), std::size_t(AISMonitorController::kMaximumLines));
    // The GPS input's road: the AIS copy, then the instruments' raw copy.
    for (const std::string& line : lines) {
        rig.controller.setRawSentenceFromGPS(line);
        instruments.takeRawCopyFromGPS(line);
    }
    EXPECT_EQ(differences(expected), "");
    // Every line but the log's RMC fixes (never taken from the GPS input) is handled once.
    const auto rmc = std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("RMC,") != std::string::npos; });
    EXPECT_GT(rmc, 0);
    EXPECT_EQ(monitor->monitorTextView()->toPlainText().count(QLatin1Char('\n')), qsizetype(lines.size()) - rmc);
}

} // namespace

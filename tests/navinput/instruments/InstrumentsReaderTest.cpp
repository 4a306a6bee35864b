// The instruments reader on a serial device: a receiver log played by socat into a
// pseudo-terminal as the instruments' own port, the same log as copies of the GPS input's
// lines, and the GPS repeat written through the instruments' port to a device that only listens.

#include "InstrumentsTestSupport.h"

#include "../gps/GPSTestSupport.h"
#include "support/Pty.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QWidget>
#include <QStandardPaths>

#include <atomic>

using namespace marlix;
using namespace marlix::test;

namespace {

// The log, then a proprietary line of our own: the readers hand every line's copy on before
// they queue its handler, and drop a proprietary line after its copy, so once the mark's copy
// arrived every handler of the log is in the main queue.
QByteArray zeusLog()
{
    QFile file(dataPath(QStringLiteral("nmea/bundg_zeus_9.log")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray log = file.readAll();
    if (!log.endsWith('\n'))
        log += "\r\n";
    return log + QByteArray::fromStdString(NMEA::withChecksum("$PMRLX,END"));
}

std::size_t nonEmptyLines(const QByteArray& log)
{
    std::size_t n = 0;
    for (const QByteArray& line : log.split('\n'))
        if (!line.trimmed().isEmpty())
            ++n;
    return n;
}

void requireSocatUnderCI()
{
    if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty()
        && qEnvironmentVariable("CI") == QLatin1String("true"))
        FAIL() << "socat is missing";
}

// The log's last readings by the handlers' rules, true headings: HDG 233.4 with 1.3 E (after
// the last VHW, so undamped), DPT (6.0 + 0.4) m after the last DBT, MTW always empty, VHW 6.2
// knots; the wind of the last MWV of the chosen reference.
void expectZeusEnd(const InstrumentsController& ic, bool apparent)
{
    EXPECT_NEAR(ic.lastHeading(), 234.7f, 0.01f);
    EXPECT_NEAR(ic.lastDepth(), 6.4f * 3.28084f, 0.01f);
    EXPECT_EQ(ic.lastTemperature(), InstrumentsController::kMissing);
    EXPECT_NEAR(ic.lastSpeed(), 6.2f, 0.001f);
    EXPECT_NEAR(ic.lastWindAngle(), apparent ? 70.5f : 99.6f, 0.001f);
    EXPECT_NEAR(ic.lastWindSpeed(), apparent ? 11.1f : 10.4f, 0.001f);
}

} // namespace

TEST(InstrumentsReader, RecordedLogOnTheirOwnPort)
{
    requireSocatUnderCI();
    const QByteArray log = zeusLog();
    LogDevice device(QStringLiteral("marlix-instruments-replay"));
    ASSERT_FALSE(device.path().isEmpty());

    std::atomic<std::size_t> lines { 0 }; // outlives the rig, whose reader counts into it
    InstrumentsRig rig;
    InstrumentsLinks links = rig.controller.links();
    links.aisRawSentence = [&](std::string_view, bool fromGPS) {
        EXPECT_FALSE(fromGPS);
        ++lines;
    };
    rig.controller.setLinks(std::move(links));
    rig.settings.fillLists({ device.path() });
    rig.settings.portComboBox()->setCurrentIndex(0);
    rig.settings.rateComboBox()->setCurrentIndex(0);
    ASSERT_TRUE(rig.settings.getInstrumentsSettingsSelection());
    rig.controller.reader().setPacing(fastInstrumentsPacing());
    rig.controller.instrumentsMonitorController()->onInstrumentsMonitorStart();
    rig.controller.startReader();
    rig.controller.onInstrumentsConnect();
    ASSERT_TRUE(spinUntil([&] { return rig.controller.hasConnection(); }));
    EXPECT_TRUE(spinUntil([&] {
        return rig.controller.instrumentsMonitorController()->monitorTextView()->toPlainText().contains(
            QStringLiteral("#### Open ") + device.path() + QStringLiteral(" at 4800"));
    }));

    device.send(log);
    const std::size_t expected = nonEmptyLines(log);
    ASSERT_TRUE(spinUntilReached([&] { return std::size_t(lines.load()); }, std::size_t(expected)))
        << lines.load() << " of " << expected;
    // The handlers run on this thread once the reader has handed them over.
    MainQueue::drain();
    expectZeusEnd(rig.controller, true);

    rig.controller.closeConnection();
    EXPECT_TRUE(spinUntil([&] { return !rig.controller.hasConnection() && rig.calls.depths.back() == -1000.0f; }));
    rig.controller.stopReader();
}

TEST(InstrumentsReader, RecordedLogAsCopiesOfTheGPSLines)
{
    requireSocatUnderCI();
    const QByteArray log = zeusLog();
    LogDevice device(QStringLiteral("marlix-instruments-gps-replay"));
    ASSERT_FALSE(device.path().isEmpty());

    std::atomic<std::size_t> lines { 0 }; // outlives both rigs
    InstrumentsRig rig;
    rig.prefs.apparent = false;
    InstrumentsLinks links = rig.controller.links();
    links.aisRawSentence = [&](std::string_view, bool fromGPS) {
        EXPECT_TRUE(fromGPS);
        ++lines;
    };
    rig.controller.setLinks(std::move(links));
    rig.settings.fillLists({}); // no port of their own: they share the GPS port
    rig.settings.getInstrumentsSettingsSelection();
    ASSERT_TRUE(rig.settings.useGPSPort());

    GPSRig gps({ device.path() });
    GPSLinks gpsLinks = gps.gps.links();
    InstrumentsController* instruments = &rig.controller;
    // As the main interface wires them: the raw copy on the reader's thread, the handler in
    // the GPS input's own wait.
    gpsLinks.instrumentsRawSentence = [instruments](std::string_view raw) { instruments->takeRawCopyFromGPS(raw); };
    gpsLinks.instrumentsSentence = [instruments](std::string_view s) { instruments->handleSentenceFromGPS(s); };
    gps.gps.setLinks(std::move(gpsLinks));
    gps.gps.startReader();
    gps.gps.onGPSConnect();
    ASSERT_TRUE(spinUntil([&] { return gps.gps.hasConnection(); }));

    device.send(log);
    const std::size_t expected = nonEmptyLines(log);
    ASSERT_TRUE(spinUntilReached([&] { return std::size_t(lines.load()); }, std::size_t(expected)))
        << lines.load() << " of " << expected;
    MainQueue::drain();
    expectZeusEnd(rig.controller, false);
    // Sharing the GPS port counts as connected for scripting, without a port of their own.
    EXPECT_FALSE(rig.controller.hasConnection());
    EXPECT_FALSE(rig.controller.scriptHeading().isEmpty());
    gps.gps.stopReader();
}

TEST(InstrumentsReader, TheGPSRepeatReachesAListenOnlyInstrumentsPortAtOnce)
{
    Pty autopilot; // listens, never talks
    const QStringList ports { autopilot.path() };

    InstrumentsRig rig;
    rig.settings.fillLists(ports);
    rig.settings.portComboBox()->setCurrentIndex(0);
    rig.settings.rateComboBox()->setCurrentIndex(1);
    ASSERT_TRUE(rig.settings.getInstrumentsSettingsSelection());
    rig.controller.reader().setPacing(fastInstrumentsPacing());
    rig.controller.setThreadCommand(InstrumentsReader::kOpen);
    rig.controller.reader().turn(std::stop_token()); // opens the port; no line is waiting
    MainQueue::drain();
    ASSERT_TRUE(rig.controller.hasConnection());

    GPSSettingsController gpsSettings;
    gpsSettings.fillLists(ports);
    gpsSettings.portComboBox()->setCurrentIndex(0);
    gpsSettings.repeatPortComboBox()->setCurrentIndex(0);
    gpsSettings.repeatButton()->setChecked(true);
    ASSERT_TRUE(gpsSettings.getGPSSettingsSelection());
    InstrumentsSettingsController* settings = &rig.settings;
    gpsSettings.setInstrumentsPort([settings] {
        return GPSSettingsController::InstrumentsPort { settings->useGPSPort(), settings->port() };
    });
    ASSERT_TRUE(gpsSettings.repeatToInstruments());

    GPSController gps;
    gps.setGPSSettingsController(&gpsSettings);
    GPSLinks links = gps.links();
    InstrumentsController* instruments = &rig.controller;
    links.instrumentsConnected = [instruments] { return instruments->hasConnection(); };
    links.instrumentsRepeat = [instruments](std::string_view raw) { (void)instruments->sendRepeat(raw); };
    gps.setLinks(std::move(links));

    const std::vector<std::string> sentences { NMEA::withChecksum("$GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E"),
        NMEA::withChecksum("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
        "$GPGLL,4916.45,N,12311.12,W,225444,A\r\n" }; // without checksum: one is added on the way out
    std::string expected;
    for (const std::string& s : sentences) {
        gps.setRawSentence(s);
        expected += InstrumentsController::repeatBytes(s);
    }
    // Nothing came in on the instruments port, and everything went out.
    EXPECT_EQ(autopilot.receive(expected.size()), expected);

    // Closed: the repeat is dropped, not kept for later.
    rig.controller.closeConnection();
    rig.controller.reader().turn(std::stop_token());
    MainQueue::drain();
    ASSERT_FALSE(rig.controller.hasConnection());
    EXPECT_FALSE(rig.controller.sendRepeat(sentences[0]));
}

TEST(InstrumentsReader, SharingTheGPSPortClosesTheirOwnAndOpensNone)
{
    Pty device;
    InstrumentsRig rig;
    rig.settings.fillLists({ device.path() });
    rig.settings.portComboBox()->setCurrentIndex(0);
    rig.settings.rateComboBox()->setCurrentIndex(0);
    ASSERT_TRUE(rig.settings.getInstrumentsSettingsSelection());
    rig.controller.reader().setPacing(fastInstrumentsPacing());
    rig.controller.setThreadCommand(InstrumentsReader::kOpen);
    rig.controller.reader().turn(std::stop_token());
    MainQueue::drain();
    ASSERT_TRUE(rig.controller.hasConnection());
    rig.controller.processRawSentence(NMEA::withChecksum("$SDDBT,20.2,f,6.1,M,3.3,F"));

    rig.settings.useGPSPortButton()->click(); // a settings change: command 1
    EXPECT_EQ(rig.controller.threadCommand(), InstrumentsReader::kOpen);
    rig.controller.reader().turn(std::stop_token());
    MainQueue::drain();
    EXPECT_FALSE(rig.controller.hasConnection());
    // The connection closed: readings cleared, the chart told.
    EXPECT_EQ(rig.controller.lastDepth(), InstrumentsController::kMissing);
    EXPECT_EQ(rig.calls.depths.back(), InstrumentsController::kMissing);
    EXPECT_TRUE(rig.controller.scriptIsConnected()); // sharing counts as connected
}

TEST(InstrumentsReader, APortThatDoesNotOpenIsNamedInTheAlert)
{
    const QString missing = QStringLiteral("/dev/marlix-no-such-instruments");
    InstrumentsRig rig;
    rig.settings.fillLists({ missing });
    rig.settings.portComboBox()->setCurrentIndex(0);
    rig.settings.rateComboBox()->setCurrentIndex(0);
    ASSERT_TRUE(rig.settings.getInstrumentsSettingsSelection());
    QString informative;
    ModalAnswerer answer([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            informative = box->informativeText();
            box->accept();
        }
    });
    rig.controller.setThreadCommand(InstrumentsReader::kOpen);
    rig.controller.reader().turn(std::stop_token());
    EXPECT_TRUE(spinUntil([&] { return !informative.isEmpty(); }));
    EXPECT_EQ(informative, missing);
    EXPECT_FALSE(rig.controller.hasConnection());
    EXPECT_EQ(rig.controller.serialPort(), nullptr);
}

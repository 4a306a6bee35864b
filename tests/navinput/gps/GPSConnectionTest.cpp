// The GPS connection: the road of one raw sentence, the reader's commands over pseudo-terminal
// ports, the recorded file, the simulator and the TCP/IP entry.

#include "GPSTestSupport.h"
#include "core/OldSettings.h"

#include "support/TestSupport.h"

#include <QCheckBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace marlix;
using namespace marlix::test;
using namespace std::chrono_literals;

namespace {

// What the inputs beside the handlers were given.
struct Taps {
    std::vector<std::string> ais, instruments, server;
    int beeps = 0;

    void attach(GPSController& gps, bool serverRuns = false, bool limitToProcessed = false)
    {
        GPSLinks links;
        links.aisRawSentence = [this](std::string_view s) { ais.emplace_back(s); };
        links.instrumentsRawSentence = [this](std::string_view s) { instruments.emplace_back(s); };
        links.serverSendsGPS = [serverRuns] { return serverRuns; };
        links.serverLimitToProcessed = [limitToProcessed] { return limitToProcessed; };
        links.serverWrite = [this](std::string_view s) { server.emplace_back(s); };
        links.beep = [this] { ++beeps; };
        gps.setLinks(std::move(links));
    }
};

} // namespace

// ---- the road of one sentence ----

TEST(GPSSentences, ChecksumPrefixAndTableChooseTheHandler)
{
    GPSRig rig({});
    Taps taps;
    taps.attach(rig.gps);

    const std::string gga = sentence("$GPGGA,125106,3854.5087,N,07726.4523,W,8,10,2.0,268.8,M,-33.9,M,,");
    std::string badGsv = sentence("$GPGSV,3,1,10,03,41,050,46");
    badGsv[badGsv.size() - 3] ^= 1; // one checksum digit off
    std::string lowerCase = sentence("$GPVTG,054.7,T,034.4,M,005.6,N,010.2,K");
    ASSERT_EQ(lowerCase.substr(lowerCase.find('*')), "*4B\r\n");
    lowerCase[lowerCase.find('*') + 2] = 'b';

    struct Case {
        const char* what;
        std::string raw;
        const char* handler; // nullptr: none
    };
    const Case cases[] = {
        { "position", gga, "GGA" },
        { "wrong checksum", badGsv, nullptr },
        { "proprietary with a good checksum", sentence("$PGRME,15.0,M,45.0,M,25.0,M"), nullptr },
        { "talker GP, identifier not in the table", sentence("$GPHDT,274.07,T"), "unknown" },
        { "no checksum, ends in CR", "$GPGLL,4916.45,N,12311.12,W,225444,A\r\n", "GLL" },
        { "no checksum, no CR", "$GPGLL,4916.45,N,12311.12,W,225444,A\n", nullptr },
        { "lower-case checksum", lowerCase, "VTG" },
        { "too short for its handler", sentence("$GPGGA,125106,3854.5087"), "unknown" },
        { "AIS on the GPS port", sentence("!AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0"), "unknown" },
        { "noise", "hello\r\n", nullptr },
    };
    for (const Case& c : cases) {
        const std::size_t before = rig.gps.count();
        const std::size_t aisBefore = taps.ais.size();
        rig.gps.processRawSentence(c.raw);
        const std::vector<RecordingGPS::Call> calls = rig.gps.calls();
        if (c.handler) {
            ASSERT_EQ(calls.size(), before + 1) << c.what;
            EXPECT_EQ(calls.back().handler, c.handler) << c.what;
            EXPECT_TRUE(calls.back().onMainThread) << c.what;
            // Handlers see the sentence cut at its checksum.
            EXPECT_EQ(calls.back().sentence.find('*'), std::string::npos) << c.what;
        } else {
            EXPECT_EQ(calls.size(), before) << c.what;
        }
        // Every sentence, good or not, reaches the AIS and instruments inputs unchanged.
        ASSERT_EQ(taps.ais.size(), aisBefore + 1) << c.what;
        EXPECT_EQ(taps.ais.back(), c.raw) << c.what;
        EXPECT_EQ(taps.instruments.back(), c.raw) << c.what;
    }

    // The monitor: handled sentences green, unknown ones yellow, dropped ones not at all.
    const QString monitor = rig.monitor();
    EXPECT_TRUE(monitor.contains(QStringLiteral("$GPGGA,125106")));
    EXPECT_TRUE(monitor.contains(QStringLiteral("$GPHDT,274.07,T")));
    EXPECT_FALSE(monitor.contains(QStringLiteral("PGRME")));
    EXPECT_FALSE(monitor.contains(QStringLiteral("GPGSV")));
    EXPECT_FALSE(monitor.contains(QStringLiteral("hello")));
    QTextDocument* doc = rig.gps.gpsMonitorController()->monitorTextView()->document();
    auto colourOf = [&](const QString& text) {
        const QTextBlock block = doc->find(text).block();
        return block.begin().fragment().charFormat().foreground().color();
    };
    EXPECT_EQ(colourOf(QStringLiteral("$GPGGA")).green(), 220);
    EXPECT_EQ(colourOf(QStringLiteral("$GPGGA")).red(), 0);
    EXPECT_EQ(colourOf(QStringLiteral("$GPHDT")), QColor(Qt::yellow));
}

TEST(GPSSentences, EveryTableRowReachesItsHandler)
{
    GPSRig rig({});
    const char* ids[] = { "GGA", "RMC", "GLL", "VTG", "RMB", "BWC", "WPL", "RTE", "BOD", "XTE", "GSV", "GSA",
        "GSS", "APA", "APB", "ZDA" };
    for (const char* id : ids) {
        // As many empty fields as any handler needs.
        rig.gps.processRawSentence(sentence(std::string("$GP") + id + ",,,,,,,,,,,,,,,,,,,"));
        ASSERT_FALSE(rig.gps.calls().empty());
        EXPECT_EQ(rig.gps.calls().back().handler, id);
        EXPECT_TRUE(rig.gps.isKnownSentence(std::string("$II") + id + ",1"));
    }
    EXPECT_EQ(rig.gps.nmeaDictionary().size(), std::size(ids));
}

// ---- the reader's commands over a pseudo-terminal ----

TEST(GPSConnection, ConnectReadDisconnect)
{
    Pty pty;
    GPSRig rig({ pty.path() });
    EXPECT_TRUE(rig.settings.canConnect());

    rig.gps.onGPSConnect();
    EXPECT_EQ(rig.gps.threadCommand(), GPSReader::kOpen);
    rig.step();
    EXPECT_EQ(rig.gps.threadCommand(), GPSReader::kNone);
    ASSERT_TRUE(rig.gps.hasConnection());
    EXPECT_TRUE(rig.monitor().contains(QStringLiteral("#### Open %1 at 4800").arg(pty.path())));
    EXPECT_FALSE(rig.gps.hasRepeatConnection());

    // The connect action does nothing while connected.
    rig.gps.onGPSConnect();
    EXPECT_EQ(rig.gps.threadCommand(), GPSReader::kNone);

    pty.send(sentence("$GPRMC,125106,A,3854.5087,N,07726.4523,W,0.0,0.0,241011,10.5,W,A"));
    pty.send("$GPHDT,27"); // a line begun ...
    pty.send("4.07,T\r\n"); // ... and finished in another write
    pty.send("garbage before $GPGLL,4916.45,N,12311.12,W,225444,A\r\n");
    rig.step(3);
    EXPECT_EQ(rig.gps.handlers(), (std::vector<std::string> { "RMC", "unknown", "GLL" }));

    rig.gps.closeConnection();
    EXPECT_EQ(rig.gps.threadCommand(), GPSReader::kClose);
    rig.step();
    EXPECT_FALSE(rig.gps.hasConnection());
    EXPECT_EQ(rig.closedNotifications, 1);
    EXPECT_TRUE(rig.monitor().endsWith(QStringLiteral("#### Close Port\n")));
    EXPECT_EQ(rig.gps.positionOnGPS(), QPointF(-10000, -10000));
    EXPECT_EQ(rig.gps.sog(), -1000.0f);
    EXPECT_EQ(rig.gps.cog(), -1000.0f);
    EXPECT_EQ(Serial::owner(), nullptr);

    // Closing when nothing is open issues no command.
    rig.gps.closeConnection();
    EXPECT_EQ(rig.gps.threadCommand(), GPSReader::kNone);
}

TEST(GPSConnection, SettingsChangeReopensWithTheNewRate)
{
    Pty pty;
    GPSRig rig({ pty.path() });
    rig.gps.onGPSConnect();
    rig.step();
    ASSERT_TRUE(rig.gps.hasConnection());
    const std::shared_ptr<Serial> first = rig.gps.reader().serialPort();
    EXPECT_EQ(Serial::owner(), &rig.gps);

    rig.settings.rateComboBox()->setCurrentIndex(1); // 9600
    rig.gps.onGPSSettingsChange();
    EXPECT_EQ(rig.gps.threadCommand(), GPSReader::kOpen);
    rig.step();
    ASSERT_TRUE(rig.gps.hasConnection());
    EXPECT_NE(rig.gps.reader().serialPort(), first);
    EXPECT_FALSE(first->isOpen());
    EXPECT_EQ(rig.closedNotifications, 1);
    const QString monitor = rig.monitor();
    const qsizetype close = monitor.indexOf(QStringLiteral("#### Close Port"));
    const qsizetype reopen = monitor.indexOf(QStringLiteral("#### Open %1 at 9600").arg(pty.path()));
    ASSERT_GE(close, 0);
    EXPECT_GT(reopen, close);
    EXPECT_EQ(Serial::owner(), &rig.gps);
}

namespace {

// Connect on a port that cannot be opened: the alert's port, answered; empty when none came.
QString connectForTheAlert(GPSRig& rig)
{
    QString informative;
    ModalAnswerer answer([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            informative = box->informativeText();
            box->accept();
        }
    });
    rig.gps.onGPSConnect();
    rig.step();
    EXPECT_TRUE(spinUntil([&] { return !informative.isEmpty(); }));
    return informative;
}

} // namespace

TEST(GPSConnection, WrongPortShowsTheAlertWithItsName)
{
    const QString missing = QStringLiteral("/dev/marlix-no-such-gps");
    GPSRig rig({ missing });
    EXPECT_EQ(connectForTheAlert(rig), missing);
    EXPECT_EQ(rig.gps.threadCommand(), GPSReader::kNone);
    EXPECT_FALSE(rig.gps.hasConnection());
    EXPECT_EQ(rig.gps.reader().serialPort(), nullptr);
    EXPECT_EQ(rig.closedNotifications, 0);
}

// A saved port the machine does not have at start stays the choice, shown as not present, and
// Connect says that it cannot be opened instead of opening the settings.
TEST(GPSConnection, AnAbsentSavedPortIsKeptAndConnectSaysItCannotOpenIt)
{
    OldSettings::setItem(QStringLiteral("serialPort"), QStringLiteral("marlix-no-such-gps"));
    GPSRig rig({});
    rig.settings.loadSettings();
    OldSettings::removeItem(QStringLiteral("serialPort"));
    ASSERT_EQ(rig.settings.port(), QStringLiteral("marlix-no-such-gps"));
    EXPECT_TRUE(rig.settings.portComboBox()->currentText().contains(QStringLiteral("not present")));
    const QString informative = connectForTheAlert(rig);
    EXPECT_TRUE(informative.contains(QStringLiteral("marlix-no-such-gps"))) << informative.toStdString();
    EXPECT_FALSE(rig.gps.hasConnection());
    rig.settings.saveSettings();
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("serialPort")), QStringLiteral("marlix-no-such-gps"));
    OldSettings::removeItem(QStringLiteral("serialPort"));
    OldSettings::removeItem(QStringLiteral("rate"));
}

TEST(GPSConnection, RepeatOnTheGPSPort)
{
    Pty pty;
    GPSRig rig({ pty.path() });
    rig.settings.repeatButton()->setChecked(true);
    rig.settings.repeatPortComboBox()->setCurrentIndex(0); // the GPS port itself; no rate needed
    ASSERT_TRUE(rig.settings.getGPSSettingsSelection());
    ASSERT_TRUE(rig.settings.repeatSame());

    rig.gps.onGPSConnect();
    rig.step();
    ASSERT_TRUE(rig.gps.hasRepeatConnection());
    EXPECT_EQ(rig.gps.reader().repeatSerialPort(), rig.gps.reader().serialPort());

    // Everything received goes back out, as received (checksum or not).
    std::string gsv = sentence("$GPGSV,3,1,10,03,41,050,46");
    gsv[gsv.size() - 3] ^= 1;
    const std::string rmc = sentence("$GPRMC,125106,A,3854.5087,N,07726.4523,W,0.0,0.0,241011,10.5,W,A");
    pty.send(gsv + rmc);
    rig.step(2);
    EXPECT_EQ(pty.receive(gsv.size() + rmc.size()), gsv + rmc);
    // The monitor marks the repeated sentence.
    EXPECT_TRUE(rig.monitor().contains(QStringLiteral("[$GPRMC,125106")));

    // Autopilot only: positions are repeated, the rest not.
    rig.settings.autopilotOnlyButton()->setChecked(true);
    pty.send(gsv + rmc);
    rig.step(2);
    EXPECT_EQ(pty.receive(rmc.size() + 1, 300), rmc);

    // Disconnecting closes the port once; the repeat port is only forgotten.
    rig.gps.closeConnection();
    rig.step();
    EXPECT_FALSE(rig.gps.hasConnection());
    EXPECT_FALSE(rig.gps.hasRepeatConnection());
    EXPECT_EQ(rig.gps.reader().repeatSerialPort(), nullptr);
    EXPECT_EQ(rig.closedNotifications, 1);
}

TEST(GPSConnection, RepeatPortOfItsOwn)
{
    Pty gpsPty, repeatPty;
    GPSRig rig({ gpsPty.path(), repeatPty.path() });
    ASSERT_TRUE(rig.repeatToSecondPort());
    EXPECT_TRUE(rig.settings.repeatRateComboBox()->isEnabled());

    rig.gps.onGPSConnect();
    rig.step();
    ASSERT_TRUE(rig.gps.hasRepeatConnection());
    EXPECT_NE(rig.gps.reader().repeatSerialPort(), rig.gps.reader().serialPort());
    EXPECT_TRUE(rig.monitor().contains(QStringLiteral("#### Open %1 at 9600").arg(repeatPty.path())));

    const std::string gga = sentence("$GPGGA,125106,3854.5087,N,07726.4523,W,8,10,2.0,268.8,M,-33.9,M,,");
    gpsPty.send(gga);
    rig.step();
    EXPECT_EQ(repeatPty.receive(gga.size()), gga);

    rig.gps.closeConnection();
    rig.step();
    EXPECT_FALSE(rig.gps.hasRepeatConnection());
    EXPECT_EQ(rig.closedNotifications, 1);
}

TEST(GPSConnection, RepeatThroughTheInstrumentsPort)
{
    Pty gpsPty, instrumentsPty;
    GPSRig rig({ gpsPty.path(), instrumentsPty.path() });
    rig.settings.setInstrumentsPort([&] {
        return GPSSettingsController::InstrumentsPort { false, instrumentsPty.path() };
    });
    rig.settings.repeatButton()->setChecked(true);
    rig.settings.repeatPortComboBox()->setCurrentIndex(1);
    ASSERT_TRUE(rig.settings.getGPSSettingsSelection());
    ASSERT_TRUE(rig.settings.repeatToInstruments());
    std::vector<std::string> queued;
    GPSLinks links;
    links.instrumentsConnected = [] { return true; };
    links.instrumentsRepeat = [&](std::string_view s) { queued.emplace_back(s); };
    rig.gps.setLinks(links);

    rig.gps.onGPSConnect();
    rig.step();
    ASSERT_TRUE(rig.gps.hasConnection());
    EXPECT_FALSE(rig.gps.hasRepeatConnection()); // no port of its own: the instruments write
    const std::string gga = sentence("$GPGGA,125106,3854.5087,N,07726.4523,W,8,10,2.0,268.8,M,-33.9,M,,");
    gpsPty.send(gga);
    rig.step();
    EXPECT_EQ(queued, std::vector<std::string> { gga });
    EXPECT_TRUE(rig.monitor().contains(QStringLiteral("[$GPGGA,125106")));
}

TEST(GPSConnection, OverlongLineIsDroppedWhole)
{
    Pty pty;
    GPSRig rig({ pty.path() });
    rig.gps.onGPSConnect();
    rig.step();
    ASSERT_TRUE(rig.gps.hasConnection());

    // 255 bytes with the line feed pass; one more and the whole line goes, also the
    // sentence hidden in its tail.
    std::string body = "$GPZDA,201530.00,04,07,2002,00,00,";
    body += std::string(255 - 5 - body.size(), '0'); // "*hh" CR LF make the 255
    const std::string longest = sentence(body);
    ASSERT_EQ(longest.size(), 255u);
    const std::string gga = sentence("$GPGGA,125106,3854.5087,N,07726.4523,W,8,10,2.0,268.8,M,-33.9,M,,");
    const std::string tooLong = std::string(260, 'x') + gga;
    pty.send(longest + tooLong + sentence("$GPGLL,4916.45,N,12311.12,W,225444,A"));
    rig.step(3);
    EXPECT_EQ(rig.gps.handlers(), (std::vector<std::string> { "ZDA", "GLL" }));
}

TEST(GPSConnection, DeviceVanishingClosesTheConnection)
{
    auto pty = std::make_unique<Pty>();
    GPSRig rig({ pty->path() });
    rig.gps.startReader();
    rig.gps.onGPSConnect();
    ASSERT_TRUE(spinUntil([&] { return rig.gps.hasConnection(); }));
    pty->send(sentence("$GPGLL,4916.45,N,12311.12,W,225444,A"));
    ASSERT_TRUE(spinUntil([&] { return rig.gps.count() == 1; }));
    EXPECT_TRUE(rig.gps.calls()[0].onMainThread);

    pty->hangUp(); // unplugged in the middle of waiting for the next line
    ASSERT_TRUE(spinUntil([&] { return rig.closedNotifications == 1; }));
    EXPECT_FALSE(rig.gps.hasConnection());
    EXPECT_TRUE(rig.monitor().contains(QStringLiteral("#### Lost %1").arg(pty->path())));

    // The reader pauses instead of spinning on the dead port, and a new device connects.
    spinFor(200);
    EXPECT_EQ(rig.closedNotifications, 1);
    pty = std::make_unique<Pty>();
    rig.settings.fillLists({ pty->path() });
    rig.settings.portComboBox()->setCurrentIndex(0);
    rig.gps.onGPSSettingsChange();
    ASSERT_TRUE(spinUntil([&] { return rig.gps.hasConnection(); }));
    pty->send(sentence("$GPGLL,4916.45,N,12311.12,W,225445,A"));
    EXPECT_TRUE(spinUntil([&] { return rig.gps.count() == 2; }));
    rig.gps.stopReader();
    EXPECT_FALSE(rig.gps.hasConnection()); // the reader closed its port as it ended
}

namespace {

// The real read slice and silence limit (5 s).
GPSReader::Pacing realPacing()
{
    GPSReader::Pacing pacing = fastPacing();
    pacing.readSlice = Serial::kReadSlice;
    pacing.lineSilence = Serial::kReadSlice * Serial::kReadTries;
    return pacing;
}

// The reader started at the real pacing on `rig`'s port and connected; answers the pacing.
GPSReader::Pacing connectAtRealPacing(GPSRig& rig)
{
    const GPSReader::Pacing pacing = realPacing();
    rig.gps.reader().setPacing(pacing);
    rig.gps.startReader();
    rig.gps.onGPSConnect();
    EXPECT_TRUE(spinUntil([&] { return rig.gps.hasConnection(); }));
    return pacing;
}

} // namespace

TEST(GPSConnection, StopIsSeenOnASilentPort)
{
    Pty pty;
    GPSRig rig({ pty.path() });
    const GPSReader::Pacing pacing = connectAtRealPacing(rig);
    ASSERT_TRUE(rig.gps.hasConnection());
    spinFor(100); // the reader is now waiting for bytes that do not come

    // A command on a silent port is carried out within a slice, not once the silence limit
    // (5 s) has run out.
    auto start = std::chrono::steady_clock::now();
    rig.gps.closeConnection();
    ASSERT_TRUE(spinUntil([&] { return !rig.gps.hasConnection(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, pacing.lineSilence);

    rig.gps.onGPSConnect();
    ASSERT_TRUE(spinUntil([&] { return rig.gps.hasConnection(); }));
    spinFor(100);
    start = std::chrono::steady_clock::now();
    rig.gps.stopReader();
    EXPECT_LT(std::chrono::steady_clock::now() - start, pacing.lineSilence);
}

TEST(GPSConnection, HandlerHopGivesUpAtQuit)
{
    Pty pty;
    GPSRig rig({ pty.path() });
    rig.gps.startReader();
    rig.gps.onGPSConnect();
    ASSERT_TRUE(spinUntil([&] { return rig.gps.hasConnection(); }));

    // The main thread is busy (not serving its queue) while sentences arrive: the reader
    // hands them over without waiting. Quitting meanwhile: the handlers never run.
    const std::string gll = sentence("$GPGLL,4916.45,N,12311.12,W,225444,A");
    MainQueue::drain();
    pty.send(gll + gll + gll);
    // The first sentence's hop waits in the main queue.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (MainQueue::queued() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_GT(MainQueue::queued(), 0u);
    MainQueue::setQuitting(true);
    rig.gps.stopReader();
    MainQueue::drain();
    MainQueue::setQuitting(false);
    EXPECT_EQ(rig.gps.count(), 0u);
}

// The main thread stalls longer than the reader's silence limit (5 s) while the first sentence's
// handler waits for it: the reader must not take its own wait in the hop for a silent port.
// Afterwards every sentence, those sent during the stall and after it, is handled once and in
// order, and the port stays open.
TEST(GPSConnection, AMainThreadStalledPastTheSilenceLimitLosesNothing)
{
    Pty pty;
    GPSRig rig({ pty.path() });
    const GPSReader::Pacing pacing = connectAtRealPacing(rig);
    ASSERT_TRUE(rig.gps.hasConnection());

    std::vector<std::string> sent;
    const auto send = [&](int first, int last) {
        std::string bytes;
        for (int i = first; i <= last; ++i) {
            char body[64];
            std::snprintf(body, sizeof body, "$GPZDA,2015%02d.00,04,07,2002,00,00", i);
            sent.push_back(sentence(body));
            bytes += sent.back();
        }
        pty.send(bytes);
    };
    MainQueue::drain();
    send(0, 0);
    // The first sentence's hop waits in the main queue (a bound for a broken run only).
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (MainQueue::queued() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_GT(MainQueue::queued(), 0u);
    send(1, 20);
    std::this_thread::sleep_for(pacing.lineSilence + 1s); // the main thread is held
    send(21, 30);
    ASSERT_TRUE(spinUntil([&] { return rig.gps.count() >= sent.size(); }, 120000)) << rig.gps.count();
    const std::vector<RecordingGPS::Call> calls = rig.gps.calls();
    ASSERT_EQ(calls.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(calls[i].sentence, sent[i].substr(0, sent[i].find('*'))) << i;
    EXPECT_TRUE(rig.gps.hasConnection());
    EXPECT_EQ(rig.closedNotifications, 0);
    rig.gps.stopReader();
}

// ---- the other sources ----

TEST(GPSFile, PlaysUntilTheFirstEmptyLineThenBeeps)
{
    GPSRig rig({});
    Taps taps;
    taps.attach(rig.gps);
    const QString path = QString::fromLocal8Bit(qgetenv("TMPDIR")) + "/ten-lines.nmea";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 1; i <= 10; ++i) {
            if (i != 5)
                file.write(sentence("$GPZDA,20153" + std::to_string(i % 10) + ".00,04,07,2002,00,00").c_str());
            else
                file.write("\r\n");
        }
    }
    rig.gps.playNMEAFile(path);
    EXPECT_TRUE(rig.gps.nmeaFile());
    rig.step(12);
    EXPECT_EQ(rig.gps.count(), 4u);
    EXPECT_EQ(taps.ais.size(), 4u);
    EXPECT_EQ(taps.ais[0].substr(taps.ais[0].size() - 2), "\r\n");
    EXPECT_EQ(taps.beeps, 1);
    EXPECT_FALSE(rig.gps.nmeaFile());
    EXPECT_FALSE(rig.gps.hasConnection());

    // A file that cannot be read plays nothing and beeps.
    rig.gps.playNMEAFile(path + ".missing");
    rig.step(2);
    EXPECT_EQ(rig.gps.count(), 4u);
    EXPECT_EQ(taps.beeps, 2);
    QFile::remove(path);
}

TEST(GPSSimulation, RunsUntilClosedAndClosesAnOpenPortToo)
{
    Pty pty;
    GPSRig rig({ pty.path() });
    GPSLinks links;
    int simulated = 0;
    bool simulatorPanelOpen = false;
    links.nextSimulatedSentence = [&]() -> std::optional<std::string> {
        ++simulated;
        return sentence("$GPGLL,4916.45,N,12311.12,W,225444,A");
    };
    links.simulatorPosition = [] { return QPointF(0, 0); };
    QPointF simulatorStart;
    links.setSimulatorPosition = [&](QPointF p) { simulatorStart = p; };
    links.chartCenter = [] { return QPointF(-77.44, 38.9); };
    links.openSimulatorPanel = [&] { simulatorPanelOpen = true; };
    links.closeSimulatorPanel = [&] { simulatorPanelOpen = false; };
    rig.gps.setLinks(links);

    rig.gps.onGPSConnect();
    rig.step();
    ASSERT_TRUE(rig.gps.hasConnection());
    rig.gps.onGPSSimulate();
    EXPECT_TRUE(rig.gps.simulate());
    EXPECT_EQ(rig.gps.threadCommand(), GPSReader::kClear);
    EXPECT_EQ(simulatorStart, QPointF(-77.44, 38.9));
    EXPECT_TRUE(simulatorPanelOpen);
    EXPECT_FALSE(rig.gps.settingsButton()->isEnabled());

    // The simulator, not the port, is read.
    pty.send(sentence("$GPHDT,274.07,T"));
    rig.step(3);
    EXPECT_EQ(simulated, 3);
    EXPECT_EQ(rig.gps.handlers(), (std::vector<std::string> { "GLL", "GLL", "GLL" }));

    // Closing ends the simulation and the connection under it, with one notice.
    rig.gps.closeConnection();
    EXPECT_EQ(rig.gps.threadCommand(), GPSReader::kCloseAfterSimulation);
    rig.step();
    EXPECT_FALSE(rig.gps.simulate());
    EXPECT_FALSE(rig.gps.hasConnection());
    EXPECT_FALSE(simulatorPanelOpen);
    EXPECT_TRUE(rig.gps.settingsButton()->isEnabled());
    EXPECT_EQ(rig.closedNotifications, 1);
}

TEST(GPSTCPIP, EntryIsHandledAtOnceAndNotEchoed)
{
    Pty pty;
    GPSRig rig({ pty.path() });
    Taps taps;
    taps.attach(rig.gps, /*serverRuns=*/true, /*limitToProcessed=*/true);
    const std::string gga = sentence("$GPGGA,125106,3854.5087,N,07726.4523,W,8,10,2.0,268.8,M,-33.9,M,,");
    const std::string hdt = sentence("$GPHDT,274.07,T");

    rig.gps.setRawSentenceFromTCPIP("noise" + gga);
    ASSERT_EQ(rig.gps.count(), 1u); // at once, on this (main) thread
    EXPECT_EQ(rig.gps.calls()[0].handler, "GGA");
    EXPECT_EQ(taps.ais, std::vector<std::string> { gga });
    EXPECT_EQ(taps.instruments, std::vector<std::string> { gga });
    EXPECT_TRUE(taps.server.empty());

    // From the port, lines are echoed as read; limited to processed ones, HDT is not.
    rig.gps.onGPSConnect();
    rig.step();
    pty.send("x" + gga + hdt);
    rig.step(2);
    EXPECT_EQ(taps.server, std::vector<std::string> { "x" + gga });

    // While the system runs its own goto, the receiver's navigation is not echoed.
    GPSLinks links = rig.gps.links();
    links.runsOwnGoto = [] { return true; };
    rig.gps.setLinks(links);
    pty.send(sentence("$GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V") + gga);
    rig.step(2);
    EXPECT_EQ(taps.server, (std::vector<std::string> { "x" + gga, gga }));
    EXPECT_EQ(rig.gps.count(), 5u); // still handled
}

// A recorded file streamed by the GPS reader: the lines of a CR LF file keep their CR, and still
// every sentence goes on with one CR LF and the first blank line ends the playing; a playing file
// shows as such and the GPS menu stops it.

#include "../gps/GPSTestSupport.h"

#include "core/Alert.h"
#include "navinput/NMEASimulator.h"
#include "support/TestBarriers.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlix;
using namespace marlix::test;

TEST(RecordedFilePlay, CRLFFilesPlayAsBefore)
{
    for (const char* end : { "\r\n", "\n", "\r" }) {
        GPSRig rig({});
        GPSLinks links;
        std::vector<std::string> server;
        int beeps = 0;
        links.serverSendsGPS = [] { return true; };
        links.serverWrite = [&](std::string_view s) { server.emplace_back(s); };
        links.beep = [&] { ++beeps; };
        rig.gps.setLinks(std::move(links));

        QTemporaryDir dir;
        QFile file(dir.filePath("log.nmea"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const char* body : { "$GPZDA,201530.00,04,07,2002,00,00", "$GPZDA,201531.00,04,07,2002,00,00", "",
                 "$GPZDA,201532.00,04,07,2002,00,00" }) {
            const std::string line = *body ? NMEA::withChecksum(body) : std::string();
            file.write((line.substr(0, line.empty() ? 0 : line.size() - 2) + end).c_str());
        }
        file.close();

        rig.gps.playNMEAFile(file.fileName());
        rig.step(6);
        EXPECT_EQ(rig.gps.handlers(), (std::vector<std::string> { "ZDA", "ZDA" })) << end;
        ASSERT_EQ(server.size(), 2u) << end;
        EXPECT_EQ(server[0], NMEA::withChecksum("$GPZDA,201530.00,04,07,2002,00,00")) << "one CR LF";
        EXPECT_EQ(beeps, 1);
        EXPECT_FALSE(rig.gps.nmeaFile());
    }
}

// A log that plays says so: the panel's fix field reads "Playing File" (its fixes kept out of it)
// and the GPS menu's entry is checked; choosing the entry while it plays stops the file, and a
// file played to its end clears both. It used to give no sign, and only a quit stopped it.
TEST(RecordedFilePlay, APlayingLogShowsAsPlayingAndTheMenuEntryStopsIt)
{
    GPSRig rig({});
    int beeps = 0;
    GPSLinks links;
    links.beep = [&] { ++beeps; };
    rig.gps.setLinks(std::move(links));
    QTemporaryDir dir;
    QFile file(dir.filePath("log.nmea"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < 4; ++i)
        file.write(NMEA::withChecksum("$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1").c_str());
    file.close();
    const QString playing = Alert::localizedStringWithKey(QStringLiteral("NSPlayingNMEAFile"));
    QAction* entry = rig.gps.gpsFileMenuItem();
    ASSERT_TRUE(entry->isCheckable());

    rig.gps.playNMEAFile(file.fileName());
    EXPECT_TRUE(rig.gps.validateMenuItem(entry)) << "enabled while it plays: it stops the file";
    EXPECT_TRUE(entry->isChecked());
    EXPECT_EQ(rig.gps.fixField()->text(), playing);
    rig.step(1);
    ASSERT_EQ(rig.gps.handlers(), (std::vector<std::string>{"GSA"}));
    EXPECT_EQ(rig.gps.fixField()->text(), playing) << "the file's fix stays out of the field";

    // Chosen again while it plays: stopped, no file panel asked for.
    test::FilePanelAnswerer panel([](QFileDialog&) { return QStringList(); });
    entry->trigger();
    EXPECT_EQ(panel.count(), 0);
    EXPECT_FALSE(rig.gps.nmeaFile());
    EXPECT_FALSE(entry->isChecked());
    EXPECT_NE(rig.gps.fixField()->text(), playing);
    rig.step(3);
    EXPECT_EQ(rig.gps.handlers().size(), 1u) << "no line after the stop";
    EXPECT_EQ(beeps, 0);

    // Played to its end: the sign goes with the beep.
    rig.gps.playNMEAFile(file.fileName());
    rig.step(6);
    EXPECT_FALSE(rig.gps.nmeaFile());
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(entry->isChecked());
    EXPECT_NE(rig.gps.fixField()->text(), playing);
}

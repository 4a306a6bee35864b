// A recorded file streamed by the GPS reader: the lines of a CR LF file keep their CR, and still
// every sentence goes on with one CR LF and the first blank line ends the playing.

#include "../gps/GPSTestSupport.h"

#include "navinput/NMEASimulator.h"

#include <QFile>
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

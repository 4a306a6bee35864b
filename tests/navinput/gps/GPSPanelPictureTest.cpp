// The GPS panel and its satellite drawer with a recorded u-blox ZED-F9P log playing (Dunedin,
// 45°52.654'S 170°30.007'E): the fields, the compass and the sky plot as the log leaves them.
// With MARLIX_SCREENSHOT_DIR set, the two windows are saved there side by side as gps-panel.png.

#include "GPSTestSupport.h"

#include "navinput/GPSSatelliteController.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

using namespace marlix;
using namespace marlix::test;

TEST(GPSPanelPicture, ARecordedLogFillsThePanelAndTheSkyPlot)
{
    GPSRig rig({});
    rig.gps.awakeFromNib();
    rig.gps.stopReader(); // the test turns the reader itself
    rig.gps.playNMEAFile(dataPath(QStringLiteral("nmea/ublox-zed-f9p-nmea.log")));
    ASSERT_TRUE(rig.gps.nmeaFile());
    rig.step(160); // the first dozen seconds of the log
    EXPECT_TRUE(rig.gps.nmeaFile());

    EXPECT_TRUE(rig.gps.latitudeField()->text().contains(QStringLiteral("45")));
    EXPECT_TRUE(rig.gps.latitudeField()->text().contains(QStringLiteral("S")));
    EXPECT_TRUE(rig.gps.longitudeField()->text().contains(QStringLiteral("170")));
    EXPECT_FALSE(rig.gps.utcField()->text().isEmpty());
    EXPECT_FALSE(rig.gps.fixField()->text().isEmpty());
    GPSSatelliteController* satellites = rig.gps.gpsSatelliteController();
    EXPECT_NE(satellites->satellite(0)->number(), 0u);
    EXPECT_GT(satellites->hDop(), 0.0f);
    EXPECT_NEAR(satellites->altitude(), 14.2 * 3.28084, 5.0);

    rig.gps.window()->show();
    rig.gps.satellitesButton()->setChecked(true);
    ASSERT_TRUE(satellites->isOpen());
    if (const QString dir = qEnvironmentVariable("MARLIX_SCREENSHOT_DIR"); !dir.isEmpty()) {
        spinFor(200);
        const QPixmap panel = rig.gps.window()->grab();
        const QPixmap drawer = satellites->satelliteDrawer()->grab();
        QPixmap both(panel.width() + drawer.width(), std::max(panel.height(), drawer.height()));
        both.fill(Qt::white);
        QPainter painter(&both);
        painter.drawPixmap(0, 0, panel);
        painter.drawPixmap(panel.width(), 0, drawer);
        painter.end();
        EXPECT_TRUE(both.save(QDir(dir).filePath(QStringLiteral("gps-panel.png"))));
    }
    rig.gps.satellitesButton()->setChecked(false);
    rig.gps.window()->close();
    rig.gps.closeConnection();
    rig.step(2);
}

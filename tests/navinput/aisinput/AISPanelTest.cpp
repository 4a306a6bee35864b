// The AIS panel offscreen: the info sheet's text and its closing, the type and class texts,
// Connect without a port, the settings' selection rules and the monitor's recording switch.

#include "AISInputTestSupport.h"

#include "navinput/ais/AISTestEncoder.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

// Its own namespace: a unity batch puts this file beside others with helpers of the same names.
namespace ais_panel_test {

using namespace marlix;
using namespace marlix::test;

namespace {

const QPointF kOwn(-70.0, 42.0);

std::string vdm(const AISTestEncoder& e)
{
    return NMEA::withChecksum("!AIVDM,1,1,,A," + e.payload() + "," + e.fillBits());
}

// A class A vessel 4.5 miles west of the own ship, heading east at 5.5 knots, with its static
// and voyage data; the own ship heads north at 6 knots.
struct WithVessel : AISRig {
    static constexpr std::uint32_t kMMSI = 244710820;
    WithVessel()
    {
        takeFromGPS();
        controller.setCog(0.0f);
        controller.setSog(6.0f);
        controller.plotPosition(kOwn);
        controller.setRawSentence(vdm(AISTestEncoder::positionA(1, kMMSI, 55, -70100000 * 6 / 10, 42000000 * 6 / 10,
            900, 91)));
        controller.setRawSentence(vdm(AISTestEncoder::staticVoyage(kMMSI, "ABC123", "SEA BREEZE", 36, 10, 5, 2, 2,
            "BOSTON")));
        controller.plotPosition(kOwn);
    }
};

TEST(AISPanel, InfoTextOfAVessel)
{
    WithVessel rig;
    rig.advance(5);
    AISPosition* vessel = rig.target(WithVessel::kMMSI);
    ASSERT_NE(vessel, nullptr);
    const QStringList lines = rig.controller.infoText(*vessel).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 15) << rig.controller.infoText(*vessel).toStdString();
    EXPECT_EQ(lines[0], "Time: 12:00:00 (:05 ago)");
    EXPECT_EQ(lines[1], "Name: SEA BREEZE");
    EXPECT_EQ(lines[2], "Call Sign: ABC123");
    EXPECT_EQ(lines[3], "MMSI: 244710820");
    EXPECT_EQ(lines[4], "Type: Sailing Vessel");
    EXPECT_EQ(lines[5], "Class: A");
    EXPECT_EQ(lines[6], "Destination: BOSTON");
    for (int i = 7; i < 14; ++i)
        EXPECT_GT(lines[i].size(), lines[i].indexOf(QLatin1String(": ")) + 2) << lines[i].toStdString();
    // Closing: the CPA is shown with its time and bearing.
    EXPECT_TRUE(lines[14].startsWith("CPA: ")) << lines[14].toStdString();
    EXPECT_TRUE(lines[14].contains(" in ") && lines[14].contains(" at ")) << lines[14].toStdString();

    // A radar target shows MMSI 0; without a course of its own it has no CPA.
    rig.receive("$RATTM,01,1.0,10.0,T,5.0,,T,,,N,,T,,A");
    const QStringList radar = rig.controller.infoText(*rig.target(-1)).split(QLatin1Char('\n'));
    EXPECT_EQ(radar[3], "MMSI: 0");
    EXPECT_EQ(radar[14], "CPA:     ");
}

TEST(AISPanel, TypeAndClassTexts)
{
    const std::pair<std::uint32_t, const char*> types[] = {
        { 19, "" }, { 20, "WIG" }, { 22, "WIG Hazard Category B" }, { 25, "" }, { 29, "WIG" },
        { 31, "Vessel Towing" }, { 32, "Vessel Towing" }, { 36, "Sailing Vessel" }, { 38, "" },
        { 44, "HSC Category D" }, { 54, "Anti-pollution facilities or equipment" }, { 57, "Local Vessel" },
        { 59, "Ship RR Resolution No. 18" }, { 60, "Passenger Ship" }, { 64, "Passenger Ship Hazard Category D" },
        { 65, "" }, { 69, "Passenger Ship" }, { 71, "Cargo Ship Hazard Category A" }, { 88, "" },
        { 90, "Other Type Ship" }, { 99, "Other Type Ship" }, { 100, "" },
    };
    AISPosition p;
    for (const auto& [type, text] : types) {
        p.setType(type);
        EXPECT_EQ(AISController::stringForType(p), QString::fromLatin1(text)) << type;
    }
    const std::pair<std::uint32_t, const char*> classes[] = { { 0, "Unknown" }, { 1, "A" }, { 2, "B" }, { 3, "" } };
    for (const auto& [c, text] : classes) {
        p.setEquipmentClass(c);
        EXPECT_EQ(AISController::stringForClass(p), QString::fromLatin1(text)) << c;
    }
}

TEST(AISPanel, InfoSheetClosesWhenItsTargetTimesOutOrTheApplicationGoesInactive)
{
    ModalAnswerer answerer([](QWidget*) {}); // the sheet stays until the controller closes it
    WithVessel rig;
    AISPosition* vessel = rig.target(WithVessel::kMMSI);
    rig.controller.selectPosition(vessel);
    EXPECT_TRUE(rig.controller.infoButton()->isEnabled());
    rig.controller.onAISInfo();
    ASSERT_NE(rig.controller.infoSheet(), nullptr);
    EXPECT_TRUE(rig.controller.infoSheet()->text().contains("SEA BREEZE"));

    rig.advance(AISPosition::kTimeOut);
    EXPECT_TRUE(spinUntil([&] { return rig.controller.infoSheet() == nullptr; }));

    // The radar cursor and a timed-out target get no sheet.
    rig.controller.showAISInfo(vessel);
    EXPECT_EQ(rig.controller.infoSheet(), nullptr);

    rig.controller.setRawSentence(vdm(AISTestEncoder::positionA(1, WithVessel::kMMSI, 55, -42060000, 25200000, 900, 91)));
    rig.controller.showAISInfo(vessel);
    ASSERT_NE(rig.controller.infoSheet(), nullptr);
    rig.active = false;
    EXPECT_TRUE(spinUntil([&] { return rig.controller.infoSheet() == nullptr; }));
    rig.controller.window()->close();
}

TEST(AISPanel, ConnectWithoutAPortOpensTheSettings)
{
    AISRig rig;
    rig.settings.fillLists({ QStringLiteral("/dev/ttyMARLIX0") });
    rig.controller.onAISConnect();
    EXPECT_TRUE(rig.settings.isOpen());
    EXPECT_TRUE(rig.controller.settingsButton()->isChecked());
    EXPECT_EQ(rig.controller.threadCommand(), AISReader::kNone);

    // Taking AIS from the GPS port opens no port, but turns the display items on.
    AISRig shared;
    shared.takeFromGPS();
    shared.settings.fillLists({ QStringLiteral("/dev/ttyMARLIX0") });
    shared.controller.onAISConnect();
    EXPECT_FALSE(shared.settings.isOpen());
    EXPECT_EQ(shared.controller.threadCommand(), AISReader::kNone);
    for (QAction* item : { shared.controller.aisShowStationaryMenuItem(), shared.controller.aisShowUnderwayMenuItem(),
             shared.controller.aisShowVesselNamesMenuItem(), shared.controller.aisShowClassBMenuItem() })
        EXPECT_TRUE(item->isChecked()) << item->objectName().toStdString();
    EXPECT_TRUE(shared.controller.validateMenuItem(shared.controller.aisConnectMenuItem()));
    // No target yet: the display items wait; no own fix: the alarm waits.
    EXPECT_FALSE(shared.controller.validateMenuItem(shared.controller.aisShowClassBMenuItem()));
    EXPECT_FALSE(shared.controller.validateMenuItem(shared.controller.aisProximityAlarmMenuItem()));
    rig.controller.window()->close();
    shared.controller.window()->close();
}

TEST(AISPanel, SettingsSelection)
{
    AISSettingsController settings;
    settings.fillLists({});
    EXPECT_FALSE(settings.getAISSettingsSelection());
    EXPECT_TRUE(settings.useGPSPortButton()->isChecked());
    EXPECT_TRUE(settings.useGPSPort());
    EXPECT_FALSE(settings.canConnect());

    settings.fillLists({ QStringLiteral("/dev/ttyMARLIX0"), QStringLiteral("/dev/ttyMARLIX1") });
    settings.useGPSPortButton()->setChecked(false);
    EXPECT_FALSE(settings.getAISSettingsSelection()); // no port or rate chosen
    EXPECT_TRUE(settings.portComboBox()->isEnabled());
    settings.portComboBox()->setCurrentIndex(1);
    settings.rateComboBox()->setCurrentIndex(3);
    EXPECT_TRUE(settings.getAISSettingsSelection());
    EXPECT_EQ(settings.port(), "/dev/ttyMARLIX1");
    EXPECT_EQ(settings.rate(), "38400");
    EXPECT_EQ(settings.rateComboBox()->count(), 6);

    settings.useInstrumentsPortButton()->setChecked(true);
    EXPECT_TRUE(settings.getAISSettingsSelection());
    EXPECT_FALSE(settings.portComboBox()->isEnabled());
    EXPECT_TRUE(settings.useInstrumentsPort());
}

TEST(AISPanel, MonitorRecordsOnlyWhileStarted)
{
    AISRig rig;
    rig.takeFromGPS();
    AISMonitorController* monitor = rig.controller.aisMonitorController();
    rig.receive("$RATLL,01,4200.00,N,07000.00,W,TGT1,120000,T,");
    EXPECT_TRUE(monitor->monitorTextView()->toPlainText().isEmpty());
    monitor->onAISMonitorStart();
    rig.receive("$RATLL,01,4200.00,N,07000.00,W,TGT1,120000,T,");
    rig.receive("$GPGGA,120000,4200.000,N,07000.000,W,1,08,1.0,0.0,M,0.0,M,,"); // not in the table
    const QString text = monitor->monitorTextView()->toPlainText();
    EXPECT_TRUE(text.contains("$RATLL,01")) << text.toStdString();
    EXPECT_TRUE(text.contains("$GPGGA")) << text.toStdString();
    monitor->onAISMonitorStart();
    monitor->onAISMonitorClear();
    rig.receive("$RATLL,01,4200.00,N,07000.00,W,TGT1,120000,T,");
    EXPECT_TRUE(monitor->monitorTextView()->toPlainText().isEmpty());
}

} // namespace

} // namespace ais_panel_test

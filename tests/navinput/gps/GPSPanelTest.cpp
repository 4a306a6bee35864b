// The GPS panel: its fields, transparency, light modes, menu validation, receiver information
// and the scripting properties as the controller answers them.

#include "GPSTestSupport.h"

#include "core/Alert.h"
#include "core/NSCompassView.h"
#include "core/OldSettings.h"
#include "core/UnitsModel.h"
#include "navinput/GPSSatelliteController.h"
#include "navinput/GPSSimulateController.h"
#include "navinput/GPSWaypointController.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

using namespace marlix;
using namespace marlix::test;

namespace {

// The key is shared by the test that stores the flag and by the destructor that removes it, so no
// stored transparency leaks into the next test.
const QString kTransparentKey = QStringLiteral("gpsWindowTransparent");

// The links stand in for the instruments and the receiver. A plotted position lands in
// `instruments` and is read back from there, so a test can lose or restore the position by
// assigning that member. Requests for the receiver's information are logged in `identAsked` and
// answered with `ident`.
struct PanelRig {
    GPSRig rig;
    GPSWaypointController waypoints;
    GPSSimulateController simulator;
    QPointF instruments { kNoPosition, kNoPosition };
    std::vector<std::tuple<unsigned, QString, QString>> identAsked;
    // Left empty, it plays a receiver that gives no information.
    std::optional<QString> ident;

    explicit PanelRig(const QStringList& ports = {}) : rig(ports)
    {
        rig.gps.setGPSWaypointController(&waypoints);
        rig.gps.setGPSSimulateController(&simulator);
        waypoints.setPanel(rig.gps.window());
        GPSLinks links;
        // The lambdas hold `this`, so a rig has to stay at the address where it was built.
        links.instrumentsPlotPosition = [this](QPointF p) { instruments = p; };
        links.instrumentsPosition = [this] { return instruments; };
        links.receiverIdent = [this](unsigned type, const QString& port, const QString& rate) {
            identAsked.emplace_back(type, port, rate);
            return ident;
        };
        rig.gps.setLinks(std::move(links));
    }
    // The reader is stopped while the members that the links write to still exist; they are
    // destroyed before `rig`, which is declared first and so goes last.
    ~PanelRig()
    {
        rig.gps.stopReader();
        rig.gps.window()->close();
        OldSettings::removeItem(kTransparentKey);
    }
    GPSController& gps() { return rig.gps; }
    // The type number doubles as the row of the combo box, so the rows must follow the order of
    // the type numbers.
    void setType(unsigned type)
    {
        rig.settings.typeComboBox()->setCurrentIndex(int(type));
        rig.settings.getGPSSettingsSelection();
    }
};

// Status A marks a valid fix: 12:51:06 UTC, 38°54.5087'N 77°26.4523'W, 5.2 knots on course 54.7.
const std::string kRmc = sentence("$GPRMC,125106,A,3854.5087,N,07726.4523,W,5.2,54.7,241011,10.5,W,A");
const std::string kGga = sentence("$GPGGA,125106,3854.5087,N,07726.4523,W,1,10,2.0,268.8,M,-33.9,M,,");

} // namespace

TEST(GPSPanel, AFixFillsTheFieldsAndTheEndOfAConnectionEmptiesThem)
{
    Pty pty;
    PanelRig p({ pty.path() });
    p.gps().awakeFromNib();
    // Waking starts the reader's own thread; the test turns the reader itself.
    p.gps().stopReader();
    // This only asks for the connection; the port is opened by the reader's turn in the step that
    // follows.
    p.gps().onGPSConnect();
    p.rig.step();
    ASSERT_TRUE(p.gps().hasConnection());
    pty.send(kGga);
    pty.send(kRmc);
    // The HDOP here is 1.3 while kGga carries 2.0, so the check below tells which sentence the
    // figure came from.
    pty.send(sentence("$GPGSA,A,3,03,09,,,,,,,,,,,2.5,1.3,2.1"));
    ASSERT_TRUE(p.rig.stepUntil([&] {
        return !p.gps().utcField()->text().isEmpty() && p.gps().gpsSatelliteController()->altitude() != 0
            && p.gps().gpsSatelliteController()->hDop() != 0;
    }));
    EXPECT_EQ(p.gps().utcField()->text(), QStringLiteral("12:51:06"));
    EXPECT_TRUE(p.gps().latitudeField()->text().contains(QStringLiteral("38")));
    EXPECT_TRUE(p.gps().latitudeField()->text().contains(QStringLiteral("N")));
    EXPECT_TRUE(p.gps().longitudeField()->text().contains(QStringLiteral("077")));
    EXPECT_TRUE(p.gps().sogField()->text().contains(QStringLiteral("5.2")));
    // The course of 54.7 is rounded to three digits in the field, 055, but cut to the whole degree
    // 54 on the compass.
    EXPECT_TRUE(p.gps().cogField()->text().startsWith(QStringLiteral("055")));
    EXPECT_FALSE(p.gps().fixField()->text().isEmpty());
    EXPECT_EQ(p.gps().compassView()->heading(), 54);
    EXPECT_EQ(p.gps().compassView()->range(), 90);
    EXPECT_FLOAT_EQ(p.gps().gpsSatelliteController()->hDop(), 1.3f);
    // The sentence gives metres and the controller keeps feet: 268.8 m × 3.28084 is about 881.89
    // ft.
    EXPECT_NEAR(p.gps().gpsSatelliteController()->altitude(), 268.8 * 3.28084, 0.01);

    p.gps().closeConnection();
    p.rig.step();
    for (QLabel* field : { p.gps().utcField(), p.gps().latitudeField(), p.gps().longitudeField(), p.gps().sogField(),
             p.gps().cogField(), p.gps().fixField() })
        EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
    EXPECT_FALSE(p.gps().compassView()->isEnabledStrip());
    EXPECT_EQ(p.gps().gpsSatelliteController()->hDop(), 0.0f);
}

TEST(GPSPanel, StoredTransparencyFadesThePanelAndItsThreeDrawers)
{
    // The flag has to be stored before the panel wakes, because waking applies it.
    OldSettings::setItem(kTransparentKey, true);
    PanelRig p;
    p.gps().awakeFromNib();
    p.gps().stopReader();
    EXPECT_TRUE(p.gps().transparentButton()->isChecked());
    EXPECT_NEAR(p.gps().window()->windowOpacity(), 0.7, 0.01);
    EXPECT_TRUE(p.gps().window()->windowFlags().testFlag(Qt::NoDropShadowWindowHint));
    EXPECT_NEAR(p.gps().gpsSatelliteController()->satelliteDrawer()->windowOpacity(), 0.7, 0.01);
    EXPECT_NEAR(p.waypoints.waypointDrawer()->windowOpacity(), 0.7, 0.01);
    EXPECT_NEAR(p.simulator.simulateView()->windowOpacity(), 0.7, 0.01);

    // Unticking the button takes effect at once, without saving; the stored value is checked only
    // after saveSettings.
    p.gps().transparentButton()->setChecked(false);
    EXPECT_NEAR(p.gps().window()->windowOpacity(), 1.0, 0.01);
    EXPECT_FALSE(p.gps().window()->windowFlags().testFlag(Qt::NoDropShadowWindowHint));
    EXPECT_NEAR(p.simulator.simulateView()->windowOpacity(), 1.0, 0.01);
    p.gps().saveSettings();
    // The fallback is true, so a false answer can only be a value that was really stored.
    EXPECT_FALSE(OldSettings::boolItem(kTransparentKey, true));
}

TEST(GPSPanel, LightModesDarkenTheSixFieldsAndTheCompass)
{
    PanelRig p;
    p.gps().awakeFromNib();
    p.gps().stopReader();
    // The daytime colour is taken before any notification, as the reference for both the darkened
    // and the restored colours.
    const QColor day = p.gps().utcField()->palette().color(QPalette::Base);
    // Dusk scales the colour to three quarters: a red of 255 becomes about 191, or 0.749, which
    // the tolerance of 0.01 allows for.
    NotificationCenter::defaultCenter().post(QStringLiteral("lightNotification"), QVariant(QStringLiteral("duskLight")));
    for (QLabel* field : { p.gps().utcField(), p.gps().latitudeField(), p.gps().longitudeField(), p.gps().sogField(),
             p.gps().cogField(), p.gps().fixField() })
        EXPECT_NEAR(field->palette().color(QPalette::Base).redF(), day.redF() * 0.75, 0.01);
    EXPECT_NEAR(p.gps().compassView()->backgroundColor().redF(), day.redF() * 0.75, 0.01);
    // The match is exact here, so the day colour has to come back itself and not as a rounded
    // product.
    NotificationCenter::defaultCenter().post(QStringLiteral("lightNotification"), QVariant(QStringLiteral("sunrise")));
    EXPECT_EQ(p.gps().fixField()->palette().color(QPalette::Base), day);
}

TEST(GPSPanel, ResizingKeepsTheShapeOfTheMinimumSize)
{
    PanelRig p;
    QWidget* panel = p.gps().window();
    panel->show();
    const QSize minimum = panel->minimumSize();
    // With a minimum width of 0 the resize below would prove nothing.
    ASSERT_GT(minimum.width(), 0);
    // Only the width is doubled. With a minimum of 300 by 200, a request for 600 by 200 should end
    // as 600 by 400, give or take a pixel of rounding.
    panel->resize(2 * minimum.width(), minimum.height());
    ASSERT_TRUE(spinUntil([&] { return panel->width() == 2 * minimum.width(); }));
    EXPECT_NEAR(panel->height(), 2 * minimum.height(), 1);
}

TEST(GPSPanel, MenuValidation)
{
    Pty pty;
    PanelRig p({ pty.path() });
    GPSController& gps = p.gps();
    const auto enabled = [&](QAction* item) { return gps.validateMenuItem(item); };

    // A port is named; receiver type Other NMEA (4).
    EXPECT_TRUE(enabled(gps.gpsConnectMenuItem()));
    EXPECT_TRUE(enabled(gps.gpsSimulateMenuItem()));
    EXPECT_TRUE(enabled(gps.gpsFileMenuItem()));
    EXPECT_FALSE(enabled(gps.gpsInfoMenuItem()));
    EXPECT_FALSE(enabled(gps.gpsAnchorAlarmMenuItem()));
    struct Case {
        unsigned type;
        bool info;
    };
    for (const Case c : { Case { GPSSettingsController::kGarmin, true }, Case { GPSSettingsController::kMagellan, true },
             Case { GPSSettingsController::kSiRF, true }, Case { GPSSettingsController::kFuruno, false } }) {
        p.setType(c.type);
        EXPECT_EQ(enabled(gps.gpsInfoMenuItem()), c.info) << c.type;
    }
    // Garmin allows the information item, so when it is refused later the cause is the simulation
    // and not the receiver type.
    p.setType(GPSSettingsController::kGarmin);

    // The anchor item waits for the first fix to reach the instruments.
    gps.processRawSentence(kRmc);
    // The sentence went in without any port; its valid position passed through the plot link into
    // `instruments`, which held kNoPosition until then.
    EXPECT_TRUE(enabled(gps.gpsAnchorAlarmMenuItem()));

    gps.onGPSSimulate();
    EXPECT_FALSE(enabled(gps.gpsConnectMenuItem()));
    EXPECT_FALSE(enabled(gps.gpsFileMenuItem()));
    EXPECT_FALSE(enabled(gps.gpsInfoMenuItem()));
    // The same call that closes a port also ends the simulation.
    gps.closeConnection();
    p.rig.step();
    EXPECT_TRUE(enabled(gps.gpsInfoMenuItem()));
}

TEST(GPSPanel, ReceiverInformationThroughTheLink)
{
    Pty pty;
    PanelRig p({ pty.path() });
    p.setType(GPSSettingsController::kGarmin);
    QStringList shown;
    // The message box is modal and would hold up the test, so its text is noted and it is accepted
    // from here.
    ModalAnswerer answer([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            shown << box->text();
            box->accept();
        }
    });

    // Unconnected: asked at once, on the settings' port and rate.
    p.ident = QStringLiteral("GPSMAP 76 Software Version 3.20");
    p.gps().onGPSInfo();
    ASSERT_EQ(p.identAsked.size(), 1u);
    // Type 0 is the Garmin chosen above.
    EXPECT_EQ(p.identAsked[0], std::make_tuple(0u, pty.path(), QStringLiteral("4800")));
    EXPECT_EQ(shown, QStringList { *p.ident });

    // Connected: the port is given up first, and the receiver asked once it is closed.
    p.gps().onGPSConnect();
    p.rig.step();
    ASSERT_TRUE(p.gps().hasConnection());
    // With no answer to give, the second box must show the failure text, which sets it apart from
    // the first.
    p.ident.reset();
    p.gps().onGPSInfo();
    // The count is still 1 because the reader holds the port until its next turn; the request then
    // arrives through the event loop, hence the wait for the second box.
    EXPECT_EQ(p.identAsked.size(), 1u);
    p.rig.step();
    EXPECT_FALSE(p.gps().hasConnection());
    ASSERT_TRUE(spinUntil([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown[1], Alert::localizedStringWithKey(QStringLiteral("NSUnableToObtainInfo")));

    // A later closing does not ask again.
    p.gps().onGPSConnect();
    p.rig.step();
    p.gps().closeConnection();
    p.rig.step();
    // The condition never holds, so this simply runs the event loop for 50 ms and gives an
    // unwanted request time to appear.
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(p.identAsked.size(), 2u);

    // Other receivers are not asked.
    p.setType(GPSSettingsController::kFuruno);
    // The call goes straight to the method, so the refusal is tested without the help of menu
    // validation.
    p.gps().showGPSInfo();
    EXPECT_EQ(p.identAsked.size(), 2u);
}

TEST(GPSPanel, ScriptingProperties)
{
    Pty pty;
    PanelRig p({ pty.path() });
    GPSController& gps = p.gps();
    // Neither connected nor simulating: empty, but the settings can connect.
    EXPECT_EQ(gps.scriptFix(), QString());
    EXPECT_FALSE(gps.scriptIsConnected());
    EXPECT_TRUE(gps.scriptCanConnect());

    gps.onGPSConnect();
    p.rig.step();
    // Taken before sending, so that the wait covers both new sentences: the altitude comes from
    // the first, the speed and course from the second.
    const std::size_t handled = p.rig.gps.count();
    pty.send(kGga);
    pty.send(kRmc);
    ASSERT_TRUE(p.rig.stepUntilHandled(handled, 2));
    EXPECT_TRUE(gps.scriptIsConnected());
    EXPECT_EQ(gps.scriptLatitude(), gps.latitudeField()->text().trimmed());
    EXPECT_FALSE(gps.scriptLatitude().startsWith(QLatin1Char(' ')));
    EXPECT_EQ(gps.scriptLongitude(), gps.longitudeField()->text().trimmed());
    EXPECT_EQ(gps.scriptSog(), gps.sogField()->text().trimmed());
    EXPECT_EQ(gps.scriptCog(), gps.cogField()->text().trimmed());
    EXPECT_EQ(gps.scriptUtc(), QStringLiteral("12:51:06"));
    EXPECT_EQ(gps.scriptFix(), gps.fixField()->text());
    UnitsModel* units = UnitsModel::units();
    // The units model is shared by the whole process, so its code is put back after the loop; a
    // failed EXPECT does not leave the loop early.
    const std::uint32_t before = units->surfaceDistanceUnits();
    // Codes 1 and 3 give metres, 268.8 rounded to 269; codes 0, 2 and 4 give feet, 881.89 rounded
    // to 882; code 5 gives no altitude.
    const std::pair<std::uint32_t, QString> altitudes[] = { { 0, "882'" }, { 1, "269m" }, { 2, "882'" }, { 3, "269m" },
        { 4, "882'" }, { 5, "" } };
    for (const auto& [code, text] : altitudes) {
        units->setSurfaceDistanceUnits(code);
        EXPECT_EQ(gps.scriptAltitude(), text) << code;
    }
    units->setSurfaceDistanceUnits(before);

    // The instruments lost the position (the no-fix alarm): latitude, speed and course empty.
    p.instruments = QPointF(kNoPosition, kNoPosition);
    // The receiver's last sentence was still valid, so these values are emptied by the lost
    // instruments position alone.
    EXPECT_EQ(gps.scriptLatitude(), QString());
    EXPECT_EQ(gps.scriptSog(), QString());
    EXPECT_EQ(gps.scriptLongitude(), QString()); // not "-10000" as a longitude
    // The receiver's own fix invalid while the instruments still hold one: longitude empty.
    const std::size_t beforeInvalid = p.rig.gps.count();
    pty.send(sentence("$GPRMC,125107,V,,,,,,,241011,,,N"));
    ASSERT_TRUE(p.rig.stepUntilHandled(beforeInvalid));
    // x is the longitude and y the latitude. The position is set by hand after the void sentence,
    // so the latitude follows the instruments while the longitude also needs the receiver's own
    // fix.
    p.instruments = QPointF(-77.4, 38.9);
    EXPECT_FALSE(gps.scriptLatitude().isEmpty());
    EXPECT_EQ(gps.scriptLongitude(), QString());

    // The port is closed first, so that being connected below can only mean the simulation.
    gps.closeConnection();
    p.rig.step();
    gps.onGPSSimulate();
    EXPECT_TRUE(gps.scriptIsConnected());
    EXPECT_TRUE(gps.scriptCanConnect());
    EXPECT_EQ(gps.scriptFix(), Alert::localizedStringWithKey(QStringLiteral("NSSimulate")));
    // The altitude is empty although a real one was received earlier in this test.
    EXPECT_EQ(gps.scriptAltitude(), QString());
    gps.closeConnection();
    p.rig.step();
}

// The instruments panel, its settings drawer, its monitor and its answers to scripting.

#include "InstrumentsTestSupport.h"

#include "core/Alert.h"
#include "core/NSCompassView.h"
#include "core/OldSettings.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QWidget>

#include <gtest/gtest.h>

using namespace marlix;
using namespace marlix::test;

namespace {

// Exercises the settings drawer, the panel window, the monitor and the scripting answers through
// their real widgets. Settings tests store values in OldSettings, fill the port list, load the
// choices and then read them back through the drawer or the controller. Because OldSettings
// outlives a single test, this fixture removes the four instrument keys before and after each of
// its tests. The panel tests drive an InstrumentsRig with sentences, notifications and button
// changes and look at what the widgets then show.
struct InstrumentsSettings : ::testing::Test {
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear()
    {
        for (const char* key : { "instrumentsUseGPSPort", "instrumentsSerialPort", "instrumentsRate",
                 "instrumentsWindowTransparent" })
            OldSettings::removeItem(QString::fromLatin1(key));
    }
};

} // namespace

// With an empty port list, sharing the GPS port switches itself on and the port box is disabled.
// The selection call returns false and canConnect stays false, because sharing leaves no port of
// its own to open.
TEST_F(InstrumentsSettings, NoPortOnTheMachineMeansTheGPSPort)
{
    InstrumentsSettingsController settings;
    settings.fillLists({});
    EXPECT_FALSE(settings.getInstrumentsSettingsSelection());
    EXPECT_TRUE(settings.useGPSPortButton()->isChecked());
    EXPECT_TRUE(settings.useGPSPort());
    EXPECT_FALSE(settings.portComboBox()->isEnabled());
    EXPECT_FALSE(settings.canConnect());
    EXPECT_EQ(settings.rateComboBox()->count(), 6);
    EXPECT_EQ(settings.rateComboBox()->itemText(0), QStringLiteral("4800"));
    EXPECT_EQ(settings.rateComboBox()->itemText(5), QStringLiteral("115200"));
}

// Follows a stored choice into the drawer, through a change by the user, and back into the store.
TEST_F(InstrumentsSettings, LoadSelectAndSaveRoundTrip)
{
    OldSettings::setItem(QStringLiteral("instrumentsSerialPort"), QStringLiteral("/dev/ttyUSB1"));
    OldSettings::setItem(QStringLiteral("instrumentsRate"), QStringLiteral("38400"));
    OldSettings::setItem(QStringLiteral("instrumentsUseGPSPort"), false);
    InstrumentsSettingsController settings;
    // The lists are filled before loading, so that the stored port and rate can be matched with
    // entries in them.
    settings.fillLists({ QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1") });
    settings.loadSettings();
    // The "/dev/" prefix of the stored name is dropped to match the listed name, and the short
    // form is what gets saved later.
    EXPECT_EQ(settings.port(), QStringLiteral("ttyUSB1"));
    EXPECT_EQ(settings.rate(), QStringLiteral("38400"));
    EXPECT_FALSE(settings.useGPSPort());
    settings.useGPSPortButton()->setChecked(true);
    EXPECT_TRUE(settings.useGPSPort()); // the mirror follows the box
    settings.saveSettings();
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("instrumentsSerialPort")), QStringLiteral("ttyUSB1"));
    // The fallback passed in is false, so true can come from nothing but the saved value.
    EXPECT_TRUE(OldSettings::boolItem(QStringLiteral("instrumentsUseGPSPort"), false));
}

// A stored port the machine does not list now (unplugged) stays the choice, marked not present,
// so the instruments keep their own port and connect once it is back; another can be chosen.
TEST_F(InstrumentsSettings, AStoredPortNoLongerListedStaysTheChoiceMarkedNotPresent)
{
    OldSettings::setItem(QStringLiteral("instrumentsSerialPort"), QStringLiteral("ttyGone"));
    OldSettings::setItem(QStringLiteral("instrumentsRate"), QStringLiteral("4800"));
    InstrumentsSettingsController settings;
    settings.fillLists({ QStringLiteral("ttyUSB0") });
    settings.loadSettings();
    // An absent port still counts as a choice, so this returns true and the instruments do not
    // fall back to sharing.
    EXPECT_TRUE(settings.getInstrumentsSettingsSelection());
    EXPECT_EQ(settings.port(), QStringLiteral("ttyGone"));
    // The mark belongs to the displayed text alone. port() and the saved value keep the bare name,
    // or the port would not be recognised when it returns.
    EXPECT_EQ(settings.portComboBox()->currentText(),
        QStringLiteral("ttyGone — ") + Alert::localizedStringWithKey(QStringLiteral("NSPortAbsent")));
    settings.saveSettings();
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("instrumentsSerialPort")), QStringLiteral("ttyGone"));
    settings.portComboBox()->setCurrentIndex(0);
    EXPECT_TRUE(settings.getInstrumentsSettingsSelection());
    EXPECT_EQ(settings.port(), QStringLiteral("ttyUSB0"));
}

// Tries to connect twice, first with a port but no rate, then with both. The first attempt must
// show the panel with its settings open and leave no command for the reader.
TEST_F(InstrumentsSettings, ConnectWithoutARateOpensTheSettingsInstead)
{
    InstrumentsRig rig;
    rig.settings.fillLists({ QStringLiteral("ttyUSB0") });
    rig.settings.portComboBox()->setCurrentIndex(0);
    rig.settings.getInstrumentsSettingsSelection();
    rig.controller.onInstrumentsConnect();
    EXPECT_TRUE(rig.settings.isOpen());
    EXPECT_TRUE(rig.controller.settingsButton()->isChecked());
    EXPECT_TRUE(rig.controller.window()->isVisible());
    EXPECT_EQ(rig.controller.threadCommand(), InstrumentsReader::kNone);
    // The menu item stays enabled without a rate because choosing it leads to the settings.
    // Scripting gets a plain no instead.
    EXPECT_TRUE(rig.controller.validateMenuItem(rig.controller.instrumentsConnectMenuItem()));
    EXPECT_FALSE(rig.controller.scriptCanConnect());

    rig.settings.rateComboBox()->setCurrentIndex(0);
    // The new rate is taken over from the combo box by this call, before the controller is asked
    // whether it can connect.
    rig.settings.getInstrumentsSettingsSelection();
    EXPECT_TRUE(rig.controller.scriptCanConnect());
    rig.controller.onConnectCommand();
    // What is checked is the command left for the reader, not an open port, so no device is
    // needed.
    EXPECT_EQ(rig.controller.threadCommand(), InstrumentsReader::kOpen);
    rig.controller.window()->close();
    // Closing the panel asks the reader to close the port.
    EXPECT_EQ(rig.controller.threadCommand(), InstrumentsReader::kClose);
}

// The same depth reading is asked for twice, with sharing off and then on, to show that the
// scripting answer depends on the connection state and not just on the field.
TEST(InstrumentsPanel, ScriptingAnswersEmptyTextWhileNeitherConnectedNorSharing)
{
    InstrumentsRig rig;
    rig.settings.fillLists({ QStringLiteral("ttyUSB0") });
    rig.settings.getInstrumentsSettingsSelection();
    rig.controller.processRawSentence(NMEA::withChecksum("$SDDBT,20.2,f,6.1,M,3.3,F"));
    // Makes sure a depth is on the panel; otherwise the empty answer below would prove nothing.
    ASSERT_FALSE(rig.controller.depthField()->text().isEmpty());
    EXPECT_TRUE(rig.controller.scriptDepth().isEmpty());
    EXPECT_FALSE(rig.controller.scriptIsConnected());
    // The same reading while sharing the GPS port: the field's text, trimmed.
    rig.settings.useGPSPortButton()->setChecked(true);
    EXPECT_EQ(rig.controller.scriptDepth(), rig.controller.depthField()->text().trimmed());
    EXPECT_FALSE(rig.controller.scriptDepth().isEmpty());
    // Sharing the GPS port counts as connected for scripting, although the instruments have opened
    // no port themselves.
    EXPECT_TRUE(rig.controller.scriptIsConnected());
    EXPECT_TRUE(rig.controller.scriptCanConnect());
    // The properties are there by name for the scripting bus.
    EXPECT_EQ(rig.controller.property("depth").toString(), rig.controller.scriptDepth());
    EXPECT_TRUE(rig.controller.property("isConnected").toBool());
}

// Doubles the width and leaves the height at its minimum; the panel has to correct the height to
// twice the minimum by itself.
TEST(InstrumentsPanel, ResizingKeepsTheShapeOfTheMinimumSize)
{
    InstrumentsRig rig;
    QWidget* panel = rig.controller.window();
    panel->show();
    const QSize minimum = panel->minimumSize();
    // A minimum width of zero would make the doubled size meaningless.
    ASSERT_GT(minimum.width(), 0);
    panel->resize(2 * minimum.width(), minimum.height());
    // The correction may need the event loop, so the test spins until the width has settled. One
    // pixel of tolerance on the height allows for rounding.
    ASSERT_TRUE(spinUntil([&] { return panel->width() == 2 * minimum.width(); }));
    EXPECT_NEAR(panel->height(), 2 * minimum.height(), 1);
    panel->close();
}

TEST(InstrumentsPanel, LightModesDarkenTheFieldsAndTheCompass)
{
    InstrumentsRig rig;
    rig.controller.awakeFromNib();
    rig.controller.stopReader(); // the panel is what this test is about
    // The colour before any light notification is the reference for all the factors below.
    const QColor day = rig.controller.depthField()->palette().color(QPalette::Base);
    NotificationCenter::defaultCenter().post(QStringLiteral("lightNotification"), QVariant(QStringLiteral("duskLight")));
    const QColor dusk = rig.controller.depthField()->palette().color(QPalette::Base);
    EXPECT_NEAR(dusk.redF(), day.redF() * 0.75, 0.01);
    EXPECT_EQ(rig.controller.compassView()->backgroundColor(), dusk);
    NotificationCenter::defaultCenter().post(QStringLiteral("lightNotification"), QVariant(QStringLiteral("nightLight")));
    // Night is half of the day colour, not half of dusk: posted after dusk, it must give 0.5 and
    // not 0.375. So the factor is applied to the original colour and does not build up.
    EXPECT_NEAR(rig.controller.compassView()->backgroundColor().redF(), day.redF() * 0.5, 0.01);
    NotificationCenter::defaultCenter().post(QStringLiteral("lightNotification"), QVariant(QStringLiteral("dayLight")));
    // An exact match shows that the day colour is restored as it was, with no rounding left from
    // the darker modes.
    EXPECT_EQ(rig.controller.compassView()->backgroundColor(), day);
    EXPECT_EQ(rig.controller.compassView()->range(), 90);
}

// Starts from a stored "on", so loading must set the button, the opacity of 0.7 and the window
// without a shadow. Switching off restores full opacity, and the save has to overwrite the stored
// value.
TEST_F(InstrumentsSettings, TransparencyIsRememberedAndApplied)
{
    OldSettings::setItem(QStringLiteral("instrumentsWindowTransparent"), true);
    InstrumentsRig rig;
    rig.controller.loadSettings();
    EXPECT_TRUE(rig.controller.transparentButton()->isChecked());
    EXPECT_NEAR(rig.controller.window()->windowOpacity(), 0.7, 0.01);
    EXPECT_TRUE(rig.controller.window()->windowFlags().testFlag(Qt::NoDropShadowWindowHint));
    rig.controller.transparentButton()->setChecked(false);
    EXPECT_NEAR(rig.controller.window()->windowOpacity(), 1.0, 0.01);
    rig.controller.saveSettings();
    // The fallback is true here, so a missing key would fail the test; false must really have been
    // stored.
    EXPECT_FALSE(OldSettings::boolItem(QStringLiteral("instrumentsWindowTransparent"), true));
}

// Sends the same heading before and after the monitor is started. Block 0 must belong to the
// second one, since nothing sent earlier is kept.
TEST(InstrumentsPanel, MonitorRecordsOnlyWhileStartedInTheColoursOfHandling)
{
    InstrumentsRig rig;
    InstrumentsMonitorController* monitor = rig.controller.instrumentsMonitorController();
    rig.controller.processRawSentence(NMEA::withChecksum("$IIHDT,10.0,T"));
    EXPECT_TRUE(monitor->monitorTextView()->toPlainText().isEmpty());
    monitor->onInstrumentsMonitorStart();
    rig.controller.processRawSentence(NMEA::withChecksum("$IIHDT,10.0,T"));
    rig.controller.processRawSentence(NMEA::withChecksum("$GPZDA,201530.00,04,07,2002,00,00"));
    rig.controller.updateMonitor(QStringLiteral("#### Open ttyUSB0 at 4800"));
    QTextDocument* doc = monitor->monitorTextView()->document();
    // At least three, since the document may hold an extra empty block after the last line.
    ASSERT_GE(doc->blockCount(), 3);
    // Reads the colour of the first piece of text in a block, so the block must not be empty.
    auto colourOf = [&](int block) { return doc->findBlockByNumber(block).begin().fragment().charFormat().foreground().color(); };
    // The sentence went in with a checksum, but the monitor shows it without one.
    EXPECT_EQ(doc->findBlockByNumber(0).text(), QStringLiteral("$IIHDT,10.0,T"));
    // Green marks a sentence with a handler. Yellow is used both for an unknown type, such as ZDA,
    // and for the reader's own notes passed to updateMonitor.
    EXPECT_EQ(colourOf(0), QColor(0, 220, 0));
    EXPECT_EQ(colourOf(1), QColor(Qt::yellow));
    EXPECT_EQ(colourOf(2), QColor(Qt::yellow));
}

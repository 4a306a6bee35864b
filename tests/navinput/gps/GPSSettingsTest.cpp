// The GPS settings drawer and the monitor drawer.

#include "navinput/GPSMonitorController.h"
#include "navinput/GPSSettingsController.h"

#include "core/Alert.h"
#include "core/OldSettings.h"
#include "platform/MainQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <future>
#include <tuple>

using namespace marlix;

namespace {

const QStringList kPorts { QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1") };

void clearKeys()
{
    for (const char* key : { "serialPort", "rate", "repeatSerialPort", "repeatRate", "type", "repeat", "autopilot" })
        OldSettings::removeItem(QString::fromLatin1(key));
}

struct Settings : ::testing::Test {
    void SetUp() override { clearKeys(); }
    void TearDown() override { clearKeys(); }
};

} // namespace

TEST_F(Settings, ListsAndDefaults)
{
    GPSSettingsController s;
    s.fillLists(kPorts);
    s.loadSettings();
    EXPECT_EQ(s.typeComboBox()->count(), 6);
    EXPECT_EQ(s.type(), GPSSettingsController::kOther);
    EXPECT_EQ(s.rateComboBox()->currentText(), QStringLiteral("4800"));
    EXPECT_EQ(s.repeatRateComboBox()->currentIndex(), -1);
    EXPECT_EQ(s.portComboBox()->currentIndex(), -1); // no port until one is chosen
    EXPECT_EQ(s.portComboBox()->maxVisibleItems(), 3);
    EXPECT_TRUE(s.canConnect());
    // Without a chosen port nothing is taken.
    EXPECT_FALSE(s.getGPSSettingsSelection());
    EXPECT_TRUE(s.port().isNull());
    EXPECT_TRUE(s.rate().isNull());
}

TEST_F(Settings, SavedTypeOutOfRangeBecomesOther)
{
    const struct {
        qint64 saved;
        unsigned type;
    } cases[] = { { 0, 0 }, { 5, 5 }, { 6, 4 }, { 99, 4 }, { -1, 4 } };
    for (const auto& c : cases) {
        OldSettings::setItem(QStringLiteral("type"), c.saved);
        GPSSettingsController s;
        s.fillLists(kPorts);
        s.loadSettings();
        EXPECT_EQ(s.type(), c.type) << c.saved;
    }
}

TEST_F(Settings, LoadSelectAndSaveRoundTrip)
{
    OldSettings::setItem(QStringLiteral("serialPort"), QStringLiteral("/dev/ttyUSB1"));
    OldSettings::setItem(QStringLiteral("rate"), QStringLiteral("38400"));
    OldSettings::setItem(QStringLiteral("repeatSerialPort"), QStringLiteral("ttyS0"));
    OldSettings::setItem(QStringLiteral("repeatRate"), QStringLiteral("9600"));
    OldSettings::setItem(QStringLiteral("type"), qint64(2));
    OldSettings::setItem(QStringLiteral("repeat"), true);
    OldSettings::setItem(QStringLiteral("autopilot"), true);

    GPSSettingsController s;
    s.fillLists(kPorts);
    s.loadSettings();
    EXPECT_EQ(s.port(), QStringLiteral("ttyUSB1")); // the device path reduced to the list's name
    EXPECT_EQ(s.rate(), QStringLiteral("38400"));
    EXPECT_EQ(s.repeatPort(), QStringLiteral("ttyS0"));
    EXPECT_EQ(s.repeatRate(), QStringLiteral("9600"));
    EXPECT_EQ(s.type(), GPSSettingsController::kSiRF);
    EXPECT_TRUE(s.repeat());
    EXPECT_TRUE(s.autopilotOnly());
    EXPECT_FALSE(s.repeatSame());
    EXPECT_TRUE(s.repeatRateComboBox()->isEnabled());

    clearKeys();
    s.saveSettings();
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("serialPort")), QStringLiteral("ttyUSB1"));
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("rate")), QStringLiteral("38400"));
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("repeatSerialPort")), QStringLiteral("ttyS0"));
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("repeatRate")), QStringLiteral("9600"));
    EXPECT_EQ(OldSettings::integerItem(QStringLiteral("type"), -1), 2);
    EXPECT_TRUE(OldSettings::boolItem(QStringLiteral("repeat"), false));
    EXPECT_TRUE(OldSettings::boolItem(QStringLiteral("autopilot"), false));
}

TEST_F(Settings, AbsentChoicesAreKeptAndShownAsNotPresent)
{
    // A saved port that the machine does not have now stays the choice, marked not present;
    // the stored value stays.
    OldSettings::setItem(QStringLiteral("serialPort"), QStringLiteral("/dev/ttyACM7"));
    OldSettings::setItem(QStringLiteral("repeatRate"), QStringLiteral("19200"));
    GPSSettingsController s;
    s.fillLists(kPorts);
    s.loadSettings();
    EXPECT_EQ(s.portComboBox()->count(), 4);
    EXPECT_EQ(s.portComboBox()->currentIndex(), 3);
    EXPECT_EQ(s.portComboBox()->currentText(), QStringLiteral("ttyACM7 — not present"));
    EXPECT_EQ(s.port(), QStringLiteral("ttyACM7"));
    EXPECT_EQ(s.repeatPortComboBox()->count(), 3) << "the GPS port's absence is its own";
    s.repeatButton()->setChecked(true); // repeat on, but no repeat port: saved as NO
    s.saveSettings();
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("serialPort")), QStringLiteral("ttyACM7"));
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("repeatRate")), QStringLiteral("19200"));
    EXPECT_FALSE(OldSettings::boolItem(QStringLiteral("repeat"), true));
    // Loading again lists it once.
    s.loadSettings();
    EXPECT_EQ(s.portComboBox()->count(), 4);

    // Without any port at all the saved one is still the choice; without a saved one nothing
    // is taken.
    OldSettings::setItem(QStringLiteral("serialPort"), QStringLiteral("ttyUSB0"));
    GPSSettingsController absent;
    absent.fillLists({});
    absent.loadSettings();
    EXPECT_TRUE(absent.canConnect());
    EXPECT_EQ(absent.port(), QStringLiteral("ttyUSB0"));
    OldSettings::removeItem(QStringLiteral("serialPort"));
    GPSSettingsController none;
    none.fillLists({});
    none.loadSettings();
    EXPECT_FALSE(none.canConnect());
    EXPECT_FALSE(none.getGPSSettingsSelection());
    EXPECT_TRUE(none.port().isNull());
}

TEST_F(Settings, EnablingRules)
{
    GPSSettingsController s;
    s.fillLists(kPorts);
    s.loadSettings();
    s.portComboBox()->setCurrentIndex(1);
    ASSERT_TRUE(s.getGPSSettingsSelection());
    EXPECT_FALSE(s.autopilotOnlyButton()->isEnabled());
    EXPECT_FALSE(s.repeatPortComboBox()->isEnabled());
    EXPECT_FALSE(s.repeatRateComboBox()->isEnabled());

    // IP only: no port and rate lists; the remembered choices stay.
    s.typeComboBox()->setCurrentIndex(GPSSettingsController::kIPOnly);
    s.portComboBox()->setCurrentIndex(2);
    s.getGPSSettingsSelection();
    EXPECT_FALSE(s.portComboBox()->isEnabled());
    EXPECT_FALSE(s.rateComboBox()->isEnabled());
    s.typeComboBox()->setCurrentIndex(GPSSettingsController::kOther);
    s.portComboBox()->setCurrentIndex(1);
    s.getGPSSettingsSelection();
    EXPECT_TRUE(s.portComboBox()->isEnabled());

    // Repeat to the GPS port itself: its rate applies, the repeat rate list is off.
    s.repeatButton()->setChecked(true);
    s.repeatPortComboBox()->setCurrentIndex(1);
    s.getGPSSettingsSelection();
    EXPECT_TRUE(s.autopilotOnlyButton()->isEnabled());
    EXPECT_TRUE(s.repeatPortComboBox()->isEnabled());
    EXPECT_TRUE(s.repeatSame());
    EXPECT_FALSE(s.repeatRateComboBox()->isEnabled());
    s.repeatPortComboBox()->setCurrentIndex(0);
    s.getGPSSettingsSelection();
    EXPECT_TRUE(s.repeatRateComboBox()->isEnabled());

    // Repeat through the instruments' own port: the same.
    GPSSettingsController::InstrumentsPort instruments { false, QStringLiteral("ttyS0") };
    s.setInstrumentsPort([&] { return instruments; });
    s.getGPSSettingsSelection();
    EXPECT_TRUE(s.repeatToInstruments());
    EXPECT_FALSE(s.repeatRateComboBox()->isEnabled());
    instruments.sharesGPSPort = true; // the instruments read the GPS port: not their own port
    EXPECT_FALSE(s.repeatToInstruments());
    instruments = { false, QStringLiteral("ttyUSB0") };
    EXPECT_FALSE(s.repeatToInstruments());
}

// Other threads read the switches as the main thread last published them, without a wait: the
// main thread serves nothing here while they ask.
TEST_F(Settings, OtherThreadsReadThePublishedSwitchesWithoutWaiting)
{
    GPSSettingsController s;
    s.fillLists(kPorts);
    s.loadSettings();
    const auto fromAnotherThread = [&s] {
        auto answer = std::async(std::launch::async, [&s] {
            return std::make_tuple(s.repeat(), s.autopilotOnly(), s.repeatToInstruments());
        });
        EXPECT_EQ(answer.wait_for(test::kHangBound), std::future_status::ready);
        return answer.get();
    };

    // A box set (by the user, the settings or a script) is published at once.
    s.repeatButton()->setChecked(true);
    s.autopilotOnlyButton()->setChecked(true);
    EXPECT_EQ(fromAnotherThread(), std::make_tuple(true, true, false));
    s.autopilotOnlyButton()->setChecked(false);
    EXPECT_EQ(fromAnotherThread(), std::make_tuple(true, false, false));

    // The repeat through the instruments' port: published with the selection, and again when
    // the instruments' own port changed and the switches are published (the GPS input does so
    // with each sentence it hands to the main thread).
    GPSSettingsController::InstrumentsPort instruments { false, QStringLiteral("ttyUSB0") };
    s.setInstrumentsPort([&] { return instruments; });
    s.portComboBox()->setCurrentIndex(0);
    s.repeatPortComboBox()->setCurrentIndex(1);
    ASSERT_TRUE(s.getGPSSettingsSelection());
    EXPECT_EQ(fromAnotherThread(), std::make_tuple(true, false, true));
    instruments.port = QStringLiteral("ttyS0");
    EXPECT_EQ(fromAnotherThread(), std::make_tuple(true, false, true)) << "not yet published";
    EXPECT_FALSE(s.repeatToInstruments()) << "the main thread reads the boxes themselves";
    s.publishSwitches();
    EXPECT_EQ(fromAnotherThread(), std::make_tuple(true, false, false));

    // Quitting changes nothing: nobody is asked.
    MainQueue::setQuitting(true);
    const auto late = fromAnotherThread();
    MainQueue::setQuitting(false);
    EXPECT_EQ(late, std::make_tuple(true, false, false));
}

// ---- the monitor ----

TEST(GPSMonitor, AppendsOnlyWhileStartedAndKeepsABoundedText)
{
    GPSMonitorController m;
    QPlainTextEdit* view = m.monitorTextView();
    m.append(QStringLiteral("$GPGGA,1\n"), true);
    EXPECT_TRUE(view->toPlainText().isEmpty());

    m.onGPSMonitorStart();
    EXPECT_TRUE(m.start());
    EXPECT_EQ(m.startButton()->text(), Alert::localizedStringWithKey(QStringLiteral("NSStop")));
    m.append(QString(), true);
    m.append(QStringLiteral("$GPGGA,1\n"), true);
    m.append(QStringLiteral("$GPHDT,2\n"), false);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("$GPGGA,1\n$GPHDT,2\n"));

    for (int i = 0; i < GPSMonitorController::kMaximumLines + 500; ++i)
        m.append(QStringLiteral("$GPZDA,%1\n").arg(i), true);
    EXPECT_LE(view->document()->blockCount(), GPSMonitorController::kMaximumLines);
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("$GPZDA,%1\n").arg(GPSMonitorController::kMaximumLines + 499)));
    EXPECT_FALSE(view->toPlainText().contains(QStringLiteral("$GPGGA,1")));

    m.onGPSMonitorStart();
    EXPECT_EQ(m.startButton()->text(), Alert::localizedStringWithKey(QStringLiteral("NSStart")));
    m.onGPSMonitorClear();
    EXPECT_TRUE(view->toPlainText().isEmpty());
    m.onGPSMonitorClear(); // clearing an empty monitor changes nothing
    EXPECT_TRUE(view->document()->isEmpty());

    // Closing the drawer stops and clears the monitor.
    m.open();
    m.onGPSMonitorStart();
    m.append(QStringLiteral("$GPGGA,1\n"), true);
    m.close();
    EXPECT_FALSE(m.start());
    EXPECT_TRUE(view->toPlainText().isEmpty());
}

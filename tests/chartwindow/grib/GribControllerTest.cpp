// The weather panel with a manual timer and a fixed clock: opening files, picking the time to
// show, stepping and the animation, the contour field, the settings, the COAMPS and RTOFS
// boxes, the menu's validation, and the request area the overlay mails.

#include "chartwindow/GribController.h"
#include "chartwindow/NSChartAnnotateView.h"
#include "chartwindow/NSChartView.h"
#include "chartwindow/controllers/ControllerFixtures.h"
#include "core/Alert.h"
#include "core/OldSettings.h"
#include "platform/FilePanels.h"
#include "tests/support/TestSupport.h"
#include "weather/Grib1Builder.h"
#include "weather/GribModel.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace marlix {
namespace {

// Takes a day of January 2024 and a whole hour, so utc(15, 6) is the time of the 6 h forecast that
// gribFile writes.
QDateTime utc(int day, int hour) { return QDateTime(QDate(2024, 1, day), QTime(hour, 0), QTimeZone::utc()); }

// Steps that fire only when the test moves the clock.
class ManualTimers {
public:
    struct Entry {
        // An absolute time on the manual clock, not a delay.
        qint64 due;
        std::function<void()> action;
        // Set when the handle is destroyed and also when the step fires, so an entry runs at most
        // once.
        bool cancelled = false;
    };
    // The handle the controller holds. Destroying it cancels the step, and since handle and list
    // share the entry, either may go first.
    class Timer : public GribController::PlayTimer {
    public:
        explicit Timer(std::shared_ptr<Entry> e) : entry_(std::move(e)) {}
        ~Timer() override { entry_->cancelled = true; }

    private:
        std::shared_ptr<Entry> entry_;
    };

    // The returned function keeps a pointer to this object, so the timers must outlive the
    // controller that uses it. The due time counts from now_, which during a firing step is that
    // step's own due time.
    GribController::TimerStarter starter()
    {
        return [this](int ms, std::function<void()> action) {
            auto e = std::make_shared<Entry>(Entry{now_ + ms, std::move(action)});
            entries_.push_back(e);
            return std::make_unique<Timer>(e);
        };
    }
    // Fires the steps due up to the new time in order of due time, the earlier added first on a
    // tie. It searches afresh after each one because an action may cancel steps or start new ones:
    // if each step starts another 1500 ms later, advance(3000) from 0 fires at 1500 and 3000.
    void advance(qint64 ms)
    {
        const qint64 end = now_ + ms;
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto& e : entries_)
                if (!e->cancelled && e->due <= end && (!next || e->due < next->due))
                    next = e;
            if (!next)
                break;
            // The clock stands at the due time before the action runs, so a step started by the
            // action is timed from there and not from the end of the whole advance.
            now_ = next->due;
            // Marked before the call, or the next search would find the same entry again and never
            // end.
            next->cancelled = true;
            next->action();
        }
        // The last due time may lie before the end; the rest of the interval has to pass as well,
        // or later steps would drift.
        now_ = end;
    }

private:
    qint64 now_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

// A GRIB file of 2 x 2 grids: wind (u, v) or air temperature, at the given forecast hours
// after 2024-01-15 00:00 UTC.
QByteArray gribFile(const std::vector<int>& hours, bool wind)
{
    QByteArray out;
    // Each hour gives two messages for wind and one for temperature, laid end to end as a GRIB
    // file has them; {6, 12} with wind makes four.
    for (int h : hours)
        for (std::uint8_t parameter : wind ? std::vector<std::uint8_t>{33, 34} : std::vector<std::uint8_t>{11}) {
            test::Grib1Build b;
            b.parameter = parameter;
            b.p1 = std::uint16_t(h);
            // GRIB adds the reference value to the packed numbers. Temperature is coded in kelvin
            // and so needs a base near 280, while wind can start from zero.
            b.reference = wind ? 0.0 : 280.0;
            b.packed = {1, 2, 3, 4};
            const auto bytes = test::buildGrib1(b);
            out.append(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        }
    return out;
}

// Runs a real controller on replaced time, timers, beep, messages and chart centre. The settings
// and GribModel::grib() are shared between tests, so both ends of a test clear the keys, and the
// end closes the model.
class GribControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* key : kKeys)
            OldSettings::removeItem(QString::fromLatin1(key));
        controller = std::make_unique<GribController>();
        // The replacements go in before awakeFromNib, so that whatever waking does already meets
        // the test's clock, timers and sinks.
        controller->setTimerStarter(timers.starter());
        controller->setBeep([this] { ++beeps; });
        controller->setClock([this] { return now; });
        controller->setMessageSink([this](const QString& key, const QString& text) {
            messages << key;
            details << text;
        });
        controller->setChartVisibleQuery([] { return true; });
        controller->setCenterSource([this] { return centre; });
        controller->awakeFromNib();
    }
    void TearDown() override
    {
        // The controller goes first, so nothing it does on its way out can meet a closed model or
        // put back a key removed below.
        controller.reset();
        GribModel::grib()->close();
        for (const char* key : kKeys)
            OldSettings::removeItem(QString::fromLatin1(key));
    }

    // Each call writes a new file, f1.grb, f2.grb and so on, and closes it before opening so the
    // bytes are on disk. The check on f.open is an EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    bool open(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("f%1.grb").arg(++files));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        return controller->openGRIB(path);
    }
    // Read from the shared model, not from the panel's pop-up, so it tells which forecast is
    // really in force.
    QDateTime shown() const { return GribModel::grib()->viewForecastDate(); }

    static constexpr const char* kKeys[] = {"gribColorRed", "gribColorGreen", "gribColorBlue", "gribMarkerBarbs",
                                            "gribMarkerSize", "gribReducedDownloadSize", "gribInterval", "gribDays",
                                            "gribResolution", "DeliveryAccounts", "DeliveryAccountsBackup",
                                            "MailAccounts", "AccountsVersion"};
    QTemporaryDir dir;
    int files = 0;
    // Declared before the controller, which holds a starter pointing into it, so it is destroyed
    // after it.
    ManualTimers timers;
    int beeps = 0;
    QDateTime now = utc(15, 0);
    QPointF centre{-10000, -10000};
    QStringList messages;
    QStringList details; // beside messages: what was said under each
    std::unique_ptr<GribController> controller;
};

TEST_F(GribControllerTest, OneForecastTime)
{
    ASSERT_TRUE(open(gribFile({6}, true)));
    EXPECT_FALSE(controller->weatherPlayButton()->isEnabled());
    EXPECT_EQ(shown(), utc(15, 6));
    // With a single time, the next one is that time again and the beep marks the wrap; going back
    // below stays put without a beep.
    controller->onNextForecastGrib();
    EXPECT_EQ(shown(), utc(15, 6));
    EXPECT_EQ(beeps, 1);
    controller->onPreviousForecastGrib();
    EXPECT_EQ(shown(), utc(15, 6));
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(controller->showGrib());
    EXPECT_TRUE(controller->weatherPanel()->isVisible());
}

TEST_F(GribControllerTest, TheTimeShownAtOpening)
{
    // The first forecast 6 h after now is shown, in black.
    ASSERT_TRUE(open(gribFile({6, 12, 18}, true)));
    EXPECT_EQ(shown(), utc(15, 6));
    QComboBox* times = controller->weatherForecastPopUpButton();
    ASSERT_EQ(times->count(), 3);
    // No colour of its own means the pop-up's default one.
    EXPECT_FALSE(times->itemData(0, Qt::ForegroundRole).isValid());
    // Compared with the function's own answer, so the check holds in whichever time zone it runs;
    // the literal title below uses a local time for the same reason.
    EXPECT_EQ(times->itemText(0), GribModel::forecastTitle(utc(15, 6)));
    EXPECT_EQ(GribModel::forecastTitle(QDateTime(QDate(2024, 3, 5), QTime(6, 30))), QStringLiteral("Mar-05-24 06:30"));
    // All in the past: the last one, every title red.
    now = utc(16, 0);
    // The file is opened again because the time to show is picked at opening; moving the clock
    // alone is not what is tested here.
    ASSERT_TRUE(open(gribFile({6, 12, 18}, true)));
    EXPECT_EQ(shown(), utc(15, 18));
    for (int i = 0; i < times->count(); ++i)
        EXPECT_EQ(times->itemData(i, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red)) << i;
    // Between two times: the next one.
    now = utc(15, 7);
    ASSERT_TRUE(open(gribFile({6, 12, 18}, true)));
    EXPECT_EQ(shown(), utc(15, 12));
}

TEST_F(GribControllerTest, AnimationStepsEveryOneAndAHalfSecondsAndWraps)
{
    ASSERT_TRUE(open(gribFile({0, 6, 12, 18}, true)));
    EXPECT_TRUE(controller->weatherPlayButton()->isEnabled());
    QComboBox* times = controller->weatherForecastPopUpButton();
    times->setCurrentIndex(2);
    // The handler is called by hand after the index is set, as a user's pick would do; index 2 is
    // the 12 h forecast.
    controller->onForecastGrib();
    EXPECT_EQ(shown(), utc(15, 12));
    controller->onPlayGrib();
    EXPECT_EQ(controller->weatherPlayButton()->text(), Alert::localizedStringWithKey(QStringLiteral("NSStop")));
    // One millisecond short of the step nothing may change; the next millisecond must fire it.
    timers.advance(1499);
    EXPECT_EQ(shown(), utc(15, 12));
    timers.advance(1);
    EXPECT_EQ(shown(), utc(15, 18));
    EXPECT_EQ(beeps, 0);
    // After the last time, 18 h, the animation goes on at the first, 0 h, and beeps once for the
    // wrap.
    timers.advance(1500);
    EXPECT_EQ(shown(), utc(15, 0));
    EXPECT_EQ(beeps, 1);

    // Stop and start again within the step: one step per 1.5 s from the restart.
    timers.advance(500);
    // The button toggles: this press stops the animation and the second one starts it, 500 ms into
    // the running step.
    controller->onPlayGrib();
    EXPECT_EQ(controller->weatherPlayButton()->text(), Alert::localizedStringWithKey(QStringLiteral("NSPlay")));
    controller->onPlayGrib();
    timers.advance(1000);  // the old step would have fired here
    EXPECT_EQ(shown(), utc(15, 0));
    // 1000 + 500 ms since the restart makes the full 1500, so the new step is due exactly now.
    timers.advance(500);
    EXPECT_EQ(shown(), utc(15, 6));
    timers.advance(1499);
    EXPECT_EQ(shown(), utc(15, 6));

    // A pick, hiding the layer and opening a file each stop it.
    controller->onForecastGrib();
    EXPECT_FALSE(controller->playing());
    controller->onPlayGrib();
    controller->setShowGrib(false);
    EXPECT_FALSE(controller->playing());
    controller->onPlayGrib();
    ASSERT_TRUE(open(gribFile({0, 6}, true)));
    EXPECT_FALSE(controller->playing());
    // Long enough for six steps, so a timer left running would show. The 0 h forecast stays: it
    // equals the clock's time and so counts as not yet past.
    timers.advance(10000);
    EXPECT_EQ(shown(), utc(15, 0));
}

// Without wind components there is nothing to draw barbs or Beaufort marks from, so the contour is
// chosen at opening and the marker controls are disabled. Opening a wind file afterwards must undo
// this in the same controller.
TEST_F(GribControllerTest, AirTemperatureOnlyContoursAndTurnsTheMarkersOff)
{
    ASSERT_TRUE(open(gribFile({6}, false)));
    EXPECT_TRUE(controller->airTemperature());
    EXPECT_TRUE(controller->contour());
    EXPECT_TRUE(controller->weatherContourComboBox()->isEnabled());
    EXPECT_FALSE(controller->weatherBarbsButtonCell()->isEnabled());
    EXPECT_FALSE(controller->weatherBeaufortButtonCell()->isEnabled());
    EXPECT_FALSE(controller->weatherMarkerSizeSlider()->isEnabled());
    EXPECT_EQ(controller->legendImage(), QStringLiteral("current.jpg"));
    // The labels carry the number alone: the unit stands beside the field (no units source:
    // Fahrenheit).
    EXPECT_EQ(controller->weatherContourUnitField()->text(), QStringLiteral("°F"));
    // Wind: nothing contoured, barbs possible, the Beaufort legend.
    ASSERT_TRUE(open(gribFile({6}, true)));
    EXPECT_TRUE(controller->none());
    EXPECT_FALSE(controller->contour());
    EXPECT_TRUE(controller->weatherContourUnitField()->text().isEmpty());
    EXPECT_TRUE(controller->weatherBarbsButtonCell()->isEnabled());
    EXPECT_EQ(controller->legendImage(), QStringLiteral("beaufort.jpg"));
}

// A good file is opened first to show that the refusal also drops the earlier grids, their times
// and the visible layer.
TEST_F(GribControllerTest, AFileWithoutGridsIsRefused)
{
    ASSERT_TRUE(open(gribFile({6}, true)));
    EXPECT_FALSE(open(QByteArray("not a GRIB file")));
    EXPECT_EQ(messages, QStringList{QStringLiteral("NSInvalidGRIB")});
    EXPECT_FALSE(controller->showGrib());
    EXPECT_FALSE(controller->hasGrib());
    EXPECT_EQ(controller->weatherForecastPopUpButton()->count(), 0);
}

// Through the Open GRIB item: what a file could not show is told once, in the window, with the
// file's name and the reasons; a whole file says nothing.
TEST_F(GribControllerTest, WhatAFileCouldNotShowIsToldOnceWithTheFileAndWhy)
{
    const QByteArray two = gribFile({6, 12}, true);
    // A parameter the panel does not show (61, total precipitation) beside the wind.
    QByteArray unknown = gribFile({6}, true);
    {
        test::Grib1Build b;
        b.parameter = 61;
        b.p1 = 6;
        b.packed = {1, 2, 3, 4};
        const auto bytes = test::buildGrib1(b);
        // Added behind the two wind messages, so the file still opens and only the extra one is
        // reported.
        unknown.append(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }
    struct Case {
        const char* what;
        QByteArray bytes;
        bool opens;
        const char* key;    // null: no message
        const char* reason; // in the details
    };
    // In the second case the last 20 bytes are missing from the fourth message; the three before
    // it are whole, so the file opens all the same.
    const Case cases[] = {
        {"a whole file", two, true, nullptr, ""},
        {"a file cut inside its last message", two.left(two.size() - 20), true, "NSGRIBPartlyShown",
         "the file ends inside message"},
        {"a parameter not shown", unknown, true, "NSGRIBPartlyShown", "parameters not shown: 61"},
        {"no weather at all", QByteArray("a text file"), false, "NSInvalidGRIB", "no GRIB message was found in it"},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        messages.clear();
        details.clear();
        const QString name = QStringLiteral("told%1.grb").arg(++n);
        const QString path = dir.filePath(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(k.bytes);
        f.close();
        // Answers the file dialog in place of a user and must be set before the trigger. It refers
        // to a path that lives for one pass of the loop, so it is cleared straight after.
        setFilePanelAnswer([&path](QFileDialog&) { return QStringList{path}; });
        controller->weatherOpenGribMenuItem()->trigger();
        setFilePanelAnswer({});
        EXPECT_EQ(controller->hasGrib(), k.opens);
        if (!k.key) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
            continue;
        }
        // An ASSERT, because the lines below read the first detail and need one to exist.
        // Comparing the whole list also proves that the message came only once.
        ASSERT_EQ(messages, QStringList{QLatin1String(k.key)});
        // The details start with the bare file name, without its folder.
        EXPECT_TRUE(details.front().startsWith(name + QStringLiteral(":\n"))) << details.front().toStdString();
        EXPECT_TRUE(details.front().contains(QLatin1String(k.reason))) << details.front().toStdString();
    }
}

TEST_F(GribControllerTest, SettingsAndTheAccountKeysRemoved)
{
    // Defaults: orange, 12 h, 3 days, 0.5 degrees.
    EXPECT_EQ(controller->markerColor().rgb(), QColor::fromRgbF(1.0f, 0.5f, 0.0f).rgb());
    // Interval, days and resolution are kept in the shared model; the controller shows them as
    // checked menu items.
    EXPECT_EQ(GribModel::grib()->interval(), 12u);
    EXPECT_EQ(GribModel::grib()->days(), 3u);
    EXPECT_FLOAT_EQ(GribModel::grib()->resolution(), 0.5f);
    EXPECT_TRUE(controller->intervalMenuItem(12)->isChecked());
    // Two of the three colour keys are not a colour.
    OldSettings::setItem(QStringLiteral("gribColorRed"), 0.0);
    OldSettings::setItem(QStringLiteral("gribColorGreen"), 0.0);
    for (const char* key : {"DeliveryAccounts", "DeliveryAccountsBackup", "MailAccounts", "AccountsVersion"})
        OldSettings::setItem(QString::fromLatin1(key), 1);
    controller->loadSettings();
    // With blue missing, the stored red and green are ignored together and the default orange
    // stays, instead of a mix of stored and default parts.
    EXPECT_EQ(controller->markerColor().rgb(), QColor::fromRgbF(1.0f, 0.5f, 0.0f).rgb());
    for (const char* key : {"DeliveryAccounts", "DeliveryAccountsBackup", "MailAccounts", "AccountsVersion"})
        EXPECT_FALSE(OldSettings::hasItem(QString::fromLatin1(key))) << key;

    controller->setMarkerColor(QColor::fromRgbF(0.0f, 0.0f, 1.0f));
    controller->weatherBeaufortButtonCell()->setChecked(true);
    controller->setInterval(6);
    controller->setDays(7);
    controller->setResolution(2.0f);
    controller->onReducedDownloadSize();
    // Loading has already removed this key, so it is planted again to show that saving removes it
    // too.
    OldSettings::setItem(QStringLiteral("MailAccounts"), 1);
    controller->saveSettings();
    EXPECT_FALSE(OldSettings::hasItem(QStringLiteral("MailAccounts")));

    // A second controller that is never woken, only told to load, so its colour, marker and size
    // choices have to come from the stored settings.
    GribController again;
    again.loadSettings();
    // Restoring the controls at wake shows neither the layer nor the panel.
    EXPECT_FALSE(again.showGrib());
    EXPECT_FALSE(again.weatherPanel()->isVisible());
    EXPECT_EQ(again.markerColor().rgb(), QColor(0, 0, 255).rgb());
    EXPECT_TRUE(again.markerBeaufort());
    EXPECT_TRUE(again.reducedDownloadSize());
    EXPECT_EQ(again.gribSize(), 20);
    EXPECT_TRUE(again.intervalMenuItem(6)->isChecked());
    EXPECT_FALSE(again.intervalMenuItem(12)->isChecked());
    EXPECT_TRUE(again.daysMenuItem(7)->isChecked());
    EXPECT_TRUE(again.resolutionMenuItem(2.0f)->isChecked());
    // A value no item has: none checked, and the model still takes it.
    again.setInterval(9);
    for (unsigned h : {3u, 6u, 12u, 24u})
        EXPECT_FALSE(again.intervalMenuItem(h)->isChecked());
    EXPECT_EQ(GribModel::grib()->interval(), 9u);
}

TEST_F(GribControllerTest, CoampsAndRtofsBoxes)
{
    struct Case {
        QPointF centre;
        bool reduced;
        bool coamps, rtofs;
    };
    // RTOFS needs x - h above -100: -75 - 5 = -80 passes, -100 - 2 = -102 does not. h is 5 at full
    // size and 2 at the reduced one.
    const Case cases[] = {
        {{-75, 35}, false, true, true},   // inside the second COAMPS region (h = 5)
        {{-10, 35}, false, false, true},
        {{-100, 20}, true, true, false},  // h = 2: inside the first region; RTOFS needs x - h > -100
        {{-10000, -10000}, false, false, false},
    };
    for (const Case& c : cases) {
        // The fixture's centre source reads this member at each query, so assigning it is enough
        // to move the chart.
        centre = c.centre;
        // The call toggles the size, so it is made only when the wanted state differs from the
        // present one.
        if (controller->reducedDownloadSize() != c.reduced)
            controller->onReducedDownloadSize();
        EXPECT_EQ(controller->coampsAvailable(), c.coamps) << c.centre.x() << "," << c.centre.y();
        EXPECT_EQ(controller->rtofsAvailable(), c.rtofs) << c.centre.x() << "," << c.centre.y();
    }
}

TEST_F(GribControllerTest, MenuValidation)
{
    // No chart view: nothing can be requested; export and show need grids.
    EXPECT_TRUE(controller->validateMenuItem(controller->weatherOpenGribMenuItem()));
    EXPECT_FALSE(controller->validateMenuItem(controller->weatherRequestGribWindSurfaceMenuItem()));
    EXPECT_FALSE(controller->validateMenuItem(controller->weatherReducedDownloadSizeMenuItem()));
    EXPECT_FALSE(controller->validateMenuItem(controller->weatherShowGribMenuItem()));
    EXPECT_FALSE(controller->validateMenuItem(controller->weatherExportGoogleEarthMenuItem()));
    ASSERT_TRUE(open(gribFile({6}, true)));
    EXPECT_TRUE(controller->validateMenuItem(controller->weatherShowGribMenuItem()));
    EXPECT_TRUE(controller->validateMenuItem(controller->weatherExportGoogleEarthMenuItem()));
    // With the chart hidden, opening and showing are refused, while the export depends only on
    // having grids.
    controller->setChartVisibleQuery([] { return false; });
    EXPECT_FALSE(controller->validateMenuItem(controller->weatherOpenGribMenuItem()));
    EXPECT_FALSE(controller->validateMenuItem(controller->weatherShowGribMenuItem()));
    EXPECT_TRUE(controller->validateMenuItem(controller->weatherExportGoogleEarthMenuItem()));
    // A refused request says so.
    controller->onRequest(&GribController::requestGribWave);
    EXPECT_EQ(messages.constLast(), QStringLiteral("NSGRIBRequestFailed"));
}

TEST(GribRequestArea, HalfSizeAndClamps)
{
    struct Case {
        QPointF centre;
        unsigned size;
        QPointF lowerLeft, upperRight;
    };
    // Half the size, cut to whole degrees, goes to each side; then longitude is held to ±179 and
    // latitude to ±89. For (175, -85) and 50, half is 25: 150 to 200 becomes 179, and -110 to -60
    // starts at -89. The box is cut at the limit, not shifted, so it ends up smaller than asked.
    const Case cases[] = {
        {{-20, 40}, 15, {-27, 33}, {-13, 47}},   // half size 7 in whole degrees
        {{10, 85}, 20, {0, 75}, {20, 89}},       // near the pole
        {{175, -85}, 50, {150, -89}, {179, -60}},
        {{-178, 0}, 50, {-179, -25}, {-153, 25}},
    };
    for (const Case& c : cases) {
        QPointF ll, ur;
        NSChartAnnotateView::gribArea(c.centre, c.size, ll, ur);
        EXPECT_EQ(ll, c.lowerLeft) << c.centre.x() << "," << c.centre.y();
        EXPECT_EQ(ur, c.upperRight) << c.centre.x() << "," << c.centre.y();
    }
}

TEST(GribRequestArea, TheOverlayMailsTheAreaAroundTheChartCentre)
{
    test::ChartWindowFixture f;
    NSChartAnnotateView overlay;
    overlay.setDelegate(&f.chart);
    overlay.setPreferences(&f.prefs);
    GribController grib;
    overlay.setGribController(&grib);
    struct Mail {
        QString to, body, from;
        bool manual;
    };
    std::vector<Mail> sent;
    // The shared model now holds a function that writes into the local list sent, so it must be
    // taken out again before this test ends.
    GribModel::grib()->setMailSender([&](const QString& to, const QString&, const QString& body, const QString& from,
                                         bool manual) {
        sent.push_back({to, body, from, manual});
        return true;
    });

    f.prefs.gribEmailField()->setText(QStringLiteral("nobody"));
    // A name without an address form is not enough to request a file.
    EXPECT_FALSE(overlay.canRequestGrib());
    f.prefs.gribEmailField()->setText(QStringLiteral("skipper@example.org"));
    EXPECT_TRUE(overlay.canRequestGrib());

    f.chart.centerToGPS(QPointF(10.0, 84.0));
    // The centre is read back and used for the sums below, as the chart may settle slightly off
    // the point asked for.
    const QPointF c = f.chart.centerPointOnGPS();
    ASSERT_TRUE(isKnown(c));
    grib.onReducedDownloadSize();  // 20 degrees
    QPointF ll, ur;
    ASSERT_TRUE(overlay.setGribPoints(ll, ur));
    EXPECT_DOUBLE_EQ(ll.x(), c.x() - 10);
    EXPECT_DOUBLE_EQ(ll.y(), c.y() - 10);
    EXPECT_DOUBLE_EQ(ur.x(), c.x() + 10);
    // About 84 + 10 would pass the pole, so the upper edge is held at 89 while the other three
    // keep their 10 degrees.
    EXPECT_DOUBLE_EQ(ur.y(), 89.0);
    ASSERT_TRUE(overlay.requestGribWindSurface());
    ASSERT_EQ(sent.size(), 1u);
    // Building the expected body from the same two corners ties the mail to the area checked
    // above.
    EXPECT_EQ(sent[0].body, GribModel::grib()->requestBody(QStringLiteral("GFS"), QStringLiteral("WIND,PRMSL"), ll, ur));
    EXPECT_EQ(sent[0].from, QStringLiteral("skipper@example.org"));
    EXPECT_FALSE(sent[0].manual);

    // Without the GRIB window there is no size, and nothing is mailed.
    overlay.setGribController(nullptr);
    EXPECT_FALSE(overlay.requestGribWave());
    // Still the one wind mail: the refused wave request never reached the sender.
    EXPECT_EQ(sent.size(), 1u);
    GribModel::grib()->setMailSender(nullptr);
}

} // namespace
} // namespace marlix

// The built program under Xvfb on the bundled ECDIS Chart 1 exchange set, as a user in a hurry
// meets it: a storm of 200 wheel zooms, "+" and "−" keys, drags and arrow-key scrolls at 20 a
// second, then SIGTERM (what a desktop logout sends). The program ends through its quit path
// (the frame being drawn stops at its next feature, the quit saves and then joins its threads
// within its deadline), not at the signal's backstop, and its settings file holds what the quit
// saved. MARLIX_STORM_PROGRAM_SHOT=file.png keeps a picture of the chart window after the storm.

#include "support/ProgramScreen.h"
#include "support/TestSupport.h"

#include "platform/PropertyList.h"

#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <QVariant>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <random>

namespace marlix::test {
namespace {

TEST(ChartStormProgram, AZoomStormThenSigtermEndsTheProgramWithItsSettingsWhole)
{
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    ProgramOnXvfb display;
    constexpr int kLeft = 100, kTop = 100;
    QString chart;
    ASSERT_TRUE(display.startOnChart(ProgramOnXvfb::chartPlace(15.07, -5.07, 5), 600000,
                                     QRect(kLeft, kTop, 1000, 800), &chart));
    QVariant seed;
    ASSERT_TRUE(PropertyList::readFile(display.preferencesFolder() + "/com.marlix.Marlix.plist", seed, nullptr));
    display.xdotool({"windowfocus", "--sync", chart});

    // The storm, from a fixed seed, in one xdotool run (a process each would not keep the pace).
    std::mt19937 random(95);
    const auto at = [&](int origin, int span) { return QString::number(origin + int(random() % unsigned(span))); };
    QStringList storm;
    for (int i = 0; i < 200; ++i) {
        switch (random() % 4) {
        case 0: // the wheel zooms in or out where the mouse is
            storm << "mousemove" << at(kLeft + 150, 700) << at(kTop + 150, 500) << "click" << (random() % 2 ? "4" : "5");
            break;
        case 1:
            storm << "key" << (random() % 2 ? "plus" : "minus");
            break;
        case 2: // a drag (grab move)
            storm << "mousemove" << at(kLeft + 300, 400) << at(kTop + 250, 300) << "mousedown" << "1" << "mousemove"
                  << at(kLeft + 200, 600) << at(kTop + 200, 400) << "mouseup" << "1";
            break;
        default: {
            static const char* const keys[] = {"Left", "Right", "Up", "Down", "Page_Up", "Page_Down"};
            storm << "key" << keys[random() % 6];
            break;
        }
        }
        storm << "sleep" << "0.05";
    }
    display.xdotool(storm);

    if (const QString shot = qEnvironmentVariable("MARLIX_STORM_PROGRAM_SHOT"); !shot.isEmpty())
        display.image(chart).save(shot);

    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(::kill(pid_t(display.marlix.processId()), SIGTERM), 0);
    // A loaded machine's sanitizer build may take long to leave (its exit checks for leaks too):
    // the wait is the suite's hang bound, a failure limit only.
    ASSERT_TRUE(display.marlix.waitForFinished(test::kHangBoundMs)) << "still running after SIGTERM";
    std::printf("ended %lld ms after SIGTERM (exit status %d)\n", static_cast<long long>(clock.elapsed()),
                display.marlix.exitCode());
    // The quit path ran: its saves made, status 0. An end at the 2-s backstop (SIGALRM: the main
    // thread had not begun the quit) saves nothing, and is what this test exists to catch.
    EXPECT_EQ(display.marlix.exitStatus(), QProcess::NormalExit)
        << (display.marlix.exitCode() == SIGALRM ? "ended at the backstop: the quit's saves did not run\n" : "")
        << display.marlix.readAllStandardError().toStdString();
    EXPECT_EQ(display.marlix.exitCode(), 0);

    // The test seeded the file with the chart's place only; the quit path writes every setting
    // (the chart menu's switches, the program's version) whole. Keys the test did not write are
    // what shows a save happened: a quit that saved nothing leaves the seed, which lacks them.
    const QString path = display.preferencesFolder() + "/com.marlix.Marlix.plist";
    QVariant settings;
    QString error;
    ASSERT_TRUE(PropertyList::readFile(path, settings, &error)) << error.toStdString();
    const QVariantMap entries = settings.toMap();
    EXPECT_NE(entries, seed.toMap()) << "the quit saved nothing";
    for (const char* key : {"appVersion", "lowLight", "showScale", "scaleIndex", "lastChartPositionLatitude"})
        EXPECT_TRUE(entries.contains(QLatin1String(key))) << key << " was not saved by the quit";
    EXPECT_FALSE(entries.value(QStringLiteral("appVersion")).toString().isEmpty());
}

} // namespace
} // namespace marlix::test

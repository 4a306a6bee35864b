// The built program under Xvfb on the bundled ECDIS Chart 1 exchange set, as a user in a hurry
// meets it: a storm of 200 wheel zooms, "+" and "−" keys, drags and arrow-key scrolls at 20 a
// second, then SIGTERM (what a desktop logout sends). The program ends (the frame being drawn
// stops at its next feature, the quit saves and then joins its threads within its deadline) and
// its settings file is whole. MARLIX_STORM_PROGRAM_SHOT=file.png keeps a picture of the chart
// window after the storm.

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
    // Within its 2 s, or killed at them; the wait allows for a loaded machine's sanitizer build,
    // whose exit also checks for leaks.
    ASSERT_TRUE(display.marlix.waitForFinished(30000)) << "still running after SIGTERM";
    std::printf("ended %lld ms after SIGTERM (exit status %d)\n", static_cast<long long>(clock.elapsed()),
                display.marlix.exitCode());
    // Either the quit path ran (its saves made, status 0), or the main thread had not reached it
    // by the backstop and the alarm ended the process. Which one depends on how much processor
    // the machine gave the sanitizer build in those 2 s (beside eight busy loops it was the
    // alarm), so both are an end; what must hold either way is the settings file below.
    const bool quitPath = display.marlix.exitStatus() == QProcess::NormalExit && display.marlix.exitCode() == 0;
    const bool backstop = display.marlix.exitStatus() == QProcess::CrashExit && display.marlix.exitCode() == SIGALRM;
    EXPECT_TRUE(quitPath || backstop) << "exit status " << display.marlix.exitStatus() << ", code "
                                      << display.marlix.exitCode() << "\n"
                                      << display.marlix.readAllStandardError().toStdString();

    // The test seeded the file with the chart's place only; the quit path writes every setting
    // (the chart menu's switches, the program's version) whole. Keys the test did not write are
    // what shows a save happened: a quit that saved nothing leaves the seed, which lacks them.
    const QString path = display.preferencesFolder() + "/com.marlix.Marlix.plist";
    QVariant settings;
    QString error;
    ASSERT_TRUE(PropertyList::readFile(path, settings, &error)) << error.toStdString();
    const QVariantMap entries = settings.toMap();
    if (quitPath) {
        for (const char* key : {"appVersion", "lowLight", "showScale", "scaleIndex", "lastChartPositionLatitude"})
            EXPECT_TRUE(entries.contains(QLatin1String(key))) << key << " was not saved by the quit";
        EXPECT_FALSE(entries.value(QStringLiteral("appVersion")).toString().isEmpty());
    } else if (backstop) {
        // Ended before the quit path began: nothing was saved, and the seed must be as written
        // (no half-written file took its place).
        std::printf("ended at the backstop: the quit's saves did not run\n");
        EXPECT_EQ(entries, seed.toMap());
    }
}

} // namespace
} // namespace marlix::test

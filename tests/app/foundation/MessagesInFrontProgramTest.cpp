// The built program under Xvfb without a window manager, started at 1366x768 with three broken
// chart files on its command line (a cell cut at half, a CATALOG.031 of random bytes and an empty
// cell, each in a folder of its own): every message the start raises is mapped above every other
// window of the program, as the X server stacks them, until it is answered; the one on top is the
// one that takes the keyboard (Return answers it). Without a window manager nothing but the
// program orders its windows: the chart window, the Chart Manager, the palette and the account
// window, shown or raised after the messages, used to cover them, an application-modal one among
// them, and the program then took no more input.

#include "support/ProgramScreen.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace marlix::test {
namespace {

TEST(MessagesInFrontProgram, EveryMessageOfAStartWithBrokenFilesStaysAboveTheProgramsWindowsUntilAnswered)
{
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    ProgramOnXvfb display;
    display.screenSize = QStringLiteral("1366x768");
    ASSERT_TRUE(display.makeHome());  // a first start: the account window is offered too

    const QStringList files = brokenChartFiles(display.root);
    ASSERT_EQ(files.size(), 3);

    ASSERT_TRUE(display.startDisplay()) << display.displayName();
    ASSERT_TRUE(display.startProgram(300000, files));
    const QString chart = display.chartWindow();
    ASSERT_FALSE(chart.isEmpty()) << display.finishedErrors();

    // The program's windows, by id: messages are named like the program and taller than the
    // mode strip; the others by their titles.
    auto isMessage = [&](const QString& id) {
        return id != chart && display.xdotool({"getwindowname", id}) == QLatin1String("Marlix")
               && display.geometry(id).height() >= 40;
    };
    int answered = 0;
    QStringList others;  // every other window of the program seen while a message showed
    QElapsedTimer clock;
    clock.start();
    // Until the three files have been told about (at least three messages answered) and none shows.
    while (clock.elapsed() < kHangBoundMs) {
        const QStringList order = display.stackingOrder();
        QStringList messages;
        for (const QString& id : order)
            if (isMessage(id))
                messages << id;
        if (messages.isEmpty()) {
            if (answered >= 3 || display.programEnded())
                break;
            QThread::msleep(100);
            continue;
        }
        // Bottom first: the lowest message lies above every other window of the program.
        const qsizetype lowest = order.indexOf(messages.front());
        for (qsizetype i = 0; i < order.size(); ++i) {
            if (messages.contains(order[i]))
                continue;
            if (!others.contains(order[i]))
                others << order[i];
            EXPECT_LT(i, lowest) << "window " << order[i].toStdString() << " \""
                                 << display.xdotool({"getwindowname", order[i]}).toStdString()
                                 << "\" lies over a message";
        }
        if (HasFailure())
            break;
        // The one on top takes the answer.
        const QString top = messages.back();
        display.xdotool({"windowfocus", "--sync", top});
        // A message that came after the order was read lies over `top` now and keeps the
        // keyboard (the modal on top does): the order is read again rather than answering it
        // for `top`.
        {
            QStringList now;
            for (const QString& id : display.stackingOrder())
                if (isMessage(id))
                    now << id;
            if (now.isEmpty() || now.back() != top)
                continue;
        }
        display.xdotool({"key", "Return"});
        QElapsedTimer gone;
        gone.start();
        while (display.windows().contains(top) && gone.elapsed() < kHangBoundMs && !display.programEnded())
            QThread::msleep(50);
        ASSERT_FALSE(display.windows().contains(top)) << "Return did not answer the message on top";
        ++answered;
    }
    EXPECT_GE(answered, 3) << display.finishedErrors();
    EXPECT_TRUE(others.contains(chart)) << "the chart window was never beside a message";
    EXPECT_TRUE(display.quitAnsweringSave(chart));
}

} // namespace
} // namespace marlix::test

// Windows shown together paint for the first time one per turn of the loop, in the order they were
// shown; a window closed before its turn is skipped.

#include "app/FirstPaintPacer.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace marlix::test::first_paint_pacer_test {

struct Paint {
    std::string window;
    int waiting; // first paints still held when this one ran
};

// Records its paints; `pacer` is read through, so a test may let the pacer go first.
class Window : public QWidget {
public:
    Window(std::string name, std::vector<Paint>& paints, const FirstPaintPacer* const& pacer)
        : name_(std::move(name)), paints_(paints), pacer_(pacer)
    {
        resize(120, 80);
    }

    std::function<void()> onPaint; // once, at the next paint

protected:
    void paintEvent(QPaintEvent*) override
    {
        paints_.push_back({name_, pacer_ ? pacer_->waiting() : -1});
        if (onPaint)
            std::exchange(onPaint, nullptr)();
    }

private:
    std::string name_;
    std::vector<Paint>& paints_;
    const FirstPaintPacer* const& pacer_;
};

TEST(FirstPaintPacer, WindowsShownTogetherPaintOneATurnInTheirOrder)
{
    FirstPaintPacer pacer;
    const FirstPaintPacer* const watched = &pacer;
    std::vector<Paint> paints;
    std::vector<std::unique_ptr<Window>> windows;
    for (const char* name : {"chart", "palette", "tracks", "library"})
        windows.push_back(std::make_unique<Window>(name, paints, watched));
    // Closed before its turn: never painted, the others still are.
    windows[0]->onPaint = [&] { windows[2]->close(); };
    for (const auto& window : windows)
        window->show();
    ASSERT_TRUE(spinUntil([&] { return pacer.waiting() == 0 && paints.size() >= 3; }));
    spinFor(20);

    std::vector<std::string> order;
    for (const Paint& p : paints)
        if (order.empty() || order.back() != p.window)
            order.push_back(p.window);
    EXPECT_EQ(order, (std::vector<std::string>{"chart", "palette", "library"}));
    // Each first paint ran while the ones after it were still held.
    EXPECT_EQ(paints[0].window, "chart");
    EXPECT_EQ(paints[0].waiting, 3);
    const auto firstOf = [&](const std::string& name) {
        for (const Paint& p : paints)
            if (p.window == name)
                return p.waiting;
        return -1;
    };
    // The closed window leaves the queue when its hiding arrives, before or after the palette's turn.
    EXPECT_GE(firstOf("palette"), 1);
    EXPECT_EQ(firstOf("library"), 0);

    // Once painted, a window repaints as it asks, without waiting for a turn of its own.
    paints.clear();
    windows[1]->update();
    windows[3]->update();
    ASSERT_TRUE(spinUntil([&] { return paints.size() >= 2; }));
    EXPECT_EQ(pacer.waiting(), 0);
}

// A pacer that goes while windows wait for their turn paints them first: none stays blank.
TEST(FirstPaintPacer, HeldWindowsArePaintedWhenThePacerGoes)
{
    std::vector<Paint> paints;
    auto pacer = std::make_unique<FirstPaintPacer>();
    const FirstPaintPacer* watched = pacer.get();
    Window first("first", paints, watched), second("second", paints, watched);
    bool firstPainted = false;
    first.onPaint = [&] { firstPainted = true; };
    first.show();
    second.show();
    for (int i = 0; i < 1000 && !firstPainted; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(firstPainted);
    EXPECT_EQ(paints.front().waiting, 1);
    watched = nullptr;
    pacer.reset();
    spinFor(20);
    ASSERT_FALSE(paints.empty());
    EXPECT_EQ(paints.back().window, "second");
}

} // namespace marlix::test::first_paint_pacer_test

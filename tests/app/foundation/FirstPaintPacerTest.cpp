// Windows shown together paint for the first time one per turn of the loop, in the order they were
// shown; a window closed before its turn is skipped; the pacer's end paints what it still holds.
// A window's store made and mapped ahead holds the pixels of one made in the paint; a quit while
// its memory is being mapped paints what is held.

#include "app/FirstPaintPacer.h"
#include "platform/MainQueue.h"
#include "support/TestSupport.h"

#include <QBackingStore>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace marlix::test::first_paint_pacer_test {

struct Paint {
    std::string window;
    int turn; // the loop's turns counted so far (a zero-time timer)
};

// Records its paints with the turn they ran in.
class Window : public QWidget {
public:
    Window(std::string name, std::vector<Paint>& paints, const int& turn)
        : name_(std::move(name)), paints_(paints), turn_(turn)
    {
        resize(120, 80);
    }

    std::function<void()> onPaint; // once, at the next paint

protected:
    void paintEvent(QPaintEvent*) override
    {
        paints_.push_back({name_, turn_});
        if (onPaint)
            std::exchange(onPaint, nullptr)();
    }

private:
    std::string name_;
    std::vector<Paint>& paints_;
    const int& turn_;
};

// The first paint of each window, in the order they came.
std::vector<Paint> firstPaints(const std::vector<Paint>& paints)
{
    std::vector<Paint> firsts;
    for (const Paint& p : paints) {
        bool seen = false;
        for (const Paint& f : firsts)
            seen = seen || f.window == p.window;
        if (!seen)
            firsts.push_back(p);
    }
    return firsts;
}

TEST(FirstPaintPacer, WindowsShownTogetherPaintOneATurnInTheirOrder)
{
    // Counts the turns: started first, it fires before the pacer's timer in every turn.
    int turn = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] { ++turn; });
    turns.start();

    FirstPaintPacer pacer;
    std::vector<Paint> paints;
    std::vector<std::unique_ptr<Window>> windows;
    for (const char* name : {"chart", "palette", "tracks", "library"})
        windows.push_back(std::make_unique<Window>(name, paints, turn));
    // Closed before its turn: never painted, the others still are.
    windows[0]->onPaint = [&] { windows[2]->close(); };
    for (const auto& window : windows)
        window->show();
    ASSERT_TRUE(spinUntil([&] { return firstPaints(paints).size() == 3 && pacer.waiting() == 0; }));
    // A few more turns of the loop: a paint the pacer let through late (the closed window's)
    // would come in them.
    const int settled = turn;
    ASSERT_TRUE(spinUntil([&] { return turn >= settled + 5; }));

    const std::vector<Paint> firsts = firstPaints(paints);
    ASSERT_EQ(firsts.size(), 3u);
    EXPECT_EQ(firsts[0].window, "chart");
    EXPECT_EQ(firsts[1].window, "palette");
    EXPECT_EQ(firsts[2].window, "library");
    EXPECT_LT(firsts[0].turn, firsts[1].turn);
    EXPECT_LT(firsts[1].turn, firsts[2].turn);

    // Once painted, a window repaints when it asks, held by nothing.
    paints.clear();
    windows[1]->update();
    windows[3]->update();
    ASSERT_TRUE(spinUntil([&] { return firstPaints(paints).size() == 2; }));
    EXPECT_EQ(pacer.waiting(), 0);
}

// A pacer that goes while a window waits for its turn paints that window first: none stays blank.
TEST(FirstPaintPacer, HeldWindowsArePaintedWhenThePacerGoes)
{
    int turn = 0;
    std::vector<Paint> paints;
    auto pacer = std::make_unique<FirstPaintPacer>();
    Window first("first", paints, turn), second("second", paints, turn);
    // Started during the first paint, this timer fires before the pacer's next turn.
    QTimer end;
    end.setSingleShot(true);
    end.setInterval(0);
    int heldAtEnd = -1;
    QObject::connect(&end, &QTimer::timeout, [&] {
        heldAtEnd = pacer->waiting();
        turn = 1;
        pacer.reset();
    });
    first.onPaint = [&] { end.start(); };
    first.show();
    second.show();
    ASSERT_TRUE(spinUntil([&] { return !pacer && firstPaints(paints).size() == 2; }));
    EXPECT_EQ(heldAtEnd, 1);
    const std::vector<Paint> firsts = firstPaints(paints);
    EXPECT_EQ(firsts[1].window, "second");
    EXPECT_EQ(firsts[1].turn, 1);
}

// A window of the kinds the start shows: a filled background, text in two fonts, a button.
class Panel : public QWidget {
public:
    Panel()
    {
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, QColor(20, 40, 90));
        setPalette(colours);
        auto* layout = new QVBoxLayout(this);
        auto* title = new QLabel(QStringLiteral("Kelvara Chart Account"), this);
        QFont large = title->font();
        large.setPointSize(19);
        large.setBold(true);
        title->setFont(large);
        layout->addWidget(title);
        layout->addWidget(new QLabel(QStringLiteral("Charts for the whole passage, offline."), this));
        layout->addWidget(new QPushButton(QStringLiteral("Sign In"), this));
        resize(320, 200);
    }

    bool painted = false;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        painted = true;
        QWidget::paintEvent(event);
    }
};

// The pixels of a window's store after its first paint.
QImage storePixels(QWidget& window)
{
    const QPaintDevice* device = window.backingStore()->paintDevice();
    return device && device->devType() == QInternal::Image ? static_cast<const QImage*>(device)->copy() : QImage();
}

// Whether the window's store had its size when the expose reached the window.
class StoreAtExpose : public QObject {
public:
    explicit StoreAtExpose(QWidget& window) : window_(window) { window.windowHandle()->installEventFilter(this); }
    bool madeAhead = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && !window_.testAttribute(Qt::WA_Mapped))
            madeAhead = window_.backingStore()->size() == window_.size();
        return false;
    }

private:
    QWidget& window_;
};

TEST(FirstPaintPacer, AStoreMadeAheadHoldsThePixelsOfOneMadeInThePaint)
{
    Panel plain;
    plain.show();
    ASSERT_TRUE(spinUntil([&] { return plain.painted; }));
    const QImage expected = storePixels(plain);
    ASSERT_FALSE(expected.isNull());
    plain.hide();

    FirstPaintPacer pacer;
    Panel paced;
    (void)paced.winId(); // its window, to watch before the show
    StoreAtExpose store(paced);
    paced.show();
    ASSERT_TRUE(spinUntil([&] { return paced.painted && pacer.waiting() == 0; }));
    // Made by the pacer, not in the paint.
    EXPECT_TRUE(store.madeAhead);
    const QImage pixels = storePixels(paced);
    ASSERT_EQ(pixels.size(), expected.size());
    ASSERT_EQ(pixels.format(), expected.format());
    EXPECT_TRUE(pixels == expected);
}

// A quit while a window's memory is still being mapped: the pacer's end waits for the worker's
// task (serving the main queue), then paints what it holds; a window gone meanwhile is skipped.
TEST(FirstPaintPacer, AQuitWhileTheMemoryIsMappedPaintsWhatIsHeld)
{
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started{0};
    auto pacer = std::make_unique<FirstPaintPacer>(nullptr, [&started, released](const void*, std::size_t) {
        ++started;
        released.wait();
    });
    auto gone = std::make_unique<Panel>();
    Panel kept;
    gone->show();
    kept.show();
    ASSERT_TRUE(spinUntil([&] { return started.load() == 1 && pacer->waiting() == 2; }));
    EXPECT_FALSE(gone->painted);
    EXPECT_FALSE(kept.painted);

    gone.reset();
    // Run while the pacer's end joins its worker.
    MainQueue::async([&] { release.set_value(); });
    pacer.reset();
    EXPECT_TRUE(kept.painted);
    EXPECT_EQ(started.load(), 2);
}

} // namespace marlix::test::first_paint_pacer_test

/*
 * Drives a link, a plain label and closures attached to a check box with simulated mouse events,
 * then checks colours, rendered pixels and call counts. The link tests each build a fresh
 * LinkFixture, whose counter is bumped by the link's onClick, so a click shows both as a count and
 * as a return to the normal look. Colours are read from the link's properties and also from a
 * grabbed image, which catches a property that changes without being painted. The closure tests
 * need no fixture: they watch counters and shared_ptr use counts instead.
 */
#include "store/ui/ControlAction.h"
#include "store/ui/Label.h"
#include "store/ui/Link.h"
#include "store/ui/RGB.h"

#include <QCheckBox>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace marlix {
namespace {

// Allows 2 levels a channel, since a colour given in fractions need not land on a whole 8-bit
// level: 0.895 of 255 is 228.2. Alpha is not compared.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

struct LinkFixture {
    QWidget window;
    // Owned by `window` as its parent, which deletes it; the fixture must not.
    Link* link = new Link(&window);
    int clicks = 0;

    LinkFixture()
    {
        window.resize(300, 200);
        // The link's centre is (80, 30) in its own coordinates, the point the tests press.
        link->setGeometry(50, 50, 160, 60);
        link->label()->setText("Sign in");
        link->onClick = [this] { ++clicks; };
        window.show();
    }

    QColor pixel(QPoint at)
    {
        // Renders the link alone, so `at` counts from the link's corner, not the window's.
        return link->grab().toImage().pixelColor(at);
    }
};

const QColor kPaleYellow = QColor::fromRgbF(0.895f, 0.895f, 0.805f);
const QColor kOlive = RGB::fromRedGreenBlue(97, 97, 53).nsColor();

TEST(LinkTest, DefaultLookIsAPaleYellowBoxWithOliveBorderAndText)
{
    LinkFixture f;
    EXPECT_TRUE(near(f.link->background(), kPaleYellow));
    EXPECT_EQ(f.link->border(), kOlive);
    EXPECT_TRUE(near(f.link->label()->textColor(), RGB(kOlive).darker(0.2).nsColor()));
    EXPECT_EQ(f.link->label()->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(near(f.pixel({20, 30}), kPaleYellow));
    // Halfway along the top edge, clear of the rounded corners, so only the border is hit.
    EXPECT_TRUE(near(f.pixel({80, 1}), kOlive));
    // The corner lies outside the rounded box.
    EXPECT_FALSE(near(f.pixel({1, 1}), kPaleYellow));
    // The label is centred at its own size.
    const QRect label = f.link->label()->geometry();
    EXPECT_NEAR(label.center().x(), 80, 1);
    EXPECT_NEAR(label.center().y(), 30, 1);
}

TEST(LinkTest, PointerTracking)
{
    struct Step {
        enum { Press, Move, Release } kind;
        QPoint at;
        // The look expected once this step has been handled, not before it.
        bool pressedLook;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int clicks;
    };
    // In link coordinates: the link is 160 wide, so x = 250 lies past its right edge.
    const QPoint in(80, 30), out(250, 30);
    const Case cases[] = {
        {"out and released outside", {{Step::Press, in, true}, {Step::Move, out, false}, {Step::Release, out, false}}, 0},
        {"out, back in, released",
         {{Step::Press, in, true}, {Step::Move, out, false}, {Step::Move, in, true}, {Step::Release, in, false}},
         1},
        {"a plain click", {{Step::Press, in, true}, {Step::Release, in, false}}, 1},
    };
    for (const Case& c : cases) {
        // A new link for each case, so neither the count nor a pressed look carries over.
        LinkFixture f;
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::Press: QTest::mousePress(f.link, Qt::LeftButton, {}, step.at); break;
            case Step::Move: {
                // A drag: no button changes in this event, while the left one is given as held.
                // Sending it straight to the link delivers it even for a point outside.
                QMouseEvent move(QEvent::MouseMove, step.at, f.link->mapToGlobal(step.at), Qt::NoButton,
                                 Qt::LeftButton, {});
                QCoreApplication::sendEvent(f.link, &move);
                break;
            }
            case Step::Release: QTest::mouseRelease(f.link, Qt::LeftButton, {}, step.at); break;
            }
            // Pressed swaps text and background: the fill is the text's dark olive.
            EXPECT_EQ(near(f.link->background(), kPaleYellow), !step.pressedLook) << c.name;
            EXPECT_EQ(near(f.link->label()->textColor(), kPaleYellow), step.pressedLook) << c.name;
        }
        EXPECT_EQ(f.clicks, c.clicks) << c.name;
        EXPECT_FALSE(f.link->currentlyInside) << c.name;
    }
}

TEST(LinkTest, AfterTheFirstClickTheNormalLookIsTheOneCapturedAtThePress)
{
    LinkFixture f;
    // Taken before the first press, as the reference that the captured foreColor must equal
    // exactly.
    const QColor text = f.link->label()->textColor();
    QTest::mouseClick(f.link, Qt::LeftButton, {}, {80, 30});
    EXPECT_EQ(f.clicks, 1);
    EXPECT_EQ(f.link->foreColor, text);
    EXPECT_TRUE(near(f.link->backColor, kPaleYellow));
    EXPECT_EQ(f.link->borderColor, kOlive);
    EXPECT_TRUE(near(f.pixel({20, 30}), kPaleYellow));
    EXPECT_EQ(f.link->label()->textColor(), text);
    // Pressed again: dark olive fill, pale yellow text.
    QTest::mousePress(f.link, Qt::LeftButton, {}, {80, 30});
    EXPECT_TRUE(near(f.pixel({20, 30}), text));
    EXPECT_TRUE(near(f.link->label()->textColor(), kPaleYellow));
    QTest::mouseRelease(f.link, Qt::LeftButton, {}, {80, 30});
}

TEST(LinkTest, ReleaseWithoutOnClickOnlyRestoresTheLook)
{
    LinkFixture f;
    // With no closure to call, the release must still restore the colours and clear
    // currentlyInside.
    f.link->onClick = nullptr;
    QTest::mouseClick(f.link, Qt::LeftButton, {}, {80, 30});
    EXPECT_TRUE(near(f.link->background(), kPaleYellow));
    EXPECT_FALSE(f.link->currentlyInside);
}

TEST(LabelTest, WithTextIsAPlainLabel)
{
    // withText hands back a raw pointer with no parent to delete it, so the test takes ownership.
    std::unique_ptr<Label> label(Label::withText("Depth"));
    EXPECT_EQ(label->text(), "Depth");
    // A parentless QWidget starts at 640 x 480, so an empty rectangle shows that the size was set;
    // placing the label is left to the caller.
    EXPECT_EQ(label->geometry(), QRect(0, 0, 0, 0));
    EXPECT_EQ(label->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_EQ(label->frameShape(), QFrame::NoFrame);
    EXPECT_FALSE(label->autoFillBackground());
}

TEST(ControlActionTest, OnlyTheLastClosureRunsAndItGoesWithTheControl)
{
    auto box = std::make_unique<QCheckBox>("Sync");
    // Each token counts the living copies of its closure: 1 is the test's own pointer, 2 means
    // that one closure still holds it.
    auto firstToken = std::make_shared<int>(0);
    auto secondToken = std::make_shared<int>(0);
    int first = 0, second = 0;
    addAction(box.get(), ControlEvent::LeftMouseUp, [&first, firstToken] { ++first; });
    addAction(box.get(), ControlEvent::LeftMouseUp, [&second, secondToken] { ++second; });
    box->show();
    QTest::mouseClick(box.get(), Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // The box still toggles, so the added action does not swallow the click.
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(firstToken.use_count(), 1); // the replaced closure is gone
    EXPECT_EQ(secondToken.use_count(), 2);
    // Destroying the control must release the closure it kept, which takes the count from 2 to 1.
    box.reset();
    EXPECT_EQ(secondToken.use_count(), 1);
}

TEST(ControlActionTest, MouseDownActsOnThePress)
{
    QCheckBox box("Sync");
    int presses = 0;
    addAction(&box, ControlEvent::LeftMouseDown, [&presses] { ++presses; });
    box.show();
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(5, box.height() / 2));
    // Checked before the release, so an action that waited for the button to come up would fail
    // here.
    EXPECT_EQ(presses, 1);
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(5, box.height() / 2));
    EXPECT_EQ(presses, 1);
}

} // namespace
} // namespace marlix

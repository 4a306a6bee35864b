// The chart's mouse and keyboard on a real chart window (its container, palette and measuring
// window) with the waypoint, route, track and annotation side faked: what a drag does in each
// cursor mode, clicks and double clicks, the keys, the hit tests and the name editor.

#include "../controllers/ControllerFixtures.h"
#include "chartwindow/ChartOverlayNavigation.h"
#include "chartwindow/NSChartAnnotateView.h"
#include "chartwindow/NSChartView.h"
#include "chartwindow/PositionController.h"
#include "charts/s57/S57ChartsModel.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Object.h"
#include "core/UnitsModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointsModel.h"
#include "support/FakePreferences.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <QLineEdit>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace marlix::chart_input_test {
namespace {

using Ref = OverlayNavigation::Ref;
using Input = NSChartAnnotateView::MouseInput;

struct Wp {
    QPointF position;
    QRectF label;
    QString name;
    // The waypoint's own flag. A waypoint with this off can still be visible, as the goto waypoint
    // or as part of the shown route.
    bool show = true;
    long long icon = 0;
};

// One pen point. Segments are not stored as such: a point with `start` set opens one, and the
// points after it belong to it until the next `start`.
struct Note {
    NavPoint position;
    bool start;
};

// The waypoint, route, track and annotation windows as plain values; what the input asks of
// them is logged.
class InputNavigation : public OverlayNavigation {
public:
    std::vector<Wp*> list;
    Wp* gotoWp = nullptr;
    // Has an effect only together with `gotoWp`: `gotoWaypointFromGPS` is false while no goto
    // waypoint is set.
    bool fromGPS = false;
    Wp* selected = nullptr;
    std::vector<Ref> shown;       // the shown route's waypoints
    std::vector<Ref> gotoLegs;    // the active route's waypoints
    // Unknown until a test sets it. The waypoint drag test does, so that there is a line from here
    // to the goto waypoint.
    NavPoint start{kNoPosition, kNoPosition};
    bool showAll = true;
    bool editing = false;
    bool tracks = true;
    bool trackFound = true;
    // Keeps waypoints made by `createWaypoint` alive. They are not put in `list`, so a later hit
    // test cannot find them through `waypointItems`.
    std::vector<std::unique_ptr<Wp>> created;
    std::vector<std::unique_ptr<Note>> notes;
    // Requests in the order they arrive, which is how the tests tell the first click's action from
    // the double click's. Moves, renames and new pen points are not logged here; they show in the
    // data itself or in `renames`.
    std::vector<std::string> calls;
    std::vector<QString> renames;

    // Refs are untyped pointers, so the cast trusts the caller: only a ref that came from a `Wp`
    // may be passed, not a pen point or a route.
    static Wp* wp(Ref r) { return const_cast<Wp*>(static_cast<const Wp*>(r)); }

    Ref gotoWaypoint() const override { return gotoWp; }
    // The address of the vector serves as the route's ref, and `routeWaypoints` casts it back. An
    // empty vector means no route, hence null. `showSelectedRoute` does the same with `shown`, so
    // both must stay vectors of refs.
    Ref gotoRoute() const override { return gotoLegs.empty() ? nullptr : &gotoLegs; }
    NavPoint startPositionOnGPS() const override { return start; }
    bool hasWaypoints() const override { return !list.empty(); }
    NavPoint waypointPosition(Ref w) const override { return NavPoint{wp(w)->position.x(), wp(w)->position.y()}; }
    QString waypointName(Ref w) const override { return wp(w)->name; }
    // The goto waypoint is visible whatever its flag and the list's switch say; others need both.
    // Membership of the shown route is left out here and added in `waypointItems`.
    bool showWaypoint(Ref w) const override { return w == gotoWp || (showAll && wp(w)->show); }
    std::vector<WaypointItem> waypointItems() const override
    {
        std::vector<WaypointItem> items;
        for (Wp* w : list) {
            WaypointItem item;
            item.waypoint = w;
            item.name = w->name;
            item.iconIndex = w->icon;
            item.position = NavPoint{w->position.x(), w->position.y()};
            // The value the hit tests depend on: a waypoint with its flag off still counts as
            // shown when it is the goto or is in the shown route.
            item.shown = showWaypoint(w) || shownRouteHasWaypoint(w);
            items.push_back(item);
        }
        return items;
    }
    // Returns the rectangle set up by `Window::add`, which stays where it was when the waypoint
    // moves.
    QRectF waypointHitRect(Ref w) const override { return wp(w)->label; }
    std::vector<Ref> routeWaypoints(Ref route) const override { return *static_cast<const std::vector<Ref>*>(route); }

    bool gotoWaypointFromGPS() const override { return fromGPS && gotoWp; }
    Ref selectedWaypoint() const override { return selected; }
    bool waypointsEditing() const override { return editing; }
    Ref showSelectedRoute() const override { return shown.empty() ? nullptr : &shown; }
    bool shownRouteHasWaypoint(Ref w) const override { return std::find(shown.begin(), shown.end(), w) != shown.end(); }
    bool showWaypoints() const override { return showAll; }
    bool waypointShowFlag(Ref w) const override { return wp(w)->show; }
    Ref createWaypoint(const NavPoint& p) override
    {
        // Held by pointer, so the returned ref stays valid when the vector grows. The fixed name
        // is what lets the tests expect "route WP0001" in the log.
        created.push_back(std::make_unique<Wp>(Wp{QPointF(p.x, p.y), {}, QStringLiteral("WP0001")}));
        calls.push_back("create");
        return created.back().get();
    }
    void addWaypointToRoute(Ref w) override { calls.push_back("route " + wp(w)->name.toStdString()); }
    void selectWaypoint(Ref w) override { calls.push_back("select " + wp(w)->name.toStdString()); }
    void moveWaypoint(Ref w, const NavPoint& p) override { wp(w)->position = QPointF(p.x, p.y); }
    // Only logs. The waypoint stays in `list`, so a test has to look at `calls` to see the
    // deletion.
    void deleteWaypoint(Ref w) override { calls.push_back("delete " + wp(w)->name.toStdString()); }
    // Accepts any text, even a duplicate or an empty one. The naming rules are tested separately
    // against `ChartOverlayNavigation`.
    Rename renameWaypoint(Ref w, const QString& text) override
    {
        renames.push_back(text);
        wp(w)->name = text;
        return Rename::renamed;
    }
    bool showTrack() const override { return tracks; }
    // The position is ignored and only `extend` is logged, so the tests see whether Shift was
    // honoured but not which point was picked.
    bool selectTrackPosition(const NavPoint&, bool extend) override
    {
        calls.push_back(extend ? "track extend" : "track");
        return trackFound;
    }
    bool showAnnotation() const override { return true; }
    std::vector<Ref> annotateStarts() const override
    {
        std::vector<Ref> starts;
        for (const auto& n : notes)
            if (n->start)
                starts.push_back(n.get());
        return starts;
    }
    // Collects the start point and what follows it up to the next start. With points S1, p, S2, q,
    // asking for S1 gives S1 and p. A ref that is not among the notes gives an empty segment.
    std::vector<AnnotatePoint> annotateSegment(Ref startPoint) const override
    {
        std::vector<AnnotatePoint> out;
        bool in = false;
        for (const auto& n : notes) {
            // Tested before `in` is updated, otherwise the requested start point would end its own
            // segment at once.
            if (in && n->start)
                break;
            in = in || n.get() == startPoint;
            if (in)
                out.push_back(AnnotatePoint{n.get(), n->position, QPointF(kNoPosition, kNoPosition)});
        }
        return out;
    }
    Ref addAnnotate(const NavPoint& p, const QColor&, bool start) override
    {
        // Each note has its own allocation, so refs held by the overlay survive later additions.
        notes.push_back(std::make_unique<Note>(Note{p, start}));
        return notes.back().get();
    }
    Ref lastAnnotate() const override { return notes.empty() ? nullptr : notes.back().get(); }
    bool annotateStartsSegment(Ref point) const override { return static_cast<const Note*>(point)->start; }
    void moveAnnotate(Ref point, const NavPoint& p, const QColor&) override
    {
        auto* n = const_cast<Note*>(static_cast<const Note*>(point));
        n->position = p;
        // A moved point always ends up as a continuation. The pen's line style depends on this:
        // its second point is dragged along and must stay in the segment opened by the first.
        n->start = false;
    }
    // Only logs; the notes themselves remain. A test that sees the overlay's hit cleared
    // afterwards therefore knows that the overlay cleared it.
    void removeAnnotateSegment(Ref) override { calls.push_back("remove segment"); }
};

// The overlay with the chart objects under the mouse and the renderer's highlight faked.
class InputOverlay : public NSChartAnnotateView {
public:
    std::vector<std::shared_ptr<S57Object>> objects;
    // One entry per call, null included, so a test can check both which object was highlighted and
    // that an unchanged hit was not sent again.
    std::vector<const S57Object*> rendererHits;
    std::vector<QRectF> rects;
    std::vector<std::shared_ptr<S57Object>> s57ObjectsForPoint(const QPointF&) const override { return objects; }
    bool showMarkNames() const override { return true; }
    void setRendererHitS57Object(const S57Object* object) override { rendererHits.push_back(object); }
    void setNeedsDisplayInRect(const QRectF& rect) override
    {
        // Recorded and then passed on, so the base class still does its normal redraw work while
        // the tests check which areas were asked for.
        rects.push_back(rect);
        NSChartAnnotateView::setNeedsDisplayInRect(rect);
    }
};

class DoubleClickPreferences : public test::FakePreferences {
public:
    // Off by default, so a test that only needs some preferences gets a plain double click that
    // creates a waypoint without touching the route.
    bool addToRoute = false;
    bool doubleClickAddsWaypointToRoute() const override { return addToRoute; }
};

// A shown chart window at 1:500,000 centred on (0, 0), its overlay replaced by ours.
struct Window {
    test::RecordingPeers peers;
    PreferencesController prefs;
    ChartSettingsController palette;
    ChartController chart;
    PositionController measuring;
    InputNavigation nav;
    InputOverlay overlay;
    // Borrowed from `chart`, which must outlive its use.
    NSChartView* view = nullptr;
    // Read once at the end of the constructor. A test that zooms or scrolls and then needs offsets
    // from the new centre has to read it again, because `at`, `pos` and `add` all build on it.
    QPointF c; // the chart point at the centre

    Window()
    {
        // Done before the controllers are wired and again in the destructor, so that each window
        // starts from cleared settings whatever the test before it did.
        test::clearChartSettings();
        test::wireChartWindow(chart, palette, prefs, &peers);
        view = chart.nsChartView();
        chart.window()->resize(900, 700);
        overlay.setNavigation(&nav);
        // The charts model's scale is the window's (the recording peers do not hand it on).
        overlay.setDisplayScaleSource([this] { return palette.scale(); });
        view->setChartAnnotateView(&overlay);
        // The present outlets are read, one is replaced and the whole set is written back, which
        // keeps the connections made by `wireChartWindow`.
        NSChartView::Outlets outlets = view->outlets();
        outlets.positionController = &measuring;
        view->setControllers(outlets);
        chart.window()->show();
        // Showing the window is no resize by the user.
        view->setInLiveResize(false);
        // Selecting an index does not by itself change the chart; `onZoom` applies it. The chart
        // is centred after that, and `c` is read last because both steps move the visible area.
        palette.selectScaleIndex(9);
        palette.onZoom();
        chart.centerToGPS(QPointF(0.0, 0.0));
        c = view->visibleRect().center();
    }
    ~Window()
    {
        // The overlay is a member declared after `chart`, so it is destroyed first. Detaching it
        // here keeps the view from holding a pointer to a dead overlay while the chart window goes
        // away.
        view->setChartAnnotateView(nullptr);
        test::clearChartSettings();
    }

    // Builds an event at an offset from the centre, in chart points with y up. Both points are
    // filled in because the modes read different ones: grab move follows `windowPoint`, measuring
    // and hit testing use `viewPoint`.
    Input at(const QPointF& offset, Qt::KeyboardModifiers modifiers = {}) const
    {
        Input in;
        in.viewPoint = c + offset;
        in.windowPoint = view->mapFromChart(in.viewPoint);
        in.modifiers = modifiers;
        return in;
    }
    // Uses the overlay's own conversion, so expected positions come out of the same arithmetic as
    // the positions under test.
    QPointF pos(const QPointF& offset) const { return overlay.chartPositionForViewPoint(c + offset); }
    // A waypoint whose symbol is at the offset and whose 60 x 16 label lies right of it.
    Wp* add(const QString& name, const QPointF& offset)
    {
        // The label starts 6 points right of the symbol and is centred on it vertically. For
        // offset (100, 50) it covers x 106 to 166 and y 42 to 58, so a mouse at (120, 45) is on
        // the label but not on the symbol.
        auto* w = new Wp{pos(offset), QRectF(c + offset + QPointF(6, -8), QSizeF(60, 16)), name};
        owned.emplace_back(w);
        nav.list.push_back(w);
        return w;
    }
    // Presses at the first event and then sends that same event again as the first move, so even a
    // one-event list produces a drag. The list must not be empty. There is no release: the caller
    // ends the drag, or leaves it open to look at it.
    void drag(const std::vector<Input>& events)
    {
        overlay.mouseDown(events.front());
        for (const Input& e : events)
            overlay.mouseDragged(e);
    }
    // Two full clicks, with click counts 1 and 2. The first release acts as a single click of its
    // own, which is why logs with Ctrl held begin with "track" or "select".
    void doubleClick(const Input& in)
    {
        overlay.mouseDown(in);
        overlay.mouseUp(&in, 1);
        overlay.mouseDown(in);
        overlay.mouseUp(&in, 2);
    }
    // Owns the waypoints while `nav.list` only points at them, so removing one from the list would
    // not free it.
    std::vector<std::unique_ptr<Wp>> owned;
};

// Gives the text shown when there is no time to report, taken from a fresh controller measuring
// from a point to itself. Comparing with this avoids writing the format into the tests.
QString zeroTimeToGo()
{
    PositionController reference;
    reference.showTimeToGo(QPointF(1, 1), QPointF(1, 1));
    return reference.timeToGoText();
}

// ---------------------------------------------------------------- drags

TEST(ChartInput, GrabMoveFollowsTheMouseFromTheSecondEventTruncatingTowardZero)
{
    Window w;
    w.palette.setDragMode(ChartSettingsController::kDragMode);
    w.view->scrollPoint(QPointF(100, 200));
    ASSERT_EQ(w.view->scrollOrigin(), QPointF(100, 200));
    Input first = w.at({0, 0});
    // Only the window point is replaced, with round numbers that make the later sums easy to
    // follow. The view point no longer matches it, which does not matter in this mode.
    first.windowPoint = QPointF(300, 300);
    w.drag({first});
    EXPECT_TRUE(w.overlay.mouseDragging());
    // The press and the first move turn dragging on but scroll nothing; the first move only sets
    // the point from which the next one is measured.
    EXPECT_EQ(w.view->scrollOrigin(), QPointF(100, 200));
    // (10.7, -3.2) with y up is (10.7, +3.2) in the window.
    Input later = first;
    later.windowPoint = QPointF(310.7, 303.2);
    w.overlay.mouseDragged(later);
    // The origin goes against the mouse in x and with it in window y: 100 - 10.7 = 89.3 becomes
    // 89, and 200 + 3.2 = 203.2 becomes 203.
    EXPECT_EQ(w.view->scrollOrigin(), QPointF(89, 203));
    w.overlay.mouseUp(&later);
    EXPECT_FALSE(w.overlay.mouseDragging());
}

// Without modifiers a known ship position wins, even with the mouse on a waypoint. Ctrl skips the
// ship and uses the mouse, snapped to a waypoint under it. Alt takes the selected waypoint, or the
// bare mouse position without snapping when none is selected. With no fix and no modifiers the
// mouse is used and snaps.
TEST(ChartInput, AMeasureStartsAtTheShipOrElseAtTheMouseSnappedToAWaypoint)
{
    enum Start { ship, mouse, selectedWp, waypointUnder };
    const struct {
        const char* name;
        bool fix;
        Qt::KeyboardModifiers modifiers;
        bool selected;
        bool onWaypoint;
        Start start;
    } cases[] = {
        {"own ship known", true, {}, false, true, ship},
        {"own ship known, Ctrl", true, Qt::ControlModifier, false, false, mouse},
        {"own ship known, Ctrl on a waypoint", true, Qt::ControlModifier, false, true, waypointUnder},
        {"Alt with a waypoint selected", true, Qt::AltModifier, true, true, selectedWp},
        {"Alt with none selected", false, Qt::AltModifier, false, true, mouse},
        {"no fix, on a waypoint", false, {}, false, true, waypointUnder},
    };
    const QString zero = zeroTimeToGo();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Window w;
        w.palette.setDragMode(ChartSettingsController::kMeasureMode);
        // With a speed and course set, any measure could yield a time. The blank time in the cases
        // not starting at the ship is then due to the start point and not to missing motion.
        w.measuring.setSog(6);
        w.measuring.setCog(45);
        Wp* under = w.add("A", {100, 50});
        Wp* chosen = w.add("B", {-150, 120});
        if (k.selected)
            w.nav.selected = chosen;
        // Plotting a position is what makes the ship known to the overlay; cases without a fix
        // skip it.
        if (k.fix)
            w.overlay.plotPosition(w.pos({-200, -100}));
        // (120, 45) is inside the label of A, whose symbol is at (100, 50), so a snapped start
        // differs from the mouse position. (-50, 80) is on neither label.
        const QPointF mouseAt = k.onWaypoint ? QPointF(120, 45) : QPointF(-50, 80);
        w.drag({w.at(mouseAt, k.modifiers), w.at({200, -60}, k.modifiers)});
        const QPointF expected = k.start == ship ? w.pos({-200, -100})
            : k.start == mouse                   ? w.pos(mouseAt)
            : k.start == selectedWp              ? chosen->position
                                                 : under->position;
        EXPECT_EQ(w.overlay.beginDragOnGPSPoint(), expected);
        EXPECT_EQ(w.overlay.endDragOnGPSPoint(), w.pos({200, -60}));
        // A time to go is given only for a measure that begins at the ship, since speed and course
        // are the ship's.
        EXPECT_EQ(w.measuring.timeToGoText() != zero, k.start == ship) << w.measuring.timeToGoText().toStdString();
        EXPECT_EQ(w.measuring.positionWindow()->height(), PositionController::kTallHeight);
    }
}

TEST(ChartInput, ShiftReversesTheBearingAndTheEndOfAMeasureCollapsesTheLine)
{
    Window w;
    w.palette.setDragMode(ChartSettingsController::kMeasureMode);
    const QPointF a = w.pos({-100, -50});
    const QPointF b = w.pos({150, 90});
    PositionController reference;
    // Shift is held only on the second event, so the reversal has to come from the modifiers of
    // the move and not from those of the press.
    w.drag({w.at({-100, -50}), w.at({150, 90}, Qt::ShiftModifier)});
    reference.showBearing(b, a);
    EXPECT_EQ(w.measuring.bearingText(), reference.bearingText());
    // The same point again without Shift turns the bearing back, which shows that the direction is
    // decided anew at each move.
    w.overlay.mouseDragged(w.at({150, 90}));
    reference.showBearing(a, b);
    EXPECT_EQ(w.measuring.bearingText(), reference.bearingText());
    EXPECT_FALSE(w.measuring.distanceText().isEmpty());

    const Input up = w.at({150, 90});
    w.overlay.mouseUp(&up);
    EXPECT_FALSE(w.overlay.mouseDragging());
    // Equal ends are how the overlay represents having no line. The texts and the tall window go
    // with it, so nothing of the measure stays on screen after the release.
    EXPECT_EQ(w.overlay.endDragOnGPSPoint(), w.overlay.beginDragOnGPSPoint());
    EXPECT_TRUE(w.measuring.distanceText().isEmpty());
    EXPECT_TRUE(w.measuring.bearingText().isEmpty());
    EXPECT_EQ(w.measuring.timeToGoText(), zeroTimeToGo());
    EXPECT_EQ(w.overlay.activeWaypoint(), nullptr);
    EXPECT_EQ(w.overlay.hitWaypoint(), nullptr);
    EXPECT_EQ(w.measuring.positionWindow()->height(), PositionController::kShortHeight);
}

// With no chart in the library the view shows the grid; a drag in Measure mode whose pointer
// jumps (one move event with the button held, as a fast hand or a remote desktop gives) measures
// from where the button went down, through the real events of the container.
TEST(ChartInput, AMeasureOverAViewWithNoChartRunsFromWhereTheButtonWentDown)
{
    const struct {
        const char* what;
        std::vector<QPointF> moves; // container points with the button held, after the press at (300, 200)
    } cases[] = {
        {"one jump", {QPointF(500, 350)}},
        {"many small moves", {QPointF(301, 201), QPointF(380, 260), QPointF(450, 320), QPointF(500, 350)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        // A precondition: the charts model is shared, and a chart left in it by another test would
        // make this a different case.
        ASSERT_TRUE(S57ChartsModel::s57Charts()->s57ChartsArray().empty()) << "a view with no chart";
        w.palette.setDragMode(ChartSettingsController::kMeasureMode);
        const QPoint press(300, 200);
        QTest::mousePress(w.view, Qt::LeftButton, {}, press);
        for (const QPointF& p : c.moves) {
            // Built by hand to control what is held: in Qt a move carries no button of its own,
            // and the pressed one appears in the set of held buttons.
            QMouseEvent move(QEvent::MouseMove, p, w.view->mapTo(w.view->window(), p), w.view->mapToGlobal(p),
                             Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(w.view, &move);
        }
        // Container points have y down, so they go through `mapToChart` before the conversion to a
        // geographic position, the same route the real events take.
        const QPointF from = w.overlay.chartPositionForViewPoint(w.view->mapToChart(QPointF(press)));
        const QPointF to = w.overlay.chartPositionForViewPoint(w.view->mapToChart(c.moves.back()));
        ASSERT_TRUE(isKnown(from) && isKnown(to));
        EXPECT_EQ(w.overlay.beginDragOnGPSPoint(), from);
        EXPECT_EQ(w.overlay.endDragOnGPSPoint(), to);
        PositionController reference;
        reference.showDistance(from, to);
        reference.showBearing(from, to);
        EXPECT_FALSE(w.measuring.distanceText().isEmpty());
        EXPECT_EQ(w.measuring.distanceText(), reference.distanceText());
        EXPECT_EQ(w.measuring.bearingText(), reference.bearingText());
        EXPECT_EQ(w.measuring.positionWindow()->height(), PositionController::kTallHeight);
        // The line is drawn: its rectangle was asked for between the two ends.
        const QRectF line = QRectF(w.view->mapToChart(QPointF(press)), w.view->mapToChart(c.moves.back())).normalized();
        // The rectangle is shrunk by one point on each side, so a requested area that differs from
        // it by rounding at the edges still counts. One single request must cover the whole line.
        EXPECT_TRUE(std::any_of(w.overlay.rects.begin(), w.overlay.rects.end(),
                                [&line](const QRectF& r) { return r.contains(line.adjusted(1, 1, -1, -1)); }));
        QTest::mouseRelease(w.view, Qt::LeftButton, {}, c.moves.back().toPoint());
    }
}

TEST(ChartInput, ASelectZoomZoomsOnlyToARealRectangleThatWasNotCancelled)
{
    const struct {
        const char* name;
        QPointF end;
        bool escape;
        bool zooms;
    } cases[] = {
        {"a rectangle", {120, 80}, false, true},
        {"cancelled with Escape", {120, 80}, true, false},
        {"equal corners", {0, 0}, false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Window w;
        w.palette.setDragMode(ChartSettingsController::kZoomMode);
        // Scale and centre are taken before the drag, as the refused cases must leave both exactly
        // as they were.
        const int scale = w.palette.scale();
        const QPointF centre = w.chart.centerPointOnGPS();
        w.drag({w.at({0, 0}), w.at(k.end)});
        if (k.escape) {
            // Escape takes the place of the release here: it ends the drag by itself, and the
            // checks below hold with no mouse up sent.
            w.overlay.keyDown(Qt::Key_Escape, QStringLiteral("\x1b"));
        } else {
            const Input up = w.at(k.end);
            w.overlay.mouseUp(&up);
        }
        EXPECT_FALSE(w.overlay.mouseDragging());
        EXPECT_EQ(w.overlay.endDragOnGPSPoint(), w.overlay.beginDragOnGPSPoint());
        // Reads as "the scale changed exactly when the case says so", so a missing zoom and an
        // unwanted one both fail.
        EXPECT_EQ(w.palette.scale() != scale, k.zooms);
        if (!k.zooms) {
            EXPECT_EQ(w.chart.centerPointOnGPS(), centre);
        }
        // Escape during a drag is accepted silently, unlike Escape with nothing to cancel, which
        // beeps.
        EXPECT_EQ(w.peers.beeps, 0);
    }
}

TEST(ChartInput, AWaypointDragMovesItUnlessTheReceiverDrivesTheGotoToIt)
{
    const struct {
        const char* name;
        bool receiverGoto;
        bool inActiveRoute;
        bool moves;
        bool gotoLines;
    } cases[] = {
        {"the receiver's goto waypoint", true, false, false, false},
        {"a waypoint of the active route", false, true, true, true},
        {"any other waypoint", false, false, true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Window w;
        w.palette.setDragMode(ChartSettingsController::kWaypointMode);
        Wp* a = w.add("A", {0, 0});
        Wp* target = w.add("T", {300, 250});
        // Gives the goto line a start, so the path checked further down exists in all three cases.
        w.nav.start = NavPoint{w.pos({300, -250}).x(), w.pos({300, -250}).y()};
        // In the first case A itself is the goto, set by the receiver. In the others the goto is
        // T, so A can be moved.
        w.nav.gotoWp = k.receiverGoto ? a : target;
        w.nav.fromGPS = k.receiverGoto;
        if (k.inActiveRoute)
            w.nav.gotoLegs = {a, target};
        const QPointF before = a->position;
        // (30, 0) is on A's label, which spans x 6 to 66. For the receiver's goto waypoint the
        // drag is refused at this point and `mouseDragging` stays false.
        w.drag({w.at({30, 0})});
        EXPECT_EQ(w.overlay.mouseDragging(), !k.receiverGoto);
        w.overlay.mouseDragged(w.at({-70, -40}));
        EXPECT_EQ(a->position != before, k.moves);
        if (k.moves) {
            // The label stays under the mouse: the symbol is half a label (and 2) left and down.
            EXPECT_EQ(a->position, w.overlay.chartPositionForViewPoint(w.c + QPointF(-70 - 32, -40 - 10)));
        }
        QPointF from, to;
        // The path must exist even where no redraw is expected, otherwise the last case would pass
        // for lack of a line.
        ASSERT_FALSE(w.overlay.buildCrossTrackPath(&from, &to).isEmpty());
        // The goto line counts as redrawn when one requested rectangle contains both its ends.
        // Moving a waypoint of the active route needs this, as the lines change with it; moving an
        // unrelated one must not cause it.
        const bool redrawn = std::any_of(w.overlay.rects.begin(), w.overlay.rects.end(), [&](const QRectF& r) {
            return r.contains(from) && r.contains(to);
        });
        EXPECT_EQ(redrawn, k.gotoLines);
    }
}

TEST(ChartInput, ThePenLineStyleMakesExactlyTwoPointsThePointStyleOnePerEvent)
{
    for (int style : {0, 1}) {
        SCOPED_TRACE(style);
        Window w;
        w.palette.setDragMode(ChartSettingsController::kAnnotateMode);
        w.palette.annotatePopUpButton()->setCurrentIndex(style);
        ASSERT_EQ(w.palette.annotateStyle(), style);
        // Four events make five calls, as `drag` repeats the first one as a move, yet the point
        // style leaves four points. The line style adds a start and an end and then keeps moving
        // the end, leaving two.
        w.drag({w.at({0, 0}), w.at({10, 5}), w.at({20, 10}), w.at({30, 40})});
        const auto& notes = w.nav.notes;
        ASSERT_EQ(notes.size(), style == 1 ? 2u : 4u);
        // Only the first point opens a segment, so the whole drag is one stroke that can later be
        // picked and removed as a unit.
        EXPECT_TRUE(notes[0]->start);
        for (std::size_t i = 1; i < notes.size(); ++i)
            EXPECT_FALSE(notes[i]->start);
        EXPECT_EQ(OverlayNavigation::Ref(nullptr), w.overlay.hitAnnotate());
        const QPointF last = w.pos({30, 40});
        EXPECT_EQ(QPointF(notes.back()->position.x, notes.back()->position.y), last);
    }
}

// ---------------------------------------------------------------- clicks

TEST(ChartInput, ADoubleClickAtTheMostDetailedScaleCentresWithoutZooming)
{
    Window w;
    w.palette.setDragMode(ChartSettingsController::kDragMode);
    w.palette.selectScaleIndex(0);
    w.palette.onZoom();
    ASSERT_FALSE(w.palette.canZoomIn());
    // Changing the scale moved the visible area, so the centre from the constructor no longer fits
    // and the click offsets would be wrong.
    w.c = w.view->visibleRect().center();
    const int scale = w.palette.scale();
    const QPointF clicked = w.pos({150, -100});
    w.doubleClick(w.at({150, -100}));
    EXPECT_EQ(w.palette.scale(), scale);
    // Within a point of the chart at 1:2,500.
    EXPECT_NEAR(w.chart.centerPointOnGPS().x(), clicked.x(), 2e-5);
    EXPECT_NEAR(w.chart.centerPointOnGPS().y(), clicked.y(), 2e-5);
}

TEST(ChartInput, ADoubleClickOnEmptyChartMakesAWaypointAndAddsItToTheRouteWhenAsked)
{
    const struct {
        const char* name;
        bool preference;
        Qt::KeyboardModifiers modifiers;
        bool editing;
        std::vector<std::string> calls;
    } cases[] = {
        {"plain", false, {}, false, {"create"}},
        {"doubleClickAddsWaypointToRoute", true, {}, false, {"create", "route WP0001"}},
        // The first click of the two is a Ctrl-click: it picks a track point.
        {"Ctrl", false, Qt::ControlModifier, false, {"track", "create", "route WP0001"}},
        {"the list is being edited", true, {}, true, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Window w;
        DoubleClickPreferences prefs;
        prefs.addToRoute = k.preference;
        // Replaces the preferences for the double click only in the overlay; the window's own
        // controller is untouched.
        w.overlay.setPreferences(&prefs);
        w.palette.setDragMode(ChartSettingsController::kMeasureMode);
        w.nav.editing = k.editing;
        w.doubleClick(w.at({40, 40}, k.modifiers));
        // The whole log is compared, so the order counts as well: the waypoint is created before
        // it is added to the route. While the list is being edited nothing may be asked for, and
        // the refusal is a beep.
        EXPECT_EQ(w.nav.calls, k.calls);
        EXPECT_EQ(w.peers.beeps, k.editing ? 1 : 0);
        if (!k.editing) {
            EXPECT_EQ(w.nav.created.at(0)->position, w.pos({40, 40}));
        }
    }
}

TEST(ChartInput, ADoubleClickOnAWaypointEditsItsNameInPlaceUnlessItIsTheGoto)
{
    Window w;
    w.palette.setDragMode(ChartSettingsController::kWaypointMode);
    Wp* a = w.add("Alpha", {0, 0});
    Wp* b = w.add("Bravo", {0, 100});
    w.nav.gotoWp = b;
    // Bravo's label covers y 92 to 108, so the click is on it. It is the goto waypoint, so its
    // name is not opened for editing.
    w.doubleClick(w.at({20, 100}));
    EXPECT_EQ(w.peers.beeps, 1);
    EXPECT_FALSE(w.overlay.editingWaypoint());

    w.doubleClick(w.at({20, 0}));
    ASSERT_TRUE(w.overlay.editingWaypoint());
    ASSERT_TRUE(w.view->editingWaypoint());
    QLineEdit* editor = w.overlay.waypointNameEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(editor->size(), QSize(100, 20)); // max(60 + 8, 100)
    // Its lower-left corner on the label's.
    const QPointF corner = w.view->mapFromChart(QPointF(a->label.left(), a->label.top()));
    // `QRect::bottomLeft` gives the last row inside the rectangle, one above the real edge, hence
    // the added point.
    EXPECT_EQ(editor->geometry().bottomLeft() + QPoint(0, 1), corner.toPoint());
    // Another edit is open: a double click on another waypoint beeps.
    w.nav.gotoWp = nullptr;
    // The goto was cleared first, so this second beep can only come from the edit still open on
    // Alpha.
    w.doubleClick(w.at({20, 100}));
    EXPECT_EQ(w.peers.beeps, 2);

    editor->setText(QStringLiteral("Alpha 2"));
    // Ending the edit passes the text to `renameWaypoint` and drops the editor, which is why the
    // second call below finds nothing to commit.
    w.overlay.controlTextDidEndEditing();
    EXPECT_FALSE(w.overlay.editingWaypoint());
    EXPECT_EQ(w.overlay.waypointNameEditor(), nullptr);
    EXPECT_EQ(w.nav.renames, std::vector<QString>{QStringLiteral("Alpha 2")});
    // A second end (the editor losing focus as it goes) does nothing.
    w.overlay.controlTextDidEndEditing();
    EXPECT_EQ(w.nav.renames.size(), 1u);

    // Ctrl: into the route being edited, and selected (the first click selected it already).
    w.doubleClick(w.at({20, 100}, Qt::ControlModifier));
    // The log was never cleared, so this also shows that the earlier double clicks without Ctrl
    // selected nothing and added nothing to a route.
    EXPECT_EQ(w.nav.calls, (std::vector<std::string>{"select Bravo", "route Bravo", "select Bravo"}));
}

TEST(ChartInput, ACtrlClickSelectsTheFirstOfWaypointTargetAndTrackPoint)
{
    Window w;
    Wp* a = w.add("A", {0, 0});
    AISPosition target;
    // Covers x 10 to 40 and y -10 to 20 from the centre, so the click at (20, 0) is on both this
    // target and A's label. That overlap is what puts the order of precedence to the test.
    target.setHitRect(QRectF(w.c + QPointF(10, -10), QSizeF(30, 30)));
    std::vector<AISPosition*> targets{&target};
    // The list is captured by reference, so clearing `targets` later takes the target off the
    // chart without setting the source again.
    w.overlay.setTargetSource({[&] { return targets; }, [](const AISPosition&) { return true; }, [] { return false; }});
    const Input click = w.at({20, 0}, Qt::ControlModifier);
    const auto ctrlClick = [&](const Input& in) {
        // The log is emptied for each click, so the returned calls belong to that click alone.
        w.nav.calls.clear();
        w.overlay.mouseDown(in);
        w.overlay.mouseUp(&in);
        return w.nav.calls;
    };
    EXPECT_EQ(ctrlClick(click), std::vector<std::string>{"select A"});
    a->show = false; // a hidden waypoint is not under the mouse: the target is, and it wins
    EXPECT_EQ(w.overlay.aisPositionAtPositionOnChart(click.viewPoint), &target);
    // The target takes the click, and the navigation is asked for nothing: in particular no track
    // point is picked behind it.
    EXPECT_EQ(ctrlClick(click), std::vector<std::string>{});
    targets.clear();
    EXPECT_EQ(ctrlClick(click), std::vector<std::string>{"track"});
    EXPECT_EQ(ctrlClick(w.at({20, 0}, Qt::ControlModifier | Qt::ShiftModifier)), std::vector<std::string>{"track extend"});
    w.nav.tracks = false;
    // With the waypoint hidden, no targets and tracks switched off there is nothing left to
    // select, and the click asks for nothing.
    EXPECT_EQ(ctrlClick(click), std::vector<std::string>{});

    // A plain click reports the chart objects under it to the palette.
    w.overlay.objects = {S57Object::s57Object()};
    const Input plain = w.at({20, 0});
    w.overlay.mouseDown(plain);
    w.overlay.mouseUp(&plain);
    EXPECT_EQ(w.palette.pickReport()->rowCount(), 1);
}

TEST(ChartInput, AltClickCentresTheChartOnTheMouse)
{
    Window w;
    const Input click = w.at({150, -90}, Qt::AltModifier);
    w.overlay.mouseDown(click);
    w.overlay.mouseUp(&click);
    const QRectF visible = w.view->visibleRect();
    EXPECT_NEAR(visible.center().x(), click.viewPoint.x(), 1.0);
    EXPECT_NEAR(visible.center().y(), click.viewPoint.y(), 1.0);
}

TEST(ChartInput, MarkNamesAreHighlightedUnderTheMouseOnlyFrom15001)
{
    auto feature = std::make_shared<S57Feature>();
    // This flag is what sets the buoy apart from the plain object placed before it in the list.
    // The highlight has to skip the first object and land on the buoy.
    feature->setIsNavAid();
    auto buoy = S57Object::s57Object();
    buoy->setS57Feature(nullptr, feature);
    for (int scale : {15000, 15001}) {
        SCOPED_TRACE(scale);
        Window w;
        // Replaces the source set by `Window`, so the scale can be put exactly on either side of
        // the limit without zooming the chart.
        w.overlay.setDisplayScaleSource([scale] { return scale; });
        w.overlay.objects = {S57Object::s57Object(), buoy};
        w.overlay.mouseMoved(w.at({5, 5}));
        // A second move over the same object. The single entry expected in `rendererHits` shows
        // that only a change of the hit is passed to the renderer.
        w.overlay.mouseMoved(w.at({6, 5}));
        if (scale < 15001) {
            EXPECT_TRUE(w.overlay.rendererHits.empty());
            continue;
        }
        EXPECT_EQ(w.overlay.rendererHits, std::vector<const S57Object*>{buoy.get()});
        EXPECT_EQ(w.overlay.hitS57Object(), buoy.get());
        w.overlay.objects.clear();
        w.overlay.mouseMoved(w.at({50, 5}));
        // Leaving the buoy sends one null, which takes the highlight away; without it the renderer
        // would keep the old object.
        EXPECT_EQ(w.overlay.rendererHits, (std::vector<const S57Object*>{buoy.get(), nullptr}));
        EXPECT_EQ(w.overlay.hitS57Object(), nullptr);
    }
}

// ---------------------------------------------------------------- keys

TEST(ChartInput, TheSpaceBarHoldsGrabMoveUntilItsRelease)
{
    Window w;
    w.palette.setDragMode(ChartSettingsController::kMeasureMode);
    w.overlay.keyDown(Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(w.overlay.lastDragMode(), ChartSettingsController::kMeasureMode);
    EXPECT_EQ(w.palette.getDragMode(), ChartSettingsController::kDragMode);
    // Held (the key repeats): nothing more is saved.
    w.overlay.keyDown(Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(w.overlay.lastDragMode(), ChartSettingsController::kMeasureMode);
    w.overlay.keyUp(Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(w.palette.getDragMode(), ChartSettingsController::kMeasureMode);
    // -1 means that no mode is saved. The release has to reset it, or a later release would switch
    // back to an old mode.
    EXPECT_EQ(w.overlay.lastDragMode(), -1);

    // In grab move nothing is saved, and a release with nothing saved changes nothing.
    w.palette.setDragMode(ChartSettingsController::kDragMode);
    w.overlay.keyDown(Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(w.overlay.lastDragMode(), -1);
    // Another mode chosen while the bar is down must survive the release, because nothing was
    // saved to go back to.
    w.palette.setDragMode(ChartSettingsController::kZoomMode);
    w.overlay.keyUp(Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(w.palette.getDragMode(), ChartSettingsController::kZoomMode);
    EXPECT_EQ(w.peers.beeps, 0);
}

TEST(ChartInput, ArrowsScrollAtTheirReleaseAndPageDownByNinetyPercent)
{
    Window w;
    // An arrow moves by the frame size divided by this factor, which falls as the scale number
    // grows. At 1:500,000 the inner quotient is 12.5 and the factor 3200. Floats are used on
    // purpose, to stay close to the overlay's result.
    const float k = 40000.0f / (float(w.palette.scale()) / 40000.0f);
    const double step = float(w.view->frameSize().height()) / k;
    const double page = 0.9f * float(w.view->height());
    const struct {
        int key;
        QPointF moved;
    } cases[] = {
        {Qt::Key_Up, {0, step}},
        {Qt::Key_Down, {0, -step}},
        {Qt::Key_Right, {float(w.view->frameSize().width()) / k, 0}},
        {Qt::Key_PageUp, {0, page}},
        {Qt::Key_PageDown, {0, -page}},
    };
    // Inside the loop `k` is the case and hides the factor above, which is already built into the
    // table's values.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.key);
        // Read again for each key, since the scrolls add up from case to case.
        const QPointF origin = w.view->scrollOrigin();
        w.overlay.keyDown(k.key, {});
        // The repeated release is passed with the auto-repeat flag and must not scroll; only the
        // real release that follows does.
        w.overlay.keyUp(k.key, {}, true); // auto-repeated
        EXPECT_EQ(w.view->scrollOrigin(), origin);
        w.overlay.keyUp(k.key, {});
        EXPECT_NEAR(w.view->scrollOrigin().x(), origin.x() + k.moved.x(), 1e-3);
        EXPECT_NEAR(w.view->scrollOrigin().y(), origin.y() + k.moved.y(), 1e-3);
    }
    EXPECT_EQ(w.peers.beeps, 0);
}

TEST(ChartInput, RefusedKeysBeepAndDeleteRemovesThePenSegmentUnderTheMouse)
{
    Window w;
    w.overlay.keyDown(Qt::Key_Escape, QStringLiteral("\x1b"));
    w.overlay.keyDown(Qt::Key_A, QStringLiteral("a"));
    w.overlay.keyDown(Qt::Key_Delete, {});
    // One beep each: Escape with no drag to cancel, a letter with no function, and Delete with no
    // pen segment under the mouse.
    EXPECT_EQ(w.peers.beeps, 3);

    // "+" and "-" zoom one step, not while dragging.
    const int scale = w.palette.scale();
    w.overlay.keyDown(Qt::Key_Plus, QStringLiteral("+"));
    EXPECT_LT(w.palette.scale(), scale);
    // The underscore is the shifted minus on many keyboards and zooms out as well, undoing the
    // step made by the plus.
    w.overlay.keyDown(Qt::Key_Underscore, QStringLiteral("_"));
    EXPECT_EQ(w.palette.scale(), scale);

    w.palette.setDragMode(ChartSettingsController::kAnnotateMode);
    w.nav.notes.push_back(std::make_unique<Note>(Note{NavPoint{w.pos({0, 0}).x(), w.pos({0, 0}).y()}, true}));
    w.nav.notes.push_back(std::make_unique<Note>(Note{NavPoint{w.pos({40, 20}).x(), w.pos({40, 20}).y()}, false}));
    // The middle of the stroke from (0, 0) to (40, 20), so it is hit. Moving the mouse is needed
    // because Delete works on the remembered hit, which is the segment's start point.
    w.overlay.mouseMoved(w.at({20, 10}));
    ASSERT_EQ(w.overlay.hitAnnotate(), w.nav.notes[0].get());
    w.overlay.keyDown(Qt::Key_Backspace, {});
    EXPECT_EQ(w.nav.calls, std::vector<std::string>{"remove segment"});
    // The hit is dropped along with the segment, so that a second Delete cannot use a ref to
    // points that are gone.
    EXPECT_EQ(w.overlay.hitAnnotate(), nullptr);
    EXPECT_EQ(w.peers.beeps, 3);

    // Out of pen mode the context menu's waypoint is deleted.
    w.palette.setDragMode(ChartSettingsController::kDragMode);
    Wp* a = w.add("A", {0, 0});
    w.overlay.setHitWaypoint(a);
    w.overlay.onWaypointDelete();
    EXPECT_EQ(w.nav.calls.back(), "delete A");
    // As with the pen segment, the overlay must forget the waypoint once its deletion has been
    // requested.
    EXPECT_EQ(w.overlay.hitWaypoint(), nullptr);
}

TEST(ChartInput, RealEventsReachTheOverlayThroughTheContainer)
{
    Window w;
    w.palette.setDragMode(ChartSettingsController::kDragMode);
    // A press, moves with the button held and a release pan the chart.
    const QPointF origin = w.view->scrollOrigin();
    QTest::mousePress(w.view, Qt::LeftButton, {}, QPoint(400, 300));
    // This first move, one point from the press, starts the drag and becomes its reference point;
    // it does not pan the chart.
    QMouseEvent move1(QEvent::MouseMove, QPointF(401, 300), w.view->mapTo(w.view->window(), QPointF(401, 300)),
                      w.view->mapToGlobal(QPointF(401, 300)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(w.view, &move1);
    QMouseEvent move2(QEvent::MouseMove, QPointF(450, 320), w.view->mapTo(w.view->window(), QPointF(450, 320)),
                      w.view->mapToGlobal(QPointF(450, 320)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(w.view, &move2);
    EXPECT_TRUE(w.overlay.mouseDragging());
    QTest::mouseRelease(w.view, Qt::LeftButton, {}, QPoint(450, 320));
    EXPECT_FALSE(w.overlay.mouseDragging());
    // Counted from the first move at (401, 300) and not from the press: 450 - 401 = 49 and 320 -
    // 300 = 20. The result is truncated to whole points.
    EXPECT_EQ(w.view->scrollOrigin(), QPointF(std::trunc(origin.x() - 49), std::trunc(origin.y() + 20)));

    // The release after the double-click event acts as a double click: a waypoint is made.
    DoubleClickPreferences prefs;
    w.overlay.setPreferences(&prefs);
    w.palette.setDragMode(ChartSettingsController::kMeasureMode);
    // What the window system delivers: press, release, press, double click, release.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        const QPointF p(300, 200);
        // In Qt the set of held buttons in a release event no longer includes the button just
        // released.
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent click(type, p, w.view->mapTo(w.view->window(), p), w.view->mapToGlobal(p), Qt::LeftButton,
                          down ? Qt::LeftButton : Qt::NoButton, {});
        QApplication::sendEvent(w.view, &click);
    }
    EXPECT_EQ(w.nav.calls, std::vector<std::string>{"create"});

    // An arrow key held down scrolls once, at its release.
    const QPointF before = w.view->scrollOrigin();
    // Press and repeated release alone must leave the origin as it was; the plain release sent
    // afterwards does the scrolling.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, {});
    QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_Left, {}, QString(), true);
    QApplication::sendEvent(w.view, &press);
    QApplication::sendEvent(w.view, &repeated);
    EXPECT_EQ(w.view->scrollOrigin(), before);
    QTest::keyRelease(w.view, Qt::Key_Left);
    EXPECT_LT(w.view->scrollOrigin().x(), before.x());
    // A notch of the wheel zooms one step.
    const int scale = w.palette.scale();
    // An angle delta of 120 is one notch of an ordinary mouse wheel in Qt, and a positive one,
    // away from the user, zooms in.
    QWheelEvent notch(QPointF(300, 200), w.view->mapToGlobal(QPointF(300, 200)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.view, &notch);
    EXPECT_LT(w.palette.scale(), scale);
    EXPECT_EQ(w.peers.beeps, 0);
}

// ---------------------------------------------------------------- hit tests

TEST(ChartInput, WaypointLabelsAreHitEdgesIncludedEarlierFirstHiddenOnlyAsGotoOrInTheRoute)
{
    Window w;
    Wp* a = w.add("A", {0, 0});
    // Covers x 26 to 86 and y -4 to 12, against 6 to 66 and -8 to 8 for A. The point `both` at
    // (27, -3) is inside the two labels, and A wins as the earlier in the list.
    Wp* b = w.add("B", {20, 4}); // its label overlaps A's, later in the list
    const QPointF edge = a->label.topLeft(); // the label's lower-left corner (y up)
    const QPointF corner(a->label.right(), a->label.bottom());
    EXPECT_EQ(w.overlay.waypointAtPositionOnChart(edge), a);
    EXPECT_EQ(w.overlay.waypointAtPositionOnChart(corner), a);
    EXPECT_EQ(w.overlay.waypointAtPositionOnChart(edge - QPointF(0.01, 0)), nullptr);
    const QPointF both = b->label.topLeft() + QPointF(1, 1);
    ASSERT_TRUE(a->label.contains(both));
    EXPECT_EQ(w.overlay.waypointAtPositionOnChart(both), a);

    a->show = false;
    EXPECT_EQ(w.overlay.waypointAtPositionOnChart(both), b);
    // This corner is outside B's label, so with A hidden nothing is hit here. That makes it the
    // right point for the two checks below, where A becomes visible again by other means.
    EXPECT_EQ(w.overlay.waypointAtPositionOnChart(edge), nullptr);
    w.nav.shown = {a};
    EXPECT_EQ(w.overlay.waypointAtPositionOnChart(edge), a);
    w.nav.shown.clear();
    w.nav.gotoWp = a;
    EXPECT_EQ(w.overlay.waypointAtPositionOnChart(edge), a);

    // Hiding from the menu: shown, its flag on, not in the shown route.
    EXPECT_TRUE(w.overlay.hideWaypoint(b));
    // A is visible here as the goto waypoint, so it is the flag alone that makes the answer false:
    // there is nothing left to switch off.
    EXPECT_FALSE(w.overlay.hideWaypoint(a)); // flag off
    w.nav.shown = {b};
    EXPECT_FALSE(w.overlay.hideWaypoint(b));
    w.nav.shown.clear();
    w.nav.showAll = false;
    // With the whole list hidden B is not visible, being neither the goto nor in a route, so there
    // is nothing to hide.
    EXPECT_FALSE(w.overlay.hideWaypoint(b));
}

TEST(ChartInput, ALongAnnotationIsPickedOnlyWithin32PointsOfItsCentre)
{
    Window w;
    // Adds one point to the notes. Calls must come in stroke order, because a point without
    // `start` joins whichever stroke was opened last.
    const auto note = [&](const QPointF& offset, bool start) {
        const QPointF p = w.pos(offset);
        w.nav.notes.push_back(std::make_unique<Note>(Note{NavPoint{p.x(), p.y()}, start}));
        return w.nav.notes.back().get();
    };
    // Runs from (-100, 0) to (100, 10), so its centre is (0, 5). At (31, 5) the mouse is within 32
    // points of it, while (40, 5) and (-90, 5) are too far away although they are on the stroke.
    Note* longStroke = note({-100, 0}, true);
    note({100, 10}, false);
    // Its bounds are 40 by 20 around (-80, 110). All of that is within 32 points of the centre, so
    // here the bounds are the limit and points near the corners still hit.
    Note* shortStroke = note({-100, 100}, true);
    note({-60, 120}, false);
    const struct {
        QPointF offset;
        const Note* hit;
    } cases[] = {
        {{0, 5}, longStroke},
        {{31, 5}, longStroke},
        {{40, 5}, nullptr},    // inside the stroke's bounds, outside the square
        {{-90, 5}, nullptr},
        {{-61, 119}, shortStroke}, // near a corner of the short stroke's bounds
        {{-99, 101}, shortStroke},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.offset.x());
        EXPECT_EQ(w.overlay.annotateAtPositionOnChart(w.c + k.offset), k.hit);
    }
}

// ---------------------------------------------------------------- renaming

TEST(ChartInput, RenamingKeepsNamesUniqueAndNeverLeavesAWaypointNameless)
{
    WaypointsModel list;
    std::vector<QString> refused;
    // Collects the message keys of refused names, so the test can check that a refusal is reported
    // once and an accepted name not at all.
    list.setRefusal([&](const QString& key) { refused.push_back(key); });
    ChartOverlayNavigation nav(nullptr, &list);
    auto ab = Waypoint::waypoint();
    ab->setName(QStringLiteral("A B"));
    auto c = Waypoint::waypoint();
    c->setName(QStringLiteral("C"));
    list.add(ab, false);
    list.add(c, false);
    using Rename = OverlayNavigation::Rename;
    // The rows run in order on the same waypoint and build on each other: the second "D" is its
    // own name only because the first row set it, and the refused "A B" must leave that "D" in
    // place.
    const struct {
        QString text;
        Rename result;
        QString name; // empty: a unique name
    } cases[] = {
        {QStringLiteral("D"), Rename::renamed, QStringLiteral("D")},
        {QStringLiteral("D"), Rename::renamed, QStringLiteral("D")},   // its own name
        {QStringLiteral("A B"), Rename::refused, QStringLiteral("D")}, // another's
        {QStringLiteral("   "), Rename::renamed, {}},                  // blanks count as empty
        {QString(), Rename::renamed, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text.toStdString());
        refused.clear();
        EXPECT_EQ(nav.renameWaypoint(c.get(), k.text), k.result);
        if (k.name.isEmpty()) {
            // Only the prefix is checked, as the rest of the generated name depends on what is
            // needed to make it unique.
            EXPECT_TRUE(c->name().startsWith(QStringLiteral("WP"))) << c->name().toStdString();
        } else {
            EXPECT_EQ(c->name(), k.name);
        }
        EXPECT_EQ(refused, k.result == Rename::refused ? std::vector<QString>{QStringLiteral("NSWaypointAlreadyExists")}
                                                       : std::vector<QString>{});
        EXPECT_TRUE(list.changed());
    }
    // The waypoint whose name was asked for keeps it; a clash never renames the other one.
    EXPECT_EQ(ab->name(), QStringLiteral("A B"));
    auto gone = Waypoint::waypoint();
    // A waypoint that was never added to the list. The result differs from a refusal, so the
    // caller can tell a bad name from a waypoint that no longer exists.
    EXPECT_EQ(nav.renameWaypoint(gone.get(), QStringLiteral("X")), Rename::gone);
}

// ---------------------------------------------------------------- the measuring window

TEST(PositionController, TheWindowSizeFollowsThePositionFormatAndTheMeasuredLine)
{
    UnitsModel* units = UnitsModel::units();
    // The units model is shared by the whole process, so the format is saved here and put back
    // after the loop for the tests that follow.
    const uint32_t saved = units->positionFormatUnits();
    // Width depends on the format alone and height on measuring alone: 32 points without a
    // measured line, 80 with one.
    const struct {
        uint32_t format;
        bool measuring;
        QSize size;
    } cases[] = {
        {0, false, {75, 32}}, {1, true, {80, 80}}, {2, true, {80, 80}}, {3, false, {85, 32}}, {7, true, {85, 80}},
    };
    QWidget chartWindow;
    PositionController measuring;
    measuring.awakeFromNib(&chartWindow);
    chartWindow.show();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.format);
        units->setPositionFormatUnits(k.format);
        measuring.setPosition(QPointF(100, 200), k.measuring);
        EXPECT_EQ(measuring.positionWindow()->size(), k.size);
        // Its lower-left corner at the point (y down).
        EXPECT_EQ(measuring.positionWindow()->geometry().bottomLeft() + QPoint(0, 1), QPoint(100, 200));
        EXPECT_TRUE(measuring.positionWindow()->isVisible());
    }
    units->setPositionFormatUnits(saved);
    measuring.showPosition(QPointF(-1.5, 50.25));
    const QString latitude = measuring.latitudeText();
    // An unknown position hides the window even though a measure is running.
    measuring.setPosition(QPointF(-10000, -10000), true);
    EXPECT_FALSE(measuring.positionWindow()->isVisible());
    measuring.setPosition(QPointF(10, 90), false);
    EXPECT_TRUE(measuring.positionWindow()->isVisible());
    // Hiding and moving the window leave the text alone. Only `showPosition` changes it, and given
    // an unknown position it clears it.
    EXPECT_EQ(measuring.latitudeText(), latitude);
    EXPECT_FALSE(latitude.isEmpty());
    measuring.showPosition(QPointF(-10000, -10000));
    EXPECT_TRUE(measuring.latitudeText().isEmpty());
}

TEST(PositionController, AZeroLengthOrUnknownMotionShowsNoTimeAndBearingsFollowTheTrueChoice)
{
    PositionController measuring;
    const QPointF a(-1.0, 50.0);
    const QPointF b(-0.5, 50.5);
    const QString zero = zeroTimeToGo();
    measuring.setSog(6);
    measuring.setCog(30);
    measuring.showDistance(a, a);
    measuring.showBearing(a, a);
    measuring.showTimeToGo(a, a);
    EXPECT_TRUE(measuring.distanceText().isEmpty());
    EXPECT_TRUE(measuring.bearingText().isEmpty());
    EXPECT_EQ(measuring.timeToGoText(), zero);
    measuring.showTimeToGo(a, b);
    // The control for the loop below: with a usable speed and course the text does differ from the
    // blank one.
    EXPECT_NE(measuring.timeToGoText(), zero);
    // Each pair spoils one value of the working 6 and 30: a speed of zero, an unknown speed, an
    // unknown course. Any one of them is enough to leave no time to go.
    for (const auto& [sog, cog] : {std::pair{0.0f, 30.0f}, {-1000.0f, 30.0f}, {6.0f, -1000.0f}}) {
        measuring.setSog(sog);
        measuring.setCog(cog);
        measuring.showTimeToGo(a, b);
        EXPECT_EQ(measuring.timeToGoText(), zero);
    }

    test::FakePreferences prefs;
    measuring.setPreferencesController(&prefs);
    measuring.showBearing(a, b);
    const QString trueBearing = measuring.bearingText();
    // Same two points, so a different text can come only from the variation.
    prefs.variation = -10.0f;
    measuring.showBearing(a, b);
    EXPECT_NE(measuring.bearingText(), trueBearing);
    prefs.variation = 0.0f;
    measuring.showBearing(a, b);
    // Setting the variation back restores the text, which shows that it is read at each call and
    // that no correction builds up.
    EXPECT_EQ(measuring.bearingText(), trueBearing);
}

} // namespace
} // namespace marlix::chart_input_test

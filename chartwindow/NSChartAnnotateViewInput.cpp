// The chart overlay's mouse, keyboard, wheel and pinch: what a drag does in each cursor mode of
// the palette, clicks and double clicks (acted on at mouse-up), the keys, scrolling, the
// measuring window's placement and the cursor.
//
// Coordinates: a view point is a chart point (y up); a window point is the mouse in the chart
// window (y down), where the measuring window is placed. Positions are degrees, (-10000,
// -10000) = none. Main thread only.

#include "chartwindow/NSChartAnnotateView.h"

#include "chartwindow/ChartController.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/ChartWindowPeers.h"
#include "chartwindow/NSChartView.h"
#include "chartwindow/PositionController.h"
#include "charts/s52/S57ObjectRender.h"
#include "charts/s57/S57ChartsModel.h"
#include "charts/s57/S57ObjectsModel.h"
#include "core/Preferences.h"
#include "core/S57Controller.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace marlix {

namespace {

// The sentinel for "no point", used alike for view points, window points and positions in degrees.
// Code here tests for it with isKnown() before converting or comparing.
constexpr QPointF kNoPoint{kNoPosition, kNoPosition};
// Where the measuring window's lower-left corner goes from the mouse (y down).
constexpr QPointF kMeasuringOffset{16, 48};
// The autoscroll's pace, and the most it moves at a step (points).
constexpr int kAutoscrollMs = 50;
// Steps 50 ms apart give at most 800 points a second from the timer alone; drag events arriving in
// between add steps of their own.
constexpr double kAutoscrollStep = 40;
// Mark names are highlighted from this scale denominator up.
constexpr int kMarkNamesScale = 15001;

// An exact comparison on purpose: the == of QPointF is approximate, and here it decides whether a
// measured line has a length at all, in degrees, where small differences count.
bool samePoint(const QPointF& a, const QPointF& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

} // namespace

// Null when the controller is gone or is of another class, so callers test the result before they
// use it.
PositionController* NSChartAnnotateView::positionControllerForInput() const
{
    return qobject_cast<PositionController*>(positionController_.data());
}

// View point to degrees. An unknown point, or no S57 controller, gives kNoPoint, which lets
// handlers pass a point on unchecked and test only the resulting position.
QPointF NSChartAnnotateView::chartPositionForViewPoint(const QPointF& viewPoint) const
{
    if (!s57Controller_ || !isKnown(viewPoint))
        return kNoPoint;
    return toQ(s57Controller_->pointToPosition(toNav(viewPoint)));
}

// The scale denominator for the input code. The displayScale_ callback wins whenever it is set,
// even if it returns 0 or less; only the charts model's scale falls back to the S57 controller
// when it is not positive.
int NSChartAnnotateView::inputScale() const
{
    int scale = displayScale_ ? displayScale_() : S57ChartsModel::s57Charts()->scale();
    if (!displayScale_ && scale <= 0 && s57Controller_)
        scale = s57Controller_->scale();
    return scale;
}

// The corner of the visible part with the smallest x and y. As y points up, topLeft() of the
// rectangle is its lower-left corner on screen.
QPointF NSChartAnnotateView::scrollOrigin() const
{
    return chartView_ ? chartView_->scrollOrigin() : visibleRect_.topLeft();
}

// Counterpart of scrollOrigin(), taking the same corner. Without a scroll view the visible
// rectangle itself is moved, so the scrolling code works the same way in both cases.
void NSChartAnnotateView::scrollTo(const QPointF& origin)
{
    if (chartView_)
        chartView_->scrollPoint(origin);
    else
        visibleRect_.moveTopLeft(origin);
}

// The part of the chart the user sees: the scroll view's viewport.
QSizeF NSChartAnnotateView::scrollViewSize() const
{
    return chartView_ ? QSizeF(chartView_->size()) : visibleRect_.size();
}

void NSChartAnnotateView::beep()
{
    if (delegate_)
        delegate_->peers().beep();
    else
        QApplication::beep();
}

std::vector<std::shared_ptr<S57Object>> NSChartAnnotateView::s57ObjectsForPoint(const QPointF& point) const
{
    return S57ObjectsModel::s57Objects().s57ObjectsForPoint(point);
}

// The render object is reached by a static_cast, which checks nothing: s57ObjectRender_ must be
// null or really point to an S57ObjectRender.
bool NSChartAnnotateView::showMarkNames() const
{
    return s57ObjectRender_ && static_cast<S57ObjectRender*>(s57ObjectRender_)->showMarkNames();
}

// The renderer is handed a raw pointer. mouseMoved() keeps the object alive through hitS57Object_
// and passes null here before it lets go of the old one.
void NSChartAnnotateView::setRendererHitS57Object(const S57Object* object)
{
    if (s57ObjectRender_)
        static_cast<S57ObjectRender*>(s57ObjectRender_)->setHitS57Object(object);
}

// ---------------------------------------------------------------- events

NSChartAnnotateView::MouseInput NSChartAnnotateView::mouseInput(const QPointF& viewportPoint,
                                                                const QPointF& windowPoint,
                                                                Qt::KeyboardModifiers modifiers) const
{
    // Without a scroll view the viewport point already counts as a chart point, and the mouse is
    // always taken to be on the chart.
    MouseInput input;
    input.viewPoint = chartView_ ? chartView_->mapToChart(viewportPoint) : viewportPoint;
    input.windowPoint = windowPoint;
    input.onChart = !chartView_ || QRectF(chartView_->rect()).contains(viewportPoint);
    input.modifiers = modifiers;
    return input;
}

// Turns Qt events into calls of the handlers below. True means the event was used up; false leaves
// it to the caller, as for the right button, shortcuts and gestures other than a pinch.
bool NSChartAnnotateView::chartEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        const MouseInput input = mouseInput(me->position(), me->scenePosition(), me->modifiers());
        if (event->type() == QEvent::MouseMove) {
            // The left button alone decides between drag and hover, so moving with another button
            // held counts as hovering.
            if (me->buttons() & Qt::LeftButton)
                mouseDragged(input);
            else
                mouseMoved(input);
            return true;
        }
        // The right button opens the context menu.
        if (me->button() != Qt::LeftButton)
            return false;
        if (event->type() == QEvent::MouseButtonPress) {
            // The count set at the press is read at the release. Qt sends press, release, double
            // click, release, so a double click first runs click() at the first release and then
            // doubleClick() at the second.
            clickCount_ = 1;
            mouseDown(input);
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            clickCount_ = 2;
        } else {
            // The count goes back to 1 before mouseUp() runs, so a release without a press of its
            // own is taken as a single click.
            const int count = clickCount_;
            clickCount_ = 1;
            mouseUp(&input, count);
        }
        return true;
    }
    case QEvent::ContextMenu: {
        // The context menu (NSChartAnnotateViewMenu.cpp), shown without waiting for its choice.
        auto* ce = static_cast<QContextMenuEvent*>(event);
        // The menu needs only the view point, so the window point is left at the origin here.
        const MouseInput input = mouseInput(QPointF(ce->pos()), QPointF(), ce->modifiers());
        // No menu during a drag: the drag's state would still be open while the menu took the
        // mouse.
        if (!input.onChart || mouseDragging_)
            return false;
        QMenu* menu = menuForEvent(input.viewPoint);
        if (!menu)
            return false;
        menu->popup(ce->globalPos());
        return true;
    }
    case QEvent::Leave: {
        MouseInput outside;
        outside.onChart = false;
        // Leaving is passed on as a move off the chart, which hides the measuring window. During a
        // drag the pointer may leave the view, and the window then stays under the drag's control.
        if (!mouseDragging_)
            mouseMoved(outside);
        return false;
    }
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(event);
        // Devices that report pixels, such as trackpads, scroll the chart. A plain wheel has only
        // an angle, 120 units for a usual notch, and zooms instead.
        if (!we->pixelDelta().isNull())
            scrollWheel(QPointF(we->pixelDelta()), true);
        else
            scrollWheel(QPointF(we->angleDelta()) / 120.0, false);
        return true;
    }
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        switch (ke->key()) {
        // A modifier pressed alone is not a command; passed to keyDown() it would end in the
        // default case and beep.
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_AltGr:
        case Qt::Key_CapsLock:
            return false;
        default:
            break;
        }
        // Shortcuts of the menus stay theirs.
        if (ke->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            return false;
        keyDown(ke->key(), ke->text());
        return true;
    }
    case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(event);
        keyUp(ke->key(), ke->text(), ke->isAutoRepeat());
        return true;
    }
    case QEvent::NativeGesture: {
        auto* ge = static_cast<QNativeGestureEvent*>(event);
        if (ge->gestureType() != Qt::ZoomNativeGesture)
            return false;
        magnify(ge->value());
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------- mouse

void NSChartAnnotateView::mouseDown(const MouseInput& input)
{
    // The waypoint list's table keeps the keyboard while a cell is edited there.
    if (chartView_ && !(navigation_ && navigation_->waypointsEditing()))
        chartView_->setFocus(Qt::MouseFocusReason);
    // Kept for lineDragged(), which starts its line here. A press off the chart leaves no point,
    // and the line then starts at the first drag event.
    pressViewPoint_ = input.onChart ? input.viewPoint : kNoPoint;
    if (!input.onChart)
        return;
    mouseDragging_ = false;
    dragStartPoint_ = kNoPoint;
}

// Sends the drag to the handler of the palette's cursor mode. The modes are tested in a fixed
// order and the first match takes the event. autoscroll() also calls this from its timer with the
// last mouse place, so handlers must cope with repeated input.
void NSChartAnnotateView::mouseDragged(const MouseInput& input)
{
    if (chartView_ && !chartView_->hasFocus() && !(navigation_ && navigation_->waypointsEditing()))
        chartView_->setFocus(Qt::MouseFocusReason);
    ChartSettingsController* palette = chartSettingsController_;
    if (!palette)
        return;
    if (palette->drag())
        grabMoveDragged(input);
    else if (palette->measure() || palette->zoom())
        lineDragged(input);
    else if (palette->annotate())
        annotateDragged(input);
    else if (palette->waypoint())
        waypointDragged(input);
}

// Moves the chart with the mouse. The first event only records the mouse and the scroll origin;
// later ones compute the new origin from those two, not from the previous event, so rounding does
// not add up.
void NSChartAnnotateView::grabMoveDragged(const MouseInput& input)
{
    // Window points are y down, scroll origins y up.
    const QPointF mouse(input.windowPoint.x(), -input.windowPoint.y());
    if (!mouseDragging_) {
        dragOriginPoint_ = scrollOrigin();
        dragStartPoint_ = mouse;
        mouseDragging_ = true;
        setNeedsDisplayForScale();
        // Called after mouseDragging_ is set, because the cursor shape depends on it: the open
        // hand closes.
        resetCursorRects(input.viewPoint);
        return;
    }
    // The origin moves against the mouse. From origin (500, 800), a mouse 30 points right and 20
    // up gives (470, 780), so the chart follows the pointer.
    const QPointF target = dragOriginPoint_ - (mouse - dragStartPoint_);
    // Scrolling goes to whole points; the fraction is dropped but not lost, as the next event
    // starts from the recorded origin again.
    scrollTo(QPointF(std::trunc(target.x()), std::trunc(target.y())));
}

// Draws the line of the measure and zoom modes. The first event chooses the start and stores both
// ends in beginDragOnGPSPoint_ and endDragOnGPSPoint_; later ones move only the end. Only measure
// mode snaps to waypoints and the own ship and moves the measuring window; both modes fill in the
// readings through showMeasure().
void NSChartAnnotateView::lineDragged(const MouseInput& input)
{
    const bool measure = chartSettingsController_->measure();
    const QPointF position = chartPositionForViewPoint(input.viewPoint);
    // Off the known chart the line keeps its last end; only the measuring window is hidden.
    if (!isKnown(position)) {
        if (measure)
            trackMouse(kNoPoint, false);
        return;
    }
    // A waypoint under the mouse whose position is known, or none.
    const auto waypointUnder = [this](const QPointF& viewPoint, QPointF* at) -> OverlayNavigation::Ref {
        const OverlayNavigation::Ref w = waypointAtPositionOnChart(viewPoint);
        if (!w)
            return nullptr;
        *at = toQ(navigation_->waypointPosition(w));
        return isKnown(*at) ? w : nullptr;
    };
    if (!mouseDragging_) {
        // Marks the place of the line still stored, before both ends are replaced. The second call
        // below marks the new one.
        setNeedsDisplayForDragOnGPS();
        // The line starts where the button went down: the first drag event may come only once the
        // pointer is far from there (a pointer that jumps), and a line begun at it would measure
        // nothing until the next event.
        const QPointF pressed = isKnown(pressViewPoint_) ? pressViewPoint_ : input.viewPoint;
        const QPointF pressedAt = chartPositionForViewPoint(pressed);
        QPointF start = isKnown(pressedAt) ? pressedAt : position;
        const bool pickStart = input.modifiers & (Qt::ControlModifier | Qt::AltModifier);
        // The start in measure mode: the own ship if its position is known and neither Ctrl nor
        // Alt is held. Otherwise Alt takes the selected waypoint, and without Alt the waypoint
        // under the press is used. If there is no such waypoint, the line starts at the pressed
        // position.
        if (measure && hasActivePosition() && !pickStart) {
            start = positionOnGPSPoint();
        } else if (measure && navigation_) {
            QPointF at;
            OverlayNavigation::Ref w = nullptr;
            if (input.modifiers & Qt::AltModifier) {
                w = navigation_->selectedWaypoint();
                at = w ? toQ(navigation_->waypointPosition(w)) : kNoPoint;
                // A selected waypoint without a known position counts as none, so the start stays
                // at the pressed position.
                if (!isKnown(at))
                    w = nullptr;
            } else {
                // Looks under the press, as that is where the line starts; the current pointer
                // stands in only when the press has no position.
                w = waypointUnder(isKnown(pressedAt) ? pressed : input.viewPoint, &at);
            }
            if (w) {
                start = at;
                hitWaypoint_ = w;
                setNeedsDisplayForWaypoint(w);
            }
        }
        beginDragOnGPSPoint_ = toNav(start);
        // The end where the pointer is now (snapped to a waypoint under it in measure mode).
        QPointF end = position;
        // While the pointer is still at the start, the end is not snapped, so the line begins with
        // length zero. The waypoint the line started from is also passed over as an end.
        if (measure && navigation_ && !samePoint(start, position)) {
            QPointF at;
            if (const OverlayNavigation::Ref w = waypointUnder(input.viewPoint, &at); w && w != hitWaypoint_)
                end = at;
        }
        endDragOnGPSPoint_ = toNav(end);
        setNeedsDisplayForDragOnGPS();
        mouseDragging_ = true;
        setNeedsDisplayForScale();
        if (chartView_)
            chartView_->setCursor(Qt::ArrowCursor);
    } else {
        // The end was worked out before this scroll, and the old line is marked for redraw after
        // it; the timer sends the drag again so that the end catches up with the moved chart.
        autoscroll(input);
        setNeedsDisplayForDragOnGPS();
        QPointF end = position;
        if (measure && navigation_) {
            QPointF at;
            if (const OverlayNavigation::Ref w = waypointUnder(input.viewPoint, &at)) {
                end = at;
                // Remembered so that mouseUp() can redraw this waypoint when the line goes away.
                hitWaypoint_ = w;
            }
        }
        endDragOnGPSPoint_ = toNav(end);
        setNeedsDisplayForDragOnGPS();
    }
    // Outside the viewport the line still grows and the chart still scrolls, but the window and
    // its readings stay as they were.
    if (!input.onChart)
        return;
    const QPointF begin = beginDragOnGPSPoint();
    const QPointF end = endDragOnGPSPoint();
    // The measuring flag is set only for a line with a length; with equal ends the window is
    // placed as for a plain position.
    if (measure)
        trackMouse(input.windowPoint, !samePoint(begin, end));
    // Read at every event, so pressing or releasing Shift in the middle of a drag turns the
    // bearing round at the next move.
    reverseBearing_ = input.modifiers & Qt::ShiftModifier;
    showMeasure(begin, end, hasActivePosition() && samePoint(begin, positionOnGPSPoint()));
}

// Fills in the readings for a line. The position shown is that of the line's end. Shift swaps only
// the ends of the bearing; distance and time keep their order.
void NSChartAnnotateView::showMeasure(const QPointF& from, const QPointF& to, bool fromOwnShip)
{
    PositionController* window = positionControllerForInput();
    if (!window)
        return;
    window->showPosition(to);
    window->showDistance(from, to);
    if (reverseBearing_)
        window->showBearing(to, from);
    else
        window->showBearing(from, to);
    // The time to go only means something from the own ship; equal points show 0.
    if (fromOwnShip)
        window->showTimeToGo(from, to);
    else
        window->showTimeToGo(to, to);
}

// Draws with the pen. Style 0 adds a point at every event, a freehand line; style 1 keeps one
// straight line whose end follows the mouse; other styles draw nothing. annotateEvents_ counts the
// events of this stroke that had a known position.
void NSChartAnnotateView::annotateDragged(const MouseInput& input)
{
    if (!mouseDragging_) {
        mouseDragging_ = true;
        annotateEvents_ = 0;
        // The highlighted segment is let go first, so that Delete does not act on it after a new
        // stroke.
        if (const OverlayNavigation::Ref old = hitAnnotate_) {
            hitAnnotate_ = nullptr;
            setNeedsDisplayForAnnotate(old);
        }
        setNeedsDisplayForScale();
    }
    const QPointF position = chartPositionForViewPoint(input.viewPoint);
    if (!isKnown(position) || !navigation_)
        return;
    trackMouse(input.windowPoint, false);
    if (PositionController* window = positionControllerForInput())
        window->showPosition(position);
    const int style = chartSettingsController_->annotateStyle();
    const QColor color = chartSettingsController_->annotateColor();
    // The first point of a stroke tells the navigation to begin a new segment instead of
    // continuing the last one.
    const bool first = annotateEvents_ == 0;
    ++annotateEvents_;
    if (style == 0) {
        navigation_->addAnnotate(toNav(position), color, first);
    } else if (style == 1) {
        // A start and an end point, then the end follows the mouse.
        const OverlayNavigation::Ref last = navigation_->lastAnnotate();
        // Event 1 adds the start, event 2 the end, and from event 3 on the end is moved. The two
        // other tests protect the start: if there is no last point, or it is the start of a
        // segment, a point is added instead.
        if (annotateEvents_ <= 2 || !last || navigation_->annotateStartsSegment(last))
            navigation_->addAnnotate(toNav(position), color, first);
        else
            navigation_->moveAnnotate(last, toNav(position), color);
    }
}

// Moves the waypoint under the mouse. The first event only picks it, and the move begins with the
// second. With nothing under the mouse the drag still counts as one, so its release is not taken
// for a click.
void NSChartAnnotateView::waypointDragged(const MouseInput& input)
{
    if (!navigation_)
        return;
    if (!mouseDragging_) {
        hitWaypoint_ = waypointAtPositionOnChart(input.viewPoint);
        // The receiver drives the goto to it: the receiver's waypoint stays where it is.
        if (hitWaypoint_ && navigation_->gotoWaypointFromGPS() && hitWaypoint_ == navigation_->gotoWaypoint()) {
            // mouseDragging_ stays false here, so each further event tests again and the release
            // is handled as a click.
            hitWaypoint_ = nullptr;
            return;
        }
        // Its icon cannot change during the drag: read once, not from the whole list per event.
        hitWaypointHasIcon_ = hitWaypoint_ && navigation_->waypointIconIndex(hitWaypoint_) != 0;
        mouseDragging_ = true;
        setNeedsDisplayForScale();
        return;
    }
    autoscroll(input);
    if (!hitWaypoint_ || !input.onChart)
        return;
    trackMouse(input.windowPoint, false);
    // The symbol sits left of its label: the label keeps its place under the mouse.
    const QSizeF label = navigation_->waypointHitRect(hitWaypoint_).size();
    const QPointF& p = input.viewPoint;
    // Finds the symbol's point from the middle of the label. For a label of 60 x 16 points the
    // symbol lies 50 left and 8 below the mouse with an icon, and 32 left and 10 below without
    // one.
    const QPointF symbol = hitWaypointHasIcon_
        ? QPointF(p.x() - (label.width() / 2 + 20), p.y() - label.height() / 2)
        : QPointF(p.x() - (label.width() / 2 + 2), p.y() - (label.height() / 2 + 2));
    const QPointF position = chartPositionForViewPoint(symbol);
    if (!isKnown(position))
        return;
    // Called before and after the move: the first call marks what is drawn at the old place, the
    // second what belongs at the new one. Leaving out the first would leave the old picture
    // standing.
    redrawMovedWaypoint(hitWaypoint_);
    if (PositionController* window = positionControllerForInput())
        window->showPosition(position);
    navigation_->moveWaypoint(hitWaypoint_, toNav(position));
    updateProximity();
    redrawMovedWaypoint(hitWaypoint_);
}

// The waypoint, the shown route through it and, for a waypoint of the goto, the lines to it.
void NSChartAnnotateView::redrawMovedWaypoint(OverlayNavigation::Ref waypoint)
{
    // The route's drawn path is keyed by its waypoints' positions: after the move it is built anew.
    setNeedsDisplayForRoute(navigation_->showSelectedRoute(), waypoint);
    setNeedsDisplayForWaypoint(waypoint);
    // Moving a waypoint changes the goto if it is the target itself or lies on the goto's route;
    // only then are the goto's figures and lines updated.
    bool gotoLines = waypoint == navigation_->gotoWaypoint();
    if (!gotoLines && navigation_->gotoRoute()) {
        const std::vector<OverlayNavigation::Ref> legs = navigation_->routeWaypoints(navigation_->gotoRoute());
        gotoLines = std::find(legs.begin(), legs.end(), waypoint) != legs.end();
    }
    if (gotoLines) {
        updateWaypoint();
        setNeedsDisplayForDragOnGPS();
        setNeedsDisplayForCrossTrack();
    }
}

// Scrolls while a drag is outside the viewport, and goes on by timer while the mouse rests there.
// Back inside, the timer stops.
void NSChartAnnotateView::autoscroll(const MouseInput& input)
{
    if (!chartView_)
        return;
    // Taken in the viewport's coordinates (y down), where the limits are simply 0 and the size.
    const QPointF p = chartView_->mapFromChart(input.viewPoint);
    const QSizeF size = chartView_->size();
    // How far v lies outside 0..limit, with its sign, held to one step. In a viewport 800 wide, x
    // = -12 gives -12, x = 500 gives 0, and x = 900 gives 40 rather than 100.
    const auto overshoot = [](double v, double limit) {
        const double d = v < 0 ? v : (v > limit ? v - limit : 0.0);
        return std::clamp(d, -kAutoscrollStep, kAutoscrollStep);
    };
    const double dx = overshoot(p.x(), size.width());
    const double dy = overshoot(p.y(), size.height());
    if (dx == 0 && dy == 0) {
        if (autoscrollTimer_)
            autoscrollTimer_->stop();
        return;
    }
    lastDrag_ = input;
    // The mouse keeps its place in the viewport while the chart moves under it.
    lastDrag_.viewPoint = p;
    // dy is turned round because scroll origins are y up: a mouse below the viewport lowers the
    // origin.
    scrollTo(scrollOrigin() + QPointF(dx, -dy));
    // Made at first need and owned by this view as its parent, then kept for later drags.
    if (!autoscrollTimer_) {
        autoscrollTimer_ = new QTimer(this);
        autoscrollTimer_->setInterval(kAutoscrollMs);
        connect(autoscrollTimer_, &QTimer::timeout, this, [this] {
            if (!mouseDragging_ || !chartView_) {
                autoscrollTimer_->stop();
                return;
            }
            // mouseInput() maps the stored viewport point to the chart afresh, so the same mouse
            // place gives a new chart point after each scroll. The call comes back into
            // autoscroll(), which makes the next step.
            mouseDragged(mouseInput(lastDrag_.viewPoint, lastDrag_.windowPoint, lastDrag_.modifiers));
        });
    }
    if (!autoscrollTimer_->isActive())
        autoscrollTimer_->start();
}

// Ends a drag, or acts on a click if there was none. A null input is a drag given up with Escape:
// the state is cleaned up as usual, but a zoom is not carried out. The timer stops first, so that
// it cannot send another drag event afterwards.
void NSChartAnnotateView::mouseUp(const MouseInput* input, int clickCount)
{
    if (autoscrollTimer_)
        autoscrollTimer_->stop();
    MouseInput none;
    none.viewPoint = kNoPoint;
    none.windowPoint = kNoPoint;
    none.onChart = false;
    // Stands in for a null input with unknown points, so the code below can hide the window and
    // reset the cursor without a test of its own.
    const MouseInput& in = input ? *input : none;
    ChartSettingsController* palette = chartSettingsController_;
    if (mouseDragging_) {
        if (!palette) {
        } else if (palette->drag()) {
            // The picture drew with less detail while the chart moved.
            setNeedsDisplayVisible();
            setChartImageNeedsDisplayInRect(visibleRect());
        } else if (palette->measure()) {
            setNeedsDisplayForScale();
            // Marked while the ends still differ; once the end is set to the begin, the place of
            // the line is no longer known.
            setNeedsDisplayForDragOnGPS();
            if (hitWaypoint_)
                setNeedsDisplayForWaypoint(hitWaypoint_);
            endDragOnGPSPoint_ = beginDragOnGPSPoint_;
            if (PositionController* window = positionControllerForInput()) {
                const QPointF b = beginDragOnGPSPoint();
                // Equal points bring the readings back to zero.
                window->showDistance(b, b);
                window->showBearing(b, b);
                window->showTimeToGo(b, b);
            }
            trackMouse(in.windowPoint, false);
            // The next fix draws the line to the active waypoint again.
            clearActiveWaypointAndRoute();
            hitWaypoint_ = nullptr;
        } else if (palette->zoom()) {
            // The zoom takes the two ends of the drawn line. With equal ends there is no area to
            // centre on, so centring is left out.
            if (input) {
                const QPointF a = beginDragOnGPSPoint();
                const QPointF b = endDragOnGPSPoint();
                zoomToGPS(a, b);
                if (!samePoint(a, b))
                    centerToGPS(a, b);
            }
            endDragOnGPSPoint_ = beginDragOnGPSPoint_;
            clearActiveWaypointAndRoute();
            setNeedsDisplayVisible();
        } else if (palette->waypoint()) {
            trackMouse(kNoPoint, false);
            setNeedsDisplayForScale();
        } else if (palette->annotate()) {
            setNeedsDisplayForScale();
        }
        // Cleared after the mode's own work and before resetCursorRects(), which would otherwise
        // still show the closed hand.
        mouseDragging_ = false;
    } else if (clickCount == 2) {
        doubleClick(input);
    } else {
        click(input);
    }
    resetCursorRects(in.viewPoint);
}

// In drag, zoom and annotate mode it zooms in one step and centres on the point. In the other
// modes it works on waypoints: on one, edits its name or adds it to the route; elsewhere, creates
// one.
void NSChartAnnotateView::doubleClick(const MouseInput* input)
{
    ChartSettingsController* palette = chartSettingsController_;
    if (!input || !palette)
        return;
    const QPointF position = chartPositionForViewPoint(input->viewPoint);
    if (palette->drag() || palette->zoom() || palette->annotate()) {
        setNeedsDisplayForScale();
        // At the closest zoom the step is left out, but the chart is still centred.
        if (palette->canZoomIn())
            palette->onViewZoomIn();
        if (isKnown(position))
            centerToGPS(position);
        setNeedsDisplayForScale();
        return;
    }
    if (!navigation_)
        return;
    if (const OverlayNavigation::Ref w = waypointAtPositionOnChart(input->viewPoint)) {
        // Ctrl comes first, so the goto waypoint can be added to a route although its name cannot
        // be edited here.
        if (input->modifiers & Qt::ControlModifier) {
            navigation_->addWaypointToRoute(w);
            navigation_->selectWaypoint(w);
        } else if (editWaypoint_ || w == navigation_->gotoWaypoint()) {
            beep();
        } else {
            editWaypointName(w);
        }
        return;
    }
    // No new waypoint while the waypoint list has a cell in editing, nor where the chart gives no
    // position.
    if (navigation_->waypointsEditing() || !isKnown(position)) {
        beep();
        return;
    }
    if (PositionController* window = positionControllerForInput())
        window->showPosition(position);
    const OverlayNavigation::Ref created = navigation_->createWaypoint(toNav(position));
    // Either Ctrl or the user's preference also appends the new waypoint to the route; Ctrl does
    // not switch the preference off.
    const bool toRoute = (input->modifiers & Qt::ControlModifier)
        || (preferences_ && preferences_->doubleClickAddsWaypointToRoute());
    if (created && toRoute)
        navigation_->addWaypointToRoute(created);
}

// Alt centres the chart, Ctrl selects what lies under the mouse, and a plain click shows the chart
// objects there. Alt is tested first and wins when both are held.
void NSChartAnnotateView::click(const MouseInput* input)
{
    if (!input)
        return;
    const QPointF& point = input->viewPoint;
    const QPointF position = chartPositionForViewPoint(point);
    if (input->modifiers & Qt::AltModifier) {
        setNeedsDisplayForScale();
        const QSizeF size = scrollViewSize();
        // The scroll origin is the lower-left corner, half a viewport from the centre: a click at
        // (1000, 900) in a viewport of 800 x 600 scrolls to (600, 600).
        scrollTo(point - QPointF(size.width() / 2, size.height() / 2));
        setNeedsDisplayForScale();
        return;
    }
    if (input->modifiers & Qt::ControlModifier) {
        // The order is the priority where things overlap: catalog record, BSB chart, waypoint, AIS
        // target, then the track. Only the first hit is selected.
        if (const std::shared_ptr<S57CatalogRecord> record = s57CatalogRecordAtPositionOnChart(point)) {
            selectS57CatalogRecord(record.get());
        } else if (const std::shared_ptr<BSBChart> chart = bsbChartAtPositionOnChart(point)) {
            selectBSBChart(chart);
        } else if (const OverlayNavigation::Ref w = waypointAtPositionOnChart(point)) {
            navigation_->selectWaypoint(w);
        } else if (AISPosition* target = aisPositionAtPositionOnChart(point)) {
            if (aisController_)
                QMetaObject::invokeMethod(aisController_.data(), "selectPosition", Qt::DirectConnection,
                                          Q_ARG(const marlix::AISPosition*, target));
        } else if (navigation_ && navigation_->showTrack() && isKnown(position)) {
            // The track is tried only while it is shown; Shift is passed on as the last argument.
            navigation_->selectTrackPosition(toNav(position), input->modifiers & Qt::ShiftModifier);
        }
        return;
    }
    if (!isKnown(position) || !chartSettingsController_)
        return;
    const std::vector<std::shared_ptr<S57Object>> objects = s57ObjectsForPoint(point);
    if (!objects.empty())
        chartSettingsController_->showS57Objects(objects, position);
}

// Hovering: moves the measuring window, highlights pen segments and marks, and sets the cursor.
// Off the chart it only hides the window and leaves the highlights as they are.
void NSChartAnnotateView::mouseMoved(const MouseInput& input)
{
    if (!input.onChart) {
        trackMouse(kNoPoint, false);
        return;
    }
    ChartSettingsController* palette = chartSettingsController_;
    const bool pen = palette && palette->annotate();
    // A waypoint remembered from the last drag must not carry over into the next one.
    hitWaypoint_ = nullptr;
    // Outside annotate mode the highlight is dropped, which also makes Delete beep; in annotate
    // mode it is kept for the comparison with the new hit below.
    if (const OverlayNavigation::Ref old = hitAnnotate_) {
        if (!pen)
            hitAnnotate_ = nullptr;
        setNeedsDisplayForAnnotate(old);
    }
    if (palette && (palette->measure() || pen)) {
        // Over a waypoint the window shows the waypoint's exact position rather than the mouse's.
        QPointF shown = chartPositionForViewPoint(input.viewPoint);
        if (const OverlayNavigation::Ref w = waypointAtPositionOnChart(input.viewPoint))
            shown = toQ(navigation_->waypointPosition(w));
        if (isKnown(shown)) {
            trackMouse(input.windowPoint, false);
            if (PositionController* window = positionControllerForInput())
                window->showPosition(shown);
        }
    } else {
        trackMouse(kNoPoint, false);
    }
    if (pen) {
        const OverlayNavigation::Ref hit = annotateAtPositionOnChart(input.viewPoint);
        if (hit != hitAnnotate_) {
            const OverlayNavigation::Ref old = hitAnnotate_;
            // Changed before the redraw is asked for, so that both segments are drawn in their new
            // state.
            hitAnnotate_ = hit;
            // The highlight is part of the segment's drawn path.
            for (const OverlayNavigation::Ref a : {hit, old}) {
                if (a)
                    setNeedsDisplayForAnnotate(a);
            }
        }
    }
    if (showMarkNames() && inputScale() >= kMarkNamesScale) {
        // The lookup runs only at scales where mark names are highlighted, and a redraw is asked
        // for only when the object under the mouse changes.
        const std::shared_ptr<S57Object> hit = s57ObjectAtPositionOnChart(input.viewPoint, false);
        if (hit != hitS57Object_) {
            if (hitS57Object_) {
                // The renderer forgets the object before hitS57Object_ releases it, and its path
                // is read while it is still held.
                setRendererHitS57Object(nullptr);
                if (const QPainterPath* path = hitS57Object_->hitPath())
                    setNeedsDisplayForS57Object(*path);
                hitS57Object_.reset();
            }
            if (hit) {
                hitS57Object_ = hit;
                setRendererHitS57Object(hit.get());
                if (const QPainterPath* path = hit->hitPath())
                    setNeedsDisplayForS57Object(*path);
            }
        }
    }
    resetCursorRects(input.viewPoint);
}

// Places the measuring window by the mouse, or hides it for an unknown point. Nothing is done
// while the chart view is not visible.
void NSChartAnnotateView::trackMouse(const QPointF& windowPoint, bool measuring)
{
    if (chartView_ && !chartView_->isVisible())
        return;
    PositionController* window = positionControllerForInput();
    if (!window)
        return;
    window->setChart(kNoPoint);
    if (!isKnown(windowPoint)) {
        window->setPosition(kNoPoint, false);
        return;
    }
    // Both values are y down, so the offset goes right and down: a mouse at (300, 200) gives (316,
    // 248).
    window->setPosition(windowPoint + kMeasuringOffset, measuring);
}

// ---------------------------------------------------------------- keys, wheel, pinch

void NSChartAnnotateView::zoomStep(int sign)
{
    if (!chartSettingsController_ || sign == 0)
        return;
    if (sign > 0)
        chartSettingsController_->onViewZoomIn();
    else
        chartSettingsController_->onViewZoomOut();
}

// Zoom keys are matched by their text, not the key code, so they work wherever the keyboard layout
// puts them. They are swallowed during a drag, as a new scale would upset it.
void NSChartAnnotateView::keyDown(int key, const QString& text)
{
    if (text == QLatin1String("+") || text == QLatin1String("=")) {
        if (!mouseDragging_)
            zoomStep(1);
        return;
    }
    if (text == QLatin1String("-") || text == QLatin1String("_")) {
        if (!mouseDragging_)
            zoomStep(-1);
        return;
    }
    switch (key) {
    case Qt::Key_Escape:
        // A null input tells mouseUp() that the drag was given up.
        if (mouseDragging_)
            mouseUp(nullptr);
        else
            beep();
        return;
    case Qt::Key_Space:
        // Holding Space switches to drag mode until it is released. lastDragMode_ holds the mode
        // to return to, with -1 for none; testing it keeps the key's repeats from overwriting the
        // stored mode.
        if (!mouseDragging_ && chartSettingsController_ && lastDragMode_ == -1) {
            const int mode = chartSettingsController_->getDragMode();
            if (mode != ChartSettingsController::kDragMode) {
                lastDragMode_ = mode;
                chartSettingsController_->setDragMode(ChartSettingsController::kDragMode);
            }
        }
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // Works only on the pen segment highlighted by mouseMoved().
        if (hitAnnotate_)
            onWaypointDelete();
        else
            beep();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // They act at their release: holding one scrolls once.
        return;
    default:
        beep();
        return;
    }
}

// Acts on the arrow and page keys and ends the drag mode held by Space. Qt also sends releases
// while a held key repeats; without the first test these would scroll repeatedly and end the Space
// mode early.
void NSChartAnnotateView::keyUp(int key, const QString& text, bool autoRepeat)
{
    (void)text;
    if (autoRepeat)
        return;
    switch (key) {
    case Qt::Key_Up:
        scrollChart(3);
        return;
    case Qt::Key_Down:
        scrollChart(4);
        return;
    case Qt::Key_Left:
        scrollChart(1);
        return;
    case Qt::Key_Right:
        scrollChart(2);
        return;
    case Qt::Key_PageUp:
        scrollChart(5);
        return;
    case Qt::Key_PageDown:
        scrollChart(6);
        return;
    case Qt::Key_Space:
        if (lastDragMode_ != -1) {
            if (chartSettingsController_)
                chartSettingsController_->setDragMode(int(lastDragMode_));
            lastDragMode_ = -1;
        }
        return;
    default:
        return;
    }
}

// Scrolls by a code from keyUp(): 1 left, 2 right, 3 up, 4 down, 5 page up, 6 page down. Other
// codes give a distance of zero.
void NSChartAnnotateView::scrollChart(unsigned code)
{
    const float scale = float(inputScale());
    // The arrow step is the frame's size divided by k, so it grows with the scale denominator: k
    // is 40000 at 1:40000 and 20000 at 1:80000, which doubles the step for the same frame. A scale
    // of 0 makes k infinite and the step 0.
    const float k = 40000.0f / (scale / 40000.0f);
    const QSizeF frame = chartView_ ? chartView_->frameSize() : visibleRect_.size();
    const float width = float(frame.width());
    const float height = float(frame.height());
    // A page is nine tenths of the viewport, so a tenth of the old picture stays in view; 600
    // points high scrolls by 540. It does not depend on the scale.
    const float page = 0.9f * float(scrollViewSize().height());
    float dx = 0;
    float dy = 0;
    switch (code) {
    case 1:
        dx = -width / k;
        break;
    case 2:
        dx = width / k;
        break;
    case 3:
        dy = height / k;
        break;
    case 4:
        dy = -height / k;
        break;
    case 5:
        dy = page;
        break;
    case 6:
        dy = -page;
        break;
    default:
        break;
    }
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    scrollChartBy(dx, dy);
}

// Scrolls by a distance in chart points, y up. The peers hear of the target before and after the
// move, and both times get the point asked for, not the one read back from the view.
void NSChartAnnotateView::scrollChartBy(double dx, double dy)
{
    const QPointF target = visibleRect().topLeft() + QPointF(dx, dy);
    // The scale display is marked at its old place here and at its new place after the scroll.
    setNeedsDisplayForScale();
    if (delegate_)
        delegate_->peers().chartViewWillScrollToPoint(target);
    scrollTo(target);
    if (delegate_)
        delegate_->peers().chartViewDidScrollToPoint(target);
    setNeedsDisplayForScale();
}

void NSChartAnnotateView::scrollWheel(const QPointF& delta, bool precise)
{
    if (precise) {
        // Four chart points for one pixel. The chart follows the fingers: a delta of (10, 5) moves
        // the origin by (-40, 20).
        scrollChartBy(delta.x() * -4, delta.y() * 4);
        return;
    }
    zoomStep(delta.y() < 0 ? -1 : (delta.y() > 0 ? 1 : 0));
}

// Only the direction of the pinch counts, not its size: an event with a value other than zero is
// one zoom step.
void NSChartAnnotateView::magnify(double delta)
{
    zoomStep(delta < 0 ? -1 : (delta > 0 ? 1 : 0));
}

// ---------------------------------------------------------------- live resize and cursor

void NSChartAnnotateView::viewWillStartLiveResize()
{
    // Only these two modes show the measuring window while hovering, so only they need to hide it
    // before the size changes.
    if (chartSettingsController_ && (chartSettingsController_->measure() || chartSettingsController_->annotate()))
        trackMouse(kNoPoint, false);
}

void NSChartAnnotateView::viewDidEndLiveResize()
{
    setNeedsDisplayVisible();
}

// Drawn at the first call and kept. It cannot be a static constant, since a QPixmap needs the
// running application.
const QCursor& NSChartAnnotateView::moveCursor() const
{
    if (!moveCursor_) {
        // A four-way arrow in 17 x 17 points, black on a white outline.
        QPixmap image(17, 17);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath arrows;
        // The outline runs clockwise from the top tip and is symmetric about 8.5, the middle of 17
        // points.
        arrows.moveTo(8.5, 0.5);
        arrows.lineTo(12, 4);
        arrows.lineTo(9.5, 4);
        arrows.lineTo(9.5, 7.5);
        arrows.lineTo(13, 7.5);
        arrows.lineTo(13, 5);
        arrows.lineTo(16.5, 8.5);
        arrows.lineTo(13, 12);
        arrows.lineTo(13, 9.5);
        arrows.lineTo(9.5, 9.5);
        arrows.lineTo(9.5, 13);
        arrows.lineTo(12, 13);
        arrows.lineTo(8.5, 16.5);
        arrows.lineTo(5, 13);
        arrows.lineTo(7.5, 13);
        arrows.lineTo(7.5, 9.5);
        arrows.lineTo(4, 9.5);
        arrows.lineTo(4, 12);
        arrows.lineTo(0.5, 8.5);
        arrows.lineTo(4, 5);
        arrows.lineTo(4, 7.5);
        arrows.lineTo(7.5, 7.5);
        arrows.lineTo(7.5, 4);
        arrows.lineTo(5, 4);
        arrows.closeSubpath();
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(Qt::black);
        painter.drawPath(arrows);
        // Painting must be finished before the pixmap is made into a cursor.
        painter.end();
        // The hot spot (8, 8) is the middle pixel of 0 to 16.
        moveCursor_ = std::make_unique<QCursor>(image, 8, 8);
    }
    return *moveCursor_;
}

// Chooses the cursor for a point without setting it. The move cursor is no standard shape: it is
// reported through move, with BitmapCursor as the result, and resetCursorRects() then puts in the
// drawn one.
Qt::CursorShape NSChartAnnotateView::cursorShapeAt(const QPointF& viewPoint, bool* move) const
{
    if (move)
        *move = false;
    ChartSettingsController* palette = chartSettingsController_;
    if (!palette)
        return Qt::ArrowCursor;
    if (palette->drag())
        return mouseDragging_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
    if (!(palette->measure() || palette->waypoint()) || !navigation_ || !isKnown(viewPoint))
        return Qt::ArrowCursor;
    // While the receiver drives the goto, neither its waypoint nor the route holding it moves.
    const bool fromGPS = navigation_->gotoWaypointFromGPS();
    const OverlayNavigation::Ref target = navigation_->gotoWaypoint();
    std::vector<OverlayNavigation::Ref> gotoLegs;
    if (fromGPS && navigation_->gotoRoute()) {
        gotoLegs = navigation_->routeWaypoints(navigation_->gotoRoute());
        // A route that does not hold the goto's waypoint does not lock its waypoints, so the list
        // is emptied.
        if (std::find(gotoLegs.begin(), gotoLegs.end(), target) == gotoLegs.end())
            gotoLegs.clear();
    }
    std::vector<OverlayNavigation::WaypointItem> near;
    // A square of 2 x 2 points around the mouse narrows the search; the exact test against the
    // label's rectangle follows in the loop.
    shownWaypointsNear(QRectF(viewPoint - QPointF(1, 1), QSizeF(2, 2)), near);
    for (const OverlayNavigation::WaypointItem& item : near) {
        const OverlayNavigation::Ref w = item.waypoint;
        if (!item.shown)
            continue;
        if (fromGPS && (w == target || std::find(gotoLegs.begin(), gotoLegs.end(), w) != gotoLegs.end()))
            continue;
        if (!navigation_->waypointHitRect(w).contains(viewPoint))
            continue;
        if (palette->measure())
            return Qt::PointingHandCursor;
        if (move)
            *move = true;
        return Qt::BitmapCursor;
    }
    return Qt::ArrowCursor;
}

// Sets the cursor for the current mode, drag state and point, so it is called after these have
// changed. An unknown point gives the arrow, except in drag mode, where the hand does not depend
// on the point.
void NSChartAnnotateView::resetCursorRects(const QPointF& viewPoint)
{
    if (!chartView_)
        return;
    bool move = false;
    const Qt::CursorShape shape = cursorShapeAt(viewPoint, &move);
    if (move)
        chartView_->setCursor(moveCursor());
    else
        chartView_->setCursor(shape);
}

} // namespace marlix

/*
 * Computes where a widget goes in its container and sets its geometry once. Each placement hands
 * place() a small function for the bottom-left corner; place() settles the widget's and the
 * container's size, calls it, and setFrame() flips and rounds the result. Sizes are read at the
 * call and nothing is remembered, so a placement has to be repeated when either size changes.
 */
#include "store/ui/Placement.h"

#include "store/ui/Screen.h"

#include <QWidget>

#include <cmath>

namespace marlix {

namespace {

struct Frame {
    double x, y, w, h; // y-up, in the container
};

QSizeF resolvedSize(const QWidget* view, double w, double h)
{
    // Only exactly -1 means the current size; other negative values pass through.
    return {w == -1 ? double(view->width()) : w, h == -1 ? double(view->height()) : h};
}

// Sets the y-up frame in one call, flipped into the container's y-down coordinates.
void setFrame(QWidget* view, const Frame& frame, double containerHeight)
{
    // In a container 300 high, a frame at y 40 that is 60 high gets top 200.
    const double top = containerHeight - frame.y - frame.h;
    // Each number is rounded by itself, halves away from zero: 10.5 gives 11 and -10.5 gives -11.
    view->setGeometry(int(std::lround(frame.x)), int(std::lround(top)), int(std::lround(frame.w)),
                      int(std::lround(frame.h)));
}

template <typename Origin>
void place(QWidget* view, double w, double h, Origin origin)
{
    const QSizeF size = resolvedSize(view, w, h);
    const QSizeF container = containerSize(view);
    const QPointF at = origin(container.width(), container.height(), size.width(), size.height());
    setFrame(view, {at.x(), at.y(), size.width(), size.height()}, container.height());
}

} // namespace

QSizeF containerSize(const QWidget* view)
{
    if (const QWidget* parent = view->parentWidget())
        return QSizeF(parent->size());
    return Screen::shared().size();
}

void placeCentered(QWidget* view, double dx, double dy, double w, double h)
{
    // The inner w and h are the settled sizes and hide the outer ones, which may be -1. A 100 by
    // 20 widget in 200 by 60 with dy 5 gets (50, 15), so its top is 25 instead of 20.
    place(view, w, h, [&](double W, double H, double w, double h) {
        return QPointF(dx + (W - w) / 2, (H - h) / 2 - dy);
    });
}

void placeRightCenterY(QWidget* view, double dx, double dy, double w, double h)
{
    place(view, w, h, [&](double W, double H, double w, double h) {
        // dx is added, so an inset from the right is negative: width 50 in 200 with dx -10 runs
        // from 140 to 190.
        return QPointF(W - w + dx, (H - h) / 2 + dy);
    });
}

void placeLeftCenterY(QWidget* view, double x, double dy, double w, double h)
{
    place(view, w, h, [&](double, double H, double, double h) { return QPointF(x, (H - h) / 2 + dy); });
}

void placeCenterXTop(QWidget* view, double dx, double dy, double w, double h)
{
    place(view, w, h, [&](double W, double H, double w, double h) {
        // After the flip the top is simply dy, so a positive dy moves the widget down.
        return QPointF((W - w) / 2 + dx, H - h - dy);
    });
}

void placeCenterX(QWidget* view, double dx, double y, double w, double h)
{
    // With y negated, the widget's bottom lies at H + y below the container's top: 0 rests on the
    // lower edge, -10 sits 10 above it and a positive y goes past it. placeRight and placeAt do
    // the same.
    place(view, w, h, [&](double W, double, double w, double) { return QPointF((W - w) / 2 + dx, -y); });
}

void placeLeftTop(QWidget* view, double x, double dy, double w, double h)
{
    place(view, w, h, [&](double, double H, double, double h) { return QPointF(x, H - h - dy); });
}

void placeRightTop(QWidget* view, double dx, double dy, double w, double h)
{
    place(view, w, h, [&](double W, double H, double w, double h) { return QPointF(W - w + dx, H - h - dy); });
}

void placeRight(QWidget* view, double dx, double y, double w, double h)
{
    place(view, w, h, [&](double W, double, double w, double) { return QPointF(W - w + dx, -y); });
}

void placeAt(QWidget* view, double x, double y, double w, double h)
{
    // The origin needs no container; the flip into y-down geometry still does.
    place(view, w, h, [&](double, double, double, double) { return QPointF(x, -y); });
}

double boundsWidth(const QWidget* view) { return view->width(); }
double boundsHeight(const QWidget* view) { return view->height(); }
double left(const QWidget* view) { return view->x(); }
// One past the last column: x 10 and width 50 give 60, where QRect::right() gives 59.
double right(const QWidget* view) { return view->x() + view->width(); }

double topGap(const QWidget* view)
{
    // H − h − y with y-up y = H − top − h: the widget's top.
    return view->y();
}

double bottomFromTop(const QWidget* view)
{
    return view->y() + view->height();
}

double screenScale() { return Screen::shared().s; }

} // namespace marlix

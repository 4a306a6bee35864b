#pragma once
// Placing a widget in its container the way the hand-built views are laid out: frames are
// computed in y-up container coordinates (origin at the container's bottom-left) and set once
// in Qt's y-down geometry (top = H − y − h). So a positive dy moves placeCentered down on screen
// and the CenterY placements up. A size of -1 keeps the widget's current width or height;
// nothing is clamped. A widget without a parent is placed against Screen::shared()'s size.

#include <QSizeF>

class QWidget;

namespace marlix {

void placeCentered(QWidget* view, double dx, double dy, double w, double h);
void placeRightCenterY(QWidget* view, double dx, double dy, double w, double h);
void placeLeftCenterY(QWidget* view, double x, double dy, double w, double h);
void placeCenterXTop(QWidget* view, double dx, double dy, double w, double h);
void placeCenterX(QWidget* view, double dx, double y, double w, double h);
void placeLeftTop(QWidget* view, double x, double dy, double w, double h);
void placeRightTop(QWidget* view, double dx, double dy, double w, double h);
void placeRight(QWidget* view, double dx, double y, double w, double h);
void placeAt(QWidget* view, double x, double y, double w, double h);

// The container's size: the parent's, or the screen's for a top-level widget.
QSizeF containerSize(const QWidget* view);

double boundsWidth(const QWidget* view);
double boundsHeight(const QWidget* view);
double left(const QWidget* view);
double right(const QWidget* view);
// Distance from the widget's top edge to the container's top.
double topGap(const QWidget* view);
// Distance from the container's top to the widget's bottom edge.
double bottomFromTop(const QWidget* view);
double screenScale();

} // namespace marlix

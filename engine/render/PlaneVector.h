#pragma once
// 2-D vector arithmetic on points (x, y) in double precision, for drawing code. Named functions
// rather than operators, so they are not confused with QPointF's own (which compare fuzzily).
// The zero vector has no direction: `scaledTo` and `unitVector` of it divide by zero and give
// non-numbers.

#include <QPointF>
#include <QRectF>

#include <cmath>

namespace marlix::PlaneVector {

inline QPointF difference(const QPointF& a, const QPointF& b) { return {a.x() - b.x(), a.y() - b.y()}; }
inline QPointF sum(const QPointF& a, const QPointF& b) { return {a.x() + b.x(), a.y() + b.y()}; }
inline QPointF times(const QPointF& p, double s) { return {s * p.x(), s * p.y()}; }
inline QPointF times(double s, const QPointF& p) { return times(p, s); }
inline QPointF dividedBy(const QPointF& p, double s) { return {p.x() / s, p.y() / s}; }
inline QPointF negated(const QPointF& p) { return {-p.x(), -p.y()}; }
// A quarter turn clockwise: (y, −x).
inline QPointF perpendicular(const QPointF& p) { return {p.y(), -p.x()}; }
inline double squaredLength(const QPointF& p) { return p.x() * p.x() + p.y() * p.y(); }
inline double length(const QPointF& p) { return std::sqrt(squaredLength(p)); }
inline QPointF scaledTo(const QPointF& p, double s) { return times(dividedBy(p, length(p)), s); }
inline QPointF unitVector(const QPointF& p) { return dividedBy(p, length(p)); }
// (cos a, sin a), a in radians.
inline QPointF unitVectorOfAngle(double a) { return {std::cos(a), std::sin(a)}; }
inline QRectF times(const QRectF& r, double s) { return {s * r.x(), s * r.y(), s * r.width(), s * r.height()}; }

} // namespace marlix::PlaneVector

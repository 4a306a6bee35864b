/*
 * Each request checks through answers() that the view lists the exact signature, then invokes it
 * by name with a direct connection, so the slot has finished when the request returns.
 */
#include "chartwindow/ChartViewRequests.h"

#include <QMetaObject>

namespace marlix {

bool ChartViewRequests::answers(const char* signature) const
{
    // The null test comes first because the QPointer clears itself when the view is destroyed;
    // indexOfMethod gives -1 for an unknown signature, while 0 is a valid index.
    return view_ && view_->metaObject()->indexOfMethod(signature) >= 0;
}

void ChartViewRequests::redrawOverlay() const
{
    if (answers("setChartAnnotateNeedsDisplay()"))
        QMetaObject::invokeMethod(view_.data(), "setChartAnnotateNeedsDisplay", Qt::DirectConnection);
}

void ChartViewRequests::redrawPicture() const
{
    if (answers("setChartImageNeedsDisplay()"))
        QMetaObject::invokeMethod(view_.data(), "setChartImageNeedsDisplay", Qt::DirectConnection);
}

void ChartViewRequests::redrawOwnShip(float iconSize) const
{
    // The match includes the parameter type: a slot taking double is not found, and the request is
    // dropped silently.
    if (answers("setNeedsDisplayForPosition(float)"))
        QMetaObject::invokeMethod(view_.data(), "setNeedsDisplayForPosition", Qt::DirectConnection,
                                  Q_ARG(float, iconSize));
}

void ChartViewRequests::redrawVelocityVector(int minutes) const
{
    if (answers("setNeedsDisplayForVelocityVector(int)"))
        QMetaObject::invokeMethod(view_.data(), "setNeedsDisplayForVelocityVector", Qt::DirectConnection,
                                  Q_ARG(int, minutes));
}

void ChartViewRequests::scroll(unsigned direction) const
{
    // Qt's normalized signatures spell unsigned int as "uint", so the lookup needs that form.
    if (answers("scrollChart(uint)"))
        QMetaObject::invokeMethod(view_.data(), "scrollChart", Qt::DirectConnection, Q_ARG(uint, direction));
}

} // namespace marlix

// The Qt parts of the readable object: its hit path and its colours.

#include "charts/s57/S57Color.h"
#include "charts/s57/S57Object.h"
#include "charts/s57/S57ObjectsModel.h"
#include "core/NoPosition.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>

namespace marlix {

void S57Object::setHitPath(const QPainterPath& path)
{
    if (!hitPath_)
    {
        // Picking follows the non-zero winding rule, whatever the drawing code used.
        hitPath_ = std::make_shared<QPainterPath>(path);
        hitPath_->setFillRule(Qt::WindingFill);
    }
}

bool S57Object::containsPoint(const QPointF& point) const
{
    if (!isKnown(point))
        return false;
    if (!hitPath_ || hitPath_->isEmpty())
        return false;
    return hitPath_->contains(point);
}

double S57Object::area() const
{
    if (!hitPath_ || hitPath_->isEmpty())
        return 0;
    const QRectF box = hitPath_->boundingRect();
    return box.width() * box.height();
}

const S57Color* S57Object::s57Color() const
{
    const Codes* codes = colors();
    if (!codes || codes->empty())
        return nullptr;
    return S57ObjectsModel::s57Objects().s57Color(codes->front());
}

QColor S57Object::color() const
{
    const S57Color* entry = s57Color();
    return entry ? entry->color() : QColor();
}

} // namespace marlix

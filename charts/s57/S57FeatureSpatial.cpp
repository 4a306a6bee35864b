#include "charts/s57/S57FeatureSpatial.h"

#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Vector.h"

namespace marlix {

S57FeatureSpatial::EdgeNodes S57FeatureSpatial::edgeConnectedNodes(const S57ChartItems& cell) const
{
    EdgeNodes nodes;
    std::shared_ptr<const S57Vector> edge = cell.s57VectorForKey(key());
    if (!edge || edge->recordName() != S57Vector::edge)
        return nodes;
    nodes.edge = edge;
    const std::vector<S57VectorPointer>& pointers = edge->s57VectorPointers();
    if (pointers.size() != 2)
        return nodes;
    const S57VectorPointer& begin = orient_ == reverse ? pointers[1] : pointers[0];
    const S57VectorPointer& end = orient_ == reverse ? pointers[0] : pointers[1];
    const auto node = [&cell](const S57VectorPointer& pointer) -> std::shared_ptr<const S57Vector> {
        if (pointer.recordName() != static_cast<std::int32_t>(S57Vector::connectedNode))
            return nullptr;
        std::shared_ptr<const S57Vector> vector = cell.s57VectorForKey(pointer.key());
        if (!vector || vector->s57Coordinates().size() != 1)
            return nullptr;
        return vector;
    };
    nodes.beginNode = node(begin);
    nodes.endNode = node(end);
    return nodes;
}

} // namespace marlix

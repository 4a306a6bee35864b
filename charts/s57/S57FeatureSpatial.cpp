/*
 * Resolves the pointer to its edge and the nodes at both ends, in the direction the pointer runs.
 * One template serves both public methods; the look-up passed in decides whether the result holds
 * shared or raw pointers. A part that fails its check stays null, so each must be tested before
 * use.
 */
#include "charts/s57/S57FeatureSpatial.h"

#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Vector.h"

namespace marlix {

namespace {

// The edge and its nodes by `lookup` (a shared or an unowned look-up of the cell).
template <typename Nodes, typename Lookup>
Nodes edgeAndNodes(S57Key key, bool reversed, Lookup lookup)
{
    Nodes nodes;
    auto edge = lookup(key);
    if (!edge || edge->recordName() != S57Vector::edge)
        return nodes;
    const std::vector<S57VectorPointer>& pointers = edge->s57VectorPointers();
    // The reference taken above stays valid: the move hands over the pointer, not the record it
    // points into.
    nodes.edge = std::move(edge);
    if (pointers.size() != 2)
        return nodes;
    // Orientations other than 2, including the unset 255, keep the stored order.
    const S57VectorPointer& begin = reversed ? pointers[1] : pointers[0];
    const S57VectorPointer& end = reversed ? pointers[0] : pointers[1];
    const auto node = [&lookup](const S57VectorPointer& pointer) -> decltype(nodes.beginNode) {
        if (pointer.recordName() != static_cast<std::int32_t>(S57Vector::connectedNode))
            return nullptr;
        auto vector = lookup(pointer.key());
        if (!vector || vector->s57Coordinates().size() != 1)
            return nullptr;
        return vector;
    };
    nodes.beginNode = node(begin);
    nodes.endNode = node(end);
    return nodes;
}

} // namespace

S57FeatureSpatial::EdgeNodes S57FeatureSpatial::edgeConnectedNodes(const S57ChartItems& cell) const
{
    return edgeAndNodes<EdgeNodes>(key(), orient_ == reverse, [&cell](S57Key k) { return cell.s57VectorForKey(k); });
}

S57FeatureSpatial::EdgeVectors S57FeatureSpatial::edgeVectors(const S57ChartItems& cell) const
{
    return edgeAndNodes<EdgeVectors>(key(), orient_ == reverse, [&cell](S57Key k) { return cell.s57VectorAt(k); });
}

} // namespace marlix

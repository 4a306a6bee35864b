#pragma once
// A vector record of a cell: an isolated node (110), a connected node (120) or an edge (130),
// with its pointers to other vector records and its coordinates.
//
// Coordinates come from SG2D fields; soundings (SG3D) are coordinates with a depth. Once a
// vector holds a sounding, s57Depths() runs parallel to s57Coordinates() (a plain coordinate
// has an S57Depth without texts there), and both lists are changed together by updates.
//
// The pointer list is governed by the VRPC control, the coordinate list by the SGCC control
// (S57UpdateControl): the reader sets a control from an update file before the entries it
// governs arrive.

#include "charts/s57/S57Coordinate.h"
#include "charts/s57/S57Depth.h"
#include "charts/s57/S57Key.h"
#include "charts/s57/S57UpdateControl.h"
#include "charts/s57/S57VectorPointer.h"

#include <cstdint>
#include <vector>

namespace marlix {

class S57Vector {
public:
    enum : std::uint32_t { isolatedNode = 110, connectedNode = 120, edge = 130, face = 140 };

    void setRecordName(std::uint32_t name) { recordName_ = name; }
    void setRecordID(std::uint32_t id) { recordID_ = id; }
    void setRecordUpdate(std::uint32_t instruction) { recordUpdate_ = instruction; }
    std::uint32_t recordName() const { return recordName_; }
    std::uint32_t recordID() const { return recordID_; }
    std::uint32_t recordUpdate() const { return recordUpdate_; }
    S57Key key() const { return s57Key(recordName_, recordID_); }

    // Setting a delete control removes its entries at once (see S57UpdateControl).
    void setS57VRPC(const S57UpdateControl& control);
    void setS57SGCC(const S57UpdateControl& control);
    const S57UpdateControl& s57VRPC() const { return vrpc_; }
    const S57UpdateControl& s57SGCC() const { return sgcc_; }
    // Back to "no control" (after the record that set them was read).
    void clearUpdateControls() { vrpc_ = {}; sgcc_ = {}; }

    void addS57VectorPointer(const S57VectorPointer& pointer) { vrpc_.add(pointers_, pointer); }
    void addS57Coordinate(const S57Coordinate& coordinate);
    // Adds a sounding and marks the vector as having depths.
    void addS57Depth(const S57Depth& depth);

    const std::vector<S57VectorPointer>& s57VectorPointers() const { return pointers_; }
    const std::vector<S57Coordinate>& s57Coordinates() const { return coordinates_; }
    // Parallel to s57Coordinates() when hasDepth(), else empty.
    const std::vector<S57Depth>& s57Depths() const { return depths_; }
    void setHasDepth();
    bool hasDepth() const { return hasDepth_; }
    // Gives back the room its lists grew beyond their points (a cell read whole: its vectors
    // grew a point at a time, up to twice their size).
    void shrinkToFit()
    {
        pointers_.shrink_to_fit();
        coordinates_.shrink_to_fit();
        depths_.shrink_to_fit();
    }

private:
    std::uint32_t recordName_ = 255;
    std::uint32_t recordID_ = 0;
    std::uint32_t recordUpdate_ = 1;
    bool hasDepth_ = false;
    S57UpdateControl vrpc_;
    S57UpdateControl sgcc_;
    std::vector<S57VectorPointer> pointers_;
    std::vector<S57Coordinate> coordinates_;
    std::vector<S57Depth> depths_;
};

} // namespace marlix

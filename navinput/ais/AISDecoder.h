#pragma once
// The AIS decoder of the AIS input: the "VDM" and "VDO" handlers, which assemble fragments
// (AISAssembler), decode the message (AISMessage) and bring its target in AISModel up to date.
//
// Updated targets: position reports (types 1, 2, 3 class A; 18 class B), static and voyage
// data (type 5) and class B static data (type 24 parts A and B). Every other type, and any
// message too short for its fields, is assembled and dropped without touching the table.
//
// Main thread only (it changes the model). The controller that owns it supplies the drawing
// filter and the own-vessel broadcast through the hooks below.

#include "navinput/ais/AISAssembler.h"
#include "navinput/ais/AISMessage.h"

#include <functional>
#include <string_view>

namespace marlix {

class AISModel;
class AISPosition;

class AISDecoder {
public:
    // Whether a target is drawn on the chart (the AIS input's filter); only a drawn target's
    // drawing is invalidated. By default: its show flag.
    using ShowPosition = std::function<bool(const AISPosition&)>;
    // Called after a message has changed a target (its row is already signalled).
    using TargetUpdated = std::function<void(AISPosition&)>;
    // The own vessel's report with known speed and course, for the position broadcast.
    using OwnReport = std::function<void(const AISPosition&)>;

    // `model` (not owned) must outlive the decoder; nullptr means AISModel::ais().
    explicit AISDecoder(AISModel* model = nullptr);

    void setShowPosition(ShowPosition hook) { showPosition_ = std::move(hook); }
    void setTargetUpdated(TargetUpdated hook) { targetUpdated_ = std::move(hook); }
    void setOwnReport(OwnReport hook) { ownReport_ = std::move(hook); }

    // Handlers of "VDM" and "VDO": `sentence` is the buffer after the checksum test (cut at the
    // "*", see NMEA.h). Fields 1 to 6 are fragment count, fragment number, sequential message
    // identifier, channel, payload and fill bits. They return the target the completed message
    // updated, or nullptr (fragment waiting, malformed, type not decoded). "VDO": the first
    // report of a target marks it as the own vessel and hides it; every report with known speed
    // and course goes to the own-report hook.
    AISPosition* updateBinaryVDM(std::string_view sentence);
    AISPosition* updateBinaryVDO(std::string_view sentence);

    // One fragment, fields as text; see AISAssembler::processVD.
    AISPosition* processVD(bool own, std::string_view count, std::string_view number, std::string_view sequence,
                           std::string_view channel, std::string_view payload, std::string_view fillBits);
    // Brings the table up to date with a decoded message; the target it changed or nullptr.
    AISPosition* processITU(const AISMessage& message);

    // Partial messages waiting for fragments (for tests and the monitor).
    const AISAssembler& assembler() const { return assembler_; }
    void clear() { assembler_.clear(); }

private:
    AISPosition* applyPositionReport(const AISMessage& m);
    AISPosition* applyStaticVoyage(const AISMessage& m);
    AISPosition* applyStaticData(const AISMessage& m);
    bool shown(const AISPosition& position) const;
    void finish(AISPosition& position);

    AISModel* model_;
    AISAssembler assembler_;
    ShowPosition showPosition_;
    TargetUpdated targetUpdated_;
    OwnReport ownReport_;
};

} // namespace marlix

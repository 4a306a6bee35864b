#pragma once
// Assembly of AIS messages from "VDM" (other vessels) and "VDO" (own transponder) sentences.
//
//     !AIVDM,2,1,3,B,55P5TL01VIaAL@7WKO@mBplU@<PDhh000000001S;AJ::4A80?4i@E53,0*3E
//     !AIVDM,2,2,3,B,1@0000000000000,2*55
//
// | field | example | meaning                                                     |
// |-------|---------|-------------------------------------------------------------|
// | 1     | 2       | fragment count, 1..9                                         |
// | 2     | 1       | fragment number, 1..count                                    |
// | 3     | 3       | sequential message identifier, 0..9; empty for one fragment  |
// | 4     | B       | VHF channel ("A", "B"; some receivers write "1", "2" or nothing) |
// | 5     | 55P5... | six-bit armoured payload                                     |
// | 6     | 0       | fill bits at the end of the payload, 0..5                    |
//
// A message of several fragments is assembled on its own, keyed by (VDM or VDO, channel,
// sequential identifier), so messages from two channels or two transponders that interleave
// are both kept. Its fragments must arrive in order 1, 2, ... with one count; a gap, a repeat
// or a count that changes drops the partial message, and a later fragment without its first
// is dropped too. Only complete messages come out.
//
// Standard library only; not thread-safe (one assembler per input).

#include "navinput/ais/AISBits.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlix {

// One complete message.
struct AISPayload {
    AISBits bits;
    bool own = false;     // from "VDO"
    std::string channel;  // channel field of the last fragment, as sent
};

class AISAssembler {
public:
    // Partial messages kept at once; the one waiting longest is dropped to make room.
    static constexpr std::size_t kMaxPending = 16;

    // One fragment, fields as sent (see the table above). Returns the message when this
    // fragment completes one; nullopt when it waits for more or is malformed (count or number
    // out of range or missing, fill bits missing or not 0..5, a payload character outside the
    // armouring, a fragment out of order).
    std::optional<AISPayload> processVD(bool own, std::string_view count, std::string_view number,
                                        std::string_view sequence, std::string_view channel,
                                        std::string_view payload, std::string_view fillBits);

    // A "VDM" or "VDO" sentence whose checksum was tested (NMEA::checkSumValid cuts it at the
    // "*"); any other sentence gives nullopt.
    std::optional<AISPayload> processSentence(std::string_view sentence);

    // Partial messages waiting for fragments.
    std::size_t pendingCount() const { return pending_.size(); }
    void clear() { pending_.clear(); }

private:
    struct Pending {
        bool own = false;
        std::string channel;
        int sequence = -1;   // -1: the fragments carry no identifier
        unsigned count = 0;
        unsigned next = 0;   // number of the fragment expected next
        std::uint64_t age = 0;
        AISBits bits;
    };

    std::vector<Pending>::iterator find(bool own, std::string_view channel, int sequence);

    std::vector<Pending> pending_;
    std::uint64_t clock_ = 0;
};

} // namespace marlix

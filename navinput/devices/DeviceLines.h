#pragma once
// What the GPS-unit protocols read from a line, without a port or Qt: the Magellan answer codes
// and fields, the Furuno "$PFEC" lines, and the SiRF binary frames. The device classes read
// lines from their port and act on what these say; the fuzz targets run them on any bytes.

#include <cstdint>
#include <string>
#include <string_view>

namespace marlix {

// ---- Magellan ----

// The answer codes of the Magellan interface, in its numbering.
enum MagellanAnswer : int {
    kMagellanNothing = 0,     // no line came
    kMagellanWaypoint = 1,    // "$PMGNWPL"
    kMagellanRoute = 2,       // "$PMGNRTE"
    kMagellanTrack = 3,       // "$PMGNTRK"
    kMagellanVersion = 4,     // "$PMGNVER"
    kMagellanEnd = 5,         // "$PMGNCMD,END"
    kMagellanChecksum = 6,    // "$PMGNCSM": the unit acknowledges a sentence
    kMagellanOther = 7,       // no "$", no "*", or another sentence
    kMagellanBadChecksum = 8, // the digits after "*" are not the sentence's exclusive-or
    kMagellanUnable = 9,      // "$PMGNCMD,UNABLE"
};

struct MagellanLine {
    int code = kMagellanNothing;
    // The line's own checksum (what the host echoes in "$PMGNCSM"); 0 unless it was valid.
    unsigned checksum = 0;
    // The sentence from "$" up to (not including) "*", for the field readers.
    std::string body;
};

// Classifies one line as read (line end included or not). The checksum is tested first, so a
// line with a wrong one is never taken for a sentence; sentences are told by their first eight
// characters, "$PMGNCMD,END" and "$PMGNCMD,UNABLE" by their whole text. An empty line: nothing.
MagellanLine readMagellanLine(std::string_view line);

// The position fields of a "$PMGNWPL" or "$PMGNTRK" body (fields 1 to 4), in degrees; false when
// either is not a position text.
bool magellanPosition(std::string_view body, float& latitude, float& longitude);

// ---- Furuno ----

enum class FurunoKind {
    ignored,   // not starting with "$"
    waypoint,  // "$PFEC,GPwpl"
    attribute, // "$PFEC,GPwpa", passed over
    end,       // "$PFEC,GPxfr,CTL,E"
    other,     // any other "$" line
};

struct FurunoLine {
    FurunoKind kind = FurunoKind::ignored;
    // For a waypoint: the position (false when its texts are not one), the name (field 6) and
    // the description (the comment, field 8, without its first two characters when it is longer
    // than two and starts with "@"; else a single blank).
    bool hasPosition = false;
    float latitude = 0.0f;
    float longitude = 0.0f;
    std::string name;
    std::string description;
};

// Checksums are not tested: the unit's lines are taken as they come.
FurunoLine readFurunoLine(std::string_view line);

// ---- SiRF ----

// One binary frame: A0 A2, the payload length (big-endian), the payload, the sum of the payload
// bytes modulo 32768 (big-endian), B0 B3. A payload longer than 32767 bytes gives nothing.
std::string sirfFrame(std::string_view payload);
// The DGPS-source message: 85, source 1 (augmentation on) or 0, five zero bytes.
std::string sirfDGPSSourcePayload(bool on);
// The switch-to-NMEA message: 81, mode 2, seven (rate 1, checksum 1) pairs, six zero bytes, the
// baud rate big-endian.
std::string sirfSwitchToNMEAPayload(std::uint16_t baud);

} // namespace marlix

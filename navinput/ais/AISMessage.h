#pragma once
// Decoding of the ITU-R M.1371 messages the target table uses: position reports of class A
// (types 1, 2, 3) and class B (type 18), static and voyage data (type 5) and class B static
// data (type 24). Every other type is recognised by its number and MMSI only.
//
// Units as stored in the target table: speed in knots, course and heading in degrees true,
// positions in degrees (x = longitude east positive, y = latitude north positive, single
// precision), dimensions in metres as sent and in whole feet. Missing values:
// speed, course, heading -1000; a position -10000 in both coordinates.
//
// Standard library only.

#include "core/NavMath.h"
#include "core/NoPosition.h"
#include "navinput/ais/AISBits.h"

#include <cstdint>
#include <optional>
#include <string>

namespace marlix {

struct AISPayload;

struct AISMessage {
    enum class Kind { PositionReport, StaticVoyage, StaticData, Other };

    static constexpr float kMissing = -1000.0f;        // speed, course, heading

    Kind kind = Kind::Other;
    std::uint32_t type = 0;    // message type, bits 0-5
    std::uint32_t mmsi = 0;    // bits 8-37
    bool own = false;          // received as "VDO"
    std::string channel;       // channel field as sent
    std::size_t bitCount = 0;

    // ---- position reports (types 1, 2, 3, 18) ----
    // Raw fields as sent: speed in 1/10 knot, position in 1/10000 minute, course in 1/10 degree,
    // heading in degrees (511 for type 18, which carries its heading but is not read for it).
    std::uint32_t speedRaw = 0;
    std::int32_t longitudeRaw = 0;
    std::int32_t latitudeRaw = 0;
    std::uint32_t courseRaw = 0;
    std::uint32_t headingRaw = 511;
    // The values the target takes: speed (knots, 0..101.9) or kMissing from raw 1020 and above;
    // course (degrees, 0..359.9) or kMissing from raw 3600 and above; heading (degrees, 0..359)
    // or kMissing from 360 and above and always for type 18.
    float speed = kMissing;
    float course = kMissing;
    float heading = kMissing;
    // (longitude, latitude) in degrees, or (kNoPosition, kNoPosition) when either coordinate is
    // not available (181 and 91 degrees) or out of range: one coordinate alone is no position.
    NavPoint position{kNoPosition, kNoPosition};
    bool hasPosition() const { return isKnown(position); }

    // ---- static data (types 5, 24) ----
    std::uint32_t part = 0;        // type 24: 0 part A (name), 1 part B (the rest), 2, 3 unused
    std::string callSign;          // types 5, 24 B
    std::string name;              // types 5, 24 A
    std::uint32_t shipType = 0;    // types 5, 24 B
    std::uint32_t toBow = 0, toStern = 0, toPort = 0, toStarboard = 0;  // metres; types 5, 24 B
    std::string destination;       // type 5

    // Overall length and beam in whole feet ((bow + stern) and (port + starboard) metres times
    // 3.28084 in single precision, cut), and the antenna's place in the hull in feet
    // (x = starboard times 3.28084, y = bow times 3.28084).
    std::uint32_t lengthFeet() const;
    std::uint32_t beamFeet() const;
    NavPoint referencePointFeet() const;

    // Whether this message brings new data for the table (position reports with their fields,
    // static data). Other types, and messages too short for their fields, are Kind::Other.
    bool decoded() const { return kind != Kind::Other; }

    // Decodes a complete message. nullopt when it is too short to hold a type and an MMSI
    // (38 bits). A message of a decoded type that is shorter than its last field read comes
    // back as Kind::Other: reading the missing fields as zeros would place a target at 0 N 0 E.
    static std::optional<AISMessage> decode(const AISPayload& payload);
    static std::optional<AISMessage> decode(const AISBits& bits);

    // Raw position (1/10000 minute, two's complement) to degrees; kNoPosition for the
    // "not available" values (longitude 108600000, latitude 54600000) and for values beyond
    // 180 and 90 degrees.
    static float longitudeFromRaw(std::int32_t raw);
    static float latitudeFromRaw(std::int32_t raw);

    // One line of JSON (no line end) naming the decoded fields with gpsd's names, raw and
    // scaled, in a fixed order; the form that ais-decode prints and tools/ais-vs-gpsdecode reads.
    std::string canonical() const;
};

} // namespace marlix

/*
 * Decodes a complete bit string into the fields of a message and writes a message out as a JSON
 * object. The type and MMSI are read first; a table then picks the decoder for the type, which
 * checks the length before it reads its fields. Raw values are kept beside the converted ones, and
 * codes for "not available" become kMissing or an unset position. A message that is too short for
 * its type is returned like one of an unlisted type, with just its type, MMSI and bit count.
 */
#include "navinput/ais/AISMessage.h"

#include "core/NoPosition.h"
#include "navinput/ais/AISAssembler.h"
#include "platform/Format.h"

namespace marlix {

namespace {

constexpr float kFeetPerMetre = 3.28084f;

// Bit layouts. Each row: first bit, width (ITU-R M.1371-5, annex 8).
struct Field {
    std::size_t start, width;
    // The first bit after the field, so holds(0, end()) asks for the field and everything before
    // it.
    std::size_t end() const { return start + width; }
};

// Types 1, 2, 3: class A position report (168 bits).
//   !AIVDM,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CQ,0*4A   MMSI 371798000, 12.3 kn, 224.0 deg, hdg 215
constexpr Field kSpeedA{50, 10}, kLongitudeA{61, 28}, kLatitudeA{89, 27}, kCourseA{116, 12}, kHeadingA{128, 9};
// Type 18: class B position report (168 bits); the heading (bits 124-132) is not read.
constexpr Field kSpeedB{46, 10}, kLongitudeB{57, 28}, kLatitudeB{85, 27}, kCourseB{112, 12};
// Type 5: static and voyage data (424 bits, two fragments).
constexpr Field kCallSign5{70, 42}, kName5{112, 120}, kType5{232, 8}, kBow5{240, 9}, kStern5{249, 9},
    kPort5{258, 6}, kStarboard5{264, 6}, kDestination5{302, 120};
// Type 24: class B static data, part number at bits 38-39; part A (160 bits) and part B (168).
constexpr Field kPart24{38, 2}, kName24{40, 120}, kType24{40, 8}, kCallSign24{90, 42}, kBow24{132, 9},
    kStern24{141, 9}, kPort24{150, 6}, kStarboard24{156, 6};

// Common to all types, so these can be read before the type is known. Bits 6 and 7 between them
// are not read.
constexpr Field kType{0, 6}, kMmsi{8, 30};

void setMotion(AISMessage& m, const AISBits& bits, Field speed, Field lon, Field lat, Field course)
{
    m.speedRaw = bits.getUnsigned(speed.start, speed.width);
    m.longitudeRaw = bits.getSigned(lon.start, lon.width);
    m.latitudeRaw = bits.getSigned(lat.start, lat.width);
    m.courseRaw = bits.getUnsigned(course.start, course.width);
    // Speed and course are sent in tenths: raw 123 is 12.3 knots and raw 2240 is 224.0 degrees.
    // Raw speeds from 1020 and raw courses from 3600 count as missing.
    const float sog = static_cast<float>(m.speedRaw) / 10.0f;
    const float cog = static_cast<float>(m.courseRaw) / 10.0f;
    m.speed = sog >= 102.0f ? AISMessage::kMissing : sog;
    m.course = cog >= 360.0f ? AISMessage::kMissing : cog;
    const float x = AISMessage::longitudeFromRaw(m.longitudeRaw);
    const float y = AISMessage::latitudeFromRaw(m.latitudeRaw);
    // Both coordinates or neither: one that is unknown leaves the whole position unset.
    if (isKnownCoordinate(x) && isKnownCoordinate(y))
        m.position = NavPoint{x, y};
}

// The four distances are whole metres from the ship's reference point to its sides; bow plus stern
// gives the length, port plus starboard the beam.
void setDimensions(AISMessage& m, const AISBits& bits, Field bow, Field stern, Field port, Field starboard)
{
    m.toBow = bits.getUnsigned(bow.start, bow.width);
    m.toStern = bits.getUnsigned(stern.start, stern.width);
    m.toPort = bits.getUnsigned(port.start, port.width);
    m.toStarboard = bits.getUnsigned(starboard.start, starboard.width);
}

// Starts with a comma, so a member must already have been written; canonical() opens with type and
// MMSI for that reason. The key is written unescaped and has to be a plain literal.
void appendString(std::string& out, const char* key, const std::string& value)
{
    out += ",\"";
    out += key;
    out += "\":\"";
    for (char c : value) {
        // Six-bit ASCII contains both the quote and the backslash, so a ship's name can hold
        // either and would otherwise break the JSON string.
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

// The value goes out without quotes, so it must already be a JSON number, true or false.
void appendNumber(std::string& out, const char* key, const std::string& value)
{
    out += ",\"";
    out += key;
    out += "\":";
    out += value;
}

} // namespace

float AISMessage::longitudeFromRaw(std::int32_t raw)
{
    // The unit is 1/10000 minute, so 180 degrees is 180 * 60 * 10000 = 108000000, which is still
    // accepted. The "not available" code 108600000 stands for 181 degrees. Raw 73407500 gives
    // about 122.3458.
    if (raw == 108600000 || raw > 108000000 || raw < -108000000)
        return kNoPosition;
    return static_cast<float>(raw) / 10000.0f / 60.0f;
}

float AISMessage::latitudeFromRaw(std::int32_t raw)
{
    // Same unit as the longitude: 90 degrees is 54000000, and the "not available" code is 91
    // degrees.
    if (raw == 54600000 || raw > 54000000 || raw < -54000000)
        return kNoPosition;
    return static_cast<float>(raw) / 10000.0f / 60.0f;
}

std::uint32_t AISMessage::lengthFeet() const
{
    // The sum is converted once and the fraction cut off: 100 m is 328.084 ft and gives 328.
    return static_cast<std::uint32_t>(static_cast<float>(toBow + toStern) * kFeetPerMetre);
}

std::uint32_t AISMessage::beamFeet() const
{
    return static_cast<std::uint32_t>(static_cast<float>(toPort + toStarboard) * kFeetPerMetre);
}

NavPoint AISMessage::referencePointFeet() const
{
    // x is measured from the starboard side and y from the bow. Fractions are kept here, unlike in
    // the length and beam.
    return NavPoint{static_cast<float>(toStarboard) * kFeetPerMetre, static_cast<float>(toBow) * kFeetPerMetre};
}

std::optional<AISMessage> AISMessage::decode(const AISPayload& payload)
{
    // The sentence kind and the channel are not part of the bits, so they are added after the bits
    // have been decoded.
    std::optional<AISMessage> m = decode(payload.bits);
    if (m) {
        m->own = payload.own;
        m->channel = payload.channel;
    }
    return m;
}

namespace {

// Each decoder reads the fields of its type; false when the message is too short for them.

bool decodeClassA(AISMessage& m, const AISBits& bits)
{
    // Asks for the 137 bits up to the end of the heading, not the full 168, so a report that lost
    // only its tail is still used.
    if (!bits.holds(0, kHeadingA.end()))
        return false;
    setMotion(m, bits, kSpeedA, kLongitudeA, kLatitudeA, kCourseA);
    m.headingRaw = bits.getUnsigned(kHeadingA.start, kHeadingA.width);
    // The nine bits reach 511, the code for "not available"; everything from 360 up is treated as
    // missing.
    m.heading = m.headingRaw >= 360 ? AISMessage::kMissing : static_cast<float>(m.headingRaw);
    return true;
}

bool decodeClassB(AISMessage& m, const AISBits& bits)
{
    if (!bits.holds(0, kCourseB.end()))
        return false;
    setMotion(m, bits, kSpeedB, kLongitudeB, kLatitudeB, kCourseB);
    return true;
}

bool decodeStaticVoyage(AISMessage& m, const AISBits& bits)
{
    // The destination ends at bit 422, so the last two of the 424 bits may be absent.
    if (!bits.holds(0, kDestination5.end()))
        return false;
    m.callSign = bits.getText(kCallSign5.start, kCallSign5.width);
    m.name = bits.getText(kName5.start, kName5.width);
    m.shipType = bits.getUnsigned(kType5.start, kType5.width);
    setDimensions(m, bits, kBow5, kStern5, kPort5, kStarboard5);
    m.destination = bits.getText(kDestination5.start, kDestination5.width);
    return true;
}

bool decodeStaticData(AISMessage& m, const AISBits& bits)
{
    // The part number must be read before the rest can be checked, since the parts differ in
    // length: part A needs 160 bits here and part B 162.
    if (!bits.holds(0, kPart24.end()))
        return false;
    m.part = bits.getUnsigned(kPart24.start, kPart24.width);
    if (m.part == 0) {
        if (!bits.holds(0, kName24.end()))
            return false;
        m.name = bits.getText(kName24.start, kName24.width);
    } else if (m.part == 1) {
        if (!bits.holds(0, kStarboard24.end()))
            return false;
        m.shipType = bits.getUnsigned(kType24.start, kType24.width);
        m.callSign = bits.getText(kCallSign24.start, kCallSign24.width);
        setDimensions(m, bits, kBow24, kStern24, kPort24, kStarboard24);
    }
    return true;  // parts 2 and 3 carry nothing the table keeps
}

// The types the table uses; every other type is Kind::Other.
struct TypeRow {
    std::uint32_t type;
    AISMessage::Kind kind;
    bool (*decode)(AISMessage&, const AISBits&);
};
// Each type appears once, so the order of the rows does not matter. A new type needs a decoder
// that checks the length itself.
constexpr TypeRow kTypes[] = {
    {1, AISMessage::Kind::PositionReport, decodeClassA},
    {2, AISMessage::Kind::PositionReport, decodeClassA},
    {3, AISMessage::Kind::PositionReport, decodeClassA},
    {5, AISMessage::Kind::StaticVoyage, decodeStaticVoyage},
    {18, AISMessage::Kind::PositionReport, decodeClassB},
    {24, AISMessage::Kind::StaticData, decodeStaticData},
};

} // namespace

std::optional<AISMessage> AISMessage::decode(const AISBits& bits)
{
    if (!bits.holds(kMmsi.start, kMmsi.width))
        return std::nullopt;
    AISMessage m;
    m.type = bits.getUnsigned(kType.start, kType.width);
    m.mmsi = bits.getUnsigned(kMmsi.start, kMmsi.width);
    m.bitCount = bits.size();
    for (const TypeRow& row : kTypes) {
        if (row.type != m.type)
            continue;
        // The decoder fills a copy, because it may fail after writing something: decodeStaticData
        // stores the part before it finds the name too short. On failure the copy is dropped and m
        // goes back without half-read fields.
        AISMessage decoded = m;
        if (row.decode(decoded, bits)) {
            decoded.kind = row.kind;
            return decoded;
        }
        break;
    }
    return m;
}

// Members come in a fixed order, so equal messages give equal text. Raw values stand next to the
// converted ones, which shows whether a difference comes from reading the bits or from the
// conversion.
std::string AISMessage::canonical() const
{
    std::string out = format("{\"type\":%u,\"mmsi\":%u", type, mmsi);
    appendString(out, "channel", channel);
    appendNumber(out, "own", own ? "true" : "false");
    appendNumber(out, "decoded", decoded() ? "true" : "false");
    switch (kind) {
    case Kind::PositionReport:
        appendNumber(out, "speed_raw", format("%u", speedRaw));
        appendNumber(out, "lon_raw", format("%d", longitudeRaw));
        appendNumber(out, "lat_raw", format("%d", latitudeRaw));
        appendNumber(out, "course_raw", format("%u", courseRaw));
        // Type 18 has no raw heading to show, as its decoder does not read one.
        if (type != 18)
            appendNumber(out, "heading_raw", format("%u", headingRaw));
        appendNumber(out, "speed", format("%.1f", static_cast<double>(speed)));
        appendNumber(out, "course", format("%.1f", static_cast<double>(course)));
        appendNumber(out, "heading", format("%.0f", static_cast<double>(heading)));
        appendNumber(out, "lon", format("%.6f", position.x));
        appendNumber(out, "lat", format("%.6f", position.y));
        break;
    case Kind::StaticVoyage:
    case Kind::StaticData:
        // Part 0 is written as "A" and 1 as "B"; 2 and 3 become "C" and "D" and get no further
        // members.
        if (type == 24)
            appendString(out, "part", std::string(1, static_cast<char>('A' + part)));
        // Type 5 carries no part number, so it is tested by type and passes through both blocks,
        // giving name and dimensions together.
        if (type == 5 || part == 0)
            appendString(out, "shipname", name);
        if (type == 5 || part == 1) {
            appendString(out, "callsign", callSign);
            appendNumber(out, "shiptype", format("%u", shipType));
            appendNumber(out, "to_bow", format("%u", toBow));
            appendNumber(out, "to_stern", format("%u", toStern));
            appendNumber(out, "to_port", format("%u", toPort));
            appendNumber(out, "to_starboard", format("%u", toStarboard));
            appendNumber(out, "length_ft", format("%u", lengthFeet()));
            appendNumber(out, "beam_ft", format("%u", beamFeet()));
        }
        if (type == 5)
            appendString(out, "destination", destination);
        break;
    case Kind::Other:
        // With no fields decoded, the length helps to tell a message cut short from a type that is
        // not in the table.
        appendNumber(out, "bits", format("%zu", bitCount));
        break;
    }
    out += "}";
    return out;
}

} // namespace marlix

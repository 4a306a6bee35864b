/*
 * Turns raw lines from GPS units into classified results and builds binary SiRF messages, without
 * state or port access. Both readers strip the line end first; the Magellan one then demands a
 * matching checksum before it looks at the sentence, while the Furuno one drops whatever follows
 * "*". Coordinates of both go through positionFrom. The payload builders give only the message
 * bytes, and sirfFrame puts length, sum and markers around them.
 */
#include "navinput/devices/DeviceLines.h"

#include "navinput/nmea/NMEA.h"

#include "core/NoPosition.h"

namespace marlix {

namespace {

// NUL bytes go too, in any mix with CR and LF, so that sentences compared as a whole still match.
std::string_view withoutLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == '\0'))
        line.remove_suffix(1);
    return line;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// first is the field number of the latitude: 1 in Magellan sentences, 2 in Furuno ones, where the
// sentence name takes field 1. Both outputs are written even on failure, with kNoPosition when the
// hemispheres do not fit.
bool positionFrom(std::string_view body, std::uint32_t first, float& latitude, float& longitude)
{
    const std::string lat = NMEA::field(body, first);
    const std::string ns = NMEA::field(body, first + 1);
    const std::string lon = NMEA::field(body, first + 2);
    const std::string ew = NMEA::field(body, first + 3);
    // A latitude marked E or W would be range-checked as a longitude: the hemispheres must fit.
    const bool fits = !ns.empty() && (ns[0] == 'N' || ns[0] == 'S') && !ew.empty() && (ew[0] == 'E' || ew[0] == 'W');
    latitude = fits ? NMEA::position(lat, ns) : float(kNoPosition);
    longitude = fits ? NMEA::position(lon, ew) : float(kNoPosition);
    return latitude != kNoPosition && longitude != kNoPosition;
}

} // namespace

MagellanLine readMagellanLine(std::string_view raw)
{
    MagellanLine out;
    const std::string_view line = withoutLineEnd(raw);
    // Tests raw, not the stripped line: no bytes at all is kMagellanNothing, but a lone line end
    // is kMagellanOther.
    if (raw.empty())
        return out;
    out.code = kMagellanOther;
    const std::size_t star = line.find('*');
    if (line.empty() || line[0] != '$' || star == std::string_view::npos)
        return out;
    // The exclusive-or covers what lies between "$" and "*": for "$AB*03" it is 41 xor 42 hex,
    // which is 03.
    unsigned sum = 0;
    for (std::size_t i = 1; i < star; ++i)
        sum ^= static_cast<unsigned char>(line[i]);
    // A line cut off after "*" gives -1 here and so counts as a bad checksum, with no read past
    // the end.
    const int high = star + 1 < line.size() ? hexValue(line[star + 1]) : -1;
    const int low = star + 2 < line.size() ? hexValue(line[star + 2]) : -1;
    if (high < 0 || low < 0 || unsigned(high * 16 + low) != sum) {
        out.code = kMagellanBadChecksum;
        return out;
    }
    out.checksum = sum;
    out.body.assign(line.substr(0, star));
    const std::string_view body = out.body;
    const std::string_view head = body.substr(0, 8);
    if (body == "$PMGNCMD,END")
        out.code = kMagellanEnd;
    else if (body == "$PMGNCMD,UNABLE")
        out.code = kMagellanUnable;
    else if (head == "$PMGNWPL")
        out.code = kMagellanWaypoint;
    else if (head == "$PMGNRTE")
        out.code = kMagellanRoute;
    else if (head == "$PMGNTRK")
        out.code = kMagellanTrack;
    else if (head == "$PMGNVER")
        out.code = kMagellanVersion;
    else if (head == "$PMGNCSM")
        out.code = kMagellanChecksum;
    return out;
}

bool magellanPosition(std::string_view body, float& latitude, float& longitude)
{
    return positionFrom(body, 1, latitude, longitude);
}

FurunoLine readFurunoLine(std::string_view raw)
{
    FurunoLine out;
    std::string_view line = withoutLineEnd(raw);
    if (line.empty() || line[0] != '$')
        return out;
    if (const std::size_t star = line.find('*'); star != std::string_view::npos)
        line = line.substr(0, star);
    if (line == "$PFEC,GPxfr,CTL,E") {
        out.kind = FurunoKind::end;
    } else if (line.substr(0, 11) == "$PFEC,GPwpa") {
        out.kind = FurunoKind::attribute;
    } else if (line.substr(0, 11) == "$PFEC,GPwpl") {
        out.kind = FurunoKind::waypoint;
        out.hasPosition = positionFrom(line, 2, out.latitude, out.longitude);
        out.name = NMEA::field(line, 6);
        const std::string comment = NMEA::field(line, 8);
        // The comment "@9REEF" gives "REEF"; a bare "@9" has nothing left and gives the blank.
        out.description = comment.size() > 2 && comment[0] == '@' ? comment.substr(2) : std::string(" ");
    } else {
        out.kind = FurunoKind::other;
    }
    return out;
}

std::string sirfFrame(std::string_view payload)
{
    if (payload.size() > 0x7FFF)
        return {};
    unsigned sum = 0;
    // Masking at each step gives the same result as one modulo at the end. Payload 01 02 sums to
    // 3, so the frame is A0 A2 00 02 01 02 00 03 B0 B3.
    for (char c : payload)
        sum = (sum + static_cast<unsigned char>(c)) & 0x7FFF;
    std::string frame;
    frame.reserve(payload.size() + 8);
    frame += '\xA0';
    frame += '\xA2';
    frame += char((payload.size() >> 8) & 0xFF);
    frame += char(payload.size() & 0xFF);
    frame += payload;
    frame += char((sum >> 8) & 0xFF);
    frame += char(sum & 0xFF);
    frame += '\xB0';
    frame += '\xB3';
    return frame;
}

std::string sirfDGPSSourcePayload(bool on)
{
    std::string payload(7, '\0');
    payload[0] = '\x85';
    payload[1] = on ? '\x01' : '\x00';
    return payload;
}

std::string sirfSwitchToNMEAPayload(std::uint16_t baud)
{
    std::string payload;
    payload += '\x81';
    payload += '\x02';
    payload.append(14, '\x01');
    payload.append(6, '\0');
    // High byte first: 4800 is 12C0 hex and goes out as 12 C0.
    payload += char((baud >> 8) & 0xFF);
    payload += char(baud & 0xFF);
    return payload;
}

} // namespace marlix

// Feeds arbitrary bytes through AIS assembly and decoding: each line goes to one assembler as a
// sentence (odd lines through the checksum test as the AIS input does, even lines straight in,
// as if their checksum had passed, so the fuzzer need not forge checksums), and every complete
// message is decoded and written out. Checks the assembler's and decoder's own promises.

#include "FuzzCheck.h"

#include "navinput/ais/AISAssembler.h"
#include "navinput/ais/AISBits.h"
#include "navinput/ais/AISMessage.h"
#include "navinput/nmea/NMEA.h"

#include <cmath>
#include <string>

using namespace marlix;

using marlix::fuzz::check;

namespace {

void checkMessage(const AISMessage& m, const AISPayload& payload)
{
    check(m.bitCount == payload.bits.size());
    check(m.mmsi < (1u << 30));
    if (m.kind == AISMessage::Kind::PositionReport) {
        check(m.speed == AISMessage::kMissing || (m.speed >= 0 && m.speed < 102.0f));
        check(m.course == AISMessage::kMissing || (m.course >= 0 && m.course < 360.0f));
        check(m.heading == AISMessage::kMissing || (m.heading >= 0 && m.heading < 360.0f));
        if (m.hasPosition())
            marlix::fuzz::checkPosition(m.position.y, m.position.x);
        else
            check(m.position.x == kNoPosition && m.position.y == kNoPosition);
    }
    const std::string line = m.canonical();
    check(!line.empty() && line.front() == '{' && line.back() == '}');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    AISAssembler assembler;
    std::size_t lineNumber = 0;
    for (std::size_t at = 0; at <= input.size();) {
        std::size_t end = input.find('\n', at);
        if (end == std::string_view::npos)
            end = input.size();
        const std::string_view line = input.substr(at, end - at);
        at = end + 1;
        std::string buffer(NMEA::start(line));
        buffer.push_back('\0');
        if (++lineNumber % 2 == 1 && !NMEA::checkSumValid(buffer, false))
            continue;
        const std::optional<AISPayload> payload = assembler.processSentence(buffer);
        check(assembler.pendingCount() <= AISAssembler::kMaxPending);
        if (!payload)
            continue;
        check(payload->bits.size() <= AISBits::kMaxBits);
        if (const std::optional<AISMessage> m = AISMessage::decode(*payload))
            checkMessage(*m, *payload);
        else
            check(payload->bits.size() < 38);
    }

    // The bit string itself over the raw bytes: every read stays inside.
    AISBits bits;
    if (bits.appendPayload(input.substr(0, input.size() / 2))) {
        for (std::size_t start = 0; start < bits.size() + 40; start += 7) {
            for (std::size_t width : {0u, 1u, 6u, 27u, 28u, 30u, 32u, 40u})
                (void)bits.getSigned(start, width);
            (void)bits.getText(start, 120);
        }
        bits.removeLast(size % 11);
        check(bits.appendPayload("w") || bits.size() + 6 > AISBits::kMaxBits);
    }
    return 0;
}

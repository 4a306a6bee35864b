/*
 * Turns a packet id and its data into the bytes that go out on the serial link, and rebuilds a
 * packet from bytes handed over one at a time. Both directions sum the undoubled id, size and
 * data, so doubling never changes the checksum. Neither function keeps state between calls.
 */
#include "navinput/devices/GarminFrame.h"

namespace marlix::garmin {

std::string encodeFrame(std::uint8_t id, std::string_view data)
{
    if (data.size() > kMaximumData)
        data = data.substr(0, kMaximumData);
    const auto size = std::uint8_t(data.size());
    std::string out;
    // Worst case: all data bytes doubled, plus DLE, id, two size bytes, two checksum bytes, DLE
    // and ETX, which makes 8.
    out.reserve(2 * data.size() + 8);
    const auto put = [&out](std::uint8_t byte, bool doubled) {
        out += char(byte);
        if (doubled && byte == kDLE)
            out += char(byte);
    };
    put(kDLE, false);
    put(id, false);
    put(size, true);
    std::uint8_t sum = std::uint8_t(id + size);
    for (char c : data) {
        put(std::uint8_t(c), true);
        sum = std::uint8_t(sum + std::uint8_t(c));
    }
    // For id 10 with data 7, 0 the sum is 10 + 2 + 7 + 0 = 19, so 237 goes out.
    put(std::uint8_t(-sum), true);
    put(kDLE, false);
    put(kETX, false);
    return out;
}

FrameStatus readFrame(const std::function<bool(char&)>& next, Frame& frame)
{
    char c = 0;
    const auto byte = [&next, &c]() -> bool { return next(c); };
    if (!byte())
        return FrameStatus::noByte;
    if (std::uint8_t(c) != kDLE)
        return FrameStatus::noDLE;
    if (!byte())
        return FrameStatus::noByte;
    frame.id = std::uint8_t(c);
    if (!byte())
        return FrameStatus::noByte;
    const auto size = std::uint8_t(c);
    if (size == kDLE && !byte())
        return FrameStatus::noByte;
    std::uint8_t sum = std::uint8_t(frame.id + size);
    frame.data.clear();
    frame.data.reserve(size);
    for (unsigned i = 0; i < size; ++i) {
        if (!byte())
            return FrameStatus::noByte;
        // Kept aside because reading the second copy of a DLE overwrites c.
        const char value = c;
        frame.data += value;
        sum = std::uint8_t(sum + std::uint8_t(value));
        if (std::uint8_t(value) == kDLE && !byte())
            return FrameStatus::noByte;
    }
    if (!byte())
        return FrameStatus::noByte;
    if (std::uint8_t(c) == kDLE && !byte())
        return FrameStatus::noByte;
    if (std::uint8_t(c) != std::uint8_t(-sum))
        return FrameStatus::badChecksum;
    if (!byte())
        return FrameStatus::noByte;
    if (std::uint8_t(c) != kDLE)
        return FrameStatus::badEnd;
    if (!byte())
        return FrameStatus::noByte;
    if (std::uint8_t(c) != kETX && std::uint8_t(c) != kEOT)
        return FrameStatus::badEnd;
    return FrameStatus::ok;
}

} // namespace marlix::garmin

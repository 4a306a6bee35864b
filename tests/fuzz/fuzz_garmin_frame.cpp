// Feeds arbitrary bytes to the Garmin frame reader, frame after frame, as a unit would send
// them, and checks its promises: it never asks past the end of what came, a frame read whole
// has its size byte's number of data bytes, and what the frame writer makes of it reads back
// the same.

#include "FuzzCheck.h"

#include "navinput/devices/GarminFrame.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace marlix::garmin;
using marlix::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    bool askedPastEnd = false;
    const std::function<bool(char&)> next = [&](char& c) {
        if (at >= input.size()) {
            check(!askedPastEnd); // a failed byte ends the read at once
            askedPastEnd = true;
            return false;
        }
        c = input[at++];
        return true;
    };
    for (;;) {
        askedPastEnd = false;
        Frame frame;
        const std::size_t start = at;
        const FrameStatus status = readFrame(next, frame);
        if (status != FrameStatus::ok)
            break;
        check(frame.data.size() <= kMaximumData);
        // The shortest frame is DLE id size checksum DLE ETX.
        check(at - start >= frame.data.size() + 6);
        const std::string again = encodeFrame(frame.id, frame.data);
        std::size_t back = 0;
        Frame copy;
        check(readFrame([&](char& c) {
            if (back >= again.size())
                return false;
            c = again[back++];
            return true;
        }, copy) == FrameStatus::ok);
        check(back == again.size());
        check(copy.id == frame.id && copy.data == frame.data);
    }
    return 0;
}

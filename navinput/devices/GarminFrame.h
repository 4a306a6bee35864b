#pragma once
// The packet frame of the Garmin binary serial link, both ways:
//
//   DLE id size data... checksum DLE ETX
//
// DLE is 16, ETX 3. The checksum is the negated (two's complement) sum of id, size and the data
// bytes, modulo 256. Every size, data or checksum byte equal to DLE goes out twice (the id is
// never doubled), and the reader drops the second copy. A frame ending DLE EOT (4) is taken as
// well. All multi-byte numbers inside the data are little-endian.
//
// Standard library only, so the frame reader can be fuzzed on its own.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace marlix::garmin {

inline constexpr std::uint8_t kDLE = 16;
inline constexpr std::uint8_t kETX = 3;
inline constexpr std::uint8_t kEOT = 4;

// Packet identifiers (the names of the published Garmin device interface).
inline constexpr std::uint8_t Pid_Ack_Byte = 6;
inline constexpr std::uint8_t Pid_Command_Data = 10;
inline constexpr std::uint8_t Pid_Xfer_Cmplt = 12;
inline constexpr std::uint8_t Pid_Nak_Byte = 21;
inline constexpr std::uint8_t Pid_Records = 27;
inline constexpr std::uint8_t Pid_Rte_Hdr = 29;
inline constexpr std::uint8_t Pid_Rte_Wpt_Data = 30;
inline constexpr std::uint8_t Pid_Trk_Data = 34;
inline constexpr std::uint8_t Pid_Wpt_Data = 35;
inline constexpr std::uint8_t Pid_Rte_Link_Data = 98;
inline constexpr std::uint8_t Pid_Trk_Hdr = 99;
inline constexpr std::uint8_t Pid_Ext_Product_Data = 248;
inline constexpr std::uint8_t Pid_Protocol_Array = 253;
inline constexpr std::uint8_t Pid_Product_Rqst = 254;
inline constexpr std::uint8_t Pid_Product_Data = 255;

// Command numbers carried by Pid_Command_Data (and by the host's Pid_Xfer_Cmplt).
inline constexpr std::uint8_t Cmnd_Transfer_Trk = 6;
inline constexpr std::uint8_t Cmnd_Transfer_Wpt = 7;
inline constexpr std::uint8_t Cmnd_Start_Pvt_Data = 49;
inline constexpr std::uint8_t Cmnd_Stop_Pvt_Data = 50;

// The data field holds at most 255 bytes (one size byte); longer data is cut to 255.
inline constexpr std::size_t kMaximumData = 255;

// The whole frame of one packet, DLE bytes doubled.
std::string encodeFrame(std::uint8_t id, std::string_view data);

enum class FrameStatus {
    ok,
    noByte,      // a byte did not come (the source answered false)
    noDLE,       // the first byte was not DLE: the reader does not search for the next one
    badChecksum, // the checksum does not match
    badEnd,      // DLE ETX / DLE EOT missing after the checksum
};

struct Frame {
    std::uint8_t id = 0;
    std::string data;
};

// Reads one frame, a byte at a time from `next` (false: no byte came). `frame` holds the id and
// data of a frame read whole (status ok); otherwise its contents are unspecified.
FrameStatus readFrame(const std::function<bool(char&)>& next, Frame& frame);

// Little-endian helpers over data that the caller has checked is long enough.
inline std::uint16_t readU16(std::string_view data, std::size_t at)
{
    return std::uint16_t(std::uint8_t(data[at]) | (std::uint16_t(std::uint8_t(data[at + 1])) << 8));
}
inline std::uint32_t readU32(std::string_view data, std::size_t at)
{
    return std::uint32_t(std::uint8_t(data[at])) | (std::uint32_t(std::uint8_t(data[at + 1])) << 8)
        | (std::uint32_t(std::uint8_t(data[at + 2])) << 16) | (std::uint32_t(std::uint8_t(data[at + 3])) << 24);
}
inline void putU16(std::string& out, std::size_t at, std::uint16_t value)
{
    out[at] = char(value & 0xFF);
    out[at + 1] = char(value >> 8);
}
inline void putU32(std::string& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
}
inline std::string u16Data(std::uint16_t value)
{
    std::string out(2, '\0');
    putU16(out, 0, value);
    return out;
}

} // namespace marlix::garmin

#pragma once
// Builds small ISO 8211 files byte by byte, independent of the library's writer, so the reader is
// tested against bytes laid out by hand.

#include <cstdio>
#include <string>
#include <vector>

namespace marlix::test {

inline constexpr char UT = '\x1F';
inline constexpr char FT = '\x1E';

struct RawField {
    std::string tag;
    std::string bytes;  // FT included
};

// A DDR field: field controls, name, UT, array descriptor, UT, format controls, FT.
inline std::string ddrField(const std::string& controls, const std::string& name, const std::string& array,
                            const std::string& formats)
{
    return controls + name + UT + array + UT + formats + FT;
}

// A record: leader, directory (4-character tags, lengthSize/positionSize digits), FT, field area.
// `ddr` gives a DDR leader ("3LE1 09" ... " ! "), otherwise a data record leader with `identifier`.
inline std::string rawRecord(const std::vector<RawField>& fields, bool ddr, char identifier = 'D',
                             int lengthSize = 3, int positionSize = 4)
{
    std::string directory, area;
    for (const RawField& field : fields) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%s%0*zu%0*zu", field.tag.c_str(), lengthSize, field.bytes.size(),
                      positionSize, area.size());
        directory += entry;
        area += field.bytes;
    }
    directory += FT;
    const std::size_t start = 24 + directory.size();
    char leader[32];
    if (ddr)
        std::snprintf(leader, sizeof leader, "%05zu3LE1 09%05zu ! %d%d04", start + area.size(), start, lengthSize,
                      positionSize);
    else
        std::snprintf(leader, sizeof leader, "%05zu %c     %05zu   %d%d04", start + area.size(), identifier, start,
                      lengthSize, positionSize);
    return std::string(leader, 24) + directory + area;
}

inline std::vector<unsigned char> bytesOf(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// A DDR with a record identifier field and two S-57-like fields:
//   FRID  (b11,b14,A)        non-repeating
//   ATTF  *ATTL!ATVL (b12,A) repeating, delimited
//   SG2D  *YCOO!XCOO (2b24)  repeating, fixed width
inline std::string sampleDDR()
{
    return rawRecord({{"0000", ddrField("0000;&   ", "SAMPLE", "0001FRID", "")},
                      {"0001", ddrField("0500;&   ", "ISO 8211 Record Identifier", "", "(b12)")},
                      {"FRID", ddrField("1600;&   ", "Feature", "RCNM!RCID!NAME", "(b11,b14,A)")},
                      {"ATTF", ddrField("2600;&   ", "Attributes", "*ATTL!ATVL", "(b12,A)")},
                      {"SG2D", ddrField("2500;&   ", "Coordinates", "*YCOO!XCOO", "(2b24)")}},
                     true);
}

inline std::string le16(unsigned v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

inline std::string le32(unsigned v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}

} // namespace marlix::test

#pragma once
// One field description of a data descriptive record (DDR): tag, name, the array descriptor that
// names the subfields ("*" first when the subfield group repeats), the format controls that give
// their formats, and the subfield descriptors built from them.
//
// A DDR field's bytes: field controls (the file's field control length, 9 in S-57: structure
// code, type code, "00;&", three more), then name UT array-descriptor UT format-controls FT.
//
// Descriptors read from a DDR belong to their ISO8211File and live until it is closed; a
// descriptor defined for writing belongs to the caller, who keeps it alive until the file it was
// appended to is closed. Subfield pointers live as long as their descriptor.

#include "charts/iso8211/ISO8211Common.h"
#include "charts/iso8211/ISO8211SubfieldDescriptor.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlix {

class ISO8211File;

class ISO8211FieldDescriptor {
public:
    ISO8211FieldDescriptor();
    ~ISO8211FieldDescriptor();
    ISO8211FieldDescriptor(const ISO8211FieldDescriptor&) = delete;
    ISO8211FieldDescriptor& operator=(const ISO8211FieldDescriptor&) = delete;

    // Reads one DDR field description (`bytes` are the field's bytes in the DDR, FT included;
    // the file gives the field control length, 9 without a file). Subfields are built only for a
    // data structure code other than 0. False when the format controls cannot be applied; the
    // descriptor keeps the subfields and formats it got.
    bool readFromDDR(ISO8211File* file, std::string_view tag, ISO8211Bytes bytes);

    // ---- writing ----
    // Copies the texts and codes; the repeating flag follows a leading "*" of the array
    // descriptor. Creates no subfields.
    bool define(std::string_view tag, std::string_view name, std::string_view arrayDescriptor,
                int dataStructureCode, int dataTypeCode, std::string_view formatControls = {});
    // Creates a subfield with that name and format and appends it, extending the array
    // descriptor and the format controls to match. False when the format is refused (the
    // subfield is appended all the same, as a delimited text).
    bool appendSubfield(std::string_view name, std::string_view format);
    // The default bytes of every subfield, concatenated (no FT).
    std::vector<unsigned char> defaultFieldBytes() const;
    // This descriptor's DDR field: 9 field-control characters, name, UT, array descriptor,
    // [UT, format controls,] FT.
    std::vector<unsigned char> ddrEntryBytes() const;

    // ---- access ----
    ISO8211File* file() const { return file_; }
    const std::string& tag() const { return tag_; }
    const std::string& name() const { return name_; }
    const std::string& arrayDescriptor() const { return arrayDescriptor_; }
    const std::string& formatControls() const { return formatControls_; }
    // 0 elementary, 1 vector, 2 array, 3 concatenated.
    int dataStructureCode() const { return dataStructureCode_; }
    // 0 to 6 as the standard numbers them.
    int dataTypeCode() const { return dataTypeCode_; }
    bool isRepeating() const { return repeating_; }
    // Sum of the subfield widths when every subfield has a fixed width, else 0 (bytes).
    std::size_t fixedWidth() const { return fixedWidth_; }
    // With a fixed width: the offset of subfield `index` within an occurrence (bytes), else -1.
    std::ptrdiff_t fixedOffset(int index) const
    {
        return fixedWidth_ > 0 && index >= 0 && static_cast<std::size_t>(index) < fixedOffsets_.size()
            ? static_cast<std::ptrdiff_t>(fixedOffsets_[static_cast<std::size_t>(index)])
            : -1;
    }
    // Index of `subfield` among this descriptor's subfields; -1 when it is not one of them.
    int indexOf(const ISO8211SubfieldDescriptor* subfield) const;

    int subfieldCount() const { return static_cast<int>(subfields_.size()); }
    // Null outside 0 to count - 1.
    ISO8211SubfieldDescriptor* subfieldAt(int index) const;
    // First subfield whose name matches ignoring case; null when none.
    ISO8211SubfieldDescriptor* subfieldNamed(std::string_view name) const;

    // Expands repetitions and parentheses of format controls: "(A,I,3R)" gives "A,I,R,R,R",
    // "(b11,2(b12,b14))" gives "b11,b12,b14,b12,b14". Empty when the nesting is deeper than
    // kISO8211MaxFormatNesting or the expansion longer than kISO8211MaxFormatExpansion.
    static std::optional<std::string> expandFormatControls(std::string_view formatControls);

private:
    void parseArrayDescriptor(std::string_view arrayDescriptor);
    bool assignSubfieldFormats(std::string_view formatControls);
    void updateFixedWidth();

    ISO8211File* file_ = nullptr;
    std::string tag_;
    std::string name_;
    std::string arrayDescriptor_;
    std::string formatControls_;
    int dataStructureCode_ = 0;
    int dataTypeCode_ = 0;
    bool repeating_ = false;
    std::size_t fixedWidth_ = 0;
    std::vector<std::size_t> fixedOffsets_;
    std::vector<std::unique_ptr<ISO8211SubfieldDescriptor>> subfields_;
};

} // namespace marlix

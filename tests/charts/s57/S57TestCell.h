/*
 * Builds S-57 records as plain byte strings and hands them to the ISO 8211 classes for writing.
 * The constructor sets up the field layouts. After that create() opens a file, header() writes the
 * data set records, record() or records() append the rest, and close() ends the file. The static
 * helpers lay out one occurrence of a field, with its subfields in the order given to define().
 * Nothing here compares those bytes with the layout, so a helper and its define() call must be
 * changed together.
 */
#pragma once
// Writes small S-57 cells and update files with the ISO 8211 writer, field by field, so tests
// can build exactly the records (and the faults) they need. Binary subfields are given as raw
// little-endian bytes; the helpers below make them.

#include "charts/iso8211/ISO8211FieldDescriptor.h"
#include "charts/iso8211/ISO8211File.h"
#include "charts/iso8211/ISO8211Record.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace marlix::test {

// Lowest byte first: le(550, 2) gives 26 02 in hex. A value too big for the width loses its high
// bytes without notice.
inline std::string le(std::int64_t value, int width)
{
    std::string bytes;
    // The cast to unsigned makes a negative value shift as two's complement, so le(-5, 2) gives FB
    // FF and the same helper serves signed subfields such as YCOO.
    for (int i = 0; i < width; ++i)
        bytes.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF));
    return bytes;
}
inline std::string b11(std::int64_t v) { return le(v, 1); }
inline std::string b12(std::int64_t v) { return le(v, 2); }
inline std::string b14(std::int64_t v) { return le(v, 4); }
// The terminator is written even for an empty text, because a reader finds the end of an "A"
// subfield without a width by it. Fixed-width subfields such as A(8) must not go through here.
inline std::string text(const std::string& v) { return v + '\x1f'; }
// NAME: record name and identifier.
inline std::string name(int rcnm, std::uint32_t rcid) { return b11(rcnm) + b14(rcid); }
// LNAM: agency, identification number, subdivision.
inline std::string lnam(int agen, std::uint32_t fidn, int fids) { return b12(agen) + b14(fidn) + b12(fids); }

class S57TestCell {
public:
    S57TestCell()
    {
        control_.define("0000", "", "", 0, 0);
        // Kept out of fields_ because callers do not pass this field: record() and records() add
        // it themselves.
        recordId_.define("0001", "ISO 8211 Record Identifier", "", 0, 5, "(b12)");
        define("DSID", "", {{"RCNM", "b11"}, {"RCID", "b14"}, {"EXPP", "b11"}, {"INTU", "b11"}, {"DSNM", "A"},
                            {"EDTN", "A"}, {"UPDN", "A"}, {"UADT", "A(8)"}, {"ISDT", "A(8)"}, {"STED", "R(4)"},
                            {"PRSP", "b11"}, {"PSDN", "A"}, {"PRED", "A"}, {"PROF", "b11"}, {"AGEN", "b12"},
                            {"COMT", "A"}});
        define("DSSI", "", {{"DSTR", "b11"}, {"AALL", "b11"}, {"NALL", "b11"}, {"NOMR", "b14"}, {"NOCR", "b14"},
                            {"NOGR", "b14"}, {"NOLR", "b14"}, {"NOIN", "b14"}, {"NOCN", "b14"}, {"NOED", "b14"},
                            {"NOFA", "b14"}});
        define("DSPM", "", {{"RCNM", "b11"}, {"RCID", "b14"}, {"HDAT", "b11"}, {"VDAT", "b11"}, {"SDAT", "b11"},
                            {"CSCL", "b14"}, {"DUNI", "b11"}, {"HUNI", "b11"}, {"PUNI", "b11"}, {"COUN", "b11"},
                            {"COMF", "b14"}, {"SOMF", "b14"}, {"COMT", "A"}});
        define("FRID", "", {{"RCNM", "b11"}, {"RCID", "b14"}, {"PRIM", "b11"}, {"GRUP", "b11"}, {"OBJL", "b12"},
                            {"RVER", "b12"}, {"RUIN", "b11"}});
        define("FOID", "", {{"AGEN", "b12"}, {"FIDN", "b14"}, {"FIDS", "b12"}});
        // The "*" marks a field whose subfield group repeats, so one ATTF field can hold several
        // attributes.
        define("ATTF", "*", {{"ATTL", "b12"}, {"ATVL", "A"}});
        define("FFPC", "", {{"FFUI", "b11"}, {"FFIX", "b12"}, {"NFPT", "b12"}});
        // B(64) counts bits: the 8 bytes lnam() makes from 2 + 4 + 2. In the same way B(40) for
        // NAME is the 5 bytes of name().
        define("FFPT", "*", {{"LNAM", "B(64)"}, {"RIND", "b11"}, {"COMT", "A"}});
        define("FSPC", "", {{"FSUI", "b11"}, {"FSIX", "b12"}, {"NSPT", "b12"}});
        define("FSPT", "*", {{"NAME", "B(40)"}, {"ORNT", "b11"}, {"USAG", "b11"}, {"MASK", "b11"}});
        define("VRID", "", {{"RCNM", "b11"}, {"RCID", "b14"}, {"RVER", "b12"}, {"RUIN", "b11"}});
        define("VRPC", "", {{"VPUI", "b11"}, {"VPIX", "b12"}, {"NVPT", "b12"}});
        define("VRPT", "*", {{"NAME", "B(40)"}, {"ORNT", "b11"}, {"USAG", "b11"}, {"TOPI", "b11"}, {"MASK", "b11"}});
        define("SGCC", "", {{"CCUI", "b11"}, {"CCIX", "b12"}, {"CCNC", "b12"}});
        define("SG2D", "*", {{"YCOO", "b24"}, {"XCOO", "b24"}});
        define("SG3D", "*", {{"YCOO", "b24"}, {"XCOO", "b24"}, {"VE3D", "b24"}});
    }

    // One field: its tag and the raw bytes of each occurrence (no terminators but text UTs).
    using Field = std::pair<std::string, std::vector<std::string>>;

    // Starts writing `path`; false (with the reason in error()) when it cannot be created.
    bool create(const std::string& path)
    {
        file_ = std::make_unique<ISO8211File>();
        file_->appendDescriptor(&control_);
        file_->appendDescriptor(&recordId_);
        // The map iterates in tag order, so the descriptors go in alphabetically (ATTF, DSID, DSPM
        // and so on), whatever the order of the define() calls.
        for (auto& [tag, descriptor] : fields_)
            file_->appendDescriptor(descriptor.get());
        return file_->createFile(path);
    }
    // Appends one data record of the given fields (after the record identifier field).
    bool record(std::initializer_list<Field> fields)
    {
        ISO8211Record record(file_.get());
        // The count goes up before use, so the first record is number 1. It also goes up when the
        // record then fails. Two bytes hold numbers up to 65535.
        bool ok = store(record, recordId_, 0, b12(++recordCount_));
        for (const Field& field : fields) {
            // at() throws std::out_of_range for a tag the constructor did not define, so a
            // mistyped tag does not pass as a write failure.
            ISO8211Field* f = record.appendField(fields_.at(field.first).get());
            // The position in the vector is the occurrence number. An empty vector still appends
            // the field, with no bytes stored in it.
            for (std::size_t k = 0; k < field.second.size(); ++k)
                ok &= record.storeFieldBytes(f, static_cast<int>(k), bytes(field.second[k]));
        }
        // One failed store keeps the whole record from being written, though the remaining fields
        // are still attempted.
        return ok && record.writeToFile();
    }
    // The same for fields put together at run time.
    bool records(const std::vector<Field>& fields)
    {
        ISO8211Record record(file_.get());
        // Takes its number from the same counter as record(), so calls to the two can be mixed.
        bool ok = store(record, recordId_, 0, b12(++recordCount_));
        for (const Field& field : fields) {
            ISO8211Field* f = record.appendField(fields_.at(field.first).get());
            for (std::size_t k = 0; k < field.second.size(); ++k)
                ok &= record.storeFieldBytes(f, static_cast<int>(k), bytes(field.second[k]));
        }
        return ok && record.writeToFile();
    }
    // Needs an earlier create(), as do record() and records(); error() alone can be called before
    // it.
    bool close() { return file_->close(); }
    std::string error() const { return file_ ? file_->errorText() : std::string(); }

    // The data set records every cell starts with.
    bool header(const std::string& dsnm, const std::string& edition, const std::string& update,
                const std::string& issued, int profile, std::uint32_t comf = 10000000, std::uint32_t somf = 10)
    {
        // The issue date must be exactly 8 characters: ISDT is fixed at A(8) and gets no
        // terminator, so another length would shift the subfields after it.
        const std::string dsid = b11(10) + b14(1) + b11(1) + b11(5) + text(dsnm) + text(edition) + text(update)
                                 + "20240101" + issued + "03.1" + b11(1) + text("") + text("2.0") + b11(profile)
                                 + b12(550) + text("written by the S-57 tests");
        // The eight record counts stay zero whatever the test writes afterwards.
        const std::string dssi = b11(2) + b11(1) + b11(1) + b14(0) + b14(0) + b14(0) + b14(0) + b14(0) + b14(0)
                                 + b14(0) + b14(0);
        if (!record({{"DSID", {dsid}}, {"DSSI", {dssi}}}))
            return false;
        // With a profile other than 1 the header ends here: no DSPM record is written, and comf
        // and somf have no effect.
        if (profile != 1)
            return true;
        const std::string dspm = b11(20) + b14(1) + b11(2) + b11(3) + b11(23) + b14(22000) + b11(1) + b11(1) + b11(1)
                                 + b11(1) + b14(comf) + b14(somf) + text("");
        return record({{"DSPM", {dspm}}});
    }

    // Record versions: 1 for an insert, 2 for the first change of a record (GDAL checks them).
    static std::string frid(std::uint32_t rcid, int prim, int objl, int ruin, int rver = 0)
    {
        // An rver of 0 means "choose by ruin": 1 when ruin is 1, otherwise 2. A test that needs a
        // wrong version passes it explicitly. GRUP is 1 for prim 3 and 2 for other values.
        return b11(100) + b14(rcid) + b11(prim) + b11(prim == 3 ? 1 : 2) + b12(objl) + b12(rver ? rver : ruin == 1 ? 1 : 2)
               + b11(ruin);
    }
    static std::string vrid(int rcnm, std::uint32_t rcid, int ruin, int rver = 0)
    {
        return b11(rcnm) + b14(rcid) + b12(rver ? rver : ruin == 1 ? 1 : 2) + b11(ruin);
    }
    static std::string attf(int attl, const std::string& value) { return b12(attl) + text(value); }
    static std::string fspt(int rcnm, std::uint32_t rcid, int ornt = 255, int usag = 255, int mask = 255)
    {
        return name(rcnm, rcid) + b11(ornt) + b11(usag) + b11(mask);
    }
    static std::string vrpt(int rcnm, std::uint32_t rcid, int topi)
    {
        // TOPI comes third, before MASK, so this is one byte longer than an fspt() occurrence: 9
        // bytes against 8.
        return name(rcnm, rcid) + b11(255) + b11(255) + b11(topi) + b11(255);
    }
    static std::string ffpt(int agen, std::uint32_t fidn, int fids) { return lnam(agen, fidn, fids) + b11(2) + text(""); }
    static std::string control(int instruction, int index, int count)
    {
        // FFPC, FSPC, VRPC and SGCC share this layout, so one helper serves all four. For example,
        // control(2, 1, 2) gives 02 01 00 02 00.
        return b11(instruction) + b12(index) + b12(count);
    }
    // Degrees times 10^7 (the multiplier header() writes by default).
    static std::string sg2d(double latitude, double longitude)
    {
        // The cast truncates towards zero, so the half added must have the sign of the value: with
        // +0.5, -5000 would become -4999. Latitude goes first, as YCOO does. The factor is fixed,
        // so a cell whose header() got a comf of 1000000 reads these positions ten times larger.
        return le(static_cast<std::int64_t>(latitude * 1e7 + (latitude < 0 ? -0.5 : 0.5)), 4)
               + le(static_cast<std::int64_t>(longitude * 1e7 + (longitude < 0 ? -0.5 : 0.5)), 4);
    }
    static std::string sg3d(double latitude, double longitude, double depth)
    {
        // Tenths, matching the default somf of 10: a depth of 3.4 is stored as 34. Another somf
        // changes the depth that is read, not these bytes.
        return sg2d(latitude, longitude) + le(static_cast<std::int64_t>(depth * 10 + 0.5), 4);
    }

private:
    void define(const std::string& tag, const char* array,
                std::initializer_list<std::pair<const char*, const char*>> subfields)
    {
        auto descriptor = std::make_unique<ISO8211FieldDescriptor>();
        descriptor->define(tag, tag + " field", array, 1, 6);
        for (const auto& [subfield, format] : subfields)
            descriptor->appendSubfield(subfield, format);
        // The descriptor lives on the heap, so the address create() and record() pass on stays the
        // same while the map grows.
        fields_[tag] = std::move(descriptor);
    }
    static ISO8211Bytes bytes(const std::string& s)
    {
        // Built from pointer and length because the data is full of zero bytes, as in b14(0),
        // which would end a C string.
        return ISO8211Bytes(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    }
    static bool store(ISO8211Record& record, ISO8211FieldDescriptor& descriptor, int occurrence, const std::string& s)
    {
        return record.storeFieldBytes(record.appendField(&descriptor), occurrence, bytes(s));
    }

    ISO8211FieldDescriptor control_, recordId_;
    std::map<std::string, std::unique_ptr<ISO8211FieldDescriptor>> fields_;
    // Declared after the descriptors and so destroyed before them: the file was given their
    // addresses.
    std::unique_ptr<ISO8211File> file_;
    int recordCount_ = 0;
};

} // namespace marlix::test

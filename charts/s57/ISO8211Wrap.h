#pragma once
// The bridge between the ISO/IEC 8211 library and the S-57 model:
//   - reads an exchange-set catalogue (CATALOG.031) into catalogue records;
//   - reads one base cell or update file, record by record, into a loaded cell, applying the
//     record update instructions (insert, delete, modify);
//   - reads any ISO 8211 file into the second chart engine's object tree (ISOFile).
//
// Values are read in place from the record buffer and dispatched through two small tag tables.
// Integer subfields have two readings: the code value (unsigned binary, b1n), used for record
// names, codes, counts, indexes, multipliers and scales, and the signed value (b2n or text),
// used for coordinates and depths; a subfield stored the other way reads 0 where the other
// value is used. Coordinates and depths are divided by their multipliers in single precision.
//
// Texts: attribute values (ATVL) are Latin-1; other texts are taken as UTF-8 when they are valid
// UTF-8 and as Latin-1 otherwise (S57Strings::utf8OrLatin1).
//
// Every call opens its own file and closes it before returning, so calls may run at the same
// time on different threads. Standard library only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marlix {

class ISOFile;
class S57CatalogRecord;
class S57CatalogRecords;
class S57ChartItems;

class ISO8211Wrap {
public:
    // Reads a catalogue: every CATD record whose FILE names a file of the set (resolved without
    // regard to case; ".." and absolute names refused), whose implementation is "BIN" and whose
    // file exists becomes a catalogue record; ".000" files are binary primary. True when at
    // least one record was added.
    static bool load(const std::string& catalogPath, S57CatalogRecords& into);

    // Writes a catalogue at `catalogPath` for the base cells (".000") in its folder: one CATD
    // record per base cell and each of its updates that follow without a gap (".001", ".002"
    // ...), with the bounds of the cell's coverage (of all its positions when it has no
    // coverage area). Every base cell's record is added to
    // `into`, also those skipped because they do not load or have no coverage. The file is
    // written whole or not at all; true when at least one record was written. Needs Qt
    // (ISO8211WrapSave.cpp).
    static bool save(const std::string& catalogPath, S57CatalogRecords& into, std::string* message = nullptr);

    // The edition (EDTN) and update number (UPDN) of a cell or update file's data set
    // identification; empty when the file does not open or has no DSID.
    struct DataSetIdentification {
        std::string edition;
        std::string update;
    };
    static std::optional<DataSetIdentification> dataSetIdentification(const std::string& path);

    // Reads `file` (the base cell or one of its updates) into `cell`; `base` is the base cell's
    // record, which receives the edition, update number, issue date and compilation scale. An
    // update (a file other than the base record's path) leaves the cell's profile and product
    // specification as the base cell set them. False
    // when the file does not open as ISO 8211; true otherwise, also when reading stopped at a
    // damaged record (what was read stays in the cell). `message`, when given, receives the
    // reason for a refusal or an early stop (empty when the file was read to its end).
    static bool load(S57CatalogRecord& base, const S57CatalogRecord& file, S57ChartItems& cell,
                     std::string* message = nullptr);
    // The same for a path, and for bytes in memory (`name` for messages and, compared with the
    // base record's path, to tell an update).
    static bool loadPath(S57CatalogRecord& base, const std::string& path, S57ChartItems& cell,
                         std::string* message = nullptr);
    static bool loadData(S57CatalogRecord& base, std::vector<unsigned char> bytes, const std::string& name,
                         S57ChartItems& cell, std::string* message = nullptr);

    // The whole file as the second engine's object tree; null when it does not open as ISO 8211.
    // Integers of unsigned binary formats (b11, b12, b14) are set with setUInt, other integers
    // (text, b2n, bit strings under 40 bits) with setInt; reals with setFloat; texts with
    // setString (UTF-8, or Latin-1 when not UTF-8); NAME and LNAM bit strings decoded; other bit
    // strings and fields without subfields carry no value. Records with fewer than two fields
    // are left out.
    static std::shared_ptr<ISOFile> pathToISOFile(const std::string& path, std::string* message = nullptr);
    static std::shared_ptr<ISOFile> loadFromPath(const std::string& path) { return pathToISOFile(path); }
    static std::shared_ptr<ISOFile> load(const S57CatalogRecord& record);
    static std::shared_ptr<ISOFile> dataToISOFile(std::vector<unsigned char> bytes, const std::string& name,
                                                  std::string* message = nullptr);

    // The dispatch numbers of the tag tables (0 for a tag that is not listed).
    static int fieldTagNumber(std::string_view tag);
    static int subfieldTagNumber(std::string_view tag);
};

} // namespace marlix

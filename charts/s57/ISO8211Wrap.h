#pragma once
// The bridge between the ISO/IEC 8211 library and the S-57 model:
//   - reads an exchange-set catalogue (CATALOG.031) into catalogue records;
//   - reads one base cell or update file, record by record, into a loaded cell, applying the
//     record update instructions (insert, delete, modify);
//   - walks any ISO 8211 file value by value (walkTree), from which the second chart engine
//     builds its object tree (ISOFile; pathToISOFile and its kin are defined with that tree,
//     in engine/data/ISOFile.cpp).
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

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlix {

class ISOFile;
class S57CatalogRecord;
class S57CatalogRecords;
class S57ChartItems;

class ISO8211Wrap {
public:
    // Reads a catalogue: every CATD record whose FILE names a file of the set (resolved without
    // regard to case; ".." and absolute names refused) and whose implementation is "BIN"
    // becomes a catalogue record; ".000" files are binary primary. A listed file that is not
    // there is kept as a record marked `fileMissing` (not able to load), and its base cell's
    // `missing` says where the cell stops (its own file, or its first missing update), unless no
    // listed file is there at all: then nothing is added. True when at least one record of a
    // file that is there was added. `problem`, when given, gets why the catalogue was refused or
    // read only in part (empty when it was read whole): a file that does not open, damage after
    // the records read before it, or entries none of which names a file that is there. The
    // missing files are the records' to say, not the problem's.
    static bool load(const std::string& catalogPath, S57CatalogRecords& into, std::string* problem = nullptr);

    // Writes a catalogue at `catalogPath` for the base cells (".000") in its folder: one CATD
    // record per base cell and each of its updates that follow without a gap (".001", ".002"
    // ...), with the bounds of the cell's coverage (of all its positions when it has no
    // coverage area). Every base cell's record is added to
    // `into`, also those skipped because they do not load or have no coverage. The file is
    // written whole or not at all; true when at least one record was written. Needs Qt
    // (ISO8211WrapSave.cpp).
    // With a `cellFolder` (one name), the cells are those of that folder beside the catalogue
    // and each FILE entry names them through it ("cells\US5HA24M.000"): a catalogue kept away
    // from cells in a folder that takes no file reaches them through a link of that name.
    // With `listedOnly`, no file is written: each record the catalogue would hold (bounds and
    // updates as a read of it would give) goes there, for a set that can be kept nowhere.
    static bool save(const std::string& catalogPath, S57CatalogRecords& into, std::string* message = nullptr,
                     const std::string& cellFolder = {}, S57CatalogRecords* listedOnly = nullptr);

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

    // One subfield value as walkTree hands it out. Integers of unsigned binary formats (b11,
    // b12, b14) are unsignedInteger, other integers (text, b2n, bit strings under 40 bits)
    // signedInteger; reals are rounded to float; texts are UTF-8 (Latin-1 converted when not
    // UTF-8); NAME and LNAM bit strings point at their 5 and 8 bytes; other bit strings have
    // no value (Kind::none). `subfield` and `bytes` are valid during the call only.
    struct TreeValue {
        enum class Kind { none, unsignedInteger, signedInteger, real, text, recordName, longName };
        std::string_view subfield;
        Kind kind = Kind::none;
        std::uint32_t unsignedValue = 0;
        std::int32_t signedValue = 0;
        float realValue = 0.0f;
        std::string text;
        const unsigned char* bytes = nullptr;
    };
    // What walkTree reports, in file order: every data record (the sink decides which it keeps),
    // each of its fields by tag (also one without subfields, which has no values), and every
    // subfield value of every repetition; `endsRow` marks the last value of a repetition.
    class TreeSink {
    public:
        virtual ~TreeSink() = default;
        virtual void beginRecord() = 0;
        virtual void beginField(std::string_view tag) = 0;
        virtual void value(const TreeValue& value, bool endsRow) = 0;
        virtual void endField() = 0;
        virtual void endRecord() = 0;
    };
    // Walks the file at `path` / the bytes in memory into `sink`. False when it does not open
    // as ISO 8211 (nothing is reported); true otherwise, also when reading stopped at a damaged
    // record. `message` as for loadPath.
    static bool walkTree(const std::string& path, TreeSink& sink, std::string* message = nullptr);
    static bool walkTreeData(std::vector<unsigned char> bytes, const std::string& name, TreeSink& sink,
                             std::string* message = nullptr);

    // The whole file as the second engine's object tree (defined in engine/data/ISOFile.cpp);
    // null when it does not open as ISO 8211. Built from walkTree: ISOData's setUInt, setInt,
    // setFloat, setString, setRecord and setAgency take the values of those kinds. Records
    // without a kind (fewer than two fields, or a second tag that is no FieldType) are left
    // out; `message` then also says how many.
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

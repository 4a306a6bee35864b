#pragma once
// One data record: its leader values, its data (directory, FT, field area) and its fields.
//
// Reading: ISO8211File::nextRecord fills the file's one current record; its data is a view into
// the file's buffer (or, for records that reuse the leader and directory of an 'R' record, a
// buffer the record owns). The record, its fields and every view taken from them are valid until
// the next nextRecord or close of that file. clone() makes a copy that owns its bytes and lives on
// (its descriptors still belong to the file: keep the file open while the clone is in use).
//
// Writing: a record made with a file open for writing owns its data. Fields are appended and
// filled, then writeToFile builds the directory and leader and appends the record to the file.

#include "charts/iso8211/ISO8211Common.h"
#include "charts/iso8211/ISO8211Field.h"

#include <deque>
#include <memory>
#include <string_view>
#include <vector>

namespace marlix {

class ISO8211File;
class ISO8211FieldDescriptor;

class ISO8211Record {
public:
    explicit ISO8211Record(ISO8211File* file);
    ~ISO8211Record();
    ISO8211Record(const ISO8211Record&) = delete;
    ISO8211Record& operator=(const ISO8211Record&) = delete;

    // ---- reading ----
    // Reads the next record of the owning file into this record. False at the end of the file and
    // when the record is damaged; the file's status tells which.
    bool load();

    ISO8211File* file() const { return file_; }
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    // Null outside 0 to count - 1.
    const ISO8211Field* fieldAt(int index) const;
    ISO8211Field* fieldAt(int index);
    // The `index`-th field (0 = first) whose descriptor tag equals `tag`; null when there is none.
    const ISO8211Field* findField(std::string_view tag, int index = 0) const;

    // Everything after the leader: directory, FT, field area.
    ISO8211Bytes data() const
    {
        return owned_ ? ISO8211Bytes(buffer_.data(), buffer_.size()) : ISO8211Bytes(view_, viewSize_);
    }
    // The leader said 'R': every later record of the file is this record's field area only.
    bool isReused() const { return reuse_; }
    char leaderIdentifier() const { return leaderIdentifier_; }
    // Start of the field area within data() (bytes).
    std::size_t fieldAreaOffset() const { return fieldAreaOffset_; }
    int sizeOfTag() const { return sizeOfTag_; }
    int sizeOfFieldLength() const { return sizeOfFieldLength_; }
    int sizeOfFieldPosition() const { return sizeOfFieldPosition_; }
    // Offset in the file of the record's first byte (its leader, or its field area when reused).
    std::size_t fileOffset() const { return fileOffset_; }

    // A copy that owns its data and outlives the next read.
    std::unique_ptr<ISO8211Record> clone() const;

    // ---- writing ----
    // Editing works on records whose fields follow each other in directory order without
    // overlapping (every record built here; a read record whose directory says otherwise refuses).
    //
    // A new field of `descriptor` after the last field, holding the default value of every
    // subfield and FT. The pointer stays valid while the record lives; null when refused.
    ISO8211Field* appendField(const ISO8211FieldDescriptor* descriptor);
    // Stores occurrence `occurrence` (0 to the occurrence count) of a field of this record: a
    // repeating field gains a new occurrence when `occurrence` equals the count, an empty field
    // gains its first one; otherwise the occurrence's bytes are replaced. A field that does not
    // repeat accepts only occurrence 0.
    bool storeFieldBytes(ISO8211Field* field, int occurrence, ISO8211Bytes bytes);
    // Replaces `oldLength` bytes at `offset` within occurrence `occurrence` (0 to count - 1) by
    // `bytes`; the field and the later fields move by the difference.
    bool replaceFieldBytes(ISO8211Field* field, int occurrence, std::size_t offset, std::size_t oldLength,
                           ISO8211Bytes bytes);
    // Subfield setters: the `fieldIndex`-th field whose tag equals `tag` ignoring case, its subfield
    // named `subfieldName` (ignoring case), occurrence `occurrence` (a missing occurrence right
    // after the last is created with default values). False, with the record unchanged, when the
    // field, subfield or occurrence does not exist or the value cannot be encoded.
    bool storeTextSubfield(std::string_view tag, int fieldIndex, std::string_view subfieldName,
                           int occurrence, std::string_view text);
    bool storeIntegerSubfield(std::string_view tag, int fieldIndex, std::string_view subfieldName,
                              int occurrence, int value);
    bool storeRealSubfield(std::string_view tag, int fieldIndex, std::string_view subfieldName,
                           int occurrence, double value);
    // Resizes a field's bytes at its end; later fields move by the difference.
    bool resizeFieldData(ISO8211Field* field, std::size_t newSize);
    // Builds the directory (tag, 5-digit length, 5-digit position per field) and the leader, and
    // appends leader and data to the file. False when the file is not open for writing, when a
    // length or position does not fit its digits, or when the write fails.
    bool writeToFile();

private:
    template <typename Encode>
    bool storeSubfield(std::string_view tag, int fieldIndex, std::string_view subfieldName,
                       int occurrence, Encode encode);
    bool ownsField(const ISO8211Field* field) const;
    bool hasSequentialLayout() const;
    ISO8211Field* fieldWithTag(std::string_view tag, int index);
    // Replaces data[at, at + oldLength) by `bytes`; fields after `field` shift, `field` resizes.
    void splice(ISO8211Field* field, std::size_t at, std::size_t oldLength, ISO8211Bytes bytes);
    bool rebuildDirectory();
    // Reading helpers.
    bool loadReused();
    bool parseDirectory(ISO8211Bytes data);

    ISO8211File* file_;
    std::deque<ISO8211Field> fields_;
    const unsigned char* view_ = nullptr;
    std::size_t viewSize_ = 0;
    std::vector<unsigned char> buffer_;
    bool owned_ = false;
    bool reuse_ = false;
    char leaderIdentifier_ = ' ';
    std::size_t fieldAreaOffset_ = 0;
    int sizeOfTag_ = 4;
    int sizeOfFieldLength_ = 0;
    int sizeOfFieldPosition_ = 0;
    std::size_t fileOffset_ = 0;
};

} // namespace marlix

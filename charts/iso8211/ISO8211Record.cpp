/*
 * Decodes data records from the file's buffer, edits them and writes them out as new records.
 * load() checks the leader, settles where the record ends and has parseDirectory() turn the
 * directory into fields. A record read this way starts as a view into the file's buffer; the first
 * change copies it into buffer_, and owned_ tells which of the two holds the bytes. Edits that
 * change a length go through splice(), which also moves the fields that lie after the change. They
 * leave the directory bytes stale, so writeToFile() has them rebuilt before it writes the leader.
 */
#include "charts/iso8211/ISO8211Record.h"

#include "charts/iso8211/ISO8211FieldDescriptor.h"
#include "charts/iso8211/ISO8211File.h"
#include "charts/iso8211/ISO8211SubfieldDescriptor.h"

#include <algorithm>
#include <cstring>

namespace marlix {

namespace {



} // namespace

// A new record has no view behind it, so it owns its still empty buffer from the start; load()
// turns it into a view when it reads one.
ISO8211Record::ISO8211Record(ISO8211File* file) : file_(file), owned_(true) {}

ISO8211Record::~ISO8211Record() = default;

// Valid indexes run from 0 to fieldCount() - 1; anything else, negative values included, gives
// null.
const ISO8211Field* ISO8211Record::fieldAt(int index) const
{
    if (index < 0 || index >= fieldCount())
        return nullptr;
    return &fields_[static_cast<std::size_t>(index)];
}

ISO8211Field* ISO8211Record::fieldAt(int index)
{
    if (index < 0 || index >= fieldCount())
        return nullptr;
    return &fields_[static_cast<std::size_t>(index)];
}

const ISO8211Field* ISO8211Record::findField(std::string_view tag, int index) const
{
    for (const ISO8211Field& field : fields_) {
        // The tag is compared first, so index counts down on matching fields only: with index 1
        // the first match makes it 0 and the second match is returned. The comparison is exact,
        // unlike the one in fieldWithTag().
        if (field.descriptor()->tag() == tag && index-- == 0)
            return &field;
    }
    return nullptr;
}

std::unique_ptr<ISO8211Record> ISO8211Record::clone() const
{
    auto copy = std::make_unique<ISO8211Record>(file_);
    // The clone gets its own bytes whether this record is a view or owned, so it survives the next
    // record being read. Its fields still point at the same descriptors, so it must not be used
    // once those are gone.
    const ISO8211Bytes bytes = data();
    copy->buffer_.assign(bytes.begin(), bytes.end());
    copy->owned_ = true;
    copy->reuse_ = reuse_;
    copy->leaderIdentifier_ = leaderIdentifier_;
    copy->fieldAreaOffset_ = fieldAreaOffset_;
    copy->sizeOfTag_ = sizeOfTag_;
    copy->sizeOfFieldLength_ = sizeOfFieldLength_;
    copy->sizeOfFieldPosition_ = sizeOfFieldPosition_;
    copy->fileOffset_ = fileOffset_;
    // Fields are built anew with the copy as their record, because a field taken over as it is
    // would go on referring to this one. Positions can be kept, since the bytes have the same
    // layout.
    for (const ISO8211Field& field : fields_)
        copy->fields_.emplace_back(copy.get(), field.descriptor(), field.position(), field.size());
    return copy;
}

// ---- reading ----
//
// A data record: leader (24 bytes), directory entries of tag / field length / field position
// (sizes from leader bytes 23, 20 and 21), FT, field area (from leader bytes 12-16 minus 24).
// A record length of 0 means the record's length is not known: the directory and the fields are
// read entry by entry. Leader identifier 'R' means every later record is only a field area laid
// out like this one.

bool ISO8211Record::load()
{
    ISO8211File& file = *file_;
    // After an 'R' record the file holds bare field areas with no leader, so nothing below may run
    // on them.
    if (reuse_)
        return loadReused();

    const std::vector<unsigned char>& buffer = file.buffer_;
    const std::size_t start = file.position_;
    fields_.clear();
    owned_ = false;
    view_ = nullptr;
    viewSize_ = 0;
    fileOffset_ = start;

    const std::size_t remaining = buffer.size() - start;
    if (remaining == 0)
        return file.endOfFile();
    // For bytes that fail as a leader: they may be filler after the last record, which ends the
    // file cleanly. With 40 trailing blanks there is room for a leader, but byte 20 is no digit,
    // so the file ends with a warning. Once the record length is accepted, failures are reported
    // as damage directly.
    auto damagedOrPadding = [&](const std::string& reason) {
        if (file.onlyPaddingFrom(start)) {
            file.warn(start, "ignored " + std::to_string(remaining) + " bytes of padding after the last record");
            return file.endOfFile();
        }
        return file.damaged(start, reason);
    };
    if (remaining < kISO8211LeaderSize)
        return damagedOrPadding("file ends inside a leader");

    const unsigned char* leader = buffer.data() + start;
    const int recordLength = iso8211Decimal(leader, 5);
    const int fieldAreaStart = iso8211Decimal(leader + 12, 5);
    for (int i : {20, 21, 23}) {
        // A size of 0 would leave the directory walk standing still.
        if (leader[i] < '1' || leader[i] > '9')
            return damagedOrPadding("leader byte " + std::to_string(i) + " is not a size digit 1-9");
    }
    // The stated start counts from the first byte of the leader, so it can't be below 24. Stored
    // offsets count from the byte after the leader: a start of 53 gives a fieldAreaOffset_ of 29.
    if (fieldAreaStart < static_cast<int>(kISO8211LeaderSize) || fieldAreaStart > kISO8211MaxFieldAreaStart)
        return damagedOrPadding("impossible start of the field area " + std::to_string(fieldAreaStart));
    leaderIdentifier_ = static_cast<char>(leader[6]);
    sizeOfFieldLength_ = leader[20] - '0';
    sizeOfFieldPosition_ = leader[21] - '0';
    sizeOfTag_ = leader[23] - '0';
    fieldAreaOffset_ = static_cast<std::size_t>(fieldAreaStart) - kISO8211LeaderSize;
    const std::size_t tagSize = static_cast<std::size_t>(sizeOfTag_);
    const std::size_t lengthSize = static_cast<std::size_t>(sizeOfFieldLength_);
    const std::size_t entrySize = tagSize + lengthSize + static_cast<std::size_t>(sizeOfFieldPosition_);
    const std::size_t dataStart = start + kISO8211LeaderSize;

    std::size_t dataEnd;
    if (recordLength != 0) {
        // The record length includes the leader. Exactly 24 is accepted and gives an empty view
        // and a record without fields.
        if (recordLength < static_cast<int>(kISO8211LeaderSize) || recordLength > kISO8211MaxRecordLength)
            return damagedOrPadding("impossible record length " + std::to_string(recordLength));
        const std::size_t length = static_cast<std::size_t>(recordLength);
        if (length > remaining)
            return file.damaged(start, "file ends inside the record (" + std::to_string(remaining) + " of "
                                           + std::to_string(length) + " bytes)");
        dataEnd = start + length;
        // The first test skips a record that is only a leader, whose last byte belongs to the
        // leader and is no terminator. The search starts at the stated end: a record at 1000 with
        // length 100 that has its next terminator at 1104 gets a dataEnd of 1105.
        if (dataEnd > dataStart && buffer[dataEnd - 1] != kISO8211FieldTerminator) {
            // The stated length is short: the record runs to its field terminator.
            const void* ft = std::memchr(buffer.data() + dataEnd, kISO8211FieldTerminator, buffer.size() - dataEnd);
            if (!ft)
                return file.damaged(start, "record does not end with a field terminator");
            dataEnd = static_cast<std::size_t>(static_cast<const unsigned char*>(ft) - buffer.data()) + 1;
            file.warn(start, "record length " + std::to_string(recordLength) + " extended to "
                                 + std::to_string(dataEnd - start) + " bytes to reach its field terminator");
        }
    } else {
        // Unknown length: the directory, then every field's bytes in directory order.
        std::size_t at = dataStart;
        std::size_t fieldBytes = 0;
        for (;;) {
            if (at >= buffer.size())
                return file.damaged(start, "file ends inside the directory");
            if (buffer[at] == kISO8211FieldTerminator)
                break;
            // Written as a subtraction because at is known to be below the buffer size here, so it
            // can't wrap. Each round moves on by at least 3 bytes, one for each size, so the walk
            // ends at a terminator or at the end of the file.
            if (buffer.size() - at < entrySize)
                return file.damaged(start, "file ends inside the directory");
            const int fieldLength = iso8211Decimal(buffer.data() + at + tagSize, lengthSize);
            if (fieldLength < 0)
                return file.damaged(start, "negative field length");
            // A length has at most 9 digits, so it fits an int, and the sum is held against the
            // file size after every addition, so it can't overflow however many entries follow.
            fieldBytes += static_cast<std::size_t>(fieldLength);
            if (fieldBytes > buffer.size())
                return file.damaged(start, "file ends inside the record");
            at += entrySize;
        }
        ++at;  // the directory's FT
        if (fieldBytes > buffer.size() - at)
            return file.damaged(start, "file ends inside the record");
        dataEnd = at + fieldBytes;
    }

    // The view leaves out the leader. Field positions, fieldAreaOffset_ and the directory walk all
    // count from this point.
    view_ = buffer.data() + dataStart;
    viewSize_ = dataEnd - dataStart;
    if (!parseDirectory(ISO8211Bytes(view_, viewSize_)))
        return false;
    if (leaderIdentifier_ == 'R') {
        // Later records overwrite the field area in place: keep an own copy.
        if (fieldAreaOffset_ >= viewSize_)
            return file.damaged(start, "record to be reused has no field area");
        buffer_.assign(view_, view_ + viewSize_);
        owned_ = true;
        reuse_ = true;
    }
    // Moved on only after the whole record was accepted; the next load() starts right behind this
    // one.
    file.position_ = dataEnd;
    return true;
}

bool ISO8211Record::parseDirectory(ISO8211Bytes data)
{
    ISO8211File& file = *file_;
    const std::size_t start = fileOffset_;
    const std::size_t tagSize = static_cast<std::size_t>(sizeOfTag_);
    const std::size_t lengthSize = static_cast<std::size_t>(sizeOfFieldLength_);
    const std::size_t positionSize = static_cast<std::size_t>(sizeOfFieldPosition_);
    const std::size_t entrySize = tagSize + lengthSize + positionSize;
    // The directory ends at its terminator, or at the end of the data when there is none. With
    // sizes 4, 5 and 5 the entries start at 0, 14, 28 and so on.
    for (std::size_t entry = 0; entry < data.size() && data[entry] != kISO8211FieldTerminator; entry += entrySize) {
        if (entry + entrySize > data.size())
            return file.damaged(start, "directory runs past the end of the record");
        if (fields_.size() >= kISO8211MaxFieldsPerRecord)
            return file.damaged(start, "more than " + std::to_string(kISO8211MaxFieldsPerRecord) + " fields");
        const ISO8211Bytes tag = data.subspan(entry, tagSize);
        const std::string_view tagText(reinterpret_cast<const char*>(tag.data()), tag.size());
        const ISO8211FieldDescriptor* descriptor = file.descriptorForTag(tagText);
        if (!descriptor)
            return file.damaged(start, "unknown field tag \"" + iso8211Printable(tag) + "\"");
        const int length = iso8211Decimal(data.data() + entry + tagSize, lengthSize);
        const int position = iso8211Decimal(data.data() + entry + tagSize + lengthSize, positionSize);
        // A negative position is clamped to 0 because the cast would make it huge; the test below
        // still refuses it. With a field area offset of 29, position 10 gives 39.
        const std::size_t fieldStart = fieldAreaOffset_ + static_cast<std::size_t>(std::max(position, 0));
        // The order matters: the last subtraction is only meaningful once fieldStart is known to
        // be within the data. A field of length 0 may start exactly at the end.
        if (length < 0 || position < 0 || fieldStart > data.size()
            || static_cast<std::size_t>(length) > data.size() - fieldStart)
            return file.damaged(start, "field " + iso8211Printable(tag) + " lies outside the record");
        fields_.emplace_back(this, descriptor, fieldStart, static_cast<std::size_t>(length));
    }
    return true;
}

bool ISO8211Record::loadReused()
{
    ISO8211File& file = *file_;
    const std::vector<unsigned char>& buffer = file.buffer_;
    const std::size_t start = file.position_;
    // Every reused record has the size of the first one's field area: a buffer of 129 bytes with
    // the field area at 29 takes 100 bytes from the file each time.
    const std::size_t count = buffer_.size() - fieldAreaOffset_;
    const std::size_t remaining = buffer.size() - start;
    fileOffset_ = start;
    if (remaining == 0)
        return file.endOfFile();
    if (remaining < count) {
        if (file.onlyPaddingFrom(start)) {
            file.warn(start, "ignored " + std::to_string(remaining) + " bytes of padding after the last record");
            return file.endOfFile();
        }
        return file.damaged(start, "file ends inside a field area (" + std::to_string(remaining) + " of "
                                       + std::to_string(count) + " bytes)");
    }
    // Only the field area is overwritten. Directory, field positions and sizes stay those of the
    // 'R' record, so the fields just have to be told that their bytes have changed.
    std::memcpy(buffer_.data() + fieldAreaOffset_, buffer.data() + start, count);
    for (const ISO8211Field& field : fields_)
        field.invalidate();
    file.position_ = start + count;
    return true;
}

// ---- writing ----

bool ISO8211Record::ownsField(const ISO8211Field* field) const
{
    // The field is looked up by address alone, so a pointer to another record's field is refused
    // without being read.
    bool found = false;
    for (const ISO8211Field& candidate : fields_) {
        if (&candidate == field)
            found = true;
    }
    // Editing moves the bytes after a field; that is only sound when the fields follow each other
    // without overlapping, as they do in records we build. A read record whose directory says
    // otherwise is not edited.
    return found && hasSequentialLayout();
}

bool ISO8211Record::hasSequentialLayout() const
{
    const std::size_t size = data().size();
    std::size_t end = 0;
    for (const ISO8211Field& field : fields_) {
        // Gaps between fields and empty fields at the same position are allowed. After a field at
        // 29 with size 10, one at 39 passes and one at 35 does not. The position is tested before
        // the subtraction so that it can't wrap.
        if (field.position_ < end || field.position_ > size || field.size_ > size - field.position_)
            return false;
        end = field.position_ + field.size_;
    }
    return true;
}

ISO8211Field* ISO8211Record::fieldWithTag(std::string_view tag, int index)
{
    // Tags match regardless of case here. The index counts down on matches only, as in
    // findField().
    if (index < 0)
        return nullptr;
    for (ISO8211Field& field : fields_) {
        if (iso8211EqualsIgnoringCase(field.descriptor()->tag(), tag) && index-- == 0)
            return &field;
    }
    return nullptr;
}

void ISO8211Record::splice(ISO8211Field* field, std::size_t at, std::size_t oldLength, ISO8211Bytes bytes)
{
    // The new bytes may be a view into this record (an occurrence copied within a field): keep
    // them safe from the buffer's moves.
    std::vector<unsigned char> copy;
    // Replaces oldLength bytes at offset at, counted from the start of the record's data, with
    // bytes of any length. The caller makes sure that the range lies inside the field and that the
    // fields are in sequence.
    const ISO8211Bytes current = data();
    if (!bytes.empty() && !current.empty() && bytes.data() < current.data() + current.size()
        && current.data() < bytes.data() + bytes.size()) {
        copy.assign(bytes.begin(), bytes.end());
        bytes = ISO8211Bytes(copy.data(), copy.size());
    }
    // The copy has the same layout as the view, so at and all field positions stay valid.
    if (!owned_) {
        // A read record becomes an owned one before it is changed.
        buffer_.assign(view_, view_ + viewSize_);
        owned_ = true;
    }
    // Only the difference is inserted or erased, then the new bytes are written over the rest. For
    // 2 old and 5 new bytes, 3 zeros go in at at + 2 and all 5 bytes from at on are overwritten.
    if (bytes.size() > oldLength)
        buffer_.insert(buffer_.begin() + static_cast<std::ptrdiff_t>(at + oldLength), bytes.size() - oldLength, 0);
    else if (bytes.size() < oldLength)
        buffer_.erase(buffer_.begin() + static_cast<std::ptrdiff_t>(at + bytes.size()),
                      buffer_.begin() + static_cast<std::ptrdiff_t>(at + oldLength));
    if (!bytes.empty())
        std::memcpy(buffer_.data() + at, bytes.data(), bytes.size());

    // Fields that lie after this one move with the bytes. Fields are usually laid out in directory
    // order; an empty field at this field's start is after it only when it comes later.
    const std::size_t begin = field->position_;
    const std::size_t end = begin + field->size_;
    bool later = false;
    for (ISO8211Field& other : fields_) {
        if (&other == field) {
            later = true;
            continue;
        }
        // With 2 bytes replaced by 5, a field at 50 moves to 53. If the edited field is empty at
        // 40, an empty field at 40 listed before it stays and one listed after it moves.
        if (later ? other.position_ >= end : (other.position_ >= end && other.position_ > begin))
            other.position_ = other.position_ - oldLength + bytes.size();
    }
    field->size_ = field->size_ - oldLength + bytes.size();
    // Every field is told, not just the moved ones, because the insertion may have given the
    // buffer a new address.
    for (const ISO8211Field& each : fields_)
        each.invalidate();
}

bool ISO8211Record::resizeFieldData(ISO8211Field* field, std::size_t newSize)
{
    if (!ownsField(field))
        return false;
    // Works on the raw end of the field, terminator included: growing from 10 to 14 bytes puts 4
    // zeros behind the old last byte, and shrinking to 7 cuts off the last 3.
    const std::size_t end = field->position_ + field->size_;
    if (newSize >= field->size_) {
        std::vector<unsigned char> zeros(newSize - field->size_, 0);
        splice(field, end, 0, ISO8211Bytes(zeros.data(), zeros.size()));
    } else {
        splice(field, end - (field->size_ - newSize), field->size_ - newSize, {});
    }
    return true;
}

ISO8211Field* ISO8211Record::appendField(const ISO8211FieldDescriptor* descriptor)
{
    if (!descriptor || !hasSequentialLayout())
        return nullptr;
    if (!owned_) {
        buffer_.assign(view_, view_ + viewSize_);
        owned_ = true;
    }
    // The new field starts where the last one ends, or at the field area when it is the first.
    std::size_t position = fieldAreaOffset_;
    if (!fields_.empty())
        position = fields_.back().position_ + fields_.back().size_;
    fields_.emplace_back(this, descriptor, position, 0);
    ISO8211Field* field = &fields_.back();
    const std::vector<unsigned char> defaults = descriptor->defaultFieldBytes();
    // The field is still empty, so this takes the append path of storeFieldBytes() and closes it
    // with a terminator: 4 default bytes make a field of 5.
    storeFieldBytes(field, 0, ISO8211Bytes(defaults.data(), defaults.size()));
    return field;
}

bool ISO8211Record::storeFieldBytes(ISO8211Field* field, int occurrence, ISO8211Bytes bytes)
{
    if (!ownsField(field) || occurrence < 0)
        return false;
    const bool repeating = field->descriptor()->isRepeating();
    if (!repeating && occurrence != 0)
        return false;
    // A field holding nothing, or only its FT, has no occurrence yet.
    const bool empty = field->size_ <= 1;
    const int count = empty ? 0 : field->occurrenceCount();
    // Occurrences can be replaced or added right after the last one; a gap is refused. The bytes
    // passed in carry no field terminator, as the append below adds it.
    if (occurrence > count)
        return false;
    if (occurrence == count) {
        // Append: the new bytes take the place of the closing FT and a new FT follows.
        const std::size_t oldSize = field->size_;
        // Points at the old terminator, or at the start of a field with no bytes. For a 9-byte
        // field at 40, 8 new bytes go in at 48: one byte is replaced by 9 and the field grows to
        // 17.
        const std::size_t at = field->position_ + (oldSize == 0 ? 0 : oldSize - 1);
        std::vector<unsigned char> grown(bytes.begin(), bytes.end());
        grown.push_back(kISO8211FieldTerminator);
        splice(field, at, oldSize == 0 ? 0 : 1, ISO8211Bytes(grown.data(), grown.size()));
        return true;
    }
    const std::optional<ISO8211Bytes> old = field->occurrenceBytes(occurrence);
    if (!old)
        return false;
    return replaceFieldBytes(field, occurrence, 0, old->size(), bytes);
}

bool ISO8211Record::replaceFieldBytes(ISO8211Field* field, int occurrence, std::size_t offset,
                                      std::size_t oldLength, ISO8211Bytes bytes)
{
    if (!ownsField(field))
        return false;
    const std::optional<ISO8211Bytes> old = field->occurrenceBytes(occurrence);
    if (!old || offset > old->size() || oldLength > old->size() - offset)
        return false;
    // splice() counts from the start of the record, while offset counts from the start of the
    // occurrence. This has to be worked out before the splice, which may move the buffer that old
    // points into.
    const std::size_t at = static_cast<std::size_t>(old->data() - data().data()) + offset;
    splice(field, at, oldLength, bytes);
    return true;
}

template <typename Encode>
bool ISO8211Record::storeSubfield(std::string_view tag, int fieldIndex, std::string_view subfieldName,
                                  int occurrence, Encode encode)
{
    // Shared by the three typed store methods, which differ only in encode. With a null output,
    // encode just reports the length it needs; with a buffer, it writes the value.
    ISO8211Field* field = fieldWithTag(tag, fieldIndex);
    if (!field || occurrence < 0)
        return false;
    const ISO8211FieldDescriptor* descriptor = field->descriptor();
    if (!descriptor->isRepeating() && occurrence != 0)
        return false;
    const ISO8211SubfieldDescriptor* subfield = descriptor->subfieldNamed(subfieldName);
    if (!subfield)
        return false;
    std::size_t length = 0;
    // This sizing call comes before any change, so a value that can't be encoded leaves the record
    // as it was.
    if (!encode(*subfield, nullptr, 0, &length))
        return false;

    std::optional<ISO8211Bytes> at = field->subfieldBytes(subfield, occurrence);
    auto missing = [](const std::optional<ISO8211Bytes>& bytes) {
        return !bytes || bytes->empty() || (bytes->size() == 1 && (*bytes)[0] == kISO8211FieldTerminator);
    };
    if (missing(at)) {
        // Only a new occurrence right after the last may be created; anything else would
        // overwrite values the walk failed to reach.
        const int count = field->size_ <= 1 ? 0 : field->occurrenceCount();
        if (occurrence != count)
            return false;
        const std::vector<unsigned char> defaults = descriptor->defaultFieldBytes();
        if (!storeFieldBytes(field, occurrence, ISO8211Bytes(defaults.data(), defaults.size())))
            return false;
        at = field->subfieldBytes(subfield, occurrence);
        if (missing(at))
            return false;
    }
    // Measures what the stored value takes up now, capped at the bytes that are there, to choose
    // between overwriting in place and moving bytes.
    const std::size_t existing = std::min(subfield->measure(*at).consumed, at->size());
    if (existing == length) {
        if (!owned_) {
            buffer_.assign(view_, view_ + viewSize_);
            owned_ = true;
            // The earlier view was taken before the bytes were copied into buffer_, so it is asked
            // for again; the offset below must be taken within the owned buffer.
            at = field->subfieldBytes(subfield, occurrence);
        }
        const std::size_t offset = static_cast<std::size_t>(at->data() - data().data());
        return encode(*subfield, buffer_.data() + offset, length, &length);
    }
    // The value is encoded aside first, so a failure here changes no bytes of the old value.
    // Replacing 3 bytes by 5 then makes the field 2 bytes longer.
    std::vector<unsigned char> encoded(length);
    if (!encode(*subfield, encoded.data(), encoded.size(), &length))
        return false;
    const std::optional<ISO8211Bytes> whole = field->occurrenceBytes(occurrence);
    // The subfield must not start before its occurrence, or the unsigned offset below would wrap
    // to a huge number.
    if (!whole || at->data() < whole->data())
        return false;
    const std::size_t offset = static_cast<std::size_t>(at->data() - whole->data());
    return replaceFieldBytes(field, occurrence, offset, existing, ISO8211Bytes(encoded.data(), length));
}

bool ISO8211Record::storeTextSubfield(std::string_view tag, int fieldIndex, std::string_view subfieldName,
                                      int occurrence, std::string_view text)
{
    // The text is encoded before the call returns, so it only has to live that long.
    return storeSubfield(tag, fieldIndex, subfieldName, occurrence,
                         [text](const ISO8211SubfieldDescriptor& s, unsigned char* out, std::size_t room,
                                std::size_t* length) { return s.encodeText(out, room, text, length); });
}

bool ISO8211Record::storeIntegerSubfield(std::string_view tag, int fieldIndex, std::string_view subfieldName,
                                         int occurrence, int value)
{
    return storeSubfield(tag, fieldIndex, subfieldName, occurrence,
                         [value](const ISO8211SubfieldDescriptor& s, unsigned char* out, std::size_t room,
                                 std::size_t* length) { return s.encodeInteger(out, room, value, length); });
}

bool ISO8211Record::storeRealSubfield(std::string_view tag, int fieldIndex, std::string_view subfieldName,
                                      int occurrence, double value)
{
    return storeSubfield(tag, fieldIndex, subfieldName, occurrence,
                         [value](const ISO8211SubfieldDescriptor& s, unsigned char* out, std::size_t room,
                                 std::size_t* length) { return s.encodeReal(out, room, value, length); });
}

bool ISO8211Record::rebuildDirectory()
{
    if (!owned_) {
        buffer_.assign(view_, view_ + viewSize_);
        owned_ = true;
    }
    // Records are written with 5-digit lengths and positions whatever sizes they were read with.
    // For 4-character tags an entry takes 14 bytes, so two fields need a directory of 2 * 14 + 1 =
    // 29 bytes.
    sizeOfFieldLength_ = 5;
    sizeOfFieldPosition_ = 5;
    const std::size_t tagSize = static_cast<std::size_t>(sizeOfTag_);
    const std::size_t entrySize = tagSize + 10;
    const std::size_t directorySize = fields_.size() * entrySize + 1;

    // Check every value against its digits before anything moves.
    for (const ISO8211Field& field : fields_) {
        if (field.descriptor()->tag().size() > tagSize || field.size_ > 99999
            || field.position_ - fieldAreaOffset_ > 99999)
            return false;
    }
    // The whole record, leader included, must fit the 5 digits of the leader's record length.
    if (buffer_.size() - fieldAreaOffset_ + directorySize + kISO8211LeaderSize > 99999
        || directorySize + kISO8211LeaderSize > 99999)
        return false;

    // Makes room for the new directory by growing or cutting the front, so the field area moves as
    // one block. Going from 23 to 29 bytes inserts 6, and a field at 33 moves to 39: its distance
    // of 10 from the field area stays the same.
    if (fieldAreaOffset_ != directorySize) {
        if (directorySize > fieldAreaOffset_)
            buffer_.insert(buffer_.begin(), directorySize - fieldAreaOffset_, 0);
        else
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(fieldAreaOffset_ - directorySize));
        for (ISO8211Field& field : fields_)
            field.position_ = field.position_ - fieldAreaOffset_ + directorySize;
        fieldAreaOffset_ = directorySize;
    }
    std::size_t at = 0;
    for (const ISO8211Field& field : fields_) {
        const std::string& tag = field.descriptor()->tag();
        // A tag shorter than the tag size is padded with blanks on the left. The check above made
        // sure it isn't longer, so the count can't wrap.
        std::memset(buffer_.data() + at, ' ', tagSize - tag.size());
        std::memcpy(buffer_.data() + at + tagSize - tag.size(), tag.data(), tag.size());
        iso8211PutDigits(buffer_.data() + at + tagSize, 5, static_cast<std::int64_t>(field.size_));
        iso8211PutDigits(buffer_.data() + at + tagSize + 5, 5,
                         static_cast<std::int64_t>(field.position_ - fieldAreaOffset_));
        at += entrySize;
    }
    // All entries are written, so at is directorySize - 1, the last byte before the field area.
    buffer_[at] = kISO8211FieldTerminator;
    return true;
}

bool ISO8211Record::writeToFile()
{
    if (!file_ || !file_->isWriting())
        return false;
    // Must come before the leader is built, because it settles the buffer size, the field area
    // offset and the digit sizes that the leader states.
    if (!rebuildDirectory())
        return file_->writeFailed("record " + std::to_string(file_->recordCount_ + 1)
                                  + " does not fit 5-digit lengths and positions");
    unsigned char leader[kISO8211LeaderSize];
    std::memset(leader, ' ', sizeof leader);
    // Both numbers count the 24 leader bytes again, the reverse of what load() takes off. A
    // 29-byte directory with 100 bytes of fields gives a record length of 153 and a field area
    // start of 53.
    iso8211PutDigits(leader, 5, static_cast<std::int64_t>(buffer_.size() + kISO8211LeaderSize));
    // Every record is written with its own leader and directory, even one that was read as a
    // reused 'R' record.
    leader[6] = 'D';
    iso8211PutDigits(leader + 12, 5, static_cast<std::int64_t>(fieldAreaOffset_ + kISO8211LeaderSize));
    leader[20] = static_cast<unsigned char>('0' + sizeOfFieldLength_);
    leader[21] = static_cast<unsigned char>('0' + sizeOfFieldPosition_);
    leader[22] = '0';
    leader[23] = static_cast<unsigned char>('0' + sizeOfTag_);
    if (!file_->writeBytes(leader, sizeof leader) || !file_->writeBytes(buffer_.data(), buffer_.size()))
        return false;
    // Counted only once both parts are written, so a message about a failed record names the right
    // number.
    ++file_->recordCount_;
    return true;
}

} // namespace marlix

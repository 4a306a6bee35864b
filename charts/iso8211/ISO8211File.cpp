/*
 * Loads a whole ISO 8211 file into memory, turns its DDR into field descriptors and hands out the
 * records one by one, or writes the DDR of a new file and passes on the bytes that follow. The
 * mode (closed, reading or writing) decides which calls have an effect. Reading goes from open()
 * or openData() to nextRecord(). For writing, leader values and descriptors are set first,
 * createFile() writes the DDR from them, writeBytes() adds data, and close() commits the result.
 * Failures are left in the status and error text, which closing after a refused DDR does not
 * erase.
 */
#include "charts/iso8211/ISO8211File.h"

#include "platform/AtomicFile.h"
#include "charts/iso8211/ISO8211FieldDescriptor.h"
#include "charts/iso8211/ISO8211Record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace marlix {

namespace {

// Limits the memory that a file with many irregular records can take up in messages.
constexpr std::size_t kMaxWarnings = 100;



} // namespace

ISO8211File::ISO8211File() = default;

// A file still being written is dropped, not committed: the caller has to call close() to make it
// appear.
ISO8211File::~ISO8211File()
{
    if (mode_ == Mode::writing)
        discard();
    else
        close();
}

ISO8211FieldDescriptor* ISO8211File::descriptorAt(int index) const
{
    if (index < 0 || index >= descriptorCount())
        return nullptr;
    return descriptors_[static_cast<std::size_t>(index)];
}

// Two passes, so that an exact match anywhere in the list wins over an earlier tag that differs
// only in case.
ISO8211FieldDescriptor* ISO8211File::descriptorForTag(std::string_view tag) const
{
    for (ISO8211FieldDescriptor* descriptor : descriptors_) {
        if (descriptor->tag() == tag)
            return descriptor;
    }
    for (ISO8211FieldDescriptor* descriptor : descriptors_) {
        if (iso8211EqualsIgnoringCase(descriptor->tag(), tag))
            return descriptor;
    }
    return nullptr;
}

// Returns the leader fields to default values. openData() calls this before parsing, so a file
// refused early does not show values of the one before. close() does not call it: values set with
// setLeaderValues() remain for createFile().
void ISO8211File::resetLeader()
{
    recordLength_ = 0;
    interchangeLevel_ = '3';
    leaderIdentifier_ = 'L';
    inlineCodeExtension_ = 'E';
    version_ = '1';
    applicationIndicator_ = ' ';
    fieldControlLength_ = 9;
    fieldAreaStart_ = 0;
    extendedCharacterSet_ = " ! ";
    sizeOfFieldLength_ = 3;
    sizeOfFieldPosition_ = 4;
    sizeOfTag_ = 4;
}

// ---- reading ----

bool ISO8211File::open(const std::string& path)
{
    close();
    status_ = ISO8211Status::notOpen;
    errorText_.clear();
    warnings_.clear();
    name_ = path;

    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        status_ = ISO8211Status::ioError;
        errorText_ = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    std::vector<unsigned char> bytes;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    // ftell() reports failure as -1, which the size test below catches before the value is cast to
    // unsigned.
    long size = ok ? std::ftell(file) : -1;
    ok = ok && size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok && static_cast<unsigned long>(size) > kISO8211MaxFileSize) {
        std::fclose(file);
        status_ = ISO8211Status::damaged;
        errorText_ = path + ": file of " + std::to_string(size) + " bytes is too large for an ISO 8211 file";
        return false;
    }
    if (ok) {
        bytes.resize(static_cast<std::size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size() && !std::ferror(file);
    }
    // Saved before fclose(), which may change errno.
    const int error = errno;
    std::fclose(file);
    if (!ok) {
        status_ = ISO8211Status::ioError;
        errorText_ = path + ": cannot read: " + std::strerror(error);
        return false;
    }
    // An empty file also gets here and is refused by openData() with its own message.
    return openData(std::move(bytes), path);
}

// Takes over the bytes and parses the DDR at their start. The leader is checked first, then the
// directory is walked entry by entry, each entry giving one descriptor.
bool ISO8211File::openData(std::vector<unsigned char> bytes, std::string name)
{
    close();
    status_ = ISO8211Status::notOpen;
    errorText_.clear();
    warnings_.clear();
    resetLeader();
    name_ = std::move(name);
    buffer_ = std::move(bytes);
    position_ = 0;
    recordCount_ = 0;
    mode_ = Mode::reading;

    // close() drops the buffer and the descriptors built so far. It leaves the status and text
    // alone here, because it sets them only in writing mode.
    auto refuse = [&](const std::string& reason) {
        status_ = ISO8211Status::damaged;
        errorText_ = name_ + ": DDR: " + reason;
        close();
        return false;
    };

    if (buffer_.size() < kISO8211LeaderSize)
        return refuse(buffer_.empty() ? "empty file" : "file shorter than a leader");
    const unsigned char* leader = buffer_.data();
    for (std::size_t i = 0; i < kISO8211LeaderSize; ++i) {
        if (!iso8211IsPrintable(leader[i]))
            return refuse("not an ISO 8211 file (leader byte " + std::to_string(i) + " is not printable)");
    }
    if ((leader[5] != '1' && leader[5] != '2' && leader[5] != '3') || leader[6] != 'L'
        || (leader[8] != ' ' && leader[8] != '1'))
        return refuse("not an ISO 8211 file (interchange level, leader identifier or version)");

    // Must be in place before readFromDDR() runs, which asks this file for the field control
    // length.
    recordLength_ = iso8211Decimal(leader, 5);
    interchangeLevel_ = static_cast<char>(leader[5]);
    leaderIdentifier_ = static_cast<char>(leader[6]);
    inlineCodeExtension_ = static_cast<char>(leader[7]);
    version_ = static_cast<char>(leader[8]);
    applicationIndicator_ = static_cast<char>(leader[9]);
    fieldControlLength_ = iso8211Decimal(leader + 10, 2);
    fieldAreaStart_ = iso8211Decimal(leader + 12, 5);
    extendedCharacterSet_.assign(reinterpret_cast<const char*>(leader + 17), 3);
    sizeOfFieldLength_ = iso8211Decimal(leader + 20, 1);
    sizeOfFieldPosition_ = iso8211Decimal(leader + 21, 1);
    sizeOfTag_ = iso8211Decimal(leader + 23, 1);

    // The three directory widths have to be at least 1, so that the loop below moves forward with
    // each entry and each part has digits to read.
    if (recordLength_ < static_cast<int>(kISO8211LeaderSize) || fieldControlLength_ <= 0
        || fieldAreaStart_ < static_cast<int>(kISO8211LeaderSize) || sizeOfFieldLength_ <= 0
        || sizeOfFieldPosition_ <= 0 || sizeOfTag_ <= 0)
        return refuse("impossible leader values");
    if (fieldAreaStart_ > recordLength_)
        return refuse("field area starts after the end of the record");
    // After this test the whole DDR lies inside the buffer, so the checks below only need to
    // compare against its size.
    if (static_cast<std::size_t>(recordLength_) > buffer_.size())
        return refuse("file ends inside the DDR (" + std::to_string(buffer_.size()) + " of "
                      + std::to_string(recordLength_) + " bytes)");

    const ISO8211Bytes ddr(buffer_.data(), static_cast<std::size_t>(recordLength_));
    const std::size_t tagSize = static_cast<std::size_t>(sizeOfTag_);
    const std::size_t lengthSize = static_cast<std::size_t>(sizeOfFieldLength_);
    const std::size_t positionSize = static_cast<std::size_t>(sizeOfFieldPosition_);
    const std::size_t entrySize = tagSize + lengthSize + positionSize;
    // An entry is tag, length and position. With widths 4, 3 and 4, "0001" "015" "0030" describes
    // 15 bytes that begin 30 bytes into the field area; if that area starts at 50, they are bytes
    // 80 to 94 of the record. The loop ends at the directory's FT or at the end of the record.
    for (std::size_t entry = kISO8211LeaderSize;
         entry < ddr.size() && ddr[entry] != kISO8211FieldTerminator; entry += entrySize) {
        if (entry + entrySize > ddr.size())
            return refuse("directory runs past the end of the record");
        const ISO8211Bytes tag = ddr.subspan(entry, tagSize);
        const int length = iso8211Decimal(ddr.data() + entry + tagSize, lengthSize);
        const int position = iso8211Decimal(ddr.data() + entry + tagSize + lengthSize, positionSize);
        const std::int64_t start = static_cast<std::int64_t>(fieldAreaStart_) + position;
        if (length < 0 || position < 0 || start + length > static_cast<std::int64_t>(ddr.size()))
            return refuse("field " + iso8211Printable(tag) + " lies outside the record");
        auto descriptor = std::make_unique<ISO8211FieldDescriptor>();
        const std::string tagText(reinterpret_cast<const char*>(tag.data()), tag.size());
        // Format controls that cannot be applied give only a warning, and the descriptor stays
        // listed with what it could read.
        if (!descriptor->readFromDDR(this, tagText, ddr.subspan(static_cast<std::size_t>(start),
                                                                static_cast<std::size_t>(length))))
            warn(0, "field " + iso8211Printable(tag) + ": format controls \"" + descriptor->formatControls()
                        + "\" could not be applied");
        // The plain list gives the order and serves lookups, and it can also hold descriptors of
        // the caller; the second list owns those made here. Moving the unique_ptr does not change
        // the address stored in the first.
        descriptors_.push_back(descriptor.get());
        ownedDescriptors_.push_back(std::move(descriptor));
    }

    firstRecordOffset_ = ddr.size();
    position_ = firstRecordOffset_;
    status_ = ISO8211Status::ok;
    return true;
}

// The same record object is loaded again on each call, so a pointer from an earlier call refers to
// the newest record, and close() destroys it. After the end of the file or damage the status is no
// longer ok, and the result is null until a file is opened again.
ISO8211Record* ISO8211File::nextRecord()
{
    if (mode_ != Mode::reading || status_ != ISO8211Status::ok)
        return nullptr;
    if (!record_)
        record_ = std::make_unique<ISO8211Record>(this);
    if (!record_->load())
        return nullptr;
    // Counted after loading, which is why damaged() and warn() add 1: while the fifth record is
    // loading the count is still 4.
    ++recordCount_;
    return record_.get();
}

// Returns false so that a caller can report the damage and fail in one statement. The new status
// also stops nextRecord().
bool ISO8211File::damaged(std::size_t offset, const std::string& reason)
{
    status_ = ISO8211Status::damaged;
    errorText_ = name_ + ": record " + std::to_string(recordCount_ + 1) + " at byte " + std::to_string(offset)
        + ": " + reason;
    return false;
}

// Records a problem without stopping the reading. Offset 0 stands for the DDR, since data records
// start after it. Once the limit is reached, further warnings are dropped.
void ISO8211File::warn(std::size_t offset, const std::string& reason)
{
    if (warnings_.size() >= kMaxWarnings)
        return;
    if (offset == 0)
        warnings_.push_back(name_ + ": DDR: " + reason);
    else
        warnings_.push_back(name_ + ": record " + std::to_string(recordCount_ + 1) + " at byte "
                            + std::to_string(offset) + ": " + reason);
}

// Ends the reading through the status without setting an error text, so a normal end can be told
// from damage.
bool ISO8211File::endOfFile()
{
    status_ = ISO8211Status::endOfFile;
    return false;
}

// True as well when `offset` is at or past the end of the buffer, as nothing is left to object to.
bool ISO8211File::onlyPaddingFrom(std::size_t offset) const
{
    for (std::size_t i = offset; i < buffer_.size(); ++i) {
        const unsigned char c = buffer_[i];
        if (c != 0 && c != ' ' && c != '\r' && c != '\n' && c != 0x1A)
            return false;
    }
    return true;
}

// Ends either mode and returns false only when a written file was not committed. It empties the
// descriptor list, but frees only the descriptors this file owns. On a closed file it returns
// true.
bool ISO8211File::close()
{
    bool ok = true;
    if (mode_ == Mode::writing) {
        // A record that could not be written would be missing from the file: nothing appears.
        ok = writer_ && !writeSpoiled_ && writer_->commit();
        // After an earlier failed write the message from writeFailed() stays. A commit error is
        // copied before the writer is destroyed.
        if (!ok && writer_ && !writeSpoiled_) {
            status_ = ISO8211Status::ioError;
            errorText_ = name_ + ": " + writer_->error();
        }
        writer_.reset();
    }
    // The record goes before the descriptors and the buffer of the file it was created for.
    record_.reset();
    descriptors_.clear();
    ownedDescriptors_.clear();
    buffer_.clear();
    // clear() alone would keep the memory of the whole file allocated.
    buffer_.shrink_to_fit();
    position_ = 0;
    mode_ = Mode::closed;
    return ok;
}

// Drops a file being written without committing it; when reading, it acts as a plain close().
void ISO8211File::discard()
{
    if (writer_)
        writer_->discard();
    writer_.reset();
    // The mode has to change first, so that close() skips its commit branch and only cleans up.
    if (mode_ == Mode::writing)
        mode_ = Mode::closed;
    close();
}

// ---- writing ----

bool ISO8211File::setLeaderValues(char interchangeLevel, char leaderIdentifier, char inlineCodeExtension,
                                  char version, char applicationIndicator,
                                  std::string_view extendedCharacterSet, int sizeOfFieldLength,
                                  int sizeOfFieldPosition, int sizeOfTag)
{
    // Everything is checked before anything is assigned, so a refused call leaves the earlier
    // values complete.
    auto printable = [](char c) { return iso8211IsPrintable(static_cast<unsigned char>(c)); };
    if (!printable(interchangeLevel) || !printable(leaderIdentifier) || !printable(inlineCodeExtension)
        || !printable(version) || !printable(applicationIndicator) || extendedCharacterSet.size() != 3)
        return false;
    for (char c : extendedCharacterSet) {
        if (!printable(c))
            return false;
    }
    for (int size : {sizeOfFieldLength, sizeOfFieldPosition, sizeOfTag}) {
        // createFile() stores each size as a single digit, so 9 is the largest that fits and 0
        // would leave a directory part without digits.
        if (size < 1 || size > 9)
            return false;
    }
    interchangeLevel_ = interchangeLevel;
    leaderIdentifier_ = leaderIdentifier;
    inlineCodeExtension_ = inlineCodeExtension;
    version_ = version;
    applicationIndicator_ = applicationIndicator;
    extendedCharacterSet_.assign(extendedCharacterSet);
    sizeOfFieldLength_ = sizeOfFieldLength;
    sizeOfFieldPosition_ = sizeOfFieldPosition;
    sizeOfTag_ = sizeOfTag;
    return true;
}

// Only the pointer is kept and null is ignored. Descriptors have to be added before createFile(),
// which writes the DDR from this list.
void ISO8211File::appendDescriptor(ISO8211FieldDescriptor* descriptor)
{
    if (descriptor)
        descriptors_.push_back(descriptor);
}

bool ISO8211File::writeFailed(const std::string& reason)
{
    // From here on close() will not commit, even if later writes succeed; the next createFile()
    // clears the mark.
    writeSpoiled_ = true;
    status_ = ISO8211Status::ioError;
    errorText_ = name_ + ": " + reason;
    return false;
}

// Outside writing mode it returns false without touching the status. A failure of the writer
// itself goes through writeFailed() and so prevents the commit.
bool ISO8211File::writeBytes(const unsigned char* bytes, std::size_t count)
{
    if (mode_ != Mode::writing || !writer_)
        return false;
    if (!writer_->write(bytes, count))
        return writeFailed(writer_->error());
    return true;
}

// Builds the complete DDR in memory and creates the file only when every part fits, so a refused
// DDR writes nothing to disk.
bool ISO8211File::createFile(const std::string& path)
{
    if (mode_ == Mode::reading) {
        // The descriptor list belongs to the file being read; start from a clean list.
        close();
    } else if (mode_ == Mode::writing) {
        // Starting over: the unfinished file goes, the caller's descriptors stay listed.
        const std::vector<ISO8211FieldDescriptor*> listed = descriptors_;
        // discard() ends in close(), which empties the descriptor list; the copy above brings it
        // back.
        discard();
        descriptors_ = listed;
    }
    name_ = path;
    status_ = ISO8211Status::notOpen;
    errorText_.clear();
    writeSpoiled_ = false;
    // Has to match the 9 control characters that ddrEntryBytes() writes, whatever a file read
    // earlier used.
    fieldControlLength_ = 9;

    auto refuse = [&](const std::string& reason) {
        status_ = ISO8211Status::damaged;
        errorText_ = name_ + ": DDR: " + reason;
        return false;
    };

    const std::size_t tagSize = static_cast<std::size_t>(sizeOfTag_);
    const std::size_t entrySize = tagSize + static_cast<std::size_t>(sizeOfFieldLength_ + sizeOfFieldPosition_);
    // Leader, one entry per descriptor and one byte for the directory's FT. With widths 4, 3 and
    // 4, two descriptors give 2 * 11 + 24 + 1 = 47.
    const std::size_t fieldAreaStart = descriptors_.size() * entrySize + kISO8211LeaderSize + 1;

    std::vector<unsigned char> directory;
    std::vector<unsigned char> fieldArea;
    for (const ISO8211FieldDescriptor* descriptor : descriptors_) {
        // The tag is copied with exactly this many bytes, so a shorter one would be read past its
        // end and a longer one cut off.
        if (descriptor->tag().size() != tagSize)
            return refuse("tag \"" + descriptor->tag() + "\" is not " + std::to_string(tagSize) + " characters");
        const std::vector<unsigned char> field = descriptor->ddrEntryBytes();
        const std::size_t at = directory.size();
        directory.resize(at + entrySize);
        std::memcpy(directory.data() + at, descriptor->tag().data(), tagSize);
        // The position is the size of the field area before this field is added: after a first
        // field of 60 bytes the second gets 60. A length width of 3 allows at most 999 bytes per
        // field.
        if (!iso8211PutDigits(directory.data() + at + tagSize, sizeOfFieldLength_,
                              static_cast<std::int64_t>(field.size()))
            || !iso8211PutDigits(directory.data() + at + tagSize + static_cast<std::size_t>(sizeOfFieldLength_),
                                 sizeOfFieldPosition_, static_cast<std::int64_t>(fieldArea.size())))
            return refuse("field " + descriptor->tag() + " is too long for the directory's digits");
        fieldArea.insert(fieldArea.end(), field.begin(), field.end());
    }
    directory.push_back(kISO8211FieldTerminator);

    const std::size_t recordLength = fieldAreaStart + fieldArea.size();
    unsigned char leader[kISO8211LeaderSize];
    // Both numbers have five digits in the leader, so a DDR of more than 99999 bytes is refused.
    if (!iso8211PutDigits(leader, 5, static_cast<std::int64_t>(recordLength))
        || !iso8211PutDigits(leader + 12, 5, static_cast<std::int64_t>(fieldAreaStart)))
        return refuse("DDR of " + std::to_string(recordLength) + " bytes does not fit the leader");
    // The leader array starts uninitialised, so each of its bytes has to be filled before it is
    // written.
    leader[5] = static_cast<unsigned char>(interchangeLevel_);
    leader[6] = static_cast<unsigned char>(leaderIdentifier_);
    leader[7] = static_cast<unsigned char>(inlineCodeExtension_);
    leader[8] = static_cast<unsigned char>(version_);
    leader[9] = static_cast<unsigned char>(applicationIndicator_);
    iso8211PutDigits(leader + 10, 2, fieldControlLength_);
    std::memcpy(leader + 17, extendedCharacterSet_.data(), 3);
    leader[20] = static_cast<unsigned char>('0' + sizeOfFieldLength_);
    leader[21] = static_cast<unsigned char>('0' + sizeOfFieldPosition_);
    leader[22] = '0';
    leader[23] = static_cast<unsigned char>('0' + sizeOfTag_);

    auto writer = std::make_unique<AtomicFile>();
    if (!writer->create(path))
        return writeFailed(writer->error());
    writer_ = std::move(writer);
    // writeBytes() refuses to work without a writer and writing mode, so both are set before the
    // DDR goes out.
    mode_ = Mode::writing;
    recordLength_ = static_cast<int>(recordLength);
    fieldAreaStart_ = static_cast<int>(fieldAreaStart);
    if (!writeBytes(leader, sizeof leader) || !writeBytes(directory.data(), directory.size())
        || !writeBytes(fieldArea.data(), fieldArea.size())) {
        // Leaves nothing half written and also empties the descriptor list; the status and message
        // from writeFailed() remain.
        discard();
        return false;
    }
    status_ = ISO8211Status::ok;
    return true;
}

} // namespace marlix

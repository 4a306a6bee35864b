#pragma once
// An ISO/IEC 8211 file, open for reading or for writing.
//
// Reading: open() reads the whole file into memory (at most kISO8211MaxFileSize bytes) and parses
// the data descriptive record (DDR) into field descriptors; nextRecord() then decodes the data
// records in file order into one current record. Decoding works in place on the file's buffer.
// Every directory entry, length and position is checked against the record and the file before
// it is used: a damaged file never makes a read leave its buffer, loop without end or allocate
// more than the file's size.
//
// Lifetimes: descriptors live until close() (or the next open); the current record, its fields
// and every view into them until the next nextRecord() or close(). One ISO8211File is used by one
// thread at a time; different files need no locking.
//
// Status: every read tells the clean end of the file (ISO8211Status::endOfFile) from damage
// (ISO8211Status::damaged, with a reason line in errorText() naming the file, the record and the
// byte offset). Records read before the damage stay valid results. Nothing is printed: the caller
// logs errorText() and warnings() as it sees fit.
//
// Writing: set the leader values, append descriptors (they stay the caller's and must outlive the
// file's close()), createFile() writes the DDR, ISO8211Record::writeToFile() appends records, and
// close() makes the file appear. The bytes go to a temporary file in the same folder that close()
// flushes to disk and renames over the path, so the path holds the old file or the whole new one,
// never a part. A file abandoned without close(), or one in which any write or record failed
// (close() then returns false), is removed.

#include "charts/iso8211/ISO8211Common.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace marlix {

class ISO8211FieldDescriptor;
class ISO8211Record;
class AtomicFile;

class ISO8211File {
public:
    ISO8211File();
    ~ISO8211File();
    ISO8211File(const ISO8211File&) = delete;
    ISO8211File& operator=(const ISO8211File&) = delete;

    // ---- reading ----
    // Opens a file for reading and reads its DDR. An open file is closed first. False (status
    // ioError or damaged, reason in errorText()) when the file cannot be read or its DDR is refused.
    bool open(const std::string& path);
    // The same over bytes already in memory (a file unpacked from an archive, a fuzz input).
    // `name` is used in messages only.
    bool openData(std::vector<unsigned char> bytes, std::string name = "(memory)");

    // The next data record, or null at the end of the file (status endOfFile) or on damage (status
    // damaged). Once null, it stays null. The record is the file's and is overwritten by the next
    // call.
    ISO8211Record* nextRecord();

    // The first descriptor whose tag equals `tag`, else the first that equals it ignoring case;
    // null when none.
    ISO8211FieldDescriptor* descriptorForTag(std::string_view tag) const;
    int descriptorCount() const { return static_cast<int>(descriptors_.size()); }
    ISO8211FieldDescriptor* descriptorAt(int index) const;

    // Ends reading, or ends writing by making the written file appear (see the top). Drops the
    // current record and the descriptor list. True unless a written file could not be completed
    // (then the path is left as it was). Closing twice is harmless. status() and errorText()
    // keep the last outcome.
    bool close();
    // Ends writing without making the file appear; the temporary file is removed.
    void discard();

    bool isOpen() const { return mode_ != Mode::closed; }
    bool isWriting() const { return mode_ == Mode::writing; }
    const std::string& name() const { return name_; }
    ISO8211Status status() const { return status_; }
    // The reason for the last damaged or ioError status, as one log line; empty otherwise.
    const std::string& errorText() const { return errorText_; }
    // Things tolerated while reading (a descriptor whose formats could not be applied, a record
    // extended to its FT, padding after the last record); at most the first 100.
    const std::vector<std::string>& warnings() const { return warnings_; }
    // Bytes of the whole file while it is open for reading.
    ISO8211Bytes fileBytes() const { return ISO8211Bytes(buffer_.data(), buffer_.size()); }

    // ---- DDR leader values ----
    int recordLength() const { return recordLength_; }
    char interchangeLevel() const { return interchangeLevel_; }
    char leaderIdentifier() const { return leaderIdentifier_; }
    char inlineCodeExtension() const { return inlineCodeExtension_; }
    char version() const { return version_; }
    char applicationIndicator() const { return applicationIndicator_; }
    int fieldControlLength() const { return fieldControlLength_; }
    int fieldAreaStart() const { return fieldAreaStart_; }
    const std::string& extendedCharacterSet() const { return extendedCharacterSet_; }
    int sizeOfFieldLength() const { return sizeOfFieldLength_; }
    int sizeOfFieldPosition() const { return sizeOfFieldPosition_; }
    int sizeOfTag() const { return sizeOfTag_; }
    // Offset of the first data record in the file (bytes).
    std::size_t firstRecordOffset() const { return firstRecordOffset_; }

    // ---- writing ----
    // The DDR leader for createFile. False when a character is not printable, the character set is
    // not 3 characters or a size is not 1 to 9 (nothing changes then).
    bool setLeaderValues(char interchangeLevel, char leaderIdentifier, char inlineCodeExtension,
                         char version, char applicationIndicator, std::string_view extendedCharacterSet,
                         int sizeOfFieldLength, int sizeOfFieldPosition, int sizeOfTag);
    // Lists a descriptor for the DDR; it stays the caller's.
    void appendDescriptor(ISO8211FieldDescriptor* descriptor);
    // Starts writing `path` (see the top) and writes the DDR: a directory entry per descriptor
    // (tag, length in sizeOfFieldLength digits, position in sizeOfFieldPosition digits), FT, then
    // the descriptors' DDR fields. False (status ioError or damaged) when the temporary file cannot
    // be created or written, or when a tag does not have sizeOfTag characters or a length or
    // position does not fit its digits.
    bool createFile(const std::string& path);

private:
    friend class ISO8211Record;
    enum class Mode { closed, reading, writing };

    // Reading helpers for ISO8211Record::load.
    bool damaged(std::size_t offset, const std::string& reason);
    void warn(std::size_t offset, const std::string& reason);
    bool endOfFile();
    // True when the bytes from `offset` to the end are padding (NUL, blank, CR, LF, ^Z).
    bool onlyPaddingFrom(std::size_t offset) const;
    bool writeBytes(const unsigned char* bytes, std::size_t count);
    bool writeFailed(const std::string& reason);
    void resetLeader();

    Mode mode_ = Mode::closed;
    std::string name_;
    std::vector<unsigned char> buffer_;
    std::size_t position_ = 0;
    std::size_t firstRecordOffset_ = 0;
    // Records read, or written, since the file was opened: messages name the next one.
    int recordCount_ = 0;

    int recordLength_ = 0;
    char interchangeLevel_ = '3';
    char leaderIdentifier_ = 'L';
    char inlineCodeExtension_ = 'E';
    char version_ = '1';
    char applicationIndicator_ = ' ';
    int fieldControlLength_ = 9;
    int fieldAreaStart_ = 0;
    std::string extendedCharacterSet_ = " ! ";
    int sizeOfFieldLength_ = 3;
    int sizeOfFieldPosition_ = 4;
    int sizeOfTag_ = 4;

    std::vector<ISO8211FieldDescriptor*> descriptors_;
    std::vector<std::unique_ptr<ISO8211FieldDescriptor>> ownedDescriptors_;
    std::unique_ptr<ISO8211Record> record_;
    std::unique_ptr<AtomicFile> writer_;
    bool writeSpoiled_ = false;

    ISO8211Status status_ = ISO8211Status::notOpen;
    std::string errorText_;
    std::vector<std::string> warnings_;
};

} // namespace marlix

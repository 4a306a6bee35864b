#pragma once
// A file written whole or not at all: the bytes go to a new temporary file beside the target,
// commit() flushes it to disk and renames it over the target (and flushes the folder), so a
// reader of the target sees the old file or the whole new one. Every write is checked; after a
// failed write commit() refuses and the temporary file is removed. Destroying an uncommitted
// AtomicFile removes its temporary file. POSIX; no Qt (used by marlix_pure writers).

#include <cstddef>
#include <string>

namespace marlix {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file for `path` (mode 0666 less the umask). False, with a reason in
    // error(), when it cannot be created.
    bool create(const std::string& path);
    // Appends bytes; false (and the file is spoiled) when not all of them could be written.
    bool write(const void* bytes, std::size_t count);
    // Flushes, closes and renames over the target. False when anything failed since create();
    // the target is then untouched.
    bool commit();
    // Removes the temporary file; the target is untouched.
    void discard();

    bool isActive() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }
    const std::string& temporaryPath() const { return temporaryPath_; }

private:
    bool fail(const std::string& what, int errorNumber);

    int fd_ = -1;
    bool failed_ = false;
    std::string path_;
    std::string temporaryPath_;
    std::string error_;
};

} // namespace marlix

#pragma once
// A file written whole or not at all: the bytes go to a new temporary file beside the target,
// commit() flushes it to disk and renames it over the target (and flushes the folder), so a
// reader of the target sees the old file or the whole new one. Every write, the flush, the close
// and the rename are checked; after a failed write commit() refuses and the temporary file is
// removed. Destroying an uncommitted AtomicFile removes its temporary file. A symbolic link is
// written through: the temporary file goes beside the file the link names and replaces that one,
// taking its mode (and, where allowed, owner and group). POSIX; no Qt (used by
// marlix_pure writers; platform/WholeFile is the Qt side).
//
// Qt's QSaveFile is not used for saves: Qt 6.4 keeps the bytes of a small write in its buffer,
// and when the flush at commit fails (a full disk) it still renames the empty temporary file
// over the target and answers true.

#include <cstddef>
#include <optional>
#include <string>

namespace marlix {

class AtomicFile {
public:
    // The steps of a save, in order.
    enum class Step { create, write, flush, close, rename };

    // A failure made on purpose (tests): every file whose target path contains `pathPart` (every
    // file when empty) fails at `step` with `error` (an errno value) until the fault is taken
    // away. At `write`, the bytes before `atByte` are written for real first, as a disk that
    // fills in the middle of a file leaves them.
    struct Fault {
        Step step = Step::write;
        std::size_t atByte = 0;
        int error = 0;
        std::string pathPart;
    };
    // Installs the fault for the whole process (nullopt takes it away). Safe from any thread.
    static void setFault(std::optional<Fault> fault);
    // How many saves the fault has made fail since it was installed.
    static int faultsMade();

    // Whether `name` (a file's name, no folder) is the name this writer gives a temporary file:
    // "<target's name>.tmp-<process id>-<hex>-<number>". The target's name and the writer's
    // process id go to `target` and `pid` when given.
    static bool isTemporaryName(const std::string& name, std::string* target = nullptr, long* pid = nullptr);

    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file for `path` (the mode of the file it replaces; a new file 0666
    // less the umask). False, with a reason in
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
    // The reason of the first failure: the step, the file and the system's text.
    const std::string& error() const { return error_; }
    // The errno of the first failure; 0 while nothing failed.
    int errorNumber() const { return errorNumber_; }
    const std::string& temporaryPath() const { return temporaryPath_; }

private:
    bool fail(const std::string& what, int errorNumber);
    // The error the installed fault makes at `step` for this file; 0 for none.
    int faultAt(Step step) const;
    void keepOwnerAndMode();

    int fd_ = -1;
    bool failed_ = false;
    int errorNumber_ = 0;
    std::size_t written_ = 0;
    std::string path_;
    std::string target_;  // path_ with its links followed: the file replaced
    std::string temporaryPath_;
    std::string error_;
};

} // namespace marlix

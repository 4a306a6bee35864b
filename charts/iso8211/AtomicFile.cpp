/*
 * Collects bytes in a temporary file that takes the target's place only in commit(). The calls run
 * create(), write() as often as needed, then commit() or discard(). An open fd_ and a non-empty
 * temporaryPath_ mark what discard() still has to clean up, and failed_ blocks further writes
 * until the next create().
 */
#include "charts/iso8211/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace marlix {

namespace {

// Gives "a" for "a/b", "/" for "/b" and "." for a bare name.
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

AtomicFile::~AtomicFile()
{
    discard();
}

bool AtomicFile::fail(const std::string& what, int errorNumber)
{
    failed_ = true;
    error_ = what + " " + (temporaryPath_.empty() ? path_ : temporaryPath_) + ": " + std::strerror(errorNumber);
    return false;
}

bool AtomicFile::create(const std::string& path)
{
    discard();
    path_ = path;
    failed_ = false;
    error_.clear();
    static std::atomic<unsigned> counter{0};
    const auto seed = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".tmp-%d-%lx-%u", static_cast<int>(getpid()), seed & 0xffffff,
                      counter.fetch_add(1));
        temporaryPath_ = path + suffix;
        // O_EXCL refuses a name that already exists; the loop then tries again with the next
        // counter value.
        fd_ = ::open(temporaryPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            return true;
        if (errno != EEXIST) {
            const int error = errno;
            // Cleared before fail() so that the message names the target and a later discard()
            // does not unlink a file this object never created.
            temporaryPath_.clear();
            return fail("cannot create a temporary file for", error);
        }
    }
    temporaryPath_.clear();
    return fail("cannot create a temporary file for", EEXIST);
}

bool AtomicFile::write(const void* bytes, std::size_t count)
{
    if (fd_ < 0 || failed_)
        return false;
    const char* at = static_cast<const char*>(bytes);
    while (count > 0) {
        // One call may take only part of the bytes, so the loop goes on from where it stopped.
        const ssize_t written = ::write(fd_, at, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail("cannot write", errno);
        }
        if (written == 0)
            return fail("cannot write", EIO);
        at += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AtomicFile::commit()
{
    if (fd_ < 0)
        return false;
    if (failed_) {
        discard();
        return false;
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    if (::fsync(fd_) != 0) {
        fail("cannot flush", errno);
        discard();
        return false;
    }
    const int fd = fd_;
    // Forgotten before close() so that the same descriptor number is not closed twice.
    fd_ = -1;
    if (::close(fd) != 0) {
        fail("cannot close", errno);
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
        return false;
    }
    if (::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        fail("cannot rename over " + path_ + ":", errno);
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
        return false;
    }
    temporaryPath_.clear();
    // Make the rename itself durable.
    const int folder = ::open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The target is already replaced at this point, so a failure to open or flush the folder does
    // not change the result.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void AtomicFile::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}

} // namespace marlix

#include "platform/AtomicFile.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <climits>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace marlix {

namespace {

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Where a save of `path` lands: a symbolic link is followed to the file it names (a settings file
// kept as a link into a dotfiles folder stays a link, and its target gets the bytes), also when
// that file does not exist yet. A loop of links ends at the last name reached.
std::string throughLinks(const std::string& path)
{
    std::string at = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return at;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(at.c_str(), target, sizeof target - 1);
        if (length <= 0)
            return at;
        const std::string next(target, static_cast<std::size_t>(length));
        at = next.front() == '/' ? next : folderOf(at) + "/" + next;
    }
    return at;
}

std::mutex faultMutex;
std::optional<AtomicFile::Fault> installedFault;
std::atomic<bool> faultInstalled{false};
std::atomic<int> faultCount{0};

} // namespace

void AtomicFile::setFault(std::optional<Fault> fault)
{
    std::lock_guard lock(faultMutex);
    installedFault = std::move(fault);
    faultInstalled.store(installedFault.has_value());
    faultCount.store(0);
}

int AtomicFile::faultsMade() { return faultCount.load(); }

int AtomicFile::faultAt(Step step) const
{
    if (!faultInstalled.load(std::memory_order_relaxed))
        return 0;
    std::lock_guard lock(faultMutex);
    if (!installedFault || installedFault->step != step)
        return 0;
    if (!installedFault->pathPart.empty() && path_.find(installedFault->pathPart) == std::string::npos)
        return 0;
    return installedFault->error;
}

bool AtomicFile::isTemporaryName(const std::string& name, std::string* target, long* pid)
{
    // From the end: "-<number>", "-<hex>", "-<process id>", ".tmp", and a name before it.
    const auto field = [&](std::size_t end, bool hex, std::size_t& begin) {
        begin = end;
        while (begin > 0 && (hex ? std::isxdigit(static_cast<unsigned char>(name[begin - 1]))
                                 : std::isdigit(static_cast<unsigned char>(name[begin - 1]))))
            --begin;
        return begin < end && begin > 0 && name[begin - 1] == '-';
    };
    std::size_t counter = 0, seed = 0, process = 0;
    if (!field(name.size(), false, counter) || !field(counter - 1, true, seed) || !field(seed - 1, false, process))
        return false;
    static constexpr std::string_view marker = ".tmp-";
    if (process < marker.size() + 1 || name.compare(process - marker.size(), marker.size(), marker) != 0)
        return false;
    const std::string digits = name.substr(process, seed - 1 - process);
    if (digits.size() > 9)
        return false;
    if (target)
        *target = name.substr(0, process - marker.size());
    if (pid)
        *pid = std::stol(digits);
    return true;
}

AtomicFile::~AtomicFile()
{
    discard();
}

bool AtomicFile::fail(const std::string& what, int errorNumber)
{
    if (!failed_) {
        errorNumber_ = errorNumber;
        error_ = what + " " + (temporaryPath_.empty() ? path_ : temporaryPath_) + ": " + std::strerror(errorNumber);
    }
    failed_ = true;
    return false;
}

bool AtomicFile::create(const std::string& path)
{
    discard();
    path_ = path;
    target_ = throughLinks(path);
    failed_ = false;
    errorNumber_ = 0;
    written_ = 0;
    error_.clear();
    if (const int error = faultAt(Step::create)) {
        ++faultCount;
        return fail("cannot create a temporary file for", error);
    }
    static std::atomic<unsigned> counter{0};
    const auto seed = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".tmp-%d-%lx-%u", static_cast<int>(getpid()), seed & 0xffffff,
                      counter.fetch_add(1));
        temporaryPath_ = target_ + suffix;
        fd_ = ::open(temporaryPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            keepOwnerAndMode();
            return true;
        }
        if (errno != EEXIST) {
            const int error = errno;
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
    // A disk that fills on purpose: what fits before the fault's byte is written for real.
    int faultError = 0;
    if (const int error = faultAt(Step::write)) {
        std::size_t atByte = 0;
        {
            std::lock_guard lock(faultMutex);
            atByte = installedFault ? installedFault->atByte : 0;
        }
        if (written_ + count > atByte) {
            faultError = error;
            count = atByte > written_ ? atByte - written_ : 0;
        }
    }
    while (count > 0) {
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
        written_ += static_cast<std::size_t>(written);
    }
    if (faultError) {
        ++faultCount;
        return fail("cannot write", faultError);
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
    if (const int error = faultAt(Step::flush); error || ::fsync(fd_) != 0) {
        if (error)
            ++faultCount;
        fail("cannot flush", error ? error : errno);
        discard();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    const int closeFault = faultAt(Step::close);
    if (::close(fd) != 0 || closeFault) {
        if (closeFault)
            ++faultCount;
        fail("cannot close", closeFault ? closeFault : errno);
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
        return false;
    }
    const int renameFault = faultAt(Step::rename);
    if (renameFault || ::rename(temporaryPath_.c_str(), target_.c_str()) != 0) {
        if (renameFault)
            ++faultCount;
        fail("cannot rename over " + path_ + ":", renameFault ? renameFault : errno);
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
        return false;
    }
    temporaryPath_.clear();
    // Make the rename itself durable.
    const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void AtomicFile::keepOwnerAndMode()
{
    // The new file takes the place of the old one: it keeps who may read it (a private 0600 file
    // stays private) and, where the system lets us, its group and owner. A new file keeps the
    // mode the umask gave it.
    struct stat old {};
    if (::stat(target_.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
        return;
    // The owner and group first: changing them may clear the set-id bits the mode then restores.
    // Refused for another user's file unless we may; the group alone is allowed when we are in it.
    struct stat made {};
    if (::fstat(fd_, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid)
        && ::fchown(fd_, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    (void)::fchmod(fd_, old.st_mode & 07777);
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

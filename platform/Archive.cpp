#include "platform/Archive.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace marlix {

namespace {

bool setError(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The entry's path components, or an empty list with `why` set when the name is unsafe.
// Both separators count: archives made on Windows use "\".
QStringList safeComponents(const QString& name, QString& why)
{
    if (name.isEmpty()) {
        why = QStringLiteral("an entry has no name");
        return {};
    }
    if (name.startsWith(u'/') || name.startsWith(u'\\') || (name.size() >= 2 && name[1] == u':')) {
        why = QStringLiteral("absolute entry name \"%1\"").arg(name);
        return {};
    }
    if (name.contains(QChar(0))) {
        why = QStringLiteral("entry name with a NUL character");
        return {};
    }
    // A line feed or an escape in a file name breaks every list that shows it, and the
    // terminal that prints it.
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f)) {
            QString shown = name;
            for (QChar& s : shown)
                if (s.unicode() < 0x20 || (s.unicode() >= 0x7f && s.unicode() <= 0x9f))
                    s = u'?';
            why = QStringLiteral("entry name \"%1\" has a control character").arg(shown);
            return {};
        }
    }
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    QStringList parts;
    for (const QString& part : name.split(separators, Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            why = QStringLiteral("entry name \"%1\" leaves the target folder (\"..\")").arg(name);
            return {};
        }
        if (part != QLatin1String("."))
            parts << part;
    }
    if (parts.isEmpty())
        why = QStringLiteral("entry name \"%1\" names no file").arg(name);
    return parts;
}

// Unix file type bits from the external attributes, when the archive came from Unix.
bool isLinkEntry(zip_t* zip, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0)
        return false;
    if (system != ZIP_OPSYS_UNIX)
        return false;
    const mode_t mode = mode_t(attributes >> 16);
    return S_ISLNK(mode);
}

bool isSpecialEntry(zip_t* zip, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX)
        return false;
    // Writers that store only the permission bits (Python's ZipFile.writestr gives 0600) leave
    // the file type out: such an entry is a plain file.
    const mode_t type = mode_t(attributes >> 16) & S_IFMT;
    return type != 0 && type != S_IFREG && type != S_IFDIR;
}

// Removes a folder tree we made (never following links).
void removeTree(const QString& path)
{
    if (!path.isEmpty())
        QDir(path).removeRecursively();
}

class Unpacker {
public:
    Unpacker(const QString& zipPath, const ArchiveLimits& limits) : zipPath_(zipPath), limits_(limits) {}
    ~Unpacker()
    {
        if (zip_)
            zip_discard(zip_);
    }

    bool open()
    {
        int code = 0;
        zip_ = zip_open(QFile::encodeName(zipPath_).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
        if (!zip_) {
            zip_error_t err;
            zip_error_init_with_code(&err, code);
            error = QStringLiteral("not a readable ZIP archive (%1)").arg(QString::fromUtf8(zip_error_strerror(&err)));
            zip_error_fini(&err);
            return false;
        }
        return true;
    }

    // Checks every entry before anything is written.
    bool check(const QString& destDir)
    {
        const zip_int64_t count = zip_get_num_entries(zip_, 0);
        if (count < 0)
            return fail(QStringLiteral("cannot list the archive"));
        if (quint64(count) > limits_.maxEntries)
            return fail(QStringLiteral("the archive has %1 entries, more than the limit of %2")
                            .arg(count)
                            .arg(limits_.maxEntries));
        quint64 total = 0;
        for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(zip_, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
                return fail(QStringLiteral("entry %1 is unreadable").arg(i));
            const QString name = QString::fromUtf8(st.name);
            QString why;
            const QStringList parts = safeComponents(name, why);
            if (parts.isEmpty())
                return fail(why);
            if (isLinkEntry(zip_, i))
                return fail(QStringLiteral("entry \"%1\" is a symbolic link").arg(name));
            if (isSpecialEntry(zip_, i))
                return fail(QStringLiteral("entry \"%1\" is not a plain file or folder").arg(name));
            if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
                return fail(QStringLiteral("entry \"%1\" is encrypted").arg(name));
            total += st.size;
            if (total > limits_.maxTotalBytes)
                return fail(QStringLiteral("the archive unpacks to more than the limit of %1 bytes")
                                .arg(limits_.maxTotalBytes));
            const bool isDir = name.endsWith(u'/') || name.endsWith(u'\\');
            // Nothing that exists in the target is replaced; a folder may be shared.
            const QFileInfo target(destDir + QLatin1Char('/') + parts.join(QLatin1Char('/')));
            if (target.exists() || target.isSymLink()) {
                if (!(isDir && target.isDir() && !target.isSymLink()))
                    return fail(QStringLiteral("\"%1\" already exists in %2").arg(parts.join(u'/'), destDir));
            }
            // Intermediate folders in the target must be folders, not links out of it.
            QString prefix = destDir;
            for (qsizetype p = 0; p + 1 < parts.size(); ++p) {
                prefix += QLatin1Char('/') + parts[p];
                const QFileInfo dir(prefix);
                if (dir.isSymLink() || (dir.exists() && !dir.isDir()))
                    return fail(QStringLiteral("\"%1\" in %2 is not a folder").arg(parts.mid(0, p + 1).join(u'/'), destDir));
            }
            entries_.push_back({i, parts, isDir, st.size});
        }
        return true;
    }

    // Writes every entry below `staging` (a fresh private folder).
    bool extract(const QString& staging)
    {
        std::vector<char> buffer(1 << 16);
        for (const Entry& e : entries_) {
            const QString path = staging + QLatin1Char('/') + e.parts.join(QLatin1Char('/'));
            if (e.isDir) {
                if (!QDir().mkpath(path))
                    return fail(QStringLiteral("cannot create the folder \"%1\"").arg(e.parts.join(u'/')));
                continue;
            }
            const QString parent = QFileInfo(path).path();
            if (!QDir().mkpath(parent))
                return fail(QStringLiteral("cannot create the folder for \"%1\"").arg(e.parts.join(u'/')));
            // O_EXCL: an entry named twice (or a file where a folder was) is refused, not merged.
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                  0644);
            if (fd < 0)
                return fail(QStringLiteral("cannot create \"%1\": %2").arg(e.parts.join(u'/'), errnoText()));
            const bool ok = copyEntry(e, fd, buffer);
            if (::close(fd) != 0 && ok)
                return fail(QStringLiteral("cannot write \"%1\": %2").arg(e.parts.join(u'/'), errnoText()));
            if (!ok)
                return false;
        }
        return true;
    }

    QString error;

private:
    struct Entry {
        zip_uint64_t index;
        QStringList parts;
        bool isDir;
        zip_uint64_t size;
    };

    bool copyEntry(const Entry& e, int fd, std::vector<char>& buffer)
    {
        const QString name = e.parts.join(u'/');
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(zip_, e.index, 0), &zip_fclose);
        if (!file)
            return fail(QStringLiteral("cannot read \"%1\": %2").arg(name, QString::fromUtf8(zip_strerror(zip_))));
        zip_uint64_t written = 0;
        // Read to the end: libzip checks the CRC only once the whole entry has been read.
        while (true) {
            const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
            if (n < 0)
                return fail(QStringLiteral("damaged entry \"%1\": %2")
                                .arg(name, QString::fromUtf8(zip_file_strerror(file.get()))));
            if (n == 0)
                break;
            written += zip_uint64_t(n);
            // The size in the directory was checked against the limit; the data must keep to it.
            if (written > e.size)
                return fail(QStringLiteral("entry \"%1\" is larger than the archive says").arg(name));
            const char* p = buffer.data();
            zip_int64_t left = n;
            while (left > 0) {
                const ssize_t w = ::write(fd, p, size_t(left));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    return fail(QStringLiteral("cannot write \"%1\": %2").arg(name, errnoText()));
                p += w;
                left -= w;
            }
        }
        if (written != e.size)
            return fail(QStringLiteral("entry \"%1\" is shorter than the archive says").arg(name));
        return true;
    }

    bool fail(const QString& why)
    {
        if (error.isEmpty())
            error = why;
        return false;
    }

    QString zipPath_;
    ArchiveLimits limits_;
    zip_t* zip_ = nullptr;
    std::vector<Entry> entries_;
};

using Moves = std::vector<std::pair<QByteArray, QByteArray>>;  // (from, to), in order made

// rename() that never replaces an existing file.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without RENAME_NOREPLACE: check, then rename.
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.constData(), to.constData());
}

// Moves the items of `from` into the existing folder `to`; a folder both have is merged, a
// file never replaces anything. Every move made is recorded so it can be undone.
bool moveInto(const QString& from, const QString& to, Moves& moves, QString& why)
{
    const QStringList items =
        QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& item : items) {
        const QString src = from + QLatin1Char('/') + item;
        const QString dst = to + QLatin1Char('/') + item;
        const QFileInfo srcInfo(src), dstInfo(dst);
        if (srcInfo.isDir() && dstInfo.isDir() && !dstInfo.isSymLink()) {
            if (!moveInto(src, dst, moves, why))
                return false;
            continue;
        }
        const QByteArray a = QFile::encodeName(src), b = QFile::encodeName(dst);
        if (renameNoReplace(a, b) != 0) {
            why = QStringLiteral("cannot move \"%1\" into place: %2").arg(dst, errnoText());
            return false;
        }
        moves.emplace_back(a, b);
    }
    return true;
}

void undo(const Moves& moves)
{
    for (auto it = moves.rbegin(); it != moves.rend(); ++it)
        if (::rename(it->second.constData(), it->first.constData()) != 0)
            qCWarning(lcPlatform) << "cannot take back" << it->second << ":" << errnoText();
}

} // namespace

bool Archive::unpack(const QString& zipPath, const QString& destDir, QString* error)
{
    return unpack(zipPath, destDir, ArchiveLimits{}, error);
}

bool Archive::unpack(const QString& zipPath, const QString& destDir, const ArchiveLimits& limits, QString* error)
{
    const QString dest = QDir::cleanPath(QFileInfo(destDir).absoluteFilePath());
    const QFileInfo destInfo(dest);
    if (destInfo.exists() && !destInfo.isDir())
        return setError(error, QStringLiteral("%1 exists and is not a folder").arg(dest));

    Unpacker unpacker(zipPath, limits);
    if (!unpacker.open() || !unpacker.check(dest))
        return setError(error, QStringLiteral("%1: %2").arg(zipPath, unpacker.error));

    // Stage next to the target (same file system, so the final moves are renames).
    const QString parent = destInfo.absolutePath();
    if (!QDir().mkpath(parent))
        return setError(error, QStringLiteral("cannot create the folder %1").arg(parent));
    QByteArray templ = QFile::encodeName(parent + QStringLiteral("/.") + destInfo.fileName() + QStringLiteral(".unpack-XXXXXX"));
    if (!::mkdtemp(templ.data()))
        return setError(error, QStringLiteral("cannot create a staging folder in %1: %2").arg(parent, errnoText()));
    const QString staging = QFile::decodeName(templ);

    if (!unpacker.extract(staging)) {
        removeTree(staging);
        return setError(error, QStringLiteral("%1: %2").arg(zipPath, unpacker.error));
    }

    QString why;
    if (!destInfo.exists()) {
        // The whole folder appears at once (mkdtemp made it 0700).
        ::chmod(templ.constData(), 0755);
        if (::rename(templ.constData(), QFile::encodeName(dest).constData()) != 0) {
            why = QStringLiteral("cannot move the unpacked files to %1: %2").arg(dest, errnoText());
            removeTree(staging);
            return setError(error, why);
        }
        return true;
    }
    Moves moves;
    const bool ok = moveInto(staging, dest, moves, why);
    if (!ok)
        undo(moves);
    removeTree(staging);
    if (!ok)
        return setError(error, QStringLiteral("%1: %2").arg(zipPath, why));
    return true;
}

bool Archive::readEntry(const QString& zipPath, const QString& entryName, quint64 maxBytes, QByteArray* out,
                        QString* error)
{
    int code = 0;
    // Without ZIP_CHECKCONS: archives with harmless header mismatches (a DOS date of zero)
    // are common among KMZ writers; the entry's data is still checked through its CRC.
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip(
        zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &code), &zip_discard);
    if (!zip) {
        zip_error_t err;
        zip_error_init_with_code(&err, code);
        const QString why = QString::fromUtf8(zip_error_strerror(&err));
        zip_error_fini(&err);
        return setError(error, QStringLiteral("%1: not a readable ZIP archive (%2)").arg(zipPath, why));
    }
    const QByteArray name = entryName.toUtf8();
    const zip_int64_t index = zip_name_locate(zip.get(), name.constData(), 0);
    if (index < 0)
        return setError(error, QStringLiteral("%1: no entry \"%2\"").arg(zipPath, entryName));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip.get(), zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return setError(error, QStringLiteral("%1: cannot read the size of \"%2\"").arg(zipPath, entryName));
    if (st.size > maxBytes)
        return setError(error, QStringLiteral("%1: \"%2\" has %3 bytes, more than the limit of %4")
                                   .arg(zipPath, entryName)
                                   .arg(quint64(st.size))
                                   .arg(maxBytes));
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(zip.get(), zip_uint64_t(index), 0),
                                                            &zip_fclose);
    if (!file)
        return setError(error, QStringLiteral("%1: cannot read \"%2\": %3")
                                   .arg(zipPath, entryName, QString::fromUtf8(zip_strerror(zip.get()))));
    QByteArray data;
    data.reserve(qsizetype(st.size));
    char buffer[65536];
    // Read to the end: libzip checks the CRC only once the whole entry has been read.
    while (true) {
        const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        if (n < 0)
            return setError(error, QStringLiteral("%1: damaged entry \"%2\": %3")
                                       .arg(zipPath, entryName, QString::fromUtf8(zip_file_strerror(file.get()))));
        if (n == 0)
            break;
        // The size in the directory was checked against the limit; the data must keep to it.
        if (quint64(data.size()) + quint64(n) > st.size)
            return setError(error, QStringLiteral("%1: \"%2\" is larger than the archive says").arg(zipPath, entryName));
        data.append(buffer, qsizetype(n));
    }
    if (out)
        *out = std::move(data);
    return true;
}

} // namespace marlix

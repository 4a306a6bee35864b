/*
 * Builds small ZIP files in a temporary folder, unpacks them with Archive::unpack and checks the
 * resulting tree, file contents and error text. One test covers good archives, one covers archives
 * that must be refused for their names, file types, sizes or clashes, and one covers damaged
 * bytes. The failure tests also list folders after the call, so a file or staging folder left
 * behind is noticed. The helpers that use ASSERT macros must return void, because a failed ASSERT
 * leaves the function it stands in.
 */
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <zip.h>

#include <vector>

namespace archive_test {

using namespace marlix;

namespace {

// One member to be written by makeZip. The name is raw bytes, so a case can spell out backslashes,
// control characters and UTF-8 sequences exactly as they should stand in the archive.
struct Entry {
    QByteArray name;
    QByteArray data;
    bool dir = false;
    mode_t unixMode = 0;  // non-zero: stored as Unix external attributes
};

// Writes a ZIP with libzip; stored (uncompressed) entries, so tests can patch their bytes.
void makeZip(const QString& path, const std::vector<Entry>& entries)
{
    int code = 0;
    // ZIP_TRUNCATE drops what an existing file of that name held, so the archive has just the
    // entries given here.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr) << code;
    for (const Entry& e : entries) {
        zip_int64_t index;
        if (e.dir) {
            index = zip_dir_add(z, e.name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // The last argument 0 leaves the buffer with the caller. libzip reads it only when
            // zip_close writes the archive, so the entries must stay alive and unchanged until
            // then.
            zip_source_t* src = zip_source_buffer(z, e.data.constData(), zip_uint64_t(e.data.size()), 0);
            ASSERT_NE(src, nullptr);
            index = zip_file_add(z, e.name.constData(), src, ZIP_FL_ENC_UTF_8);
            // A successful zip_file_add takes over the source; after a failed one it still belongs
            // to the caller and has to be freed here.
            if (index < 0)
                zip_source_free(src);
        }
        ASSERT_GE(index, 0) << e.name.constData() << ": " << zip_strerror(z);
        ASSERT_EQ(zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0), 0);
        // The upper 16 bits of the attributes carry the Unix mode, type bits included. S_IFLNK |
        // 0777 is 0xA1FF and is stored as 0xA1FF0000, which is how a plain data entry becomes a
        // symbolic link.
        if (e.unixMode) {
            ASSERT_EQ(zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                       zip_uint32_t(e.unixMode) << 16),
                      0);
        }
    }
    // The file is written only here, so an error in reading the sources or writing the archive
    // also shows up here.
    ASSERT_EQ(zip_close(z), 0);
}

// An unreadable file gives the same empty array as an empty one. The callers compare with
// non-empty contents, so a missing file fails their checks too.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

// Every path below `root`, relative, sorted (hidden ones included: staging folders are hidden).
QStringList tree(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    // The iterator promises no order, and the listings are compared as whole lists.
    out.sort();
    return out;
}

} // namespace

TEST(Archive, UnpacksIntoANewOrAnExistingFolder)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath("set.zip");
    // GB, dot and win have no directory entries of their own, so unpacking has to create them from
    // the file paths.
    makeZip(zip, {{"ENC_ROOT/", {}, true},
                  {"ENC_ROOT/CATALOG.031", "catalog"},
                  {"ENC_ROOT/GB/GB5X01.000", QByteArray(100000, 'x')},
                  {"README", "hello"},
                  {"./dot/file", "dot"},
                  {"perms-only", "no file type bits", false, 0600},  // as Python's ZipFile.writestr stores it
                  {"win\\style.txt", "backslash"}});

    QString error;
    const QString fresh = dir.filePath("out/fresh");  // parent missing too
    ASSERT_TRUE(Archive::unpack(zip, fresh, &error)) << error.toStdString();
    // The leading "./" is dropped and the backslash counts as a folder separator: "win\style.txt"
    // arrives as "win/style.txt".
    EXPECT_EQ(tree(fresh), (QStringList{"ENC_ROOT", "ENC_ROOT/CATALOG.031", "ENC_ROOT/GB", "ENC_ROOT/GB/GB5X01.000",
                                        "README", "dot", "dot/file", "perms-only", "win", "win/style.txt"}));
    EXPECT_EQ(readAll(fresh + "/ENC_ROOT/GB/GB5X01.000"), QByteArray(100000, 'x'));
    EXPECT_EQ(readAll(fresh + "/win/style.txt"), "backslash");
    // Checks the rights of the new top folder itself. A staging folder with owner-only rights,
    // renamed into place, would fail here.
    EXPECT_EQ(QFileInfo(fresh).permissions() & QFile::ReadOther, QFile::ReadOther);
    EXPECT_EQ(tree(dir.filePath("out")).filter(".unpack").size(), 0);

    // Into a folder that has other things, sharing the folder ENC_ROOT: merged, nothing replaced.
    const QString existing = dir.filePath("existing");
    // The archive has ENC_ROOT as an entry of its own, so a folder that already exists must be
    // accepted, unlike a file that already exists.
    ASSERT_TRUE(QDir().mkpath(existing + "/ENC_ROOT/US"));
    writeAll(existing + "/ENC_ROOT/US/US1.000", "mine");
    ASSERT_TRUE(Archive::unpack(zip, existing, &error)) << error.toStdString();
    EXPECT_EQ(readAll(existing + "/ENC_ROOT/US/US1.000"), "mine");
    EXPECT_EQ(readAll(existing + "/ENC_ROOT/CATALOG.031"), "catalog");
    EXPECT_EQ(tree(dir.path()).filter(".unpack").size(), 0);
}

TEST(Archive, RefusesUnsafeOrOversizedArchivesAndLeavesNothing)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        // Where a harmless "ok" entry comes first, the case also shows that entries ahead of the
        // bad one are not kept.
        std::vector<Entry> entries;
        const char* reason;
        // Total bytes, then number of entries; {} keeps the type's own defaults. Two entries of
        // 600 bytes make 1200, over 1000 but within 10 entries, while three one-byte entries break
        // only the limit of 2.
        ArchiveLimits limits;
    } cases[] = {
        {"absolute", {{"ok", "1"}, {"/etc/evil", "x"}}, "absolute", {}},
        {"absolute backslash", {{"\\evil", "x"}}, "absolute", {}},
        {"drive letter", {{"C:\\evil", "x"}}, "absolute", {}},
        {"dotdot", {{"ok", "1"}, {"../evil", "x"}}, "\"..\"", {}},
        {"dotdot inside", {{"a/../../evil", "x"}}, "\"..\"", {}},
        {"dotdot backslash", {{"a\\..\\..\\evil", "x"}}, "\"..\"", {}},
        {"line feed", {{"ok", "1"}, {"RNC_ROOT/B/ev\nil.kap", "x"}}, "\"RNC_ROOT/B/ev?il.kap\" has a control character", {}},
        {"delete", {{"a\x7f.kap", "x"}}, "control character", {}},
        {"c1 control", {{"a\xc2\x9b.kap", "x"}}, "control character", {}},
        {"symlink", {{"ok", "1"}, {"link", "/etc/passwd", false, S_IFLNK | 0777}}, "symbolic link", {}},
        {"fifo", {{"pipe", "", false, S_IFIFO | 0644}}, "not a plain file", {}},
        {"total size", {{"a", QByteArray(600, 'a')}, {"b", QByteArray(600, 'b')}}, "limit of 1000 bytes", {1000, 10}},
        {"entry count", {{"a", "1"}, {"b", "2"}, {"c", "3"}}, "more than the limit of 2", {1000, 2}},
        {"existing target", {{"ok", "1"}, {"taken", "new"}}, "already exists", {}},
        {"file over a folder", {{"folder", "new"}}, "already exists", {}},
        {"through a file", {{"taken/inner", "new"}}, "is not a folder", {}},
    };
    for (const auto& c : cases) {
        // The case name becomes part of two file names, so it must be unique and free of slashes.
        const QString zip = dir.filePath(QString("%1.zip").arg(c.name));
        makeZip(zip, c.entries);
        const QString dest = dir.filePath(QString("dest-%1").arg(c.name));
        // Every destination holds a folder "folder" and a file "taken", which the last three cases
        // collide with.
        ASSERT_TRUE(QDir().mkpath(dest + "/folder"));
        writeAll(dest + "/taken", "old");
        // Taken after the ZIP and the destination are made, so both belong to the expected
        // listing.
        const QStringList before = tree(dir.path());
        QString error;
        EXPECT_FALSE(Archive::unpack(zip, dest, c.limits, &error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.name << ": " << error.toStdString();
        EXPECT_EQ(tree(dir.path()), before) << c.name;
        // The listing compares only paths, so an overwritten file needs this check of its
        // contents.
        EXPECT_EQ(readAll(dest + "/taken"), "old") << c.name;
    }
    // From a destination folder, both "../evil" and "a/../../evil" would land at this path.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("evil")));
}

TEST(Archive, DamagedArchivesAndBadCrcFailWhole)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath("crc.zip");
    const QByteArray payload = "FIRST-ENTRY-PAYLOAD-0123456789";
    makeZip(zip, {{"a/first.txt", payload}, {"a/second.txt", "SECOND-ENTRY-PAYLOAD-abcdefghij"}});
    const QByteArray good = readAll(zip);

    // A stored entry with one byte changed: only the CRC can tell.
    QByteArray patched = good;
    // The search text is in capitals and so cannot match the stored name "a/second.txt"; it finds
    // the payload.
    const qsizetype at = patched.indexOf("SECOND-ENTRY");
    ASSERT_GT(at, 0);
    // Turns SECOND into SECXND. The length stays the same, so the offsets and sizes recorded in
    // the archive still hold.
    patched[at + 3] = 'X';
    writeAll(zip, patched);
    QString error;
    const QString fresh = dir.filePath("fresh");
    EXPECT_FALSE(Archive::unpack(zip, fresh, &error));
    EXPECT_TRUE(error.contains("second.txt") && error.contains("CRC")) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(fresh));  // the first, good entry is not left behind
    const QString existing = dir.filePath("existing");
    ASSERT_TRUE(QDir().mkpath(existing));
    // A destination that was there before the call stays, but the good first entry must not appear
    // in it.
    EXPECT_FALSE(Archive::unpack(zip, existing, &error));
    EXPECT_TRUE(tree(existing).isEmpty());

    const struct {
        const char* name;
        QByteArray data;
    } damaged[] = {
        {"truncated", good.left(good.size() - 30)},
        {"not a zip", "just some text"},
        {"empty", QByteArray()},
    };
    for (const auto& d : damaged) {
        // Reuses the path of crc.zip, so the listing at the end expects no further archive.
        writeAll(zip, d.data);
        EXPECT_FALSE(Archive::unpack(zip, fresh, &error)) << d.name;
        EXPECT_TRUE(error.contains("not a readable ZIP")) << d.name << ": " << error.toStdString();
    }
    EXPECT_FALSE(Archive::unpack(dir.filePath("missing.zip"), fresh, &error));
    // The folder "fresh" is absent after all the failed calls, including the one with a missing
    // archive.
    EXPECT_EQ(tree(dir.path()), (QStringList{"crc.zip", "existing"}));
}

} // namespace archive_test

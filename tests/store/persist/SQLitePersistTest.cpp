// The store interface and the SQLite store, checked against the sqlite3 shell on the same file.

#include "platform/Paths.h"
#include "platform/Process.h"
#include "store/Printers.h"
#include "store/persist/SQLitePersist.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <csignal>
#include <functional>
#include <memory>
#include <unistd.h>
#include <cmath>
#include <limits>

namespace sqlite_persist_test {

using namespace marlix;

namespace {

// The sqlite3 shell's answer to `sql` on `path`, or empty with the test skipped (failed on CI).
QString shell(const QString& path, const QString& sql)
{
    // The path and the SQL go as two separate arguments, so quotes and semicolons in the SQL need
    // no escaping for a command line.
    const ProcessResult result = Process::run("sqlite3", {path, sql}, {{}, 60000});
    if (!result.started)
        return QString();
    // Trimming takes off the shell's final newline, which is why the expected texts in the tests
    // end without one.
    return QString::fromUtf8(result.output).trimmed();
}

bool haveShell()
{
    return !Process::findExecutable("sqlite3").isEmpty();
}

// This has to be a macro: FAIL and GTEST_SKIP return from the function they stand in, so inside a
// helper they would leave only the helper and the test would go on. On CI a missing shell is a
// failure, so that the comparisons cannot drop out unnoticed; elsewhere the test is skipped.
#define REQUIRE_SHELL()                                                   \
    do {                                                                  \
        if (!haveShell()) {                                               \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))      \
                FAIL() << "the sqlite3 shell is missing";                 \
            GTEST_SKIP() << "the sqlite3 shell is missing";               \
        }                                                                 \
    } while (0)

// Stores opened by name alone keep their file here as name.sql. The crash test passes a folder of
// its own instead.
QString folder() { return SQLitePersist::defaultFolder(); }

// The three fixed fields are inserted last, so they win over equal keys in extra. A document
// without one of them, or with one of the wrong kind, has to be built by hand, as the refused
// inserts do.
QJsonObject doc(const QString& iden, const QString& type, int fork = 1, QJsonObject extra = {})
{
    extra.insert("iden", iden);
    extra.insert("type", type);
    extra.insert("fork", fork);
    return extra;
}

// Hashes the content only, so a file that was opened or rewritten with the same bytes counts as
// unchanged. A file that cannot be opened gives an empty array.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Sorted, so that the comparisons do not depend on the order in which the store returns its rows.
QStringList idens(const QList<QJsonObject>& documents)
{
    QStringList all;
    for (const QJsonObject& d : documents)
        all.append(d.value("iden").toString());
    all.sort();
    return all;
}

// Runs `action` with standard output captured; answers what was printed.
template <class F>
std::string printed(F&& action)
{
    ::testing::internal::CaptureStdout();
    // GoogleTest allows one capture of standard output at a time, so the action must not call
    // printed itself. An EXPECT failing inside the action also writes to standard output, and its
    // message then lands in the returned text.
    action();
    return ::testing::internal::GetCapturedStdout();
}

} // namespace

TEST(PersistStore, BaseStoreStoresNothing)
{
    Persist base("Base");
    EXPECT_EQ(base.name(), "Base");
    EXPECT_EQ(base.only("cell"), std::nullopt);
    // A type has one unique field; the second call replaces the first instead of adding to it.
    base.setOnly("noaaCharts", "SKU");
    base.setOnly("noaaCharts", "Number");
    EXPECT_EQ(base.only("noaaCharts"), "Number");
    EXPECT_TRUE(base.allDocuments().isEmpty());
    EXPECT_TRUE(base.documents("t").isEmpty());
    EXPECT_TRUE(base.documents("t", "k", std::nullopt).isEmpty());
    EXPECT_EQ(base.firstDocument("t", "k", "v"), std::nullopt);
    EXPECT_TRUE(base.forkDocuments().isEmpty());
    EXPECT_TRUE(base.forkServerMemories().isEmpty());
    EXPECT_EQ(base.document("i"), std::nullopt);
    EXPECT_EQ(base.document("t", "o"), std::nullopt);
    base.writeMemory("fork", "3");
    EXPECT_EQ(base.readMemory("fork"), std::nullopt);
    int runs = 0;
    // The body still runs, exactly once, but the answer is false although the body said true,
    // because the base store has nothing to commit to.
    EXPECT_FALSE(base.transaction([&] {
        ++runs;
        return true;
    }));
    EXPECT_EQ(runs, 1);

    struct Case {
        std::optional<QString> fork;
        qint64 generation;
    };
    // The generation is the stored number plus one: "41" gives 42. None, an empty text, letters
    // and a number beyond 32 bits all give 1. The largest 32-bit value gives 2147483648, which is
    // why the result needs 64 bits.
    for (const Case& c : {Case{std::nullopt, 1}, Case{"0", 1}, Case{"41", 42}, Case{"-3", -2}, Case{"", 1}, Case{"abc", 1},
                          Case{"2147483647", 2147483648LL}, Case{"99999999999", 1}})
        EXPECT_EQ(Persist::generation(c.fork), c.generation) << c.fork.value_or("none").toStdString();
}

TEST(PersistStore, SchemaMatchesTheShell)
{
    REQUIRE_SHELL();
    // Removing the folder makes the store create both folder and file, so the schema read below is
    // the one it writes itself.
    QDir(folder()).removeRecursively();
    const QString path = folder() + "/Fresh.sql";
    // The store lives only inside the lambda. It is closed before the shell reads the file and
    // before the hash is taken.
    std::string out = printed([&] { SQLitePersist store("Fresh"); });
    EXPECT_EQ(out, "opening [Fresh.sql]\n");
    ASSERT_TRUE(QFile::exists(path));
    // SQLite keeps the text of each CREATE statement, so this comparison pins the wording and
    // spacing as well as the columns and their order.
    EXPECT_EQ(shell(path, ".schema"),
              "CREATE TABLE Document (Iden TEXT PRIMARY KEY, Type TEXT, Only TEXT, JSON TEXT, Fork INTEGER);\n"
              "CREATE INDEX DocumentType ON Document (Type);\n"
              "CREATE INDEX DocumentFork ON Document (Fork);\n"
              "CREATE INDEX DocumentOnly ON Document (Type, Only);\n"
              "CREATE TABLE Memory (Name TEXT, Value TEXT, Server INTEGER, Vers INTEGER, Fork INTEGER, Gone INTEGER, PRIMARY "
              "KEY (Name));");
    // With the delete journal the main file alone holds all committed data once no transaction is
    // open; the hash comparisons in these tests rely on that.
    EXPECT_EQ(shell(path, "PRAGMA journal_mode"), "delete");
    const QByteArray before = fileHash(path);
    { SQLitePersist again("Fresh"); }
    EXPECT_EQ(fileHash(path), before);  // opening an existing file changes nothing
}

TEST(PersistStore, DocumentsAndMemories)
{
    REQUIRE_SHELL();
    SQLitePersist store("Rows");
    // The file may still hold rows from an earlier run, so the test starts by emptying it.
    store.wipe();
    const QString path = store.path();
    // Has to come before the inserts: the value of the unique field is written to the Only column
    // as each document is stored.
    store.setOnly("noaaCharts", "SKU");
    EXPECT_TRUE(store.transaction([&] {
        store.insertDocument("A", doc("A", "noaaCharts", 1, {{"SKU", "O'Brien"}, {"name", "a"}}));
        // The SKU is a number here. It is stored in Only as the text 1234 and found again below
        // under that text.
        store.insertDocument("B", doc("B", "noaaCharts", 2, {{"SKU", 1234}, {"name", 5}}));
        store.insertDocument("C", doc("C", "noaaCharts", 1));  // no unique field
        store.insertDocument("D", doc("D", "cell", 1, {{"SKU", "x"}, {"name", "a"}}));  // no unique field for "cell"
        // The type contains a quote and a complete SQL statement. It must be stored and searched
        // as plain text; if it were pasted into the SQL, the table would be gone before the checks
        // below.
        store.insertDocument("E", doc("E", "cell'; DROP TABLE Document; --", 1));
        return true;
    }));
    // The same iden again replaces the row.
    EXPECT_TRUE(store.transaction([&] { return store.insertDocument("D", doc("D", "cell", 1, {{"name", "d2"}})); }));

    // ifnull is needed because joining NULL to a text in SQL gives NULL for the whole row.
    EXPECT_EQ(shell(path, "SELECT Iden || ':' || ifnull(Only, 'NULL') || ':' || Fork FROM Document ORDER BY Iden"),
              "A:O'Brien:1\nB:1234:2\nC:NULL:1\nD:NULL:1\nE:NULL:1");
    EXPECT_EQ(shell(path, "SELECT count(*) FROM Document WHERE json_valid(JSON)"), "5");
    EXPECT_EQ(shell(path, "SELECT json_extract(JSON, '$.name') FROM Document WHERE Iden='D'"), "d2");

    EXPECT_EQ(idens(store.allDocuments()), QStringList({"A", "B", "C", "D", "E"}));
    EXPECT_EQ(idens(store.documents("noaaCharts")), QStringList({"A", "B", "C"}));
    EXPECT_EQ(idens(store.documents("cell'; DROP TABLE Document; --")), QStringList({"E"}));
    EXPECT_EQ(store.document("noaaCharts", "O'Brien")->value("iden"), "A");
    EXPECT_EQ(store.document("noaaCharts", "1234")->value("iden"), "B");
    EXPECT_EQ(store.document("cell", "x"), std::nullopt);
    EXPECT_EQ(store.document("D")->value("name"), "d2");
    EXPECT_EQ(store.document("Z"), std::nullopt);
    // Searching for none finds the documents with no text under the key: C has no name at all, and
    // B has the number 5.
    EXPECT_EQ(idens(store.documents("noaaCharts", "name", std::nullopt)), QStringList({"B", "C"}));
    EXPECT_EQ(idens(store.documents("noaaCharts", "name", QString("a"))), QStringList({"A"}));
    // The comparison respects case, so "A" does not find the name "a".
    EXPECT_EQ(idens(store.documents("noaaCharts", "name", QString("A"))), QStringList());
    EXPECT_EQ(store.firstDocument("noaaCharts", "name", "a")->value("iden"), "A");
    EXPECT_EQ(store.firstDocument("noaaCharts", "name", "5"), std::nullopt);  // a number is not text
    // No "fork" memory exists yet, so the generation is 1 and B, stored with fork 2, is left out.
    EXPECT_EQ(idens(store.forkDocuments()), QStringList({"A", "C", "D", "E"}));

    // Memories: generation 1 until "fork" says otherwise.
    EXPECT_EQ(store.readMemory("never"), std::nullopt);
    store.writeMemory("empty", "");
    EXPECT_EQ(store.readMemory("empty"), "");
    store.writeMemory("sailor.iden", "S");
    // Writing the same name again replaces the row: the value becomes S2 and Server turns from 0
    // to 1, which is why only this memory appears among the server memories.
    store.writeServerMemory("sailor.iden", "S2");
    EXPECT_EQ(shell(path, "SELECT Name || ':' || Value || ':' || Server || ':' || ifnull(Vers, 'NULL') || ':' || Fork || ':' || "
                          "Gone FROM Memory ORDER BY Name"),
              "empty::0:NULL:1:0\nsailor.iden:S2:1:NULL:1:0");
    EXPECT_EQ(store.forkServerMemories(), QList<QJsonObject>({QJsonObject{{"name", "sailor.iden"}, {"value", "S2"}, {"fork", 1}}}));
    // A fork memory of 1 makes the generation 2. Rows keep the number they were written with, so B
    // becomes the only current document and sailor.iden, written under 1, drops out.
    store.writeMemory("fork", "1");
    EXPECT_EQ(idens(store.forkDocuments()), QStringList({"B"}));
    EXPECT_TRUE(store.forkServerMemories().isEmpty());
    store.writeServerMemory("late", "v");
    // New memories are stamped with the generation in force when they are written, here 2.
    EXPECT_EQ(shell(path, "SELECT Fork FROM Memory WHERE Name='late'"), "2");
    store.deleteMemory("late");
    EXPECT_EQ(store.readMemory("late"), std::nullopt);

    // Deletes, a body that answers false, the wipes.
    EXPECT_TRUE(store.transaction([&] { return store.deleteDocument("C") && store.deleteDocument("missing"); }));
    EXPECT_EQ(store.document("C"), std::nullopt);
    const QByteArray before = fileHash(path);
    // Both the deletion and the insert succeed inside the body, but its false answer undoes them,
    // down to the same bytes in the file.
    EXPECT_FALSE(store.transaction([&] {
        store.deleteDocument("A");
        store.insertDocument("F", doc("F", "cell"));
        return false;
    }));
    EXPECT_EQ(fileHash(path), before);
    store.wipeDocuments();
    EXPECT_TRUE(store.allDocuments().isEmpty());
    // wipeDocuments leaves the memories alone; only wipe removes both, and it leaves the tables
    // and indexes in place.
    EXPECT_EQ(store.readMemory("sailor.iden"), "S2");
    store.wipe();
    EXPECT_EQ(store.readMemory("sailor.iden"), std::nullopt);
    EXPECT_EQ(shell(path, "SELECT type || ':' || count(*) FROM sqlite_master GROUP BY type ORDER BY type"),
              "index:5\ntable:2");  // three indexes and the two primary keys' own
}

TEST(PersistStore, RowsTheShellWrote)
{
    REQUIRE_SHELL();
    SQLitePersist store("Shell");
    store.wipe();
    const QString path = store.path();
    // These rows go past the store's own checks, to show how it reads what it would not write. An
    // INTEGER column turns a value into an integer only when nothing is lost, so 1.5 stays REAL.
    shell(path, "INSERT INTO Document VALUES ('bad', 'cell', NULL, '{not json', 1);"
                "INSERT INTO Document VALUES ('arr', 'cell', NULL, '[1,2]', 1);"
                "INSERT INTO Document VALUES ('ok', 'cell', 'it''s', '{\"iden\":\"ok\",\"type\":\"cell\"}', 1.5);"
                "INSERT INTO Memory VALUES ('real', 'v', 1.5, NULL, 1, 0);"
                "INSERT INTO Memory VALUES ('wide', 'w', 1, NULL, 4294967297, 0);");
    // Reading one document by iden stays silent on broken JSON, while the listing by type below
    // prints an error for the same row.
    EXPECT_EQ(printed([&] { EXPECT_EQ(store.document("bad"), std::nullopt); }), "");
    EXPECT_EQ(store.document("arr"), std::nullopt);
    EXPECT_EQ(store.document("cell", "it's")->value("iden"), "ok");
    QList<QJsonObject> all;
    const std::string out = printed([&] { all = store.documents("cell"); });
    EXPECT_NE(out.find("Error Attempting to Parse [{not json]"), std::string::npos) << out;
    ASSERT_EQ(all.size(), 3);
    // A row that is no JSON object still takes its place in the list, as an empty object: bad and
    // arr give the two empty ones, ok the third entry.
    EXPECT_EQ(std::count(all.begin(), all.end(), QJsonObject()), 2);
    EXPECT_TRUE(store.forkDocuments().size() == 2);  // Fork 1.5 is REAL: not generation 1

    const QList<QVariantMap> rows = store.queuedQuery("SELECT * FROM Memory ORDER BY Name");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[0].contains("Server"));  // REAL gives no key
    EXPECT_FALSE(rows[0].contains("Vers"));    // NULL neither
    EXPECT_EQ(rows[0].value("Name"), "real");
    // 4294967297 is 2 to the power of 32 plus 1, so the lower 32 bits leave 1.
    EXPECT_EQ(rows[1].value("Fork"), 1);  // a wider integer is cut to 32 bits
    const QList<QVariantMap> docs = store.queuedQuery("SELECT * FROM Document WHERE Iden='ok'");
    ASSERT_EQ(docs.size(), 1);
    EXPECT_FALSE(docs[0].contains("Fork"));

    // Two rows for one unique value answer nothing rather than either.
    shell(path, "INSERT INTO Document VALUES ('ok2', 'cell', 'it''s', '{\"iden\":\"ok2\"}', 1)");
    // The unique field is not enforced by the table, whose index on Type and Only allows
    // duplicates. Such a pair has to be noticed on reading.
    EXPECT_EQ(store.document("cell", "it's"), std::nullopt);
}

TEST(PersistStore, RefusedInsertsRollBackTheTransaction)
{
    SQLitePersist store("Refused");
    store.wipe();
    struct Case {
        const char* what;
        QJsonObject document;
        const char* message;
    };
    // Each document breaks one rule, and the message names that rule. The number checks reach into
    // nested arrays, and the fork must be a whole number of at most 32 bits: 2 to the power of 32
    // is refused for its size, 1.5 for its fraction.
    const Case cases[] = {
        {"no type", QJsonObject{{"iden", "X"}, {"fork", 1}}, "no \"type\" text"},
        {"type a number", QJsonObject{{"type", 3}, {"fork", 1}}, "no \"type\" text"},
        {"no fork", QJsonObject{{"type", "cell"}}, "no whole number under \"fork\""},
        {"fork a text", QJsonObject{{"type", "cell"}, {"fork", "1"}}, "no whole number"},
        {"fork a fraction", QJsonObject{{"type", "cell"}, {"fork", 1.5}}, "no whole number"},
        {"fork beyond 32 bits", QJsonObject{{"type", "cell"}, {"fork", qint64(1) << 32}}, "beyond 32 bits"},
        {"not finite", QJsonObject{{"type", "cell"}, {"fork", 1}, {"x", QJsonArray{std::nan("")}}}, "not finite"},
        {"infinite", QJsonObject{{"type", "cell"}, {"fork", 1}, {"x", std::numeric_limits<double>::infinity()}}, "not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool answered = true;
        bool committed = true;
        const std::string out = printed([&] {
            committed = store.transaction([&] {
                // A valid document goes in first, so that the check for an empty store proves a
                // rollback and not merely that the bad document was left out.
                store.insertDocument("good", doc("good", "cell"));
                answered = store.insertDocument("X", c.document);
                // The body hides the refusal by answering true, so the transaction has to remember
                // the failed insert itself and answer false.
                return true;  // the basket's body always answers true
            });
        });
        EXPECT_FALSE(answered);
        EXPECT_FALSE(committed);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_TRUE(store.allDocuments().isEmpty());  // all of it or none
    }
    // The smallest 32-bit integer is still accepted. It is written as a subtraction because
    // 2147483648 does not fit an int before the minus sign is applied.
    EXPECT_TRUE(store.transaction([&] { return store.insertDocument("good", doc("good", "cell", -2147483647 - 1)); }));
    EXPECT_EQ(store.allDocuments().size(), 1);
}

TEST(PersistStore, PrintedOutput)
{
    SQLitePersist store("Print");
    store.wipe();
    ASSERT_TRUE(store.transaction([&] {
        return store.insertDocument("A", doc("A", "cell")) && store.insertDocument("B", doc("B", "cell")) &&
               store.insertDocument("C", doc("C", "catalog", 1, {{"path", "a b"}}));
    }));
    const QString rule(75, '=');
    // The census lists the types in alphabetical order, each with its number of documents,
    // although the cells were inserted first.
    EXPECT_EQ(printed([&] { store.printCensus(); }),
              ("\nprinting census [Print]\n" + rule + "\n\tcatalog:1\n\tcell:2\n\n\n").toStdString());
    const std::string database = printed([&] { store.printDatabase(); });
    // rfind with position 0 can match only at the very start, so this checks the beginning of the
    // text without searching the rest. Fork comes first because a QJsonObject keeps its keys
    // sorted.
    EXPECT_EQ(database.rfind(("\nprinting database [Print]\n" + rule + "\n{\n    \"fork\": 1,\n").toStdString(), 0), 0u)
        << database;
    // Three documents give four rules: one under the heading and one after each document.
    EXPECT_EQ(QString::fromStdString(database).count(rule), 4);
    EXPECT_TRUE(QString::fromStdString(database).endsWith(rule + "\n\n\n"));
    // A single document is printed in another form than the whole database: key = value; with
    // quotes only around the text that contains a blank.
    EXPECT_EQ(printed([&] { store.printDocument("C"); }),
              (rule + "\n{\n    fork = 1;\n    iden = C;\n    path = \"a b\";\n    type = catalog;\n}\n").toStdString());
    EXPECT_EQ(printed([&] { store.printDocument("none"); }), (rule + "\nnil\n").toStdString());
}

TEST(PersistStore, BusyDatabase)
{
    int sleeps = 0;
    int releaseAt = 3;
    sqlite3* other = nullptr;
    // The callback stands in for the wait between two attempts. It only counts, so the test loses
    // no time, and at the chosen call it ends the other connection's transaction, as another
    // process might do during the wait.
    SQLitePersist store("Busy", [&] {
        ++sleeps;
        if (sleeps == releaseAt)
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    store.wipe();
    ASSERT_EQ(sqlite3_open_v2(store.path().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);

    // Released after a few retries: the transaction commits.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(store.transaction([&] { return store.insertDocument("A", doc("A", "cell")); }));
    // The first three attempts fail, each followed by a sleep. The lock is released during the
    // third sleep, and the fourth attempt succeeds.
    EXPECT_EQ(sleeps, 3);
    EXPECT_EQ(store.allDocuments().size(), 1);

    // Held throughout: 21 attempts (20 sleeps), no body, nothing written or printed.
    sleeps = 0;
    // The count of sleeps never equals -1, so the callback does not release the lock in this part.
    releaseAt = -1;
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    bool ran = false;
    const std::string out = printed([&] {
        EXPECT_FALSE(store.transaction([&] {
            ran = true;
            return store.insertDocument("B", doc("B", "cell"));
        }));
    });
    EXPECT_FALSE(ran);
    // There is no sleep after the last attempt, hence one fewer than the attempts.
    EXPECT_EQ(sleeps, SQLitePersist::kBusyAttempts - 1);
    EXPECT_EQ(out, "");
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    // The lock is gone now and the count is still 1: the failed transaction was not queued for
    // later.
    EXPECT_EQ(store.allDocuments().size(), 1);
    sqlite3_close_v2(other);
}

TEST(PersistStore, UnopenableFilesAndDamageWhileOpen)
{
    // A folder where the file belongs: no handle, said once with the path.
    QDir().mkpath(folder() + "/Blocked.sql");
    std::unique_ptr<SQLitePersist> blocked;
    const std::string out = printed([&] { blocked = std::make_unique<SQLitePersist>("Blocked"); });
    EXPECT_NE(out.find(("cannot open database [" + folder() + "/Blocked.sql]").toStdString()), std::string::npos) << out;
    EXPECT_FALSE(blocked->isOpen());
    // After the one message at opening, a store without a handle stays quiet: reads come back
    // empty, writes do nothing, and a transaction answers false even though its body would say
    // true.
    EXPECT_EQ(printed([&] {
                  EXPECT_TRUE(blocked->allDocuments().isEmpty());
                  EXPECT_EQ(blocked->readMemory("fork"), std::nullopt);
                  blocked->writeMemory("fork", "1");
                  EXPECT_FALSE(blocked->transaction([] { return true; }));
                  blocked->wipe();
              }),
              "");

    // A database damaged while the store has it open: empty answers and failed transactions,
    // no crash.
    SQLitePersist damaged("Damaged");
    damaged.wipe();
    ASSERT_TRUE(damaged.transaction([&] {
        bool ok = true;
        // 200 documents with 500 characters of padding each make at least 100,000 bytes, so the
        // middle of the file lies among stored rows and well away from the header.
        for (int i = 0; i < 200; ++i)
            ok = ok && damaged.insertDocument(QString::number(i), doc(QString::number(i), "cell", 1, {{"pad", QString(500, 'x')}}));
        return ok;
    }));
    {
        // A second handle writes into the file while the store keeps its own open, so the store is
        // not told that the pages changed.
        QFile file(damaged.path());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(file.size() / 2);
        file.write(QByteArray(8192, '\xA5'));
    }
    (void)printed([&] {
        (void)damaged.allDocuments();
        (void)damaged.documents("cell");
        (void)damaged.document("100");
        (void)damaged.transaction([&] { return damaged.insertDocument("new", doc("new", "cell")); });
    });
}

namespace {

// A fixed seed gives the same bytes in every run, so a failure can be repeated.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator random(seed);
    for (char& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

// ASSERT leaves only this function when it fails; the calling test goes on and is marked as
// failed.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A store of 200 documents whose middle pages are then overwritten.
void writeDamagedInside(const QString& name)
{
    {
        // The inner block closes the store before its file is overwritten, so the damage is first
        // met by the next opening. The test above differs in that its store stays open.
        SQLitePersist store(name);
        ASSERT_TRUE(store.transaction([&] {
            bool ok = true;
            for (int i = 0; i < 200; ++i)
                ok = ok && store.insertDocument(QString::number(i), doc(QString::number(i), "cell", 1, {{"pad", QString(500, 'x')}}));
            return ok;
        }));
    }
    // The header at the start of the file stays whole, so the file still looks like a database and
    // the damage shows only when its content is examined.
    QFile file(folder() + "/" + name + ".sql");
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(file.size() / 2);
    file.write(QByteArray(8192, '\xA5'));
}

// A database of another program under the store's name: its Document table has other columns.
void writeForeign(const QString& name)
{
    // The result is a sound SQLite file, so opening it succeeds; only its table layout shows that
    // it is not a store.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((folder() + "/" + name + ".sql").toUtf8().constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE Document (Id INTEGER PRIMARY KEY, Body BLOB); INSERT INTO Document (Body) VALUES (x'00ff')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close_v2(db);
}

// A new store takes a transaction and gives the document back.
void expectWorkingStore(SQLitePersist& store)
{
    // Leaves document A and the memory behind. The caller that opens the store a second time
    // relies on finding A again.
    EXPECT_TRUE(store.isOpen());
    EXPECT_TRUE(store.transaction([&] { return store.insertDocument("A", doc("A", "cell")); }));
    // Stops here if the document is missing, because the next line dereferences the answer.
    ASSERT_TRUE(store.document("A"));
    EXPECT_EQ(store.document("A")->value("type").toString(), "cell");
    store.writeMemory("sailor.iden", "A");
    EXPECT_EQ(store.readMemory("sailor.iden"), "A");
}

} // namespace

// A file that opens but cannot serve as the store would fail every transaction of every run:
// it is moved aside whole at open and a new store takes its place; the next open finds that
// store and sets nothing aside.
TEST(PersistStore, AFileThatCannotServeIsKeptAsideAndANewStoreTakesItsPlace)
{
    // The cases write their files directly, before any store has had the chance to make the
    // folder.
    QDir().mkpath(folder());
    struct Case {
        const char* name;
        std::function<void(const QString& name)> write;
        const char* reason;  // part of it
    };
    const Case cases[] = {
        {"Random", [](const QString& n) { writeFile(folder() + "/" + n + ".sql", randomBytes(8192, 54)); },
         "file is not a database"},
        {"Foreign", writeForeign, "its table Document has no column Iden"},
        {"DamagedInside", writeDamagedInside, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder() + "/" + c.name + ".sql";
        c.write(c.name);
        // Taken before the store opens the file. Comparing it later with the kept file proves that
        // the file was moved whole, not repaired or copied in part.
        const QByteArray before = fileHash(path);
        {
            std::unique_ptr<SQLitePersist> store;
            // The store is built on the heap so that its opening can be captured inside the lambda
            // while the store itself lives on after it.
            const std::string out = printed([&] { store = std::make_unique<SQLitePersist>(c.name); });
            ASSERT_TRUE(store->unreadable());
            // The reference points into the store, so it is good only until the end of this block.
            const SQLitePersist::Unreadable& kept = *store->unreadable();
            EXPECT_EQ(kept.path, path);
            EXPECT_EQ(kept.keptAs, path + ".unreadable");
            EXPECT_FALSE(kept.inMemory);
            EXPECT_FALSE(kept.reason.isEmpty());
            EXPECT_TRUE(kept.reason.contains(QLatin1String(c.reason))) << kept.reason.toStdString();
            EXPECT_NE(out.find(("kept as [" + path + ".unreadable], a new store is made").toStdString()), std::string::npos) << out;
            EXPECT_EQ(fileHash(kept.keptAs), before);
            expectWorkingStore(*store);
        }
        // The first store is closed by now. This opening must find the new file in order, report
        // nothing and keep no second file aside.
        SQLitePersist again(c.name);
        EXPECT_FALSE(again.unreadable());
        ASSERT_TRUE(again.document("A"));
        EXPECT_FALSE(QFile::exists(path + ".unreadable.1"));
    }
}

TEST(PersistStore, AnEarlierKeptFileIsNeverReplacedAndAStoreThatCannotMoveRunsInMemory)
{
    QDir().mkpath(folder());
    // A second damage of another kind goes beside the first.
    const QString path = folder() + "/Twice.sql";
    // Stands for a file kept by an earlier opening. Its name is taken, so the new damaged file
    // must go to the next number, .1, and the old one must keep its content.
    writeFile(path + ".unreadable", "the first damage");
    writeFile(path, randomBytes(4096, 57));
    {
        SQLitePersist store("Twice");
        ASSERT_TRUE(store.unreadable());
        EXPECT_EQ(store.unreadable()->keptAs, path + ".unreadable.1");
        EXPECT_EQ(fileHash(path + ".unreadable"), QCryptographicHash::hash("the first damage", QCryptographicHash::Sha256));
    }

    // No name left to keep it under (folders in the way): nothing is moved or written over,
    // and the run's transactions hold in memory.
    const QString stuck = folder() + "/Stuck.sql";
    writeFile(stuck, randomBytes(4096, 58));
    const QByteArray before = fileHash(stuck);
    // Occupies 100 names: the plain .unreadable for n = 0, then .unreadable.1 to .unreadable.99.
    for (int n = 0; n < 100; ++n)
        QDir().mkpath(stuck + ".unreadable" + (n ? QStringLiteral(".%1").arg(n) : QString()));
    SQLitePersist store("Stuck");
    ASSERT_TRUE(store.unreadable());
    EXPECT_TRUE(store.unreadable()->inMemory);
    EXPECT_TRUE(store.unreadable()->keptAs.isEmpty());
    expectWorkingStore(store);
    // The store has taken a transaction and a memory by now, and still not one byte of the file on
    // disk has changed.
    EXPECT_EQ(fileHash(stuck), before);
}

// The child of the crash test: commits numbered transactions of 20 documents, printing
// "committed N" after each, and pauses forever inside transaction MARLIX_CRASH_PAUSE.
TEST(PersistStoreCrashChild, CommitsNumberedTransactions)
{
    // The variable is set only by the parent test. In a normal run of the suite this test must be
    // skipped, because its loop never ends by itself.
    const QString dir = qEnvironmentVariable("MARLIX_CRASH_FOLDER");
    if (dir.isEmpty())
        GTEST_SKIP() << "runs as the crash test's child";
    // Gives 0 when the variable is missing or no number. The transactions count from 1, so 0 means
    // that the child never pauses.
    const int pauseAt = qEnvironmentVariableIntValue("MARLIX_CRASH_PAUSE");
    SQLitePersist store("Crash", dir);
    for (int n = 1;; ++n) {
        const bool committed = store.transaction([&] {
            for (int i = 0; i < 20; ++i) {
                // The idens are unique across transactions, such as T3-7, so no later transaction
                // replaces rows of an earlier one and each must keep its full 20.
                const QString iden = QStringLiteral("T%1-%2").arg(n).arg(i);
                if (!store.insertDocument(iden, doc(iden, "crash", 1, {{"n", n}, {"pad", QString(200, 'p')}})))
                    return false;
                // Ten of the 20 documents are inserted at this point and the transaction is still
                // open, which is the state the kill is meant to hit.
                if (n == pauseAt && i == 9) {
                    std::printf("paused %d\n", n);
                    // Output to a pipe is buffered in blocks. Without the flush the line would
                    // stay in the child, and the parent would wait for it in vain.
                    std::fflush(stdout);
                    for (;;)
                        ::pause();
                }
            }
            return true;
        });
        if (committed) {
            // Printed only after the commit has returned, so the parent can never hear of a
            // transaction that is not yet stored.
            std::printf("committed %d\n", n);
            std::fflush(stdout);
        }
    }
}

TEST(PersistStoreCrash, KilledChildLosesNoCommittedTransaction)
{
    // Keeps a process started as the child from starting children of its own.
    if (!qEnvironmentVariable("MARLIX_CRASH_FOLDER").isEmpty())
        GTEST_SKIP();
    struct Run {
        const char* what;
        int pauseAt;     // the child pauses inside this transaction
        int killAfter;   // or is killed as soon as it reports this many commits
    };
    // The second run is killed after 5 to 24 reported commits, as bounded(20) gives 0 to 19, so
    // the kill falls at a different point from run to run.
    const Run runs[] = {{"paused inside a transaction", 6, 0},
                        {"at a moment in the loop", 0, 5 + int(QRandomGenerator::global()->bounded(20))}};
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        const QString dir = QDir::tempPath() + "/crash-" + QString::number(r.pauseAt);
        // Rows left by an earlier run would be counted as this child's, so it has to start from an
        // empty folder.
        QDir(dir).removeRecursively();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MARLIX_CRASH_FOLDER", dir);
        env.insert("MARLIX_CRASH_PAUSE", QString::number(r.pauseAt));
        child.setProcessEnvironment(env);
        // The child is this same test program, limited by the filter to the one endless test.
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PersistStoreCrashChild.*"});
        ASSERT_TRUE(child.waitForStarted(30000));
        QByteArray output;
        int reported = 0;
        bool paused = false;
        while (child.state() == QProcess::Running) {
            // False means that the child was silent for the whole time or has ended; the check
            // after the loop then reports which output there was.
            if (!child.waitForReadyRead(60000))
                break;
            output += child.readAllStandardOutput();
            // The whole output is split again after each read, because a read may end inside a
            // line. A number cut short, such as 1 of 12, is smaller than the full one, so the
            // maximum is not spoilt.
            for (const QByteArray& line : output.split('\n')) {
                if (line.startsWith("committed "))
                    reported = std::max(reported, line.mid(10).toInt());
                if (line.startsWith("paused "))
                    paused = true;
            }
            if ((r.pauseAt && paused) || (!r.pauseAt && reported >= r.killAfter))
                break;
        }
        // The child must be alive at this moment; if it had ended by itself, the kill would test
        // nothing.
        ASSERT_EQ(child.state(), QProcess::Running) << output.toStdString() << child.readAllStandardError().toStdString();
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(30000);
        // Picks up lines that the child printed between the last read and the kill. They count as
        // reported and raise the number of transactions that must be found.
        output += child.readAllStandardOutput();
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("committed "))
                reported = std::max(reported, line.mid(10).toInt());
        }
        if (r.pauseAt) {
            EXPECT_TRUE(paused);
            // With the pause in transaction 6, exactly 5 commits are reported.
            EXPECT_EQ(reported, r.pauseAt - 1);
        }

        sqlite3* db = nullptr;
        // Opened for writing as well, because undoing an unfinished transaction changes the file.
        ASSERT_EQ(sqlite3_open_v2((dir + "/Crash.sql").toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        auto scalar = [&](const char* sql) {
            sqlite3_stmt* st = nullptr;
            QString answer;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                answer = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
            return answer;
        };
        // Reading rolls back the hot journal the kill left behind.
        EXPECT_EQ(scalar("PRAGMA integrity_check"), "ok");
        sqlite3_stmt* st = nullptr;
        // Groups the rows by the transaction number inside the JSON, giving the number of stored
        // documents for each transaction.
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT json_extract(JSON, '$.n'), count(*) FROM Document GROUP BY 1", -1, &st, nullptr),
                  SQLITE_OK);
        std::map<int, int> counts;
        while (sqlite3_step(st) == SQLITE_ROW)
            counts[sqlite3_column_int(st, 0)] = sqlite3_column_int(st, 1);
        sqlite3_finalize(st);
        sqlite3_close_v2(db);
        // Each reported transaction must be there in full. Indexing the map adds a zero for a
        // number that is missing, so a lost transaction shows as 0 instead of 20.
        for (int n = 1; n <= reported; ++n)
            EXPECT_EQ(counts[n], 20) << "transaction " << n;
        for (const auto& [n, count] : counts) {
            EXPECT_EQ(count, 20) << "transaction " << n << " is stored in part";
            // The kill may fall between a commit and its line: with 7 reported, transaction 8 may
            // be stored as well, but not 9.
            EXPECT_LE(n, reported + 1);  // at most one committed before its line was printed
        }
        if (r.pauseAt) {
            // The ten documents inserted before the pause must have vanished with their
            // transaction.
            EXPECT_EQ(counts.count(r.pauseAt), 0u);
        }
    }
}

} // namespace sqlite_persist_test

#pragma once
// The object store's SQLite database: one file per store name,
// <application support>/Marlix/data/<name>.sql, tables Document and Memory, reached through
// the SQLite C API on the store's own serial queue "SQLite".
//
// Every value reaches SQL as a bound parameter (an iden, type or unique value may hold an
// apostrophe); the statements are otherwise the schema's own. SQLite's defaults stay as they
// are (rollback journal, synchronous FULL), so a committed transaction survives a crash.
//
// Busy: a call that answers SQLITE_BUSY sleeps 0.1 s (through `BusySleep`, so tests need not
// wait) and is made again, up to the 21st busy answer.
//
// Failures are printed to standard output and answered as empty; a transaction answers whether
// it committed. A file that cannot be opened leaves no handle: the store says so once with the
// path and then answers empty to every query and false to every transaction.
//
// A file that opens but cannot serve as the store (not a database, damaged pages, tables of
// another shape) is found at open, by reading its schema and checking its pages, and is never
// written to: it is moved aside whole (UnreadableFile: "<name>.sql.unreadable"), a new store is
// made in its place, and `unreadable()`
// says what was kept where, for the user to be told. When it cannot be moved, the run keeps its
// documents in memory, so that its transactions still hold for as long as it lasts.
//
// Threads: operations that hop run their statements synchronously on the queue; called on the
// queue itself (from a transaction body) they run in place. `insertDocument` and
// `deleteDocument` must run on the queue, inside a transaction body.

#include "platform/SerialQueue.h"
#include "store/persist/Persist.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

namespace marlix {

class SQLitePersist : public Persist {
public:
    // Called for each busy answer that is retried; the store's own sleeps 100 ms.
    using BusySleep = std::function<void()>;
    static constexpr int kBusyAttempts = 21;

    // The store under the application-support folder.
    explicit SQLitePersist(const QString& name, BusySleep busySleep = {});
    // The store `name`.sql in `folder` (made when missing).
    SQLitePersist(const QString& name, const QString& folder, BusySleep busySleep = {});
    ~SQLitePersist() override;

    // <application support>/Marlix/data
    static QString defaultFolder();
    QString path() const override { return path_; }
    bool isOpen() const override { return db_ != nullptr; }

    // A file found at open that could not serve as the store.
    struct Unreadable {
        QString path;    // where it was
        QString keptAs;  // where it is now; empty when it could not be moved
        QString reason;  // SQLite's, or what is wrong with its tables
        bool inMemory = false;  // no new file could be made: this run's documents are not kept
    };
    const std::optional<Unreadable>& unreadable() const { return unreadable_; }

    QList<QJsonObject> allDocuments() override;
    QList<QJsonObject> documents(const QString& type) override;
    QList<QJsonObject> documents(const QString& type, const QString& key, const std::optional<QString>& value) override;
    std::optional<QJsonObject> firstDocument(const QString& type, const QString& key, const QString& value) override;
    QList<QJsonObject> forkDocuments() override;
    QList<QJsonObject> forkServerMemories() override;
    std::optional<QJsonObject> document(const QString& iden) override;
    std::optional<QJsonObject> document(const QString& type, const QString& only) override;
    // A document without a "type" text, without a whole 32-bit "fork", or holding a number
    // that is not finite (JSON has no form for it).
    std::optional<QString> refusal(const QJsonObject& document) const override;
    bool deleteDocument(const QString& iden) override;
    bool insertDocument(const QString& iden, const QJsonObject& document) override;
    bool transaction(const std::function<bool()>& body) override;
    std::optional<SaveFailure> lastFailure() const override;
    void wipe() override;
    void wipeDocuments() override;
    void printDatabase() override;
    void printDocument(const QString& iden) override;
    void printCensus() override;
    void writeMemory(const QString& name, const QString& value) override;
    void writeServerMemory(const QString& name, const QString& value) override;
    std::optional<QString> readMemory(const QString& name) override;
    void deleteMemory(const QString& name) override;

    // Rows as column name → text (TEXT) or 32-bit integer (INTEGER); NULL, REAL and BLOB
    // columns give no entry. On the queue only; `values` are bound to the "?"s in order.
    QList<QVariantMap> query(const QString& sql, const QStringList& values = {});
    // The same, as one hop onto the queue.
    QList<QVariantMap> queuedQuery(const QString& sql, const QStringList& values = {});
    // One statement through sqlite3_exec on the calling thread (the constructor, the queue),
    // printing SQLite's error text; false when it failed.
    bool exec(const QString& sql);
    void writeMemory(const QString& name, const QString& value, bool server);
    std::optional<QString> readMemoryInPlace(const QString& name);

private:
    void open(const QString& folder);
    bool openHandle(const QString& file);
    // Why the open database cannot serve as the store; none when it can, or when that cannot be
    // told now (busy, out of memory): a file is set aside only for what it holds.
    std::optional<QString> unusable();
    void setAside(const QString& reason);
    // Steps `sql` to its end with the busy rule, `row` called for each row; SQLITE_OK when it ran
    // through, else the error code with SQLite's message in `message`.
    int scan(const char* sql, const std::function<void(sqlite3_stmt*)>& row, QString& message);
    void requireQueue(const char* operation) const;
    int retry(const std::function<int()>& call);
    void busySleep();
    // Prepares `sql` with the busy rule and binds `values`; null (finalized) on failure.
    sqlite3_stmt* prepareWrite(const char* sql);
    bool bindText(sqlite3_stmt* statement, int index, const QString& text);
    // Steps a write to its end with the busy rule and finalizes it; true when it completed.
    bool stepAndFinalize(sqlite3_stmt* statement);
    // Runs a prepared write whose values are `bound` and finalizes it; a statement that was not
    // prepared, not bound or did not run marks the transaction failed and answers false.
    bool runWrite(sqlite3_stmt* statement, bool bound);
    QList<QJsonObject> parsedDocuments(const QList<QVariantMap>& rows);
    std::optional<QJsonObject> singleDocument(const QList<QVariantMap>& rows);
    // Inside a transaction body: a failed statement makes the whole transaction roll back.
    void noteFailure();
    // The cause of the write that just failed on the connection (SQLite's code, the system's
    // error), kept for lastFailure.
    void keepFailure(const QString& step);

    QString path_;
    sqlite3* db_ = nullptr;
    std::optional<Unreadable> unreadable_;
    BusySleep busySleep_;
    bool inBody_ = false;
    bool bodyFailed_ = false;
    mutable std::mutex failureMutex_;
    std::optional<SaveFailure> failure_;
    SerialQueue queue_{"SQLite"};
};

} // namespace marlix

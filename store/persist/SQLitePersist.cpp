/*
 * Keeps documents and memories as rows of one SQLite file and runs the statements on a serial
 * queue once the constructor has opened the file. Opening checks the file first, moves an unusable
 * one aside and then creates the missing tables. Reads go through `queuedQuery` and are parsed
 * back from the JSON column. Document writes belong in a `transaction` body: a write that fails
 * there marks the body as failed, which turns the commit into a rollback even if the body answers
 * true. Without an open handle, queries answer empty and transactions answer false.
 */
#include "store/persist/SQLitePersist.h"

#include "platform/Paths.h"
#include "platform/UnreadableFile.h"
#include "store/ui/JSON.h"
#include "store/ui/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <sqlite3.h>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>

namespace marlix {

namespace {

// The Document statements come first because `wipeDocuments` runs just the head of this list. `IF
// NOT EXISTS` lets `open` run the list at each start without touching what is there; the same
// clause passes over a table of another shape, so a changed column must also be changed in the
// shapes that `unusable` compares.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS Document (Iden TEXT PRIMARY KEY, Type TEXT, Only TEXT, JSON TEXT, Fork INTEGER)",
    "CREATE INDEX IF NOT EXISTS DocumentType ON Document (Type)",
    "CREATE INDEX IF NOT EXISTS DocumentFork ON Document (Fork)",
    "CREATE INDEX IF NOT EXISTS DocumentOnly ON Document (Type, Only)",
    "CREATE TABLE IF NOT EXISTS Memory (Name TEXT, Value TEXT, Server INTEGER, Vers INTEGER, Fork INTEGER, Gone INTEGER, "
    "PRIMARY KEY (Name))",
};
// One table and its three indexes. Dropping a table drops its indexes too, so the four are made
// again together; an index added for Document must go before Memory and raise this count.
constexpr int kDocumentSchemaStatements = 4;

const QString kRule = QString(75, QLatin1Char('='));

// True when every number in the value is finite (JSON has no NaN or infinity).
bool allFinite(const QJsonValue& value)
{
    // Recursion carries a refusal up from any depth: {"a": [1, NaN]} fails at the inner element,
    // then for the array, then for the object.
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    if (value.isArray()) {
        for (const QJsonValue element : value.toArray()) {
            if (!allFinite(element))
                return false;
        }
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!allFinite(it.value()))
                return false;
        }
    }
    return true;
}

// A number as a 64-bit integer when it is a whole number in that range.
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // A number held as an integer is taken as it is, since a detour through double would round it
    // above 2^53.
    const QVariant number = value.toVariant();
    if (number.typeId() == QMetaType::LongLong)
        return number.toLongLong();
    // 3.0 gives 3 and 3.5 gives none. The limit of 9.0e18 lies below 2^63, so the cast further
    // down cannot overflow.
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || std::abs(d) > 9.0e18)
        return std::nullopt;
    return qint64(d);
}

// The unique value's text, as a number or text describes itself.
std::optional<QString> onlyText(const QJsonValue& value)
{
    // The result fills the Only column, which `document(type, only)` compares as text: 5, 5.0 and
    // "5" are all found under "5", and true under "1". A null gives none and so leaves the column
    // NULL. `describe` prints numbers and booleans through here as well.
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return QString::fromLatin1(value.toBool() ? "1" : "0");
    case QJsonValue::Double:
        if (const auto whole = wholeNumber(value))
            return QString::number(*whole);
        // The shortest digits that read back as the same double, so 0.1 stays "0.1".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return std::nullopt;
    }
}

// The dictionary as the platform describes one: keys sorted, "key = value;" lines, texts
// quoted when they hold anything but letters, digits and "._/:$".
QString describe(const QJsonValue& value, int depth);

QString describeText(const QString& text)
{
    // An empty text counts as not plain, so that it prints as a pair of quotes and not as nothing.
    bool plain = !text.isEmpty();
    for (const QChar c : text) {
        if (!(c.isLetterOrNumber() || QStringLiteral("._/:$").contains(c)))
            plain = false;
    }
    if (plain)
        return text;
    QString quoted = text;
    // Backslashes are doubled before the quotes are escaped; the other way round, the backslash
    // put before a quote would be doubled as well.
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\""), QLatin1String("\\\""));
    quoted.replace(QLatin1String("\n"), QLatin1String("\\n"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString describe(const QJsonValue& value, int depth)
{
    // Entries stand one step deeper than the closing bracket: at depth 1 they get 8 spaces and the
    // bracket 4. The opening bracket gets none, because it follows a key or an indent the caller
    // has already written.
    const QString indent(4 * (depth + 1), QLatin1Char(' '));
    const QString closing(4 * depth, QLatin1Char(' '));
    switch (value.type()) {
    case QJsonValue::String:
        return describeText(value.toString());
    case QJsonValue::Null:
        return QStringLiteral("<null>");
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QString out = QStringLiteral("{\n");
        // The sorted order comes from QJsonObject, which iterates by key.
        for (auto it = object.begin(); it != object.end(); ++it)
            out += indent + describeText(it.key()) + QStringLiteral(" = ") + describe(it.value(), depth + 1) + QStringLiteral(";\n");
        return out + closing + QLatin1Char('}');
    }
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        QString out = QStringLiteral("(\n");
        // A comma separates the elements, so the last one has none, whereas an object's entries
        // each end in a semicolon.
        for (qsizetype i = 0; i < array.size(); ++i)
            out += indent + describe(array.at(i), depth + 1) + (i + 1 < array.size() ? QStringLiteral(",\n") : QStringLiteral("\n"));
        return out + closing + QLatin1Char(')');
    }
    default:
        return onlyText(value).value_or(QString());
    }
}

} // namespace

SQLitePersist::SQLitePersist(const QString& name, BusySleep busySleep) : SQLitePersist(name, defaultFolder(), std::move(busySleep)) {}

SQLitePersist::SQLitePersist(const QString& name, const QString& folder, BusySleep busySleep)
    : Persist(name), busySleep_(std::move(busySleep))
{
    // A failure to open does not throw: the object is then built without a handle, and its methods
    // test for that.
    open(folder);
}

SQLitePersist::~SQLitePersist()
{
    // The queue is stopped before the handle that its calls use is closed.
    queue_.stop();
    if (db_)
        sqlite3_close_v2(db_);
}

QString SQLitePersist::defaultFolder() { return Paths::applicationSupportDir() + QStringLiteral("/Marlix/data"); }

void SQLitePersist::open(const QString& folder)
{
    std::error_code error;
    const std::filesystem::path folderPath(folder.toStdString());
    // A folder that cannot be made is just reported; opening the file then fails by itself and
    // takes the path for a store that is not open.
    if (!std::filesystem::is_directory(folderPath, error)) {
        std::filesystem::create_directories(folderPath, error);
        if (error)
            text::printLine(QString::fromStdString(error.message()) + QStringLiteral(" [") + folder + QLatin1Char(']'));
    }
    // The path is fixed here. A later `setName` changes the name in the printed lines, not the
    // file.
    path_ = folder + QLatin1Char('/') + name() + QStringLiteral(".sql");
    text::printLine(QStringLiteral("opening [") + name() + QStringLiteral(".sql]"));
    if (!openHandle(path_)) {
        text::printLine(QStringLiteral("SQLitePersist: cannot open database [") + path_ +
                 QStringLiteral("]: every query answers nothing and no transaction is stored"));
        return;
    }
    // Checked before the schema runs, as that would skip a misshapen table without a word.
    // `setAside` may put another handle into `db_`, and the schema then goes to that one. Running
    // off the queue is possible here because the constructor has not yet returned.
    if (const std::optional<QString> why = unusable())
        setAside(*why);
    for (const char* statement : kSchema)
        exec(QString::fromLatin1(statement));
}

bool SQLitePersist::openHandle(const QString& file)
{
    sqlite3* handle = nullptr;
    // SQLite reads the file lazily, so success here does not show that the file is a database;
    // `unusable` finds that out.
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // No half-open handle: the store answers empty from here on, and says so once.
        text::printLine(QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc)));
        // SQLite usually hands out a handle even when opening fails, and it has to be closed;
        // closing a null one does nothing.
        sqlite3_close_v2(handle);
        return false;
    }
    db_ = handle;
    return true;
}

// Calls `row` for every result row and answers SQLITE_OK once the statement has run to its end.
// `message` is written on failure alone, so a caller must look at the code first.
int SQLitePersist::scan(const char* sql, const std::function<void(sqlite3_stmt*)>& row, QString& message)
{
    sqlite3_stmt* statement = nullptr;
    // A repeated attempt first frees the statement of the one before; finalizing null does
    // nothing.
    int rc = retry([&] {
        sqlite3_finalize(statement);
        statement = nullptr;
        return sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    });
    if (rc == SQLITE_OK) {
        // Every step has its own count of busy attempts, unlike `query`, which counts over the
        // whole statement.
        while ((rc = retry([&] { return sqlite3_step(statement); })) == SQLITE_ROW)
            row(statement);
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    // Read before the finalize below, while the handle still holds this statement's error.
    if (rc != SQLITE_OK)
        message = QString::fromUtf8(sqlite3_errmsg(db_));
    sqlite3_finalize(statement);
    return rc;
}

// Answers why the file must be replaced, or none when it can stay. None also covers a check that
// failed for another reason, such as a lock held by another process: a file that may be sound must
// not be moved away for that. The checks go from cheap to thorough, and the first finding ends
// them.
std::optional<QString> SQLitePersist::unusable()
{
    // The low byte is the primary code, so an extended one is recognised too: 779 & 0xff is 11,
    // SQLITE_CORRUPT.
    const auto damaged = [](int rc) { return (rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT; };
    const auto text = [](sqlite3_stmt* statement, int column) {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return value ? QString::fromUtf8(value) : QString();
    };
    QString message;
    // The schema, on the first page: a file that is not a database says so here.
    QStringList tables;
    int rc = scan("SELECT name FROM sqlite_master WHERE type = 'table'",
                  [&](sqlite3_stmt* statement) { tables << text(statement, 0); }, message);
    if (rc != SQLITE_OK)
        return damaged(rc) ? std::optional<QString>(message) : std::nullopt;
    // Tables of our names but another shape: every insert would fail.
    const std::pair<const char*, QStringList> shapes[] = {
        {"Document", {"Iden", "Type", "Only", "JSON", "Fork"}},
        {"Memory", {"Name", "Value", "Server", "Vers", "Fork", "Gone"}},
    };
    for (const auto& [table, columns] : shapes) {
        // A missing table is no fault, since the schema creates it afterwards.
        if (!tables.contains(QLatin1String(table)))
            continue;
        QStringList found;
        rc = scan(QByteArray("PRAGMA table_info(") .append(table).append(')').constData(),
                  [&](sqlite3_stmt* statement) { found << text(statement, 1); }, message);
        if (rc != SQLITE_OK)
            return damaged(rc) ? std::optional<QString>(message) : std::nullopt;
        for (const QString& column : columns) {
            // SQLite column names ignore case. Columns beyond the expected ones are accepted.
            if (!found.contains(column, Qt::CaseInsensitive))
                return QStringLiteral("its table %1 has no column %2").arg(QLatin1String(table), column);
        }
    }
    // Every page: a file damaged further in would fail its transactions one by one. The store
    // holds the account's documents, a few hundred kilobytes at most: the check is quick.
    QString verdict;
    // The argument ends the check at the first problem, so one row comes back: "ok" or a
    // description of the damage.
    rc = scan("PRAGMA quick_check(1)", [&](sqlite3_stmt* statement) { verdict = text(statement, 0); }, message);
    if (rc != SQLITE_OK)
        return damaged(rc) ? std::optional<QString>(message) : std::nullopt;
    if (verdict != QLatin1String("ok"))
        return verdict;
    return std::nullopt;
}

// Ends in one of three states: a new file at the same path, a database in memory when the old file
// could not be moved or no new one could be opened, or no handle if even that fails. `unreadable_`
// records the path, the kept copy, the reason and whether the new file is lacking.
void SQLitePersist::setAside(const QString& reason)
{
    // Closed first, so that the file is no longer open here when it is moved.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    // Its journal is gone by now: SQLite plays a journal back, or drops one that is not, before
    // it reads the file.
    const std::optional<QString> kept = UnreadableFile::keep(path_, UnreadableFile::Keep::move);
    // When the move failed, the path is not opened again, as it would still lead to the unusable
    // file.
    const bool fresh = kept && openHandle(path_);
    unreadable_ = Unreadable{path_, kept.value_or(QString()), reason, !fresh};
    const QString line = QStringLiteral("SQLitePersist: [") + path_ + QStringLiteral("] is not a usable store (") + reason +
        QStringLiteral(")") + (kept ? QStringLiteral(": kept as [") + *kept + QLatin1Char(']') : QString());
    if (fresh) {
        text::printLine(line + QStringLiteral(", a new store is made"));
        return;
    }
    text::printLine(line + QStringLiteral("; no new store could be made there: this run keeps its documents in memory"));
    // `path_` keeps naming the file on disk although the data now lives in memory and ends with
    // the handle.
    openHandle(QStringLiteral(":memory:"));
}

void SQLitePersist::requireQueue(const char* operation) const
{
    // Aborts instead of answering false, because a statement run off the queue could land in
    // another caller's transaction, or commit by itself where none is open.
    if (!queue_.isCurrent()) {
        std::fprintf(stderr, "fatal: SQLitePersist::%s must run inside a transaction body\n", operation);
        std::abort();
    }
}

void SQLitePersist::busySleep()
{
    if (busySleep_)
        busySleep_();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Repeats `call` while SQLite answers busy, and gives back the last code. The call has to clean up
// after its previous attempt, which is why the lambdas passed in begin by freeing a statement or a
// message.
int SQLitePersist::retry(const std::function<int()>& call)
{
    for (int busy = 1;; ++busy) {
        const int rc = call();
        // Counts calls, not sleeps: with a limit of 3 it would call, sleep, call, sleep, call and
        // then return busy without a further sleep.
        if (rc != SQLITE_BUSY || busy >= kBusyAttempts)
            return rc;
        busySleep();
    }
}

void SQLitePersist::noteFailure()
{
    // Memory writes made outside a body fail without a trace here, as there is no transaction to
    // undo.
    if (inBody_) {
        // The first failure is the one kept; later ones in the same body are often just its
        // consequences.
        if (!bodyFailed_)
            keepFailure(QStringLiteral("a write"));
        bodyFailed_ = true;
    }
}

void SQLitePersist::keepFailure(const QString& step)
{
    // SQLite's code says what kind of failure it was; the system's error, when the code comes
    // from a system call, says which (a read-only disk or a folder of another user's).
    const int code = db_ ? sqlite3_errcode(db_) & 0xff : SQLITE_CANTOPEN;
    const int system = db_ ? sqlite3_system_errno(db_) : 0;
    int errorNumber = 0;
    // Just the codes that concern the file get a system error number; others, such as a violated
    // constraint, leave it 0 and are told by the text alone.
    switch (code) {
    case SQLITE_FULL:
        errorNumber = ENOSPC;
        break;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        // A system error of another kind is reported as EACCES: ENOENT becomes EACCES, while EROFS
        // stays EROFS.
        errorNumber = system == EROFS || system == EACCES || system == EPERM ? system : EACCES;
        break;
    case SQLITE_IOERR:
        errorNumber = system ? system : EIO;
        break;
    default:
        break;
    }
    const QString why = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("the store is not open");
    // Written on the queue or, when the store is not open, on the caller's thread, and read by
    // `lastFailure` from wherever it is called; hence the lock.
    std::lock_guard lock(failureMutex_);
    failure_ = SaveFailure{path_, errorNumber, path_ + QStringLiteral(": ") + step + QStringLiteral(" failed: ") + why};
}

std::optional<SaveFailure> SQLitePersist::lastFailure() const
{
    // Hands out a copy made under the lock. A later commit does not clear the record, so it is of
    // use after a `transaction` that answered false.
    std::lock_guard lock(failureMutex_);
    return failure_;
}

// --- Statements ---

QList<QVariantMap> SQLitePersist::query(const QString& sql, const QStringList& values)
{
    // Touches the handle directly, so callers must already be on the queue; others go through
    // `queuedQuery`. Rows gathered before an error or the busy limit are still returned, which
    // means that a short list does not prove the statement ran to its end.
    QList<QVariantMap> rows;
    if (!db_)
        return rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        text::printLine(QString::fromUtf8(sqlite3_errmsg(db_)));
        sqlite3_finalize(statement);
        return rows;
    }
    // SQLite numbers its parameters from 1, the list from 0.
    for (int i = 0; i < values.size(); ++i)
        bindText(statement, i + 1, values[i]);
    int busy = 0;
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            // A column that gives no entry reads back as an invalid QVariant. Callers therefore
            // test the type of a value before they use it.
            QVariantMap row;
            const int columns = sqlite3_column_count(statement);
            for (int c = 0; c < columns; ++c) {
                const QString column = QString::fromUtf8(sqlite3_column_name(statement, c));
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_TEXT: {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                    // The byte count is asked for after the text, because fetching the text may
                    // convert the value and change its length.
                    if (text)
                        row.insert(column, QString::fromUtf8(text, sqlite3_column_bytes(statement, c)));
                    break;
                }
                case SQLITE_INTEGER:
                    // Stored as an Int variant, the type `forkServerMemories` tests for.
                    row.insert(column, sqlite3_column_int(statement, c));
                    break;
                default:
                    break;  // NULL, REAL and BLOB give no entry
                }
            }
            rows.append(row);
            continue;
        }
        if (rc == SQLITE_BUSY) {
            // Counted over all the rows; a sleep follows every busy answer, the last included.
            busySleep();
            if (++busy >= kBusyAttempts)
                break;
            continue;
        }
        if (rc != SQLITE_DONE)
            text::printLine(QStringLiteral("SQLitePersist: error in database [") + name() + QStringLiteral("]\n\terror: ") +
                     QString::fromUtf8(sqlite3_errmsg(db_)));
        break;
    }
    // Finalize frees the statement whatever it answers, so it is never repeated.
    sqlite3_finalize(statement);
    return rows;
}

QList<QVariantMap> SQLitePersist::queuedQuery(const QString& sql, const QStringList& values)
{
    if (!db_)
        return {};
    // An empty list stands in when the queue gives back no result.
    return queue_.sync([&] { return query(sql, values); }).value_or(QList<QVariantMap>());
}

bool SQLitePersist::exec(const QString& sql)
{
    if (!db_)
        return false;
    const QByteArray utf8 = sql.toUtf8();
    char* error = nullptr;
    // SQLite allocates the message, so each attempt frees the one before it; the last is freed
    // after printing.
    const int rc = retry([&] {
        sqlite3_free(error);
        error = nullptr;
        return sqlite3_exec(db_, utf8.constData(), nullptr, nullptr, &error);
    });
    if (error) {
        text::printLine(QStringLiteral("SQLitePersist: error in database [") + name() + QStringLiteral("] @1\n\texecuting: ") + sql +
                 QStringLiteral("\n\terror: ") + QString::fromUtf8(error));
        sqlite3_free(error);
    }
    return rc == SQLITE_OK;
}

// Null means failure. Callers need not handle it on their own: they pass it on to `runWrite`,
// which records it.
sqlite3_stmt* SQLitePersist::prepareWrite(const char* sql)
{
    if (!db_)
        return nullptr;
    sqlite3_stmt* statement = nullptr;
    const int rc = retry([&] {
        sqlite3_finalize(statement);
        statement = nullptr;
        return sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    });
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

bool SQLitePersist::bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // The length is in UTF-8 bytes, not characters: "é" counts 2. SQLITE_TRANSIENT makes SQLite
    // copy the bytes, which is needed because `utf8` is gone when this returns and the statement
    // runs later.
    return sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool SQLitePersist::stepAndFinalize(sqlite3_stmt* statement)
{
    const int rc = retry([&] { return sqlite3_step(statement); });
    sqlite3_finalize(statement);
    // These statements return no rows, so DONE is the one good answer. It says that the statement
    // ran, not that a row was changed.
    return rc == SQLITE_DONE;
}

// Takes over the statement and finalizes it on every path, so a caller must not use it afterwards.
// `bound` tells whether all its parameters were set; a half-bound statement is not run, as its
// missing values would be stored as NULL.
bool SQLitePersist::runWrite(sqlite3_stmt* statement, bool bound)
{
    if (!statement || !bound) {
        sqlite3_finalize(statement);  // nothing for a statement that was never prepared
        noteFailure();
        return false;
    }
    if (!stepAndFinalize(statement)) {
        noteFailure();
        return false;
    }
    return true;
}

// --- Documents ---

QList<QJsonObject> SQLitePersist::parsedDocuments(const QList<QVariantMap>& rows)
{
    QList<QJsonObject> documents;
    documents.reserve(rows.size());
    // Gives one entry per row, in the order of the rows.
    for (const QVariantMap& row : rows)
        documents.append(json::jsonObject(row.value(QStringLiteral("JSON")).toString()));
    return documents;
}

std::optional<QJsonObject> SQLitePersist::singleDocument(const QList<QVariantMap>& rows)
{
    // No row and several rows both answer none.
    if (rows.size() != 1)
        return std::nullopt;
    const QVariant text = rows.first().value(QStringLiteral("JSON"));
    if (text.typeId() != QMetaType::QString)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(text.toString().toUtf8(), &error);
    // Text that does not parse, or parses to an array, counts as no document.
    if (error.error != QJsonParseError::NoError || !parsed.isObject())
        return std::nullopt;
    return parsed.object();
}

QList<QJsonObject> SQLitePersist::allDocuments() { return parsedDocuments(queuedQuery(QStringLiteral("SELECT * FROM Document"))); }

QList<QJsonObject> SQLitePersist::documents(const QString& type)
{
    return parsedDocuments(queuedQuery(QStringLiteral("SELECT * FROM Document WHERE Type=?"), {type}));
}

QList<QJsonObject> SQLitePersist::documents(const QString& type, const QString& key, const std::optional<QString>& value)
{
    QList<QJsonObject> kept;
    // The field lives inside the JSON text and has no column of its own, so the documents of the
    // type are read and parsed before they are filtered.
    for (const QJsonObject& document : documents(type)) {
        const QJsonValue field = document.value(key);
        // A missing field and a field that is not text both become none here, which is how a
        // `value` of none matches them.
        const std::optional<QString> text = field.isString() ? std::optional<QString>(field.toString()) : std::nullopt;
        if (text == value)
            kept.append(document);
    }
    return kept;
}

std::optional<QJsonObject> SQLitePersist::firstDocument(const QString& type, const QString& key, const QString& value)
{
    // The query sets no order, so which of several matches comes first is up to SQLite.
    for (const QJsonObject& document : documents(type)) {
        const QJsonValue field = document.value(key);
        if (field.isString() && field.toString() == value)
            return document;
    }
    return std::nullopt;
}

QList<QJsonObject> SQLitePersist::forkDocuments()
{
    // With "4" stored under "fork", this selects the rows stamped 5. The number is written into
    // the SQL because `query` binds texts only.
    const qint64 generation = Persist::generation(readMemory(QStringLiteral("fork")));
    return parsedDocuments(queuedQuery(QStringLiteral("SELECT * FROM Document WHERE Fork=") + QString::number(generation)));
}

QList<QJsonObject> SQLitePersist::forkServerMemories()
{
    const qint64 generation = Persist::generation(readMemory(QStringLiteral("fork")));
    QList<QJsonObject> records;
    for (const QVariantMap& row :
         queuedQuery(QStringLiteral("SELECT * FROM Memory WHERE Server=1 AND Fork=") + QString::number(generation))) {
        QJsonObject record;
        // A key is left out when its column is NULL or of another type, so a reader must expect
        // records without "value".
        if (row.value(QStringLiteral("Name")).typeId() == QMetaType::QString)
            record.insert(QStringLiteral("name"), row.value(QStringLiteral("Name")).toString());
        if (row.value(QStringLiteral("Value")).typeId() == QMetaType::QString)
            record.insert(QStringLiteral("value"), row.value(QStringLiteral("Value")).toString());
        if (row.value(QStringLiteral("Fork")).typeId() == QMetaType::Int)
            record.insert(QStringLiteral("fork"), row.value(QStringLiteral("Fork")).toInt());
        records.append(record);
    }
    return records;
}

std::optional<QJsonObject> SQLitePersist::document(const QString& iden)
{
    return singleDocument(queuedQuery(QStringLiteral("SELECT * FROM Document WHERE Iden=?"), {iden}));
}

std::optional<QJsonObject> SQLitePersist::document(const QString& type, const QString& only)
{
    // More than one row would break the one-document-per-unique-value rule: no answer is
    // safer than an arbitrary one.
    return singleDocument(queuedQuery(QStringLiteral("SELECT * FROM Document WHERE Type=? AND Only=?"), {type, only}));
}

bool SQLitePersist::deleteDocument(const QString& iden)
{
    requireQueue("deleteDocument");
    sqlite3_stmt* statement = prepareWrite("DELETE FROM Document WHERE Iden=?");
    // Deleting an iden that is not stored also answers true. The null test comes first, so nothing
    // is bound to a failed statement.
    return runWrite(statement, statement && bindText(statement, 1, iden));
}

std::optional<QString> SQLitePersist::refusal(const QJsonObject& document) const
{
    if (!document.value(QStringLiteral("type")).isString())
        return QStringLiteral("no \"type\" text");
    // 7 and 7.0 pass; 7.5, the text "7" and a missing field are refused.
    const std::optional<qint64> fork = wholeNumber(document.value(QStringLiteral("fork")));
    if (!fork)
        return QStringLiteral("no whole number under \"fork\"");
    // The column is bound as a 32-bit integer further down, and a larger number would be cut:
    // 2147483647 passes, 2147483648 does not.
    if (*fork < std::numeric_limits<qint32>::min() || *fork > std::numeric_limits<qint32>::max())
        return QStringLiteral("\"fork\" %1 is beyond 32 bits").arg(*fork);
    if (!allFinite(document))
        return QStringLiteral("a number that is not finite has no JSON form");
    return std::nullopt;
}

bool SQLitePersist::insertDocument(const QString& iden, const QJsonObject& document)
{
    requireQueue("insertDocument");
    // Checked again even if the caller has asked before. A refused document counts as a failed
    // write and undoes the whole transaction, which is why asking beforehand pays.
    if (const std::optional<QString> why = refusal(document)) {
        text::printLine(QStringLiteral("SQLitePersist: document [") + iden + QStringLiteral("] not written: ") + *why);
        noteFailure();
        return false;
    }
    const QJsonValue type = document.value(QStringLiteral("type"));
    // `refusal` has just shown that the number is there and fits, so it can be dereferenced and
    // later narrowed to int.
    const qint64 fork = *wholeNumber(document.value(QStringLiteral("fork")));
    const QByteArray jsonText = json::compactText(document);

    std::optional<QString> only;
    // The class name is needed because the local `only` hides the method. The column stays NULL
    // when the type has no unique field, the document lacks it or its value is null.
    if (const auto key = Persist::only(type.toString()); key && document.contains(*key))
        only = onlyText(document.value(*key));

    // Replacement goes by the primary key, Iden. The index on Type and Only is not a unique one,
    // so two idens may carry the same unique value; `document(type, only)` then answers none.
    sqlite3_stmt* statement = prepareWrite("INSERT OR REPLACE INTO Document (Iden, Type, Only, JSON, Fork) VALUES (?, ?, ?, ?, ?)");
    // The chain stops at the first failure, so nothing is bound to a null statement.
    bool bound = statement && bindText(statement, 1, iden) && bindText(statement, 2, type.toString());
    bound = bound && (only ? bindText(statement, 3, *only) : sqlite3_bind_null(statement, 3) == SQLITE_OK);
    bound = bound && sqlite3_bind_text(statement, 4, jsonText.constData(), int(jsonText.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    bound = bound && sqlite3_bind_int(statement, 5, int(fork)) == SQLITE_OK;
    return runWrite(statement, bound);
}

bool SQLitePersist::transaction(const std::function<bool()>& body)
{
    if (!db_) {
        keepFailure(QStringLiteral("opening"));
        return false;
    }
    return queue_
        .sync([&] {
            // Runs one control statement with the busy retries and leaves its message in `*error`,
            // which the caller must free.
            auto run = [&](const char* sql, char** error) {
                return retry([&] {
                    sqlite3_free(*error);
                    *error = nullptr;
                    return sqlite3_exec(db_, sql, nullptr, nullptr, error);
                });
            };
            char* error = nullptr;
            // IMMEDIATE takes the write lock at once. Another writer thus shows up here, where
            // waiting and repeating is harmless, and not halfway through a body that has already
            // done some of its work.
            const int begun = run("BEGIN IMMEDIATE TRANSACTION", &error);
            sqlite3_free(error);
            error = nullptr;
            // The body has not run at this point, so a false answer does not tell whether it did.
            if (begun != SQLITE_OK) {
                keepFailure(QStringLiteral("beginning a transaction"));
                return false;
            }
            // From here on `noteFailure` counts failed writes against this transaction; the mark
            // of an earlier body is cleared.
            inBody_ = true;
            bodyFailed_ = false;
            bool keep = false;
            try {
                // An empty body counts as success and commits nothing.
                keep = body ? body() : true;
            } catch (...) {
                // An exception must not leave the transaction open, or the next BEGIN would fail;
                // it travels on after the rollback.
                inBody_ = false;
                run("ROLLBACK TRANSACTION", &error);
                sqlite3_free(error);
                throw;
            }
            inBody_ = false;
            // A body that ignores a failed insert and answers true still ends in a rollback, and
            // the caller gets false.
            keep = keep && !bodyFailed_;
            const int ended = run(keep ? "COMMIT TRANSACTION" : "ROLLBACK TRANSACTION", &error);
            // Recorded before the rollback below, which would replace SQLite's last error.
            if (keep && ended != SQLITE_OK)
                keepFailure(QStringLiteral("the commit"));
            if (error) {
                text::printLine(QStringLiteral("SQLitePersist: error in database [") + name() + QStringLiteral("] @3\n\terror: ") +
                         QString::fromUtf8(error));
                sqlite3_free(error);
                error = nullptr;
            }
            // Autocommit is off as long as a transaction is open. SQLite ends some failed
            // transactions by itself, and then there is nothing left to undo.
            if (ended != SQLITE_OK && !sqlite3_get_autocommit(db_)) {
                // A commit that stayed busy leaves the transaction open, and every later
                // BEGIN would fail: undo it so the store stays usable.
                run("ROLLBACK TRANSACTION", &error);
                sqlite3_free(error);
            }
            // A rollback that went well also ends with SQLITE_OK, so `keep` has to be asked too.
            return keep && ended == SQLITE_OK;
        })
        .value_or(false);
}

void SQLitePersist::wipe()
{
    if (!db_)
        return;
    (void)queue_.sync([&] {
        // A DROP that fails, for instance because the table is missing, is printed and the next
        // statement still runs.
        exec(QStringLiteral("DROP TABLE Document"));
        exec(QStringLiteral("DROP TABLE Memory"));
        for (const char* statement : kSchema)
            exec(QString::fromLatin1(statement));
    });
}

void SQLitePersist::wipeDocuments()
{
    if (!db_)
        return;
    (void)queue_.sync([&] {
        // The memories stay, and with them the "fork" value from which the generation is counted.
        exec(QStringLiteral("DROP TABLE Document"));
        for (int i = 0; i < kDocumentSchemaStatements; ++i)
            exec(QString::fromLatin1(kSchema[i]));
    });
}

// --- Printing ---

void SQLitePersist::printDatabase()
{
    text::printLine(QStringLiteral("\nprinting database [") + name() + QLatin1Char(']'));
    text::printLine(kRule);
    for (const QJsonObject& document : allDocuments()) {
        text::printLine(json::jsonText(document));
        text::printLine(kRule);
    }
    text::printLine(QStringLiteral("\n"));
}

void SQLitePersist::printDocument(const QString& iden)
{
    text::printLine(kRule);
    // Printed through `describe`, unlike `printDatabase`, which prints JSON.
    const std::optional<QJsonObject> found = document(iden);
    text::printLine(found ? describe(*found, 0) : QStringLiteral("nil"));
}

void SQLitePersist::printCensus()
{
    text::printLine(QStringLiteral("\nprinting census [") + name() + QLatin1Char(']'));
    text::printLine(kRule);
    // The map sorts the printed lines by type. Documents whose "type" is not text are left out of
    // the count.
    std::map<QString, int> census;
    for (const QJsonObject& document : allDocuments()) {
        const QJsonValue type = document.value(QStringLiteral("type"));
        if (type.isString())
            ++census[type.toString()];
    }
    for (const auto& [type, count] : census)
        text::printLine(QLatin1Char('\t') + type + QLatin1Char(':') + QString::number(count));
    text::printLine(QStringLiteral("\n"));
}

// --- Memories ---

void SQLitePersist::writeMemory(const QString& name, const QString& value) { writeMemory(name, value, false); }

void SQLitePersist::writeServerMemory(const QString& name, const QString& value) { writeMemory(name, value, true); }

void SQLitePersist::writeMemory(const QString& name, const QString& value, bool server)
{
    if (!db_)
        return;
    (void)queue_.sync([&] {
        // Read in place because this already runs on the queue, and before the new value is
        // stored. Writing "5" over a stored "4" under "fork" therefore stamps the row with 5, the
        // old value plus one, and not with 6.
        const qint64 generation = Persist::generation(readMemoryInPlace(QStringLiteral("fork")));
        // Replaces the whole row of that name, so a plain write over a server memory resets Server
        // to 0, and Vers, which is not listed, becomes NULL.
        sqlite3_stmt* statement = prepareWrite("INSERT OR REPLACE INTO Memory (Name, Value, Server, Fork, Gone) VALUES (?, ?, ?, ?, ?)");
        const bool bound = statement && bindText(statement, 1, name) && bindText(statement, 2, value) &&
                           sqlite3_bind_int(statement, 3, server ? 1 : 0) == SQLITE_OK &&
                           sqlite3_bind_int64(statement, 4, generation) == SQLITE_OK &&
                           sqlite3_bind_int(statement, 5, 0) == SQLITE_OK;
        runWrite(statement, bound);
    });
}

std::optional<QString> SQLitePersist::readMemoryInPlace(const QString& name)
{
    // For callers already on the queue; `readMemory` is the way in from outside. Name is the
    // primary key, so there is at most one row.
    const QList<QVariantMap> rows = query(QStringLiteral("SELECT Value FROM Memory WHERE Name = ?"), {name});
    if (rows.isEmpty())
        return std::nullopt;
    const QVariant value = rows.first().value(QStringLiteral("Value"));
    // A row whose Value is NULL reads as none, the same as no row.
    return value.typeId() == QMetaType::QString ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<QString> SQLitePersist::readMemory(const QString& name)
{
    if (!db_)
        return std::nullopt;
    // The queue wraps the answer in a second optional; this folds "no result" and "no such memory"
    // into one none.
    return queue_.sync([&] { return readMemoryInPlace(name); }).value_or(std::nullopt);
}

void SQLitePersist::deleteMemory(const QString& name)
{
    if (!db_)
        return;
    (void)queue_.sync([&] {
        sqlite3_stmt* statement = prepareWrite("DELETE FROM Memory WHERE Name=?");
        // A name that is not stored is no failure: the statement runs and removes nothing.
        runWrite(statement, statement && bindText(statement, 1, name));
    });
}

} // namespace marlix

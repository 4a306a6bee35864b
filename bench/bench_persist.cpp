// The SQLite store's transactions against the same inserts made directly with the C API (one
// prepared statement, one transaction), in the same run: 1, 100 and 1,000 documents.
//
// Goal: a one-document transaction under 50 ms, since the main thread waits for it when the
// large-text switch changes. Both sides write with SQLite's defaults (rollback journal,
// synchronous FULL), so each commit waits for the disk; the ratios are printed after the table.

#include "BenchRatio.h"

#include "store/persist/SQLitePersist.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

// Times identical batches of JSON document inserts through the project's store and through plain
// SQLite calls. Both benchmarks build their rows with document() and keep their data under the one
// temporary folder(). Each opens its database once, in a function-local static set up ahead of the
// timed loop, so opening and table creation are not measured. main() runs the benchmarks first and
// then pairs their results by name, so the names it builds must match the registered ones.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Everything but the fixed fields follows from i, so both sides write the same content. arg()
// fills every %1 in a string: i = 7 gives the path /charts/ENC_ROOT/US5MA17/US5MA17.000.
QJsonObject document(int i)
{
    return QJsonObject{{"iden", QStringLiteral("DOC-%1").arg(i)},
                       {"type", "settings"},
                       {"fork", 1},
                       {"modified", "2026-12-13T19:30:00+0000"},
                       {"largeText", true},
                       {"name", QStringLiteral("Document number %1").arg(i)},
                       {"path", QStringLiteral("/charts/ENC_ROOT/US5MA1%1/US5MA1%1.000").arg(i)}};
}

void BM_Store(benchmark::State& state)
{
    static auto* store = new marlix::SQLitePersist("Bench", folder().path());
    const int count = int(state.range(0));
    for (auto _ : state) {
        const bool committed = store->transaction([&] {
            bool ok = true;
            // The insert stands left of && so that it still runs after an earlier one has failed;
            // ok stays false from the first failure on.
            for (int i = 0; i < count; ++i)
                ok = store->insertDocument(QStringLiteral("DOC-%1").arg(i), document(i)) && ok;
            return ok;
        });
        if (!committed)
            state.SkipWithError("transaction did not commit");
    }
    state.counters["documents"] = count;
}

void BM_CApi(benchmark::State& state)
{
    static sqlite3* db = [] {
        sqlite3* handle = nullptr;
        sqlite3_open_v2((folder().path() + "/Direct.sql").toUtf8().constData(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // TEXT PRIMARY KEY brings an index of its own, so with the three created here each row
        // costs a table write and four index writes.
        sqlite3_exec(handle,
                     "CREATE TABLE IF NOT EXISTS Document (Iden TEXT PRIMARY KEY, Type TEXT, Only TEXT, JSON TEXT, Fork INTEGER);"
                     "CREATE INDEX IF NOT EXISTS DocumentType ON Document (Type);"
                     "CREATE INDEX IF NOT EXISTS DocumentFork ON Document (Fork);"
                     "CREATE INDEX IF NOT EXISTS DocumentOnly ON Document (Type, Only);",
                     nullptr, nullptr, nullptr);
        return handle;
    }();
    const int count = int(state.range(0));
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE TRANSACTION", nullptr, nullptr, nullptr);
        sqlite3_stmt* statement = nullptr;
        // Prepared once per transaction inside the timed loop, so a one-document run bears the
        // whole cost of it while a 1,000-document run spreads it. The idens repeat in each pass,
        // so later passes replace rows and the table stops at 1,000.
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO Document (Iden, Type, Only, JSON, Fork) VALUES (?, ?, ?, ?, ?)", -1,
                           &statement, nullptr);
        for (int i = 0; i < count; ++i) {
            // Building and serialising the document is part of the measured time, as the store's
            // loop also calls document() for each insert.
            const QJsonObject d = document(i);
            const QByteArray iden = d.value("iden").toString().toUtf8();
            const QByteArray json = QJsonDocument(d).toJson(QJsonDocument::Compact);
            sqlite3_bind_text(statement, 1, iden.constData(), int(iden.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 2, "settings", -1, SQLITE_TRANSIENT);
            sqlite3_bind_null(statement, 3);
            sqlite3_bind_text(statement, 4, json.constData(), int(json.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(statement, 5, 1);
            sqlite3_step(statement);
            // A stepped statement must be reset before new values can be bound to it for the next
            // row.
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
    }
    state.counters["documents"] = count;
}

// Wall time is used because a thread waiting for the disk uses hardly any CPU time. It also adds
// the /real_time suffix that main() looks up.
BENCHMARK(BM_Store)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CApi)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    for (const char* size : {"1", "100", "1000"})
        marlix::bench::printRatio(reporter, std::string("BM_Store/") + size + "/real_time",
                                  std::string("BM_CApi/") + size + "/real_time", "store transaction",
                                  std::string(size) + " documents", "store / C API; goal: one document under 50 ms");
    return 0;
}

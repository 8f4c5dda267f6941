// The full-text query built from what the user types: whatever the text, the index must accept the
// query, or the index rows of that search are lost.
#include "FuzzSupport.h"

#include "search/IndexedFilesSource.h"

#include <sqlite3.h>

#include <cstdio>

using namespace orvex;

namespace {

// The database is opened once per process in a function-local static and never closed. Its FTS5
// table holds two rows, one with non-ASCII text, so MATCH runs against real content.
sqlite3 *indexDatabase() {
    static sqlite3 *db = [] {
        sqlite3 *opened = nullptr;
        ORVEX_FUZZ_CHECK(sqlite3_open(":memory:", &opened) == SQLITE_OK);
        ORVEX_FUZZ_CHECK(sqlite3_exec(opened,
                                      "CREATE VIRTUAL TABLE files_fts USING fts5(content);"
                                      "INSERT INTO files_fts(rowid, content) VALUES "
                                      "(1, 'quarterly report draft'), (2, 'Überweisung 2024 東京');",
                                      nullptr, nullptr, nullptr) == SQLITE_OK);
        return opened;
    }();
    return db;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::isolateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Inputs for which no query is built are skipped. Only a query that was built must be
    // accepted.
    const auto query = IndexedFilesSource::fullTextQuery(fuzz::text(data, size));
    if (!query)
        return 0;
    sqlite3 *db = indexDatabase();
    sqlite3_stmt *statement = nullptr;
    ORVEX_FUZZ_CHECK(sqlite3_prepare_v2(db, "SELECT rowid FROM files_fts WHERE files_fts MATCH ?", -1,
                                        &statement, nullptr) == SQLITE_OK);
    const QByteArray text = query->toUtf8();
    // The text is bound with its explicit byte length, and SQLITE_TRANSIENT makes SQLite copy it.
    sqlite3_bind_text(statement, 1, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    int status;
    // Every row is stepped through and ignored; only the final status counts.
    while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    // Any status other than SQLITE_DONE means the index rejected the query. The query and SQLite's
    // message are printed before the check below stops the run.
    if (status != SQLITE_DONE)
        std::fprintf(stderr, "query %s: %s\n", text.constData(), sqlite3_errmsg(db));
    // The statement is finalized before the check, so it is released before the check can fail.
    sqlite3_finalize(statement);
    ORVEX_FUZZ_CHECK(status == SQLITE_DONE);
    return 0;
}

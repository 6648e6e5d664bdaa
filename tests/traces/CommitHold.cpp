// Loaded into the real program (LD_PRELOAD) by tst_tracerun: holds the program at the COMMIT that
// follows the write of a delivery record, after telling standard error what the transaction wrote, so
// that the test can kill it exactly between the record's write and its commit.
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

struct sqlite3;
struct sqlite3_stmt;

namespace {
bool recordWritten = false;
bool traceWritten = false;
} // namespace

extern "C" {

int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** statement, const char** tail) {
    using Prepare = int (*)(sqlite3*, const char*, int, sqlite3_stmt**, const char**);
    static const auto next = reinterpret_cast<Prepare>(dlsym(RTLD_NEXT, "sqlite3_prepare_v2"));
    if (sql && std::strstr(sql, "INSERT INTO \"\xC3\x9C"
                                "bernahmen\""))
        recordWritten = true;
    if (sql && recordWritten && std::strstr(sql, "INSERT INTO trc."))
        traceWritten = true;
    return next(db, sql, bytes, statement, tail);
}

int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* argument,
                 char** error) {
    using Exec = int (*)(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char**);
    static const auto next = reinterpret_cast<Exec>(dlsym(RTLD_NEXT, "sqlite3_exec"));
    if (recordWritten && sql && std::strcmp(sql, "COMMIT") == 0) {
        std::fprintf(stderr, "commit held: record%s\n", traceWritten ? " and trace" : "");
        std::fflush(stderr);
        for (;;)
            pause();
    }
    return next(db, sql, callback, argument, error);
}
}

// SQLite, which only the file index uses: opened when the first index is
// built (platform/library_functions.h), so a patch run from the command line
// never loads it nor binds its 1,600 symbols.
#pragma once

#include <sqlite3.h>

namespace qor::content {

// The functions the file index calls, taken from the library by name.
struct sqlite_library {
    decltype(&::sqlite3_open_v2) open_v2;
    decltype(&::sqlite3_close) close;
    decltype(&::sqlite3_exec) exec;
    decltype(&::sqlite3_set_authorizer) set_authorizer;
    decltype(&::sqlite3_prepare_v2) prepare_v2;
    decltype(&::sqlite3_stmt_readonly) stmt_readonly;
    decltype(&::sqlite3_finalize) finalize;
    decltype(&::sqlite3_step) step;
    decltype(&::sqlite3_reset) reset;
    decltype(&::sqlite3_clear_bindings) clear_bindings;
    decltype(&::sqlite3_bind_int) bind_int;
    decltype(&::sqlite3_bind_text) bind_text;
    decltype(&::sqlite3_column_count) column_count;
    decltype(&::sqlite3_column_name) column_name;
    decltype(&::sqlite3_column_int64) column_int64;
    decltype(&::sqlite3_column_text) column_text;
    decltype(&::sqlite3_column_bytes) column_bytes;
    decltype(&::sqlite3_errmsg) errmsg;
    decltype(&::sqlite3_db_mutex) db_mutex;
    decltype(&::sqlite3_mutex_enter) mutex_enter;
    decltype(&::sqlite3_mutex_leave) mutex_leave;
};

// The library, opened on the first call from any thread and kept for the
// life of the process; null when it cannot be opened or lacks a function,
// which is posted once.
const sqlite_library *sqlite();

}  // namespace qor::content

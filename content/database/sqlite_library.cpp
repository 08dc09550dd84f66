// SQLite, opened on first use.
#include "content/database/sqlite_library.h"

#include "platform/library_functions.h"
#include "qor/qor_core.h"

namespace qor::content {

namespace {

// The library's name for its one interface version.
constexpr const char *kLibrary = "libsqlite3.so.0";

// Fills a static table, so the address returned stays good afterwards. It relies on sqlite(), its
// one caller, to run it once.
const sqlite_library *open_library() {
    static sqlite_library library;
    qor::platform::library_functions found(kLibrary);
    if (!found.opened()) {
        object_error(nullptr, "file index: cannot open %s: %s", kLibrary, found.why());
        return nullptr;
    }
    sqlite_library &l = library;
// The field's name gives the symbol's: open_v2 is looked up as "sqlite3_open_v2". A field added to
// the struct needs a line here too, or its pointer stays null.
#define QOR_SQLITE_TAKE(field) found.take(l.field, "sqlite3_" #field)
    QOR_SQLITE_TAKE(open_v2);
    QOR_SQLITE_TAKE(close);
    QOR_SQLITE_TAKE(exec);
    QOR_SQLITE_TAKE(set_authorizer);
    QOR_SQLITE_TAKE(prepare_v2);
    QOR_SQLITE_TAKE(stmt_readonly);
    QOR_SQLITE_TAKE(finalize);
    QOR_SQLITE_TAKE(step);
    QOR_SQLITE_TAKE(reset);
    QOR_SQLITE_TAKE(clear_bindings);
    QOR_SQLITE_TAKE(bind_int);
    QOR_SQLITE_TAKE(bind_text);
    QOR_SQLITE_TAKE(column_count);
    QOR_SQLITE_TAKE(column_name);
    QOR_SQLITE_TAKE(column_int64);
    QOR_SQLITE_TAKE(column_text);
    QOR_SQLITE_TAKE(column_bytes);
    QOR_SQLITE_TAKE(errmsg);
    QOR_SQLITE_TAKE(db_mutex);
    QOR_SQLITE_TAKE(mutex_enter);
    QOR_SQLITE_TAKE(mutex_leave);
#undef QOR_SQLITE_TAKE
    // Asked once after all the lookups, so none is checked singly and a table with a gap is not
    // handed out.
    if (found.missing()) {
        object_error(nullptr, "file index: %s has no function %s", kLibrary, found.missing());
        found.close();
        return nullptr;
    }
    return &l;
}

}  // namespace

const sqlite_library *sqlite() {
    // Initialised once even when threads call together; a null result is kept too, so a failed
    // opening is not tried again.
    static const sqlite_library *const library = open_library();
    return library;
}

}  // namespace qor::content

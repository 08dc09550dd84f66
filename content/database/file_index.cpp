// The file index: an in-memory SQL database built from the search path's
// folders and the registered box classes, made on a thread of its own and put
// in place of the previous one at once, so searches never wait for a build.
// Statements from outside are compiled under an authorizer that lets them
// read the two tables and nothing else.
#include "content/database/file_index.h"
#include "content/database/ascii_fold.h"
#include "content/database/sqlite_library.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <memory>
#include <new>
#include <thread>

#include "qor/qor_filetypes.h"
#include "qor/qor_path.h"
#include "qor/qor_pathnames.h"

// A result's cells are kept in one block: each cell's text ends in a zero
// byte, and cells holds where each begins (kNull for a NULL), row by row.
struct t_db_result {
    static constexpr std::size_t kNull = static_cast<std::size_t>(-1);
    std::vector<std::string> names;
    std::string text;
    std::vector<std::size_t> cells;
    long rows = 0;
};

namespace qor::content {
namespace {

// The library's functions, once a database is open (the library was opened for it).
const sqlite_library &lib() { return *sqlite(); }

// The index in use. A search holds its own reference for as long as it
// reads, so a build never waits for searches: the index it replaces is
// closed when its last search ends.
// Beside the database, each row's id and its searched texts folded as LIKE
// folds them (ASCII letters only), packed in one block: a word search reads
// them instead of running its patterns over every row.
struct folded_rows {
    std::vector<sqlite3_int64> ids;
    std::vector<std::uint32_t> ends;  // four per row: where each text ends
    std::string text;
};

struct index_db {
    sqlite3 *db;
    folded_rows folded;
    explicit index_db(sqlite3 *d) : db(d) {}
    ~index_db() { lib().close(db); }
};
std::mutex g_db_lock;
std::shared_ptr<index_db> g_db;  // guarded by g_db_lock
long g_generation = 0;           // guarded by g_db_lock

std::shared_ptr<index_db> current_index() {
    std::lock_guard<std::mutex> hold(g_db_lock);
    return g_db;
}

void set_index(std::shared_ptr<index_db> next) {
    std::shared_ptr<index_db> old;
    {
        std::lock_guard<std::mutex> hold(g_db_lock);
        old = std::move(g_db);
        g_db = std::move(next);
        ++g_generation;
    }
}
std::atomic<long> g_builds{0};

const char *const kSchema =
    "CREATE TABLE _environment (_id INTEGER PRIMARY KEY NOT NULL, _key TEXT UNIQUE ON CONFLICT REPLACE, "
    "_value TEXT);"
    "CREATE TABLE _things (_id INTEGER PRIMARY KEY NOT NULL, _name TEXT COLLATE NOCASE, "
    "_filename TEXT COLLATE NOCASE DEFAULT '' NOT NULL, _path TEXT COLLATE NOCASE DEFAULT '' NOT NULL, "
    "_kind TEXT DEFAULT '' NOT NULL, _type TEXT, _typedesc TEXT, _package TEXT COLLATE NOCASE, "
    "_desc TEXT DEFAULT '', _tags TEXT, _text TEXT, _used INTEGER, _created TEXT, _modified TEXT, "
    "_added TEXT, _status TEXT, _aliasof TEXT, _refs TEXT, _filtertext TEXT, _meta TEXT, _icon TEXT, "
    "_factory INTEGER, UNIQUE (_name, _kind, _typedesc));";

// Outside statements may read _things and _environment, and call functions.
int reads_only(void *, int action, const char *a, const char *, const char *, const char *) {
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
        return SQLITE_OK;
    case SQLITE_READ:
        return a && (!std::strcmp(a, "_things") || !std::strcmp(a, "_environment")) ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

// Seconds since 1904, as file references keep dates, to seconds since 1970.
std::time_t from_1904(std::uint64_t seconds) {
    // Taken in unsigned arithmetic: a date before 1904 or far ahead wraps
    // back to its own value instead of overflowing.
    return static_cast<std::time_t>(static_cast<std::int64_t>(seconds - 2082844800ULL));
}

// The local time as "%4u-%02u-%02u %02u:%02u:%02u" in out; its length.
// Written by hand for the years of four digits: a build formats two dates
// per file.
std::size_t stamp(std::time_t t, char (&out)[32]) {
    std::tm tm{};
    localtime_r(&t, &tm);
    const unsigned year = unsigned(tm.tm_year + 1900);
    if (year < 1000 || year > 9999)
        return static_cast<std::size_t>(std::snprintf(out, sizeof out, "%4u-%02u-%02u %02u:%02u:%02u", year,
                                                      unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday),
                                                      unsigned(tm.tm_hour), unsigned(tm.tm_min), unsigned(tm.tm_sec)));
    const auto two = [](char *at, int v) {
        at[0] = static_cast<char>('0' + v / 10 % 10);
        at[1] = static_cast<char>('0' + v % 10);
    };
    two(out, static_cast<int>(year / 100));
    two(out + 2, static_cast<int>(year % 100));
    out[4] = '-';
    two(out + 5, tm.tm_mon + 1);
    out[7] = '-';
    two(out + 8, tm.tm_mday);
    out[10] = ' ';
    two(out + 11, tm.tm_hour);
    out[13] = ':';
    two(out + 14, tm.tm_min);
    out[16] = ':';
    two(out + 17, tm.tm_sec);
    out[19] = 0;
    return 19;
}

std::string stamp(std::time_t t) {
    char buf[32];
    return std::string(buf, stamp(t, buf));
}

std::string native_of(t_path path, const char *name) {
    char out[QOR_PATH_CHARS];
    if (path_toabsolutesystempath(path, name, out) != 0) return std::string();
    return out;
}

bool inside(const std::string &folder, const std::string &root) {
    if (root.empty() || folder.size() < root.size() || folder.compare(0, root.size(), root) != 0) return false;
    return folder.size() == root.size() || folder[root.size()] == '/' || root.back() == '/';
}

// The packages' folders by name.
std::vector<std::pair<std::string, std::string>> package_folders() {
    std::vector<std::pair<std::string, std::string>> out;
    auto *table = static_cast<t_dictionary *>(gensym("##qor_packages##")->binding);
    if (!table) return out;
    long n = 0;
    symbol **keys = nullptr;
    if (dictionary_getkeys(table, &n, &keys) == 0 && keys) {
        for (long i = 0; i < n; ++i) {
            object *info = nullptr;
            t_atom_long vol = 0;
            if (dictionary_getdictionary(table, keys[i], &info) == 0 && info &&
                dictionary_getlong(reinterpret_cast<t_dictionary *>(info), gensym("vol"), &vol) == 0 && vol) {
                const std::string native = native_of(static_cast<t_path>(vol), "");
                if (!native.empty()) out.emplace_back(keys[i]->name, native);
            }
        }
        dictionary_freekeys(table, n, keys);
    }
    return out;
}

struct statement {
    sqlite3_stmt *s = nullptr;
    statement(sqlite3 *db, const char *sql) { lib().prepare_v2(db, sql, -1, &s, nullptr); }
    ~statement() { lib().finalize(s); }
    void text(int i, const std::string &v) { lib().bind_text(s, i, v.c_str(), -1, SQLITE_TRANSIENT); }
    // A text that stays in place until run() is done with it.
    void text_kept(int i, const char *v, std::size_t n) {
        lib().bind_text(s, i, v, static_cast<int>(n), SQLITE_STATIC);
    }
    void run() {
        lib().step(s);
        lib().reset(s);
        lib().clear_bindings(s);
    }
};

// One item of a listed folder with the texts of its row, all made while
// listing: the names are symbols' texts, the dates kept here.
struct listed_file {
    const char *name = "";
    const char *kind = "";
    char four[5] = {0};
    bool typed = false, dated = false;
    std::uint8_t created_length = 0, modified_length = 0;
    char created[32], modified[32];
};

// The rows of one folder of the search path, ready to go in.
struct listed_folder {
    std::string conformed, package;
    bool factory = false;
    std::vector<listed_file> files;
};

// Lists one folder: each visible item with its kind (from its name and its
// stored type) and its dates from the listing. Safe on any thread.
listed_folder list_folder(const index_folder &folder, const std::vector<std::pair<std::string, std::string>> &packages) {
    listed_folder out;
    out.factory = folder.factory;
    char pathname[QOR_PATH_CHARS], conformed[QOR_PATH_CHARS];
    if (path_topathname(folder.path, "", pathname) != 0) return out;
    if (path_nameconform(pathname, conformed, QOR_PATHSTYLE_DEFAULT, QOR_PATHTYPE_DATABASE) != 0) return out;
    const std::string native = native_of(folder.path, "");
    for (const auto &p : packages)
        if (inside(native, p.second)) out.package = p.first;
    void *list = path_openfolder(folder.path);
    if (!list) return out;
    out.conformed = conformed;
    t_fileref ref;
    // The listing holds each item's status and stored type: a file's kind
    // comes from its name and that type, its dates from the listing.
    while (path_foldernextfileref(list, &ref)) {
        const char *name = ref.name ? ref.name->name : "";
        if (name[0] == '.' || !name[0]) continue;
        const bool is_folder = ref.flags & FILEREF_FOLDER;
        const t_fourcc type = fileref_getfiletype(&ref, 0);
        symbol *kind = nullptr;
        if (filekind_getname_fromfilename_ext(name, is_folder ? 0 : type, &kind, 1) == 0)
            filekind_resolve_folderkinds(name, folder.path, &kind);
        else
            kind = gensym(is_folder ? "folder" : "file");
        listed_file &file = out.files.emplace_back();
        file.name = name;
        file.kind = kind && kind->name[0] ? kind->name : "";
        const char four[5] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
        file.typed = type != 0;
        std::memcpy(file.four, four, sizeof four);
        std::uint64_t created = 0, modified = 0;
        file.dated = fileref_getdatesandsize(&ref, &modified, nullptr, &created, nullptr) == 0;
        if (file.dated) {
            file.created_length = static_cast<std::uint8_t>(stamp(from_1904(created), file.created));
            file.modified_length = static_cast<std::uint8_t>(stamp(from_1904(modified), file.modified));
        }
    }
    path_closefolder(list);
    return out;
}

// The file rows go in kBatch at a time through one statement of as many
// rows: most of a single row's insertion is running its statement. Each row
// is still its own INSERT OR IGNORE, in order, so the rows and their ids are
// those of one insertion after the other.
class file_rows {
public:
    file_rows(sqlite3 *db, const std::string &added)
        : one_(db, sql(1).c_str()), many_(db, sql(kBatch).c_str()), added_(added) {}
    file_rows(const file_rows &) = delete;
    file_rows &operator=(const file_rows &) = delete;

    // The texts of folder and file stay in place until finish().
    void add(const listed_folder &folder, const listed_file &file) {
        pending_.push_back({&folder, &file});
        if (pending_.size() < kBatch || !many_.s) return;
        for (std::size_t i = 0; i < kBatch; ++i) bind(many_, static_cast<int>(i) * kColumns, pending_[i]);
        many_.run();
        pending_.clear();
    }
    void finish() {
        for (const row &r : pending_) {
            bind(one_, 0, r);
            one_.run();
        }
        pending_.clear();
    }

private:
    static constexpr std::size_t kBatch = 32;
    static constexpr int kColumns = 10;  // bound per row
    struct row {
        const listed_folder *folder;
        const listed_file *file;
    };

    static std::string sql(std::size_t rows) {
        std::string out =
            "INSERT OR IGNORE INTO _things (_name, _filename, _path, _kind, _type, _created, _modified, _added, "
            "_package, _factory, _typedesc, _status, _desc, _tags, _refs, _filtertext, _meta) VALUES ";
        for (std::size_t i = 0; i < rows; ++i)
            out += std::string(i ? ", " : "") + "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', '', '', '', '', '', '')";
        return out;
    }

    // The row's texts to the statement's parameters after the first at.
    void bind(statement &insert, int at, const row &r) {
        const listed_folder &folder = *r.folder;
        const listed_file &file = *r.file;
        const std::size_t name_length = std::strlen(file.name);
        insert.text_kept(at + 1, file.name, name_length);
        insert.text_kept(at + 2, file.name, name_length);
        insert.text_kept(at + 3, folder.conformed.data(), folder.conformed.size());
        insert.text_kept(at + 4, file.kind, std::strlen(file.kind));
        if (file.typed) insert.text_kept(at + 5, file.four, std::strlen(file.four));
        if (file.dated) {
            insert.text_kept(at + 6, file.created, file.created_length);
            insert.text_kept(at + 7, file.modified, file.modified_length);
        }
        insert.text_kept(at + 8, added_.data(), added_.size());
        if (!folder.package.empty()) insert.text_kept(at + 9, folder.package.data(), folder.package.size());
        lib().bind_int(insert.s, at + 10, folder.factory ? 1 : 0);
    }

    statement one_, many_;
    const std::string &added_;
    std::vector<row> pending_;
};

// Lists the search path's folders on threads of their own while the build
// puts in the rows of those already listed, in the folders' order, so the
// rows and their ids are those of one listing after the other. Asking each
// item's status and stored type is most of a build's time, and the folders
// are independent. The build's thread lists a folder too when it needs one
// that no thread has taken.
class folder_listers {
public:
    folder_listers(const std::vector<index_folder> &folders,
                   const std::vector<std::pair<std::string, std::string>> &packages)
        : folders_(folders), packages_(packages), listed_(folders.size()), ready_(folders.size(), 0) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t count = std::min<std::size_t>({kMostThreads, cores, folders.size() / 2});
        for (std::size_t i = 0; i < count; ++i) {
            try {
                threads_.emplace_back([this] {
                    while (list_next()) {
                    }
                });
            } catch (const std::exception &) {
                break;  // fewer threads list, or only the build's
            }
        }
    }
    ~folder_listers() {
        next_ = folders_.size();
        for (std::thread &t : threads_) t.join();
    }
    folder_listers(const folder_listers &) = delete;
    folder_listers &operator=(const folder_listers &) = delete;

    // The listing of folder i, once it is made; it stays while the listers
    // do. A folder no thread has taken yet the caller lists itself; one being
    // listed it waits for.
    const listed_folder &listed(std::size_t i) {
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(lock_);
                if (ready_[i]) return listed_[i];
                if (next_ > i) {
                    done_.wait(hold, [&] { return ready_[i] != 0; });
                    return listed_[i];
                }
            }
            list_next();
        }
    }

private:
    static constexpr std::size_t kMostThreads = 4;

    // Lists the next folder not yet taken; false when none is left.
    bool list_next() {
        const std::size_t i = next_.fetch_add(1);
        if (i >= folders_.size()) return false;
        listed_folder made;
        try {
            made = list_folder(folders_[i], packages_);
        } catch (const std::bad_alloc &) {
            made = {};  // the folder is left out rather than the build lost
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            listed_[i] = std::move(made);
            ready_[i] = 1;
        }
        done_.notify_all();
        return true;
    }

    const std::vector<index_folder> &folders_;
    const std::vector<std::pair<std::string, std::string>> &packages_;
    std::vector<listed_folder> listed_;
    std::vector<char> ready_;  // guarded by lock_
    std::atomic<std::size_t> next_{0};
    std::mutex lock_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
};

// A row given whole; its column names must be those of the table.
void add_row(sqlite3 *db, const index_row &row) {
    static const char *const columns[] = {"_name", "_filename", "_path", "_kind", "_type", "_typedesc", "_package",
                                          "_desc", "_tags", "_text", "_created", "_modified", "_added", "_status",
                                          "_aliasof", "_refs", "_filtertext", "_meta", "_icon", "_factory", "_id"};
    std::string names, marks;
    for (const auto &cell : row) {
        bool known = false;
        for (const char *c : columns) known = known || cell.first == c;
        if (!known) return;
        names += (names.empty() ? "" : ", ") + cell.first;
        marks += marks.empty() ? "?" : ", ?";
    }
    if (names.empty()) return;
    statement insert(db, ("INSERT OR IGNORE INTO _things (" + names + ") VALUES (" + marks + ")").c_str());
    for (std::size_t i = 0; i < row.size(); ++i) insert.text(static_cast<int>(i + 1), row[i].second);
    insert.run();
}

folded_rows fold_rows(sqlite3 *db) {
    folded_rows out;
    statement rows(db, "SELECT _id, _filename, _name, _tags, _desc FROM _things ORDER BY _id");
    if (!rows.s) return out;
    while (lib().step(rows.s) == SQLITE_ROW) {
        out.ids.push_back(lib().column_int64(rows.s, 0));
        for (int c = 1; c <= 4; ++c) {
            const auto *t = lib().column_text(rows.s, c);
            for (; t && *t; ++t) out.text += ascii_lower(static_cast<char>(*t));
            out.ends.push_back(static_cast<std::uint32_t>(out.text.size()));
        }
    }
    return out;
}

}  // namespace

long file_index_build(const std::vector<index_folder> &folders, const std::vector<std::string> &classes,
                      const std::vector<index_row> &rows) {
    if (!sqlite()) return -1;
    sqlite3 *db = nullptr;
    if (lib().open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        lib().close(db);
        return -1;
    }
    if (lib().exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        lib().close(db);
        return -1;
    }
    const std::string added = stamp(std::time(nullptr));
    lib().exec(db, "BEGIN", nullptr, nullptr, nullptr);
    {
        statement env(db, "INSERT INTO _environment (_key, _value) VALUES ('builddate', ?1)");
        env.text(1, added + "\n");
        env.run();
        const auto packages = package_folders();
        folder_listers listers(folders, packages);
        for (const index_row &row : rows) add_row(db, row);
        file_rows files(db, added);
        for (std::size_t i = 0; i < folders.size(); ++i) {
            const listed_folder &folder = listers.listed(i);
            for (const listed_file &file : folder.files) files.add(folder, file);
        }
        files.finish();
        statement objects(db,
                          "INSERT OR IGNORE INTO _things (_name, _filename, _added, _kind, _package, _factory, "
                          "_typedesc, _status, _desc, _tags, _refs, _filtertext, _meta) "
                          "VALUES (?1, ?2, ?3, 'object', 'Qor', 1, 'Internal object', '', '', '', '', '', '')");
        for (const std::string &c : classes) {
            objects.text(1, c);
            objects.text(2, c);
            objects.text(3, added);
            objects.run();
        }
    }
    lib().exec(db, "COMMIT", nullptr, nullptr, nullptr);
    auto index = std::make_shared<index_db>(db);
    index->folded = fold_rows(db);
    lib().set_authorizer(db, reads_only, nullptr);
    set_index(std::move(index));
    ++g_builds;
    return 0;
}

void file_index_clear() { set_index(nullptr); }

long file_index_buildcount() { return g_builds.load(); }

long file_index_generation() {
    std::lock_guard<std::mutex> hold(g_db_lock);
    return g_generation;
}

namespace {

// Says on the console why the index refused a statement or failed on it.
// Searches share the connection: its last error is read and copied under its
// lock, so that no other search's error frees the text meanwhile.
void post_failure(sqlite3 *db, const char *what) {
    sqlite3_mutex *hold = lib().db_mutex(db);
    lib().mutex_enter(hold);
    const char *text = lib().errmsg(db);
    const std::string why = text ? text : "";
    lib().mutex_leave(hold);
    object_error(nullptr, "file index: %s: %s", what, why.c_str());
}

// One statement from outside, compiled under the authorizer; null when it
// does not compile, is more than one statement or does not only read, each
// said on the console.
sqlite3_stmt *prepare_reading(sqlite3 *db, const char *sql) {
    sqlite3_stmt *s = nullptr;
    const char *tail = nullptr;
    const int rc = lib().prepare_v2(db, sql, -1, &s, &tail);
    if (rc != SQLITE_OK || !s) {
        // An empty text compiles to no statement and is no error.
        if (rc != SQLITE_OK) post_failure(db, "a statement was refused");
        lib().finalize(s);
        return nullptr;
    }
    while (tail && *tail && std::strchr(" \t\r\n;", *tail)) ++tail;
    if ((tail && *tail) || !lib().stmt_readonly(s)) {
        object_error(nullptr, "file index: a statement was refused: only one statement that reads is run");
        lib().finalize(s);
        return nullptr;
    }
    return s;
}

// Runs one reading statement from outside to its end: start is given the
// statement before its first step, row the statement at each row; 1 when it
// does not compile, does not only read or fails on the way.
template <typename Start, typename Row>
long step_reading(sqlite3 *db, const char *sql, Start &&start, Row &&row) {
    sqlite3_stmt *s = prepare_reading(db, sql);
    if (!s) return 1;
    start(s);
    int rc = 0;
    while ((rc = lib().step(s)) == SQLITE_ROW) row(s);
    if (rc != SQLITE_DONE) post_failure(db, "a statement failed");
    lib().finalize(s);
    return rc == SQLITE_DONE ? 0 : 1;
}

// The statement's result in *result (or dropped without a place for it).
long run_reading(sqlite3 *db, const char *sql, t_db_result **result) {
    auto r = std::make_unique<t_db_result>();
    int columns = 0;
    const auto start = [&r, &columns](sqlite3_stmt *s) {
        columns = lib().column_count(s);
        for (int c = 0; c < columns; ++c)
            r->names.emplace_back(lib().column_name(s, c) ? lib().column_name(s, c) : "");
    };
    const auto row = [&r, &columns](sqlite3_stmt *s) {
        for (int c = 0; c < columns; ++c) {
            const auto *t = reinterpret_cast<const char *>(lib().column_text(s, c));
            if (!t) {
                r->cells.push_back(t_db_result::kNull);
                continue;
            }
            r->cells.push_back(r->text.size());
            r->text.append(t, static_cast<std::size_t>(lib().column_bytes(s, c))).push_back('\0');
        }
        ++r->rows;
    };
    const long rc = step_reading(db, sql, start, row);
    if (rc != 0) return rc;
    if (result) *result = r.release();
    return 0;
}

}  // namespace

long file_index_select(t_db_result **result, const std::function<bool(const index_texts &)> &keep,
                       const std::string &head, const std::string &tail) {
    if (result) *result = nullptr;
    const std::shared_ptr<index_db> index = current_index();
    if (!index) return -1;
    // The statement names the kept rows by their ids: numbers of the index,
    // never text from outside.
    std::string sql = head + " _id IN (";
    const folded_rows &f = index->folded;
    const std::string_view all(f.text);
    std::uint32_t at = 0;
    bool first = true;
    for (std::size_t i = 0; i < f.ids.size(); ++i) {
        const std::uint32_t *e = &f.ends[i * 4];
        const index_texts texts{all.substr(at, e[0] - at), all.substr(e[0], e[1] - e[0]),
                                all.substr(e[1], e[2] - e[1]), all.substr(e[2], e[3] - e[2])};
        at = e[3];
        if (!keep(texts)) continue;
        sql += first ? "" : ",";
        sql += std::to_string(f.ids[i]);
        first = false;
    }
    sql += ")" + tail;
    return run_reading(index->db, sql.c_str(), result);
}

}  // namespace qor::content

namespace qor::content {

long file_index_each(const char *sql, const std::function<void(long fields, const char *const *values)> &row) {
    if (!sql) return 1;
    const std::shared_ptr<index_db> index = current_index();
    if (!index) return -1;
    std::vector<const char *> values;
    const auto start = [&values](sqlite3_stmt *s) {
        values.assign(static_cast<std::size_t>(lib().column_count(s)), nullptr);
    };
    const auto each = [&values, &row](sqlite3_stmt *s) {
        for (std::size_t c = 0; c < values.size(); ++c)
            values[c] = reinterpret_cast<const char *>(lib().column_text(s, static_cast<int>(c)));
        row(static_cast<long>(values.size()), values.data());
    };
    return step_reading(index->db, sql, start, each);
}

}  // namespace qor::content

long qordb_query_direct(t_db_result **result, const char *sql) {
    if (result) *result = nullptr;
    if (!sql) return 1;
    const std::shared_ptr<qor::content::index_db> index = qor::content::current_index();
    if (!index) return -1;
    return qor::content::run_reading(index->db, sql, result);
}

long db_result_numrecords(t_db_result *r) { return r ? r->rows : 0; }
long db_result_numfields(t_db_result *r) { return r ? static_cast<long>(r->names.size()) : 0; }

const char *db_result_fieldname(t_db_result *r, long column) {
    if (!r || column < 0 || column >= db_result_numfields(r)) return nullptr;
    return r->names[static_cast<std::size_t>(column)].c_str();
}

const char *db_result_string(t_db_result *r, long row, long column) {
    if (!r || row < 0 || row >= db_result_numrecords(r) || column < 0 || column >= db_result_numfields(r))
        return nullptr;
    const std::size_t at = r->cells[static_cast<std::size_t>(row) * r->names.size() + static_cast<std::size_t>(column)];
    return at == t_db_result::kNull ? nullptr : r->text.data() + at;
}

long db_result_long(t_db_result *r, long row, long column) {
    const char *t = db_result_string(r, row, column);
    long v = 0;
    return t && std::sscanf(t, "%ld", &v) == 1 ? v : 0;
}

void db_result_free(t_db_result *r) { delete r; }

long qordb_escape_singlequotes(const char *text, char **out) {
    if (!out) return 0;
    *out = const_cast<char *>(text);
    if (!text || !std::strchr(text, '\'')) return 0;
    std::size_t n = 0;
    for (const char *p = text; *p; ++p) n += *p == '\'' ? 2 : 1;
    char *copy = static_cast<char *>(sysmem_newptr(static_cast<long>(n + 1)));
    if (!copy) return 0;
    char *w = copy;
    for (const char *p = text; *p; ++p) {
        *w++ = *p;
        if (*p == '\'') *w++ = '\'';
    }
    *w = 0;
    *out = copy;
    return 1;
}

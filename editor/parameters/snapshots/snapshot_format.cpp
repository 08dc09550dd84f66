// The snapshot dictionary and its file: the reader that parses one, the
// writer that assembles one, the file reference with its id, the snapshot
// folder, the names of new files and the database metadata.
#include "editor/parameters/snapshots/snapshot_format.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/paths/path_names.h"
#include "files/paths/standard_folders.h"
#include "kernel/foundation/text_fit.h"
#include "kernel/model/object_model.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_json.h"
#include "qor/qor_logging.h"

namespace fs = std::filesystem;
using qor::kernel::as_method;

namespace qor::snapshots {

// The table is filled on the first call and shared from then on. The symbols are matched to the
// fields by position, so a new field needs its symbol at the same place here.
const format_symbols &fsym() {
    static const format_symbols s{
        gensym("filetype"),        gensym("version"),        gensym("minorversion"),
        gensym("name"),            gensym("origin"),         gensym("type"),
        gensym("subtype"),         gensym("embed"),          gensym("snapshot_is_zipped"),
        gensym("snapshot"),        gensym("snapshotlist"),   gensym("fileref"),
        gensym("filename"),        gensym("filepath"),       gensym("filepos"),
        gensym("snapshotfileid"),  gensym("entries"),        gensym("current_snapshot"),
        gensym("momentary_snapshot"), gensym("list"),        gensym("Undefined"),
        gensym(""),                gensym("YorvSnapshot"),   gensym("patcher")};
    return s;
}

// True when bit 0x04 is set and 0x08 is not: flags 0x04 give true, 0x0C give false. Callers use it
// to leave out writing files and changing the embed state.
bool runtime_only() {
    const int flags = qor_target_flags_get();
    return (flags & 0x04) && !(flags & 0x08);
}

namespace {

// The text is a format that takes one string, so a message without an argument still needs a %s
// and an empty one.
void log_error(const char *text, const char *arg) {
    if (t_qorlogger *l = qorlog_getlogger("qor")) qorlogger_log(l, QORLOG_LEVEL_ERROR, text, arg ? arg : "");
}


// The result still belongs to the dictionary it was found in and must not be freed by the caller.
t_dictionary *sub_dict(t_dictionary *d, symbol *key) {
    object *o = nullptr;
    if (!d || dictionary_getdictionary(d, key, &o) != 0) return nullptr;
    return as_dict(o);
}

// A symbol entry; a string entry reads as its text.
symbol *sym_entry(t_dictionary *d, symbol *key, bool *present = nullptr) {
    atom a;
    if (present) *present = false;
    if (!d || dictionary_getatom(d, key, &a) != 0) return nullptr;
    if (atom_gettype(&a) == ATOM_SYM) {
        if (present) *present = true;
        return atom_getsym(&a);
    }
    // The folder of a file reference is stored as a string, not a symbol, so reading references
    // depends on this second try.
    const char *text = nullptr;
    if (dictionary_getstring(d, key, &text) == 0 && text) {
        if (present) *present = true;
        return gensym(text);
    }
    return nullptr;
}

// Leaves the value alone when the entry is missing or is not an integer. Callers therefore set
// their default first, such as -1 for a file position.
bool long_entry(t_dictionary *d, symbol *key, t_atom_long *v) {
    atom a;
    if (!d || dictionary_getatom(d, key, &a) != 0 || atom_gettype(&a) != ATOM_LONG) return false;
    *v = atom_getlong(&a);
    return true;
}

// The old entry goes before the new one is added, and a null symbol is stored as the empty one.
void replace_sym(t_dictionary *d, symbol *key, symbol *v) {
    dictionary_deleteentry(d, key);
    dictionary_appendsym(d, key, v ? v : fsym().empty);
}

qorclass *g_reader = nullptr;
qorclass *g_writer = nullptr;

// Payload and list point into the held dictionary and go with it, so they are not freed
// separately.
void reader_free(t_snapshotreader *x) {
    if (x->held) object_free(x->held);
    x->held = nullptr;
}

// A writer that works by reference does not own a payload or list still waiting here. Otherwise
// both are clones of its own and are freed. Anything already built in belongs to the built
// dictionary.
void writer_free(t_snapshotwriter *x) {
    if (x->built) object_free(x->built);
    if (!x->byref) {
        if (x->payload) object_free(x->payload);
        if (x->list) object_free(x->list);
    }
    x->built = x->payload = x->list = nullptr;
}

// Looks for each class by name before making it, so a class that is already registered is used
// again. It must run before the first object is allocated, since the class pointers are null until
// then.
void init_classes() {
    if (g_reader) return;
    g_reader = class_findbyname(gensym("nobox"), gensym("snapshotreader"), nullptr);
    if (!g_reader) {
        g_reader = class_new("snapshotreader", nullptr, as_method(reader_free), sizeof(t_snapshotreader), nullptr, 0, 0);
        class_register(gensym("nobox"), g_reader);
    }
    g_writer = class_findbyname(gensym("nobox"), gensym("snapshotwriter"), nullptr);
    if (!g_writer) {
        g_writer = class_new("snapshotwriter", nullptr, as_method(writer_free), sizeof(t_snapshotwriter), nullptr, 0, 0);
        class_register(gensym("nobox"), g_writer);
    }
}

// Parses the held dictionary into the reader's fields; false when it is no snapshot.
bool parse(t_snapshotreader *x) {
    // The file type, type, version and name are required; the rest gets defaults. A failure may
    // leave the fields half filled, so the reader is then not to be used.
    const format_symbols &s = fsym();
    t_dictionary *d = x->held;
    atom a;
    if (!d || dictionary_getatom(d, s.filetype, &a) != 0 || atom_gettype(&a) != ATOM_SYM) return false;
    x->filetype = atom_getsym(&a);
    if (dictionary_getatom(d, s.type, &a) != 0 || atom_gettype(&a) != ATOM_SYM) return false;
    x->type = atom_getsym(&a);
    if (!long_entry(d, s.version, &x->version)) return false;
    // The default is set first because long_entry does not touch it when the entry is missing.
    x->minorversion = 0;
    long_entry(d, s.minorversion, &x->minorversion);
    // Version 2 is what build writes; a higher one is refused.
    if (x->version > 2) return false;
    if (dictionary_getatom(d, s.name, &a) != 0 || atom_gettype(&a) != ATOM_SYM) return false;
    x->name = atom_getsym(&a);
    x->origin = sym_entry(d, s.origin);
    if (!x->origin) x->origin = s.empty;
    x->subtype = sym_entry(d, s.subtype);
    if (!x->subtype) x->subtype = s.empty;
    x->zipped = 0;
    long_entry(d, s.zipped, &x->zipped);
    // Both point into the held dictionary. After a change to that dictionary parse must run again,
    // or these pointers may be stale.
    x->payload = sub_dict(d, s.snapshot);
    x->list = sub_dict(d, s.snapshotlist);
    x->ref_filename = x->ref_folder = s.empty;
    x->ref_pos = -1;
    if (t_dictionary *ref = sub_dict(d, s.fileref)) {
        if (symbol *f = sym_entry(ref, s.filename)) x->ref_filename = f;
        if (symbol *f = sym_entry(ref, s.filepath)) x->ref_folder = f;
        long_entry(ref, s.filepos, &x->ref_pos);
    }
    return true;
}

// Takes over the dictionary whatever happens: it is freed here when no reader can be made, and by
// the reader's own clean-up when parsing fails. The caller must not free it after a null result.
t_snapshotreader *reader_over(t_dictionary *owned) {
    t_snapshotreader *x = snapshotreader_new();
    if (!x) {
        object_free(owned);
        return nullptr;
    }
    x->held = owned;
    if (!parse(x)) {
        object_free(x);
        return nullptr;
    }
    return x;
}

// Only a regular file is read: a document's reference may name anything,
// and a device or a pipe would never end (or never start).
bool read_text(const std::string &path, std::string &out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    // The check is made again on the open descriptor, because the path may have come to name
    // something else since the first one.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        // Read at the size it has, and on while it grows.
        out.resize(static_cast<size_t>(st.st_size) + 1);
        size_t have = 0;
        for (;;) {
            // The buffer starts one byte larger than the file. For 100 bytes the first read leaves
            // one byte free, and the second returns 0 and ends the loop. With a full buffer a read
            // of length zero would look like the end of the file, so it is doubled first.
            if (have == out.size()) out.resize(out.size() * 2);
            const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
            // An interrupted read has delivered nothing and is simply repeated.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            have += static_cast<size_t>(n);
        }
        // Cuts off the unused part, so the length is that of the bytes read.
        out.resize(have);
    }
    ::close(fd);
    return ok;
}

// Null both for text that is no dictionary and for a dictionary that is no snapshot. The reader
// owns the parsed dictionary.
t_snapshotreader *reader_of_text(const std::string &text) {
    t_dictionary *d = dictionary_fromjson(text.c_str());
    return d ? reader_over(d) : nullptr;
}

// Turns a folder's path name into its id; 0 stands for no folder, and callers test for it.
t_path folder_id(symbol *folder) {
    if (!folder || !*folder->name) return 0;
    t_path p = 0;
    char name[QOR_FILENAME_CHARS];
    if (path_frompathname(folder->name, &p, name) != 0) return 0;
    return name[0] ? 0 : p;  // a file named there is no folder
}

// The way back from id to path name. Null for id 0 or a failed conversion, so the result needs a
// test before use.
symbol *folder_name(t_path p) {
    char name[QOR_PATH_CHARS];
    if (!p || path_topathname(p, nullptr, name) != 0) return nullptr;
    return gensym(name);
}

// The name from the dictionary entry, a default when absent.
symbol *entry_or_empty(t_dictionary *d, symbol *key) {
    symbol *s = sym_entry(d, key);
    return s ? s : fsym().empty;
}

// Adds the suffix only to a name without a dot: Lead gets it, Lead.txt and v1.2 stay as they are.
// An empty name stays empty, which callers read as no name given.
std::string with_suffix(const char *name) {
    std::string n = name ? name : "";
    if (!n.empty() && n.find('.') == std::string::npos) n += kSuffix;
    return n;
}

bool ends_with_suffix(const std::string &name) {
    const size_t n = std::strlen(kSuffix);
    // The name must be longer than the suffix, so a name that is nothing but the suffix does not
    // pass.
    return name.size() > n && name.compare(name.size() - n, n, kSuffix) == 0;
}

// The file name a snapshot's name gives, before its suffix: one whole name,
// so that a name holding separators ("Verse/Chorus", "Take: 1", "../x")
// names a file in the folder and never one elsewhere. It leaves room for
// the date, a number and the suffix.
std::string file_base(const char *name) {
    std::string base = name ? name : "";
    // Each separator becomes an underscore: Verse/Chorus gives Verse_Chorus.
    for (char &c : base)
        if (qor::files::is_path_separator(c)) c = '_';
    constexpr size_t kRoom = 40;
    // The limit counts bytes and leaves one for the closing null. An underscore with eight date
    // digits and then _12 take 12 of the 40 reserved bytes, and the suffix must fit into the rest.
    base.resize(qor::kernel::utf8_cut_length(base.data(), base.size(), QOR_FILENAME_CHARS - 1 - kRoom));
    return base;
}

// Writes the whole text beside the file and renames it over the file, so that
// a failure leaves the old file whole.
bool write_beside(const std::string &path, std::string_view text) {
    static std::mt19937_64 rng{std::random_device{}()};
    char tag[24];
    std::snprintf(tag, sizeof tag, ".%016llx", static_cast<unsigned long long>(rng()));
    // The temporary file lies in the same folder, so the rename stays within one file system and
    // replaces the old file in one step.
    const std::string temp = path + tag + ".tmp";
    // O_EXCL makes the call fail when the name is already taken, so no existing file is written
    // over.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    // A write may take only part of the text; the loop goes on from where it stopped. A result of
    // 0 counts as failure, since it would otherwise repeat without end.
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only on closing, so this result counts as well.
    if (::close(fd) != 0) ok = false;
    // The old file is replaced only after all bytes are written and the file is closed. On any
    // failure up to here the temporary file is removed.
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

// The snapshot files this program wrote, by full path: the origin written
// into each and the length and hash of the text written. A file that still
// holds that text has that origin: it is read but need not be parsed.
struct written_file {
    symbol *origin;
    size_t length;
    // Comes from std::hash and is meant for this run only; it is not stored in a file.
    size_t hash;
};

// Guards g_written; remember_written and written_origin both hold it while they touch the map.
std::mutex g_written_lock;
std::unordered_map<std::string, written_file> g_written;
// At this many entries the whole map is emptied. That costs only time, as a forgotten file is
// parsed again. The cache of ids uses the same limit.
constexpr size_t kWrittenFilesKept = 4096;

size_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }

void remember_written(const std::string &path, std::string_view text, symbol *origin) {
    // The hash is worked out before the lock is taken, so that a long text does not hold up other
    // threads.
    const written_file f{origin, text.size(), hash_of(text)};
    std::lock_guard<std::mutex> hold(g_written_lock);
    if (g_written.size() >= kWrittenFilesKept) g_written.clear();
    g_written[path] = f;
}

// The origin of the file's text when it is a file this program wrote and
// the text is still what it wrote; null otherwise.
symbol *written_origin(const std::string &path, const std::string &text) {
    written_file known{};
    {
        std::lock_guard<std::mutex> hold(g_written_lock);
        auto it = g_written.find(path);
        if (it == g_written.end()) return nullptr;
        // Copied out under the lock, so the hash below can be computed without it and a cleared
        // map does no harm.
        known = it->second;
    }
    // The length is compared first, so a text of another length is not hashed.
    return known.length == text.size() && known.hash == hash_of(text) ? known.origin : nullptr;
}

// Makes the built dictionary anew from the writer's fields. The text of a file is built without a
// reference to itself; a dictionary for a document gets one when the writer has a file name.
void build(t_snapshotwriter *x, bool withref) {
    const format_symbols &s = fsym();
    if (x->built) object_free(x->built);
    // The mark is set again only by snapshotwriter_saveto. A build with the reference must not
    // pass for the one that was written to a file.
    x->built_for_file = 0;
    t_dictionary *d = dictionary_new();
    x->built = d;
    dictionary_appendsym(d, s.filetype, s.yorvsnapshot);
    dictionary_appendlong(d, s.version, 2);
    dictionary_appendlong(d, s.minorversion, 0);
    dictionary_appendsym(d, s.name, x->name ? x->name : s.empty);
    dictionary_appendsym(d, s.origin, x->origin ? x->origin : s.empty);
    dictionary_appendsym(d, s.type, x->type ? x->type : s.empty);
    dictionary_appendsym(d, s.subtype, x->subtype ? x->subtype : s.empty);
    dictionary_appendlong(d, s.embed, x->embed ? 1 : 0);
    // Left out when zero, which parse reads the same way.
    if (x->zipped) dictionary_appendlong(d, s.zipped, 1);
    if (x->payload) {
        // By reference, the caller's own dictionary goes in and the writer lets go of it, so a
        // second build would have no payload. Otherwise a clone goes in and the writer can build
        // as often as needed.
        dictionary_appenddictionary(d, s.snapshot,
                                    reinterpret_cast<object *>(x->byref ? x->payload : dictionary_clone(x->payload)));
        if (x->byref) x->payload = nullptr;  // handed into the built dictionary
    }
    if (x->list) {
        dictionary_appenddictionary(d, s.snapshotlist,
                                    reinterpret_cast<object *>(x->byref ? x->list : dictionary_clone(x->list)));
        if (x->byref) x->list = nullptr;
    }
    if (withref && x->filename && *x->filename->name)
        snapshot_append_fileref(d, x->name, x->filename, x->folder, x->origin, x->filepos);
}

// Resolves links and dot parts, and allows the end of the path not to exist yet. When that fails,
// the path is used as given.
std::string canonical(const std::string &path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

bool inside(const std::string &folder, const std::string &root) {
    if (root.empty()) return false;
    const std::string f = canonical(folder), r = canonical(root);
    // The character after the root must be a slash. With the root /a/Snap the folder /a/Snap/x is
    // inside, but /a/Snaps is not, although it starts with the same text.
    return f == r || (f.size() > r.size() && f.compare(0, r.size(), r) == 0 && f[r.size()] == '/');
}

}  // namespace

// An empty string means failure. With a null name the result is the folder's own path.
std::string native_path(symbol *folder, const char *name) {
    t_path p = folder_id(folder);
    char out[QOR_PATH_CHARS];
    if (!p || path_toabsolutesystempath(p, name, out) != 0) return {};
    return out;
}

// Tells whether a file may be deleted as a snapshot file. It must have the suffix, lie in or below
// the snapshot folder, and give the same id as the reference when the id is worked out from its
// path, its stored origin and the position.
bool owned_snapshot_file(const char *filename, t_path folder, t_atom_long pos, symbol *fileid) {
    if (!filename || !ends_with_suffix(filename) || !fileid || !*fileid->name) return false;
    char out[QOR_PATH_CHARS];
    if (path_toabsolutesystempath(folder, nullptr, out) != 0) return false;
    const std::string dir = out;
    bool allowed = false;
    for (symbol *root : {snapshot_snapshotfolder()}) {
        const std::string r = native_path(root, nullptr);
        if (inside(dir, r)) allowed = true;
    }
    if (!allowed) return false;
    // The origin is read from the file and not from the document, so the reference alone cannot
    // settle the answer.
    symbol *origin = stored_origin(filename, folder);
    return origin && snapshot_createfileid(filename, folder, origin, pos) == fileid;
}

// Reads the file in any case, but parses it only when written_origin does not recognise the text.
// Null means that it could not be read or is no snapshot.
symbol *stored_origin(const char *filename, t_path folder) {
    char out[QOR_PATH_CHARS];
    if (!filename || !*filename || path_toabsolutesystempath(folder, filename, out) != 0) return nullptr;
    std::string text;
    if (!read_text(out, text)) return nullptr;
    if (symbol *origin = written_origin(out, text)) return origin;
    t_snapshotreader *r = reader_of_text(text);
    symbol *origin = r ? r->origin : nullptr;
    if (r) object_free(r);
    return origin;
}

// --- Reader ------------------------------------------------------------------------------------

t_snapshotreader *snapshotreader_new() {
    init_classes();
    auto *x = static_cast<t_snapshotreader *>(object_alloc(g_reader));
    if (!x) return nullptr;
    // All fields get a value here because parse may stop early, and other methods read the names
    // without testing the symbols for null.
    x->held = x->payload = x->list = nullptr;
    x->filetype = x->type = x->subtype = x->name = x->origin = fsym().empty;
    x->ref_filename = x->ref_folder = fsym().empty;
    x->version = x->minorversion = x->zipped = 0;
    x->ref_pos = -1;
    return x;
}

t_snapshotreader *snapshotreader_from_filename(const char *name, t_path folder) {
    char out[QOR_PATH_CHARS];
    if (!name || !*name || path_toabsolutesystempath(folder, name, out) != 0) return nullptr;
    std::string text;
    if (!read_text(out, text)) return nullptr;
    return reader_of_text(text);
}

// Follows the reference one step, to the file it names. Null when the folder or the name is empty,
// or the folder cannot be found.
t_snapshotreader *snapshotreader_from_fileref(t_snapshotreader *x) {
    if (!x || !x->ref_folder || !*x->ref_folder->name || !*x->ref_filename->name) return nullptr;
    t_path p = folder_id(x->ref_folder);
    return p ? snapshotreader_from_filename(x->ref_filename->name, p) : nullptr;
}

// The caller gets a clone to free. On failure the result is null and the return value is -1.
long snapshotreader_getsnapshot(t_snapshotreader *x, t_dictionary **d) {
    if (!x || !d) return -1;
    *d = nullptr;
    if (x->held) {
        *d = dictionary_clone(x->held);
        return *d ? 0 : -1;
    }
    t_snapshotreader *file = snapshotreader_from_fileref(x);
    if (!file) return -1;
    *d = dictionary_clone(file->held);
    object_free(file);
    return *d ? 0 : -1;
}

namespace {
// Looks for the part in the held dictionary first and then in the referenced file. That file's own
// reference is not followed in turn, so references cannot lead in a circle. The caller owns the
// clone.
long get_part(t_snapshotreader *x, t_dictionary **d, bool payload) {
    if (!x || !d) return -1;
    *d = nullptr;
    t_dictionary *part = payload ? x->payload : x->list;
    if (part) {
        *d = dictionary_clone(part);
        return *d ? 0 : -1;
    }
    if (!x->held || !*x->ref_filename->name) return -1;
    t_snapshotreader *file = snapshotreader_from_fileref(x);
    if (!file) return -1;
    part = payload ? file->payload : file->list;
    if (part) *d = dictionary_clone(part);
    object_free(file);
    return *d ? 0 : -1;
}
}  // namespace

symbol *snapshotreader_gettype(t_snapshotreader *x) { return x ? x->type : fsym().empty; }
symbol *snapshotreader_getsubtype(t_snapshotreader *x) { return x ? x->subtype : fsym().empty; }
// The id is read as stored in the reference; it is not worked out again.
symbol *snapshotreader_getfileid(t_snapshotreader *x) {
    return x && x->held ? snapshot_getfileid(x->held) : fsym().empty;
}

// --- Writer ------------------------------------------------------------------------------------

t_snapshotwriter *snapshotwriter_new(symbol *name, symbol *origin, const char *type, const char *subtype, long embed,
                                     long byref) {
    // Type and subtype must be given, if only as empty texts, while a null name or origin becomes
    // the empty symbol.
    if (!type || !subtype) return nullptr;
    init_classes();
    auto *x = static_cast<t_snapshotwriter *>(object_alloc(g_writer));
    if (!x) return nullptr;
    x->name = name ? name : fsym().empty;
    x->origin = origin ? origin : fsym().empty;
    x->type = gensym(type);
    x->subtype = gensym(subtype);
    x->built = x->payload = x->list = nullptr;
    x->filename = x->folder = fsym().empty;
    x->filepos = -1;
    x->embed = embed ? 1 : 0;
    x->zipped = 0;
    x->byref = byref ? 1 : 0;
    x->ref_from_document = 0;
    x->ref_fileid = nullptr;
    x->built_for_file = 0;
    x->save_error = 0;
    return x;
}

// Makes a writer with its own copies, so the snapshot passed in is not changed. Data that is only
// in the referenced file is loaded as well, which lets the snapshot be written under another name.
t_snapshotwriter *snapshotwriter_fromsnapshot(t_dictionary *d) {
    const format_symbols &s = fsym();
    if (!d) return nullptr;
    t_atom_long embed = 0;
    long_entry(d, s.embed, &embed);
    t_snapshotwriter *x = snapshotwriter_new(entry_or_empty(d, s.name), entry_or_empty(d, s.origin),
                                             entry_or_empty(d, s.type)->name, entry_or_empty(d, s.subtype)->name,
                                             embed, 0);
    if (!x) return nullptr;
    snapshotwriter_copyfileref(x, d);
    if (t_snapshotreader *r = snapshotreader_from_dictionary(d)) {
        // The clones go straight into the writer, which frees them because it was made without
        // by-reference mode.
        get_part(r, &x->payload, true);
        get_part(r, &x->list, false);
        object_free(r);
    }
    return x;
}

void snapshotwriter_addfileref(t_snapshotwriter *x, symbol *filename, symbol *folder, t_atom_long pos) {
    if (!x) return;
    x->filename = gensym(with_suffix(filename ? filename->name : "").c_str());
    x->folder = folder ? folder : fsym().empty;
    x->filepos = pos;
    // The reference now comes from the program, so writing does not test whether the file is ours.
    x->ref_from_document = 0;
}

void snapshotwriter_copyfileref(t_snapshotwriter *x, t_dictionary *d) {
    const format_symbols &s = fsym();
    t_dictionary *ref = sub_dict(d, s.fileref);
    if (!x || !ref) return;
    x->filename = entry_or_empty(ref, s.filename);
    x->folder = entry_or_empty(ref, s.filepath);
    x->filepos = -1;
    long_entry(ref, s.filepos, &x->filepos);
    // The stored id is kept so that snapshotwriter_writefilesnapshot can compare it with the
    // file's before overwriting.
    x->ref_fileid = entry_or_empty(ref, s.snapshotfileid);
    x->ref_from_document = 1;
}

void snapshotwriter_setembed(t_snapshotwriter *x, long embed) {
    if (x) x->embed = embed ? 1 : 0;
}
void snapshotwriter_setorigin(t_snapshotwriter *x, symbol *origin) {
    if (x) x->origin = origin ? origin : fsym().empty;
}
// With an empty name the next write chooses a new one, and a build without a write leaves out the
// reference. The folder is kept.
void snapshotwriter_resetfilename(t_snapshotwriter *x) {
    if (x) x->filename = fsym().empty;
}

// The caller gets a clone, and the built dictionary stays with the writer.
long snapshotwriter_buildtodictionary(t_snapshotwriter *x, t_dictionary **d) {
    if (!x || !d) return -1;
    build(x, true);
    *d = dictionary_clone(x->built);
    return 0;
}

// The built dictionary to the caller; the writer forgets it, its payload
// and its list.
static t_dictionary *hand_over_built(t_snapshotwriter *x) {
    // Clones still held by the writer are freed here. By reference there is nothing to free, as
    // payload and list are already inside the dictionary handed over. Afterwards the writer can be
    // freed without touching the result.
    t_dictionary *d = x->built;
    x->built = nullptr;
    if (!x->byref) {
        if (x->payload) object_free(x->payload);
        if (x->list) object_free(x->list);
    }
    x->payload = x->list = nullptr;
    return d;
}

// Uses the build already made for the file instead of a new one. By reference this is needed: the
// payload has moved into that build, and a fresh one would lack it. Without such a build it falls
// back on snapshotwriter_extractdictionary.
t_dictionary *snapshotwriter_extractwritten(t_snapshotwriter *x) {
    if (!x || !x->built || !x->built_for_file) return snapshotwriter_extractdictionary(x);
    // The build with the reference is the file's build and the reference after it.
    if (x->filename && *x->filename->name)
        snapshot_append_fileref(x->built, x->name, x->filename, x->folder, x->origin, x->filepos);
    return hand_over_built(x);
}

t_dictionary *snapshotwriter_extractdictionary(t_snapshotwriter *x) {
    if (!x) return nullptr;
    build(x, true);
    return hand_over_built(x);
}

long snapshotwriter_saveto(t_snapshotwriter *x, const char *name, t_path folder) {
    if (!x || !name) return -1;
    // Set to failure at the start, so that an early return leaves the right answer behind.
    x->save_error = -1;
    build(x, false);
    x->built_for_file = 1;
    t_jsonwriter *w = jsonwriter_new();
    if (!w) return -1;
    long err = jsonwriter_writedictionary(w, x->built);
    t_handle h = nullptr;
    if (!err) err = jsonwriter_getoutput(w, &h);
    // Only a view into the JSON writer's memory. That writer must therefore live until the text is
    // written and remembered.
    const std::string_view text = !err && h && *h ? std::string_view(*h) : std::string_view();
    char out[QOR_PATH_CHARS];
    if (!err && path_toabsolutesystempath(folder, name, out) != 0) err = -1;
    if (!err && !write_beside(out, text)) err = -1;
    // Noted only after the file is in place; a failed write must not vouch for the old content.
    if (!err) remember_written(out, text, x->origin ? x->origin : fsym().empty);
    object_free(reinterpret_cast<object *>(w));  // and its text
    x->save_error = err;
    return err;
}

// Settles the file name and folder first and then saves. The writer keeps what was settled, and
// callers read it from there or build the reference with it.
long snapshotwriter_writefilesnapshot(t_snapshotwriter *x) {
    if (!x) return -1;
    x->save_error = -1;
    // A file named by a document is overwritten only when it is one of ours;
    // anything else gets a new file in the snapshot folder.
    if (x->ref_from_document && *x->filename->name) {
        t_path p = folder_id(x->folder);
        const std::string name = x->filename->name;
        // A name that climbs out of its folder ("../x.qorsnap") is no file of ours.
        bool ok = p && ends_with_suffix(name) && qor::files::path_name_is_single(name.c_str());
        if (ok) {
            char out[QOR_PATH_CHARS];
            // Both sides are resolved before they are compared, so a link that leads out of the
            // snapshot folder does not count as inside.
            ok = path_toabsolutesystempath(p, nullptr, out) == 0 && inside(out, native_path(snapshot_snapshotfolder(), nullptr));
            // When no such file exists there is nothing to overwrite, and the document's name is
            // used without comparing ids.
            if (ok && path_toabsolutesystempath(p, name.c_str(), out) == 0 && fs::exists(out)) {
                // The reference's id, as the document holds it, must be the file's.
                symbol *origin = stored_origin(name.c_str(), p);
                ok = origin && x->ref_fileid && x->ref_fileid == snapshot_createfileid(name.c_str(), p, origin, x->filepos);
            }
        }
        if (!ok) {
            x->filename = fsym().empty;
            x->folder = fsym().empty;
        }
    }
    // From here on the name is the writer's own, so a second write goes to the same file without
    // the test.
    x->ref_from_document = 0;
    if (!*x->filename->name) {
        // A new file holds this one snapshot as a whole, hence position -1.
        x->filename = snapshot_newname(x);
        x->filepos = -1;
    }
    if (!*x->folder->name) x->folder = snapshot_snapshotfolder();
    x->filename = gensym(with_suffix(x->filename->name).c_str());
    // The name is empty here when snapshot_newname could not work out a path.
    if (!*x->filename->name) return -1;
    std::string full = std::string(x->folder->name) + "/" + x->filename->name;
    t_path p = 0;
    char name[QOR_FILENAME_CHARS];
    if (path_frompotentialpathname(full.c_str(), &p, name) != 0) return -1;
    snapshotwriter_saveto(x, name, p);
    return 0;
}

// --- The dictionary in place ------------------------------------------------------------------

symbol *snapshot_getname(t_dictionary *d) { return entry_or_empty(d, fsym().name); }
symbol *snapshot_getorigin(t_dictionary *d) { return entry_or_empty(d, fsym().origin); }
symbol *snapshot_gettype(t_dictionary *d) { return entry_or_empty(d, fsym().type); }
symbol *snapshot_getsubtype(t_dictionary *d) { return entry_or_empty(d, fsym().subtype); }
void snapshot_setname(t_dictionary *d, symbol *name) {
    if (d) replace_sym(d, fsym().name, name);
}

// A missing entry reads as not embedded, and any other number than 0 as 1.
long snapshot_getembed(t_dictionary *d) {
    t_atom_long v = 0;
    long_entry(d, fsym().embed, &v);
    return v ? 1 : 0;
}

// The result is the empty symbol rather than null, even for a null dictionary, so callers may look
// at its text at once.
symbol *snapshot_getfileid(t_dictionary *d) {
    t_dictionary *ref = sub_dict(d, fsym().fileref);
    return ref ? entry_or_empty(ref, fsym().snapshotfileid) : fsym().empty;
}

void snapshot_getfilepathandname(t_dictionary *d, symbol **folder, symbol **name) {
    t_dictionary *ref = sub_dict(d, fsym().fileref);
    if (folder) *folder = ref ? entry_or_empty(ref, fsym().filepath) : fsym().empty;
    if (name) *name = ref ? entry_or_empty(ref, fsym().filename) : fsym().empty;
}

long snapshot_getfilenameandvol(t_dictionary *d, symbol **name, t_path *folder) {
    symbol *dir = nullptr, *file = nullptr;
    snapshot_getfilepathandname(d, &dir, &file);
    // The results are cleared before the first return, so that a failure leaves no old values in
    // them.
    if (name) *name = fsym().empty;
    if (folder) *folder = 0;
    if (!*file->name) return -1;
    const std::string full = std::string(dir->name) + "/" + file->name;
    t_path p = 0;
    char found[QOR_FILENAME_CHARS];
    const short err = path_frompathname(full.c_str(), &p, found);
    // An empty file name means that the path leads to a folder. That counts as failure even
    // without an error code.
    if (err || !found[0]) return err ? err : -1;
    if (name) *name = gensym(found);
    if (folder) *folder = p;
    return 0;
}

// Rests on snapshot_getfilenameandvol failing for a path that cannot be found.
long snapshot_fileexists(t_dictionary *d) { return snapshot_getfilenameandvol(d, nullptr, nullptr) == 0 ? 1 : 0; }

// Mode 0 embeds the data, mode 1 leaves it to the file, and mode 2 fills in the data without
// changing the flag. The stored flag is the reverse of the mode: mode 0 stores 1. Going from
// embedded to mode 0 again changes nothing more.
void snapshot_setembed(t_dictionary *d, long mode) {
    const format_symbols &s = fsym();
    if (!d || runtime_only()) return;
    const long old = snapshot_getembed(d);
    if (mode != 2) {
        dictionary_deleteentry(d, s.embed);
        dictionary_appendlong(d, s.embed, mode == 0 ? 1 : 0);
    }
    if ((mode == 0 && old == 0) || mode == 2) {
        t_snapshotreader *r = snapshotreader_from_dictionary(d);
        if (!r) return;
        t_dictionary *payload = nullptr, *list = nullptr;
        get_part(r, &payload, true);
        get_part(r, &list, false);
        object_free(r);
        // A part that could not be found leaves the existing entry in place.
        if (payload) {
            dictionary_deleteentry(d, s.snapshot);
            dictionary_appenddictionary(d, s.snapshot, reinterpret_cast<object *>(payload));
        }
        if (list) {
            dictionary_deleteentry(d, s.snapshotlist);
            dictionary_appenddictionary(d, s.snapshotlist, reinterpret_cast<object *>(list));
        }
    } else if (mode == 1 && old == 1) {
        // Made while the dictionary still holds the data, so the writer has its own copy when the
        // entries are removed.
        t_snapshotwriter *w = snapshotwriter_fromsnapshot(d);
        if (!w) return;
        // Only a file now holds the data: it must be written before the
        // dictionary lets go of it.
        const long err = snapshotwriter_writefilesnapshot(w);
        if (err == 0) {
            // The file may have had to take a new name.
            dictionary_deleteentry(d, s.fileref);
            // Name, folder and position come from the writer, because the write may have changed
            // them.
            snapshot_append_fileref(d, w->name, w->filename, w->folder, w->origin, w->filepos);
            dictionary_deleteentry(d, s.snapshot);
            dictionary_deleteentry(d, s.snapshotlist);
        }
        object_free(w);
    }
}

// Writes a file only when there is none. The dictionary is not changed: the name and folder are
// passed back for the caller to store, and both stay empty when a file exists already.
void snapshot_ensurefilesnapshot(t_dictionary *d, symbol **name, symbol **folder) {
    if (name) *name = fsym().empty;
    if (folder) *folder = fsym().empty;
    if (!d || runtime_only()) return;
    if (snapshot_fileexists(d)) return;
    t_snapshotwriter *w = snapshotwriter_fromsnapshot(d);
    if (!w) return;
    snapshotwriter_writefilesnapshot(w);
    if (name) *name = w->filename;
    if (folder) *folder = w->folder;
    object_free(w);
}

void snapshot_deletefile(t_dictionary *d) {
    symbol *name = nullptr;
    t_path folder = 0;
    if (snapshot_getfilenameandvol(d, &name, &folder) != 0) return;
    // A reference names a file; only our own snapshot files are deleted.
    t_atom_long pos = -1;
    if (t_dictionary *ref = sub_dict(d, fsym().fileref)) long_entry(ref, fsym().filepos, &pos);
    if (!owned_snapshot_file(name->name, folder, pos, snapshot_getfileid(d))) return;
    char full[QOR_PATH_CHARS];
    // The full name is formed before the file goes, and the database is told only if that worked.
    const bool named = path_topotentialname(folder, name->name, full, 0) == 0;
    path_deletefile(name->name, folder);
    if (named) interface_qordb_removefile(full);
}

// Builds the whole reference first and puts it in place of the old one at the end, so a folder
// that cannot be found leaves the old reference as it was.
void snapshot_append_fileref(t_dictionary *d, symbol *name, symbol *filename, symbol *folder, symbol *origin,
                             t_atom_long pos) {
    const format_symbols &s = fsym();
    if (!d) return;
    t_dictionary *ref = dictionary_new();
    dictionary_appendsym(ref, s.name, name ? name : s.empty);
    dictionary_appendsym(ref, s.filename, filename ? filename : s.empty);
    char conformed[QOR_PATH_CHARS] = "";
    if (folder && *folder->name) {
        if (path_nameconform(folder->name, conformed, 0, 10) != 0) conformed[0] = 0;
        // Without a database form the folder's own path name serves.
        if (!conformed[0]) std::snprintf(conformed, sizeof conformed, "%s", folder->name);
    }
    dictionary_appendstring(ref, s.filepath, conformed);
    dictionary_appendlong(ref, s.filepos, pos);
    // The id is looked up from the folder as given, then from the conformed name if that fails.
    t_path p = folder_id(folder);
    if (!p && *conformed) p = folder_id(gensym(conformed));
    if (!p) {
        log_error("snapshot_append_fileref: error getting path from %s", folder ? folder->name : "");
        object_free(ref);
        return;
    }
    // Without an id the reference is still stored, and snapshot_getfileid then reads it as empty.
    if (symbol *id = snapshot_createfileid(filename ? filename->name : "", p, origin, pos))
        dictionary_appendsym(ref, s.snapshotfileid, id);
    dictionary_deleteentry(d, s.fileref);
    dictionary_appenddictionary(d, s.fileref, reinterpret_cast<object *>(ref));
}

// The id is the MD5 digest of full path, origin and position run together: path P, origin Song and
// position -1 give the digest of PSong-1. Moving the file or changing its origin thus changes the
// id, and the entries of one list file differ by their position.
symbol *snapshot_createfileid(const char *filename, t_path folder, symbol *origin, t_atom_long pos) {
    char full[QOR_PATH_CHARS];
    if (path_topotentialname(folder, filename, full, 0) != 0) {
        log_error("snapshot_createfileid: error getting full path name%s", "");
        return nullptr;
    }
    char num[32];
    std::snprintf(num, sizeof num, "%d", static_cast<int>(pos));
    const std::string text = std::string(full) + (origin ? origin->name : "") + num;
    // The ids of the files a list works with are asked for again at every
    // take, rename and check of ownership: the digest is kept by its text.
    static std::mutex ids_lock;
    static std::unordered_map<std::string, symbol *> ids;
    {
        std::lock_guard<std::mutex> hold(ids_lock);
        // The lock is not held while the digest is made. Two threads may both compute it, but they
        // get the same symbol, and the second insertion does nothing.
        if (auto it = ids.find(text); it != ids.end()) return it->second;
    }
    char *hash = nullptr;
    if (md5_hash(text.data(), static_cast<long>(text.size()), &hash) != 0 || !hash) return nullptr;
    symbol *id = gensym(hash);
    // The symbol has its own copy of the text, so the buffer can go.
    sysmem_freeptr(hash);
    std::lock_guard<std::mutex> hold(ids_lock);
    if (ids.size() >= kWrittenFilesKept) ids.clear();
    ids.emplace(text, id);
    return id;
}

// Tries the current project's folder, then Snapshots in the user's Qor folder, which is created
// when missing, and last the desktop. The result is empty, not null, when no name can be formed.
symbol *snapshot_snapshotfolder() {
    t_path found = 0;
    if (object *project = qorcore_event_getproject(nullptr)) {
        if (zgetfn(project, gensym("getpathforfilekind")))
            found = static_cast<t_path>(reinterpret_cast<intptr_t>(
                object_method(project, gensym("getpathforfilekind"), gensym("qorsnapshot"))));
    }
    if (!found) {
        if (t_path user = path_userqorfolder()) {
            if (path_getpath(user, "Snapshots", &found) != 0) {
                found = 0;
                const short err = path_createfolder(user, "Snapshots", &found);
                if (err) {
                    error("could not create '%s' folder in the Qor folder (%i)", "Snapshots", static_cast<int>(err));
                    found = 0;
                }
            }
        }
    }
    if (!found) found = path_desktopfolder();
    symbol *name = folder_name(found);
    return name ? name : fsym().empty;
}

// Finds a name that is not yet used in the writer's folder, or in the snapshot folder when the
// writer has none. It only returns the name; the writer is not changed.
symbol *snapshot_newname(t_snapshotwriter *x) {
    if (!x) return fsym().empty;
    symbol *folder = *x->folder->name ? x->folder : snapshot_snapshotfolder();
    const std::string base = file_base(x->name ? x->name->name : "");
    std::string candidate = base + kSuffix;
    t_path p = 0;
    char name[QOR_FILENAME_CHARS];
    if (path_frompotentialpathname((std::string(folder->name) + "/" + candidate).c_str(), &p, name) != 0)
        return fsym().empty;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[32];
    // The year counts from 1900 and the month from 0 in this structure, hence the additions.
    std::snprintf(date, sizeof date, "%d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    long number = 0;
    auto exists = [p](const std::string &file) {
        char out[QOR_PATH_CHARS];
        std::error_code ec;
        // With the error code a failed look-up counts as not existing and does not throw.
        return path_toabsolutesystempath(p, file.c_str(), out) == 0 && fs::exists(out, ec);
    };
    // For a snapshot named Lead the tries are Lead, then Lead with the date, then the same with
    // _1, _2 and so on, each with the suffix. The number is left out the first time because it is
    // still 0.
    while (exists(candidate)) {
        candidate = base + "_" + date;
        if (number > 0) candidate += "_" + std::to_string(number);
        candidate += kSuffix;
        ++number;
    }
    return gensym(candidate.c_str());
}

long snapshot_userpathtofilename(symbol *path, symbol *snapshotname, symbol **filename, symbol **folder) {
    // A given path is used as it is, without a dialog; the file need not exist yet.
    if (path && *path->name) {
        t_path p = 0;
        char name[QOR_FILENAME_CHARS];
        if (path_frompotentialpathname(path->name, &p, name) != 0) return -1;
        *filename = gensym(name);
        *folder = folder_name(p);
        return *folder ? 0 : -1;
    }
    std::string base = snapshotname ? snapshotname->name : "";
    const size_t dot = base.rfind('.');
    // Drops the last extension before the suffix is added, so Take.old is offered as Take. A dot
    // at the very start is no extension and stays.
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    base += kSuffix;
    char name[QOR_FILENAME_CHARS];
    std::snprintf(name, sizeof name, "%s", base.c_str());
    saveas_promptset("Save Snapshot...");
    t_path p = 0;
    t_fourcc type = kFileType;
    const t_fourcc types[1] = {kFileType};
    const short err = saveasdialog_extended(name, &p, &type, types, 1);
    // Any result but 0 ends here, with the caller's symbols untouched.
    if (err) return err;
    *filename = gensym(name);
    *folder = folder_name(p);
    return *folder ? 0 : -1;
}

// Makes the metadata that list_add_filesnapshot later reads back from the database. The snapshot
// is read through a copy, and the caller owns the result.
long snapshotlist_createmetatag(t_dictionary *snapshot, t_dictionary **meta, const char *filename, t_path folder,
                                t_atom_long pos) {
    const format_symbols &s = fsym();
    if (!meta) return -1;
    *meta = nullptr;
    t_snapshotreader *r = snapshotreader_from_dictionary(snapshot);
    if (!r) return -1;
    t_dictionary *m = dictionary_new();
    dictionary_appendstring(m, s.name, r->name->name);
    dictionary_appendstring(m, s.origin, r->origin->name);
    dictionary_appendstring(m, s.type, r->type->name);
    dictionary_appendstring(m, s.subtype, r->subtype->name);
    // Uses the same path, origin and position as the file reference does, so both arrive at the
    // same id.
    symbol *id = snapshot_createfileid(filename, folder, r->origin, pos);
    dictionary_appendstring(m, s.snapshotfileid, id ? id->name : "");
    dictionary_appendlong(m, s.version, r->version);
    dictionary_appendlong(m, s.minorversion, r->minorversion);
    if (r->type == s.list && r->list) {
        long n = 0;
        atom *entries = nullptr;
        std::vector<atom> metas;
        if (dictionary_getatoms(r->list, s.entries, &n, &entries) == 0)
            for (long i = 0; i < n; ++i) {
                t_dictionary *entry = atom_gettype(entries + i) == ATOM_OBJ ? as_dict(atom_getobj(entries + i)) : nullptr;
                t_dictionary *em = nullptr;
                // Calls itself for each entry with the entry's index as position, which gives the
                // entries of one file different ids. An entry that is no snapshot is left out.
                if (entry && snapshotlist_createmetatag(entry, &em, filename, folder, i) == 0 && em) {
                    atom a;
                    atom_setobj(&a, reinterpret_cast<object *>(em));
                    metas.push_back(a);
                }
            }
        // An empty list gets no such entry, so list_add_filesnapshot takes the file as a single
        // snapshot at position -1.
        if (!metas.empty()) {
            dictionary_appendatoms(m, s.snapshotlist, static_cast<long>(metas.size()), metas.data());
            t_atom_long current = 0;
            if (long_entry(r->list, s.current_snapshot, &current)) dictionary_appendlong(m, s.current_snapshot, current);
        }
    }
    object_free(r);
    *meta = m;
    return 0;
}

}  // namespace qor::snapshots

using namespace qor::snapshots;

extern "C" {

// Works on a clone, so the caller keeps its dictionary and later changes to it do not reach the
// reader.
t_snapshotreader *snapshotreader_from_dictionary(t_dictionary *d) {
    if (!d) return nullptr;
    t_dictionary *copy = dictionary_clone(d);
    return copy ? reader_over(copy) : nullptr;
}

// Opens a snapshot in one of three ways: a name with a slash is a path, another name is searched
// for, and an empty or null name brings up the open dialog. The reader returned then has a
// reference to its file.
t_snapshotreader *snapshotreader_from_userpath(symbol *name, long ensurefile) {
    char found[QOR_FILENAME_CHARS];
    t_path folder = 0;
    t_fourcc type = 0;
    const t_fourcc types[1] = {kFileType};
    if (name && std::strchr(name->name, '/')) {
        // A path names the file itself.
        if (path_frompathname(name->name, &folder, found) != 0 || !found[0]) {
            const std::string with = std::string(name->name) + kSuffix;
            // The suffix is tried only when the last part of the path has no dot; dots in folder
            // names do not matter.
            if (std::strchr(fs::path(name->name).filename().c_str(), '.') ||
                path_frompathname(with.c_str(), &folder, found) != 0 || !found[0])
                return nullptr;
        }
    } else if (name && *name->name) {
        std::snprintf(found, sizeof found, "%s", name->name);
        if (locatefile_extended(found, &folder, &type, types, 1) != 0) {
            // A name with an extension is not tried again with the suffix added.
            if (std::strchr(name->name, '.')) return nullptr;
            std::snprintf(found, sizeof found, "%s%s", name->name, kSuffix);
            if (locatefile_extended(found, &folder, &type, types, 1) != 0) return nullptr;
        }
    } else {
        found[0] = 0;
        open_promptset(nullptr);
        if (open_dialog(found, &folder, &type, types, 1) != 0) return nullptr;
    }
    t_snapshotreader *x = snapshotreader_from_filename(found, folder);
    if (!x) return nullptr;
    symbol *dir = folder_name(folder);
    // Without a folder name no reference can be made, so the reader is returned as read.
    if (!dir) return x;
    symbol *filename = gensym(found);
    if (ensurefile && !runtime_only()) {
        // The file read carries no reference: a copy under a new name in the
        // snapshot folder becomes the snapshot's file.
        t_snapshotwriter *w = snapshotwriter_fromsnapshot(x->held);
        if (w) {
            snapshotwriter_writefilesnapshot(w);
            filename = w->filename;
            dir = w->folder;
            object_free(w);
        }
    }
    snapshot_append_fileref(x->held, x->name, filename, dir, x->origin, -1);
    // The held dictionary has just gained its reference; reading it again brings the reader's
    // reference fields up to date.
    parse(x);
    return x;
}

// Compares types as symbols. For a list with checkentries set the entries decide: entries of types
// A and B do not fit when only A is accepted. An empty list fits, and entries that cannot be read
// are passed over.
long snapshotreader_fitstype(t_snapshotreader *x, long count, symbol **types, long checkentries) {
    const format_symbols &s = fsym();
    if (!x) return 0;
    auto accepted = [&](symbol *t) {
        for (long i = 0; i < count && types; ++i)
            if (types[i] == t) return true;
        return false;
    };
    if (checkentries && x->type == s.list) {
        if (!x->list) return 1;
        long n = 0;
        atom *entries = nullptr;
        if (dictionary_getatoms(x->list, s.entries, &n, &entries) != 0 || n == 0) return 1;
        for (long i = 0; i < n; ++i) {
            t_dictionary *entry = atom_gettype(entries + i) == ATOM_OBJ ? as_dict(atom_getobj(entries + i)) : nullptr;
            if (!entry) continue;
            t_snapshotreader *r = snapshotreader_from_dictionary(entry);
            if (!r) continue;
            const bool fits = accepted(r->type);
            object_free(r);
            if (!fits) return 0;
        }
        return 1;
    }
    return accepted(x->type) ? 1 : 0;
}

long snapshotreader_getpayload(t_snapshotreader *x, t_dictionary **d) { return get_part(x, d, true); }
long snapshotreader_getlist(t_snapshotreader *x, t_dictionary **d) { return get_part(x, d, false); }
// Looks only at the data held. snapshotreader_getpayload may still succeed when this gives 0,
// because it also reads the referenced file.
long snapshotreader_haspayload(t_snapshotreader *x) { return x && x->held && x->payload ? 1 : 0; }
long snapshotreader_haslist(t_snapshotreader *x) { return x && x->held && x->list ? 1 : 0; }
symbol *snapshotreader_getname(t_snapshotreader *x) { return x ? x->name : gensym(""); }
symbol *snapshotreader_getorigin(t_snapshotreader *x) { return x ? x->origin : gensym(""); }

// By reference the writer keeps the caller's dictionary itself, and the next build takes it over,
// so the caller must not free it after that. Otherwise a clone is kept and the caller's stays its
// own. Null removes the payload.
long snapshotwriter_addpayload(t_snapshotwriter *x, t_dictionary *d) {
    if (!x) return -1;
    if (x->payload && !x->byref) object_free(x->payload);
    x->payload = d ? (x->byref ? d : dictionary_clone(d)) : nullptr;
    return 0;
}

long snapshotwriter_addlist(t_snapshotwriter *x, t_dictionary *d) {
    if (!x) return -1;
    // Only a clone of the writer's own is freed when it is replaced; a list held by reference is
    // just let go.
    if (x->list && !x->byref) object_free(x->list);
    x->list = d ? (x->byref ? d : dictionary_clone(d)) : nullptr;
    return 0;
}

}  // extern "C"

// Opening documents. Every entry point finds the file and ends in
// lowload_type, which decides by the file's type how it becomes an object,
// guards against a file that loads itself, keeps parsed JSON documents while
// a bulk load runs, and sends loadbang once the outermost load is done.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/kinds/filetypes_internal.h"
#include "formats/json_reader.h"
#include "kernel/foundation/memory.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/dispatch.h"
#include "patcher/documents/device_loader.h"
#include "patcher/model/patcher_records.h"
#include "platform/stack_bounds.h"
#include "qor/qor_collectives.h"
#include "qor/qor_loader.h"

using namespace qor::patcher;

namespace {

using qor::files::fourcc;

constexpr t_fourcc kJSON = fourcc("JSON"), kSnippet = fourcc("mSnp"), kText = fourcc("TEXT"),
                   kBinary = fourcc("qorb"), kCodegen = fourcc("TrkX"), kForeign = fourcc("PdPd"),
                   kDevice = fourcc("tzdv"), kCollective = fourcc("qb@c"), kCollectiveOld = fourcc("qorc");

constexpr long kSniffBytes = 256;
// The stack a document's own building needs besides the documents it loads
// in turn, several times what the deepest one has been seen to take.
constexpr size_t kLoadStackReserve = size_t{1} << 20;
constexpr short kReadPermission = 1;

struct loader_state {
    std::vector<symbol *> recursion;  // the documents of the current load chain
    bool inload = false;
    long disableoldreadatom = 0;
    t_hashtab *cache = nullptr;  // parsed documents by "name+path"
    bool bulkcache = false;
};

loader_state &state() {
    static loader_state s;
    return s;
}

const char *suffix_of(const char *name) {
    const char *dot = std::strrchr(name, '.');
    return dot ? dot : "";
}

bool ends_with_nocase(const char *name, const char *tail) {
    const size_t n = std::strlen(name), t = std::strlen(tail);
    return n >= t && strcasecmp(name + n - t, tail) == 0;
}

// A JSON patcher is told by the text "\"patcher\"" in its first 256 bytes.
bool sniff_json_patcher(const char *name, t_path path) {
    t_filehandle fh = nullptr;
    if (path_opensysfile(name, path, &fh, kReadPermission) != 0) return false;
    char head[kSniffBytes + 1] = {0};
    int64_t count = kSniffBytes;
    const long err = sysfile_read(fh, &count, head);
    sysfile_close(fh);
    if (err != 0 && count <= 0) return false;
    head[count > 0 ? count : 0] = 0;
    return std::string(head, static_cast<size_t>(count > 0 ? count : 0)).find("\"patcher\"") != std::string::npos;
}

object *load_json(const char *name, t_path path, long argc, atom *argv, symbol *ns);

// A document parsed earlier in this load is a JSON patcher without a look at
// the file.
bool is_json_patcher(const char *name, t_path path) {
    return jpatcher_dictionaryfromcache(name, path) || sniff_json_patcher(name, path);
}

symbol *cache_key(const char *name, t_path path) {
    char key[522];
    std::snprintf(key, sizeof key, "%s+%d", name, static_cast<int>(path));
    return S(key);
}

// Marks the in-load state for one lowload_type call; the outermost call
// sends loadbang to what it made when it ends.
class load_scope {
public:
    load_scope() : outer_(!state().inload) {
        if (outer_) {
            if (loadbang_suspendcount() == 0) loadbang_clearqueue();
            state().inload = true;
        }
    }
    object *finish(object *made) {
        if (!outer_) return made;
        state().inload = false;
        if (made && loadbang_suspendcount() == 0) {
            eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, EVENTCONTEXT_VARIANT_LOADBANG, 0, made);
            loadbang_patcher(made);
            loadbang_clearqueue();
            eventcontext_end();
        }
        return made;
    }

private:
    bool outer_;
};

// The file's name on the recursion list while it loads.
class recursion_entry {
public:
    recursion_entry(symbol *name) : name_(name) { state().recursion.push_back(name); }
    ~recursion_entry() {
        auto &r = state().recursion;
        for (auto it = r.rbegin(); it != r.rend(); ++it)
            if (*it == name_) {
                r.erase(std::next(it).base());
                break;
            }
    }

private:
    symbol *name_;
};

void tell_filename(object *made, const char *name, t_path path, long mode) {
    if (!made || !zgetfn(made, S("filename"))) return;
    object_method(made, S("filename"), name, static_cast<long>(path), mode);
}

// A legacy text (or binary) patcher evaluated as patcher descriptions.
object *load_text(const char *name, t_path path, t_fourcc type, long argc, atom *argv, long editor, long *mode) {
    const bool binaryform = type == kBinary;
    t_binbuf *b = binbuf_new();
    const long lexer = state().disableoldreadatom ? -1 : cmdlex_setoldreadatom(1);
    const short err = binbuf_read(b, name, path, binaryform ? 1 : 0);
    if (lexer >= 0) cmdlex_setoldreadatom(lexer);
    object *made = nullptr;
    *mode = binaryform ? 1 : 0;
    if (err == 0 && binbuf_chkload(b)) {
        // A table's file holds its values, not messages.
        long tp = 0, vp = 0;
        atom first;
        const bool table = binbuf_getatom(b, &tp, &vp, &first) == 0 && atom_gettype(&first) == ATOM_SYM &&
                           atom_getsym(&first) == S("table");
        if (!table) keep_patcher_descriptions(b, name, "a patcher file");
        made = legacy_evaluate(b, static_cast<short>(argc), argv, true);
        object_free(reinterpret_cast<object *>(b));
        return made;
    }
    if (err == 0 && editor) {
        if (binaryform) {
            interface_jed_binbuf(b);  // the editor window owns the buffer now
            return nullptr;
        }
        interface_jed_openfile(name, path);
    }
    object_free(reinterpret_cast<object *>(b));
    return nullptr;
}

object *lowload_body(const char *name, t_path path, t_fourcc type, long argc, atom *argv, long editor) {
    const char *suffix = suffix_of(name);
    bool json = false;
    if (type == kJSON || type == kSnippet) {
        json = is_json_patcher(name, path);
    } else if (type == kText) {
        if (fileformat_suffixtotype(S(suffix)) == kJSON) {
            json = is_json_patcher(name, path);
        } else if (ends_with_nocase(name, ".xml") &&
                   (std::strstr(name, ".qorref.") || std::strstr(name, ".qortut.") || std::strstr(name, ".qorvig."))) {
            char full[4096];
            if (object *app = application_receiver(); app && path_toabsolutesystempath(path, name, full) == 0) {
                atom a;
                atom_setsym(&a, S(full));
                object_method_typed(app, S("showdoc"), 1, &a, nullptr);
            }
            return nullptr;
        }
    } else if (type == kForeign) {
        load_scope scope;
        object *made = nullptr;
        if (auto *converter = static_cast<object *>(object_new_typed(S("box"), S("pd.convert"), 0, nullptr))) {
            atom a[2];
            atom_setsym(a, S(name));
            atom_setlong(a + 1, path);
            atom rv;
            atom_setobj(&rv, nullptr);
            object_method_typed(converter, S("load"), 2, a, &rv);
            made = atom_gettype(&rv) == ATOM_OBJ ? static_cast<object *>(atom_getobj(&rv)) : nullptr;
            if (made != converter) object_free(converter);
        }
        tell_filename(made, name, path, 0);
        return scope.finish(made);
    } else if (type == kDevice) {
        return load_device_file(name, path);
    } else if (type != kCodegen && type != kBinary) {
        return nullptr;
    }

    symbol *self = S(name);
    for (symbol *loading : state().recursion)
        if (loading == self) {
            object_error(nullptr, "patcher attempting to load itself: %s", name);
            object_error(nullptr, "perhaps you have mistakenly named a patcher file the same name as an object it "
                                  "contains. this is not permitted.");
            return nullptr;
        }
    // Each file an abstraction or bpatcher loads is built inside the one
    // that names it: a long enough chain of them would run out of stack.
    if (qor::platform::stack_nearly_out(kLoadStackReserve)) {
        object_error(nullptr, "patcher %s is not loaded: patchers are nested too deeply", name);
        return nullptr;
    }
    recursion_entry entry(self);
    load_scope scope;
    object *made = nullptr;
    long mode = 0;
    if (json) {
        made = load_json(name, path, argc, argv, S("box"));
    } else {
        made = load_text(name, path, type, argc, argv, editor, &mode);
    }
    tell_filename(made, name, path, mode);
    return scope.finish(made);
}

// The text of a file read whole. A large one sits in pages of its own that
// the JSON reader hands back as it passes them, so that the document it
// builds is the only large thing left when the parse ends. Released pages
// read as zeros; the reader reads nothing there again.
class file_text {
public:
    file_text() = default;
    file_text(const file_text &) = delete;
    file_text &operator=(const file_text &) = delete;
    ~file_text() {
        if (mapped_) munmap(data_, capacity_);
    }

    // Room for size bytes and a terminating zero; false without memory.
    bool allocate(std::size_t size) {
        size_ = size;
        if (size < kOwnPagesFrom) {
            small_.assign(size, '\0');
            data_ = small_.data();
            return true;
        }
        const std::size_t page = page_size();
        capacity_ = (size + 1 + page - 1) / page * page;
        void *p = mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return false;
        data_ = static_cast<char *>(p);
        mapped_ = true;
        return true;
    }

    char *data() { return data_; }
    std::size_t size() const { return size_; }

    // The reader's hook: the pages wholly before upto go back to the system.
    static void release(void *self, t_atom_long upto) {
        auto *t = static_cast<file_text *>(self);
        if (!t->mapped_ || upto <= 0) return;
        const std::size_t end = std::min(static_cast<std::size_t>(upto), t->size_) / page_size() * page_size();
        if (end <= t->released_) return;
        madvise(t->data_ + t->released_, end - t->released_, MADV_DONTNEED);
        t->released_ = end;
    }
    bool releasable() const { return mapped_; }

private:
    static constexpr std::size_t kOwnPagesFrom = std::size_t{2} << 20;
    static std::size_t page_size() {
        static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        return page;
    }
    std::string small_;
    char *data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0, released_ = 0;
    bool mapped_ = false;
};

// Reads the whole file into text; a file above the size limit is refused.

bool read_whole(const char *name, t_path path, file_text &text) {
    t_filehandle fh = nullptr;
    const short err = path_opensysfile(name, path, &fh, kReadPermission);
    if (err != 0) {
        object_error(nullptr, str_tr("can't load patcher: error %d opening %s"), static_cast<int>(err), name);
        return false;
    }
    int64_t size = 0;
    sysfile_geteof(fh, &size);
    if (size < 0 || size > QOR_LOADER_MAXFILESIZE) {
        sysfile_close(fh);
        object_error(nullptr, "jpatcher_load_namespace: patcher [%s] is too big!", name);
        return false;
    }
    // Before the text's own memory is made, which a large document fills too.
    qor::kernel::memory_expect_document(size);
    if (!text.allocate(static_cast<size_t>(size))) {
        sysfile_close(fh);
        object_error(nullptr, "jpatcher_load_namespace: patcher [%s] is too big!", name);
        return false;
    }
    int64_t count = size;
    const long rerr = size > 0 ? sysfile_read(fh, &count, text.data()) : 0;
    sysfile_close(fh);
    if (rerr != 0 || count != size) {
        object_error(nullptr, str_tr("can't load patcher: error %d opening %s"), static_cast<int>(rerr ? rerr : -1),
                     name);
        return false;
    }
    return true;
}

// Makes a fresh argument list: a new instance number and at most nine of the
// arguments; the ten default placeholders when none are given.
std::vector<atom> padded(long argc, atom *argv) {
    std::vector<atom> out(10);
    if (argc <= 0 || !argv) {
        crosshatch(out.data());
        return out;
    }
    short count = 0;
    argpad(static_cast<short>(std::min<long>(argc, 9)), argv, &count, out.data());
    out.resize(static_cast<size_t>(count));
    return out;
}

// A parsed JSON patcher document; null, after the error is posted, when the
// text is not one.
t_dictionary *parse_document(const char *name, const char *text, long len, file_text *source = nullptr,
                             compact_lines *lines = nullptr) {
    // A byte-order mark before the document (text editors write one) is no
    // part of it: the text is read from after it, as text files are.
    if (text && len >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        len -= 3;
    }
    t_jsonreader *reader = jsonreader_new();
    if (reader && source && source->releasable())
        qor::formats::jsonreader_setrelease(reader, &file_text::release, source);
    if (reader && lines) qor::formats::jsonreader_setelementhook(reader, &compact_lines::take_element, lines);
    atom parsed;
    atom_setobj(&parsed, nullptr);
    const long err = reader ? jsonreader_parse_len(reader, text, len, &parsed) : -1;
    auto *document = atom_gettype(&parsed) == ATOM_OBJ ? static_cast<object *>(atom_getobj(&parsed)) : nullptr;
    if (err != 0 || !document || !object_classname_compare(document, S("dictionary"))) {
        object_error(nullptr, str_tr("error parsing patcher file %s"), name ? name : "");
        char why[512] = {0};
        if (reader && err != 0) {
            jsonreader_errorstring(reader, text, why);
            object_error(nullptr, "%s", why);
        } else {
            object_error(nullptr, "the document is not a JSON object");
        }
        if (document) object_free(document);
        if (reader) object_free(reinterpret_cast<object *>(reader));
        return nullptr;
    }
    object_free(reinterpret_cast<object *>(reader));
    return reinterpret_cast<t_dictionary *>(document);
}

// Builds the patcher of a parsed document, which is then kept for later loads
// of the same file in this load (or bulk load) or freed. A document that is
// not kept is consumed while the patcher is built.
object *build_document(const char *name, t_path path, t_dictionary *document, long argc, atom *argv, symbol *ns,
                       bool keep, compact_lines *lines = nullptr) {
    object *made = nullptr;
    if (keep) {
        made = jpatcher_load_fromdictionary_namespace(name, path, document, argc, argv, ns);
        hashtab_store(state().cache, cache_key(name, path), reinterpret_cast<object *>(document));
    } else {
        object *inner = nullptr;
        dictionary_getdictionary(document, S("patcher"), &inner);
        consumed_document consumed(reinterpret_cast<t_dictionary *>(inner), lines);
        made = jpatcher_load_fromdictionary_namespace(name, path, document, argc, argv, ns);
        object_free(reinterpret_cast<object *>(document));
    }
    return made;
}

// A JSON patcher file: built from the document parsed earlier in this load
// (or bulk load), else read whole and parsed, and kept for the rest of it.
// The outermost load of a single file keeps nothing: its document is consumed
// as the patcher is built, and the text is let go once it is parsed.
object *load_json(const char *name, t_path path, long argc, atom *argv, symbol *ns) {
    if (t_dictionary *cached = jpatcher_dictionaryfromcache(name, path))
        return jpatcher_load_fromdictionary_namespace(name, path, cached, argc, argv, ns);
    loader_state &s = state();
    const bool made_cache = !s.cache;
    if (made_cache) s.cache = hashtab_new(0);
    object *made = nullptr;
    t_dictionary *document = nullptr;
    // A document that is not kept is consumed: its plain cords stay small
    // from the moment they are read.
    const bool keep = !made_cache && s.cache;
    compact_lines lines;
    {
        file_text text;
        if (read_whole(name, path, text))
            document =
                parse_document(name, text.data(), static_cast<long>(text.size()), &text, keep ? nullptr : &lines);
    }
    if (document) made = build_document(name, path, document, argc, argv, ns, keep, &lines);
    if (made_cache && s.cache) {
        object_free(reinterpret_cast<object *>(s.cache));
        s.cache = nullptr;
    }
    return made;
}

struct window_query {
    symbol *path;
    object *found;
};

// Without windows (a program without a user interface) the open documents
// are the top-level patchers: the one loaded from the file, if any.
object *find_toplevel_patcher(const char *name, t_path path) {
    struct query {
        symbol *name;
        t_path path;
        object *found;
    } q{S(name), path, nullptr};
    patcher_eachdo(
        +[](object *p, void *data) -> long {
            auto *q = static_cast<query *>(data);
            if (q->found || jpatcher_get_parentpatcher(p)) return 0;
            if (object_attr_getsym(p, S("filename")) == q->name && object_attr_getlong(p, S("vol")) == q->path)
                q->found = p;
            return 0;
        },
        &q);
    return q.found;
}

}  // namespace

namespace qor::patcher {

object *load_frombuffer_named(const char *name, t_path path, const char *text, long len) {
    load_scope scope;
    object *made = (text && len > 0) ? jpatcher_load_frombuffer_namespace(name, path, text, len, 0, nullptr, S("box"))
                                     : static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    return scope.finish(made);
}

}  // namespace qor::patcher

extern "C" {

void crosshatch(atom *ten) {
    if (!ten) return;
    for (int i = 0; i < 10; ++i) {
        char word[3] = {'#', static_cast<char>('0' + i), 0};
        atom_setsym(ten + i, S(word));
    }
}

long loader_inload(void) { return state().inload ? 1 : 0; }

long loader_setdisablesetoldreadatom(long disable) {
    const long previous = state().disableoldreadatom;
    state().disableoldreadatom = disable;
    return previous;
}

object *lowload_type(const char *name, t_path path, t_fourcc type, long argc, atom *argv, long editor) {
    if (!name || !*name) return nullptr;
    return lowload_body(name, path, type, argc, argv, editor);
}

object *jpatcher_load(const char *name, t_path path, long argc, atom *argv) {
    return jpatcher_load_namespace(name, path, argc, argv, S("box"));
}

object *jpatcher_load_namespace(const char *name, t_path path, long argc, atom *argv, symbol *ns) {
    if (!name || !is_json_patcher(name, path)) return nullptr;
    return load_json(name, path, argc, argv, ns);
}

object *jpatcher_load_frombuffer(const char *name, t_path path, const char *text, long len, long argc,
                                 atom *argv) {
    if (!text || len <= 0) return static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    return jpatcher_load_frombuffer_namespace(name, path, text, len, argc, argv, S("box"));
}

object *jpatcher_load_frombuffer_namespace(const char *name, t_path path, const char *text, long len, long argc,
                                           atom *argv, symbol *ns) {
    if (!text || len < 0) return nullptr;
    t_dictionary *document = parse_document(name, text, len);
    if (!document) return nullptr;
    return build_document(name, path, document, argc, argv, ns, name && *name && state().cache);
}

object *jpatcher_load_fromdictionary(const char *name, t_path path, t_dictionary *document, long argc,
                                     atom *argv) {
    return jpatcher_load_fromdictionary_namespace(name, path, document, argc, argv, S("box"));
}

object *jpatcher_load_fromdictionary_namespace(const char *name, t_path path, t_dictionary *document, long argc,
                                               atom *argv, symbol *ns) {
    object *inner = nullptr;
    if (!document || dictionary_getdictionary(document, S("patcher"), &inner) != 0 || !inner) {
        object_error(nullptr, "patcher file %s missing patcher!", name ? name : "");
        return nullptr;
    }
    auto *p = reinterpret_cast<t_dictionary *>(inner);
    dictionary_deleteentry(p, S("arguments"));
    if (argc > 0 && argv) dictionary_appendatoms(p, S("arguments"), argc, argv);
    if (name && *name && path != 0) {
        dictionary_deleteentry(p, S("filename"));
        dictionary_appendsym(p, S("filename"), S(name));
        dictionary_deleteentry(p, S("vol"));
        dictionary_appendlong(p, S("vol"), path);
    }
    dictionary_deleteentry(p, S("classnamespace"));
    dictionary_appendsym(p, S("classnamespace"), (ns && ns != S("")) ? ns : S("box"));
    symbol *appversion_key = S("##loader_appversion##");
    void *was = appversion_key->binding;
    object *appversion = nullptr;
    if (dictionary_getdictionary(p, S("appversion"), &appversion) == 0) appversion_key->binding = appversion;
    atom a;
    atom_setobj(&a, p);
    auto *made = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 1, &a));
    appversion_key->binding = was;
    return made;
}

object *lowload_jpatcher_frombuffer(const char *text, long len) {
    load_scope scope;
    object *made = (text && len > 0) ? jpatcher_load_frombuffer_namespace(nullptr, 0, text, len, 0, nullptr, S("box"))
                                     : static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    return scope.finish(made);
}

object *lowload_jpatcher_frombuffer_withobexprototype(const char *text, long len, void *prototype) {
    void *previous = jpatcher_setnextobexprototype(prototype);
    object *made = lowload_jpatcher_frombuffer(text, len);
    jpatcher_setnextobexprototype(previous);
    return made;
}

object *stringload(const char *name) { return stringload_unique(name, 0); }

object *stringload_unique(const char *name, long unique) {
    if (!name) return nullptr;
    char found[2048];
    std::snprintf(found, sizeof found, "%s", name);
    t_path path = 0;
    t_fourcc type = 0;
    const t_fourcc types[] = {kJSON, kText, kBinary, kSnippet};
    if (locatefile_extended(found, &path, &type, types, 4) != 0) return nullptr;
    if (unique) {
        if (object *open = loader_findtoplevelwindow(found, path)) {
            object_method(open, S("vis"));
            return open;
        }
    }
    atom ten[10];
    crosshatch(ten);
    short out = 0;
    object *made = fileload_extended(found, path, type, 10, ten, &out);
    if (made) object_method(made, S("vis"));
    return made;
}

object *fileload(const char *name, t_path path) { return fileload_type(name, path, 0); }

object *fileload_type(const char *name, t_path path, t_fourcc type) {
    atom ten[10];
    crosshatch(ten);
    short out = 0;
    return fileload_extended(name, path, type, 10, ten, &out);
}

object *fileload_unique(const char *name, t_path path, t_fourcc type, long unique) {
    if (unique) {
        if (object *open = loader_findtoplevelwindow(name, path)) return open;
    }
    return fileload_type(name, path, type);
}

object *fileload_extended(const char *name, t_path path, t_fourcc type, long argc, atom *argv, short *out) {
    if (out) *out = 0;
    if (!name) return nullptr;
    char copy[512];
    std::snprintf(copy, sizeof copy, "%s", name);
    path_setdefault(path, 0);
    if (!type && getfiletype(copy, path, &type) != 0) type = 0;
    std::vector<symbol *> saved;
    saved.swap(state().recursion);
    object *made = lowload_type(copy, path, type, argc, argv, 1);
    state().recursion.swap(saved);
    return made;
}

object *primload(const char *name, t_path path) {
    t_fourcc type = 0;
    if (!name || getfiletype(name, path, &type) != 0) return nullptr;
    path_setdefault(path, 0);
    atom ten[10];
    crosshatch(ten);
    return lowload_type(name, path, type, 10, ten, 0);
}

long startupfile(const char *name, t_path path, t_fourcc type) {
    symbol *comment = S("//");
    void *was = comment->binding;
    comment->binding = application_receiver();
    atom ten[10];
    crosshatch(ten);
    path_setdefault(path, 0);
    object *made = lowload_type(name, path, type, 10, ten, 0);
    comment->binding = was;
    if (!made) return 0;
    object_method(made, S("front"));
    return 1;
}

object *nameload(const char *name, long argc, atom *argv, long visible) {
    return nameload_unique(name, argc, argv, visible, 0);
}

object *nameload_unique(const char *name, long argc, atom *argv, long visible, long unique) {
    if (!name) return nullptr;
    char found[2048];
    std::snprintf(found, sizeof found, "%s", name);
    t_path path = 0;
    t_fourcc type = 0;
    const t_fourcc types[] = {kJSON, kText, kBinary, kSnippet, kCollective, kCollectiveOld, kDevice};
    if (locatefile_extended(found, &path, &type, types, 7) != 0) return nullptr;
    return nameload_unique_internal(found, path, type, argc, argv, visible, unique);
}

object *nameload_unique_internal(const char *name, t_path path, t_fourcc type, long argc, atom *argv, long visible,
                                 long unique) {
    if (!name) return nullptr;
    if (unique) {
        if (object *open = loader_findtoplevelwindow(name, path)) {
            if (visible) object_method(open, S("front"));
            return open;
        }
    }
    if (type == kJSON || type == kText || type == kSnippet || type == kBinary) {
        std::vector<symbol *> saved;
        saved.swap(state().recursion);
        std::vector<atom> args = padded(argc, argv);
        object *made = lowload_type(name, path, type, static_cast<long>(args.size()), args.data(), 0);
        state().recursion.swap(saved);
        if (visible && made) {
            if (ends_with_nocase(name, ".qorhelp")) object_attr_setlong(made, S("ishelpfile"), 1);
            object_method(made, S("vis"));
        }
        return made;
    }
    if (type == kCollective || type == kCollectiveOld) xpcoll_open(name, path, type, 1, 0, nullptr);
    return nullptr;
}

object *intload(const char *name, t_path path, void *, long argc, atom *argv, long editor) {
    if (!name) return nullptr;
    std::vector<atom> args = padded(argc, argv);
    t_fourcc type = 0;
    if (getfiletype(name, path, &type) != 0) return nullptr;
    if (type != kJSON && type != kText && type != kBinary && type != kSnippet && type != kCodegen) return nullptr;
    return lowload_type(name, path, type, static_cast<long>(args.size()), args.data(), editor);
}

object *loader_findtoplevelwindow(const char *name, t_path path) {
    if (!name) return nullptr;
    char full[4096];
    if (path < 0 && path_toabsolutesystempath(path, name, full) == 0)
        ;
    else
        std::snprintf(full, sizeof full, "%s", name);
    // class_method answers a do-nothing method for a selector the class
    // lacks: only a class that defines "iterate" is asked.
    qorclass *windows = class_findbyname(S("nobox"), S("jwind"), nullptr);
    t_messlist *entry = windows ? class_fastmess(windows, S("iterate")) : nullptr;
    method iterate = entry ? entry->fun : nullptr;
    if (!iterate) return find_toplevel_patcher(name, path);
    window_query q{S(full), nullptr};
    auto visit = +[](object *window, void *data) -> long {
        auto *query = static_cast<window_query *>(data);
        if (object_attr_getsym(window, S("filepath")) != query->path) return 0;
        query->found = object_attr_getobj(window, S("patcher"));
        return 1;
    };
    iterate(reinterpret_cast<void *>(visit), &q);
    // A patcher open without a window (no display) is in no window's list.
    return q.found ? q.found : find_toplevel_patcher(name, path);
}

void jpatcher_bulk_load_begin(void) {
    if (!state().cache) state().cache = hashtab_new(0);
    state().bulkcache = true;
}

void jpatcher_bulk_load_end(void) {
    if (state().bulkcache && state().cache) {
        object_free(reinterpret_cast<object *>(state().cache));
        state().cache = nullptr;
    }
    state().bulkcache = false;
}

t_dictionary *jpatcher_dictionaryfromcache(const char *name, t_path path) {
    object *cached = nullptr;
    if (!name || !state().cache || hashtab_lookup(state().cache, cache_key(name, path), &cached) != 0) return nullptr;
    return reinterpret_cast<t_dictionary *>(cached);
}

// The application carries no collective of its own name here: it is never a
// single-file standalone.
long single_check(void) { return 0; }

void single_open(void) {}

void single_checkappforfiles(void) {}

}  // extern "C"

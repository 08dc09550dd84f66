// File kinds: the names under which files are grouped ("patcher",
// "helpfile", "textfile", ...). The format table names a kind for each
// suffix and type; "definekind" adds kinds, gives them a parent and ties
// them to a folder name, so that a child kind wins for files inside a folder
// of that name.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "files/kinds/filetypes_internal.h"
#include "kernel/model/object_model.h"
#include "qor/qor_atoms.h"
#include "qor/qor_attr.h"
#include "qor/qor_class.h"
#include "qor/qor_containers.h"
#include "qor/qor_core.h"
#include "qor/qor_filetypes.h"
#include "qor/qor_hashtab.h"
#include "qor/qor_locate.h"
#include "qor/qor_memory.h"
#include "qor/qor_object.h"
#include "qor/qor_path.h"
#include "qor/qor_scheduler.h"
#include "qor/qor_symbols.h"

// Keeps a process-wide registry that maps a file's suffix and type to a named kind, refined by the
// folders the file lies in. g_kinds owns one object per kind name, and g_pairs leads from a suffix
// and type key to one of those objects. filekind_add and filekind_define fill the registry,
// creating the tables on first use. Look-ups build a pair key from the file's name or type, find
// the kind, and may then replace it by a child whose folder name matches a level of the path.
// g_lock guards the tables, and kinds stay in them until filekind_shutdown.
struct _filekind {
    object ob;
    symbol *name;
    t_filekind *parent;
    char showextension;
    // The empty symbol means that no folder is defined; such a kind is passed over when path
    // levels are compared.
    symbol *definedfoldername;
    // Null until "@parent" ties a first child to this kind.
    std::vector<t_filekind *> *children;                 // refers to the children
    std::vector<std::pair<symbol *, symbol *>> *pairs;  // suffix and type, in registration order
    symbol *iconfile;
};

namespace {

qorclass *g_class = nullptr;
t_hashtab *g_kinds = nullptr;  // kind name -> kind (owned)
t_hashtab *g_pairs = nullptr;  // "suff_%s/type_%s" -> kind (referred to)
// Recursive because filekind_add and filekind_define hold it while they call filekind_initclass,
// which takes it again.
std::recursive_mutex g_lock;

using qor::kernel::as_method;

symbol *empty() { return gensym(""); }

// Suffix ".txt" with type "TEXT" gives "suff_.txt/type_TEXT"; either part may be empty. Look-ups
// must spell both parts as at registration, case included, since the keys are compared as symbols.
// Keys are cut at 255 characters.
symbol *pair_key(const char *suffix, const char *type) {
    char key[256];
    std::snprintf(key, sizeof key, "suff_%s/type_%s", suffix, type);
    return gensym(key);
}

t_filekind *kind_named(symbol *name) {
    if (!g_kinds || !name) return nullptr;
    object *found = nullptr;
    hashtab_lookup(g_kinds, name, &found);
    return reinterpret_cast<t_filekind *>(found);
}

t_filekind *kind_of_key(symbol *key) {
    if (!g_pairs) return nullptr;
    object *found = nullptr;
    hashtab_lookup(g_pairs, key, &found);
    return reinterpret_cast<t_filekind *>(found);
}

void *filekind_construct(symbol *name) {
    auto *x = static_cast<t_filekind *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->name = name;
    x->parent = nullptr;
    x->showextension = 0;
    x->definedfoldername = empty();
    x->children = nullptr;
    x->pairs = new std::vector<std::pair<symbol *, symbol *>>;
    char icon[128];
    // The default icon follows the name, as in "patcher_icon.png" for "patcher"; set_iconfile can
    // replace it later.
    std::snprintf(icon, sizeof icon, "%s_icon.png", name->name);
    x->iconfile = gensym(icon);
    return x;
}

// Children are not freed with their parent: only the list goes, as the kinds in it belong to
// g_kinds.
void filekind_free(t_filekind *x) {
    delete x->pairs;
    delete x->children;
    x->pairs = nullptr;
    x->children = nullptr;
}

// A kind without a parent reports the empty symbol, not an error.
t_qor_err get_parent(t_filekind *x, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -4;
    atom_setsym(*av, x->parent ? x->parent->name : empty());
    return 0;
}

// The folder that the defined folder name names on the search path; 0 when
// the kind defines none or no such folder is found.
t_qor_err get_definedpath(t_filekind *x, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -4;
    t_path found = 0;
    if (x->definedfoldername && x->definedfoldername->name[0] &&
        path_sysnameinpath(x->definedfoldername->name, &found) != 0)
        found = 0;
    atom_setlong(*av, found);
    return 0;
}

t_qor_err set_iconfile(t_filekind *x, object *, long ac, atom *av) {
    if (ac > 0 && av) x->iconfile = atom_getsym(av);
    return 0;
}

void filekind_shutdown() {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    // g_pairs goes first, as it points at kinds that freeing g_kinds destroys.
    if (g_pairs) object_free(g_pairs);
    if (g_kinds) object_free(g_kinds);
    g_pairs = g_kinds = nullptr;
}

// Returns the existing kind of that name, so repeated definitions change one object. Callers hold
// g_lock and call filekind_initclass first.
t_filekind *kind_make(symbol *name) {
    t_filekind *kind = kind_named(name);
    if (kind) return kind;
    kind = static_cast<t_filekind *>(filekind_construct(name));
    if (kind) hashtab_store(g_kinds, name, &kind->ob);
    return kind;
}

// The last components of a native path, innermost first, at most four.
std::vector<std::string> levels_of(const std::string &native) {
    std::vector<std::string> out;
    std::string rest = native;
    // For "/a/b/c/d/e" the result is e, d, c, b; "/a/b" gives b, a. An empty path gives nothing,
    // so no child kind can match it.
    while (out.size() < 4 && !rest.empty() && rest != "/") {
        std::size_t slash = rest.rfind('/');
        out.push_back(slash == std::string::npos ? rest : rest.substr(slash + 1));
        if (slash == std::string::npos) break;
        rest.resize(slash);
    }
    return out;
}

std::string native_of(t_path path, const char *name) {
    char native[QOR_PATH_CHARS];
    return path_toabsolutesystempath(path, name, native) == 0 ? std::string(native) : std::string();
}

}  // namespace

extern "C" {

void filekind_initclass(void) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    // The class and the tables are tested apart, so a call after filekind_shutdown gets new empty
    // tables without registering the class twice.
    if (g_class && g_kinds) return;
    if (!g_class) {
        qorclass *c = class_new("filekind", as_method(filekind_construct), as_method(filekind_free),
                                sizeof(t_filekind), nullptr, ARG_SYM, 0);
        if (!c) return;
        symbol *sym = gensym("symbol");
        class_addattr(c, attr_offset_new("name", sym, 0, nullptr, nullptr, offsetof(t_filekind, name)));
        // The parent is reported by name through get_parent and marked as not settable; it changes
        // through filekind_define, which keeps the lists of children in step.
        class_addattr(c, attr_offset_new("parent", sym, ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER, as_method(get_parent),
                                         nullptr, 0));
        class_addattr(c, attr_offset_new("showextension", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(t_filekind, showextension)));
        class_addattr(c, attr_offset_new("definedfoldername", sym, 0, nullptr, nullptr,
                                         offsetof(t_filekind, definedfoldername)));
        class_addattr(c, attr_offset_new("definedpath", gensym("long"), ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER,
                                         as_method(get_definedpath), nullptr, 0));
        class_addattr(c, attr_offset_new("iconfile", sym,
                                         ATTR_GET_OPAQUE | ATTR_SET_OPAQUE | ATTR_GET_OPAQUE_USER | ATTR_SET_OPAQUE_USER,
                                         nullptr, as_method(set_iconfile), offsetof(t_filekind, iconfile)));
        class_register(gensym("nobox"), c);
        g_class = c;
    }
    g_kinds = hashtab_new(0);
    g_pairs = hashtab_new(0);
    // The table must not free what it holds: g_kinds owns the kinds, and several keys may lead to
    // the same one.
    hashtab_flags(g_pairs, OWNFLAG_KEEP);
    quittask_install(as_method(filekind_shutdown), nullptr);
}

void filekind_add(symbol *kindname, symbol *suffix, symbol *type) {
    if (!kindname || !suffix || !type) return;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    filekind_initclass();
    if (!g_kinds) return;
    t_filekind *kind = kind_make(kindname);
    if (!kind) return;
    symbol *key = pair_key(suffix->name, type->name);
    // The first kind registered for a suffix and type keeps the look-ups. A later kind still lists
    // the pair as its own, so filekind_getfiletypes reports it there too.
    if (!kind_of_key(key)) hashtab_store(g_pairs, key, &kind->ob);
    for (const auto &pair : *kind->pairs)
        if (pair.first == suffix && pair.second == type) return;
    kind->pairs->emplace_back(suffix, type);
}

long filekind_define(void *, symbol *, long argc, atom *argv) {
    if (argc < 1 || !argv || atom_gettype(&argv[0]) != ATOM_SYM || atom_getsym(&argv[0]) == empty()) return 0;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    filekind_initclass();
    t_filekind *kind = kind_make(atom_getsym(&argv[0]));
    if (!kind) return 0;
    // A word needs a value after it: in "helpfile @parent patcher @folder" the last word has none
    // and is ignored. An unknown "@" word still uses up its value.
    for (long i = 1; i + 1 < argc; ++i) {
        if (atom_gettype(&argv[i]) != ATOM_SYM) continue;
        const char *name = atom_getsym(&argv[i])->name;
        if (name[0] != '@') continue;
        const atom &value = argv[++i];
        if (std::strcmp(name, "@parent") == 0) {
            t_filekind *parent = atom_gettype(&value) == ATOM_SYM ? kind_named(atom_getsym(&value)) : nullptr;
            // A parent is looked up and not made, so it must be defined earlier; an unknown name
            // or the kind itself leaves the old parent in place.
            if (!parent || parent == kind) continue;
            // The kind leaves its old parent's list first, or look-ups through that parent would
            // still turn up this child.
            if (kind->parent && kind->parent != parent && kind->parent->children) {
                auto &siblings = *kind->parent->children;
                std::erase(siblings, kind);
            }
            kind->parent = parent;
            if (!parent->children) parent->children = new std::vector<t_filekind *>;
            if (std::find(parent->children->begin(), parent->children->end(), kind) == parent->children->end())
                parent->children->push_back(kind);
        } else if (std::strcmp(name, "@showextension") == 0) {
            t_atom_long number = 0;
            if (atom_gettype(&value) == ATOM_LONG || atom_gettype(&value) == ATOM_FLOAT) {
                number = atom_getlong(&value);
            } else if (atom_gettype(&value) == ATOM_SYM) {
                const char *text = atom_getsym(&value)->name;
                char *end = nullptr;
                number = std::strtoll(text, &end, 10);
                // Text without a number at its start, such as "yes", warns and turns the option
                // off; "1 x" reads as 1.
                if (end == text) {
                    object_warn(nullptr, "%s: bad number", text);
                    number = 0;
                }
            }
            kind->showextension = number != 0;
        } else if (std::strcmp(name, "@folder") == 0) {
            if (atom_gettype(&value) == ATOM_SYM) kind->definedfoldername = atom_getsym(&value);
        }
    }
    return 0;
}

void filekind_dump(void) {
    post("current kind mappings:");
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (!g_pairs) return;
    long count = 0;
    symbol **keys = nullptr;
    hashtab_getkeys(g_pairs, &count, &keys);
    for (long i = 0; i < count; ++i)
        if (t_filekind *kind = kind_of_key(keys[i])) post(" %s -> %s", keys[i]->name, kind->name->name);
    if (keys) sysmem_freeptr(keys);
}

long filekind_suffixtokindname(symbol *suffix, symbol *type, symbol **kindname) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    t_filekind *kind = suffix && type ? kind_of_key(pair_key(suffix->name, type->name)) : nullptr;
    if (kindname) *kindname = kind ? kind->name : empty();
    return kind ? 0 : -1;
}

long filekind_gettypeandsuffix(const char *filename, t_path path, symbol **type, symbol **suffix) {
    t_fourcc code = 0;
    symbol *typesym = empty();
    if (fileformat_filetype_foldertest(filename, path, &code, nullptr, 0, 1, 1) && code)
        typesym = gensym(qor::files::fourcc_text(code).c_str());
    char text[FILEFORMAT_SUFFIX_CHARS] = "";
    // A known type gives its suffix first; the name's own suffix is used only if that yields none.
    // The result is lower-cased, and what is not found is returned as the empty symbol.
    if (code) fileformat_typesuffix(filename, text, &code, 1);
    if (!text[0]) fileformat_suffix(filename, text);
    if (type) *type = typesym;
    if (suffix) *suffix = gensym(qor::files::lower_ascii(text).c_str());
    return 0;
}

long filekind_getobj(const char *filename, t_path path, t_filekind **kind) {
    symbol *type = nullptr, *suffix = nullptr;
    filekind_gettypeandsuffix(filename, path, &type, &suffix);
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    t_filekind *found = kind_of_key(pair_key(suffix->name, type->name));
    if (!found) return -1;
    if (found->children && !found->children->empty() && path != -1) {
        // The innermost folder wins: for a file in /a/help/extras, a child tied to "extras" comes
        // before one tied to "help". Names must match exactly, case included. Without a match the
        // parent kind found by the pair is the answer.
        for (const std::string &level : levels_of(native_of(path, nullptr)))
            for (t_filekind *child : *found->children)
                if (child->definedfoldername->name[0] && level == child->definedfoldername->name) {
                    if (kind) *kind = child;
                    return 0;
                }
    }
    if (kind) *kind = found;
    return 0;
}

long filekind_getname(const char *filename, t_path path, symbol **kindname) {
    t_filekind *kind = nullptr;
    if (filekind_getobj(filename, path, &kind) == 0) {
        if (kindname) *kindname = kind->name;
        return 0;
    }
    // A usable name, "folder" or "file", is stored although -1 tells that no kind was found.
    if (kindname) *kindname = gensym(path_namesfolder(path, filename, 0) ? "folder" : "file");
    return -1;
}

long filekind_getname_fromfilename_ext(const char *filename, t_fourcc type, symbol **kindname, long doublesuffix) {
    if (kindname) *kindname = gensym("file");
    char suffix[FILEFORMAT_SUFFIX_CHARS] = "";
    t_fourcc found = 0;
    if (doublesuffix) {
        // The name's last two suffixes together (".qorref.xml" of x.qorref.xml).
        const char *last = filename ? std::strrchr(filename, '.') : nullptr;
        const char *before = last;
        // Walks back from the last dot to the one before it: "x.qorref.xml" stops at
        // ".qorref.xml", while "notes.txt" reaches its start without meeting a dot and is left to
        // the single suffix below.
        while (before && before > filename && *--before != '.') {
        }
        if (before && before != last && *before == '.') {
            std::snprintf(suffix, sizeof suffix, "%s", before);
            found = fileformat_suffixtotype(gensym(suffix));
        }
    }
    if (!found) {
        fileformat_suffix(filename, suffix);
        found = suffix[0] ? fileformat_suffixtotype(gensym(suffix)) : 0;
    }
    // The caller's type is used only when the name told nothing; the first suffix of that type
    // then stands in for the name's, because the pair key needs both.
    if (!found && type) {
        symbol *first = nullptr;
        fileformat_typetofirstsuffix(type, &first);
        if (!first || !first->name[0]) return -1;
        std::snprintf(suffix, sizeof suffix, "%s", first->name);
        found = type;
    }
    // *kindname stays "file" here, while a known type that belongs to no kind gives the empty
    // symbol below. Both return -1.
    if (!found) return -1;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    t_filekind *kind = kind_of_key(pair_key(suffix, qor::files::fourcc_text(found).c_str()));
    if (kindname) *kindname = kind ? kind->name : empty();
    return kind ? 0 : -1;
}

long filekind_getname_fromfilename(const char *filename, t_fourcc type, symbol **kindname) {
    return filekind_getname_fromfilename_ext(filename, type, kindname, 0);
}

long filekind_resolve_folderkinds(const char *filename, t_path path, symbol **kindname) {
    if (!kindname || !*kindname) return -1;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    t_filekind *kind = kind_named(*kindname);
    if (!kind || !kind->children || kind->children->empty()) return 0;
    std::vector<std::string> levels;
    bool levels_made = false;
    for (t_filekind *child : *kind->children) {
        if (!child->definedfoldername->name[0]) continue;
        if (!levels_made) {
            // The path is built once, and only if some child names a folder. It includes the file
            // name, which takes one of the four levels and leaves three for folders.
            levels = levels_of(native_of(path, filename));
            levels_made = true;
        }
        // The order of the children decides here, not the depth: for /a/help/extras/x, a child for
        // "help" tied before one for "extras" wins, unlike in filekind_getobj.
        for (const std::string &level : levels)
            if (level == child->definedfoldername->name) {
                *kindname = child->name;
                return 0;
            }
    }
    return 0;
}

// The suffixes in the name are tried first; filekind_getname, which asks for the file's type, runs
// only if they lead to no kind.
long filekind_getname_tryfilenamefirst(const char *filename, t_path path, symbol **kindname) {
    symbol *name = nullptr;
    if (filekind_getname_fromfilename_ext(filename, 0, &name, 1) == 0) {
        long result = filekind_resolve_folderkinds(filename, path, &name);
        if (kindname) *kindname = name;
        return result;
    }
    return filekind_getname(filename, path, kindname);
}

long filekind_getfiletypes(symbol *kindname, long *count, t_fourcc **types, long *haspairs) {
    if (count) *count = 0;
    if (types) *types = nullptr;
    if (haspairs) *haspairs = 0;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    t_filekind *kind = kind_named(kindname);
    if (!kind) return -1;
    long n = static_cast<long>(kind->pairs->size());
    if (!n) return 0;
    if (haspairs) *haspairs = 1;
    // The count is of pairs, so a type registered with two suffixes appears twice in the array.
    // The array is the caller's to free.
    if (count) *count = n;
    if (types) {
        *types = reinterpret_cast<t_fourcc *>(sysmem_newptr(static_cast<long>(sizeof(t_fourcc)) * n));
        if (*types)
            for (long i = 0; i < n; ++i) fileformat_symtofiletype((*kind->pairs)[i].second, &(*types)[i]);
    }
    return 0;
}

symbol *filekind_geticonfileforname(symbol *kindname) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    t_filekind *kind = kind_named(kindname);
    return kind ? kind->iconfile : nullptr;
}

// Nothing is returned unless both pointers are given. The caller gets the key array itself and
// frees it with sysmem_freeptr, as filekind_dump does with its own.
void filekind_getnames(long *count, symbol ***names) {
    if (count) *count = 0;
    if (names) *names = nullptr;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (!g_kinds || !count || !names) return;
    hashtab_getkeys(g_kinds, count, names);
    if (*names) symbolarray_sort(*count, *names);
}

}  // extern "C"

// Dependency lists: gathering a patcher's files from its boxes, its declared
// dependencies and the files its objects report, folders and packages, with a
// refresh that reads again only the patcher files that changed.
#include "app/console/dependency_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "app/packages.h"
#include "app/pending_services.h"
#include "kernel/foundation/utilities.h"
#include "kernel/model/object_model.h"
#include "patcher/editing/dependencies.h"
#include "patcher/editing/editor_services.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_fileusage.h"
#include "qor/qor_filetypes.h"
#include "qor/qor_loadbang.h"
#include "qor/qor_loader.h"
#include "qor/qor_logging.h"
#include "qor/qor_nametab.h"
#include "qor/qor_patcherutils.h"

namespace qor::app {

namespace {

using qor::kernel::as_method;
using qor::kernel::fourcc;

qorclass *g_dependency_class = nullptr;
qorclass *g_list_class = nullptr;
// Counts the patcher files that investigate_patcher managed to load. It is not reset, so two
// readings around a refresh tell how many were read again.
long g_loads = 0;

symbol *dsym(const char *s) { return gensym(s); }
bool blank(symbol *s) { return !s || !*s->name; }

// The kinds of file the list looks for.
struct typelist {
    t_fourcc types[16] = {};
    short count = 0;
    bool has(t_fourcc t) const { return std::find(types, types + count, t) != types + count; }
};

typelist make_types(long flags) {
    typelist t;
    typelist_make(t.types, flags, &t.count);
    return t;
}
const typelist &externals_types() {
    static const typelist t = make_types(2);
    return t;
}
const typelist &patcher_types() {
    static const typelist t = make_types(1 | 8 | 32);
    return t;
}
const typelist &file_types() {
    static const typelist t = make_types(1 | 2 | 8 | 32);
    return t;
}
// Type 0 gives an empty list. matches then accepts the exact name alone, and add_entry passes null
// instead of a type list to the file lookup.
typelist single_type(t_fourcc type) {
    typelist t;
    if (type) t.types[t.count++] = type;
    return t;
}

// --- Entries -------------------------------------------------------------------------------------

t_dependency *entry_make(symbol *name, t_fourcc type, t_path path) {
    // g_dependency_class must exist by now. The entry owns its sources vector. A moddate of 0
    // stands for no known date, which a refresh does not accept as unchanged.
    auto *e = static_cast<t_dependency *>(object_alloc(g_dependency_class));
    if (!e) return nullptr;
    e->name = name;
    e->type = static_cast<int32_t>(type);
    e->sources = new std::vector<symbol *>;
    e->flags = 0;
    e->path = path;
    e->moddate = 0;
    e->size = 0;
    e->classname = nullptr;
    return e;
}

// Runs as the class's free function, so entries have to go through object_free or their sources
// vector leaks.
void entry_free(t_dependency *e) {
    delete e->sources;
    e->sources = nullptr;
}

bool has_source(const t_dependency *e, symbol *s) {
    return e->sources && std::find(e->sources->begin(), e->sources->end(), s) != e->sources->end();
}

// A caller either brings an array with its capacity in *ac, or passes 0 or null to have one
// allocated. Three sources into an array of two give -1 with nothing written; no sources give 0
// atoms and success.
t_qor_err sources_get(t_dependency *x, object *, long *ac, atom **av) {
    if (!ac || !av || !x->sources) return -1;
    const long n = static_cast<long>(x->sources->size());
    if (*ac > 0 && *av && *ac < n) return -1;
    if (*ac <= 0 || !*av) {
        *ac = 0;
        *av = nullptr;
        if (n == 0) return 0;
        char alloc = 0;
        if (atom_alloc_array(n, ac, av, &alloc) != 0) return -1;
    }
    for (long i = 0; i < n; ++i) atom_setsym(*av + i, (*x->sources)[static_cast<size_t>(i)]);
    *ac = n;
    return 0;
}

t_qor_err sources_set(t_dependency *, object *, long, atom *) { return -1; }

// Whether the entry's name is the name, or the name followed by "." and one
// of the registered suffixes of a type of the list.
bool matches(const t_dependency *e, symbol *name, const typelist &types) {
    if (e->name == name) return true;
    // For the name "grid", n is 4: the entry "grid.json" passes and leaves ".json" to compare, so
    // a registered suffix has to include its dot. "gridview.json" fails because a "v" stands where
    // the dot should be. The test works one way: the entry "grid" does not match the name
    // "grid.json".
    const size_t n = std::strlen(name->name);
    const char *full = e->name->name;
    if (std::strncmp(full, name->name, n) != 0 || full[n] != '.') return false;
    const char *suffix = full + n;
    for (short i = 0; i < types.count; ++i) {
        symbol *suffixes[64] = {};
        long count = 64;
        if (fileformat_typetosuffix(types.types[i], suffixes, &count) != 0) continue;
        for (long k = 0; k < count && k < 64; ++k)
            if (suffixes[k] && !std::strcmp(suffixes[k]->name, suffix)) return true;
    }
    return false;
}

t_dependency *find(t_dependencylist *x, symbol *name, const typelist &types) {
    if (!name) return nullptr;
    for (t_dependency *e : *x->entries)
        if (matches(e, name, types)) return e;
    return nullptr;
}

// The folder a folder entry names, under its own path (else found along
// the search path); 0 when it cannot be found.
t_path folder_named(const t_dependency *e) {
    char name[QOR_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s", e->name->name);
    t_path parent = e->path, folder = 0;
    if (!parent) {
        t_fourcc found = 0;
        const t_fourcc fold = fourcc("fold");
        if (locatefile_extended(name, &parent, &found, &fold, 1) != 0) return 0;
    }
    return path_getpath(parent, name, &folder) == 0 ? folder : 0;
}

void append_patcher(t_dependencylist *x, object *p, symbol *source, t_atom_long flags);

// Pairs of an old entry and one of its sources already handled in this refresh. Patchers that use
// each other would otherwise send carry_over round in circles.
struct refresh_state {
    std::set<std::pair<t_dependency *, symbol *>> carried;
};
refresh_state *g_refresh = nullptr;

void investigate_folder(t_dependencylist *x, t_dependency *folder_entry);
void investigate_patcher(t_dependencylist *x, t_dependency *e);

// A new name is resolved on disk, dated, listed and, if asked, looked into; a known one just gains
// the flags and the source, and its file is not opened again. A file that cannot be found is still
// listed, with path 0 and type 0. Returns null for a blank name or when the entry cannot be
// allocated.
t_dependency *add_entry(t_dependencylist *x, symbol *name, t_path path, const typelist &types, t_atom_long flags,
                        symbol *source, symbol *classname, bool investigate) {
    if (blank(name)) return nullptr;
    t_dependency *e = find(x, name, types);
    if (!e) {
        char file[QOR_PATH_CHARS];
        std::snprintf(file, sizeof file, "%s", name->name);
        t_fourcc type = 0;
        if (types.has(fourcc("fold"))) {
            type = fourcc("fold");
        } else if (path) {
            t_fileinfo info{};
            if (path_extendedfileinfo(file, path, &info, types.count ? types.types : nullptr, types.count, 0) == 0)
                type = info.type;
            else
                path = 0;
        } else {
            t_path found = 0;
            // The entry takes the name the search wrote back, so "grid" may be listed as
            // "grid.json". A later request for "grid" with a type of that suffix finds it through
            // matches.
            if (locatefile_extended(file, &found, &type, types.count ? types.types : nullptr, types.count) == 0) {
                name = gensym(file);
                path = found;
            } else {
                type = 0;
            }
        }
        e = entry_make(name, type, path);
        if (!e) return nullptr;
        e->classname = classname;
        // Marks an entry first met while listing a folder. The mark goes as soon as the same file
        // is also reached outside folder mode, and it is not set on an entry that already existed.
        if (x->foldermode) e->flags = DEPENDENCY_FLAG_FROMONLYFOLDER;
        if (path && type != fourcc("fold")) {
            uint64_t created = 0, modified = 0, accessed = 0, size = 0;
            if (path_getfiledatesandsize(e->name->name, path, &created, &modified, &accessed, &size) == 0) {
                e->moddate = modified;
                e->size = size;
            }
        }
        // Listed before being looked into, so that a file that leads back to itself finds its own
        // entry instead of loading again. The vector holds pointers, so e stays valid when nested
        // calls grow it.
        x->entries->push_back(e);
        if (investigate) {
            if (type == fourcc("JSON") || type == fourcc("TEXT") || type == fourcc("qorb")) {
                symbol *kind = nullptr;
                if (filekind_getname(e->name->name, path, &kind) == 0 && kind == dsym("patcher"))
                    investigate_patcher(x, e);
            } else if (type == fourcc("fold")) {
                investigate_folder(x, e);
            }
        }
    }
    e->flags |= flags;
    if (!x->foldermode) e->flags &= ~DEPENDENCY_FLAG_FROMONLYFOLDER;
    if (source && !has_source(e, source)) e->sources->push_back(source);
    return e;
}

// Goes one level deep: subfolders, files of type APPL and names starting with a dot are skipped.
// The names are gathered and the folder closed before entries are added, because add_entry may
// load patchers and list further folders.
void investigate_folder(t_dependencylist *x, t_dependency *folder_entry) {
    const t_path folder = folder_named(folder_entry);
    if (!folder) return;
    void *it = path_openfolder(folder);
    if (!it) return;
    symbol *source = folder_entry->name;
    std::vector<std::pair<std::string, t_fourcc>> files;
    char name[QOR_FILENAME_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(it, &type, name, 0)) {
        if (name[0] == '.' || type == fourcc("APPL") || type == fourcc("fold")) continue;
        files.emplace_back(name, type);
    }
    path_closefolder(it);
    // Restored rather than cleared afterwards, since a patcher in this folder may itself bring in
    // a folder and come back here in folder mode.
    const char was = x->foldermode;
    x->foldermode = 1;
    for (const auto &[file, filetype] : files)
        add_entry(x, gensym(file.c_str()), folder, single_type(filetype), 0, source, nullptr, true);
    x->foldermode = was;
}

void carry_over(t_dependencylist *x, t_dependency *previous, symbol *source);

// Loads the patcher file to look inside it. Nothing in it runs: loadbang is
// held back while it loads, and it is freed (leaving the queue) before the
// hold ends.
void investigate_patcher(t_dependencylist *x, t_dependency *e) {
    // During a refresh, a patcher whose name, type and date match an old entry is not loaded; the
    // old entries that name it as a source are carried over instead. Dates of 500 and 500 skip the
    // load, while 500 against 620, or an old date of 0, falls through to it.
    if (g_refresh && x->previous) {
        for (t_dependency *old : *x->previous) {
            if (old->name != e->name || old->type != e->type || !old->moddate || old->moddate != e->moddate) continue;
            for (t_dependency *prev : *x->previous)
                if (has_source(prev, e->name)) carry_over(x, prev, e->name);
            return;
        }
    }
    char file[QOR_PATH_CHARS];
    std::snprintf(file, sizeof file, "%s", e->name->name);
    const t_path saved = path_getdefault();
    loadbang_suspend();
    object *p = primload(file, e->path);
    if (p) {
        ++g_loads;
        loadbang_deleteobject(p);
        append_patcher(x, p, e->name, 0);
        object_free(p);
    }
    loadbang_resume();
    path_setdefault(saved, 0);
}

// Records in the new list that source uses previous. A file with an unchanged date is added
// without being opened, and if its type is JSON, its own dependencies follow from the old list in
// the same way. One with a changed or unreadable date is added and looked into.
void carry_over(t_dependencylist *x, t_dependency *previous, symbol *source) {
    if (!has_source(previous, source)) return;
    if (g_refresh && !g_refresh->carried.insert({previous, source}).second) return;
    t_ptr_uint date = 0;
    const bool dated = previous->path && path_getfilemoddate(previous->name->name, previous->path, &date) == 0;
    const typelist types = single_type(static_cast<t_fourcc>(previous->type));
    if (!previous->moddate || !dated || date != previous->moddate) {
        add_entry(x, previous->name, previous->path, types, 0, source, previous->classname, true);
        return;
    }
    add_entry(x, previous->name, previous->path, types, 0, source, previous->classname, false);
    if (previous->type == static_cast<int32_t>(fourcc("JSON")))
        for (t_dependency *next : *x->previous)
            if (has_source(next, previous->name)) carry_over(x, next, previous->name);
}

// Evaluates the reports of a collector with "#CX" bound to the list.
void evaluate(t_dependencylist *x, t_binbuf *reports) {
    symbol *cx = dsym("#CX");
    // Evaluation can nest: an addfile report may load a patcher whose boxes report in turn.
    // Restoring the earlier binding lets the outer evaluation go on with its own list.
    void *was = cx->binding;
    cx->binding = x;
    binbuf_eval(reports, 0, nullptr, nullptr);
    cx->binding = was;
}

bool has_reports(t_binbuf *b) {
    long typepos = 0, valuepos = 0;
    atom a;
    return binbuf_getatom(b, &typepos, &valuepos, &a) == 0;
}

symbol *external_file_of(symbol *classname) {
    char file[512];
    nametab_filename(file, classname);
    return gensym(file);
}

void append_box(t_dependencylist *x, object *box) {
    object *o = jbox_get_object(box);
    if (!o) return;
    qorclass *c = object_class(o);
    symbol *source = x->source;
    // A class path of 0 is taken as a class that came from no file, so nothing is listed for it.
    // The class name is kept when it differs from the file name.
    if (c && class_getpath(c) != 0) {
        symbol *file = external_file_of(c->name);
        add_entry(x, file, 0, externals_types(), 0, source, c->name != file ? c->name : nullptr, true);
    }
    if (t_binbuf *reports = binbuf_new()) {
        char handled = 0;
        fileutils_fileusage(reports, o, box, &handled);
        if (has_reports(reports)) {
            symbol *name = c ? external_file_of(c->name) : dsym("");
            // Reports are credited to the file of the object's class. The name of its entry is
            // preferred, because has_source compares sources with entry names, and an entry may
            // carry a suffix the class file name lacks.
            if (t_dependency *known = find(x, name, externals_types())) name = known->name;
            symbol *saved = x->source;
            x->source = name;
            evaluate(x, reports);
            x->source = saved;
        }
        object_free(reinterpret_cast<object *>(reports));
    }
    long index = 0;
    while (object *sp = object_subpatcher(o, &index, nullptr)) {
        if (!qor::patcher::is_patcher(sp)) continue;
        symbol *file = jpatcher_get_filename(sp);
        symbol *folder = object_attr_getsym(sp, dsym("pathname"));
        // A patcher without a file name falls back to copyname. Without either, or without a
        // folder, no entry is made, but the patcher still goes to append_patcher.
        symbol *named = !blank(file) ? file : qor::patcher::as_patcher(sp)->copyname;
        if (!blank(folder) && !blank(named)) {
            const std::string full = std::string(folder->name) + "/" + named->name;
            char found[QOR_PATH_CHARS] = {};
            t_path where = 0;
            symbol *entry_name = named;
            if (path_frompathname(full.c_str(), &where, found) == 0 && found[0])
                entry_name = gensym(found);
            else
                where = 0;
            // Not looked into from disk, because the open subpatcher is walked right below, as it
            // stands in memory.
            add_entry(x, entry_name, where, patcher_types(), 0, source, nullptr, false);
        }
        append_patcher(x, sp, !blank(file) ? file : source, 0);
    }
}

// Walks the declared dependencies, then the files of the snapshots, then the boxes, which lead
// back here for subpatchers. Meanwhile x->source and the default path follow this patcher; both
// are restored at the end so that the caller's walk goes on as before.
void append_patcher(t_dependencylist *x, object *p, symbol *source, t_atom_long flags) {
    if (!qor::patcher::is_patcher(p)) return;
    const t_path saved_default = path_getdefault();
    qor::patcher::t_jpatcher *jp = qor::patcher::as_patcher(p);
    if (!blank(jp->classnamespace) && jp->classnamespace != dsym("box")) return;
    if (jp->vol) {
        if (!blank(jp->filename))
            source = jp->filename;
        else if (blank(source))
            source = x->source;
        path_setdefault(jp->vol, 0);
    }
    symbol *saved_source = x->source;
    x->source = source;
    const long declared = jpatcher_getnumdependencies(p);
    for (long i = 0; i < declared; ++i) {
        symbol *name = nullptr;
        t_fourcc type = 0;
        if (jpatcher_getdependencyat(p, i, &name, &type) != 0 || blank(name)) continue;
        if (!type && fileformat_type(name->name, &type) != 0) type = 0;
        // DEPENDENCY_FLAG_EXPLICIT is for what the listed patcher itself declares; declarations in
        // patchers nested below it are added without it.
        add_entry(x, name, 0, single_type(type), (p == x->patcher ? t_atom_long{DEPENDENCY_FLAG_EXPLICIT} : 0) | flags, source,
                  nullptr, true);
    }
    if (zgetfn(p, dsym("getsnapshotlist"))) {
        object *snapshots = static_cast<object *>(object_method(p, dsym("getsnapshotlist")));
        if (snapshots) {
            if (t_binbuf *reports = binbuf_new()) {
                fileutils_fileusage(reports, snapshots, nullptr, nullptr);
                evaluate(x, reports);
                object_free(reinterpret_cast<object *>(reports));
            }
        }
    }
    for (object *box = jpatcher_get_firstobject(p); box; box = jbox_get_nextobject(reinterpret_cast<t_jbox *>(box)))
        append_box(x, box);
    x->source = saved_source;
    path_setdefault(saved_default, 0);
}

// Drops what a listed folder already covers. An entry qualifies if it was added as a folder or
// reported with usage bit 2: with the folder "drums" listed, a file in it that carries the bit
// goes, while one without it stays. Dropped entries are freed, so indexes and pointers taken
// earlier may no longer hold.
void consolidate(t_dependencylist *x) {
    auto &entries = *x->entries;
    for (t_dependency *f : entries) {
        if (f->type != static_cast<int32_t>(fourcc("fold"))) continue;
        const t_path folder = folder_named(f);
        if (!folder) continue;
        for (t_dependency *g : entries) {
            if (g == f || !(g->flags & (DEPENDENCY_FLAG_ADDEDFOLDER | DEPENDENCY_FLAG_USAGE_BIT2)) ||
                (g->flags & DEPENDENCY_FLAG_COVERED))
                continue;
            const t_path where = g->type == static_cast<int32_t>(fourcc("fold")) ? folder_named(g) : g->path;
            if (where && path_inpath(where, folder)) g->flags |= DEPENDENCY_FLAG_COVERED;
        }
    }
    // Runs from the end, so that an erase shifts just the entries already looked at. The test i--
    // > 0 stops the unsigned index at 0.
    for (size_t i = entries.size(); i-- > 0;) {
        if (!(entries[i]->flags & DEPENDENCY_FLAG_COVERED)) continue;
        object_free(&entries[i]->ob);
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Empties the vector but leaves the vector itself for the caller to delete. Null is accepted, as
// for a list that has no previous entries.
void free_entries(std::vector<t_dependency *> *entries) {
    if (!entries) return;
    for (t_dependency *e : *entries) object_free(&e->ob);
    entries->clear();
}

// A non-null x->previous turns the walk into a refresh. The old entries have to outlive the walk,
// since carry_over reads them, and consolidate comes last because a folder may be listed after the
// files it covers.
void build(t_dependencylist *x) {
    if (!x->patcher) return;
    refresh_state state;
    refresh_state *outer = g_refresh;
    g_refresh = x->previous ? &state : nullptr;
    append_patcher(x, x->patcher, dsym(""), 0);
    g_refresh = outer;
    if (x->previous) {
        free_entries(x->previous);
        delete x->previous;
        x->previous = nullptr;
    }
    consolidate(x);
}

// --- Messages ------------------------------------------------------------------------------------

// Made by name with the patcher (or null) as its argument.
void *list_make(object *patcher) {
    auto *x = static_cast<t_dependencylist *>(object_alloc(g_list_class));
    if (!x) return nullptr;
    x->patcher = patcher;
    x->entries = new std::vector<t_dependency *>;
    x->source = dsym("");
    x->foldermode = 0;
    x->previous = nullptr;
    build(x);
    return x;
}

void list_free(t_dependencylist *x) {
    free_entries(x->entries);
    delete x->entries;
    x->entries = nullptr;
    free_entries(x->previous);
    delete x->previous;
    x->previous = nullptr;
}

// The old entries become x->previous for build to compare with, and are freed before it returns.
// Pointers from list_getindex or list_getnamed do not survive this call. A list without a patcher
// keeps its entries.
void list_refresh(t_dependencylist *x) {
    if (!x->patcher) return;
    free_entries(x->previous);
    delete x->previous;
    x->previous = x->entries;
    x->entries = new std::vector<t_dependency *>;
    build(x);
}

t_atom_long list_getsize(t_dependencylist *x) { return static_cast<t_atom_long>(x->entries->size()); }

t_atom_long list_getfilteredsize(t_dependencylist *x, long flags) {
    t_atom_long n = 0;
    for (t_dependency *e : *x->entries) {
        if (e->type == static_cast<int32_t>(fourcc("fold")) && e->path) continue;
        if (!dependency_excluded(e, flags)) ++n;
    }
    return n;
}

t_dependency *list_getindex(t_dependencylist *x, long index) {
    if (index < 0 || index >= static_cast<long>(x->entries->size())) return nullptr;
    return (*x->entries)[static_cast<size_t>(index)];
}

t_dependency *list_getnamed(t_dependencylist *x, symbol *name, const t_fourcc *types, long count) {
    typelist list;
    // Takes at most 16 types, the size of the array. Null types leave the list empty, so the name
    // has to match exactly.
    for (long i = 0; types && i < count && i < 16; ++i) list.types[list.count++] = types[i];
    return find(x, name, list);
}

void list_funall(t_dependencylist *x, method fn, void *arg) {
    if (!fn) return;
    // Iterates over a copy, so fn may add entries while it runs; those are not visited. The
    // entries themselves are shared, so fn must not free them or refresh the list.
    const std::vector<t_dependency *> entries = *x->entries;
    for (t_dependency *e : entries) reinterpret_cast<void (*)(t_dependency *, void *)>(reinterpret_cast<void *>(fn))(e, arg);
}

t_atom_long list_buildtofile(t_dependencylist *) { return -1; }

// Translates the reported bits: flags 5 sets usage bits 0 and 2, flags 2 sets neither. Bit 2 lets
// consolidate drop the entry under a listed folder. Outside a walk the source is the empty symbol.
void list_addfile(t_dependencylist *x, long flags, symbol *name, long path) {
    const t_atom_long bits = ((flags & 1) ? t_atom_long{DEPENDENCY_FLAG_USAGE_BIT0} : 0) |
                             ((flags & 4) ? t_atom_long{DEPENDENCY_FLAG_USAGE_BIT2} : 0);
    add_entry(x, name, static_cast<t_path>(path), file_types(), bits, blank(x->source) ? dsym("") : x->source, nullptr,
              true);
}

void list_addfilename(t_dependencylist *x, long flags, symbol *name) { list_addfile(x, flags, name, 0); }

// The first report of a package wins; a second one with another version is ignored. The version
// sits in the entry's sources, where other entries hold the names of files that use them.
void list_addpackage(t_dependencylist *x, symbol *name, symbol *version) {
    if (blank(name)) return;
    for (t_dependency *e : *x->entries)
        if (e->name == name && e->type == static_cast<int32_t>(fourcc("pkg@"))) return;
    t_dependency *e = entry_make(name, fourcc("pkg@"), 0);
    if (!e) return;
    e->flags = DEPENDENCY_FLAG_PACKAGE;
    e->sources->push_back(version ? version : dsym(""));
    x->entries->push_back(e);
}

// Splits the folder into a name and a parent path, the form folder_named puts together again.
// "/data/kits/drums/" gives "drums" under "/data/kits", and "/drums" gives "drums" under "/". The
// root has no name and is not added. The contents are not listed.
void list_addfolder(t_dependencylist *x, long path, long arg) {
    char full[QOR_PATH_CHARS];
    if (path_toabsolutesystempath(static_cast<t_path>(path), "", full) != 0) return;
    std::string native = full;
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    const size_t slash = native.rfind('/');
    if (slash == std::string::npos || slash + 1 >= native.size()) return;
    const std::string name = native.substr(slash + 1);
    const std::string parent_native = slash == 0 ? "/" : native.substr(0, slash);
    t_path parent = 0;
    char unused[QOR_PATH_CHARS];
    if (path_frompathname(parent_native.c_str(), &parent, unused) != 0) return;
    add_entry(x, gensym(name.c_str()), parent, single_type(fourcc("fold")),
              t_atom_long{DEPENDENCY_FLAG_ADDEDFOLDER} | (arg ? t_atom_long{DEPENDENCY_FLAG_FOLDERARG} : 0),
              blank(x->source) ? dsym("") : x->source, nullptr, false);
}

void list_nothing_sym_long(t_dependencylist *, symbol *, long) {}
void list_nothing_sym(t_dependencylist *, symbol *) {}

t_atom_long list_buildcollective(t_dependencylist *x, t_xpcoll *collective, long flags) {
    return dependencylist_buildcollective(x, collective, flags);
}

// The computed list the patcher's dependency commands read.
void compute(object *patcher, std::vector<qor::patcher::computed_dependency> *out) {
    if (!out) return;
    // A list made for this call and freed below. The source vectors are copied, so the results do
    // not depend on it. Items are appended; what out held before stays.
    t_dependencylist *x = dependencylist_new(patcher);
    if (!x) return;
    for (t_dependency *e : *x->entries) {
        qor::patcher::computed_dependency c;
        c.name = e->name;
        c.type = static_cast<t_fourcc>(e->type);
        c.flags = static_cast<long>(e->flags);
        c.path = e->path;
        c.sources = *e->sources;
        c.modified = e->moddate;
        c.size = e->size;
        out->push_back(std::move(c));
    }
    object_free(&x->ob);
}

const bool g_steps_filed = [] {
    qor::patcher::interface_step_set("dependencylist_initclass", dependencylist_initclass);
    qor::patcher::interface_step_set("dependency_initclass", dependency_initclass);
    return true;
}();

}  // namespace

// Does its work once. No constructor is given, so entries come from entry_make. g_dependency_class
// is set last, after the attributes are in place.
void dependency_initclass() {
    if (g_dependency_class) return;
    qorclass *c = class_new("dependency", nullptr, as_method(entry_free), sizeof(t_dependency), nullptr, 0);
    class_addattr(c, attr_offset_new("name", dsym("symbol"), ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                     offsetof(t_dependency, name)));
    class_addattr(c, attr_offset_new("type", dsym("int32"), ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                     offsetof(t_dependency, type)));
    class_addattr(c, attribute_new("sources", dsym("atom"), ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER,
                                   as_method(sources_get), as_method(sources_set)));
    class_addattr(c, attr_offset_new("flags", dsym("long"), ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                     offsetof(t_dependency, flags)));
    class_addattr(c, attr_offset_new("path", dsym("filepath"), ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                     offsetof(t_dependency, path)));
    class_register(dsym("nobox"), c);
    g_dependency_class = c;
}

void dependencylist_initclass() {
    if (g_list_class) return;
    dependency_initclass();
    qorclass *c = class_new("dependencylist", as_method(list_make), as_method(list_free), sizeof(t_dependencylist),
                            nullptr, ARG_DIRECT, 0);
    class_addmethod(c, as_method(list_refresh), "refresh", 0);
    class_addmethod(c, as_method(list_getsize), "getsize", ARG_DIRECT, 0);
    class_addmethod(c, as_method(list_getfilteredsize), "getfilteredsize", ARG_DIRECT, 0);
    class_addmethod(c, as_method(list_getindex), "getindex", ARG_DIRECT, 0);
    class_addmethod(c, as_method(list_getnamed), "getnamed", ARG_DIRECT, 0);
    class_addmethod(c, as_method(list_funall), "funall", ARG_DIRECT, 0);
    class_addmethod(c, as_method(list_buildcollective), "buildcollective", ARG_DIRECT, 0);
    class_addmethod(c, as_method(list_buildtofile), "buildtofile", ARG_DIRECT, 0);
    // From here on the methods declare argument types, since evaluated reports call them as
    // messages with atoms.
    class_addmethod(c, as_method(list_addfile), "addfile", ARG_LONG, ARG_SYM, ARG_LONG, 0);
    class_addmethod(c, as_method(list_addfilename), "addfilename", ARG_LONG, ARG_SYM, 0);
    class_addmethod(c, as_method(list_addfilename), "addpathname", ARG_LONG, ARG_SYM, 0);
    class_addmethod(c, as_method(list_addpackage), "addpackage", ARG_SYM, ARG_SYM, 0);
    class_addmethod(c, as_method(list_addfolder), "addfolder", ARG_LONG, ARG_LONG, 0);
    class_addmethod(c, as_method(list_nothing_sym_long), "copyfolder", ARG_SYM, ARG_LONG, 0);
    class_addmethod(c, as_method(list_nothing_sym), "makefolder", ARG_SYM, 0);
    class_register(dsym("nobox"), c);
    g_list_class = c;
    // Offers compute through a symbol's binding. The void pointer carries no type, so a change of
    // its signature must be matched wherever the binding is called.
    dsym("##dependencylist_compute##")->binding = reinterpret_cast<void *>(&compute);
}

t_dependencylist *dependencylist_new(object *patcher) {
    dependencylist_initclass();
    return static_cast<t_dependencylist *>(list_make(patcher));
}

long dependencylist_getsize(t_dependencylist *x) { return x ? static_cast<long>(list_getsize(x)) : 0; }

t_dependency *dependencylist_getindex(t_dependencylist *x, long index) {
    return x ? list_getindex(x, index) : nullptr;
}

void dependencylist_refresh(t_dependencylist *x) {
    if (x) list_refresh(x);
}

// Bit 8 excludes packages. Beyond that only externals can be excluded: one marked
// "yorvexcludefromcollectives" goes whatever the flags, one marked "yorvfactoryexternal" goes with
// bit 1 set. Null counts as not excluded.
bool dependency_excluded(t_dependency *e, long flags) {
    if (!e) return false;
    if ((flags & 8) && (e->flags & DEPENDENCY_FLAG_PACKAGE)) return true;
    if (!externals_types().has(static_cast<t_fourcc>(e->type))) return false;
    const auto says_yes = [e](const char *key) {
        symbol *v = classfilename_getproperty_forfile(e->name, e->path, dsym(key));
        return v && !std::strcmp(v->name, "yes");
    };
    return ((flags & 1) && says_yes("yorvfactoryexternal")) || says_yes("yorvexcludefromcollectives");
}

// Adds the patcher itself to the collective as its main item; without a collective it just
// consolidates the list. Only a null list gives -1: a patcher that cannot be saved is passed over
// and 0 comes back.
long dependencylist_buildcollective(t_dependencylist *x, t_xpcoll *collective, long flags) {
    if (!x) return -1;
    if (x->patcher && collective) {
        t_handle text = nullptr;
        if (jpatcher_savetohandle(x->patcher, &text) == 0 && text) {
            symbol *name = jpatcher_get_filename(x->patcher);
            if (blank(name)) name = jpatcher_get_name(x->patcher);
            if (blank(name)) name = jpatcher_get_title(x->patcher);
            xpcoll_addhandle(collective, text, blank(name) ? "" : name->name, fourcc("JSON"), 0, 0,
                             XPCOLL_FLAG_LOADATOPEN | XPCOLL_FLAG_MAIN, systime_seconds());
            sysmem_freehandle(text);
        }
    }
    // Messages may have added files or folders since the last build, so covered entries are looked
    // for again.
    consolidate(x);
    // With bit 2 set, a collective that reports no low-priority item is given a placeholder of 16
    // zero bytes.
    if (collective && (flags & 2) &&
        reinterpret_cast<t_ptr_int>(object_method(reinterpret_cast<object *>(collective), dsym("haslowpriority"))) == 0) {
        static t_handle placeholder = [] {
            t_handle h = sysmem_newhandleclear(16);
            return h;
        }();
        if (placeholder) {
            xpcoll_addhandle(collective, placeholder, "fff888aaakkkeee", fourcc("bJAM"), 0, 0,
                             XPCOLL_FLAG_LOWPRIORITY, systime_seconds());
            qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "adding the fake data thingie\n");
        }
    }
    return 0;
}

long dependencylist_loadcount() { return g_loads; }

}  // namespace qor::app

extern "C" {

// The version is the name, an underscore and the texts of the atoms run together: "kit" with the
// atoms a and b gives "kit_ab". Without atoms it is empty. The message reaches list_addpackage
// when evaluate runs the collector.
void fileusage_addpackage(t_binbuf *collector, const char *name, t_atomarray *versions) {
    if (!collector || !name || !*name) return;
    std::string version;
    long ac = 0;
    atom *av = nullptr;
    if (versions && atomarray_getatoms(versions, &ac, &av) == 0 && ac > 0) {
        version = std::string(name) + "_";
        for (long i = 0; i < ac; ++i) {
            char *text = nullptr;
            long size = 0;
            atom_gettext(1, av + i, &size, &text, 0);
            if (text) {
                version += text;
                sysmem_freeptr(text);
            }
        }
    }
    // The folder serves as a test that the package is present and is not part of the message. The
    // package table is asked first, then the lookup by name; if neither finds one, nothing is
    // reported.
    t_path folder = 0;
    if (t_dictionary *table = qor::app::package_table()) {
        object *info = nullptr;
        if (dictionary_getdictionary(table, gensym(name), &info) == 0 && info) {
            t_atom_long vol = 0;
            dictionary_getlong(reinterpret_cast<t_dictionary *>(info), gensym("vol"), &vol);
            folder = static_cast<t_path>(vol);
        }
    }
    if (!folder) folder = packages_getpackagepath_caseinsensitive(name);
    if (!folder) return;
    atom av2[4];
    atom_setsym(av2, gensym("#CX"));
    atom_setsym(av2 + 1, gensym("addpackage"));
    atom_setsym(av2 + 2, gensym(name));
    atom_setsym(av2 + 3, gensym(version.c_str()));
    binbuf_insert(collector, nullptr, 4, av2);
}

// The standalone builder's entry points: standalones are not built here.
void appbuilder_register(void) {}
void appbuilder_keyword(void) {}
long appbuilder_logfile_forstandalonecopy(const char *, t_path, int32_t) { return 0; }

}  // extern "C"

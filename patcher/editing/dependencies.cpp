// A patcher's declared dependencies, the "dependency" message, and the
// dependency cache: per patcher file a JSON file in the settings folder's
// "Dependency Cache" folder, one key per folder the file is kept in.
#include "patcher/editing/dependencies.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "kernel/foundation/utilities.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_collectives.h"
#include "qor/qor_dialogs.h"
#include "qor/qor_jpatcher_walks.h"

namespace qor::patcher::dependencies {

namespace {

// Keeps a patcher's declared dependencies and works out where each one lies on disk. The declared
// list sits in the patcher's object extension; each edit reads it into a vector, changes that and
// stores it back whole. The computed list is built from it, or by a bound function when there is
// one, and feeds the printed dump, the collective and the cache. The cache goes from memory to a
// JSON file to the document's own entry, and computes only when those have nothing. Dictionaries
// in memory are shared by all the cache functions and die when the memory is forgotten.
symbol *sym(const char *s) { return gensym(s); }

// One declared file. A type of 0 means that the type is not known, and index_of lets it match any
// type.
struct declared {
    symbol *name;
    t_fourcc type;
};

// The list lives in the patcher's object extension as an atom array of
// name and type pairs, which the patcher frees with itself.
symbol *list_key() { return sym("##declared_dependencies##"); }

// Answers null when there is no list and make is false, so that reading a patcher without
// dependencies leaves nothing behind in it. The array belongs to the patcher once it is stored; if
// storing fails it has no owner and is freed here.
t_atomarray *list_of(object *p, bool make) {
    object *o = nullptr;
    if (!p) return nullptr;
    if (object_obex_lookup(p, list_key(), &o) == 0 && o) return reinterpret_cast<t_atomarray *>(o);
    if (!make) return nullptr;
    t_atomarray *a = atomarray_new(0, nullptr);
    if (!a) return nullptr;
    if (object_obex_store(p, list_key(), &a->ob) != 0) {
        object_free(a);
        return nullptr;
    }
    return a;
}

// Gives a copy, so a caller may change it freely and nothing reaches the patcher until store is
// called. A patcher with no list gives an empty vector.
std::vector<declared> entries(object *p) {
    std::vector<declared> out;
    t_atomarray *a = list_of(p, false);
    long ac = 0;
    atom *av = nullptr;
    if (!a || atomarray_getatoms(a, &ac, &av) != 0) return out;
    // The bound i + 1 < ac keeps the read of the type inside the array: with 5 atoms the pairs at
    // 0 and 2 are read and the odd last atom is ignored.
    for (long i = 0; i + 1 < ac; i += 2)
        out.push_back({atom_getsym(av + i), static_cast<t_fourcc>(atom_getlong(av + i + 1))});
    return out;
}

// Does nothing unless an editor is filed with the patcher and has the method, so a patcher without
// an open editor can be changed through the same path.
void tell_editor(object *p) {
    object *editor = nullptr;
    if (object_obex_lookup(p, sym("dependencies_editor"), &editor) == 0 && editor &&
        zgetfn(editor, sym("updatedependencies")))
        object_method(editor, sym("updatedependencies"));
}

// Replaces the whole list. An empty one is not kept as an empty array but taken out altogether,
// which entries reads back as no dependencies. The editor is told last, when a fresh read already
// gives the new list.
void store(object *p, const std::vector<declared> &list) {
    if (list.empty()) {
        if (t_atomarray *a = list_of(p, false)) {
            // The key goes out of the extension before the array is freed, so the patcher is not
            // left with a pointer to a freed object.
            object_obex_chuck(p, list_key());
            object_free(a);
        }
    } else if (t_atomarray *a = list_of(p, true)) {
        // Two atoms for each entry, name at 2 * i and type at 2 * i + 1, the layout entries reads:
        // 3 entries make 6 atoms.
        std::vector<atom> av(list.size() * 2);
        for (size_t i = 0; i < list.size(); ++i) {
            atom_setsym(&av[2 * i], list[i].name);
            atom_setlong(&av[2 * i + 1], static_cast<t_atom_long>(list[i].type));
        }
        atomarray_setatoms(a, static_cast<long>(av.size()), av.data());
    }
    tell_editor(p);
}

// Never answers null, because callers read the symbol's name or put it in a dictionary without a
// test.
symbol *type_symbol(t_fourcc type) {
    symbol *s = nullptr;
    fileformat_filetypetosym(type, &s);
    return s ? s : sym("");
}

// Gives 0 for a missing or empty symbol, and 0 also stands when the file format table leaves type
// untouched.
t_fourcc type_of(symbol *s) {
    t_fourcc type = 0;
    if (s && *s->name) fileformat_symtofiletype(s, &type);
    return type;
}

// Names are compared as pointers, which works because equal strings share one symbol. A type of 0
// on either side matches: with a file stored as type 0, a search for the same name with type JSON
// finds it, while one stored as JSON is not found under another nonzero type.
long index_of(const std::vector<declared> &list, symbol *name, t_fourcc type) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name && (type == 0 || list[i].type == 0 || list[i].type == type))
            return static_cast<long>(i);
    return -1;
}

}  // namespace

extern "C" {

long jpatcher_getnumdependencies(object *p) { return static_cast<long>(entries(p).size()); }

// Counts from 0. Either out pointer may be null when the caller wants only the other; both are
// left untouched when the index is out of range and -1 is answered.
long jpatcher_getdependencyat(object *p, long index, symbol **name, t_fourcc *type) {
    const std::vector<declared> list = entries(p);
    if (index < 0 || index >= static_cast<long>(list.size())) return -1;
    if (name) *name = list[static_cast<size_t>(index)].name;
    if (type) *type = list[static_cast<size_t>(index)].type;
    return 0;
}

// Refuses an empty name and a duplicate as index_of sees it, so code that reads the list can count
// on a usable name in each entry added here.
long jpatcher_insertdependency(object *p, long index, symbol *name, t_fourcc type) {
    if (!qor::patcher::is_patcher(p) || !name || !*name->name) return -1;
    std::vector<declared> list = entries(p);
    if (index_of(list, name, type) >= 0) return -1;
    // An index outside the list means the end: with 3 entries, -1 and 7 both become 3, while 1
    // puts the new entry second. This also keeps the insert iterator within its range.
    if (index < 0 || index > static_cast<long>(list.size())) index = static_cast<long>(list.size());
    list.insert(list.begin() + index, declared{name, type});
    store(p, list);
    return 0;
}

long jpatcher_adddependency(object *p, symbol *name, t_fourcc type) {
    return jpatcher_insertdependency(p, -1, name, type);
}

// Answers the first match or -1. Passing type 0 searches by name alone.
long jpatcher_finddependency(object *p, symbol *name, t_fourcc type) {
    return name ? index_of(entries(p), name, type) : -1;
}

// The result of jpatcher_finddependency can be passed straight in, since a -1 for "not found" is
// refused here by the range check.
long jpatcher_removedependencyat(object *p, long index) {
    std::vector<declared> list = entries(p);
    if (index < 0 || index >= static_cast<long>(list.size())) return -1;
    list.erase(list.begin() + index);
    store(p, list);
    return 0;
}

// Works on the array directly and not through store, so the editor is not told.
void jpatcher_cleardependencies(object *p) {
    if (t_atomarray *a = list_of(p, false)) {
        object_obex_chuck(p, list_key());
        object_free(a);
    }
}

// The computed list is made afresh each time it is asked for; the last one
// handed out ("getdependencylist") is kept until then.
void jpatcher_cleardependencylist(object *p) {
    object *kept = nullptr;
    if (!p || object_obex_lookup(p, sym("##dependencylist##"), &kept) != 0 || !kept) return;
    object_obex_chuck(p, sym("##dependencylist##"));
    object_free(kept);
}

// An empty list writes no "dependencies" key and still answers 0. jpatcher_restoredependencies
// takes the missing key to mean that there are none.
long jpatcher_savedependencies(object *p, t_dictionary *d) {
    if (!p || !d) return -1;
    const std::vector<declared> list = entries(p);
    if (list.empty()) return 0;
    // The flag makes the array free its entry dictionaries with itself, so nothing here keeps or
    // frees them one by one.
    t_atomarray *array = atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_FREECHILDREN);
    if (!array) return -1;
    for (const declared &e : list) {
        t_dictionary *entry = dictionary_new();
        dictionary_appendsym(entry, sym("name"), e.name);
        dictionary_appendsym(entry, sym("type"), type_symbol(e.type));
        atom a;
        atom_setobj(&a, reinterpret_cast<object *>(entry));
        atomarray_appendatom(array, &a);
    }
    dictionary_appendatomarray(d, sym("dependencies"), &array->ob);
    return 0;
}

// Bad entries are reported and passed over, so one damaged entry does not cost the rest. The
// messages count from 1, so the first entry, i = 0, is called entry 1.
long jpatcher_restoredependencies(object *p, t_dictionary *d) {
    if (!p || !d) return -1;
    long ac = 0;
    atom *av = nullptr;
    if (!dictionary_hasentry(d, sym("dependencies"))) {
        jpatcher_cleardependencies(p);
        return 0;
    }
    if (dictionary_getatoms(d, sym("dependencies"), &ac, &av) != 0) return -1;
    // With a project, nothing goes into the patcher's own list: each file is located and handed to
    // the project. Without one, the entries go through jpatcher_adddependency.
    object *project = qor::patcher::as_patcher(p)->project;
    for (long i = 0; i < ac; ++i) {
        if (atom_gettype(av + i) != ATOM_OBJ || !atom_getobj(av + i) ||
            object_classname(atom_getobj(av + i)) != sym("dictionary")) {
            object_error(p, "dependencies: entry %ld is not a dictionary: left out", i + 1);
            continue;
        }
        auto *entry = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
        symbol *name = nullptr, *typesym = nullptr;
        if (dictionary_getsym(entry, sym("name"), &name) != 0 || !name || !*name->name) {
            object_error(p, "dependencies: entry %ld has no name: left out", i + 1);
            continue;
        }
        // The type may be missing: typesym then stays null and type_of turns it into 0.
        dictionary_getsym(entry, sym("type"), &typesym);
        const t_fourcc type = type_of(typesym);
        if (!project) {
            // An entry that is declared already is refused by the insert, and the answer is not
            // looked at, so a repeated entry passes without a message.
            jpatcher_adddependency(p, name, type);
            continue;
        }
        // A project keeps the patcher's dependencies itself.
        char filename[QOR_FILENAME_CHARS];
        std::snprintf(filename, sizeof filename, "%s", name->name);
        t_path where = 0;
        t_fourcc found = 0;
        // Folders go to the project by path alone with "addfolder", files by name and path with
        // "add". A name that cannot be located is passed over silently in both cases.
        if (type == qor::kernel::fourcc("fold")) {
            if (locatefile_extended(filename, &where, &found, nullptr, 0) == 0) {
                atom a;
                atom_setlong(&a, where);
                object_method_typed(project, sym("addfolder"), 1, &a, nullptr);
            }
        } else if (locatefile_extended(filename, &where, &found, nullptr, 0) == 0) {
            atom a[2];
            atom_setsym(a, name);
            atom_setlong(a + 1, where);
            object_method_typed(project, sym("add"), 2, a, nullptr);
        }
    }
    // Sent once after the loop, so the project updates after it has been given all the entries.
    if (project) object_method(project, sym("update"));
    return 0;
}

}  // extern "C"

}  // namespace qor::patcher::dependencies

// --- The computed list -----------------------------------------------------------------------------

namespace qor::patcher {

using compute_fn = void (*)(object *patcher, std::vector<computed_dependency> *out);

// A function bound to the name takes over completely; the rest of the body is the fallback, which
// knows only the declared files and does not look inside the patcher.
std::vector<computed_dependency> computed_dependencies(object *p) {
    std::vector<computed_dependency> out;
    if (auto fn = qor::kernel::bound_function<compute_fn>("##dependencylist_compute##")) {
        fn(p, &out);
        return out;
    }
    const t_path home = is_patcher(p) ? as_patcher(p)->vol : 0;
    for (const dependencies::declared &e : dependencies::entries(p)) {
        computed_dependency c;
        c.name = e.name;
        c.type = e.type;
        // Bit 1 marks a declared dependency. It gets an entry past the filter in taken and keeps
        // entry_dictionary from marking it "implicit".
        c.flags = 1;
        char name[QOR_FILENAME_CHARS];
        std::snprintf(name, sizeof name, "%s", e.name->name);
        t_ptr_uint date = 0;
        t_path where = 0;
        t_fourcc found = 0;
        // The patcher's own folder is tried first, so a file beside the patcher wins over one of
        // the same name elsewhere on the search path. The date doubles as the test that the file
        // exists there.
        if (home && path_getfilemoddate(name, home, &date) == 0)
            c.path = home;
        else if (locatefile_extended(name, &where, &found, nullptr, 0) == 0)
            c.path = where;
        // A file found nowhere stays in the list without path, date or size. Users of the list
        // test the path before they open the file.
        if (c.path) {
            path_getfilemoddate(name, c.path, &date);
            c.modified = date;
            t_ptr_size size = 0;
            if (path_getfilesize(name, c.path, &size) == 0) c.size = size;
        }
        // The fallback knows one source only, the patcher that declares the file.
        c.sources.push_back(jpatcher_get_filename(p) ? jpatcher_get_filename(p) : gensym(""));
        out.push_back(c);
    }
    return out;
}

}  // namespace qor::patcher

// --- The "dependency" message --------------------------------------------------------------------

namespace qor::patcher::dependencies {

namespace {

// The controller's undoable edit when the patcher has one, else the change
// itself.
long edit(object *p, const char *selector, long ac, atom *av) {
    object *controller = jpatcher_get_controller(p);
    if (controller && zgetfn(controller, sym(selector))) {
        // The controller's edits answer with the call's result, not in rv.
        atom rv;
        atom_setlong(&rv, -1);
        return static_cast<long>(object_method_typed(controller, sym(selector), ac, av, &rv));
    }
    if (std::string(selector) == "adddependency")
        return jpatcher_adddependency(p, atom_getsym(av), static_cast<t_fourcc>(atom_getlong(av + 1)));
    // Type 0 makes this a removal by name. When the name is not found, the -1 passes on to the
    // range check and comes back as the failure.
    return jpatcher_removedependencyat(p, jpatcher_finddependency(p, atom_getsym(av), 0));
}

void post_computed(object *p) {
    // The list is computed anew for the printout, so it shows what is on disk now and not what the
    // cache remembers.
    const std::vector<computed_dependency> list = computed_dependencies(p);
    post("dependencies: %d total\n", static_cast<int>(list.size()));
    for (const computed_dependency &c : list) {
        post("  name=%s\n", c.name ? c.name->name : "");
        post("    type=%lld\n", static_cast<long long>(c.type));
        post("    flags=%s%s%s%s\n", (c.flags & 1) ? "DEPENDENCY_FLAG_EXPLICIT" : "",
             (c.flags & 2) ? ", DEPENDENCY_FLAG_FROMONLYFOLDER" : "", "", "");
        t_datetime when{};
        systime_secondstodate(c.modified, &when);
        post("    diskfilemodtime=%.4d-%.2d-%.2d %.2d:%.2d:%.2d\n", static_cast<int>(when.year),
             static_cast<int>(when.month), static_cast<int>(when.day), static_cast<int>(when.hour),
             static_cast<int>(when.minute), static_cast<int>(when.second));
        post("    diskfilesize=%ld\n", static_cast<long>(c.size));
        std::string sources = "    sources=[";
        for (size_t i = 0; i < c.sources.size(); ++i)
            sources += std::string(i ? ", " : "") + (c.sources[i] ? c.sources[i]->name : "");
        post("%s]\n", sources.c_str());
    }
}

// "dependency build": the patcher and every dependency found on disk in one
// collective, at the place the save dialog gives.
void build_collective(object *p) {
    const std::vector<computed_dependency> list = computed_dependencies(p);
    symbol *own = jpatcher_get_filename(p);
    char name[QOR_FILENAME_CHARS];
    std::snprintf(name, sizeof name, "%s", own && *own->name ? own->name : "dependencies");
    // Drops only the last extension, so the dialog proposes a bare name: "main.qorpat" becomes
    // "main" and "a.b.qorpat" becomes "a.b".
    if (char *dot = std::strrchr(name, '.')) *dot = 0;
    t_path path = 0;
    t_fourcc type = qor::kernel::fourcc("qb@c");
    const t_fourcc types[1] = {type};
    saveas_autoextension(1);
    // Leaves before anything is created when the dialog gives no place to write to.
    if (saveasdialog_extended(name, &path, &type, types, 1) != 0) return;
    t_xpcoll *coll = nullptr;
    if (xpcoll_beginwrite(name, path, &coll) != 0 || !coll) {
        object_error(p, "dependency build: unable to write %s", name);
        return;
    }
    long added = 0;
    t_handle text = nullptr;
    // The patcher's text is taken from the open patcher, not from its file, so edits not yet saved
    // go into the collective. The handle is freed here once the entry has been added.
    if (jpatcher_savetohandle(p, &text) == 0 && text) {
        char entry[QOR_FILENAME_CHARS];
        std::snprintf(entry, sizeof entry, "%s", own && *own->name ? own->name : "patcher.qorpat");
        if (xpcoll_addhandle(coll, text, entry, qor::kernel::fourcc("JSON"), 0, 0, 0, 0)) ++added;
        sysmem_freehandle(text);
    }
    for (const computed_dependency &c : list) {
        // Dependencies that were not found on disk have no path and are passed over without a
        // message; one that was found but cannot be opened is reported, and the rest still go in.
        if (!c.name || !c.path) continue;
        char file[QOR_FILENAME_CHARS];
        std::snprintf(file, sizeof file, "%s", c.name->name);
        t_filehandle fh = nullptr;
        if (path_opensysfile(file, c.path, &fh, 1) != 0 || !fh) {
            object_error(p, "dependency build: %s could not be read: left out", file);
            continue;
        }
        if (xpcoll_addfilehandle(coll, file, fh, c.type, static_cast<t_ptr_uint>(c.modified), 0)) ++added;
        sysfile_close(fh);
    }
    // The collective is closed on every route that opened it, even when some files were left out.
    // The count includes the patcher itself: one patcher and 3 readable files give 4.
    if (xpcoll_endwrite(coll) == 0) post("dependency build: %ld files written to %s", added, name);
}

void dependency_message(object *p, symbol *, long ac, atom *av) {
    if (ac < 1 || atom_gettype(av) != ATOM_SYM) {
        object_error(p, "dependency: a sub-command is needed");
        return;
    }
    const std::string command = atom_getsym(av)->name;
    // Needs a symbol that is not empty, so a number after the sub-command does not count as a
    // name.
    const bool has_name = ac > 1 && atom_gettype(av + 1) == ATOM_SYM && *atom_getsym(av + 1)->name;
    if (command == "add" || command == "addfolder") {
        if (!has_name) {
            object_error(p, "dependency %s: a file name is needed", command.c_str());
            return;
        }
        t_fourcc type = command == "add" ? 0 : qor::kernel::fourcc("fold");
        // For "add" the type is worked out from the file name. An unknown one becomes 0, and the
        // file is then treated as equal to a declared one of the same name whatever its type.
        if (command == "add" && fileformat_type(atom_getsym(av + 1)->name, &type) != 0) type = 0;
        atom a[2];
        atom_setsym(a, atom_getsym(av + 1));
        atom_setlong(a + 1, static_cast<t_atom_long>(type));
        if (edit(p, "adddependency", 2, a) != 0)
            object_error(p, "dependency %s: %s is a dependency already", command.c_str(), atom_getsym(av + 1)->name);
    } else if (command == "remove" || command == "removeat") {
        // Stays at -1 when the argument is missing, has the wrong kind or names nothing, so the
        // single check by jpatcher_getdependencyat covers all these cases and gives one message.
        long index = -1;
        if (command == "remove" && has_name)
            index = jpatcher_finddependency(p, atom_getsym(av + 1), 0);
        else if (command == "removeat" && ac > 1 && atom_gettype(av + 1) == ATOM_LONG)
            index = static_cast<long>(atom_getlong(av + 1));
        symbol *name = nullptr;
        t_fourcc type = 0;
        if (jpatcher_getdependencyat(p, index, &name, &type) != 0) {
            object_error(p, "dependency %s: no such dependency", command.c_str());
            return;
        }
        // Name and type are read from the list before the edit, since the selector takes those and
        // not an index, also for "removeat".
        atom a[2];
        atom_setsym(a, name);
        atom_setlong(a + 1, static_cast<t_atom_long>(type));
        edit(p, "removedependency", 2, a);
    } else if (command == "dump") {
        post("patcher dependencies:");
        for (const declared &e : entries(p)) post("  %s (%s)", e.name->name, type_symbol(e.type)->name);
    } else if (command == "dumpall") {
        post_computed(p);
    } else if (command == "cleardependencylist") {
        jpatcher_cleardependencylist(p);
    } else if (command == "build") {
        build_collective(p);
    } else {
        object_error(p, "dependency: unknown sub-command %s", command.c_str());
    }
}

void updatedependencies(object *p) { tell_editor(p); }

// The computed list as an atom array of dictionaries ("name", "type",
// "flags", "path" when found, "sources"), owned by the patcher until it is
// cleared or the list is asked for again.
t_atomarray *getdependencylist(object *p) {
    // The old list is freed before the new one is made, so a caller must not hold on to the array
    // from an earlier call.
    jpatcher_cleardependencylist(p);
    t_atomarray *array = atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_FREECHILDREN);
    if (!array) return nullptr;
    for (const computed_dependency &c : computed_dependencies(p)) {
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, sym("name"), c.name ? c.name : sym(""));
        dictionary_appendsym(d, sym("type"), type_symbol(c.type));
        dictionary_appendlong(d, sym("flags"), c.flags);
        char full[QOR_PATH_CHARS];
        // The "path" key is left out when there is no full path, so a reader tests for the key and
        // not for an empty value.
        if (c.path && c.name && path_topathname(c.path, c.name->name, full) == 0)
            dictionary_appendsym(d, sym("path"), gensym(full));
        std::vector<atom> sources(c.sources.size());
        for (size_t i = 0; i < c.sources.size(); ++i) atom_setsym(&sources[i], c.sources[i] ? c.sources[i] : sym(""));
        dictionary_appendatoms(d, sym("sources"), static_cast<long>(sources.size()), sources.data());
        atom a;
        atom_setobj(&a, reinterpret_cast<object *>(d));
        atomarray_appendatom(array, &a);
    }
    // Storing hands the array to the patcher, which is why the caller does not free it. If that
    // fails, it is freed here with its dictionaries and null is answered.
    if (object_obex_store(p, sym("##dependencylist##"), &array->ob) != 0) {
        object_free(array);
        return nullptr;
    }
    return array;
}

// The conflict window of the patcher's collective, when the editor is there.
void resolveconflicts(object *p) {
    if (auto show = qor::kernel::bound_function<void (*)(object *)>("##resolveconflicts_show##")) show(p);
}

void jpatcher_register_dependencies(qorclass *c) {
    class_addmethod(c, qor::kernel::as_method(dependency_message), "dependency", ARG_ATOMS, 0);
    class_addmethod(c, qor::kernel::as_method(updatedependencies), "updatedependencies", 0);
    class_addmethod(c, qor::kernel::as_method(resolveconflicts), "resolveconflicts", 0);
    class_addmethod(c, qor::kernel::as_method(getdependencylist), "getdependencylist", ARG_DIRECT, 0);
}

// The receiving object is not used: the cache is one for the whole program.
void qor_deps_update(object *) { jpatcher_update_dependency_cache_files(); }
void qor_deps_clear(object *) { jpatcher_clear_dependency_cache_files(); }

void qorobj_register_dependencies(qorclass *c) {
    class_addmethod(c, qor::kernel::as_method(qor_deps_update), "deps.update", 0);
    class_addmethod(c, qor::kernel::as_method(qor_deps_clear), "deps.clear", 0);
}

// The constant exists so that its initializer runs when the program loads, which files both
// registration hooks without an explicit call. The symbol binding lets code that knows only the
// name reach the lookup function.
const bool g_dependency_hooks_filed = [] {
    register_class_registration_hook("jpatcher", jpatcher_register_dependencies);
    register_class_registration_hook("qor", qorobj_register_dependencies);
    gensym("jpatcher_get_dependency_dict_forfile")->binding =
        reinterpret_cast<void *>(&jpatcher_get_dependency_dict_forfile);
    return true;
}();

}  // namespace

}  // namespace qor::patcher::dependencies

// --- The cache ------------------------------------------------------------------------------------

namespace qor::patcher::dependencies {

namespace {

// File name -> (folder key -> location dictionary), all owned here.
t_dictionary *g_memory = nullptr;

// Made on first use, so after forget_all the next call starts with an empty dictionary.
t_dictionary *memory() {
    if (!g_memory) g_memory = dictionary_new();
    return g_memory;
}

// Everything the cache functions have answered so far points into this dictionary and must not be
// used afterwards. Setting the pointer to null lets memory() make a new one.
void forget_all() {
    if (g_memory) object_free(g_memory);
    g_memory = nullptr;
}

// The answer belongs to d in both cases, also when it was just made, so callers must neither free
// it nor use it after d is freed. With make false it may be null.
t_dictionary *subdict(t_dictionary *d, symbol *key, bool make) {
    t_dictionary *found = nullptr;
    if (dictionary_getdictionary(d, key, reinterpret_cast<object **>(&found)) == 0 && found) return found;
    if (!make) return nullptr;
    t_dictionary *made = dictionary_new();
    dictionary_appenddictionary(d, key, reinterpret_cast<object *>(made));
    return made;
}

// A full path in the object database's stored form, or as it is while the
// database gives none.
std::string boot_form(const char *full) {
    char conformed[QOR_PATH_CHARS];
    if (path_nameconform(full, conformed, QOR_PATHSTYLE_DEFAULT, QOR_PATHTYPE_DATABASE) == 0 && *conformed)
        return conformed;
    return full;
}

// The folder's key: its full path in boot form.
symbol *folder_key(t_path path) {
    char full[QOR_PATH_CHARS];
    if (path_topathname(path, "", full) != 0 || !*full) return nullptr;
    return gensym(boot_form(full).c_str());
}

std::string cache_file_name(const char *filename) { return std::string(filename) + ".json"; }

// Carries no "modified" on purpose of the date test: should it be written out with other entries
// of the same name, from_cache_file does not take it as current while the patcher file has a date.
t_dictionary *empty_location() {
    t_dictionary *d = dictionary_new();
    t_atomarray *none = atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_FREECHILDREN);
    dictionary_appendatomarray(d, sym("dependency_cache"), &none->ob);
    return d;
}

// Replaces (or adds) the location entry in memory; answers the stored one.
t_dictionary *remember(const char *filename, symbol *folder, t_dictionary *location) {
    t_dictionary *file = subdict(memory(), sym(filename), true);
    // The entry of the same key goes first, so a folder has one location only. A location fetched
    // earlier for this folder is replaced and should not be used further.
    if (dictionary_hasentry(file, folder)) dictionary_deleteentry(file, folder);
    dictionary_appenddictionary(file, folder, reinterpret_cast<object *>(location));
    return location;
}

// The file's path relative to the folder the patcher is being saved into
// (empty when it cannot be had).
std::string relative_to(t_path folder, const char *full) {
    char base[QOR_PATH_CHARS];
    if (!folder || path_topathname(folder, "", base) != 0 || !*base) return {};
    // Works on the text of the two paths without touching the disk. With the base /work/song, the
    // file /work/song/samples/kick.wav gives samples/kick.wav, and /work/kick.wav gives
    // ../kick.wav. Paths with different roots give an empty result.
    const std::filesystem::path rel = std::filesystem::path(full).lexically_relative(base);
    return rel.empty() ? std::string() : rel.generic_string();
}

// rfind with position 0 can match only at the start, so this is a prefix test. Files under this
// prefix get no path relative to the patcher in entry_dictionary.
bool in_application(const std::string &boot) { return boot.rfind("Yorv:/", 0) == 0 || boot.rfind("yorv:/", 0) == 0; }

// Needs a name that is not null, which compute checks before the call. The dictionary is the
// caller's until it goes into an array.
t_dictionary *entry_dictionary(const computed_dependency &c, t_path saving_into) {
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, sym("name"), c.name);
    if (c.path) {
        char full[QOR_PATH_CHARS];
        char name[QOR_FILENAME_CHARS];
        std::snprintf(name, sizeof name, "%s", c.name->name);
        if (path_topathname(c.path, name, full) == 0 && *full) {
            const std::string boot = boot_form(full);
            dictionary_appendstring(d, sym("bootpath"), boot.c_str());
            // With saving_into 0, as in computations not made for a save, only "bootpath" is
            // written.
            if (saving_into && !in_application(boot)) {
                const std::string rel = relative_to(saving_into, full);
                if (!rel.empty()) dictionary_appendstring(d, sym("patcherrelativepath"), rel.c_str());
            }
        }
    }
    dictionary_appendsym(d, sym("type"), type_symbol(c.type));
    // Set when neither of the two low flag bits is there: flags 0 gives "implicit" 1, while flags
    // 1, 2 or 3 leave the key out.
    if (!(c.flags & 3)) dictionary_appendlong(d, sym("implicit"), 1);
    return d;
}

// A file without a path is refused in any case. With the filter on, an undeclared file also needs
// a known type other than "iLaX": flags 0 with type "iLaX" is refused, flags 1 with type 0 is
// taken. The externals come in through add_externals instead.
bool taken(const computed_dependency &c, bool filter) {
    if (!c.path) return false;
    if (!filter) return true;
    return (c.flags & 1) || (c.type != 0 && c.type != qor::kernel::fourcc("iLaX"));
}

// One cache file holds all folders of a file name, so the whole dictionary that memory has for the
// name is written, not just the entry that changed. Answers -1 when there is no cache folder or
// nothing in memory.
long write_file(const char *filename) {
    const t_path folder = path_getdependencycachefolder();
    t_dictionary *file = subdict(memory(), sym(filename), false);
    if (!folder || !file) return -1;
    return dictionary_write(file, cache_file_name(filename).c_str(), folder) == 0 ? 0 : -1;
}

// The externals the patcher's boxes (and those of its subpatchers) are made
// of, each once, as cache entries "<class>.qbo" of type "iLaX": the
// application's own externals and those kept out of collectives are left out.
void add_externals(object *p, std::vector<std::pair<symbol *, t_dictionary *>> &out) {
    // The callback captures nothing, so what it needs travels through the data pointer in this
    // struct.
    struct walk {
        std::vector<std::pair<symbol *, t_dictionary *>> *out;
    } w{&out};
    long result = 0;
    jpatcher_traverse(
        p,
        [](object *sub, void *data) -> long {
            auto *w = static_cast<walk *>(data);
            for (object *b = jpatcher_get_firstobject(sub); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
                object *o = jbox_getobject(reinterpret_cast<t_jbox *>(b));
                qorclass *c = o ? object_class(o) : nullptr;
                // An object may stand in for another class and name it in "clientclassname"; the
                // named class is then the one that counts. If it is not found, the object's own
                // class is kept.
                if (c && object_attr_get(o, sym("clientclassname"))) {
                    symbol *client = object_attr_getsym(o, sym("clientclassname"));
                    if (client && *client->name)
                        if (qorclass *k = class_findbyname(sym("box"), client, nullptr)) c = k;
                }
                // A class without a path has no file that could be listed.
                if (!c || class_getpath(c) == 0) continue;
                const auto yes = [c](const char *key) {
                    symbol *v = class_getproperty(c, sym(key));
                    return v && std::strcmp(v->name, "yes") == 0;
                };
                if (yes("yorvfactoryexternal") || yes("yorvexcludefromcollectives")) continue;
                char name[QOR_FILENAME_CHARS];
                std::snprintf(name, sizeof name, "%s.%s", class_nameget(c)->name, "qbo");
                // The symbol serves as the key, so two boxes of a class "foo" both give the same
                // pointer for "foo.qbo" and the second is passed over.
                symbol *key = gensym(name);
                bool known = false;
                for (const auto &e : *w->out) known = known || e.first == key;
                if (known) continue;
                t_dictionary *d = dictionary_new();
                dictionary_appendsym(d, sym("name"), key);
                dictionary_appendsym(d, sym("type"), sym("iLaX"));
                // Ownership of the dictionary passes to the caller with the list; compute puts it
                // into the array that it stores.
                w->out->push_back({key, d});
            }
            return 0;
        },
        &w, &result);
}

// The patcher's entry computed into memory (and its file written); with a
// folder the patcher is being saved into, entries carry their paths
// relative to it.
long compute(object *p, bool filter, t_path saving_into = 0) {
    // Only a top patcher with a file name has an entry, since the cache is keyed by file name and
    // folder. The contents of subpatchers count towards the patcher that holds them.
    if (!is_patcher(p) || jpatcher_get_parentpatcher(p)) return -1;
    symbol *filename = jpatcher_get_filename(p);
    if (!filename || !*filename->name) return -1;
    std::vector<computed_dependency> list = computed_dependencies(p);
    // Sorting by name puts equal names side by side, which the duplicate test against
    // entries.back() below depends on.
    std::sort(list.begin(), list.end(), [](const computed_dependency &a, const computed_dependency &b) {
        return std::strcmp(a.name->name, b.name->name) < 0;
    });
    // The last argument must be 1: the lookup then only finds or makes the entry in memory. With 0
    // it could call compute again and recurse.
    t_dictionary *location = jpatcher_get_dependency_dict_forfile(filename->name, as_patcher(p)->vol, nullptr, 1);
    if (!location) return -1;
    std::vector<std::pair<symbol *, t_dictionary *>> entries;
    for (const computed_dependency &c : list) {
        if (!c.name || !taken(c, filter) || (!entries.empty() && entries.back().first == c.name)) continue;
        entries.push_back({c.name, entry_dictionary(c, saving_into)});
    }
    std::vector<std::pair<symbol *, t_dictionary *>> externals;
    symbol *ns = object_attr_getsym(p, sym("classnamespace"));
    // Externals are looked up as box classes, so patchers of another class namespace are left out
    // of this step.
    if (!ns || !*ns->name || ns == sym("box")) add_externals(p, externals);
    for (auto &e : externals) {
        // An external's entry takes the place of one of the same name.
        auto same = std::find_if(entries.begin(), entries.end(), [&](const auto &x) { return x.first == e.first; });
        if (same != entries.end()) {
            // The replaced dictionary is not in any array yet, so nobody else would free it.
            object_free(same->second);
            same->second = e.second;
        } else {
            entries.push_back(e);
        }
    }
    // The externals were added at the end, so a second sort is needed to bring the whole list back
    // into name order.
    std::sort(entries.begin(), entries.end(),
              [](const auto &a, const auto &b) { return std::strcmp(a.first->name, b.first->name) < 0; });
    t_atomarray *array = atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_FREECHILDREN);
    for (auto &e : entries) {
        atom a;
        atom_setobj(&a, reinterpret_cast<object *>(e.second));
        atomarray_appendatom(array, &a);
    }
    // The entry is refilled in place and not replaced, so a pointer to this location that a caller
    // already holds stays good. The old keys go first so that the new values take their place.
    if (dictionary_hasentry(location, sym("dependency_cache"))) dictionary_deleteentry(location, sym("dependency_cache"));
    if (dictionary_hasentry(location, sym("modified"))) dictionary_deleteentry(location, sym("modified"));
    dictionary_appendatomarray(location, sym("dependency_cache"), &array->ob);
    // Stamped with the present time, which later readers compare with the date of the patcher
    // file.
    dictionary_appendlong(location, sym("modified"), static_cast<t_atom_long>(systime_seconds()));
    // A failed write is reported, but the entry in memory is complete and is used all the same.
    return write_file(filename->name);
}

// The cache file's entry for the folder, when it is not older than the file.
t_dictionary *from_cache_file(const char *filename, t_path path, symbol *folder) {
    const t_path cachefolder = path_getdependencycachefolder();
    t_dictionary *file = nullptr;
    if (!cachefolder || dictionary_read(cache_file_name(filename).c_str(), cachefolder, &file) != 0 || !file)
        return nullptr;
    t_dictionary *found = subdict(file, folder, false);
    t_dictionary *copy = nullptr;
    if (found) {
        t_ptr_uint date = 0;
        t_atom_long modified = 0;
        const bool dated = path_getfilemoddate(filename, path, &date) == 0;
        const bool has_modified = dictionary_getlong(found, sym("modified"), &modified) == 0;
        // An entry counts as current when its time is equal to or later than the file's: computed
        // at 1005 for a file dated 1000 it is used, but not after the file is saved again at 1010.
        // An entry without "modified" is refused. When the file has no date to compare with, the
        // entry is taken as it is.
        if (!dated || (has_modified && static_cast<t_ptr_uint>(modified) >= date)) copy = dictionary_clone(found);
    }
    // This frees the entry found inside the file dictionary too, which is why a clone is answered.
    object_free(file);
    return copy;
}

// The document's own "dependency_cache", dated by the file.
t_dictionary *from_document(const char *filename, t_path path) {
    // A document from the patcher cache is borrowed, while one read here must be freed here; owned
    // keeps the two apart.
    t_dictionary *document = jpatcher_dictionaryfromcache(filename, path);
    bool owned = false;
    if (!document) {
        if (dictionary_read(filename, path, &document) != 0 || !document) return nullptr;
        owned = true;
    }
    t_dictionary *made = nullptr;
    t_dictionary *patcher = subdict(document, sym("patcher"), false);
    long ac = 0;
    atom *av = nullptr;
    if (patcher && dictionary_getatoms(patcher, sym("dependency_cache"), &ac, &av) == 0) {
        made = dictionary_new();
        t_atomarray *array = atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_FREECHILDREN);
        // The atoms point to dictionaries inside the document, so they are cloned and outlive it
        // when it is freed below.
        atomarray_setatoms_clone(array, ac, av);
        dictionary_appendatomarray(made, sym("dependency_cache"), &array->ob);
        t_ptr_uint date = 0;
        path_getfilemoddate(filename, path, &date);
        // The file's own date is used and not the present time, because the list is as old as the
        // document. Equal dates pass the test in from_cache_file.
        dictionary_appendlong(made, sym("modified"), static_cast<t_atom_long>(date));
    }
    if (owned) object_free(document);
    return made;
}

// The JSON files of the cache folder.
std::vector<std::string> cache_files(t_path folder) {
    std::vector<std::string> names;
    if (void *f = path_openfolder(folder)) {
        char name[QOR_FILENAME_CHARS];
        t_fourcc type = 0;
        while (path_foldernextfile(f, &type, name, 0)) {
            const std::string n = name;
            // More than 5 characters are needed, so a file called just ".json", which would give
            // an empty patcher name, is passed over.
            if (n.size() > 5 && n.compare(n.size() - 5, 5, ".json") == 0) names.push_back(n);
        }
        path_closefolder(f);
    }
    return names;
}

// A patcher loaded from its file without its load messages, for computing.
template <typename F>
void with_loaded(const char *filename, t_path path, F &&fn) {
    // The order matters: the load messages queue up while suspended, and the queue is emptied
    // before resuming, so they do not run. Resuming comes before the test of p, so a failed load
    // does not leave them suspended.
    loadbang_suspend();
    object *p = jpatcher_load(filename, path, 0, nullptr);
    loadbang_clearqueue();
    loadbang_resume();
    if (!p) return;
    fn(p);
    object_free(p);
}

}  // namespace

extern "C" {

// Called as the patcher is saved: its entries carry their paths relative to
// the folder it is saved into.
long jpatcher_doappenddependencycachetofile(object *p, long filter) {
    return compute(p, filter != 0, qor::patcher::is_patcher(p) ? as_patcher(p)->vol : 0);
}

// The answer belongs to the memory and is not to be freed; it lasts until the cache is cleared or
// updated. Null comes back only for an empty file name or a folder without a full path. With write
// set, nothing is read or computed.
t_dictionary *jpatcher_get_dependency_dict_forfile(const char *filename, t_path path, object *patcher, long write) {
    if (!filename || !*filename) return nullptr;
    symbol *folder = folder_key(path);
    if (!folder) return nullptr;
    t_dictionary *file = subdict(memory(), sym(filename), true);
    t_dictionary *present = subdict(file, folder, false);
    if (write) return present ? present : remember(filename, folder, empty_location());
    // A patcher with unsaved changes may differ from whatever is stored, so it is computed before
    // memory is consulted. If that fails, the lookup goes on as for an unchanged one.
    if (patcher && jpatcher_get_dirty(patcher)) {
        compute(patcher, true);
        if (t_dictionary *now = subdict(subdict(memory(), sym(filename), true), folder, false)) return now;
    }
    if (present) return present;
    // Tried from cheapest to dearest: the cache file, then the document, then a computation, which
    // without an open patcher has to load the file.
    t_dictionary *found = from_cache_file(filename, path, folder);
    if (!found) found = from_document(filename, path);
    if (found) return remember(filename, folder, found);
    if (patcher)
        compute(patcher, true);
    else
        with_loaded(filename, path, [](object *p) { compute(p, true); });
    // compute leaves its result in memory and answers only a status, so the entry is looked up
    // again here.
    if (t_dictionary *now = subdict(subdict(memory(), sym(filename), true), folder, false)) return now;
    // Remembering an empty entry keeps the next request from loading the same file again for
    // nothing.
    return remember(filename, folder, empty_location());
}

void jpatcher_clear_dependency_cache_files(void) {
    // Done before the folder is looked up, so memory is emptied even when there is no cache
    // folder.
    forget_all();
    const t_path folder = path_getdependencycachefolder();
    if (!folder) return;
    const std::vector<std::string> names = cache_files(folder);
    for (const std::string &n : names) path_deletefile(n.c_str(), folder);
}

void jpatcher_update_dependency_cache_files(void) {
    // Starting from empty memory means that what is there for a name at the end is just what was
    // kept or computed in this pass, which decides below between writing and deleting.
    forget_all();
    const t_path folder = path_getdependencycachefolder();
    if (!folder) return;
    const std::vector<std::string> names = cache_files(folder);
    for (const std::string &n : names) {
        t_dictionary *file = nullptr;
        if (dictionary_read(n.c_str(), folder, &file) != 0 || !file) continue;
        // Undoes cache_file_name by cutting the 5 characters of the extension: "main.qorpat.json"
        // becomes "main.qorpat".
        const std::string patchername = n.substr(0, n.size() - 5);
        long count = 0;
        symbol **keys = nullptr;
        dictionary_getkeys(file, &count, &keys);
        bool changed = false;
        t_dictionary *kept = subdict(memory(), sym(patchername.c_str()), true);
        for (long i = 0; i < count; ++i) {
            t_path path = 0;
            char ignored[QOR_FILENAME_CHARS];
            t_ptr_uint date = 0;
            // The key must resolve to a folder with no name left over, and the patcher file must
            // still be in it. Otherwise the entry is dropped simply by not copying it to kept.
            const bool located = path_frompathname(keys[i]->name, &path, ignored) == 0 && path && !*ignored &&
                                 path_getfilemoddate(patchername.c_str(), path, &date) == 0;
            if (!located) {
                changed = true;
                continue;
            }
            t_dictionary *location = subdict(file, keys[i], false);
            t_atom_long modified = 0;
            if (location && dictionary_getlong(location, sym("modified"), &modified) == 0 &&
                static_cast<t_ptr_uint>(modified) >= date) {
                // Cloned because the dictionary read from the file is freed at the end of the
                // round.
                dictionary_appenddictionary(kept, keys[i], reinterpret_cast<object *>(dictionary_clone(location)));
                continue;
            }
            changed = true;
            // compute files its result in memory under the same file name, so it lands in kept
            // beside the entries copied there.
            with_loaded(patchername.c_str(), path, [](object *p) { compute(p, true); });
        }
        if (keys) dictionary_freekeys(file, count, keys);
        object_free(file);
        if (changed) {
            // Written once more after the loop: compute has already written the file, but at that
            // moment kept lacked the entries that came later in the key order. A file whose
            // entries were all current is left alone, and one with nothing left is deleted.
            if (dictionary_getentrycount(kept) > 0)
                write_file(patchername.c_str());
            else
                path_deletefile(n.c_str(), folder);
        }
    }
    // The pass fills memory only as a workspace; later lookups read the refreshed files again.
    forget_all();
}

}  // extern "C"

}  // namespace qor::patcher::dependencies

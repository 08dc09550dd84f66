// Finding something to make for a class name that no registered class
// answers: the object maker ("#N") hands the name here. Registered classes
// first, then externals loaded by name, the maker's own constructors, and
// external bundles and patcher files (abstractions) along the search path;
// when nothing fits, the console says so, with a hint when a package offers
// the object or when it is no longer supported. Main thread only.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/kinds/filetypes_internal.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/dispatch.h"
#include "kernel/system/externals.h"
#include "patcher/model/patcher_records.h"

namespace {

using qor::files::fourcc;
using qor::patcher::is_patcher;

constexpr size_t kNameChars = 512;

// The folder and type the next lookup takes instead of searching.
struct forced_file {
    bool set = false;
    t_fourcc type = 0;
    t_path path = 0;
} g_forced;

// The file of objects no longer supported, kept for the run; its
// "deprecated" dictionary is read from it where needed.
t_dictionary *g_deprecated_file = nullptr;

t_dictionary *deprecated_table() {
    t_dictionary *table = nullptr;
    if (!g_deprecated_file ||
        dictionary_getdictionary(g_deprecated_file, S("deprecated"), reinterpret_cast<object **>(&table)) != 0)
        return nullptr;
    return table;
}

// The object layer keeps no out-of-memory state: allocations that fail
// return null where they happen, so loading is never held back for it.
bool memory_low() { return false; }

bool external_priority() { return preferences_getchar("prioritizeexterns") != 0; }

object *box_being_made() {
    auto *b = static_cast<object *>(S("#B")->binding);
    return b && b->magic == QOR_MAGIC ? b : nullptr;
}

// A translated format with its arguments, as one text.
template <typename... A>
std::string formatted(const char *fmt, A... args) {
    char text[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    if (std::snprintf(text, sizeof text, str_tr(fmt), args...) < 0) text[0] = 0;
#pragma GCC diagnostic pop
    return text;
}

// The file of the name in the forced folder: the name as it is, else with
// the forced type's suffix.
bool find_forced(char *name, t_path *path, t_fourcc *type) {
    const t_fourcc types[1] = {g_forced.type};
    const short count = g_forced.type ? 1 : 0;
    t_path found = 0;
    t_fourcc foundtype = 0;
    if (path_findfile(name, g_forced.path, &found, &foundtype, types, 0, count, 1) != 0) {
        symbol *suffix = nullptr;
        if (g_forced.type) fileformat_typetofirstsuffix(g_forced.type, &suffix);
        if (!suffix || !suffix->name[0]) return false;
        const std::string withsuffix = std::string(name) + suffix->name;
        if (withsuffix.size() >= kNameChars) return false;
        if (path_findfile(withsuffix.c_str(), g_forced.path, &found, &foundtype, types, 0, count, 1) != 0) return false;
        strncpy_zero(name, withsuffix.c_str(), kNameChars);
    }
    *path = found;
    *type = g_forced.type ? g_forced.type : foundtype;
    return true;
}

bool find_file(char *name, long typeflags, t_path *path, t_fourcc *type) {
    t_fourcc types[16];
    short count = 0;
    typelist_make(types, typeflags, &count);
    // The given file counts only for a pass that looks for its kind.
    if (g_forced.set)
        return (!g_forced.type || typelist_included(g_forced.type, types, count)) && find_forced(name, path, type);
    return locatefile_extended(name, path, type, types, count) == 0;
}

struct pass_result {
    bool reached = false;    // a file was found
    bool final = false;      // its outcome is the lookup's
    bool textstop = false;   // the file was a text that describes no patcher
    object *made = nullptr;
};

// One search pass over the given kinds of file.
pass_result search_pass(symbol *classname, const char *filename, bool mapped, long typeflags, bool load_patchers,
                        long argc, atom *argv, long classflag) {
    pass_result r;
    char name[kNameChars];
    strncpy_zero(name, filename, kNameChars);
    t_path path = 0;
    t_fourcc type = 0;
    if (!find_file(name, typeflags, &path, &type)) return r;
    r.reached = true;
    if (type == fourcc("iLaX")) {
        r.final = true;
        if (!mapped) {
            r.made = auxtable_checkname(name, argc, argv);
            if (r.made) return r;
        }
        r.made = static_cast<object *>(extload(name, path, classname, argc, argv, nullptr));
        return r;
    }
    if (type == fourcc("TEXT")) {
        symbol *kind = nullptr;
        if (filekind_getname(name, path, &kind) != 0 || kind != S("patcher")) {
            r.textstop = true;
            return r;
        }
    }
    if (!load_patchers || memory_low()) return r;
    atom padded[10];
    short padcount = 0;
    // At most nine arguments are passed on: a longer list is not cut to a short first.
    argpad(static_cast<short>(std::min<long>(argc, 9)), argv, &padcount, padded);
    r.made = lowload_type(name, path, type, padcount, padded, 0);
    if (classflag && is_patcher(r.made)) {
        object_method(r.made, S("setclass"));
        r.final = true;
    }
    return r;
}

// Says that nothing of the name could be made, with what may help.
void report_missing(symbol *classname) {
    object *box = box_being_made();
    object_error(box, "%s: %s", classname->name, str_tr("No such object"));
    // The package server's list stays the server's.
    if (auto *packages = static_cast<t_dictionary *>(qorpatcher_packages_getserverpackages())) {
        long count = 0;
        symbol **keys = nullptr;
        dictionary_getkeys_ordered(packages, &count, &keys);
        symbol *offering = nullptr;
        for (long i = 0; i < count && !offering; ++i) {
            t_dictionary *package = nullptr, *filelist = nullptr;
            long ac = 0;
            atom *av = nullptr;
            if (dictionary_getdictionary(packages, keys[i], reinterpret_cast<object **>(&package)) != 0 || !package)
                continue;
            if (dictionary_getdictionary(package, S("filelist"), reinterpret_cast<object **>(&filelist)) != 0 ||
                !filelist)
                continue;
            if (dictionary_getatoms(filelist, S("externals"), &ac, &av) != 0) continue;
            for (long k = 0; k < ac && !offering; ++k) {
                if (atom_gettype(av + k) != ATOM_SYM) continue;
                char base[kNameChars];
                strncpy_zero(base, atom_getsym(av + k)->name, kNameChars);
                if (char *dot = std::strrchr(base, '.')) *dot = 0;
                if (std::strcmp(base, classname->name) == 0) offering = keys[i];
            }
        }
        if (keys) dictionary_freekeys(packages, count, keys);
        if (offering) {
            object_bug(box, "%s",
                       formatted("%s: object is available in the %s package", classname->name, offering->name).c_str());
            return;
        }
    }
    if (!g_deprecated_file) loader_initdeprecated();
    t_dictionary *deprecated = deprecated_table();
    t_dictionary *entry = nullptr;
    if (!deprecated ||
        dictionary_getdictionary(deprecated, classname, reinterpret_cast<object **>(&entry)) != 0 || !entry)
        return;
    object_error(box, "%s", formatted("%s is no longer supported", classname->name).c_str());
    symbol *version = nullptr;
    const char *text = nullptr;
    if (dictionary_getsym(entry, S("version"), &version) == 0 && version)
        text = version->name;
    else if (dictionary_getstring(entry, S("version"), &text) != 0)
        text = nullptr;
    if (text) object_error(box, "the last version containing %s is %s", classname->name, text);
}

object *lookup(symbol *classname, long argc, atom *argv, long classflag) {
    // Registered classes, then one loaded by name.
    short handled = 0;
    if (object *o = auxtable_search(&handled, classname, argc, argv)) return o;
    if (handled) return nullptr;
    if (class_load(classname, nullptr, nullptr) == 0) {
        if (object *o = auxtable_search(&handled, classname, argc, argv)) return o;
        if (handled) return nullptr;
    }
    // A constructor of the object maker named by the class's file.
    char filename[kNameChars] = "";
    const bool mapped = nametab_filename(filename, classname) != 0;
    if (mapped) {
        auto *maker = static_cast<object *>(S("#N")->binding);
        symbol *file = gensym(filename);
        if (maker && maker->magic == QOR_MAGIC && file != classname && zgetfn(maker, file))
            return static_cast<object *>(typedmess(maker, file, static_cast<short>(std::min<long>(argc, SHRT_MAX)), argv));
    }
    // Files along the search path: patchers and externals together, or the
    // externals first when they take priority. Unless the name was just
    // searched for in vain (class_load looked for both kinds in the same
    // places), as every box after the first of a missing name is.
    if (!g_forced.set && qor::kernel::class_search_found_nothing(classname)) {
        report_missing(classname);
        return nullptr;
    }
    const bool priority = external_priority();
    pass_result first = search_pass(classname, filename, mapped, priority ? 0x02 : 0x03, true, argc, argv, classflag);
    if (first.final) {
        // An external that made nothing (one that is no bundle, or that
        // defines another class, fails without a word of its own).
        if (!first.made) report_missing(classname);
        return first.made;
    }
    const bool load_patchers = priority && !first.textstop;
    pass_result second =
        search_pass(classname, filename, mapped, priority ? 0x03 : 0x02, load_patchers, argc, argv, classflag);
    object *made = first.made;
    if (second.reached) {
        // The second file's outcome stands; what the first made goes.
        if (first.made && first.made != second.made) object_free(first.made);
        made = second.made;
    }
    if (made) return made;
    report_missing(classname);
    return nullptr;
}

void clear_forced() { g_forced = forced_file{}; }

// The object maker's "anything": its constructors are called with the
// selector and the atoms, as newload takes them.
void add_lookup_to_maker(qorclass *c) {
    class_addmethod(c, qor::patcher::as_method(newload), "anything", ARG_ATOMS, 0);
}

const bool g_hook_filed = [] {
    register_class_registration_hook("#N", add_lookup_to_maker);
    return true;
}();

}  // namespace

extern "C" {

// newload_internal clears the folder given for one lookup on every path.
void *newload(symbol *classname, long argc, atom *argv) { return newload_internal(classname, argc, argv, 1); }

void *newload_internal(symbol *classname, long argc, atom *argv, long classflag) {
    if (!classname || !classname->name[0]) {
        clear_forced();
        return nullptr;
    }
    if (argc < 0 || !argv) argc = 0;
    symbol *pound_P = S("#P");
    void *patcher = pound_P->binding;
    object *made = lookup(classname, argc, argv, classflag);
    clear_forced();
    pound_P->binding = patcher;
    return made;
}

void *extload(const char *filename, t_path path, symbol *classname, long argc, atom *argv, void *) {
    if (!filename || memory_low()) return nullptr;
    if (external_load(filename, path, classname) != 0) return nullptr;
    short handled = 0;
    if (classname) {
        if (object *o = auxtable_search(&handled, classname, argc, argv)) return o;
        if (handled) return nullptr;
    }
    char base[kNameChars];
    qor::kernel::external_base_name(filename, base);
    if (classname && std::strcmp(base, classname->name) == 0) return nullptr;
    return auxtable_search(&handled, gensym(base), argc, argv);
}

void loader_setpath(t_fourcc type, t_path path) {
    g_forced.set = true;
    g_forced.type = type;
    g_forced.path = path;
}

long loader_initdeprecated(void) {
    if (g_deprecated_file) return 0;
    char name[kNameChars] = "qordeprecated.json";
    t_path path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0) return -1;
    t_dictionary *file = nullptr;
    if (dictionary_read(name, path, &file) != 0 || !file) return -1;
    t_dictionary *deprecated = nullptr;
    if (dictionary_getdictionary(file, S("deprecated"), reinterpret_cast<object **>(&deprecated)) != 0 || !deprecated) {
        object_free(file);
        return -1;
    }
    g_deprecated_file = file;
    return 0;
}

}  // extern "C"

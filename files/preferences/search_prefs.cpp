// The search-path preferences: the numbered slots of folders that a user sees
// and edits (slots 1 to 4 are the built-in libraries, the examples and the
// snapshots; user folders begin at 5), saved to "qorsearchpaths.txt" as
// messages to the qor receiver and replayed at start-up, where the whole
// search path is assembled in a fixed order.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "files/paths/path_lists.h"
#include "files/paths/path_table.h"
#include "files/paths/standard_folders.h"
#include "qor/qor.h"

namespace {

using qor::files::path_list;
using qor::files::path_list_head;

constexpr const char *kSearchPathsFile = "qorsearchpaths.txt";
constexpr long kInitialSlots = 16;
constexpr long kBuiltinFlags = 17;  // searched with subfolders, built in
constexpr long kBuiltinMark = 16;
constexpr long kFirstUserSlot = 5;

struct slot {
    symbol *path;
    symbol *label;
    long flags;
};

struct search_prefs {
    std::recursive_mutex lock;
    std::vector<slot> slots;  // slot n at index n - 1; empty: not made yet
    symbol *help = nullptr;
    symbol *startup = nullptr;
    std::atomic<bool> reading{false};  // while "qorsearchpaths.txt" is replayed
    bool save_pending = false;          // a replayed line moved: write when done
};

search_prefs &prefs() {
    static search_prefs p;
    return p;
}

symbol *none() {
    static symbol *const s = gensym("<none>");
    return s;
}

bool is_set(const symbol *s) { return s && s != none() && s->name[0]; }

// The path name in the program's own form; the text as given when it cannot
// be converted.
symbol *conformed(symbol *path) {
    if (!is_set(path)) return path ? path : none();
    char out[QOR_PATH_CHARS];
    return path_nameconform(path->name, out, QOR_PATHSTYLE_DEFAULT, QOR_PATHTYPE_ASWRITTEN) == 0 ? gensym(out) : path;
}

// The folder a path name names, 0 when none exists there.
t_path existing_folder(const symbol *path) {
    return is_set(path) ? qor::files::path_id_of_folder(path->name) : 0;
}

bool saves_here() { return (qor_target_flags_get() & (QOR_TARGET_EDITOR | QOR_TARGET_EDITOR_NODB)) == QOR_TARGET_EDITOR; }

// The slots, made with at least count entries.
void grow_to(std::vector<slot> &slots, long count) {
    if (count > static_cast<long>(slots.size())) slots.resize(static_cast<size_t>(count), slot{none(), none(), 0});
}

long clamped(const std::vector<slot> &slots, long n) {
    const long count = static_cast<long>(slots.size());
    return n < 1 ? 1 : n > count ? count : n;
}

}  // namespace

namespace qor::files {

// What "qorsearchpaths.txt" carries, allowed to run when it is read.
void search_prefs_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char *selector : {"setsearchpath", "setsearchpath_nonrecursive", "sethelppath", "setactionpath"})
            textpreferences_allow("qor", selector);
    });
}

}  // namespace qor::files

extern "C" {

long path_expandsearchnames(long n, long reading, long flags) {
    search_prefs &p = prefs();
    std::lock_guard<std::recursive_mutex> hold(p.lock);
    std::vector<slot> &slots = p.slots;
    if (reading && !(flags & kBuiltinMark)) {
        // Replayed lines never land on the built-in slots, nor on a slot in use.
        if (n < 6) n = 5;
        const long count = static_cast<long>(slots.size());
        if (count >= n) {
            long free = n;
            while (free <= count && slots[static_cast<size_t>(free - 1)].path != none()) ++free;
            n = free;
        }
    }
    // A folder that asks for any slot takes a user slot: in an empty
    // built-in slot (no examples, say) it would never be saved.
    if (slots.empty()) {
        grow_to(slots, n > kInitialSlots ? n : kInitialSlots);
        return n < 0 ? kFirstUserSlot : n == 0 ? 1 : n;
    }
    const long count = static_cast<long>(slots.size());
    if (n < 0) {
        n = count + 10;
        for (long i = kFirstUserSlot; i <= count; ++i) {
            if (slots[static_cast<size_t>(i - 1)].path == none()) {
                n = i;
                break;
            }
        }
    }
    grow_to(slots, n);
    return n;
}

long path_setprefstring(long kind, long n, symbol *path, long flags, symbol *label, long save) {
    search_prefs &p = prefs();
    symbol *name = conformed(path);
    {
        std::lock_guard<std::recursive_mutex> hold(p.lock);
        switch (kind) {
            case PATHPREF_HELP: p.help = name; break;
            case PATHPREF_STARTUP: p.startup = name; break;
            case PATHPREF_SEARCH: {
                const long chosen = path_expandsearchnames(n, p.reading, flags);
                if (chosen < 1) return 0;  // slot 0 is never written
                p.slots[static_cast<size_t>(chosen - 1)] = slot{name, label ? label : none(), flags};
                if (chosen != n) save = 1;  // a replayed line had to move
                if (chosen >= 2) qorcore_filepreferences_update();
                break;
            }
            default: return 0;
        }
    }
    if (save) {
        // Lines that come after a moved one are not recorded yet: the file
        // is written once it has been replayed whole.
        if (p.reading) {
            std::lock_guard<std::recursive_mutex> hold(p.lock);
            p.save_pending = true;
        } else {
            path_saveprefpaths();
        }
    }
    return 0;
}

long path_getprefstring(long kind, long n, symbol **out) {
    if (!out) return 0;
    search_prefs &p = prefs();
    symbol *path = none();
    {
        std::lock_guard<std::recursive_mutex> hold(p.lock);
        switch (kind) {
            case PATHPREF_HELP: path = p.help ? p.help : none(); break;
            case PATHPREF_SEARCH:
                if (!p.slots.empty()) path = p.slots[static_cast<size_t>(clamped(p.slots, n) - 1)].path;
                break;
            default: path = gensym("qor-startup"); break;
        }
    }
    *out = path;
    if (path == none()) return 0;
    char conformed_name[QOR_PATH_CHARS];
    if (path_nameconform(path->name, conformed_name, QOR_PATHSTYLE_DEFAULT, QOR_PATHTYPE_ASWRITTEN) == 0)
        *out = gensym(conformed_name);
    else
        object_error(nullptr, "path_getprefstring: path_nameconform");
    return 0;
}

long path_getpreflabel(long, long n, symbol **out) {
    if (!out) return 0;
    search_prefs &p = prefs();
    std::lock_guard<std::recursive_mutex> hold(p.lock);
    *out = p.slots.empty() ? none() : p.slots[static_cast<size_t>(clamped(p.slots, n) - 1)].label;
    return 0;
}

long path_getprefflags(long, long n, long *out) {
    if (!out) return 0;
    search_prefs &p = prefs();
    std::lock_guard<std::recursive_mutex> hold(p.lock);
    *out = p.slots.empty() ? 0 : p.slots[static_cast<size_t>(clamped(p.slots, n) - 1)].flags;
    return 0;
}

long path_getprefsize(long kind) {
    if (kind != PATHPREF_SEARCH) return 1;
    search_prefs &p = prefs();
    std::lock_guard<std::recursive_mutex> hold(p.lock);
    for (long i = static_cast<long>(p.slots.size()); i >= 1; --i) {
        const slot &s = p.slots[static_cast<size_t>(i - 1)];
        if (is_set(s.path) || is_set(s.label)) return i;
    }
    return 1;
}

long path_setsearchpath(void *, symbol *s, long argc, atom *argv) {
    long n = -1;
    symbol *path = none(), *label = none();
    long i = 0;
    if (argc > 0 && argv && (argv[0].type == ATOM_LONG || argv[0].type == ATOM_FLOAT)) n = atom_getlong(argv + i++);
    if (i < argc && argv && argv[i].type == ATOM_SYM) {
        path = argv[i++].value.w_sym;
        if (i < argc && argv[i].type == ATOM_SYM) label = argv[i].value.w_sym;
    }
    const bool recursive = !(s && std::strcmp(s->name, "setsearchpath_nonrecursive") == 0);
    // A folder that is not there (yet) is still recorded.
    if (t_path folder = existing_folder(path)) path_build(path_list_head(path_list::search), folder, recursive ? 1 : 0);
    path_setprefstring(PATHPREF_SEARCH, n, path, recursive ? 1 : 0, label, prefs().reading ? 0 : 1);
    return 0;
}

long path_sethelppath(void *, symbol *path) {
    if (!path || !path->name[0]) return 0;
    search_prefs &p = prefs();
    if (path != none()) {
        if (t_path folder = existing_folder(path)) path_build(path_list_head(path_list::help), folder, 1);
    }
    {
        std::lock_guard<std::recursive_mutex> hold(p.lock);
        p.help = conformed(path);
    }
    if (!p.reading) path_saveprefpaths();
    return 0;
}

long path_setactionpath(void *, symbol *, long, atom *) { return 0; }

void path_saveprefpaths(void) {
    if (!saves_here()) return;
    t_path settings = 0;
    if (preferences_path(nullptr, 1, &settings) != 0 || !settings) return;
    t_binbuf *b = textpreferences_open();
    if (!b) return;
    {
        search_prefs &p = prefs();
        std::lock_guard<std::recursive_mutex> hold(p.lock);
        symbol *recursive = gensym("setsearchpath"), *alone = gensym("setsearchpath_nonrecursive");
        for (long n = 5; n <= static_cast<long>(p.slots.size()); ++n) {
            const slot &s = p.slots[static_cast<size_t>(n - 1)];
            if (s.path == none() && s.label == none()) continue;
            textpreferences_add(b, "slss", (s.flags & 1) ? recursive : alone, static_cast<int>(n), s.path, s.label);
        }
    }
    textpreferences_close(b, kSearchPathsFile, settings);
}

void path_getprefpaths(void) {
    const long targets = QOR_TARGET_EDITOR | QOR_TARGET_EDITOR_NODB | QOR_TARGET_QTX | QOR_TARGET_ACCESSORY;
    if (qor_target_flags_get() & targets) {
        search_prefs &p = prefs();
        pathlink **search = path_list_head(path_list::search);
        // There is no system Applications folder here, so the application's
        // own folder is always searched (without its subfolders).
        if (t_path app = path_getapppath()) path_build(search, app, 0);
        p.reading = true;
        textpreferences_read(kSearchPathsFile, 0, 0);
        if (qor_target_flags_get() & QOR_TARGET_QTX)
            qor::files::path_skiptable_set({"docs"});
        else
            qor::files::path_skiptable_set({});
        long next = 1;
        auto record = [&](t_path folder, const char *label) {
            char name[QOR_PATH_CHARS];
            if (!folder || path_topathname(folder, nullptr, name) != 0) return;
            path_build(search, folder, 1);
            path_setprefstring(PATHPREF_SEARCH, next++, gensym(name), kBuiltinFlags, gensym(label), 0);
        };
        auto library_of = [](t_path parent) -> t_path {
            t_path lib = 0;
            return parent && path_createfolder(parent, "Library", &lib) == 0 ? lib : 0;
        };
        record(library_of(path_userqorfolder()), "User Library");
        record(library_of(path_systemqorfolder()), "Global Library");
        qor::files::path_skiptable_clear();
        record(path_examplesfolder(), "Examples");
        t_path snapshots = 0;
        if (t_path user = path_userqorfolder()) path_getpath(user, "Snapshots", &snapshots);
        record(snapshots, "Snapshots");
        symbol *help = gensym("Yorv:/help");
        if (t_path folder = existing_folder(help)) path_build(path_list_head(path_list::help), folder, 1);
        {
            std::lock_guard<std::recursive_mutex> hold(p.lock);
            p.help = conformed(help);
        }
        p.reading = false;
        bool save = false;
        {
            std::lock_guard<std::recursive_mutex> hold(p.lock);
            save = p.save_pending;
            p.save_pending = false;
        }
        if (save) path_saveprefpaths();
    }
    qorcore_packages_path_build();
}

void path_initprefs(void) { path_getprefpaths(); }

}  // extern "C"

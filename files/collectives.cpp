// Collectives at run time: the open list and its volumes, the entries found
// by name, entry files, the temporary folders with their extracted files,
// references and the late free, loading the patchers of a collective, and
// external bundles written out of one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "files/collectives_internal.h"
#include "kernel/foundation/utilities.h"
#include "files/standard_folders.h"
#include "files/path_lists.h"
#include "kernel/model/object_model.h"
#include "platform/qorzlib.h"
#include "qor/qor_charset.h"
#include "qor/qor_class.h"
#include "qor/qor_console.h"
#include "qor/qor_core.h"
#include "qor/qor_dictionary.h"
#include "qor/qor_eventcontext.h"
#include "qor/qor_external.h"
#include "qor/qor_filetypes.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_loader.h"
#include "qor/qor_memory.h"
#include "qor/qor_object.h"
#include "qor/qor_path.h"
#include "qor/qor_scheduler.h"
#include "qor/qor_symbols.h"
#include "qor/qor_sysfile.h"

namespace fs = std::filesystem;

namespace qor::files::collectives {

namespace {

using qor::kernel::as_method;

using qor::kernel::fourcc;

constexpr double kLateFreeMs = 60000.0;

qorclass *g_class = nullptr;
// Numbers above zero stand for collectives: by_volume accepts no others, and native_of refuses
// them because they name no folder on disk.
long g_volume = 10;
bool g_debug = false;
// Empty while there is no usable temporary root; make_temp_folder and xpcoll_extload then give up.
std::string g_temproot;

void coll_free(t_xpcoll *x);

// Does its work once and can be called from anywhere; make calls it too, so a collective can be
// made before xpcoll_init has run.
void ensure_class() {
    if (g_class) return;
    qorclass *c = class_new("xpcoll", nullptr, as_method(coll_free), sizeof(_xpcoll), nullptr, 0);
    class_addmethod(c, as_method(xpcoll_reference), "fopen", ARG_DIRECT, 0);
    class_addmethod(c, as_method(xpcoll_dereference), "fclose", ARG_DIRECT, 0);
    class_addmethod(c, as_method(xpcoll_initmerge), "initmerge", ARG_DIRECT, 0);
    class_addmethod(c, as_method(xpcoll_numunresolvedconflicts), "numunresolvedconflicts", ARG_DIRECT, 0);
    class_addmethod(c, as_method(xpcoll_numconflicts), "numconflicts", ARG_DIRECT, 0);
    class_addmethod(c, as_method(xpcoll_nummergeaction), "nummergeaction", ARG_DIRECT, 0);
    class_addmethod(c, as_method(xpcoll_nummergeactionusedisk), "nummergeactionusedisk", ARG_DIRECT, 0);
    class_addmethod(c, as_method(xpcoll_nummergeactionusecollective), "nummergeactionusecollective", ARG_DIRECT, 0);
    class_addmethod(c, as_method(xpcoll_merge), "merge", ARG_DIRECT, 0);
    class_addmethod(c, as_method(xpcoll_haslowpriority), "haslowpriority", ARG_DIRECT, 0);
    class_addmethod(c, as_method(xpcoll_renameentry), "renameentry", ARG_DIRECT, 0);
    class_addmethod(c, as_method(xpcoll_getentryflags), "getentryflags", ARG_DIRECT, 0);
    class_addmethod(c, as_method(xpcoll_setentryflags), "setentryflags", ARG_DIRECT, 0);
    class_register(gensym("nobox"), c);
    g_class = c;
}

// Lets the public functions take an object of any class: what isn't a collective gives null. So
// does a collective whose state coll_free has already taken away.
t_xpcoll *as_coll(object *o) {
    if (!o || !g_class || !qor::kernel::is_object(o) || object_classname(o) != gensym("xpcoll")) return nullptr;
    auto *x = reinterpret_cast<t_xpcoll *>(o);
    return x->s ? x : nullptr;
}

// Collectives being written are in the open list too but are given no volume number, so zero must
// not match one of them.
t_xpcoll *by_volume(t_path vol) {
    if (vol <= 0) return nullptr;
    for (t_xpcoll *x : open_list())
        if (x->s->vol == vol) return x;
    return nullptr;
}

// The count is tested again because a reference may have been taken between the queueing of this
// call and its run.
void free_if_unheld(t_xpcoll *x, symbol *, short, atom *) {
    if (x->s && x->s->refs <= 0) destroy(x);
}

// The clock's task: the collective goes after the clock's own run, since
// freeing it frees the clock.
void late_free(t_xpcoll *x) {
    if (x->s && x->s->refs <= 0) defer_low(x, as_method(free_if_unheld), nullptr, 0, nullptr);
}

bool is_standalone() { return single_check() != 0; }

const char *coll_name(t_xpcoll *x) { return x->s->name ? x->s->name->name : "unknown"; }

// The text before the last '.', unless that dot begins the name.
std::string without_extension(const std::string &name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string leaf_of(const std::string &name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The temporary root: "qbt" in the system's temporary folder, tested with a
// probe that is removed again, so the next start finds the folder clean.
void make_temp_root() {
    g_temproot.clear();
    const t_path system = path_tempfolder();
    const std::string parent = system ? native_of(system) : std::string();
    if (parent.empty()) return;
    const std::string root = parent + "/qbt";
    // The folder stays between runs, so finding it there is no error. Mode 0700 keeps other users
    // out of a newly made one.
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
        object_error(nullptr, "error %d creating folder '%s' in '%s'\n", -errno, "qbt", parent.c_str());
        return;
    }
    const std::string probe = root + "/oobo";
    ::unlink(probe.c_str());  // left by a run that ended before removing it
    FILE *f = std::fopen(probe.c_str(), "wb");
    bool written = f && std::fputc(0, f) == 0;
    // The byte may still sit in the stream's buffer, so a full disk can show up as late as the
    // close.
    if (f && std::fclose(f) != 0) written = false;
    ::unlink(probe.c_str());
    if (!written) object_error(nullptr, "could not write file in temporary folder '%s'\n", root.c_str());
    // Set even when the probe failed, which was only reported, so extraction is still tried.
    g_temproot = root;
}

// Writes one entry into the collective's temporary folder, making that folder on first need. The
// new file can't be found by name until rebuild_temp_cache has run.
bool extract(t_xpcoll *x, _xpcentry *e) {
    // Entries of these types are not copied as they stand; copy_assets unpacks them when their
    // name carries the zipfolder part.
    if (e->type == fourcc("fold") || e->type == fourcc("pkg@")) return false;
    // A standalone leaves these entries alone, as xpcoll_filesearch and xpcoll_extload also do.
    if (e->type == fourcc("iLaX") && is_standalone()) return false;
    if (!ensure_temp_folder(x)) {
        object_error(nullptr, "error getting temporary path for '%s'\n", coll_name(x));
        return false;
    }
    std::string data, target;
    // The last argument skips the search for links, since the folder was newly made by
    // ensure_temp_folder. The name itself is still checked for parts such as "..".
    if (!confined_path(x->s->tempnative, e->filename->name, "extracted file", target, true)) return false;
    if (!read_entry(e, data) || !write_temporary_file(target, data.data(), data.size(), e->moddate)) {
        object_error(nullptr, "error creating file '%s' in temporary folder '%s'\n", e->filename->name,
                     x->s->tempnative.c_str());
        return false;
    }
    return true;
}

void copy_assets(t_xpcoll *x) {
    // Holds the collective while its entries are in use. Without this, opening and closing an
    // entry would take the count from 0 to 1, and the close would then destroy the collective in
    // the middle of a loop. With it, the count goes from 1 to 2 and back.
    ++x->s->refs;
    for (auto &e : x->s->entries) {
        if (e->type == fourcc("rsrc")) {
            char type[8] = {};
            fileformat_typetostring(e->restype, type);
            // No resource manager here: the resource is named, not installed.
            post("%s: resource %s %ld is not installed", coll_name(x), type, static_cast<long>(e->resid));
        }
    }
    for (auto &e : x->s->entries) {
        symbol *kind = nullptr;
        if (filekind_getname_fromfilename(e->filename->name, e->type, &kind) == 0 && kind == gensym("java"))
            extract(x, e.get());
    }
    for (auto &e : x->s->entries) {
        const std::string name = e->filename->name;
        const size_t slash = name.find('/');
        // A zipped folder is an entry such as "demo/zipfolder": the part before the first slash is
        // the folder's name, and the rest must match exactly.
        if (slash == std::string::npos || name.substr(slash + 1) != "zipfolder" || !ensure_temp_folder(x)) continue;
        if (e->type == fourcc("pkg@")) {
            const std::string packages = x->s->tempnative + "/packages";
            ::mkdir(packages.c_str(), 0700);
            if (unzip_entry(e.get(), packages)) {
                char unused[QOR_PATH_CHARS];
                t_path support = 0;
                // For "demo/zipfolder" this is packages/demo/support. The package must have been
                // unpacked by now for path_frompathname to find it.
                const std::string folder = packages + "/" + name.substr(0, slash) + "/support";
                if (path_frompathname(folder.c_str(), &support, unused) == 0)
                    qorcore_packages_handlesupportfolder(support);
            }
        } else {
            unzip_entry(e.get(), x->s->tempnative);
        }
    }
    for (auto &e : x->s->entries)
        if (e->flags & XPCOLL_FLAG_EXTRACT) extract(x, e.get());
    // Runs after the extractions, so that the cache sees their files.
    rebuild_temp_cache(x);
    // A plain decrement, not xpcoll_dereference, which would destroy a collective that nobody else
    // holds yet.
    --x->s->refs;
}

// The start-up texts: names beginning with the five characters "init*".
bool is_startup_text(const _xpcentry &e) {
    // The test uses the lower-case lookup name, so "INIT*setup" counts as well.
    return e.type == fourcc("TEXT") && std::strncmp(e.lookup->name, "init*", 5) == 0;
}

void deliver(t_xpcoll *x, object *made) {
    // A client's callback gets the result even when it is null and so learns of failed loads.
    // Without a client, an object that was made is sent the frontcoll message.
    if (x->s->client && x->s->clientfn) {
        x->s->clientfn(x->s->client, x, made);
    } else if (made && x->s->loading) {
        // Only a standalone keeps its top-level windows from closing.
        const long flag = is_standalone() ? 1 : 0;
        object_method(made, gensym("frontcoll"), x, reinterpret_cast<void *>(flag));
    }
}

// Loads the start-up texts first and the flagged patchers after them. The loading mark is what
// any_loading reports while this runs.
void load_entries(t_xpcoll *x, t_path loadarg, void *loaddata) {
    ++x->s->refs;
    x->s->loadarg = loadarg;
    x->s->loaddata = loaddata;
    x->s->loading = true;
    // The entries are picked before the first load because loading can run code that changes the
    // list. Entries live behind their own pointers, so those gathered here outlast a growing list.
    std::vector<_xpcentry *> chosen;
    for (auto &e : x->s->entries)
        if (is_startup_text(*e)) chosen.push_back(e.get());
    for (auto &e : x->s->entries) {
        const bool patcher = e->type == fourcc("JSON") || e->type == fourcc("TEXT") || e->type == fourcc("qorb");
        if ((e->flags & XPCOLL_FLAG_LOADATOPEN) && patcher) chosen.push_back(e.get());
    }
    for (_xpcentry *e : chosen) {
        atom ten[10];
        crosshatch(ten);
        const t_fourcc type = is_startup_text(*e) ? fourcc("TEXT") : e->type;
        // The volume number goes along with the name, so the search leads back to this collective.
        object *made = lowload_type(e->filename->name, x->s->vol, type, 10, ten, 0);
        deliver(x, made);
    }
    x->s->loading = false;
    --x->s->refs;
}

// Reads the directory of a collective whose file is set; frees it on error.
t_xpcoll *read_directory(t_xpcoll *x, const char *name, bool keepfile) {
    const short err = xpcoll_loaddirectory(x);
    if (err == 0) return x;
    object_error(nullptr, "%s: error %d making directory", name, err);
    // The handle is still the caller's when keepfile is set. Clearing it before destroy stops
    // coll_free from closing it.
    if (keepfile) x->s->file = nullptr;
    destroy(x);
    return nullptr;
}

// A collective that is returned owns fh; when null is returned, fh is still open and the caller
// must close it.
t_xpcoll *make_reader(const char *name, t_path folder, t_filehandle fh) {
    t_xpcoll *x = make(gensym(name));
    if (!x) return nullptr;
    x->s->vol = static_cast<t_path>(next_volume());
    x->s->folder = folder;
    x->s->file = fh;
    add_to_list(x);
    make_temp_folder(x);
    return x;
}

}  // namespace

// A static inside the function is built on first use, so the list exists whatever the order in
// which globals are set up.
std::vector<t_xpcoll *> &open_list() {
    static std::vector<t_xpcoll *> list;
    return list;
}

bool debugging() { return g_debug; }

long next_volume() {
    // Volume numbers are path ids above 0 and are never reused.
    if (g_volume >= 32766) g_volume = 10;
    return g_volume++;
}

// Changes ASCII letters only and leaves the bytes of UTF-8 characters as they are. The cut at 511
// bytes applies to stored and searched names alike, so long names still match. Null gives an empty
// text.
std::string lower(const char *s) {
    std::string out;
    for (const char *p = s; p && *p && out.size() < 511; ++p)
        out += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    return out;
}

// The state has members with constructors, such as strings, so it is made with new and deleted in
// coll_free. The name is not null afterwards, which other code relies on.
t_xpcoll *make(symbol *name) {
    ensure_class();
    auto *x = static_cast<t_xpcoll *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->s = new state;
    x->s->name = name ? name : gensym("");
    return x;
}

void add_to_list(t_xpcoll *x) {
    open_list().push_back(x);
    // Another open collective can change what a name leads to, so the path search must hear of it.
    entries_changed(x);
}

bool any_loading() {
    for (t_xpcoll *x : open_list())
        if (x->s->loading) return true;
    return false;
}

void entries_changed(t_xpcoll *x) {
    // This value can't equal a number of entries, so the next reindex rebuilds. It is needed after
    // a rename or a change of flags, where the count alone shows no difference.
    if (x && x->s) x->s->indexed = static_cast<size_t>(-1);
    qor::files::path_search_changed();
}

void destroy(t_xpcoll *x) {
    if (x) object_free(x);
}

namespace {

// The class's free function, reached through object_free. It gives back the clock, the file, the
// temporary folder and then the state.
void coll_free(t_xpcoll *x) {
    state *s = x->s;
    if (!s) return;
    auto &list = open_list();
    // Taken off the list first, so a search made during the rest of the work can't find a
    // collective that is half gone.
    list.erase(std::remove(list.begin(), list.end(), x), list.end());
    qor::files::path_search_changed();
    if (s->latefree) {
        // The clock is stopped before it is freed; otherwise it could still fire for a collective
        // that no longer exists.
        clock_unset(s->latefree);
        object_free(s->latefree);
    }
    if (s->file) sysfile_close(s->file);
    // Deletion is limited to a folder that this collective made below the temporary root. The
    // rfind call from 0 tests for a prefix. The test for an empty root matters: the prefix would
    // then be just "/", which begins any absolute path.
    if (s->tempmade && !g_temproot.empty() && s->tempnative.rfind(g_temproot + "/", 0) == 0) {
        std::error_code ec;
        fs::remove_all(s->tempnative, ec);
    }
    // Cleared before the delete, so as_coll and the functions that test x->s see a collective
    // without a state.
    x->s = nullptr;
    delete s;
}

}  // namespace

// Gives an empty text for a collective's volume number or a path that can't be turned into a
// native one.
std::string native_of(t_path path) {
    char native[QOR_PATH_CHARS];
    if (path > 0 || path_toabsolutesystempath(path, "", native) != 0) return {};
    // Trailing slashes go, so callers can add "/" and a name. The root folder keeps its single
    // slash.
    std::string out = native;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string temp_root_native() { return g_temproot; }

// Chooses a name but makes nothing on disk; ensure_temp_folder makes the folder when something
// needs it.
void make_temp_folder(t_xpcoll *x) {
    if (g_temproot.empty()) return;
    std::string base = without_extension(leaf_of(x->s->name->name)).substr(0, 511);
    // The name may come from a file and could be empty or unusable as a folder. For "..", removing
    // the extension leaves ".", which is refused and replaced.
    if (!safe_relative_name(base)) base = "collective";
    // The unique symbol keeps two open collectives of the same name in separate folders.
    x->s->tempnative = g_temproot + "/" + base + "_coll_" + symbol_unique()->name;
}

bool ensure_temp_folder(t_xpcoll *x) {
    if (x->s->tempmade) return true;
    // A folder that already exists counts as a failure too, so files that were there before are
    // not taken for the collective's own.
    if (x->s->tempnative.empty() || ::mkdir(x->s->tempnative.c_str(), 0700) != 0) return false;
    char unused[QOR_PATH_CHARS];
    t_path path = 0;
    if (path_frompathname(x->s->tempnative.c_str(), &path, unused) != 0) {
        ::rmdir(x->s->tempnative.c_str());
        // Without the removal, a later attempt would fail at mkdir because the folder exists.
        return false;
    }
    x->s->temp = path;
    x->s->tempmade = true;
    return true;
}

void rebuild_temp_cache(t_xpcoll *x) {
    x->s->tempcache.clear();
    // The index counts the cached names as well, so it is out of date even when there is no folder
    // to read.
    entries_changed(x);
    if (!x->s->tempmade) return;
    // Breadth first, so a file nearer the top wins over one deeper down.
    std::vector<std::string> folders{x->s->tempnative};
    // Goes by index because folders found on the way are added to the same vector, which may move
    // its contents.
    for (size_t i = 0; i < folders.size(); ++i) {
        std::error_code ec;
        std::vector<fs::directory_entry> items;
        for (const auto &item : fs::directory_iterator(folders[i], ec)) items.push_back(item);
        // The system lists files in no fixed order. Sorting makes the winner repeatable when names
        // differ only in case: "A.json" and "a.json" share a key, and "A.json" comes first.
        std::sort(items.begin(), items.end(),
                  [](const fs::directory_entry &a, const fs::directory_entry &b) { return a.path() < b.path(); });
        t_path folder = 0;
        char unused[QOR_PATH_CHARS];
        for (const auto &item : items) {
            const std::string leaf = item.path().filename().string();
            // Tested before is_directory, which follows links. Leaving links out keeps the walk
            // inside the folder and free of loops.
            if (item.is_symlink(ec)) continue;
            if (item.is_directory(ec)) {
                if (!path_folder_filtered_by_name(leaf.c_str())) folders.push_back(item.path().string());
                continue;
            }
            // The path id is looked up at the folder's first file, so a folder without files needs
            // none. If that fails, the rest of the folder is skipped.
            if (!folder && path_frompathname(folders[i].c_str(), &folder, unused) != 0) break;
            const std::string key = lower(leaf.c_str());
            if (x->s->tempcache.count(key)) continue;
            t_fourcc type = 0;
            // The name's extension is tried first and getfiletype second; zero marks a file whose
            // type neither can tell.
            if (!fileformat_type(leaf.c_str(), &type) && getfiletype(leaf.c_str(), folder, &type) != 0) type = 0;
            x->s->tempcache[key] = temp_file{leaf, folder, type};
        }
    }
}

// Compares only the last part of the name, without regard to case, so "media/Clip.wav" finds
// "clip.wav" in any subfolder. The pointer leads into the cache and is void after
// rebuild_temp_cache.
const temp_file *temp_lookup(t_xpcoll *x, const char *name) {
    if (!name || !name[0] || x->s->tempcache.empty()) return nullptr;
    auto found = x->s->tempcache.find(lower(leaf_of(name).c_str()));
    return found == x->s->tempcache.end() ? nullptr : &found->second;
}

void reindex(t_xpcoll *x) {
    state &s = *x->s;
    // The number of entries serves as the mark of an index that is up to date.
    if (s.indexed == s.entries.size()) return;
    s.index.clear();
    s.bases.clear();
    for (auto &e : s.entries) {
        if (e->flags & XPCOLL_FLAG_RESOURCE) continue;
        // emplace doesn't replace, so of several entries with one name the first in the directory
        // is indexed.
        s.index.emplace(e->lookup, e.get());
        s.bases[without_extension(e->lookup->name)]++;
    }
    // A file "demo.json" is counted under "demo", as the entries are above. The entry names and
    // cache keys are in lower case already.
    for (const auto &[key, file] : s.tempcache) s.bases[without_extension(key)]++;
    s.indexed = s.entries.size();
}

// A quick answer to whether some entry or extracted file has this name once its extension is
// removed. event_locatefile_collectiveload asks before it builds names to try.
bool may_hold_base(t_xpcoll *x, const char *name) {
    reindex(x);
    return x->s->bases.count(lower(name)) != 0;
}

// An empty name asks for the entry with the main flag. A type of zero accepts any type. The entry
// still belongs to the collective.
_xpcentry *find_entry(t_xpcoll *x, const char *name, t_fourcc type) {
    if (!x) return nullptr;
    if (!name || !name[0]) {
        for (auto &e : x->s->entries)
            if ((e->flags & XPCOLL_FLAG_MAIN) && (!type || e->type == type)) return e.get();
        return nullptr;
    }
    symbol *key = gensym(lower(name).c_str());
    state &s = *x->s;
    reindex(x);
    auto found = s.index.find(key);
    if (found == s.index.end()) return nullptr;
    if (!type || found->second->type == type) return found->second;
    // Another entry of the name may have the type wanted.
    for (auto &e : s.entries)
        if (e->lookup == key && !(e->flags & XPCOLL_FLAG_RESOURCE) && e->type == type) return e.get();
    return nullptr;
}

// Reads the entry into memory and opens that copy as a file, so several open entries don't disturb
// each other's position in the collective's own file.
long open_entry(_xpcentry *e, t_filehandle *fh) {
    *fh = nullptr;
    t_xpcoll *x = e->collective;
    if (!x || !x->s->file) return -1;
    // Offset and size are widened to 64 bits before they are added, so two large 32-bit values
    // can't wrap and pass the test below.
    int64_t eof = 0;
    if (sysfile_geteof(x->s->file, &eof) != 0) return -1;
    // An entry that lies past the end of the file is damaged.
    if (static_cast<int64_t>(e->offset) + static_cast<int64_t>(e->size) > eof) {
        object_error(nullptr, "%s: entry %s lies outside the collective", coll_name(x), e->filename->name);
        return -1;
    }
    t_handle data = sysmem_newhandle(static_cast<long>(e->size));
    if (!data) return -1;
    int64_t n = e->size;
    if (sysfile_setpos(x->s->file, SYSFILE_FROMSTART, e->offset) != 0 ||
        (n > 0 && (sysfile_read(x->s->file, &n, *data) != 0 || n != static_cast<int64_t>(e->size)))) {
        sysmem_freehandle(data);
        return -1;
    }
    // The handle is given over with SYSFILE_FREE_HANDLE, so it is freed here only if the open
    // fails.
    if (sysfile_openhandle(data, SYSFILE_FREE_HANDLE, fh) != 0 || !*fh) {
        sysmem_freehandle(data);
        return -1;
    }
    // The open file counts as a reference. Its counterpart is xpcoll_dereference, which the class
    // lists under fclose.
    xpcoll_reference(x);
    sysfile_setobject(*fh, &x->ob);
    return 0;
}

// Reads without taking a reference. After a failure out may be empty or hold incomplete data, so
// the result must be checked.
bool read_entry(_xpcentry *e, std::string &out) {
    out.clear();
    t_xpcoll *x = e->collective;
    if (!x || !x->s->file) return false;
    int64_t eof = 0;
    if (sysfile_geteof(x->s->file, &eof) != 0 ||
        static_cast<int64_t>(e->offset) + static_cast<int64_t>(e->size) > eof)
        return false;
    // The range was tested against the file's length first, so a damaged size can't ask for more
    // memory than the file has bytes.
    out.resize(e->size);
    int64_t n = e->size;
    return sysfile_setpos(x->s->file, SYSFILE_FROMSTART, e->offset) == 0 &&
           (n == 0 || (sysfile_read(x->s->file, &n, out.data()) == 0 && n == static_cast<int64_t>(e->size)));
}

// Accepts "a/b.txt" and refuses "/a", "../a", "a//b" and names with a backslash. A zero byte
// inside is refused because later calls take a C string and would see a shorter name.
bool safe_relative_name(const std::string &name) {
    if (name.empty() || name.size() > 1000 || name[0] == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    // Paths are UTF-8 here; a name that is not would be misread on the way.
    if (!charset_isvalidutf8(const_cast<char *>(name.c_str()), static_cast<long>(name.size()), nullptr)) return false;
    size_t start = 0;
    // The test allows start to equal the length, so a trailing slash gives one more, empty part:
    // "a/" is refused.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// Joins folder and name when the result stays inside the folder. On refusal it reports the name
// and leaves out empty.
bool confined_path(const std::string &folder, const std::string &name, const char *what, std::string &out,
                   bool ownfolder) {
    out.clear();
    if (!safe_relative_name(name)) {
        object_error(nullptr, "%s '%s' refused: the name leads outside its folder '%s'", what, name.c_str(),
                     folder.c_str());
        return false;
    }
    if (ownfolder) {
        out = folder + "/" + name;
        return true;
    }
    // Nothing on the way may be a link that leads elsewhere.
    std::error_code ec;
    // weakly_canonical follows the links in the part of the path that exists and accepts an end
    // that doesn't, so a file still to be made can be checked.
    const fs::path base = fs::weakly_canonical(folder, ec);
    const fs::path full = fs::weakly_canonical(fs::path(folder) / name, ec);
    const std::string b = base.string(), f = full.string();
    // The slash after the prefix matters: "/tmp/ab/x" begins with "/tmp/a" but isn't inside it.
    // Equal paths are refused too, since the result must name something within the folder.
    if (ec || f.size() <= b.size() || f.compare(0, b.size(), b) != 0 || f[b.size()] != '/') {
        object_error(nullptr, "%s '%s' refused: the name leads outside its folder '%s'", what, name.c_str(),
                     folder.c_str());
        return false;
    }
    out = folder + "/" + name;
    return true;
}

void set_date(const std::string &native, uint32_t moddate) {
    // A date of zero or one before the offset leaves the file with the time of its writing. The
    // test also keeps the subtraction below from passing under zero.
    if (moddate <= kEpochOffset) return;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(moddate - kEpochOffset);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, native.c_str(), times, 0);
}

bool write_temporary_file(const std::string &native, const char *bytes, size_t size, uint32_t moddate) {
    int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The parent folders are made only after the open has shown that they are missing, which
    // spares the usual case the extra work.
    if (fd < 0 && errno == ENOENT) {  // in a subfolder not made yet
        std::error_code ec;
        fs::create_directories(fs::path(native).parent_path(), ec);
        fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    if (fd < 0) return false;
    bool ok = true;
    // A write may take fewer bytes than it was given, so the loop goes on from done. An
    // interrupted write is tried again; any other result without progress is a failure.
    for (size_t done = 0; ok && done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // The close stands before the &&, so the descriptor is closed even when a write has failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(native.c_str());
        return false;
    }
    set_date(native, moddate);
    return true;
}

// Writes beside the target and then renames, so the final name shows either the old file or the
// complete new one. The part file is in the same folder because a rename can't cross file systems.
bool write_file_atomically(const std::string &native, const std::string &bytes, uint32_t moddate) {
    const fs::path target(native);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    const std::string part = native + ".part";
    FILE *f = std::fopen(part.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // As with the close below, the call stands on the left so that it runs even after an error.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok && ::rename(part.c_str(), native.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(part.c_str());
        return false;
    }
    set_date(native, moddate);
    return true;
}

// Takes the zip out of the collective into the system's temporary folder, since the unzipper is
// given a path. For "demo/zipfolder" that file is demo.zip, and it is removed again whether or not
// the unzipping worked.
bool unzip_entry(_xpcentry *e, const std::string &destination) {
    const std::string name = e->filename->name;
    const std::string folder = name.substr(0, name.find('/'));
    const t_path systemp = path_tempfolder();
    const std::string temp = systemp ? native_of(systemp) : std::string();
    std::string data, zip;
    if (temp.empty() || !confined_path(temp, folder + ".zip", "zipped folder", zip) || !read_entry(e, data) ||
        !write_file_atomically(zip, data, 0)) {
        object_error(nullptr, "error creating file '%s' in temporary folder '%s'\n", (folder + ".zip").c_str(),
                     temp.c_str());
        return false;
    }
    qorzlib_initclass();
    object *unzipper = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("qorzlib"), 0, nullptr));
    // A null result from the unzip message means success.
    const bool ok = unzipper && !object_method(unzipper, gensym("unzip"), zip.c_str(), destination.c_str());
    if (unzipper) object_free(unzipper);
    ::unlink(zip.c_str());
    return ok;
}

}  // namespace qor::files::collectives

using namespace qor::files::collectives;

extern "C" {

void xpcoll_init(void) {
    ensure_class();
    qorzlib_initclass();
    g_volume = 10;
    open_list().clear();
    make_temp_root();
}

void xpcoll_close(void) {}

void xpcoll_setdebug(long on) { g_debug = on != 0; }

long xpcoll_count(void) { return static_cast<long>(open_list().size()); }

// Opens the file, reads its directory, extracts what must be on disk and only then loads. An error
// on the way gives null, with the file closed.
t_xpcoll *xpcoll_open(const char *name, t_path path, t_fourcc type, long load, t_path loadarg, void *loaddata) {
    if (!name) return nullptr;
    t_filehandle fh = nullptr;
    bool readable = type == fourcc("qb@c");
    if (!readable && path_opensysfile(name, path, &fh, 1) == 0 && fh) {
        // An older collective type: readable only when it has this layout;
        // the legacy resource form has no reader here.
        char head[4] = {};
        int64_t n = 4;
        readable = sysfile_read(fh, &n, head) == 0 && n == 4 && std::memcmp(head, "qb@c", 4) == 0;
        sysfile_close(fh);
        fh = nullptr;
    }
    // The file is opened anew after the test above, so reading begins at its start for both kinds
    // of type.
    if (!readable || path_opensysfile(name, path, &fh, 1) != 0 || !fh) {
        object_error(nullptr, "%s: error opening file", name);
        return nullptr;
    }
    t_xpcoll *x = make_reader(name, path, fh);
    if (!x) {
        sysfile_close(fh);
        return nullptr;
    }
    // A path above zero is another collective's volume and not a folder, so a folder given in
    // loadarg is recorded instead. This must come before the next line, which turns a negative
    // loadarg into zero.
    if (path > 0 && loadarg < 0) x->s->folder = loadarg;
    if (loadarg <= 0) loadarg = 0;
    if (!read_directory(x, name, false)) return nullptr;
    copy_assets(x);
    // Loading comes after the extraction, so a patcher can find the extracted files it names.
    if (load) load_entries(x, loadarg, loaddata);
    return x;
}

// Opens a collective from a file that is already open. If its directory can't be read, the handle
// stays open and is still the caller's; after success the collective owns it.
t_xpcoll *xpcoll_opensysfile(const char *name, t_fourcc type, t_filehandle fh, long load, t_path loadarg,
                             void *loaddata) {
    if (!fh) return nullptr;
    t_xpcoll *x = make_reader(name ? name : "", XPCOLL_MEMORY_FOLDER, fh);
    if (!x) {
        object_error(nullptr, "%s: error opening file", name ? name : "");
        return nullptr;
    }
    if (type == fourcc("qorc") || type == fourcc("qb@c") || type == fourcc("qbfr")) {
        if (!read_directory(x, name ? name : "", true)) return nullptr;
    } else {
        // A file of another type is wrapped as a collective with one entry that covers it, so the
        // code that loads and searches needs no separate case.
        int64_t eof = 0;
        sysfile_geteof(fh, &eof);
        auto e = std::make_unique<_xpcentry>();
        e->collective = x;
        e->filename = gensym(name ? name : "");
        e->lookup = gensym(lower(name ? name : "").c_str());
        e->type = type;
        e->size = static_cast<uint32_t>(std::min<int64_t>(eof, 0xFFFFFFFFll));
        // With this flag load_entries picks the entry, provided that its type is one of the
        // patcher types.
        e->flags = XPCOLL_FLAG_LOADATOPEN;
        x->s->entries.push_back(std::move(e));
        entries_changed(x);
    }
    copy_assets(x);
    if (load) load_entries(x, loadarg, loaddata);
    return x;
}

void xpcoll_load(t_xpcoll *x, t_path loadarg, void *loaddata) {
    if (!x || !x->s) return;
    copy_assets(x);
    load_entries(x, loadarg, loaddata);
}

// Returns the first open collective that has the name. Only if none does, and makeone is set, does
// it wrap the data in a new one with a single entry.
t_xpcoll *xpcoll_fromnameddata(t_handle data, long makeone, const char *name) {
    if (!name) return nullptr;
    for (t_xpcoll *x : open_list())
        if (find_entry(x, name) || temp_lookup(x, name)) return x;
    if (!data || !makeone) return nullptr;
    const long size = sysmem_handlesize(data);
    t_handle copy = sysmem_newhandle(size);
    if (!copy) return nullptr;
    // The collective gets a copy, so the caller's handle isn't tied to its life.
    if (size > 0) std::memcpy(*copy, *data, static_cast<size_t>(size));
    t_filehandle fh = nullptr;
    if (sysfile_openhandle(copy, SYSFILE_FREE_HANDLE, &fh) != 0 || !fh) {
        sysmem_freehandle(copy);
        return nullptr;
    }
    t_xpcoll *x = make(symbol_unique());
    if (!x) {
        sysfile_close(fh);
        return nullptr;
    }
    x->s->vol = static_cast<t_path>(next_volume());
    x->s->folder = XPCOLL_MEMORY_FOLDER;
    x->s->file = fh;
    add_to_list(x);
    make_temp_folder(x);
    // Makes xpcoll_dereference wait before it frees, so data that is soon asked for again by name
    // can be reused.
    x->s->freelate = true;
    auto e = std::make_unique<_xpcentry>();
    e->collective = x;
    e->filename = gensym(name);
    e->lookup = gensym(lower(name).c_str());
    fileformat_type(name, &e->type);
    e->size = static_cast<uint32_t>(size);
    x->s->entries.push_back(std::move(e));
    entries_changed(x);
    return x;
}

void xpcoll_setclientcallback(t_xpcoll *x, object *client, method fn) {
    if (!x || !x->s) return;
    x->s->client = client;
    x->s->clientfn = fn;
}

// A new reference also stops a waiting late free; the next dereference starts the wait again.
long xpcoll_reference(t_xpcoll *x) {
    if (!x || !x->s) return -1;
    ++x->s->refs;
    if (x->s->latefree) clock_unset(x->s->latefree);
    return 0;
}

// Frees at once when the last reference goes, or after a delay for a collective with freelate set.
// x may be gone when this returns.
long xpcoll_dereference(t_xpcoll *x) {
    if (!x || !x->s) return -1;
    if (x->s->freelate) {
        --x->s->refs;
        if (!x->s->latefree) {
            // The collective's own scheduler, when it has one ("#S").
            x->s->latefree = clock_new(x, as_method(late_free));
            clock_set_mainthread(x->s->latefree, 1);
        }
        // Started whatever the count is; late_free does nothing while references remain.
        if (x->s->latefree) clock_fdelay(x->s->latefree, kLateFreeMs);
    } else if (x->s->refs <= 1) {
        --x->s->refs;
        destroy(x);
    } else {
        --x->s->refs;
    }
    return 0;
}

// Returns -1 for not found, 0 for found and 1 for found with low priority, where another file may
// be preferred. A volume of zero searches the open collectives in order and takes the first that
// has the name.
short xpcoll_filesearch(const char *name, t_path vol, t_path *outpath, t_fourcc *type, const t_fourcc *typelist,
                        short numtypes, char *lowpriority) {
    if (lowpriority) *lowpriority = 0;
    t_xpcoll *x = nullptr;
    if (vol) {
        x = by_volume(vol);
    } else {
        for (t_xpcoll *c : open_list()) {
            if (!name || !name[0] ? find_entry(c, nullptr) != nullptr : find_entry(c, name) || temp_lookup(c, name)) {
                x = c;
                break;
            }
        }
    }
    if (!x || x->s->vol == 0) return -1;
    // An extracted file comes before the entry of that name, and the path given out is then its
    // folder on disk.
    if (const temp_file *t = temp_lookup(x, name)) {
        if (outpath) *outpath = t->folder;
        if (type) *type = t->type;
        return 0;
    }
    _xpcentry *e = find_entry(x, name);
    if (!e) return -1;
    if (numtypes > 0 && typelist && !typelist_included(e->type, typelist, numtypes)) return -1;
    if (e->type == fourcc("iLaX") && is_standalone()) return -1;
    // For an entry the path is the volume number, which xpcoll_openfile later turns back into the
    // collective.
    if (outpath) *outpath = x->s->vol;
    if (type) *type = e->type;
    const bool low = (e->flags & XPCOLL_FLAG_LOWPRIORITY) != 0;
    if (lowpriority) *lowpriority = low ? 1 : 0;
    return low ? 1 : 0;
}

long xpcoll_openfile(const char *name, t_path vol, t_filehandle *fh, short permission) {
    if (!fh) return -1;
    *fh = nullptr;
    t_xpcoll *x = by_volume(vol);
    if (!x) {
        if (!name) return -1;
        char found[QOR_PATH_CHARS];
        std::snprintf(found, sizeof found, "%s", name);
        t_path path = 0;
        t_fourcc type = 0;
        // A result above zero is again a collective's volume and is refused here, as the open
        // below is meant for a file on disk.
        if (locatefile_extended(found, &path, &type, nullptr, 0) != 0 || path > 0) return -1;
        return path_opensysfile(found, path, fh, permission) == 0 ? 0 : -1;
    }
    if (const temp_file *t = temp_lookup(x, name)) {
        if (path_opensysfile(t->name.c_str(), t->folder, fh, permission) != 0 || !*fh) return -1;
        // An extracted file holds a reference as well, because freeing the collective deletes the
        // folder it lies in.
        xpcoll_reference(x);
        sysfile_setobject(*fh, &x->ob);
        return 0;
    }
    _xpcentry *e = find_entry(x, name);
    return e ? open_entry(e, fh) : -1;
}

short xpcoll_gettype(const char *name, t_path vol, const t_fourcc *typelist, short numtypes, t_fourcc *type) {
    t_xpcoll *x = by_volume(vol);
    if (!x) return -1;
    if (const temp_file *t = temp_lookup(x, name)) {
        if (type) *type = t->type;
        return 0;
    }
    _xpcentry *e = find_entry(x, name);
    if (!e || (numtypes > 0 && typelist && !typelist_included(e->type, typelist, numtypes))) return -1;
    if (type) *type = e->type;
    return 0;
}

void *xpcoll_getnamedentry(object *o, symbol *name) {
    t_xpcoll *x = as_coll(o);
    return x && name ? find_entry(x, name->name) : nullptr;
}

object *xpcoll_fromvolid(t_path vol) {
    t_xpcoll *x = by_volume(vol);
    return x ? &x->ob : nullptr;
}

short xpcoll_voltoname(t_path vol, char *name) {
    t_xpcoll *x = by_volume(vol);
    if (!x) return -1;
    if (name) std::snprintf(name, QOR_PATH_CHARS, "%s", coll_name(x));
    return 0;
}

t_path xpcoll_getvol(object *o) {
    t_xpcoll *x = as_coll(o);
    return x ? x->s->vol : 0;
}

t_path xpcoll_getpath(object *o) {
    t_xpcoll *x = as_coll(o);
    return x ? x->s->folder : 0;
}

t_path xpcoll_gettemppath_forinstance(object *o) {
    t_xpcoll *x = as_coll(o);
    // The question itself makes the folder if there is none yet; zero means that it couldn't be
    // made.
    return x && ensure_temp_folder(x) ? x->s->temp : 0;
}

short xpcoll_sourcetype(const char *, t_path) { return 0; }  // no legacy resource collectives here

// Copies an external out of the collective to the temporary root and loads it from there. A
// negative result means it was missing, refused or could not be prepared.
long xpcoll_extload(const char *filename, symbol *classname, t_path vol) {
    if (!filename || vol < 0) return -1;
    t_xpcoll *x = by_volume(vol);
    const std::string name = lower(filename);
    _xpcentry *e = x ? find_entry(x, name.c_str(), fourcc("iLaX")) : nullptr;
    if (!x || !e || is_standalone() || g_temproot.empty()) return -1;
    // Code from a document's collective runs only when the user agrees, once
    // per collective; the application's own collective is trusted.
    if (x->s->bundlesallowed < 0) {
        // A negative mark means the question is still open. The answer is stored as 1 or 0, so a
        // second external from the same collective doesn't ask again, even after a refusal.
        char message[1024];
        std::snprintf(message, sizeof message, "%s contains the external object %s. Load its code?", coll_name(x),
                      e->filename->name);
        x->s->bundlesallowed =
            interface_wind_advise_explain(nullptr, message,
                                          "Externals inside a collective run with all the rights of the program.",
                                          "Load", "Don't Load", nullptr) == 1
                ? 1
                : 0;
    }
    if (!x->s->bundlesallowed) {
        object_error(nullptr, "%s: external %s in the collective was not loaded", coll_name(x), e->filename->name);
        return -1;
    }
    t_path root = 0;
    char unused[QOR_PATH_CHARS];
    if (path_frompathname(g_temproot.c_str(), &root, unused) != 0) return -1;
    const long written = xpcoll_writemachoextern(x, e->filename->name, root, 0);
    if (written != 0) return written;
    return external_load(e->filename->name, root, classname);
}

long xpcoll_renameentry(t_xpcoll *x, symbol *name, symbol *newname) {
    _xpcentry *e = x && name ? find_entry(x, name->name) : nullptr;
    if (!e || !newname) return -1;
    e->filename = newname;
    // Both names must change together: searches go by lookup, while extraction and loading use
    // filename.
    e->lookup = gensym(lower(newname->name).c_str());
    entries_changed(x);
    return 0;
}

long xpcoll_getentryflags(t_xpcoll *x, symbol *name) {
    _xpcentry *e = x && name ? find_entry(x, name->name) : nullptr;
    // Zero stands both for an entry without flags and for one that isn't there.
    return e ? static_cast<long>(e->flags) : 0;
}

long xpcoll_setentryflags(t_xpcoll *x, symbol *name, long flags) {
    _xpcentry *e = x && name ? find_entry(x, name->name) : nullptr;
    if (!e) return -1;
    e->flags = static_cast<uint32_t>(flags);
    // The resource flag decides whether an entry is in the name index, so the index must be
    // rebuilt.
    entries_changed(x);
    return 0;
}

// Lets a name used inside a loading patcher or device be found first in the collective it came
// from. Returns 0 when the file is settled and 1 when the search should go on. The name may be
// replaced by a longer one, so its buffer must hold QOR_PATH_CHARS.
short event_locatefile_collectiveload(char *name, t_path *path, t_fourcc *type, const t_fourcc *typelist,
                                      short numtypes) {
    if (!name) return 1;
    // Patchers are made inside loading contexts everywhere; only while a
    // collective loads is one without a volume a wrong trigger.
    const bool loading = any_loading();
    // Starts at the current context and goes back through the earlier ones. The first that yields
    // a volume decides, and those before it are not asked.
    for (t_eventcontext *c = eventcontext_get(); c; c = c->previous) {
        if (c->kind != EVENTCONTEXT_CLASS_LOADING || !c->object) continue;
        long vol = 0;
        if (c->variant == EVENTCONTEXT_VARIANT_TZDV || c->variant == EVENTCONTEXT_VARIANT_QORTILDE) {
            // A frozen device: its patchers are made inside the device load,
            // whose dictionary names the collective.
            object *collective = nullptr;
            if (dictionary_getobject(static_cast<t_dictionary *>(c->object), gensym("collective"), &collective) != 0 ||
                !collective)
                continue;
            vol = xpcoll_getvol(collective);
        } else if (c->variant == EVENTCONTEXT_VARIANT_CONSTRUCTION) {
            auto *patcher = static_cast<object *>(c->object);
            vol = object_attr_getlong(patcher, gensym("vol"));
            if (vol <= 0) {
                symbol *file = object_attr_getsym(patcher, gensym("filename"));
                if (loading)
                    object_error(nullptr, "bad trigger of collective load for patcher %s\n", file ? file->name : "");
                continue;
            }
        } else {
            continue;
        }
        char low = 0;
        short r = xpcoll_filesearch(name, static_cast<t_path>(vol), path, type, typelist, numtypes, &low);
        if (r >= 0 && !low) return 0;
        // A low-priority hit has filled path and type but must not end the search, so the function
        // goes on to return 1.
        bool met_low = r >= 0 && low;
        // Only a name that some entry or temporary file has without its
        // extension is worth the candidates.
        t_xpcoll *holder = by_volume(static_cast<t_path>(vol));
        // Names with a dot are taken as complete. The base test spares the loop below for names
        // that no extension could turn into a match.
        if (!met_low && !std::strchr(name, '.') && holder && may_hold_base(holder, name)) {
            for (short i = 0; typelist && i < numtypes && !met_low; ++i) {
                symbol *suffixes[64];
                long count = 0;
                fileformat_typetosuffix(typelist[i], suffixes, &count);
                // The array has 64 places, so a larger count must not be followed to its end.
                for (long k = 0; k < count && k < 64 && !met_low; ++k) {
                    if (!fileformat_subok(suffixes[k])) continue;
                    char candidate[QOR_PATH_CHARS];
                    // The suffix is added as it stands, without a dot put in between.
                    std::snprintf(candidate, sizeof candidate, "%s%s", name, suffixes[k]->name);
                    r = xpcoll_filesearch(candidate, static_cast<t_path>(vol), path, type, typelist, numtypes, &low);
                    if (r < 0) continue;
                    // The caller must learn the full name, since the short one would not open the
                    // entry. This is done for a low-priority hit too.
                    std::snprintf(name, QOR_PATH_CHARS, "%s", candidate);
                    if (!low) return 0;
                    met_low = true;
                }
            }
        }
        return 1;
    }
    return 1;
}

}  // extern "C"

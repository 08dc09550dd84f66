// A patcher and its file: saving from a patch, reacting to the file changing
// on disk, opening the file behind a copy, a parent or the top patcher, the
// help-file name of a subpatcher box, and the two tools that list and
// collect the files a patch uses (abstractions, externals and what objects
// report).
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "kernel/messaging/symbol_by_text.h"
#include "patcher/model/patcher_walks.h"
#include "qor/qor_loader.h"

using namespace qor::patcher;

namespace {

// Messages to a patcher arrive in small wrappers that a registration hook adds to the jpatcher
// class; most pass straight on to the C functions below. A changed file takes one of two roads: an
// embedded patcher is handed to its holder through jpatcher_pupdate, a free-standing one to its
// controller. Listing and collecting both start from uniquelist_of, which gathers each named
// patcher and external once. Collecting adds a second pass, in which objects write reports into a
// binbuf that is evaluated with the collector bound to #CX. Both passes copy through collect_copy
// and share the record in g_run. collector_initclass must have run before, or the second pass is
// skipped.
constexpr long kNameColumnPadding = 19;

t_jpatcher *patcher(object *p) { return is_patcher(p) ? as_patcher(p) : nullptr; }

bool runtime_target() { return (qor_target_flags_get() & QOR_TARGET_ANY_RUNTIME) != 0; }

bool empty(symbol *s) { return !s || !*s->name; }

object *first_view(object *p) {
    const std::vector<object *> views = views_of(p);
    return views.empty() ? nullptr : views.front();
}

// The folder of a path id as text ("" when unknown).
std::string folder_text(t_path path) {
    char full[QOR_PATH_CHARS] = "";
    if (!path || path_topathname(path, "", full) != 0) return {};
    return full;
}

// --- Collecting -------------------------------------------------------------------------------

// What one collect run has copied, by destination name, with the source.
struct collect_run {
    t_path destination = 0;
    std::map<std::string, std::string> copied;
};
collect_run *g_run = nullptr;  // main thread only, while a collect runs

// The last component of a name; empty for a name that leads out of its
// folder (absolute, or with a ".." component) or names no file.
std::string base_name_within(const std::string &name) {
    // A colon anywhere refuses the name, which covers drive and volume prefixes as well as a
    // leading slash of either kind.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return {};
    size_t at = 0;
    std::string last;
    // The bound includes the end of the string so that a trailing separator yields one more, empty
    // component. "sub/a.wav" gives "sub", then "a.wav", which is returned; "sub/" ends on "" and
    // so names no file. Each component is tested on the way, so "a/../b" is refused although its
    // last part is plain.
    while (at <= name.size()) {
        size_t end = name.find_first_of("/\\", at);
        if (end == std::string::npos) end = name.size();
        last = name.substr(at, end - at);
        if (last == "..") return {};
        at = end + 1;
    }
    return last == "." ? std::string() : last;
}

// Copies name from its folder into the run's destination under its base
// name; never over a file this run copied from elsewhere. 0 when copied (or
// copied before from the same file).
long collect_copy(t_path from, const char *name, t_path destination) {
    const std::string base = base_name_within(name ? name : "");
    if (base.empty()) {
        object_error(nullptr, "collect: %s leads outside its folder, not copied", name ? name : "");
        return -1;
    }
    // Folder and full relative name together identify the source, so two files with the same base
    // name in different subfolders stay distinct.
    const std::string source = folder_text(from) + "/" + name;
    // The record counts only for copies into the running collect's own destination. With
    // "one/a.wav" already copied, a second request for it returns 0 without copying, while
    // "two/a.wav" has the same base "a.wav" but another source and is refused with -1.
    if (g_run && g_run->destination == destination) {
        auto at = g_run->copied.find(base);
        if (at != g_run->copied.end()) {
            if (at->second == source) return 0;
            object_error(nullptr, "collect: %s was collected already from another folder, not overwritten",
                         base.c_str());
            return -1;
        }
    }
    if (path_copyfile(from, name, destination, base.c_str()) != 0) return -1;
    // Recorded after the copy succeeded, so a failed file does not block a later attempt under the
    // same name.
    if (g_run && g_run->destination == destination) g_run->copied[base] = source;
    return 0;
}

// The object header has to come first: the code casts between object and t_collector pointers in
// both directions.
struct t_collector {
    object ob;
    t_path destination;
};

qorclass *g_collector_class = nullptr;

void collector_addfile_method(t_collector *x, long flags, symbol *name, long path) {
    collector_addfile(&x->ob, flags, name, path);
}
// Accepts the report messages that lead to no copy; collector_initclass binds four of them to it
// with different arguments, none of which is read.
void collector_ignore(t_collector *) {}

// --- The patcher's messages ----------------------------------------------------------------------

void write_message(object *p) {
    // The save is put off to the low-priority queue rather than run inside the message.
    // jpatcher_dowrite tests the patcher and the target again, since it can also be called
    // directly.
    if (is_patcher(p) && !runtime_target()) defer_low(p, as_method(jpatcher_dowrite), nullptr, 0, nullptr);
}
void writeas_message(object *p) {
    if (is_patcher(p) && !runtime_target()) defer_low(p, as_method(jpatcher_dowriteas), nullptr, 0, nullptr);
}
void dirty_message(object *p) { jpatcher_set_dirty(p, 1); }
void clean_message(object *p) { jpatcher_set_dirty(p, 0); }

// The reply goes out of the thispatcher serving a message on this thread.
void path_message(object *p) {
    t_jpatcher *x = patcher(p);
    void *outlet = thispatcher_getoutlet2();
    if (!x || !outlet || empty(x->filename)) return;
    char folder[QOR_PATH_CHARS];
    // The size is one less than the buffer, which keeps a byte spare for path_finalseparator to
    // work in.
    std::snprintf(folder, sizeof folder - 1, "%s", jpatcher_getpathname(jpatcher_gettoppatcher(p))->name);
    path_finalseparator(folder, 0);
    outlet_anything(outlet, S(folder), 0, nullptr);
}

void filechanged_message(object *p) { jpatcher_filechanged(p); }
long pupdate_message(object *p, object *holder) { return jpatcher_pupdate(p, holder); }

void releaseresources(object *p) {
    t_jpatcher *x = patcher(p);
    if (!x || !x->filewatcher) return;
    object_free(reinterpret_cast<object *>(x->filewatcher));
    // Cleared after the free, so a second call finds no watcher and returns early.
    x->filewatcher = nullptr;
}

long openoriginal_message(object *p) { return jpatcher_openoriginal(p); }

void openparent(object *p) {
    object *parent = jpatcher_getparentpatcher(p);
    if (parent && parent->magic == QOR_MAGIC) object_method(parent, S("vis"));
}
void opentoppatcher(object *p) {
    if (object *top = jpatcher_gettoppatcher(p); is_patcher(top)) object_method(top, S("vis"));
}

void listfiles_message(object *p) { jpatcher_listfiles(p); }
void collectfiles_message(object *p) { jpatcher_collectfiles(p); }
void helpname_message(object *p, char *out) { jpatcher_helpname(p, out); }
void extension_message(object *p, char *out, long size) { jpatcher_extension(p, out, size); }

symbol *getmenuclassname(object *p, symbol **out) {
    // 512 characters is the size this file uses for names throughout; jpatcher_namestring is given
    // no length.
    char name[512];
    jpatcher_namestring(p, name);
    symbol *s = S(name);
    if (out) *out = s;
    return s;
}

void add_file_methods(qorclass *c) {
    add_methods(c, {
        {"write", as_method(write_message), ARG_NONE},
        {"writeas", as_method(writeas_message), ARG_NONE},
        {"dirty", as_method(dirty_message), ARG_NONE},
        {"clean", as_method(clean_message), ARG_NONE},
        {"path", as_method(path_message), ARG_NONE},
        {"filechanged", as_method(filechanged_message), ARG_DIRECT},
        {"pupdate", as_method(pupdate_message), ARG_DIRECT},
        {"releaseresources", as_method(releaseresources), ARG_DIRECT},
        {"openoriginal", as_method(openoriginal_message), ARG_DIRECT},
        {"openparent", as_method(openparent), ARG_DIRECT},
        {"opentoppatcher", as_method(opentoppatcher), ARG_DIRECT},
        {"listfiles", as_method(listfiles_message), ARG_NONE},
        {"helpname", as_method(helpname_message), ARG_DIRECT},
        {"getmenuclassname", as_method(getmenuclassname), ARG_DIRECT},
        {"extension", as_method(extension_message), ARG_DIRECT},
    });
    // The runtime targets collect nothing.
    if (!runtime_target()) class_addmethod(c, as_method(collectfiles_message), "collectfiles", ARG_NONE, 0);
}

// Runs during static initialization, so the hook is filed before any code can rely on it; the
// constant exists to give the lambda a place to run.
const bool g_files_filed = [] {
    register_class_registration_hook("jpatcher", add_file_methods);
    return true;
}();

// Whether an entry of the list passes the test.
bool listed(t_linklist *list, t_linklist_fn test, symbol *name) {
    void *found = nullptr;
    return linklist_findfirst(list, &found, test, name) >= 0;
}

// Adds the patchers an object holds inside itself, when they have a file name that is not in the
// list yet. Names are compared as symbols, so two instances of one abstraction give one entry.
long subpatchers_with_files(t_linklist *list, object *o) {
    for (object *sub : subpatchers_of(o))
        if (patcher(sub) && !empty(as_patcher(sub)->filename) &&
            !listed(list, jpatcher_findnamedpatcher, as_patcher(sub)->filename))
            linklist_append(list, sub);
    return 0;
}

}  // namespace

namespace qor::patcher {

// May be called repeatedly; later calls return at once. g_collector_class is set last, after
// registration, and collector_new answers null until then.
void collector_initclass() {
    if (g_collector_class) return;
    qorclass *c = class_new("collector", nullptr, nullptr, sizeof(t_collector), nullptr, 0);
    class_addmethod(c, as_method(collector_addfile_method), "addfile", ARG_LONG, ARG_SYM, ARG_LONG, 0);
    class_addmethod(c, as_method(collector_ignore), "addfilename", ARG_LONG, ARG_SYM, 0);
    class_addmethod(c, as_method(collector_ignore), "addpathname", ARG_LONG, ARG_SYM, 0);
    class_addmethod(c, as_method(collector_ignore), "copyfolder", ARG_SYM, ARG_LONG, 0);
    class_addmethod(c, as_method(collector_ignore), "makefolder", ARG_SYM, 0);
    class_register(psyms().nobox, c);
    g_collector_class = c;
}

// The entries are live objects and patchers of the patch, borrowed by the list. The caller frees
// the list with object_free and must not free what is in it; the list is for use at once, while
// the patch stays as it is. Null when no list could be made.
t_linklist *uniquelist_of(object *p) {
    t_linklist *list = linklist_new();
    if (!list) return nullptr;
    linklist_flags(list, OWNFLAG_DATA);
    t_jpatcher_iterate r{reinterpret_cast<t_jpatcher_iterate_fn>(jpatcher_uniquelist), list, JPATCHER_ITERATE_DESCEND};
    jpatcher_iterate(p, &r);
    return list;
}

}  // namespace qor::patcher

extern "C" {

// --- Saving and the file's changes ----------------------------------------------------------------

void jpatcher_dowrite(object *p) {
    if (!is_patcher(p) || runtime_target()) return;
    // A view that saves through its window does; one that cannot (no
    // window, as when the editor runs without a display) leaves it to the
    // file the patcher has.
    if (object *v = first_view(p); v && zgetfn(v, S("rawwindsave"))) {
        object_method(v, S("rawwindsave"));
        return;
    }
    symbol *full = jpatcher_getfilepath(p);
    if (empty(full)) return;
    t_path path = 0;
    char name[QOR_PATH_CHARS] = "";
    // The file need not exist yet: a patcher given a name is saved under it.
    if (path_frompotentialpathname(full->name, &path, name) != 0 || !*name) return;
    object_method(p, S("saveto"), nullptr, name, reinterpret_cast<void *>(static_cast<intptr_t>(path)));
}

void jpatcher_dowriteas(object *p) {
    if (!is_patcher(p) || runtime_target()) return;
    // A new name has to come from the user, so there is no fallback as in jpatcher_dowrite; a
    // patcher without a view is left alone.
    if (object *v = first_view(p)) object_method(v, S("rawwindsaveas"));
}

void jpatcher_filechanged(object *p) {
    t_jpatcher *x = patcher(p);
    if (!x) return;
    object *device = nullptr;
    object_obex_lookup(jpatcher_get_hubholder_ext(p, 0), S("##plugdevice##"), &device);
    // Patchers inside this kind of device do not react to changes of their file at all.
    if (device && object_classname(device) == S("qortilde_plugdevice")) return;
    // A box takes precedence over an owner. Having either means the patcher is embedded, and its
    // holder is told to renew it.
    if (object *holder = x->box ? x->box : x->owner) {
        // Fetched before the update, so that none of the steps after it has to touch p, which the
        // holder may have replaced by then. The dependency list is cleared before the top
        // patcher's listeners are notified.
        object *top = jpatcher_gettoppatcher(p);
        jpatcher_pupdate(p, holder);
        interface_jpatcher_cleardependencylist(top);
        object_notify(top, S("pupdate"), nullptr);
        return;
    }
    const char dirty = jpatcher_get_dirty(p);
    if (dirty) object_post(p, "%s: unsaved changes can be restored by using Undo Revert", x->filename->name);
    // The dirty state is read before the revert and passed along, so the controller knows whether
    // there were unsaved changes.
    if (x->controller) object_method(x->controller, S("reverttosaved"), reinterpret_cast<void *>(intptr_t{dirty}));
}

long jpatcher_pupdate(object *p, object *holder) {
    if (!is_patcher(p) || !holder) return 0;
    // The patcher's folder is the default path while the holder answers, so files it looks up can
    // be found from there. The former default is put back at the end; any return added between the
    // two calls has to restore it too, and close the event context.
    const t_path previous = path_getdefault();
    path_setdefault(as_patcher(p)->vol, 0);
    eventcontext_begin(EVENTCONTEXT_CLASS_UNKNOWN, 0, 0, jpatcher_gettoppatcher(p));
    // An object box answers for the object it holds.
    static symbol *const pupdate = S("pupdate");
    object *target = holder;
    // The held object is used on two conditions: the box is a plain object box without a pupdate
    // method of its own, and the object inside has one. Otherwise the message goes to the holder.
    // In both cases the first argument remains the holder, not the target.
    if (!zgetfn(holder, pupdate) && object_classname(holder) == psyms().newobj)
        if (object *held = jbox_getobject(reinterpret_cast<t_jbox *>(holder)); held && zgetfn(held, pupdate))
            target = held;
    object_method(target, pupdate, holder, p);
    eventcontext_end();
    path_setdefault(previous, 0);
    return 0;
}

long jpatcher_openoriginal(object *p) {
    t_jpatcher *x = patcher(p);
    if (!x) return -1;
    // The patcher's own file name comes first, then the name it was copied from. With neither
    // there is nothing to open and the result is -1; once a name exists the result is 0, even if
    // the load gives nothing.
    symbol *file = !empty(x->filename) ? x->filename : (!empty(x->copyname) ? x->copyname : nullptr);
    if (!file) return -1;
    if (object *made = fileload(file->name, x->vol)) {
        object_method(made, S("vis"));
        t_fourcc type = 0;
        path_getqorfiletype(file->name, x->vol, &type);
        qorpatcher_recent_add(file->name, x->vol, type, 0);
    }
    return 0;
}

void jpatcher_setcopyflag(object *p, long copy) {
    if (t_jpatcher *x = patcher(p)) x->iscopy = copy ? 1 : 0;
}

// Has two ways of working. A patcher with a file of its own is searched for again and takes the
// result; one without asks each of its boxes to renew its paths. The result is 1 just when a
// reload was queued.
long jpatcher_updateobjectpaths(object *p) {
    t_jpatcher *x = patcher(p);
    if (!x) return 0;
    if (x->vol != 0 && !empty(x->filename)) {
        char name[QOR_PATH_CHARS];
        // A copy, because the search may write another name into its argument and a symbol's text
        // must not change.
        std::snprintf(name, sizeof name, "%s", x->filename->name);
        t_path found = 0;
        t_fourcc type = 0;
        // A file that is not found leaves the patcher's name and folder as they were.
        if (locatefile_extended(name, &found, &type, nullptr, 0) != 0) return 0;
        // Kept before jpatcher_filename assigns the new folder, since the comparison below needs
        // the old one. With an old id of 5, a find in 8 queues the reload and returns 1; a find in
        // 5 returns 0.
        const t_path was = x->vol;
        // The search may have found the file under another name or folder: the patcher takes both.
        jpatcher_filename(p, name, found);
        if (found != 32767 && found != was) {
            // The reload runs after this; a patcher freed first never runs it.
            defer_low(p, as_method(jpatcher_filechanged), nullptr, 0, nullptr);
            return 1;
        }
        return 0;
    }
    t_jpatcher_iterate r{reinterpret_cast<t_jpatcher_iterate_fn>(jpatcher_objbox_updatepath_iterfun), nullptr,
                         JPATCHER_ITERATE_BOXES};
    jpatcher_iterate(p, &r);
    return 0;
}

long jpatcher_objbox_updatepath_iterfun(void *, t_jbox *b) {
    if (!b) return 0;
    static symbol *const updatepath = S("updatepath");
    static symbol *const box_updatepath = S("box_updatepath");
    bool called = false;
    method m = zgetfn(&b->b_ob, updatepath);
    object *o = jbox_getobject(b);
    // A box whose updatepath is method_false counts as having none, so the held object gets its
    // turn.
    if (m && m != as_method(method_false)) {
        object_method(&b->b_ob, updatepath);
        called = true;
    } else if (o && o != &b->b_ob && zgetfn(o, updatepath)) {
        object_method(o, updatepath);
        called = true;
    }
    // Sent in addition to either call above, not instead of them. The file attribute below is the
    // last resort, for an object that no message has reached.
    if (zgetfn(&b->b_ob, box_updatepath)) {
        object_method(&b->b_ob, box_updatepath);
    } else if (!called && o) {
        // Setting the file attribute to its own value looks the file up again.
        symbol *fileattr = reinterpret_cast<symbol *>(class_extra_lookup(object_class(o), S("file")));
        if (fileattr && object_attr_get(o, fileattr)) {
            long ac = 0;
            atom *av = nullptr;
            // The value is read into memory allocated for the call, written back unchanged, and
            // freed whether or not it was written. An empty value is not written back.
            if (object_attr_getvalueof(o, fileattr, &ac, &av) == 0 && ac > 0) object_attr_setvalueof(o, fileattr, ac, av);
            if (av) sysmem_freeptr(av);
        }
    }
    return 0;
}

// --- Help names and the document's extension ----------------------------------------------------

void jpatcher_helpname(object *p, char *out) {
    if (!out) return;
    jpatcher_namestring(p, out);
    t_jpatcher *x = patcher(p);
    if (!x || !x->box) return;
    std::string stem = out;
    // Cuts the last extension: "foo.qorpat" becomes "foo". A dot in first place is kept, as
    // cutting there would leave an empty stem.
    if (size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
    auto found = [](const std::string &file) {
        char name[QOR_PATH_CHARS];
        std::snprintf(name, sizeof name, "%s", file.c_str());
        t_path path = 0;
        t_fourcc type = 0;
        return locatefile_extended(name, &path, &type, nullptr, 0) == 0;
    };
    char helpname[512] = "";
    // A help name from the table replaces the stem for the .qorhelp search; the stem itself is
    // tried with that ending just when the table gives no name.
    if (nametab_helpname(helpname, S(stem.c_str())) && *helpname) {
        std::snprintf(out, 512, "%s", helpname);
        if (found(std::string(helpname) + ".qorhelp")) return;
    } else if (found(stem + ".qorhelp")) {
        return;
    }
    if (found(stem + ".help")) return;
    symbol *boxclass = object_classname(x->box);
    std::snprintf(out, 512, "%s", boxclass == psyms().newobj ? "patcher" : boxclass->name);
}

void jpatcher_extension(object *, char *out, long size) {
    if (!out || size <= 0) return;
    // ".qorpat" takes 7 characters and a terminator, hence 8. A smaller buffer gets an empty
    // string rather than a cut extension.
    std::snprintf(out, static_cast<size_t>(size), "%s", size >= 8 ? ".qorpat" : "");
}

// --- Listing the files a patch uses ---------------------------------------------------------------

long jpatcher_uniquelist(t_linklist *list, object *o) {
    if (!list || !o) return 0;
    if (t_jpatcher *x = patcher(o)) {
        if (!empty(x->filename) && !listed(list, jpatcher_findnamedpatcher, x->filename))
            linklist_append(list, o);
        return 0;
    }
    qorclass *c = object_class(o);
    if (c && class_getpath(c) != 0 && !listed(list, jpatcher_findnamedextern, c->name))
        linklist_append(list, o);
    return subpatchers_with_files(list, o);
}

t_atom_long jpatcher_findnamedextern(void *entry, void *classname) {
    // The comparison is by symbol pointer, which suffices because equal texts share one symbol.
    // Patchers are excluded first, so the entry kinds never match each other's names.
    auto *o = static_cast<object *>(entry);
    return o && !is_patcher(o) && object_classname(o) == classname ? 1 : 0;
}

t_atom_long jpatcher_findnamedpatcher(void *entry, void *name) {
    auto *o = static_cast<object *>(entry);
    return o && is_patcher(o) && as_patcher(o)->filename == name ? 1 : 0;
}

// Gives the name under which an entry is both listed and copied, so a change here alters which
// file the collect looks for. An external is its class name with ".qbo", a patcher its file name
// or else its copy name. The output is terminated in every case where the size is positive.
void jpatcher_listedname(object *o, char *out, long size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    if (!o) return;
    if (t_jpatcher *x = patcher(o)) {
        symbol *name = !empty(x->filename) ? x->filename : x->copyname;
        std::snprintf(out, static_cast<size_t>(size), "%s", empty(name) ? "" : name->name);
        return;
    }
    std::snprintf(out, static_cast<size_t>(size), "%s.%s", object_classname(o)->name, "qbo");
}

t_atom_long jpatcher_sortbyobjectname_cb(void *a, void *b) {
    auto *oa = static_cast<object *>(a), *ob = static_cast<object *>(b);
    const bool pa = is_patcher(oa), pb = is_patcher(ob);
    // Abstractions and externals form two groups, and names are compared within a group only.
    if (pa != pb) return pa ? 1 : 0;
    char na[512], nb[512];
    if (pa) {
        jpatcher_listedname(oa, na, sizeof na);
        jpatcher_listedname(ob, nb, sizeof nb);
    } else {
        std::snprintf(na, sizeof na, "%s", object_classname(oa)->name);
        std::snprintf(nb, sizeof nb, "%s", object_classname(ob)->name);
    }
    return jpatcher_string_cmpfn(na, nb);
}

t_atom_long jpatcher_longestobjectname_cb(void *o, void *longest) {
    if (!longest) return 0;
    char name[512];
    jpatcher_listedname(static_cast<object *>(o), name, sizeof name);
    auto *max = static_cast<long *>(longest);
    *max = std::max(*max, static_cast<long>(std::strlen(name)));
    return 0;
}

t_atom_long jpatcher_postobject_cb(void *entry, void *record) {
    auto *o = static_cast<object *>(entry);
    auto *r = static_cast<t_jpatcher_postrecord *>(record);
    if (!o || !r || !r->window) return 0;
    char name[512];
    jpatcher_listedname(o, name, sizeof name);
    std::string line, folder;
    if (t_jpatcher *x = patcher(o)) {
        if (!*name) return 0;
        line = std::string("Abstraction    ") + name;
        folder = folder_text(x->vol);
    } else {
        qorclass *c = object_class(o);
        if (!c || class_getpath(c) == 0) return 0;
        // dsp64 is tested first, so an object with both methods is listed as the 64-bit kind.
        const char *kind = zgetfn(o, S("dsp64")) ? "Vyx64 Object   " : zgetfn(o, S("dsp")) ? "Vyx32 Object   "
                                                                                           : "Qor Object     ";
        line = std::string(kind) + name;
        folder = folder_text(class_getpath(c));
    }
    // Each kind label is 15 characters wide, so the padding of 19 leaves 4 spaces after the
    // longest name. With a longest name of 20 the folder starts at column 39: 15 for the label, 20
    // for the name and 4 blanks.
    const size_t column = static_cast<size_t>(r->width + kNameColumnPadding);
    if (line.size() < column) line.append(column - line.size(), ' ');
    line += folder + "\n";
    object_method(r->window, S("inserttext"), const_cast<char *>(line.c_str()), S("utf-8"));
    return 0;
}

void jpatcher_listfiles(object *p) {
    if (!is_patcher(p)) return;
    char name[512];
    if (!empty(as_patcher(p)->name))
        std::snprintf(name, sizeof name, "%s", as_patcher(p)->name->name);
    else
        jpatcher_namestring(p, name);
    auto *window = static_cast<object *>(object_new(psyms().nobox, S("jed")));
    if (!window) return;
    const std::string title = std::string("File List (") + name + ")";
    object_attr_setsym(window, S("title"), S(title.c_str()));
    const std::string heading = std::string("Externals and subpatcher files for ") + name + ":\n";
    object_method(window, S("inserttext"), const_cast<char *>(heading.c_str()), S("utf-8"));
    t_linklist *list = uniquelist_of(p);
    if (list) {
        // The longest name has to be known before the first line is written, hence two passes over
        // the sorted list.
        linklist_sort(list, jpatcher_sortbyobjectname_cb);
        long longest = 0;
        linklist_funall(list, jpatcher_longestobjectname_cb, &longest);
        t_jpatcher_postrecord r{longest, window};
        linklist_funall(list, jpatcher_postobject_cb, &r);
        object_free(list);
    }
    // Comes after all the text is in, so the finished list is not left marked as changed.
    object_attr_setchar(window, S("dirty"), 0);
}

// --- Collecting them -------------------------------------------------------------------------------

t_atom_long jpatcher_collectobject_cb(void *entry, void *destination) {
    auto *o = static_cast<object *>(entry);
    if (!o || !destination) return 0;
    // The destination arrives as a pointer to the caller's path id, which must stay alive for the
    // whole linklist_funall.
    const t_path to = *static_cast<t_path *>(destination);
    char name[512];
    jpatcher_listedname(o, name, sizeof name);
    if (t_jpatcher *x = patcher(o)) {
        // A patcher without a name or folder has no file to copy; it is reported and the rest of
        // the list goes on.
        if (!*name || x->vol == 0) {
            object_post(nullptr, "Could not collect a patcher (it might be unsaved)");
            return 0;
        }
        collect_copy(x->vol, name, to);
        return 0;
    }
    if (qorclass *c = object_class(o); c && class_getpath(c) != 0) collect_copy(class_getpath(c), name, to);
    return 0;
}

// Has the object's file usage written into the binbuf; nothing is copied until the whole binbuf is
// evaluated.
long jpatcher_fileusage(t_binbuf *collector, object *o) {
    if (collector && o) fileutils_fileusage(collector, o, nullptr, nullptr);
    return 0;
}

object *collector_new(void) {
    if (!g_collector_class) return nullptr;
    // The destination is not set here, so the caller has to fill it in before the first addfile
    // arrives. The caller also frees the object.
    return static_cast<object *>(object_alloc(g_collector_class));
}

void collector_addfile(object *collector, long, symbol *name, long path) {
    // The class is checked before the cast below, since the function takes any object.
    if (!collector || object_class(collector) != g_collector_class || empty(name)) return;
    if (std::strcmp(name->name, "<none>") == 0) return;
    auto *x = reinterpret_cast<t_collector *>(collector);
    t_fourcc type = 0;
    const t_path from = static_cast<t_path>(path);
    // Both tests must pass: the type has to be recognised and the file has to be there. Otherwise
    // the name is posted and nothing is copied.
    if (!fileformat_filetype(name->name, from, &type, nullptr, 0, 1) || !path_exists(from, name->name)) {
        object_post(nullptr, "can't open %s to include", name->name);
        return;
    }
    collect_copy(from, name->name, x->destination);
}

void jpatcher_collectfiles(object *p) {
    if (!is_patcher(p) || runtime_target()) return;
    object *top = jpatcher_gettoppatcher(p);
    if (!is_patcher(top)) return;
    if (jpatcher_get_dirty(top))
        if (object *v = first_view(top)) object_method(v, S("windsave"));
    t_path destination = 0;
    // A nonzero answer ends the run before anything is copied or g_run is touched.
    if (interface_getfolder(&destination) != 0) return;
    collect_run run;
    run.destination = destination;
    collect_run *outer = g_run;
    // g_run points to a local, so it has to be put back before this function returns. The outer
    // value is kept instead of null, so that a collect started within another hands the record
    // back to it.
    g_run = &run;
    if (t_linklist *list = uniquelist_of(top)) {
        // Added without a look for duplicates: were the same file in the list already,
        // collect_copy would recognise its source and skip it.
        linklist_append(list, top);
        linklist_funall(list, jpatcher_collectobject_cb, &destination);
        object_free(list);
    }
    t_binbuf *reports = binbuf_new();
    object *collector = collector_new();
    if (reports && collector) {
        t_jpatcher_iterate r{reinterpret_cast<t_jpatcher_iterate_fn>(jpatcher_fileusage), reports,
                             JPATCHER_ITERATE_DESCEND};
        jpatcher_iterate(top, &r);
        // Set before the evaluation, and equal to the run's destination; otherwise collect_copy
        // would not consult the record of the first pass.
        reinterpret_cast<t_collector *>(collector)->destination = destination;
        symbol *cx = S("#CX");
        void *was = cx->binding;
        // The reports address their messages to #CX, so the collector must be bound to it while
        // they are evaluated. The earlier binding returns before the collector is freed, so the
        // symbol is not left pointing at it.
        cx->binding = collector;
        binbuf_eval(reports, 0, nullptr, nullptr);
        cx->binding = was;
    }
    if (collector) object_free(collector);
    if (reports) object_free(reports);
    g_run = outer;
    object_post(nullptr, "Collect Externals and Subpatchers complete");
}

}  // extern "C"

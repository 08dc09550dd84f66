// The chooser's files: filling the list from a folder (the prefix), from a
// collection or a file kind of the object database, the output of file items
// with the prefix folder, and previewing a row's file in a player joined to
// the "Preview Control" outlet.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include <sys/stat.h>

#include "kernel/foundation/utilities.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "objects/chooser/chooser.h"

namespace qor::objects::chooser {

using qor::kernel::as_method;

namespace {

// Fills the list from one source at a time and drives a linked player for the previews. The
// attribute setters store their value and, with autopopulate on, run populate, which empties the
// list and refills it from the database when a collection or file kind is set, and otherwise by
// walking the prefix folder. Items keep the folder they came from, so that prefixed can later
// build the text to send. The preview half shares playing, playstate and position: clicks and
// messages change them, the player's notices and a clock with a qelem bring them up to date, and
// preview_paint draws from them.
constexpr double kPollPlayingMs = 33.333;
// The interval while nothing plays. poll_tick picks one of the two from playstate whenever it sets
// the clock again.
constexpr double kPollIdleMs = 200;
// In bytes, not characters; database_query cuts the finished query to this length.
constexpr size_t kMostQuery = 2047;

// The setters call this last, once the new value is stored, because populate reads the attributes
// from x. With autopopulate off a new value has no effect on the items already listed.
void fill_if_auto(t_chooser *x) {
    if (x->autopopulate) populate(x, true);
}

// An empty filter passes every name, one character must be the first of the name, and a longer
// text may stand anywhere, with case respected. With "a", "alto.wav" passes and "bass.wav" does
// not; with "as", "bass.wav" passes.
bool passes_filter(t_chooser *x, const char *name) {
    const char *t = x->filtertext ? x->filtertext->name : "";
    if (!t[0]) return true;
    if (!t[1]) return name[0] == t[0];
    return std::strstr(name, t) != nullptr;
}

// An empty type list means no restriction, so callers skip the type test instead of turning every
// file away.
bool has_types(t_chooser *x) { return x->types && x->types->count > 0; }

// A folder as the disk knows it, whatever link led to it.
struct folder_id {
    // Both are needed, since an inode number is unique only within its device.
    dev_t device;
    ino_t node;
    bool operator==(const folder_id &) const = default;
};

// The folders being scanned, outermost first. A link inside one that leads
// back to one of them is listed but not entered: with a depth, a link to "."
// or ".." would otherwise be entered again at every level, and two of them
// double the work at each.
using scan_chain = std::vector<folder_id>;

// Scans a folder at a level; the number of items added.
long scan_folder(t_chooser *x, const std::string &folder, long level, short path, scan_chain &chain) {
    // Level 0 is the prefix folder. A depth of 0 therefore lists that folder alone, and a depth of
    // 1 its direct subfolders too.
    if (x->depth < level) return 0;
    struct stat st {};
    // stat follows links, so a link and its target give the same id. When it fails the folder is
    // still scanned, but stays off the chain.
    const bool known = ::stat(folder.c_str(), &st) == 0;
    const folder_id id{st.st_dev, st.st_ino};
    // Only the folders above this one count. A folder reached through two separate branches is
    // listed in both. The test precedes the open, so this return has nothing to close.
    if (known && std::find(chain.begin(), chain.end(), id) != chain.end()) return 0;
    void *f = path_openfolder(path);
    if (!f) {
        object_error(&x->box.b_ob, "no folder");
        return 0;
    }
    // Pushed only once the folder is open, so that the returns above leave the chain as they found
    // it. The pop after the loop has the same condition and must keep it, or the caller's own
    // entry would be removed.
    if (known) chain.push_back(id);
    long count = 0;
    char name[QOR_PATH_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(f, &type, name, 0)) {
        // This comes before the subfolder step, so a dot folder is neither listed nor entered
        // while showdotfiles is off.
        if (name[0] == '.' && !x->showdotfiles) continue;
        bool passes = true;
        if (has_types(x)) {
            t_fourcc t = type;
            // A type the iteration left at 0 is looked up in the file's info. The result goes into
            // a copy, because the folder test further down relies on the type as the iteration
            // gave it.
            if (t == 0) {
                t_fileinfo info{};
                if (path_extendedfileinfo(name, path, &info, nullptr, 0, 0) == 0) t = info.type;
            }
            passes = filetypelist_file_matches(x->types, name, t, nullptr) != 0;
        }
        if (passes && passes_filter(x, name)) {
            // The item records its own folder, which differs from prefixpath below level 0;
            // prefixed needs it to build the right path.
            append_item(x, name, path);
            ++count;
        }
        // Subfolders are scanned whether or not their own names pass.
        if (type == qor::kernel::fourcc("fold") && x->depth != 0) {
            // The text grows along with the path number: "/a/" and "b" give "/a/b/". The closing
            // slash asks for the path of the folder itself, as in prefix_set.
            std::string sub = folder;
            if (sub.empty() || sub.back() != '/') sub += '/';
            sub += name;
            sub += '/';
            short subpath = 0;
            char file[QOR_PATH_CHARS];
            file[0] = 0;
            if (path_frompathname(sub.c_str(), &subpath, file) == 0 && subpath)
                count += scan_folder(x, sub, level + 1, subpath, chain);
        }
    }
    if (known) chain.pop_back();
    path_closefolder(f);
    refresh(x);
    return count;
}

// Applies the same dot file, type and name tests as scan_folder, but takes the type from the
// record instead of the disk. Without a result dictionary it adds nothing and returns 0.
long fill_from_database(t_chooser *x) {
    const std::string query = database_query(x->collection, x->filekind, x->factorycontent != 0);
    t_dictionary *result = dictionary_new();
    if (!result) return 0;
    ui::search(query.c_str(), result);
    long count = 0;
    long ac = 0;
    atom *av = nullptr;
    object *array = nullptr;
    bool found = false;
    // The rows may be held as an atomarray object or as plain atoms under the same key; either way
    // they end up in av and ac. The result is freed only after the loop, since the records and
    // their strings are read from it.
    if (dictionary_getatomarray(result, S("sqlresult"), &array) == 0 && array)
        found = atomarray_getatoms(reinterpret_cast<t_atomarray *>(array), &ac, &av) == 0;
    else
        found = dictionary_getatoms(result, S("sqlresult"), &ac, &av) == 0;
    if (found) {
        for (long i = 0; i < ac; ++i) {
            if (atom_gettype(av + i) != ATOM_OBJ) continue;
            auto *d = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
            if (!d || object_classname(d) != S("dictionary")) continue;
            const char *file = nullptr, *where = nullptr, *type = nullptr;
            if (dictionary_getstring(d, S("_filename"), &file) != 0 || dictionary_getstring(d, S("_path"), &where) != 0 ||
                dictionary_getstring(d, S("_type"), &type) != 0 || !file)
                continue;
            if (file[0] == '.' && !x->showdotfiles) continue;
            if (has_types(x)) {
                t_fourcc t = 0;
                fileformat_cstrtofiletype(type ? type : "", &t);
                if (!filetypelist_file_matches(x->types, file, t, nullptr)) continue;
            }
            if (!passes_filter(x, file)) continue;
            // With folder 0, prefixed falls back to prefixpath, and when that is 0 as well it
            // gives the bare name.
            append_item(x, file, 0);
            ++count;
        }
    }
    object_free(result);
    return count;
}

void report(t_chooser *x, long count) {
    atom a;
    atom_setlong(&a, count);
    outlet_anything(x->out[5], S("populate"), 1, &a);
}

// A null symbol counts as empty, so the callers need no separate test before reading the name.
bool empty(symbol *s) { return !s || !s->name[0]; }

// --- File attributes ------------------------------------------------------------

t_qor_err autopopulate_set(t_chooser *x, object *, long ac, atom *av) {
    x->autopopulate = ac > 0 && atom_getlong(av) != 0;
    fill_if_auto(x);
    return 0;
}

// Values are clamped, so 7 becomes 2 and -1 becomes 0. Mode 1 is refused while multiselect is on,
// and the old mode stays. Nothing is refilled, because the mode changes only what prefixed
// returns, not the items.
t_qor_err prefixmode_set(t_chooser *x, object *, long ac, atom *av) {
    if (ac < 1) return 0;
    const t_atom_long v = std::clamp<t_atom_long>(atom_getlong(av), 0, 2);
    if (v == 1 && x->multiselect) {
        object_error(&x->box.b_ob, "cannot use prefix mode 1 with multiple selection");
        return 0;
    }
    x->prefixmode = v;
    return 0;
}

// Both fields are reset first, so an empty or non-symbol argument simply removes the prefix and
// leaves the listed items alone. A name that leads to no folder is kept as text with prefixpath 0,
// and then neither the collection nor the list is touched.
t_qor_err prefix_set(t_chooser *x, object *, long ac, atom *av) {
    x->prefix = S("");
    x->prefixpath = 0;
    symbol *name = ac > 0 && av[0].type == ATOM_SYM ? av[0].value.w_sym : nullptr;
    if (empty(name)) return 0;
    std::string text = name->name;
    char file[QOR_PATH_CHARS];
    std::snprintf(file, sizeof file, "%s", name->name);
    short found = 0;
    t_fourcc type = 0;
    const t_fourcc fold = qor::kernel::fourcc("fold");
    // A folder found by its name is replaced by its absolute path. Otherwise the text stays as
    // given and is tried as a path in the next step.
    if (locatefile_extended(file, &found, &type, &fold, 1) == 0 && found) {
        char abs[QOR_PATH_CHARS];
        if (path_toabsolutesystempath(found, file, abs) == 0) text = abs;
    }
    short path = 0;
    char rest[QOR_PATH_CHARS];
    rest[0] = 0;
    if (path_frompathname(text.c_str(), &path, rest) == 0 && path) {
        // A folder named with its name: the path of the folder itself.
        if (rest[0]) {
            // For "/a/b" the first call gave the path of "/a" and left "b" in rest; asking again
            // with "/a/b/" gives the path of "b".
            std::string full = text;
            if (full.back() != '/') full += '/';
            short inner = 0;
            char none[QOR_PATH_CHARS];
            if (path_frompathname(full.c_str(), &inner, none) == 0 && inner) path = inner;
        }
        if (text.back() != '/') text += '/';
    } else {
        path = 0;
    }
    // Once the folder is resolved the stored text ends in a slash, which preview_row counts on
    // when it puts the prefix straight before an item's text.
    x->prefix = S(text.c_str());
    x->prefixpath = path;
    if (path) {
        // populate prefers a collection to the prefix, so an old one would hide the new folder. It
        // is cleared directly, not through collection_set, which would fill the list a second
        // time; the touch announces the change.
        if (!empty(x->collection)) {
            x->collection = S("");
            object_attr_touch(x, S("collection"));
        }
        fill_if_auto(x);
    }
    return 0;
}

// atom_gettext hands over a text that must be freed; it is copied into the string first, so the
// caller has nothing to release.
std::string text_of(long ac, atom *av) {
    if (ac <= 0) return {};
    long size = 0;
    char *t = nullptr;
    atom_gettext(ac, av, &size, &t, 0);
    std::string s = t ? t : "";
    if (t) sysmem_freeptr(t);
    return s;
}

// One symbol is taken as it is, several atoms are joined into one name, and no atoms give the
// empty symbol. Symbols with equal text are the same pointer, so a repeated name is noticed and
// causes no refill. An empty name leaves the other sources as they are and fills from whichever is
// set.
t_qor_err collection_set(t_chooser *x, object *, long ac, atom *av) {
    symbol *name = ac == 1 && av[0].type == ATOM_SYM ? av[0].value.w_sym : S(text_of(ac, av).c_str());
    if (name == x->collection) return 0;
    if (!empty(name)) {
        x->prefix = S("");
        x->prefixpath = 0;
        if (!empty(x->filekind)) {
            x->filekind = S("");
            object_attr_touch(x, S("filekind"));
        }
    }
    x->collection = name;
    fill_if_auto(x);
    return 0;
}

// An empty value clears the field and stops there, without touching the list. Setting the same
// kind again does refill the list, which collection_set avoids for an equal name.
t_qor_err filekind_set(t_chooser *x, object *, long ac, atom *av) {
    x->filekind = S("");
    symbol *name = ac > 0 && av[0].type == ATOM_SYM ? av[0].value.w_sym : nullptr;
    if (empty(name)) return 0;
    x->filekind = name;
    if (!empty(x->collection)) {
        x->collection = S("");
        object_attr_touch(x, S("collection"));
    }
    x->prefix = S("");
    x->prefixpath = 0;
    fill_if_auto(x);
    return 0;
}

// The count is zeroed before any return, so an empty list or a failed allocation reports no atoms.
t_qor_err types_get(t_chooser *x, object *, long *ac, atom **av) {
    const long n = x->types ? static_cast<long>(x->types->count) : 0;
    char alloc = 0;
    *ac = 0;
    if (n == 0) return 0;
    if (atom_alloc_array(n, ac, av, &alloc) != 0) return -1;
    filetypelist_gettypes(x->types, n, *av);
    *ac = n;
    return 0;
}

// The new types replace the old ones, hence the count is reset before adding. Atoms other than
// symbols are dropped, and if none are left the list stays empty, which has_types reads as no
// restriction.
t_qor_err types_set(t_chooser *x, object *, long ac, atom *av) {
    if (!x->types) return 0;
    x->types->count = 0;
    std::vector<atom> syms;
    for (long i = 0; i < ac; ++i)
        if (av[i].type == ATOM_SYM) syms.push_back(av[i]);
    if (!syms.empty()) filetypelist_addtypes(x->types, static_cast<long>(syms.size()), syms.data(), 1);
    fill_if_auto(x);
    return 0;
}

// A negative depth is ignored, not clamped. An unchanged one returns early, which spares a
// repeated walk through the folders.
t_qor_err depth_set(t_chooser *x, object *, long ac, atom *av) {
    if (ac < 1 || atom_getlong(av) < 0) return 0;
    const t_atom_long v = atom_getlong(av);
    if (v == x->depth) return 0;
    x->depth = v;
    fill_if_auto(x);
    return 0;
}

// One setter for several on/off fields: Offset is the field's place in t_chooser, so each
// instantiation writes its own. The field must be a char. Any nonzero number is stored as 1, so 5
// after 1 counts as no change.
template <size_t Offset>
t_qor_err flag_set(t_chooser *x, object *, long ac, atom *av) {
    char &flag = *reinterpret_cast<char *>(reinterpret_cast<char *>(x) + Offset);
    const char v = ac > 0 && atom_getlong(av) != 0;
    if (v == flag) return 0;
    flag = v;
    fill_if_auto(x);
    return 0;
}

// Anything but a symbol clears the filter, so the number 12 does not filter by its digits.
t_qor_err filtertext_set(t_chooser *x, object *, long ac, atom *av) {
    symbol *v = ac > 0 && av[0].type == ATOM_SYM ? av[0].value.w_sym : S("");
    if (v == x->filtertext) return 0;
    x->filtertext = v;
    fill_if_auto(x);
    return 0;
}

// --- Preview ----------------------------------------------------------------------

void stop_poll(t_chooser *x) {
    // The clock goes first, because its tick sets the qelem; in the other order a tick in between
    // could queue it again.
    if (x->pollclock) clock_unset(x->pollclock);
    if (x->pollqelem) qelem_unset(x->pollqelem);
}

void forget_player(t_chooser *x) {
    if (x->player) object_detach_byptr(x, x->player);
    x->player = nullptr;
    x->position = 0;
    x->playstate = 0;
}

// Takes state and position from the player and redraws the column even when both are unchanged.
// Called from the qelem and on the player's "update" notice.
void ask_state(t_chooser *x) {
    if (!x->player) return;
    t_atom_long state = 0;
    double position = 0;
    object_method(x->player, S("getplaystate"), &state, &position);
    const char s = state != 0;
    // The clock is touched only when the state changes. Setting it on every call would keep
    // pushing the next tick back, and poll_tick already renews it.
    if (s != x->playstate) {
        x->playstate = s;
        if (!s) {
            if (x->playerkind == 1 && x->pollclock) clock_unset(x->pollclock);
            if (x->pollqelem) qelem_unset(x->pollqelem);
        } else if (x->playerkind == 1 && x->pollclock) {
            clock_fdelay(x->pollclock, kPollPlayingMs);
        }
    }
    if (position != x->position) x->position = position;
    x->dv.redrawcolumn(column_name());
}

// The state is asked first, so the bang depends on what the player reports now and not on an older
// playstate. Only a player whose "automatic" is 0 gets it.
void poll_qelem(t_chooser *x) {
    ask_state(x);
    if (x->player && x->playstate && object_attr_getlong(x->player, S("automatic")) == 0)
        object_method(x->player, S("bang"));
}

// Leaves the player and the redraw to the qelem and sets its own clock again, so it keeps running
// until the clock is unset.
void poll_tick(t_chooser *x) {
    if (x->pollqelem) qelem_set(x->pollqelem);
    if (x->pollclock) clock_fdelay(x->pollclock, x->playstate ? kPollPlayingMs : kPollIdleMs);
}

// Starts or stops row i, counted from 0. Both directions end in "toggleplay", so a stop must only
// be asked for while the player runs; the callers check playstate for that.
void preview_row(t_chooser *x, long i, bool on) {
    if (!x->player) return;
    if (on) x->playing = i;
    x->playstate = on;
    std::string text;
    short path = 0;
    // The "play" message can name any number. With no item there, nothing is sent to the player
    // and playing goes back to -1.
    if (!item_at(x, i, &text, &path)) {
        x->playing = -1;
        x->playstate = 0;
        return;
    }
    std::string file = text;
    if (!empty(x->prefix)) {
        char name[QOR_PATH_CHARS];
        std::snprintf(name, sizeof name, "%s", text.c_str());
        short found = 0;
        t_fourcc type = 0;
        // The prefix is added only when the name cannot be located by itself: with the prefix
        // "/a/", "b.wav" then becomes "/a/b.wav".
        if (locatefile_extended(name, &found, &type, nullptr, 0) != 0) file = std::string(x->prefix->name) + text;
    }
    if (on) {
        x->position = 0;
        atom a;
        atom_setsym(&a, S(file.c_str()));
        typedmess(x->player, x->openmsg, 1, &a);
        // Looping is switched off between the open and the start, so that it already applies when
        // playback begins.
        atom zero;
        atom_setlong(&zero, 0);
        typedmess(x->player, S("loop"), 1, &zero);
    }
    typedmess(x->player, S("toggleplay"), 0, nullptr);
    x->dv.redrawcolumn(column_name());
}

void chooser_play(t_chooser *x, t_atom_long n) { preview_row(x, static_cast<long>(n), true); }
// "toggleplay" would start a player that stands still, so nothing is sent unless a row is playing.
void chooser_stop(t_chooser *x) {
    if (x->playstate && x->playing >= 0) preview_row(x, static_cast<long>(x->playing), false);
}
// Stored as it comes; preview_paint limits it to 0 to 1 when drawing.
void chooser_progress(t_chooser *x, double f) {
    x->position = f;
    x->dv.redrawcolumn(column_name());
}

// An unknown class gives 3 as well, so the result does not show that an object is a player;
// is_player_class does.
char kind_of(symbol *cls) {
    if (cls == S("brz.movie") || cls == S("brz.movie~")) return 1;
    if (cls == S("movie") || cls == S("imovie")) return 2;
    return 3;
}

bool is_player_class(symbol *cls) {
    return cls == S("sfplay~") || cls == S("movie") || cls == S("imovie") || cls == S("brz.movie") ||
           cls == S("brz.movie~");
}

// Linking the current player again returns early, so it is not attached twice. The player must be
// registered before it can be attached, hence the unique name for one that has none. Attaching
// brings its notices to preview_notify.
void chooser_link(t_chooser *x, object *p) {
    if (!p || p == x->player) return;
    x->player = p;
    x->playerkind = kind_of(object_classname(p));
    // An sfplay~ is kind 3 and is sent "open"; the movie classes are sent "read". preview_row uses
    // whichever is stored here.
    x->openmsg = x->playerkind == 3 ? S("open") : S("read");
    symbol *ns = nullptr, *name = nullptr;
    if (object_findregisteredbyptr(&ns, &name, p) != 0) object_register_unique(S("box"), S("chooserplayer"), p);
    object_attach_byptr(x, p);
}

// Only lines from this box's outlet with index 4 matter. Kind 1 offers the chooser to a player
// class, kind 0 drops the player when the line led to the current one, and other kinds do nothing.
long chooser_patchlineupdate(t_chooser *x, object *, t_atom_long kind, object *src, t_atom_long outletnum, object *dst,
                             t_atom_long) {
    if (src != &x->box.b_ob || outletnum != 4 || !dst) return 0;
    if (kind == 1 && is_player_class(object_classname(dst))) {
        // The message carries no arguments, so the chooser is passed through the symbol's binding,
        // which must be set before the call. It stays set afterwards; files_free clears it if it
        // still names this chooser.
        S("__controller__")->binding = x;
        object_method(dst, S("__controller__"));
        if (kind_of(object_classname(dst)) == 1 && x->pollqelem) qelem_set(x->pollqelem);
    } else if (kind == 0 && dst == x->player) {
        stop_poll(x);
        forget_player(x);
    }
    return 0;
}

}  // namespace

// Quotes and backslashes get a backslash before them, and a body longer than the name shows that
// this happened. So drums stays drums, my set becomes "my set" and a"b becomes "a\"b". Null is
// treated as an empty name.
std::string query_term(const char *name) {
    std::string body;
    bool blank = false;
    for (const char *p = name ? name : ""; *p; ++p) {
        if (*p == '"' || *p == '\\') body += '\\';
        if (*p == ' ' || *p == '\t') blank = true;
        body += *p;
    }
    // A name with a quote is quoted as well, so that its escapes stay inside one term.
    if (blank || body.size() != std::strlen(name ? name : "")) return "\"" + body + "\"";
    return body;
}

// The collection wins when both are set. The name my set with factory on gives collection:"my set"
// factory:true.
std::string database_query(symbol *collection, symbol *filekind, bool factory) {
    std::string q = !empty(collection) ? "collection:" + query_term(collection->name)
                                       : "kind:" + query_term(filekind ? filekind->name : "");
    if (factory) q += " factory:true";
    if (q.size() > kMostQuery) q.resize(kMostQuery);
    return q;
}

// The list is emptied before the source is examined, so having no source leaves it empty, and then
// no count is reported. A source that yields nothing reports 0. A parameter called report would
// hide the function called at the end.
void populate(t_chooser *x, bool doreport) {
    clear_items(x);
    long count = 0;
    if (empty(x->collection) && empty(x->filekind)) {
        if (!x->prefixpath) {
            refresh(x);
            return;
        }
        scan_chain chain;
        count = scan_folder(x, x->prefix->name, 0, x->prefixpath, chain);
    } else {
        count = fill_from_database(x);
    }
    refresh(x);
    if (doreport) report(x, count);
}

// For "b.wav" in folder /a, mode 0 gives the full path "/a/b.wav", mode 1 gives the folder's path
// with "b.wav" in *argument, and mode 2 gives "b.wav". Several items, a missing argument pointer
// or a failed path lookup fall back to the plain text. *argument is null unless mode 1 succeeded,
// so the caller can test it.
symbol *prefixed(t_chooser *x, const std::string &text, short itempath, bool multiple, symbol **argument) {
    if (argument) *argument = nullptr;
    if (!x->prefixpath) return S(text.c_str());
    const short folder = itempath ? itempath : x->prefixpath;
    if (x->prefixmode == 0) {
        char abs[QOR_PATH_CHARS];
        if (path_toabsolutesystempath(folder, text.c_str(), abs) == 0) return S(abs);
        return S(text.c_str());
    }
    if (x->prefixmode == 1 && !multiple && argument) {
        char abs[QOR_PATH_CHARS];
        if (path_toabsolutesystempath(folder, nullptr, abs) == 0) {
            *argument = S(text.c_str());
            return S(abs);
        }
    }
    return S(text.c_str());
}

void preview_click(t_chooser *x, long row, double px, double py) {
    if (!x->preview || !x->player) return;
    const double h = x->rowheight > 0 ? x->rowheight : 16;
    // The square that takes the click: with a row height of 20 and a margin of 5 it runs from 9 to
    // 21 across and from 4 to 16 down.
    const double left = static_cast<double>(x->effmargin) + 0.2 * h, top = 0.2 * h, side = h - 0.4 * h;
    if (px < left || px > left + side || py < top || py > top + side) return;
    const long i = row - 1;
    // Rows count from 1 here, items and playing from 0. A nonzero position means the file is
    // already open, so toggling pauses or resumes it; going through preview_row would open it
    // again from the start.
    if (x->playing == i && x->position != 0) {
        typedmess(x->player, S("toggleplay"), 0, nullptr);
        x->dv.redrawcolumn(column_name());
        return;
    }
    // Stopping the other row sets playstate to 0, so the next line starts row i. If row i itself
    // is playing at position 0, that same line stops it.
    if (x->playing >= 0 && x->playing != i && x->playstate) preview_row(x, static_cast<long>(x->playing), false);
    preview_row(x, i, !x->playstate);
}

void preview_paint(t_chooser *x, t_jgraphics *g, long row, double h) {
    const double x0 = static_cast<double>(x->effmargin);
    const double alpha = x->player ? 1.0 : 0.5;
    const double *c = x->textcolor;
    // For a height of 20, e is 7 and the symbol is a square of 6 in the middle of the ring, whose
    // radius is 8.
    const double e = 0.35 * h, left = x0 + e, top = e, side = h - 2 * e;
    const bool playing = x->playstate && x->playing == row - 1;
    jgraphics_set_source_rgba(g, c[0], c[1], c[2], c[3] * alpha);
    if (playing) {
        jgraphics_rectangle(g, left, top, 0.4 * side, side);
        jgraphics_rectangle(g, left + 0.6 * side, top, 0.4 * side, side);
    } else {
        jgraphics_move_to(g, left + 0.1 * side, top);
        jgraphics_line_to(g, left + side, top + side / 2);
        jgraphics_line_to(g, left + 0.1 * side, top + side);
        jgraphics_close_path(g);
    }
    jgraphics_fill(g);
    // The ring, drawn as a polygon of short segments.
    const double cx = x0 + h / 2, cy = h / 2, radius = (h - 0.2 * h) / 2;
    auto ring = [&](double to, double a) {
        jgraphics_set_source_rgba(g, c[0], c[1], c[2], c[3] * a);
        jgraphics_set_line_width(g, 0.12 * h);
        // A full turn takes 48 segments and a quarter 12; the lower limit of 2 keeps a very short
        // arc drawable.
        const int steps = std::max(2, static_cast<int>(48 * to / (2 * std::numbers::pi)));
        jgraphics_move_to(g, cx + radius, cy);
        for (int k = 1; k <= steps; ++k) {
            const double t = to * k / steps;
            jgraphics_line_to(g, cx + radius * std::cos(t), cy + radius * std::sin(t));
        }
        jgraphics_stroke(g);
    };
    // While the row plays, a full ring at half strength lies under an arc for the position,
    // clockwise from the right. At position 0 there is no arc.
    if (playing && x->player) {
        ring(2 * std::numbers::pi, 0.5 * alpha);
        const double p = std::clamp(x->position, 0.0, 1.0);
        if (p > 0) ring(2 * std::numbers::pi * p, alpha);
    } else {
        ring(2 * std::numbers::pi, alpha);
    }
}

// Senders are compared by pointer with the current player, so a notice from any other object is
// declined and left to the caller.
bool preview_notify(t_chooser *x, symbol *msg, void *sender) {
    if (!sender || sender != x->player) return false;
    if (msg == S("update")) {
        ask_state(x);
    } else if (msg == S("free")) {
        // The player is going away, so the pointer is dropped without the detach that
        // forget_player would make.
        if (x->pollqelem) qelem_unset(x->pollqelem);
        x->player = nullptr;
        x->position = 0;
        x->playstate = 0;
    }
    return true;
}

void files_init(t_chooser *x) {
    x->prefix = S("");
    x->collection = S("");
    x->filekind = S("");
    x->filtertext = S("");
    x->prefixpath = 0;
    // Cleared memory means a count of 0, thus no type restriction. The pointer can be null after a
    // failed allocation, which the functions using the list test for.
    x->types = static_cast<t_filetypelist *>(static_cast<void *>(sysmem_newptrclear(sizeof(t_filetypelist))));
    x->player = nullptr;
    x->openmsg = S("open");
    // -1 stands for no row, since 0 is the first item.
    x->playing = -1;
    x->pollclock = clock_new(x, as_method(poll_tick));
    x->pollqelem = qelem_new(x, as_method(poll_qelem));
}

void files_free(t_chooser *x) {
    // The clock is stopped before the qelem is freed, because its tick sets the qelem. The fields
    // are nulled as they are released.
    if (x->pollclock) {
        clock_unset(x->pollclock);
        object_free(x->pollclock);
    }
    x->pollclock = nullptr;
    if (x->pollqelem) qelem_free(x->pollqelem);
    x->pollqelem = nullptr;
    // A binding left behind would point to a freed chooser. One that another chooser has set since
    // is left alone.
    if (S("__controller__")->binding == x) S("__controller__")->binding = nullptr;
    if (x->player) object_detach_byptr(x, x->player);
    x->player = nullptr;
    if (x->types) sysmem_freeptr(x->types);
    x->types = nullptr;
}

void files_initclass(qorclass *c) {
    class_addmethod(c, as_method(chooser_patchlineupdate), "patchlineupdate", ARG_DIRECT, 0);
    class_addmethod(c, as_method(chooser_link), "link", ARG_DIRECT, 0);
    class_addmethod(c, as_method(chooser_play), "play", ARG_LONG, 0);
    class_addmethod(c, as_method(chooser_stop), "stop", 0);
    class_addmethod(c, as_method(chooser_progress), "progress", ARG_FLOAT, 0);
}

// Builds the attributes in a table and adds them in its order. A null style or default leaves that
// property out. "types" has no field offset, because its value lives in the type list and is read
// through types_get.
void files_attributes(qorclass *c) {
    struct spec {
        object *attr;
        const char *label, *style, *def;
    };
    const spec specs[] = {
        {attr_offset_new("autopopulate", S("char"), 0, nullptr, as_method(autopopulate_set),
                         offsetof(t_chooser, autopopulate)),
         " Auto-Populate", "onoff", "0"},
        {attr_offset_new("prefix_mode", S("long"), 0, nullptr, as_method(prefixmode_set), offsetof(t_chooser, prefixmode)),
         "Prefix Mode", "enumindex", "0"},
        {attr_offset_new("prefix", S("symbol"), 0, nullptr, as_method(prefix_set), offsetof(t_chooser, prefix)),
         "Prefix or Folder", "filefolder", nullptr},
        {attr_offset_new("collection", S("symbol"), 0, nullptr, as_method(collection_set),
                         offsetof(t_chooser, collection)),
         "Collection Name", "enum", nullptr},
        {attribute_new("types", S("atom"), 0, as_method(types_get), as_method(types_set)), "File Types", "text_large",
         nullptr},
        {attr_offset_new("filekind", S("symbol"), 0, nullptr, as_method(filekind_set), offsetof(t_chooser, filekind)),
         "File Kind", "enum", nullptr},
        {attr_offset_new("depth", S("long"), 0, nullptr, as_method(depth_set), offsetof(t_chooser, depth)),
         "Folder Depth", nullptr, "0"},
        {attr_offset_new("showdotfiles", S("char"), 0, nullptr,
                         as_method(flag_set<offsetof(t_chooser, showdotfiles)>), offsetof(t_chooser, showdotfiles)),
         "Show Dot Files", "onoff", "0"},
        {attr_offset_new("factorycontent", S("char"), 0, nullptr,
                         as_method(flag_set<offsetof(t_chooser, factorycontent)>), offsetof(t_chooser, factorycontent)),
         "Include Factory Content", "onoff", "0"},
        {attr_offset_new("filtertext", S("symbol"), 0, nullptr, as_method(filtertext_set),
                         offsetof(t_chooser, filtertext)),
         "Filter Text", "text_onesymbol", nullptr},
    };
    for (const spec &s : specs) {
        class_addattr(c, s.attr);
        symbol *name = static_cast<symbol *>(object_method(s.attr, S("getname")));
        const char *n = name ? name->name : "";
        class_attr_addattr_format(c, n, "label", S("symbol"), 0, "s", S(s.label));
        class_attr_addattr_format(c, n, "category", S("symbol"), 0, "s", S("Files"));
        if (s.style) class_attr_addattr_parse(c, n, "style", S("symbol"), 0, s.style);
        if (s.def) class_attr_addattr_parse(c, n, "default", S("atom"), 0, s.def);
        class_attr_addattr_parse(c, n, "save", S("long"), 0, "1");
    }
    // The names stand for the indexes 0, 1 and 2, so their order must match the modes in prefixed
    // and the clamp in prefixmode_set.
    class_attr_addattr_parse(c, "prefix_mode", "enumvals", S("atom"), 0, "Concatenate Prepend Ignore");
}

}  // namespace qor::objects::chooser

// Defining, storing and saving styles: defining a style from objects,
// copying and merging values, the style tables' entries, unique names, the
// style library folder, style dictionaries and comparing styles.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/paths/standard_folders.h"
#include "graphics/styles_internal.h"
#include "kernel/model/attribute_epoch.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_styles.h"

using namespace qor::graphics;
using qor::kernel::is_object;

namespace {

// Builds style objects, moves their values between styles, and turns them into dictionaries and
// back. A style's values are held attribute first, then by group (a class name when taken from
// objects), and the saved form turns this round to group first. style_define and style_copy fill a
// fresh style through add_values. style_store files it under its name, either in a patcher's table
// or, without a patcher, in the library table. The serial below is shared by the generated names
// of every prefix; it only grows, and only when a candidate turns out to be taken.
long g_unique_serial = 1;

// Plain byte order, so upper case sorts before lower case and the order does not depend on the
// locale.
bool by_name(symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; }

// Copies the keys and frees the dictionary's own array before returning, so callers may change the
// dictionary while they loop. A null dictionary gives an empty list.
std::vector<symbol *> dictionary_keys(t_dictionary *d) {
    std::vector<symbol *> out;
    long n = 0;
    symbol **keys = nullptr;
    if (d) dictionary_getkeys(d, &n, &keys);
    out.assign(keys, keys + n);
    if (keys) dictionary_freekeys(d, n, keys);
    return out;
}

// Use this rather than dictionary_keys where the order shows, as in saved output, or where two
// lists are compared position by position.
std::vector<symbol *> sorted_keys(t_dictionary *d) {
    std::vector<symbol *> out = dictionary_keys(d);
    std::sort(out.begin(), out.end(), by_name);
    return out;
}

// Gives null for a null dictionary, a missing key or an entry that is not a dictionary, which lets
// callers use it as a type test. The result still belongs to its parent, so callers clone it
// before attaching it elsewhere.
t_dictionary *sub_dictionary(t_dictionary *d, symbol *key) {
    object *o = nullptr;
    if (!d || dictionary_getdictionary(d, key, &o) != 0 || !o) return nullptr;
    return reinterpret_cast<t_dictionary *>(o);
}

// A copy of a fill dictionary with its entries sorted by key.
t_dictionary *sorted_copy(t_dictionary *fill) {
    t_dictionary *out = dictionary_new();
    for (symbol *k : sorted_keys(fill)) {
        long ac = 0;
        atom *av = nullptr;
        // The test for a nested dictionary comes first and atoms are the fallback. A nested
        // dictionary is cloned as it stands; only the outer level is put in order.
        if (t_dictionary *inner = sub_dictionary(fill, k))
            dictionary_appenddictionary(out, k, obj(dictionary_clone(inner)));
        else if (dictionary_getatoms(fill, k, &ac, &av) == 0)
            dictionary_appendatoms(out, k, ac, av);
    }
    return out;
}

// Adds to dst every group of src's attributes that dst lacks (all of them
// when only_missing is false), and sets dst's bit 0 for each.
void add_values(style_record *src, style_record *dst, bool only_missing) {
    qor::kernel::attribute_values_changed();
    for (symbol *attr : dictionary_keys(src->values)) {
        t_dictionary *group = sub_dictionary(src->values, attr);
        if (!group) continue;
        // With only_missing the value already in dst wins. style_copy relies on this to let nearer
        // styles override their ancestors.
        if (only_missing && dictionary_hasentry(dst->values, attr)) continue;
        // The group is cloned so that a later edit of one style cannot reach into the other.
        dictionary_appenddictionary(dst->values, attr, obj(dictionary_clone(group)));
        inheritab_setflag(&dst->ob, attr, 1, 1, 0);
    }
}

// Redraws a box when its style chain reaches name; the walk stops at a
// missing style, at "" and at a style already passed.
void redraw_when_chain_has(object *box, symbol *name) {
    object *o = jbox_get_object(box);
    symbol *at = chosen_style(o);
    chain_guard guard;
    while (at && at != ssyms().empty) {
        object *st = style_lookup(o, at);
        if (!st || !guard.take(st)) return;
        if (at == name) {
            jbox_redraw(reinterpret_cast<t_jbox *>(box));
            return;
        }
        // Climbs one step towards the root. With a box styled "a" whose parent is "b", the first
        // turn tests "a" and the second tests "b", so a change to "b" redraws the box too.
        at = style_getparentname(st);
    }
}

// Accepts either a patcher or something inside one. When the patcher itself uses the style all its
// boxes are redrawn without looking at their chains; otherwise each box's chain decides.
void redraw_for_style(object *x, symbol *name) {
    object *p = object_classname(x) == ssyms().jpatcher ? x : container_of(x);
    if (!p) return;
    const bool all = chosen_style(p) == name;
    for (object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
        if (all)
            jbox_redraw(reinterpret_cast<t_jbox *>(b));
        else
            redraw_when_chain_has(b, name);
    }
}

// The library folder, with the clean-up of the old shared "styles" folder.
t_path ensure_subfolder(t_path parent, const char *name) {
    // Zero stands for "no folder" throughout these helpers, so a failed parent can be passed
    // straight in and the failure carries through to the caller.
    if (!parent) return 0;
    t_path out = 0;
    if (path_createfolder(parent, name, &out) != 0) return 0;
    return out;
}

t_path prefs_styles() {
    t_path settings = 0;
    if (preferences_path(nullptr, 1, &settings) != 0 || !settings) return 0;
    return ensure_subfolder(settings, "styles");
}

// Returns an empty string both for path 0 and for a failed conversion; style_fixup tests for that
// before it builds any path from the result.
std::string native(t_path path) {
    char out[4096] = {};
    if (!path || path_toabsolutesystempath(path, "", out) != 0) return {};
    return out;
}

// Moves the files of <shared folder>/Packages/Qor/styles into the library
// folder. A file already present there is kept and the old one left where it
// is; the old folders go only when emptied.
void style_fixup(t_path library) {
    const std::string to = native(library);
    const std::string shared = native(path_systemqorfolder());
    // An empty library path has to stop here: joined with a file name it would give a relative
    // path, and files would move into the current directory.
    if (to.empty() || shared.empty()) return;
    namespace fs = std::filesystem;
    // The filesystem calls that take this report their failure in it instead of throwing. It is
    // not examined, so a file that cannot be moved is simply left and the loop goes on.
    std::error_code ec;
    const fs::path qor = fs::path(shared) / "Packages" / "Qor";
    const fs::path old = qor / "styles";
    if (!fs::is_directory(old, ec)) return;
    for (const auto &entry : fs::directory_iterator(old, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const fs::path target = fs::path(to) / entry.path().filename();
        // Needed because a rename can replace an existing target without notice.
        if (fs::exists(target, ec)) continue;  // never overwrite
        fs::rename(entry.path(), target, ec);
    }
    // Files that were kept back above make this false, and the old folder then stays.
    if (fs::is_empty(old, ec)) fs::remove(old, ec);
    // The enclosing folder is judged separately, by the path library's own test of emptiness
    // rather than by fs::is_empty, and removed with whatever that test disregards.
    t_path qorpath = 0;
    char file[4096] = {};
    if (path_frompathname(qor.string().c_str(), &qorpath, file) == 0 && qorpath &&
        path_folder_is_essentially_empty(qorpath))
        fs::remove_all(qor, ec);
}

// The value of a style for one group, read as up to four atoms.
long four_atoms(object *style, symbol *attr, symbol *group, atom *out) {
    // Goes in as the capacity and comes back as the number of atoms, so out must have room for
    // four. A failed read gives -1, which keeps it apart from an empty value.
    long ac = 4;
    atom *av = out;
    if (style_getvalueof(style, attr, attr, group, &ac, &av, nullptr) != 0) return -1;
    return ac;
}

}  // namespace

extern "C" {

// Collects the values of the given objects into a new style, stores it under name and makes the
// objects use it. If the first object already uses that name this is a redefinition: the old
// style's values are the starting point and its parent is kept. The first object also decides
// which table receives the style. Returns null when the count, the array, the first object or the
// name is unusable.
object *style_define(long count, object **objects, symbol *name) {
    qor::kernel::attribute_values_changed();
    const style_symbols &s = ssyms();
    if (count < 1 || !objects || !is_object(objects[0]) || !name) return nullptr;
    object *made = style_new(name);
    style_record *st = as_style(made);
    if (!st) return nullptr;
    symbol *previous = chosen_style(objects[0]);
    const bool redefining = previous == name;
    object *existing = redefining ? style_lookup(objects[0], name) : nullptr;
    // The old values go in first so that those read from the objects below are laid over them.
    if (style_record *e = as_style(existing)) add_values(e, st, false);
    st->multi = count >= 2 ? 1 : 0;
    style_record *global = global_record();
    qorclass *last = nullptr;
    std::vector<symbol *> names;
    for (long i = 0; i < count; ++i) {
        object *o = objects[i];
        if (!is_object(o)) continue;
        // The attribute names depend on the class alone, so a run of objects of one class reuses
        // the list.
        if (object_class(o) != last) {
            last = object_class(o);
            names = style_attribute_names(last);
        }
        symbol *cls = object_classname(o);
        for (symbol *a : names) {
            symbol *mapped = object_attr_stylemapname(o, a);
            // An attribute may be stored under another name in styles. From here k is the name on
            // the style's side and a the name on the object's side; mixing them up would mark or
            // read the wrong entry.
            symbol *k = mapped && mapped != s.empty ? mapped : a;
            // Only attributes for which the global style has an entry can be part of a style;
            // without a global style nothing is collected.
            if (!global || !dictionary_hasentry(global->values, k)) continue;
            // A value the object does not inherit is its own and is copied into the new style
            // under the object's class. An inherited one is taken from the old style, and only in
            // a redefinition.
            if (!object_attr_getinherited(o, a)) {
                long ac = 0;
                atom *av = nullptr;
                object_attr_getvalueof(o, a, &ac, &av);
                if (ac > 0) {
                    style_setvalueof(made, k, cls, ac, av);
                    inheritab_setflag(made, k, 1, 1, 0);
                }
                if (av) sysmem_freeptr(av);
                // Bit 0 is lowered on the object, the reverse of what is done on the style,
                // because the value is now held by the style.
                inheritab_setflag(o, a, 1, 0, 0);
            } else if (existing) {
                style_mergevalue(existing, made, k, cls);
                inheritab_setflag(o, a, 1, 0, 0);
            }
        }
    }
    // A redefined style must not take the object's current style as parent, since that is the
    // style itself. For a new name it does: defining "cool" on an object that uses "warm" gives
    // "cool" the parent "warm".
    if (redefining)
        st->parent = existing ? style_getparentname(existing) : s.empty;
    else
        st->parent = previous && previous != s.empty ? previous : s.empty;
    object *owner = style_context(objects[0]);
    st->owner = owner;
    // Stored before the objects are given the name, so that the name already leads to the new
    // style when they update their inherited values.
    style_store(owner, name, made);
    for (long i = 0; i < count; ++i) {
        object *o = objects[i];
        if (!is_object(o)) continue;
        object_obex_storesym(o, s.style, name);
        object_updateinherited_forstyle(o);
        inheritab_setflag(o, s.style, 1, 1, 0);
        // In a redefinition other boxes of the patcher may already depend on the name, directly or
        // through a parent, and they have to be redrawn as well.
        if (redefining) redraw_for_style(o, name);
    }
    object *lastobject = objects[count - 1];
    object *p = object_classname(lastobject) == s.jpatcher ? lastobject : container_of(lastobject);
    if (p) jpatcher_set_dirty(p, 1);
    return made;
}

// Copies one attribute's value for one class from source to destination. Returns 0 when a value
// was copied, and 1 when source does not have bit 0 set for the attribute or yields no atoms.
long style_mergevalue(object *source, object *destination, symbol *attrname, symbol *classname) {
    if (!(inheritab_getflags(source, attrname) & 1)) return 1;
    long ac = 0;
    atom *av = nullptr;
    long r = 1;
    if (style_getvalueof(source, attrname, attrname, classname, &ac, &av, nullptr) == 0 && ac > 0) {
        style_setvalueof(destination, attrname, classname, ac, av);
        inheritab_setflag(destination, attrname, 1, 1, 0);
        r = 0;
    }
    if (av) sysmem_freeptr(av);
    return r;
}

// Replaces the values of destination with those of source and, given a context, with those
// inherited along source's parents, so the copy stands without them. The name and parent of
// destination are not touched; callers set the parent themselves if they want one.
void style_copy(object *context, object *source, object *destination) {
    qor::kernel::attribute_values_changed();
    style_record *src = as_style(source), *dst = as_style(destination);
    // The test for identical styles must come before the clear, which would otherwise wipe the
    // source as well.
    if (!src || !dst || src == dst) return;
    dictionary_clear(dst->values);
    add_values(src, dst, false);
    if (!context) return;
    const style_symbols &s = ssyms();
    chain_guard guard;
    // Both styles count as visited from the start, so a parent chain that leads back to either one
    // ends the walk.
    guard.take(src);
    guard.take(dst);
    symbol *parent = src->parent;
    while (parent && parent != s.empty) {
        object *p = parent == s.global ? style_getglobal() : style_lookup(context, parent);
        style_record *pr = as_style(p);
        if (!pr || !guard.take(pr)) return;
        // Parents are met nearest first and fill only the gaps. If the source lacks an attribute
        // that both its parent and grandparent hold, the parent's value is the one kept.
        add_values(pr, dst, true);
        parent = pr->parent;
    }
}

// Anything that is not a style is ignored, as is a null name. The context picks the table: a
// patcher's own, created if need be, or the library when there is no patcher.
void style_store(object *context, symbol *name, object *style) {
    qor::kernel::attribute_values_changed();
    if (!name || !is_style(style)) return;
    object *p = style_context(context);
    t_hashtab *table = p ? style_gethashtab(p, 1) : library_table();
    // In a patcher's table the key also encodes the patcher; in the library it is the bare name.
    // Lookup and removal must build the key the same way.
    symbol *key = p ? style_hash(p, name) : name;
    object *old = nullptr;
    if (hashtab_lookup(table, key, &old) == 0 && old == style) return;
    hashtab_store(table, key, style);
}

// Tells whether a style name can serve as a file name inside the library folder. Empty names, both
// kinds of slash, control characters and ".." anywhere are refused, so "a..b" fails just as "../b"
// does.
long style_name_isfilesafe(symbol *name) {
    if (!name || !name->name[0]) return 0;
    const char *t = name->name;
    if (std::strchr(t, '/') || std::strchr(t, '\\') || std::strstr(t, "..")) return 0;
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
    // negative and wrongly count as control characters.
    for (const char *c = t; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) return 0;
    return 1;
}

void style_remove(object *context, symbol *name, long deletefile) {
    qor::kernel::attribute_values_changed();
    if (!name) return;
    if (context) {
        // With a context only the patcher's table is touched; deletefile has no effect on this
        // path.
        object *p = style_context(context);
        t_hashtab *table = style_gethashtab(p, 0);
        hashtab_chuckkey(table, p ? style_hash(p, name) : name);
        return;
    }
    // The table entry goes first, so the style leaves the library even when its file is then
    // refused or cannot be deleted.
    hashtab_chuckkey(library_table(), name);
    if (!deletefile) return;
    if (!style_name_isfilesafe(name)) {
        object_error(nullptr, "style %s: not a name a file may have", name->name);
        return;
    }
    t_path folder = style_getlibrarypath();
    if (!folder) return;
    char file[1024];
    std::snprintf(file, sizeof file, "%s.qorstyle", name->name);
    if (short err = path_deletefile(file, folder)) error("error %d deleting style %s", static_cast<int>(err), name->name);
}

// Hands back a sorted array that the caller releases with sysmem_freeptr. Both outputs are reset
// at the start, so with no table, no names or no memory the caller sees 0 and null.
void style_getnames(object *x, long *count, symbol ***names) {
    if (!count || !names) return;
    *count = 0;
    *names = nullptr;
    object *p = style_context(x);
    t_hashtab *table = p ? style_gethashtab(p, 0) : library_table();
    if (!table) return;
    long n = 0;
    symbol **keys = nullptr;
    hashtab_getkeys(table, &n, &keys);
    std::vector<symbol *> out;
    for (long i = 0; i < n; ++i) {
        // Keys with this separator begin with the owning patcher's address as text. Such a key
        // counts only when that address is the patcher asked about, and a bare key only when there
        // is no patcher.
        const char *bar = std::strstr(keys[i]->name, "|||");
        if (bar) {
            void *owner = nullptr;
            if (!p || std::sscanf(keys[i]->name, "%p", &owner) != 1 || owner != p) continue;
        } else if (p) {
            continue;
        }
        object *st = nullptr;
        // The name is read from the style and not from the key, because a patcher's key carries
        // the owner in front.
        if (hashtab_lookup(table, keys[i], &st) == 0 && is_style(st)) out.push_back(style_getname(st));
    }
    if (keys) sysmem_freeptr(keys);
    std::sort(out.begin(), out.end(), by_name);
    if (out.empty()) return;
    *names = static_cast<symbol **>(static_cast<void *>(sysmem_newptr(static_cast<long>(out.size() * sizeof(symbol *)))));
    if (!*names) return;
    std::copy(out.begin(), out.end(), *names);
    *count = static_cast<long>(out.size());
}

// The key array goes to the caller as it is, sorted in place, and is the caller's to free. Factory
// keys are bare names, so no filtering by owner takes place.
void style_getfactorynames(long *count, symbol ***names) {
    if (!count || !names) return;
    *count = 0;
    *names = nullptr;
    t_hashtab *table = factory_table(false);
    if (!table) return;
    long n = 0;
    symbol **keys = nullptr;
    hashtab_getkeys(table, &n, &keys);
    std::sort(keys, keys + n, by_name);
    *count = n;
    *names = keys;
}

// The prefix is "multi", the object's class name or "style", followed by the serial padded to
// three digits, such as "style001". The name is not reserved: until a style is stored under it,
// another call with the same arguments gives it again.
symbol *style_makeuniquename(object *x, long multi) {
    const char *base = multi ? "multi" : (is_object(x) ? object_classname(x)->name : "style");
    char candidate[512];
    const auto make = [&] { std::snprintf(candidate, sizeof candidate, "%s%.3ld", base, g_unique_serial); };
    make();
    // Counts on while the candidate is one of the names, starting over.
    const auto pass = [&](long n, symbol **names) {
        for (long i = 0; i < n; ++i)
            if (!std::strcmp(names[i]->name, candidate)) {
                ++g_unique_serial;
                make();
                // The scan restarts because the next candidate may stand earlier in the list: by
                // byte order "style1000" comes before "style999".
                i = -1;
            }
        if (names) sysmem_freeptr(names);
    };
    long n = 0;
    symbol **names = nullptr;
    style_getnames(x, &n, &names);
    pass(n, names);
    style_getfactorynames(&n, &names);
    pass(n, names);
    return gensym(candidate);
}

t_path style_prefslibrarypath(void) { return prefs_styles(); }

t_path style_getlibrarypath(void) {
    const int flags = qor_target_flags_get();
    t_path out = 0;
    // Flag 0x08 overrides 0x04: flags of 0 or 0x0c choose the user folder, 0x04 alone the
    // preferences. The preferences also serve when the user folder cannot be had.
    if (!(flags & 0x04) || (flags & 0x08)) {
        out = ensure_subfolder(path_userqorfolder(), "Styles");
        if (!out) out = prefs_styles();
    } else {
        out = prefs_styles();
    }
    // Runs on each successful call, so merely asking for the path may move files on disk.
    if (out) style_fixup(out);
    return out;
}

// Writes the values group first, the reverse of how they are held: attribute a with a value for
// group g ends up as entry a inside dictionary g. Keys are visited in sorted order, so equal
// styles are written in the same order.
void style_appendtodictionary(object *style, t_dictionary *d) {
    style_record *st = as_style(style);
    if (!st || !d) return;
    const style_symbols &s = ssyms();
    std::vector<symbol *> attrs = sorted_keys(st->values);
    for (symbol *attr : attrs) {
        if (std::strstr(attr->name, "_dictionary") || attr == s.style) continue;
        t_dictionary *group = sub_dictionary(st->values, attr);
        if (!group) continue;
        for (symbol *g : sorted_keys(group)) {
            // A group cannot take the name of the style's own entries.
            if (g == s.parentstyle || g == s.name || g == s.multi) continue;
            // Several attributes can have a value for the same group, so an existing group
            // dictionary is reused and created only the first time.
            t_dictionary *out = sub_dictionary(d, g);
            if (!out) {
                out = dictionary_new();
                dictionary_appenddictionary(d, g, obj(out));
            }
            long ac = 0;
            atom *av = nullptr;
            if (t_dictionary *fill = sub_dictionary(group, g))
                dictionary_appenddictionary(out, attr, obj(sorted_copy(fill)));
            else if (dictionary_getatoms(group, g, &ac, &av) == 0)
                dictionary_appendatoms(out, attr, ac, av);
        }
    }
    // These entries are plain values beside the group dictionaries. style_fromdictionary tells the
    // two apart by type, not by position.
    dictionary_appendsym(d, s.parentstyle, st->parent ? st->parent : s.empty);
    dictionary_appendsym(d, s.name, st->name ? st->name : s.empty);
    dictionary_appendlong(d, s.multi, st->multi);
}

// The inverse of style_appendtodictionary. It leaves d to the caller and does not store the style
// anywhere. A missing name is replaced by a unique symbol, but an empty one is accepted, so
// callers that mind must test for it.
object *style_fromdictionary(t_dictionary *d) {
    qor::kernel::attribute_values_changed();
    if (!d) return nullptr;
    const style_symbols &s = ssyms();
    symbol *name = nullptr;
    if (dictionary_getsym(d, s.name, &name) != 0 || !name) name = symbol_unique();
    object *made = style_new(name);
    style_record *st = as_style(made);
    if (!st) return nullptr;
    t_atom_long multi = 0;
    dictionary_getdeflong(d, s.multi, &multi, 0);
    st->multi = multi ? 1 : 0;
    symbol *cls = nullptr;
    dictionary_getdefsym(d, s.classname, &cls, s.default_);
    st->classname = cls ? cls : s.default_;
    for (symbol *g : dictionary_keys(d)) {
        t_dictionary *group = sub_dictionary(d, g);
        if (!group) continue;
        for (symbol *attr : dictionary_keys(group)) {
            long ac = 0;
            atom *av = nullptr;
            // Found when an earlier group already supplied this attribute; the new group is then
            // added beside it instead of starting the attribute afresh.
            t_dictionary *target = sub_dictionary(st->values, attr);
            if (t_dictionary *fill = sub_dictionary(group, attr)) {
                if (!target) {
                    target = dictionary_new();
                    dictionary_appenddictionary(st->values, attr, obj(target));
                }
                // Cloned because d stays the caller's, who may free it as soon as this returns.
                dictionary_appenddictionary(target, g, obj(dictionary_clone(fill)));
            } else if (dictionary_getatoms(group, attr, &ac, &av) == 0 && ac > 0 && plain_atoms(ac, av)) {
                if (!target) {
                    target = dictionary_new();
                    dictionary_appenddictionary(st->values, attr, obj(target));
                }
                dictionary_appendatoms(target, g, ac, av);
            } else {
                // Skips the flag below, so an attribute is marked as set only once a value was
                // really stored for it.
                continue;
            }
            inheritab_setflag(made, attr, 1, 1, 0);
        }
    }
    symbol *parent = nullptr;
    dictionary_getdefsym(d, s.parentstyle, &parent, s.empty);
    st->parent = parent ? parent : s.empty;
    return made;
}

// Compares as 8-bit channels, so differences too small to show do not count: 0.5 and 0.501 both
// round to 128 and match, while 0.498 gives 127 and does not. A null colour equals nothing.
long style_color_equal(const atom *a, const atom *b) {
    if (!a || !b) return 0;
    for (int i = 0; i < 4; ++i) {
        const double x = std::round(atom_getfloat(a + i) * 255.0), y = std::round(atom_getfloat(b + i) * 255.0);
        if (x != y) return 0;
    }
    return 1;
}

// Compares the values and the multi flag; name and parent play no part, so a copy under another
// name can still be equal.
long style_equal(object *a, object *b) {
    style_record *x = as_style(a), *y = as_style(b);
    if (!x || !y) return 0;
    if (x->multi != y->multi) return 0;
    // Sorting removes the order of insertion, after which the lists can be compared directly,
    // symbol by symbol.
    std::vector<symbol *> ka = sorted_keys(x->values), kb = sorted_keys(y->values);
    if (ka != kb) return 0;
    for (symbol *attr : ka) {
        t_dictionary *ga = sub_dictionary(x->values, attr), *gb = sub_dictionary(y->values, attr);
        std::vector<symbol *> sa = sorted_keys(ga), sb = sorted_keys(gb);
        if (sa.size() != sb.size()) return 0;
        for (size_t i = 0; i < sa.size(); ++i) {
            atom va[4], vb[4];
            const long na = ga ? four_atoms(a, attr, sa[i], va) : -1;
            const long nb = gb ? four_atoms(b, attr, sb[i], vb) : -1;
            if (na != nb) return 0;
            // Four atoms are taken as a colour and compared with rounding, so tiny float
            // differences do not make two styles differ.
            if (na == 4) {
                if (!style_color_equal(va, vb)) return 0;
            } else if (na > 0 && !same_atoms(1, va, 1, vb)) {
                return 0;
            }
        }
    }
    return 1;
}

}  // extern "C"

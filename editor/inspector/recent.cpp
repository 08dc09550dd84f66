// What the inspector remembers: across runs, the attributes the user changed
// lately ("inspector_recent.qorpref": the box attributes under "jboxattr",
// then one list per class); while an object lives, how its inspector looked
// (search text, open sections per view, scroll position, header, column
// widths and sort), kept in the object's extension under "inspectorstate".
#include <algorithm>
#include <cstring>

#include "editor/dataview/dataview.h"
#include "editor/inspector/inspector.h"
#include "files/paths/file_ops.h"

namespace qor::editor::inspector {

namespace {


// Keeps two kinds of memory for the inspector. The first is shared by the whole program: one list
// for box attributes and one per class, filled by inspector_add_recent, turned into a dictionary
// for the file and read back on loading. The second belongs to one inspector: its open sections
// live in x->disclosure, keyed by view name and then by section name, and inspector_getstate packs
// them with the list's other settings into a dictionary that inspector_restorestate reads. The
// view must already be chosen when a state is restored, since sections are looked up under
// x->viewname.
const char kRecentFile[] = "inspector_recent.qorpref";

// A most-recent-first list of names with a capacity: a name added again
// moves to the front; the oldest falls out.
struct recent_list {
    size_t capacity;
    std::vector<symbol *> names;
    // Erasing before inserting keeps each symbol in the list once; symbols are compared by
    // pointer. With capacity 3 and C, B, A held, adding A gives A, C, B, and adding D after that
    // gives D, A, C.
    void add(symbol *s) {
        names.erase(std::remove(names.begin(), names.end(), s), names.end());
        names.insert(names.begin(), s);
        if (names.size() > capacity) names.resize(capacity);
    }
    bool has(symbol *s) const { return std::find(names.begin(), names.end(), s) != names.end(); }
};

// Allocated once and never freed, so the list does not depend on the order in which statics are
// destroyed at exit.
recent_list &box_list() {
    static auto *l = new recent_list{kRecentBoxCapacity, {}};
    return *l;
}

// The class lists, in the order the classes first got one.
std::vector<std::pair<symbol *, recent_list>> &class_lists() {
    static auto *v = new std::vector<std::pair<symbol *, recent_list>>;
    return *v;
}

// With make set, a class not met yet gets an empty list at the end. The result points into the
// vector, so a later append or clear can invalidate it: use it at once and do not keep it.
recent_list *class_list(symbol *cls, bool make) {
    for (auto &[c, l] : class_lists())
        if (c == cls) return &l;
    if (!make) return nullptr;
    class_lists().push_back({cls, recent_list{kRecentClassCapacity, {}}});
    return &class_lists().back().second;
}

// The symbols of an array entry, oldest (last) first; anything else in it
// is left out.
std::vector<symbol *> symbols_of(t_dictionary *d, symbol *key) {
    // Reading from the end lets the caller add the names one by one and get the stored order back:
    // an entry C B A gives A, B, C here, and adding those in turn puts C in front again.
    std::vector<symbol *> out;
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, key, &ac, &av) != 0 || !av) return out;
    for (long i = ac - 1; i >= 0; --i)
        if (atom_gettype(av + i) == ATOM_SYM && atom_getsym(av + i) && atom_getsym(av + i)->name[0])
            out.push_back(atom_getsym(av + i));
    return out;
}

// Writes the newest name first, the order that symbols_of turns round on reading.
void append_list(t_dictionary *d, symbol *key, const recent_list &l) {
    std::vector<atom> av(l.names.size());
    for (size_t i = 0; i < l.names.size(); ++i) atom_setsym(&av[i], l.names[i]);
    dictionary_appendatoms(d, key, static_cast<long>(av.size()), av.data());
}

long long_of(t_dictionary *d, symbol *key, long fallback) {
    t_atom_long v = fallback;
    if (dictionary_getlong(d, key, &v) != 0) return fallback;
    return static_cast<long>(v);
}

// A saved state describes one object, so it is defined only with a data view and exactly one
// inspectee. With none or several the answer is null and the state functions do nothing.
object *only_inspectee(t_jinspector *x) {
    return x->dv && x->inspectees && objectlist_count(x->inspectees) == 1 ? objectlist_getfirst(x->inspectees)
                                                                          : nullptr;
}

// Finds the section flags of the current view. Without make, a missing level gives null and
// nothing is created. With make, both levels are created and the new entry is placed inside
// x->disclosure, so callers must not free it.
t_dictionary *view_entry(t_jinspector *x, bool make) {
    if (!x->viewname) return nullptr;
    if (!x->disclosure) {
        if (!make) return nullptr;
        x->disclosure = dictionary_new();
    }
    t_dictionary *entry = nullptr;
    dictionary_getdictionary(x->disclosure, x->viewname, reinterpret_cast<object **>(&entry));
    if (!entry && make) {
        entry = dictionary_new();
        dictionary_appenddictionary(x->disclosure, x->viewname, as_object(entry));
    }
    return entry;
}

}  // namespace

// With boxattr set the name goes to the one shared box list, otherwise to the list of the object's
// class, which is made on first use. A name that fails the inspectable test is not remembered.
void inspector_add_recent(object *o, symbol *name, long boxattr) {
    if (!o || !name || !object_attr_inspectable(o, name, preferences_getchar("inspectreadonly"))) return;
    inspector_inputs_changed();
    if (boxattr)
        box_list().add(name);
    else
        class_list(object_classname(o), true)->add(name);
}

std::vector<symbol *> inspector_recent_box() { return box_list().names; }

std::vector<symbol *> inspector_recent_class(symbol *classname) {
    recent_list *l = class_list(classname, false);
    return l ? l->names : std::vector<symbol *>{};
}

// Looks up without making a list, so a mere question adds no class to the saved file. A null
// classname counts as not recent.
bool inspector_is_recent(symbol *name, long boxattr, symbol *classname) {
    if (boxattr) return box_list().has(name);
    recent_list *l = classname ? class_list(classname, false) : nullptr;
    return l && l->has(name);
}

void inspector_clear_recent() {
    inspector_inputs_changed();
    box_list().names.clear();
    class_lists().clear();
}

// Box names are added to those already held and move ahead of them, while a class list found in d
// replaces the held one whole.
void inspector_recent_fromdictionary(t_dictionary *d) {
    if (!d) return;
    inspector_inputs_changed();
    for (symbol *s : symbols_of(d, S("jboxattr"))) box_list().add(s);
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    for (long i = 0; i < n; ++i) {
        // The box entry sits on the same level as the classes, so without this test it would also
        // become a class list named jboxattr.
        if (keys[i] == S("jboxattr") || !keys[i]->name[0]) continue;
        // Filled oldest first, so when the entry holds more names than the capacity, the newest
        // ones stay.
        recent_list fresh{kRecentClassCapacity, {}};
        for (symbol *s : symbols_of(d, keys[i])) fresh.add(s);
        *class_list(keys[i], true) = fresh;
    }
    if (keys) dictionary_freekeys(d, n, keys);
}

// The caller owns the result and must free it. Newest names come first in each entry.
t_dictionary *inspector_recent_todictionary() {
    t_dictionary *d = dictionary_new();
    if (!box_list().names.empty()) append_list(d, S("jboxattr"), box_list());
    for (auto &[c, l] : class_lists()) append_list(d, c, l);
    return d;
}

void inspector_load_recent(t_path folder) {
    t_dictionary *d = nullptr;
    char name[sizeof kRecentFile];
    std::memcpy(name, kRecentFile, sizeof kRecentFile);
    // When the file cannot be read, the lists stay as they are.
    if (dictionary_read(name, folder, &d) != 0 || !d) return;
    inspector_recent_fromdictionary(d);
    object_free(d);
}

// Every quit saves; a file that already holds the lists is left alone, so a
// quit that changed none of them writes nothing (nor waits for the disk).
long inspector_save_recent(t_path folder) {
    t_dictionary *d = inspector_recent_todictionary();
    const long err = qor::files::dictionary_write_file(d, kRecentFile, folder, true);
    object_free(d);
    return err;
}

// Files the open flags under the current x->viewname, so it has to run before the inspector moves
// to another view.
void inspector_update_disclosure(t_jinspector *x) {
    if (!x->dv || !x->viewname) return;
    t_dictionary *entry = view_entry(x, true);
    if (!entry) return;
    for (t_atom_long i = 0; i < jdataview_numsections(x->dv); ++i) {
        t_jdv_section *s = jdataview_getnthsection(x->dv, i);
        symbol *name = jdataview_section_getname(x->dv, s);
        if (!s || !s->data || !name || !name->name[0]) continue;
        // The old flag is removed first so that the section ends up with one value, the current
        // one.
        dictionary_deleteentry(entry, name);
        dictionary_appendlong(entry, name, jdataview_section_isopen(x->dv, s) ? 1 : 0);
    }
}

// A section without a stored flag keeps the state it has, and a view that was never recorded
// changes nothing.
void inspector_restore_disclosure(t_jinspector *x) {
    t_dictionary *entry = x->dv ? view_entry(x, false) : nullptr;
    if (!entry) return;
    for (t_atom_long i = 0; i < jdataview_numsections(x->dv); ++i) {
        t_jdv_section *s = jdataview_getnthsection(x->dv, i);
        symbol *name = jdataview_section_getname(x->dv, s);
        t_atom_long open = 1;
        if (s && name && dictionary_getlong(entry, name, &open) == 0)
            jdataview_section_setopen(x->dv, s, open ? 1 : 0);
    }
}

// Null unless there is exactly one inspectee; otherwise the caller owns the dictionary.
t_dictionary *inspector_getstate(t_jinspector *x) {
    if (!only_inspectee(x)) return nullptr;
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, S("filtertext"), x->filtertext ? x->filtertext : S(""));
    inspector_update_disclosure(x);
    // A clone, so that the saved state and the live inspector each have a dictionary to free.
    if (x->disclosure) dictionary_appenddictionary(d, S("disclosurestate"), as_object(dictionary_clone(x->disclosure)));
    double mn = 0, mx = 0, start = 0, size = 0;
    // The call answers 0 when the data view has a view on screen to ask.
    const bool has = jdataview_getvertscrollvalues(x->dv, &mn, &mx, &start, &size) == 0;
    // The cast drops the fraction: a start of 120.75 is stored as 120.
    dictionary_appendlong(d, S("scrollposition"), has ? static_cast<t_atom_long>(start) : 0);
    dictionary_appendlong(d, S("headervisible"), jdataview_getcolumnheaderheight(x->dv) != 0 ? 1 : 0);
    if (jdataview_getnumcolumns(x->dv) > 0) {
        t_dictionary *widths = dictionary_new();
        for (t_atom_long i = 0; i < jdataview_getnumcolumns(x->dv); ++i) {
            t_jcolumn *c = jdataview_getnthcolumn(x->dv, i);
            t_dictionary *one = dictionary_new();
            dictionary_appendlong(one, S("visible"), jcolumn_getvisible(c) ? 1 : 0);
            dictionary_appendlong(one, S("width"), jcolumn_getwidth(c));
            dictionary_appenddictionary(widths, jcolumn_getname(c), as_object(one));
        }
        dictionary_appenddictionary(d, S("columnwidths"), as_object(widths));
    }
    // Without a sort column neither key is written, and a restore then leaves the sorting alone.
    if (t_jcolumn *sorted = jdataview_id2column(x->dv, jdataview_getsortcolumn(x->dv))) {
        dictionary_appendsym(d, S("sortcolumn"), jcolumn_getname(sorted));
        dictionary_appendlong(d, S("sortdirection"), jcolumn_getsortdirection(sorted));
    }
    return d;
}

// Parts missing from d are left as they are. The filter text is not applied here; restore_state
// does that before it calls this. Scrolling comes last, because columns, header and open sections
// change how much there is to scroll.
void inspector_restorestate(t_jinspector *x, t_dictionary *d) {
    if (!only_inspectee(x) || !d) return;
    t_dictionary *widths = nullptr;
    if (dictionary_getdictionary(d, S("columnwidths"), reinterpret_cast<object **>(&widths)) == 0 && widths) {
        long n = 0;
        symbol **keys = nullptr;
        dictionary_getkeys_ordered(widths, &n, &keys);
        for (long i = 0; i < n; ++i) {
            t_jcolumn *c = jdataview_getnamedcolumn(x->dv, keys[i]);
            t_dictionary *one = nullptr;
            if (!c || dictionary_getdictionary(widths, keys[i], reinterpret_cast<object **>(&one)) != 0 || !one)
                continue;
            // A missing width reads as 0 and keeps the column's present width.
            if (const long w = long_of(one, S("width"), 0); w > 0) jcolumn_setwidth(c, w);
            jcolumn_setvisible(c, long_of(one, S("visible"), 0));
        }
        if (keys) dictionary_freekeys(widths, n, keys);
    }
    symbol *sortcol = nullptr;
    t_atom_long dir = 0;
    if (dictionary_getsym(d, S("sortcolumn"), &sortcol) == 0 && dictionary_getlong(d, S("sortdirection"), &dir) == 0 &&
        sortcol)
        jdataview_sortcolumn(x->dv, sortcol, static_cast<long>(dir));
    t_atom_long header = 0;
    if (dictionary_getlong(d, S("headervisible"), &header) == 0) {
        // Only shown or hidden was stored, so a header of any other height comes back 24 high. The
        // preference is written as well, so restoring one object's state also changes the shared
        // setting.
        jdataview_setcolumnheaderheight(x->dv, header ? 24 : 0);
        preferences_setlong("inspector_showcolumnheader", header ? 1 : 0);
    }
    t_dictionary *disclosure = nullptr;
    if (dictionary_getdictionary(d, S("disclosurestate"), reinterpret_cast<object **>(&disclosure)) == 0 &&
        disclosure) {
        // The held dictionary is freed before the clone replaces it, so this inspector's earlier
        // flags for all views are dropped.
        if (x->disclosure) object_free(x->disclosure);
        x->disclosure = dictionary_clone(disclosure);
        inspector_restore_disclosure(x);
    }
    t_atom_long scroll = 0;
    if (dictionary_getlong(d, S("scrollposition"), &scroll) == 0) {
        double mn = 0, mx = 0, start = 0, size = 0;
        // The setter takes position and size together, so the present size is read first and
        // passed back unchanged.
        jdataview_getvertscrollvalues(x->dv, &mn, &mx, &start, &size);
        jdataview_setvertscrollvalues(x->dv, static_cast<double>(scroll), size);
    }
}

}  // namespace qor::editor::inspector

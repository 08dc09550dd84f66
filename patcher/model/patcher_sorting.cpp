// Sorting boxes and patch cords, and the canonical order of a saved patcher
// dictionary, so that two saves of the same patcher compare equal line by line.
//
// Every sort runs the kernel's list merge sort, whose comparator answers
// whether a may stay before b: true on equal keys keeps equal elements in
// their order, false reverses them. The orders below depend on that.
#include <algorithm>
#include <vector>

#include "formats/dictionary.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_patchersort.h"

namespace {

symbol *sym_patcher() {
    static symbol *s = gensym("patcher");
    return s;
}

// Sorts the objects held by count atoms with cmp; atoms holding no object
// end up at the end. False when the temporary list cannot be made.
bool sort_object_atoms(long count, atom *atoms, t_linklist_cmpfn cmp) {
    t_linklist *list = linklist_new();
    if (!list) return false;
    for (long i = 0; i < count; ++i)
        if (object *o = atom_getobj(atoms + i)) linklist_append(list, o);
    linklist_sort(list, cmp);
    std::vector<void *> sorted(static_cast<size_t>(count), nullptr);
    const long n = static_cast<long>(linklist_makearray(list, sorted.data(), count));
    for (long i = 0; i < count; ++i) atom_setobj(atoms + i, i < n ? sorted[static_cast<size_t>(i)] : nullptr);
    linklist_chuck(list);  // the list, not the objects
    return true;
}

const t_rect &patching(void *b) { return static_cast<t_jbox *>(b)->b_patching_rect; }
const t_rect &presentation(void *b) { return static_cast<t_jbox *>(b)->b_presentation_rect; }

// The smaller x of a cord's two ends (0 for an end that cannot be placed).
double leftmost_x(void *line) {
    auto *l = static_cast<t_jpatchline *>(line);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    jpatchline_getstartpoint(l, &x1, &y1);
    jpatchline_getendpoint(l, &x2, &y2);
    return std::min(x1, x2);
}

t_atom_long jpatcher_sortlines_cmpfun(void *a, void *b) { return leftmost_x(a) < leftmost_x(b); }

// --- Dictionaries ------------------------------------------------------------------------------

t_atom_long jpatcher_sortdictionary_bykeys_cmpfn(void *a, void *b) {
    return jpatcher_string_cmpfn(static_cast<symbol *>(a)->name, static_cast<symbol *>(b)->name);
}

// The ownership under which a value taken out of an entry is stored again.
// A stored clone is owned like any value: storing it again must not clone it twice.
t_atom_long kept_flags(t_dictionary_entry *e) {
    const t_atom_long f = dictionary_entry_getflags(e);
    return f == DICTIONARY_FLAG_CLONE ? static_cast<t_atom_long>(DICTIONARY_FLAG_OWNED) : f;
}

// Moves the entries of d into the order of their keys. Each entry is taken
// out with its value and appended again with its ownership unchanged.
void sort_entries_by_key(t_dictionary *d) {
    long count = 0;
    symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(d, &count, &keys) != 0 || count < 2) {
        if (keys) dictionary_freekeys(d, count, keys);
        return;
    }
    t_linklist *list = linklist_new();
    if (!list) {
        dictionary_freekeys(d, count, keys);
        return;
    }
    for (long i = 0; i < count; ++i) linklist_append(list, keys[i]);
    linklist_sort(list, jpatcher_sortdictionary_bykeys_cmpfn);
    linklist_makearray(list, reinterpret_cast<void **>(keys), count);
    linklist_chuck(list);
    dictionary_transaction_lock(d);
    for (long i = 0; i < count; ++i) {
        t_dictionary_entry *e = dictionary_findentry(d, keys[i]);
        if (!e) continue;
        atom value;
        dictionary_entry_getvalue(e, &value);
        const t_atom_long flags = kept_flags(e);
        if (dictionary_chuckentry(d, keys[i]) == 0) dictionary_appendatom_flags(d, keys[i], &value, flags);
    }
    dictionary_transaction_unlock(d);
    dictionary_freekeys(d, count, keys);
}

// One end of a cord in its dictionary: ["obj-3", 1].
struct cord_end {
    symbol *id = nullptr;
    t_atom_long number = 0;
};

bool read_cord_end(t_dictionary *d, symbol *key, cord_end *out) {
    long ac = 0;
    atom *av = nullptr;
    // Read as stored: a box id may be a symbol or a string object.
    if (dictionary_getatoms_ext(d, key, 0, &ac, &av) != 0 || ac < 2) return false;
    static symbol *const string = gensym("string");
    if (atom_gettype(av) == ATOM_SYM) {
        out->id = atom_getsym(av);
    } else if (object *o = atom_getobj(av); o && object_classname(o) == string) {
        out->id = gensym(string_getptr(reinterpret_cast<t_string *>(o)));
    } else {
        return false;
    }
    out->number = atom_getlong(av + 1);
    return true;
}

// Both ends of a cord, read once.
struct cord_ends {
    bool read = false;
    cord_end source, destination;
};

cord_ends read_cord_ends(t_dictionary *d) {
    static symbol *const source = gensym("source");
    static symbol *const destination = gensym("destination");
    cord_ends e;
    e.read = read_cord_end(d, source, &e.source) && read_cord_end(d, destination, &e.destination);
    return e;
}

t_atom_long compare_cords(const cord_ends &a, const cord_ends &b) {
    if (!a.read || !b.read) return 0;
    const cord_end &as = a.source, &ad = a.destination, &bs = b.source, &bd = b.destination;
    // Symbols are interned: equal texts are the same symbol.
    if (as.id == bs.id && ad.id == bd.id) {
        // Between one pair of boxes the higher outlet, then the higher inlet, comes first.
        if (as.number != bs.number) return as.number > bs.number;
        return ad.number > bd.number;
    }
    if (as.id == bs.id) return jpatcher_string_cmpfn(ad.id->name, bd.id->name);
    return jpatcher_string_cmpfn(as.id->name, bs.id->name);
}

// An inner dictionary taken out of its element while the cords are reordered,
// with its ends read once for all the comparisons of the sort.
struct taken {
    t_dictionary *d;
    t_atom_long flags;
    cord_ends ends;
};

// The order of two patch-cord dictionaries, given as taken records.
t_atom_long jpatcher_dictionary_cmpfn_line(void *a, void *b) {
    return compare_cords(static_cast<taken *>(a)->ends, static_cast<taken *>(b)->ends);
}

}  // namespace

extern "C" {

t_atom_long jpatcher_string_cmpfn(const char *a, const char *b) {
    if (!a) a = "";
    if (!b) b = "";
    for (;; ++a, ++b) {
        const auto ca = static_cast<signed char>(*a);
        const auto cb = static_cast<signed char>(*b);
        if (ca != cb) {
            // A text that ends first is a prefix of the other.
            if (!ca) return 1;
            if (!cb) return 0;
            return ca < cb;
        }
        if (!ca) return 1;
    }
}

long jpatcher_sortboxes(object *p, long count, atom *boxes, t_linklist_cmpfn cmp) {
    if (!p || !boxes || !cmp) return -1;
    if (count < 2) return 0;
    sort_object_atoms(count, boxes, cmp);
    return 0;
}

t_atom_long jbox_cmpfn_patching_rect_leftright(void *a, void *b) { return patching(a).x <= patching(b).x; }
t_atom_long jbox_cmpfn_patching_rect_rightleft(void *a, void *b) { return patching(a).x > patching(b).x; }
t_atom_long jbox_cmpfn_presentation_rect_leftright(void *a, void *b) {
    return presentation(a).x <= presentation(b).x;
}
t_atom_long jbox_cmpfn_presentation_rect_rightleft(void *a, void *b) {
    return presentation(a).x > presentation(b).x;
}
t_atom_long jbox_cmpfn_patching_rect_topbottom(void *a, void *b) { return patching(a).y <= patching(b).y; }
t_atom_long jbox_cmpfn_patching_rect_bottomtop(void *a, void *b) { return patching(a).y > patching(b).y; }
t_atom_long jbox_cmpfn_presentation_rect_topbottom(void *a, void *b) {
    return presentation(a).y <= presentation(b).y;
}
t_atom_long jbox_cmpfn_presentation_rect_bottomtop(void *a, void *b) {
    return presentation(a).y > presentation(b).y;
}

}  // extern "C"

namespace {

// The comparator for the rectangle and the direction, from the four of one
// axis: patching ascending, patching descending, presentation ascending,
// presentation descending.
long sort_by_position(object *p, symbol *which, long ascending, long count, atom *boxes,
                      const t_linklist_cmpfn (&by)[4]) {
    const int rect = which == qor::patcher::psyms().patching_rect ? 0 : 2;
    return jpatcher_sortboxes(p, count, boxes, by[rect + (ascending ? 0 : 1)]);
}

}  // namespace

extern "C" {

long jpatcher_sortboxes_byxpos_sym(object *p, symbol *which, long ascending, long count, atom *boxes) {
    static const t_linklist_cmpfn by_x[4] = {
        jbox_cmpfn_patching_rect_leftright, jbox_cmpfn_patching_rect_rightleft,
        jbox_cmpfn_presentation_rect_leftright, jbox_cmpfn_presentation_rect_rightleft};
    return sort_by_position(p, which, ascending, count, boxes, by_x);
}

long jpatcher_sortboxes_byypos_sym(object *p, symbol *which, long ascending, long count, atom *boxes) {
    static const t_linklist_cmpfn by_y[4] = {
        jbox_cmpfn_patching_rect_topbottom, jbox_cmpfn_patching_rect_bottomtop,
        jbox_cmpfn_presentation_rect_topbottom, jbox_cmpfn_presentation_rect_bottomtop};
    return sort_by_position(p, which, ascending, count, boxes, by_y);
}

long jpatcher_sortlines(object *, long count, atom *lines) {
    if (lines && count >= 2) sort_object_atoms(count, lines, jpatcher_sortlines_cmpfun);
    return 0;
}

long jpatcher_sortnameddictionary(t_dictionary *d, symbol *key) {
    static symbol *const boxes = gensym("boxes");
    static symbol *const lines = gensym("lines");
    static symbol *const box = gensym("box");
    static symbol *const patchline = gensym("patchline");
    if (key != boxes && key != lines) return -1;
    symbol *const inner_key = key == boxes ? box : patchline;
    object *patcher = nullptr;
    if (!d || dictionary_getdictionary(d, sym_patcher(), &patcher) != 0 || !patcher) return 0;
    // An array, or a single element stored as it is.
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms_ext(reinterpret_cast<t_dictionary *>(patcher), key, 0, &ac, &av) != 0) return 0;
    long result = 0;
    std::vector<t_dictionary *> holders;  // the elements that hold an inner dictionary
    std::vector<t_dictionary *> inners;
    for (long i = 0; i < ac; ++i) {
        t_dictionary *holder = object_dictionaryarg(1, av + i);
        if (!holder) continue;
        object *inner = nullptr;
        long err = dictionary_getdictionary(holder, inner_key, &inner);
        if (err != 0 || !inner) {
            result = err ? err : -1;
            continue;
        }
        auto *innerd = reinterpret_cast<t_dictionary *>(inner);
        // A subpatcher box: its own boxes and cords first.
        if (dictionary_entryisdictionary(innerd, sym_patcher())) {
            jpatcher_sortnameddictionary(innerd, boxes);
            jpatcher_sortnameddictionary(innerd, lines);
        }
        sort_entries_by_key(innerd);
        holders.push_back(holder);
        inners.push_back(innerd);
    }
    if (key == lines && inners.size() >= 2) {
        // Each cord dictionary keeps its ownership when it moves to another element.
        std::vector<taken> out;
        out.reserve(inners.size());
        for (size_t i = 0; i < holders.size(); ++i)
            out.push_back(
                {inners[i], kept_flags(dictionary_findentry(holders[i], inner_key)), read_cord_ends(inners[i])});
        t_linklist *list = linklist_new();
        if (list) {
            for (taken &t : out) linklist_append(list, &t);
            linklist_sort(list, jpatcher_dictionary_cmpfn_line);
            std::vector<void *> sorted(out.size(), nullptr);
            linklist_makearray(list, sorted.data(), static_cast<long>(sorted.size()));
            linklist_chuck(list);
            for (t_dictionary *holder : holders) dictionary_chuckentry(holder, inner_key);
            for (size_t i = 0; i < holders.size(); ++i) {
                const taken *next = static_cast<taken *>(sorted[i]);
                atom a;
                atom_setobj(&a, next->d);
                dictionary_appendatom_flags(holders[i], inner_key, &a, next->flags);
            }
        }
    }
    return result;
}

long jpatcher_sortdictionary(t_dictionary *d) {
    static symbol *const boxes = gensym("boxes");
    static symbol *const lines = gensym("lines");
    const long b = jpatcher_sortnameddictionary(d, boxes);
    const long l = jpatcher_sortnameddictionary(d, lines);
    return b ? b : l;
}

}  // extern "C"

namespace {

// The patcher takes over the list: its items become the patcher's list, in
// order, and the list object itself is freed; the items are not.
template <typename List>
void take_over(List *list, t_linklist *from) {
    if (!list || !from) return;
    const long n = static_cast<long>(linklist_getsize(from));
    std::vector<void *> items(static_cast<size_t>(n), nullptr);
    linklist_makearray(from, items.data(), n);
    list->clear();
    for (void *item : items) list->push_back(static_cast<typename List::value_type>(item));
    linklist_chuck(from);
}

}  // namespace

extern "C" {

void jpatcher_swapboxlist(object *p, t_linklist *boxes) {
    if (qor::patcher::is_patcher(p)) take_over(qor::patcher::as_patcher(p)->boxes, boxes);
}

void jpatcher_swaplinelist(object *p, t_linklist *lines) {
    if (qor::patcher::is_patcher(p)) take_over(qor::patcher::as_patcher(p)->lines, lines);
}

}  // extern "C"

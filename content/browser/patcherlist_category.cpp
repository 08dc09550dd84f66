// The "List" category: no database rows, but the boxes of the patcher the
// browser serves, in a chooser of the browser's own patcher. The owner
// follows the patcher through its view's notifications and keeps the two
// selections in step.
#include "content/browser/patcherlist_category.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "content/browser/category_owner.h"
#include "kernel/model/object_model.h"

namespace qor::content::patcherlist_impl {

using qor::kernel::as_method;

// The index here is the value stored in list_state::sort. Entries 0 to 5 are the ascending orders
// and entry i + 6 is the reverse of entry i, which order_boxes relies on when it subtracts 6. The
// popup, the value label and patcherlist_sortname all index this table too, so an entry moved here
// has to move in order_boxes as well.
const char *const kSortNames[] = {"Front to Back", "Text (A-Z)",    "Class (A-Z)",         "Scripting Name (A-Z)",
                                  "Left to Right", "Top to Bottom", "Back to Front",       "Text (Z-A)",
                                  "Class (Z-A)",   "Scripting Name (Z-A)", "Right to Left", "Bottom to Top"};
// The index is the value stored in list_state::kind, and each case number in kind_matches refers
// to a place in this table. Index 0 lists everything, and rebuild skips the kind test for it.
const char *const kKindNames[] = {"All",
                                  "UI Objects",
                                  "Non-UI Objects",
                                  "Parameter Enabled Objects",
                                  "Visible to Mapping Objects",
                                  "MIDI Mapped Objects",
                                  "Keyboard Mapped Objects",
                                  "Missing Objects"};

symbol *S_(const char *s) { return gensym(s); }

// The symbols a rebuild asks with, once per box.
struct list_symbols {
    symbol *summary = gensym("summary"), *appendstring = gensym("appendstring"), *getvalueof = gensym("getvalueof");
    symbol *comment = gensym("comment"), *jpatcher = gensym("jpatcher"), *patcher = gensym("patcher");
    symbol *empty = gensym("");
    symbol *clear = gensym("clear"), *setstrings = gensym("setstrings");
};
// The table is a function-local static, so the symbols are made on the first call rather than
// during static initialisation.
const list_symbols &syms() {
    static const list_symbols s;
    return s;
}
// Widens an integer to pointer size for object_method calls, whose arguments here are passed as
// pointers.
void *num(t_atom_long n) { return reinterpret_cast<void *>(static_cast<intptr_t>(n)); }

// A box's summary as last read, with what it was read from: a box that holds
// another object, or has another name or id since, is read again; a patcher
// transaction forgets them all.
struct summary_entry {
    // Compared by address with the box's b_firstin, as name and id are with their fields, so
    // checking whether an entry still holds takes three pointer comparisons.
    object *held = nullptr;
    symbol *name = nullptr;
    symbol *id = nullptr;         // the row id
    // read_summary gets it from the box and forget_summary frees it. chars points into it, so the
    // two have to be replaced together.
    t_string *text = nullptr;     // owned; none when the box gave no summary
    const char *chars = "";
    size_t length = 0;            // of chars
    symbol *classname = nullptr;  // what the class order compares
    bool valued = false;          // the box's object answers "getvalueof"
    long row = -1;                // the box's row (0-based), -1 when not listed
    unsigned mark = 0;            // the last rebuild that saw the box
};

// One listed box with what the orders compare.
struct listed_box {
    // Valid for the length of one rebuild. The entry it goes with lives in list_state::summaries.
    t_jbox *box = nullptr;
    summary_entry *entry = nullptr;
    symbol *varname = nullptr;
    double left = 0, top = 0;
};

// One owner's working state, made in patcherlist_categoryowner_new and deleted in list_free. The
// box pointers for the browser's own controls are cleared when those boxes send "free", so code
// that uses one tests it for null first.
struct list_state {
    object *browser_patcher = nullptr;
    object *chooser = nullptr;
    object *sort_label = nullptr, *sort_value = nullptr, *sort_click = nullptr;
    object *kind_label = nullptr, *kind_value = nullptr, *kind_click = nullptr;
    object *target_patcher = nullptr, *target_view = nullptr;
    symbol *name_space = nullptr;
    // The id of the box in each row, by 0-based row. Ids are kept instead of box pointers so that
    // a row whose box has since been freed finds nothing rather than a dead pointer.
    std::vector<symbol *> row_ids;
    std::unordered_map<object *, t_jbox *> watched;  // value-bearing objects of listed boxes, with their box
    // Owns the summary texts. The entries are referred to by address from seen and listed_box; an
    // unordered_map keeps those addresses valid when it grows, but erasing an entry ends them, so
    // whoever erases must also replace or clear seen.
    std::unordered_map<t_jbox *, summary_entry> summaries;
    // The boxes the last rebuild read, in the patcher's order, with their
    // summaries: a patcher whose order has not changed finds each at its place.
    std::vector<std::pair<t_jbox *, summary_entry *>> seen;
    // Number of the current rebuild. An entry whose mark differs was not seen in this pass.
    unsigned mark = 0;
    // What a rebuild works in, kept so that each rebuild does not make them
    // again (a rebuild takes them out while it runs): the boxes, the next
    // seen list, the listed boxes and their texts.
    std::vector<t_jbox *> boxes;
    std::vector<std::pair<t_jbox *, summary_entry *>> next_seen;
    std::vector<listed_box> kept;
    std::vector<t_string *> texts;
    // Handle of the highlight that the target view shows on the hovered box. It belongs to
    // target_view, so it has to be dropped while that view is still set.
    void *tinge = nullptr;
    std::string search;
    // Width of the zone at the left of a row that reacts as the arrow. It is 0 until the first
    // cell is painted, so until then no non-negative position counts as inside it.
    double arrow_width = 0;
    // Set while updateselection changes the chooser, so that the chooser's own "modified" message
    // is not sent back to the view as a user's choice.
    bool updating = false;
    long sort = 0, kind = 0;
    // Rows counted from 1, as the chooser's cell calls count them; 0 means none.
    long arrow_row = 0, clicked_row = 0;
    void *selection_q = nullptr;
};

// The object header must stay the first member, because as_list and &x->ob convert between the two
// pointers by address alone. The fields after it are read as attributes through their offsets; the
// C++ state is kept behind a pointer because this block comes from object_alloc, which runs no
// constructors.
struct t_patcherlist {
    object ob;
    t_atom_long rowheight;
    t_atom_long detailsheight;
    symbol *label;
    symbol *description;
    symbol *omnistring;
    symbol *prefix;
    symbol *results_classname;
    char multiselect;
    symbol *kind;
    char forcebrowserbar;
    list_state *s;
};

qorclass *g_list_class = nullptr;

t_patcherlist *as_list(object *x) { return reinterpret_cast<t_patcherlist *>(x); }

// --- Boxes of the target patcher ------------------------------------------------------------

// The patcher's boxes, back to front.
void target_boxes(list_state *s, std::vector<t_jbox *> &boxes) {
    // Cleared before the early return, so a missing patcher or a failed call gives an empty list
    // rather than the previous one.
    boxes.clear();
    long ac = 0;
    atom *av = nullptr;
    if (!s->target_patcher || jpatcher_getboxes(s->target_patcher, &ac, &av) != 0) return;
    boxes.reserve(static_cast<size_t>(std::max(ac, 0L)));
    for (long i = 0; i < ac; ++i)
        if (av[i].type == ATOM_OBJ && av[i].value.w_obj) boxes.push_back(reinterpret_cast<t_jbox *>(av[i].value.w_obj));
    if (av) sysmem_freeptr(av);
}
std::vector<t_jbox *> target_boxes(list_state *s) {
    std::vector<t_jbox *> boxes;
    target_boxes(s, boxes);
    return boxes;
}

// The box of a row id, found among the patcher's boxes (a box gone since the
// rows were made is not found).
t_jbox *box_of_id(list_state *s, symbol *id) {
    // Scans the patcher's current boxes on each call, so the cost grows with the patcher. That
    // suits single-row events; the selection handler in list_notify builds a map instead because
    // it looks up many rows.
    if (!id) return nullptr;
    for (t_jbox *b : target_boxes(s))
        if (jbox_get_id(b) == id) return b;
    return nullptr;
}

// Takes a 0-based row; the chooser's cell handlers subtract 1 before calling. A row out of range
// gives null.
t_jbox *box_of_row(list_state *s, long row) {
    if (row < 0 || static_cast<size_t>(row) >= s->row_ids.size()) return nullptr;
    return box_of_id(s, s->row_ids[static_cast<size_t>(row)]);
}

// Mappings are kept by parameter name, so the object's name is asked for first and an object
// without one counts as unmapped. Both functions are looked up by name at run time; when either is
// absent nothing matches and the mapped kinds list no boxes.
bool mapped(object *patcher, symbol *kind, object *obj) {
    using getname_fn = symbol *(*)(object *patcher, object *box);
    using ismapped_fn = long (*)(object *, symbol *, symbol *);
    auto getname = qor::kernel::bound_function<getname_fn>("parameter_api_getparamname");
    auto ismapped = qor::kernel::bound_function<ismapped_fn>("parameter_map_ismapped");
    if (!getname || !ismapped || !obj) return false;
    symbol *name = getname(patcher, obj);
    return name && ismapped(patcher, kind, name) != 0;
}

bool kind_matches(list_state *s, t_jbox *box) {
    object *obj = jbox_getobject(box);
    // A UI object is its own box, so jbox_getobject returns the box itself; for other boxes it
    // returns a separate object. That comparison tells case 1 from case 2, and a box without an
    // object matches neither.
    switch (s->kind) {
        case 1: return obj == &box->b_ob;
        case 2: return obj && obj != &box->b_ob;
        case 3: return obj && object_attr_getlong(obj, S_("parameter_enable")) != 0;
        case 4: return obj && object_attr_getlong(obj, S_("parameter_mappable")) != 0;
        case 5: return mapped(s->target_patcher, S_("midi"), obj);
        case 6: return mapped(s->target_patcher, S_("key"), obj);
        case 7: return jbox_get_bogus(box) != 0;
        default: return true;
    }
}

// --- Summaries ---------------------------------------------------------------------------------

void forget_summary(summary_entry &e) {
    // Leaves chars pointing at a literal, so an entry without text can still be compared and
    // searched.
    if (e.text) object_free(reinterpret_cast<object *>(e.text));
    e.text = nullptr;
    e.chars = "";
    e.length = 0;
}

void forget_summaries(list_state *s) {
    for (auto &[box, e] : s->summaries) forget_summary(e);
    s->summaries.clear();
    // seen points into the entries just destroyed, so it must be emptied along with the map.
    s->seen.clear();
}

// Asks the box for its summary and keeps it with what it was read from.
void read_summary(t_jbox *box, summary_entry &e) {
    // Leaves row and mark untouched. Code that needs the row afterwards must fetch it with row_of
    // beforehand, since that check compares the id this function overwrites.
    const list_symbols &k = syms();
    forget_summary(e);
    e.held = box->b_firstin;
    e.name = box->b_name;
    e.id = box->b_id;
    // The box writes its text object into e.text, which forget_summary has just set to null; a box
    // that does not answer leaves it null, and rebuild then lists no row for it.
    object_method(box, k.summary, &e.text);
    if (e.text) {
        const char *chars = string_getptr(e.text);
        e.chars = chars ? chars : "";
        e.length = std::strlen(e.chars);
    }
    object *obj = jbox_getobject(box);
    e.classname = obj ? object_classname(obj) : nullptr;
    // classname is never left null here, because order_boxes reads its name without a test.
    if (!e.classname) e.classname = k.empty;
    // Patcher objects sort under "patcher" rather than their internal class name.
    if (e.classname == k.jpatcher) e.classname = k.patcher;
    e.valued = obj && zgetfn(obj, k.getvalueof);
}

// The summary of the box at place i of the patcher, read again only when
// the box is not the one it was read from.
summary_entry &summary_of(list_state *s, t_jbox *box, size_t i) {
    summary_entry *e = nullptr;
    bool made = false;
    // The common case is an unchanged patcher, where the box is at the same place as last time and
    // no hashing is needed. With A, B, C seen last time and B now gone, C arrives at place 1, does
    // not match B, and is found through the map instead.
    if (i < s->seen.size() && s->seen[i].first == box) {
        e = s->seen[i].second;
    } else {
        auto [it, added] = s->summaries.try_emplace(box);
        e = &it->second;
        made = added;
    }
    // A new entry must be read even when all three fields of the box are null, since they would
    // then equal the entry's initial values; hence the separate flag.
    if (made || e->held != box->b_firstin || e->name != box->b_name || e->id != box->b_id) read_summary(box, *e);
    return *e;
}

// The row of a box (0-based), -1 when it is not listed.
long row_of(list_state *s, t_jbox *box) {
    // The id test rejects an entry whose box has taken another id since the rows were made:
    // row_ids still holds the old id, so the row no longer stands for that box.
    auto it = box ? s->summaries.find(box) : s->summaries.end();
    if (it == s->summaries.end()) return -1;
    const summary_entry &e = it->second;
    return e.id && e.id == box->b_id ? e.row : -1;
}

// Whether a summary holds the search text. Summaries are short: a plain loop
// over them is quicker than the library's search, which a long one gets.
bool holds(const summary_entry &e, std::string_view search) {
    // The match is case-sensitive and an empty search matches everything. For "cycle~ 440" (10
    // characters) and "440" (3), the last start tried is offset 10 - 3 = 7, where the match is
    // found; stopping there keeps p[i] inside the text.
    const std::string_view text(e.chars, e.length);
    const size_t m = search.size();
    if (m == 0) return true;
    if (m > text.size()) return false;
    if (text.size() > 64) return text.find(search) != std::string_view::npos;
    const char first = search[0];
    const char *p = text.data();
    for (const char *const last = p + (text.size() - m); p <= last; ++p) {
        if (*p != first) continue;
        size_t i = 1;
        while (i < m && p[i] == search[i]) ++i;
        if (i == m) return true;
    }
    return false;
}

// A comment's summary is compared without its first character.
const char *text_key(const listed_box &b) {
    const summary_entry &e = *b.entry;
    // The test of the first character keeps the pointer from stepping past the end of an empty
    // summary.
    if (e.classname == syms().comment && e.chars[0]) return e.chars + 1;
    return e.chars;
}

void order_boxes(list_state *s, std::vector<listed_box> &boxes) {
    const long order = s->sort;
    // Boxes arrive back to front, so order 0 reverses them and order 6 leaves them as they are.
    if (order == 0) {
        std::reverse(boxes.begin(), boxes.end());
        return;
    }
    if (order == 6) return;
    const bool descending = order >= 7;
    // Orders 7 to 11 use the keys of 1 to 5 with the comparison turned round: order 8, "Class
    // (Z-A)", gives key 2.
    const long key = descending ? order - 6 : order;
    auto less = [key](const listed_box &a, const listed_box &b) {
        switch (key) {
            case 1: return strcasecmp(text_key(a), text_key(b)) < 0;
            case 2: return std::strcmp(a.entry->classname->name, b.entry->classname->name) < 0;
            case 3: return strcasecmp(a.varname->name, b.varname->name) < 0;
            case 4: return a.left < b.left;
            default: return a.top < b.top;
        }
    };
    // The arguments are swapped rather than the result negated, because a negated "less" would
    // hold for equal elements and break the ordering std::stable_sort requires. Boxes that compare
    // equal stay back to front in both directions.
    if (descending)
        std::stable_sort(boxes.begin(), boxes.end(), [&](const listed_box &a, const listed_box &b) { return less(b, a); });
    else
        std::stable_sort(boxes.begin(), boxes.end(), less);
}

// Clearing the map after detaching lets rebuild attach afresh for the rows it lists next.
void unwatch_all(t_patcherlist *x) {
    for (auto &[o, box] : x->s->watched) object_detach_byptr(&x->ob, o);
    x->s->watched.clear();
}

// A buffer of the state a rebuild works in: taken out (empty, its room kept)
// and put back at the end, so that a rebuild started within it makes its own.
template <class T>
struct borrowed {
    std::vector<T> &home;
    std::vector<T> v;
    explicit borrowed(std::vector<T> &h) : home(h) {
        v.swap(h);
        v.clear();
    }
    ~borrowed() { home.swap(v); }
    borrowed(const borrowed &) = delete;
    borrowed &operator=(const borrowed &) = delete;
};

// Makes the rows again from the target patcher: reads or reuses each box's summary, filters by
// presentation, search text and kind, orders what is left, then fills the chooser together with
// row_ids and watched. It does not restore the selection, so callers follow it with
// schedule_selection.
void rebuild(t_patcherlist *x) {
    list_state *s = x->s;
    if (!s->chooser) return;
    const list_symbols &k = syms();
    const bool presentation = s->target_view && patcherview_get_presentation(s->target_view);
    borrowed<t_jbox *> boxes(s->boxes);
    borrowed<std::pair<t_jbox *, summary_entry *>> next_seen(s->next_seen);
    borrowed<listed_box> listed(s->kept);
    borrowed<t_string *> handed(s->texts);
    std::vector<t_jbox *> &all = boxes.v;
    target_boxes(s, all);
    // A chooser that takes the whole list at once is handed it at the end;
    // another is cleared and given each row.
    method setstrings = zgetfn(s->chooser, k.setstrings);
    if (!setstrings) object_method(s->chooser, k.clear);
    // Emptied together with the chooser's rows, so that no old row number leads to a box while the
    // list is being made.
    s->row_ids.clear();
    unwatch_all(x);
    const unsigned mark = ++s->mark;
    std::vector<listed_box> &kept = listed.v;
    kept.reserve(all.size());
    // What the order compares is read only for the order in use.
    const long key = s->sort >= 7 ? s->sort - 6 : s->sort;
    std::vector<std::pair<t_jbox *, summary_entry *>> &seen = next_seen.v;
    seen.reserve(all.size());
    if (s->summaries.empty()) s->summaries.reserve(all.size());
    const std::string_view search = s->search;
    size_t marked = 0;
    for (t_jbox *box : all) {
        // Boxes outside the presentation are not added to seen either, so places in seen count the
        // boxes that got past this line. summary_of is given seen.size() for that reason.
        if (presentation && !jbox_get_presentation(box)) continue;
        summary_entry &e = summary_of(s, box, seen.size());
        seen.emplace_back(box, &e);
        // Counts distinct entries, so that the total can be compared with the size of the map; a
        // box met twice is counted once.
        if (e.mark != mark) ++marked;
        e.mark = mark;
        // Reset before the filters, so that a box dropped by any of them is reported by row_of as
        // not listed.
        e.row = -1;
        if (!e.text) continue;
        if (!holds(e, search)) continue;
        // Tested last because it may ask for attributes or call into the parameter functions,
        // while the search works on text already at hand.
        if (s->kind != 0 && !kind_matches(s, box)) continue;
        listed_box b;
        b.box = box;
        b.entry = &e;
        if (key == 3) {
            b.varname = jbox_get_varname(box);
            // order_boxes reads varname->name without a test, so a box without a scripting name
            // gets the empty symbol.
            if (!b.varname) b.varname = k.empty;
        } else if (key == 4 || key == 5) {
            t_rect r{};
            // The rectangle in the target view is preferred, so the order follows what that view
            // shows; the patching rectangle serves when there is no view or the view gives none.
            if (!s->target_view || jbox_get_rect_for_view(box, s->target_view, &r) != 0) jbox_get_patching_rect(box, &r);
            b.left = r.x;
            b.top = r.y;
        }
        kept.push_back(b);
    }
    // Boxes gone from the patcher (or out of the presentation) take their
    // summaries with them.
    for (auto it = marked == s->summaries.size() ? s->summaries.end() : s->summaries.begin();
         it != s->summaries.end();) {
        if (it->second.mark == mark) {
            ++it;
            continue;
        }
        forget_summary(it->second);
        it = s->summaries.erase(it);
    }
    // Puts the new list in place of the one that may still point at entries erased just above.
    // From here the local seen holds that old list and must not be read.
    s->seen.swap(seen);
    order_boxes(s, kept);
    // The chooser copies each row's text: it is handed the summaries kept.
    method found = setstrings ? nullptr : zgetfn(s->chooser, k.appendstring);
    // A chooser that answers neither call gets no rows, and row_ids stays empty to match.
    if (!setstrings && !found) return;
    auto append = qor::kernel::fn_cast<void (*)(object *, t_string *)>(found);
    std::vector<t_string *> &texts = handed.v;
    if (setstrings) texts.reserve(kept.size());
    s->row_ids.reserve(kept.size());
    for (const listed_box &b : kept) {
        if (setstrings)
            texts.push_back(b.entry->text);
        else
            append(s->chooser, b.entry->text);
        const long t = static_cast<long>(s->row_ids.size());
        // row_ids grows in the same loop and order as the texts, which keeps row n of the chooser
        // and row_ids[n] the same box.
        s->row_ids.push_back(b.entry->id);
        b.entry->row = t;
        object *obj = b.entry->valued ? jbox_getobject(b.box) : nullptr;
        // try_emplace reports whether the object was new to the map, so an object is attached once
        // and unwatch_all's single detach balances it.
        if (obj && s->watched.try_emplace(obj, b.box).second) object_attach_byptr_register(&x->ob, obj, S_("box"));
    }
    if (setstrings)
        qor::kernel::fn_cast<void (*)(object *, long, t_string **)>(setstrings)(s->chooser, static_cast<long>(texts.size()),
                                                                               texts.data());
}

// Carries the view's selection into the chooser; list_notify carries it the other way. Here the
// view is the source and is not written to.
void updateselection(t_patcherlist *x) {
    list_state *s = x->s;
    if (!s->chooser || !s->target_view) return;
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(s->target_view, S_("selectedboxes"), &ac, &av);
    s->updating = true;
    if (ac <= 0) {
        object_method(s->chooser, S_("deselect"));
    } else {
        std::vector<atom> rows;
        for (long i = 0; i < ac; ++i) {
            if (atom_gettype(av + i) != ATOM_OBJ) continue;
            const long row = row_of(s, reinterpret_cast<t_jbox *>(atom_getobj(av + i)));
            // A selected box may be filtered out of the list. If that is so for every selected
            // box, rows stays empty and the chooser's selection is left as it was.
            if (row < 0) continue;
            atom a;
            atom_setlong(&a, row);
            rows.push_back(a);
        }
        if (!rows.empty()) object_method_typed(s->chooser, S_("set"), static_cast<long>(rows.size()), rows.data(), nullptr);
    }
    if (av) sysmem_freeptr(av);
    s->updating = false;
}

// Leaves the update to list_selection_task through the queue element instead of running it within
// the caller, which is often a notification handler or a rebuild.
void schedule_selection(t_patcherlist *x) {
    if (x->s->selection_q) qelem_set(x->s->selection_q);
}

void set_value_labels(t_patcherlist *x) {
    list_state *s = x->s;
    auto text = [](const char *name) {
        std::string t = name;
        t += "  \xe2\x96\xbe";
        return t;
    };
    // Indexes both name tables without a check, so sort and kind must be in range.
    // patcherlist_setsort and patcherlist_setkind refuse other values, and both start at 0.
    for (auto [box, name] : {std::pair{s->sort_value, kSortNames[s->sort]}, std::pair{s->kind_value, kKindNames[s->kind]}}) {
        if (!box) continue;
        atom a;
        atom_setsym(&a, gensym(text(name).c_str()));
        object_method_typed(box, S_("set"), 1, &a, nullptr);
    }
}

// --- Window ---------------------------------------------------------------------------------------

void attach_target(t_patcherlist *x, object *view) {
    list_state *s = x->s;
    s->target_view = view;
    s->target_patcher = view ? patcherview_get_patcher(view) : nullptr;
    if (view) object_attach_byptr_register(&x->ob, view, S_("nobox"));
    if (s->target_patcher)
        object_attach_byptr_register(&x->ob, s->target_patcher, s->name_space ? s->name_space : S_("box"));
}

void detach_target(t_patcherlist *x) {
    list_state *s = x->s;
    // The summaries are those of this patcher's boxes.
    forget_summaries(s);
    if (s->target_view) object_detach_byptr(&x->ob, s->target_view);
    if (s->target_patcher) object_detach_byptr(&x->ob, s->target_patcher);
    s->target_view = s->target_patcher = nullptr;
}

void drop_tinge(t_patcherlist *x) {
    list_state *s = x->s;
    // Needs target_view, so callers run it before detach_target. When the view is already gone the
    // handle is simply forgotten.
    if (s->tinge && s->target_view) object_method(s->target_view, S_("fadetinge"), s->tinge, num(-1));
    s->tinge = nullptr;
}

// The text becomes part of a box description that is parsed, so callers pass it through mayquote
// or give a quoted empty string. The box starts at -100, -100, outside the visible area, until
// list_layout places it.
object *make_label(object *p, const char *text) {
    object *box = newobject_sprintf(p, "@qorclass comment @patching_rect -100 -100 10 10 @fontsize 11 @fontname %s @text %s",
                                    mayquote(systemfontname()), text);
    if (box) jcolor_linkcolor(box, S_("qorwindow_posttext"), S_("textcolor"));
    return box;
}

// An invisible area laid over a value label; as its listener this owner receives
// clickscreen_mousedown with the area that was hit.
object *make_click(t_patcherlist *x, object *p) {
    object *box = newobject_sprintf(p, "@qorclass clickscreen @patching_rect -100 -100 1 1");
    if (box) object_attr_setobj(box, S_("listener"), &x->ob);
    return box;
}

void list_createobjects(t_patcherlist *x, object *patcher, object *view, symbol *name_space) {
    list_state *s = x->s;
    s->browser_patcher = patcher;
    s->name_space = name_space ? name_space : S_("box");
    // Runs before attach_target overwrites the target fields, since it detaches from whatever
    // those fields still hold.
    detach_target(x);
    attach_target(x, view);
    if (!patcher) return;
    s->chooser = newobject_sprintf(patcher,
                                   "@qorclass chooser @multiselect 1 @patching_rect -100 -100 1 1 @fontname %s "
                                   "@fontsize 11 @margin 5 @enabledrag 0",
                                   mayquote(systemfontname()));
    if (s->chooser) {
        // The listener setting brings the chooser's cell calls here, while the attachment brings
        // its "modified" and "free" messages to list_notify.
        object_attr_setobj(s->chooser, S_("listener"), &x->ob);
        object_attach_byptr_register(&x->ob, s->chooser, S_("box"));
    }
    const std::string sortby = mayquote(gensym_tr("Sort by:")->name);
    const std::string include = mayquote(gensym_tr("Include:")->name);
    s->sort_label = make_label(patcher, sortby.c_str());
    s->sort_value = make_label(patcher, "\"\"");
    s->sort_click = make_click(x, patcher);
    s->kind_label = make_label(patcher, include.c_str());
    s->kind_value = make_label(patcher, "\"\"");
    s->kind_click = make_click(x, patcher);
    rebuild(x);
    schedule_selection(x);
}

void set_rect(object *box, double x, double y, double w, double h) {
    if (!box) return;
    const double v[4] = {x, y, w, h};
    object_attr_setdouble_array(box, S_("patching_rect"), 4, v);
}

void list_layout(t_patcherlist *x, object *, browser_rect *rect) {
    if (!rect) return;
    list_state *s = x->s;
    const double left = rect->x, wide = rect->w;
    double y = rect->y;
    // From 150 wide, label and value share a line; below that the value goes on a line of its own.
    // For a rectangle at y 0 and 300 high, the two settings then end at 48 or 96, the chooser
    // starts at 56 or 104 and gets the remaining 244 or 196.
    const bool beside = wide >= 150;
    auto row = [&](object *label, object *value, object *click) {
        set_rect(label, left, y, 48, 24);
        if (!beside) y += 24;
        const double vx = beside ? 48 : left;
        set_rect(value, vx, y, 250, 24);
        set_rect(click, vx, y, 250, 24);
        y += 24;
    };
    row(s->sort_label, s->sort_value, s->sort_click);
    row(s->kind_label, s->kind_value, s->kind_click);
    const double top = y + 8;
    set_rect(s->chooser, rect->x, top, rect->w, rect->h - (top - rect->y));
    set_value_labels(x);
}

void list_targetviewchanged(t_patcherlist *x, object *view) {
    list_state *s = x->s;
    if (view == s->target_view) return;
    // The highlight goes first because it needs the old view, and detaching comes before
    // attach_target replaces the pointers.
    drop_tinge(x);
    detach_target(x);
    // The rows stay in the chooser, but with no target patcher box_of_row finds nothing, so cell
    // calls on them do nothing.
    if (!view) return;
    attach_target(x, view);
    rebuild(x);
    schedule_selection(x);
}

void list_searchtext(t_patcherlist *x, symbol *text) {
    x->s->search = text ? std::string(text->name) : std::string();
    rebuild(x);
    schedule_selection(x);
}

// --- Menus ----------------------------------------------------------------------------------------

int (*g_popup)(t_jpopupmenu *, t_pt, int) = jpopupmenu_popup;

// Shows the menu at the lower left corner of the value label, then destroys it before acting on
// the choice. The label passed also decides which setting changes. If the label's place cannot be
// found, the position stays 0, 0.
void popup_beside(t_patcherlist *x, object *label, t_jpopupmenu *menu, int current) {
    t_pt at{0, 0};
    object *view = x->s->browser_patcher ? jpatcher_get_firstview(x->s->browser_patcher) : nullptr;
    t_rect r{};
    if (label && view && jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(label), view, &r) == 0) {
        long sx = 0, sy = 0;
        patcherview_canvas_to_screen(view, r.x, r.y + r.height, &sx, &sy);
        at = {static_cast<double>(sx), static_cast<double>(sy)};
    }
    const int chosen = g_popup(menu, at, current);
    jpopupmenu_destroy(menu);
    // Item numbers are index + 1, which leaves 0 and below for no choice. "Class (Z-A)" has index
    // 8 and item number 9, and comes back to patcherlist_setsort as 8.
    if (chosen <= 0) return;
    if (label == x->s->sort_value)
        qor::content::patcherlist_setsort(&x->ob, chosen - 1);
    else
        qor::content::patcherlist_setkind(&x->ob, chosen - 1);
}

void sortpopup(t_patcherlist *x) {
    t_jpopupmenu *menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    for (long i = 0; i < 12; ++i) {
        if (i == 0) jpopupmenu_addheader(menu, str_tr("Ascending"));
        if (i == 6) jpopupmenu_addheader(menu, str_tr("Descending"));
        jpopupmenu_additem(menu, i + 1, str_tr(kSortNames[i]), nullptr, i == x->s->sort, 0, nullptr);
    }
    popup_beside(x, x->s->sort_value, menu, static_cast<int>(x->s->sort + 1));
}

void kindpopup(t_patcherlist *x) {
    t_jpopupmenu *menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    for (long i = 0; i < 8; ++i) {
        // Divides the kinds into 0 to 3, the mapping kinds 4 to 6, and the missing objects alone.
        if (i == 4 || i == 7) jpopupmenu_addseparator(menu);
        jpopupmenu_additem(menu, i + 1, str_tr(kKindNames[i]), nullptr, i == x->s->kind, 0, nullptr);
    }
    popup_beside(x, x->s->kind_value, menu, static_cast<int>(x->s->kind + 1));
}

void list_clickscreen_mousedown(t_patcherlist *x, object *area, object *, t_pt, long) {
    if (!area) return;
    if (area == x->s->sort_click) sortpopup(x);
    else if (area == x->s->kind_click) kindpopup(x);
}

// --- Chooser cells (rows count from 1) -------------------------------------------------------------

bool in_arrow_zone(list_state *s, const t_pt *pt) { return pt && pt->x < s->arrow_width; }

void list_cellenter(t_patcherlist *x, symbol *, long row, t_pt *pt) {
    list_state *s = x->s;
    if (t_jbox *box = box_of_row(s, row - 1)) {
        if (s->target_view && zgetfn(s->target_view, S_("tinge"))) {
            // The previous highlight must be faded before its handle is overwritten, as nothing
            // else keeps it.
            drop_tinge(x);
            atom a;
            atom_setobj(&a, box);
            s->tinge = object_method(s->target_view, S_("tinge"), num(1), &a, nullptr, num(1), num(1), num(1));
        }
        object_method(box, S_("show_annotation"));
    }
    // Set even when the row has no box; list_cellpaint draws the arrow in the row recorded here.
    s->arrow_row = in_arrow_zone(s, pt) ? row : 0;
}

void list_cellmoved(t_patcherlist *x, symbol *, long row, t_pt *pt) { x->s->arrow_row = in_arrow_zone(x->s, pt) ? row : 0; }

void list_cellexit(t_patcherlist *x, symbol *, long row, t_pt *) {
    list_state *s = x->s;
    if (t_jbox *box = box_of_row(s, row - 1)) object_method(box, S_("clear_annotation"));
    drop_tinge(x);
    s->arrow_row = 0;
}

void list_cellclick(t_patcherlist *x, symbol *, long row, t_pt *pt) {
    list_state *s = x->s;
    // The arrow acts in an unlocked view only, and list_cellpaint does not draw it in a locked
    // one.
    if (!in_arrow_zone(s, pt) || !s->target_view || patcherview_get_locked(s->target_view)) return;
    // Keeps the arrow drawn in this row while the menu call runs, even if the pointer leaves the
    // row and arrow_row is reset. It is cleared below on every path, whether or not a menu was
    // shown.
    s->clicked_row = row;
    t_jbox *box = box_of_row(s, row - 1);
    object *view = s->browser_patcher ? jpatcher_get_firstview(s->browser_patcher) : nullptr;
    using show_fn = void (*)(object *, object *, t_pt);
    auto show = qor::kernel::bound_function<show_fn>("postcircularmenu_show");
    if (box && view && s->chooser && show) {
        t_rect chooser{};
        jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(s->chooser), view, &chooser);
        const double rowheight = static_cast<double>(x->rowheight);
        long sx = 0, sy = 0;
        patcherview_canvas_to_screen(view, chooser.x + s->arrow_width, chooser.y + (row - 1) * rowheight, &sx, &sy);
        show(&box->b_ob, s->target_view, t_pt{static_cast<double>(sx), static_cast<double>(sy)});
    }
    s->clicked_row = 0;
}

void list_celldoubleclick(t_patcherlist *x, symbol *, long row, t_pt *pt) {
    list_state *s = x->s;
    // A double click on the arrow belongs to list_cellclick and must not open the object as well.
    if (pt && pt->x < s->arrow_width) return;
    t_jbox *box = box_of_row(s, row - 1);
    object *obj = box ? jbox_getobject(box) : nullptr;
    if (obj && zgetfn(obj, S_("dblclick"))) object_method(obj, S_("dblclick"));
}

void list_cellreturn(t_patcherlist *x, long row) {
    list_state *s = x->s;
    // Return sends a bang only when the owner serves the "box" namespace, and then only to an
    // object that has the method.
    if (s->name_space != S_("box")) return;
    t_jbox *box = box_of_row(s, row - 1);
    object *obj = box ? jbox_getobject(box) : nullptr;
    if (obj && zgetfn(obj, S_("bang"))) object_method(obj, S_("bang"));
}

// The chooser's painting call: column, row, graphics, text offset, width, height.
void list_cellpaint(t_patcherlist *x, symbol *, long argc, atom *argv) {
    list_state *s = x->s;
    if (argc < 6) return;
    const long row = static_cast<long>(atom_getlong(argv + 1));
    auto *g = reinterpret_cast<t_jgraphics *>(atom_getobj(argv + 2));
    const double a = atom_getfloat(argv + 5);
    // Worked out before the early returns, so the pointer handlers have the width even while the
    // view is locked. A row 20 high gives an arrow zone of 15 and a circle 14 across.
    s->arrow_width = 0.75 * a;
    if (!g || !s->target_view || patcherview_get_locked(s->target_view)) return;
    // Rows count from 1, so the value 0 in arrow_row or clicked_row matches no cell.
    if (row != s->arrow_row && row != s->clicked_row) return;
    t_jrgba fill{}, outline{}, stroke{}, off{};
    jcolor_getcolor(S_("patcher_circle_fill"), &fill, &off);
    jcolor_getcolor(S_("patcher_circle_outline"), &outline, &off);
    jcolor_getcolor(S_("toolbar_enabled_off"), &stroke, &off);
    jgraphics_ellipse(g, 2, 3, a - 6, a - 6);
    jgraphics_set_source_jrgba(g, &fill);
    // The filled path is kept because the stroke below draws the same ellipse.
    jgraphics_fill_preserve(g);
    jgraphics_set_source_jrgba(g, &stroke);
    jgraphics_set_line_width(g, 1);
    jgraphics_stroke(g);
    jgraphics_set_source_jrgba(g, &outline);
    jgraphics_set_font_size(g, 27);
    jgraphics_move_to(g, 0.2 * a + 1, a);
    jgraphics_show_text(g, "\xe2\x80\xa3");
}

// --- Notifications --------------------------------------------------------------------------------

void list_notify(t_patcherlist *x, symbol *, symbol *msg, object *sender, void *data) {
    list_state *s = x->s;
    if (msg == S_("free")) {
        if (sender == s->chooser) s->chooser = nullptr;
        if (sender == s->target_view || sender == s->target_patcher) {
            if (sender == s->target_view) s->tinge = nullptr;
            // View and patcher are dropped as a pair, so when one is freed the other, still alive,
            // has to be detached before its pointer is lost.
            object *other = sender == s->target_view ? s->target_patcher : s->target_view;
            if (other) object_detach_byptr(&x->ob, other);
            s->target_view = s->target_patcher = nullptr;
        }
        for (object **label : {&s->sort_label, &s->sort_value, &s->sort_click, &s->kind_label, &s->kind_value,
                               &s->kind_click})
            if (sender == *label) *label = nullptr;
        s->watched.erase(sender);
        return;
    }
    if (sender && (sender == s->target_view || sender == s->target_patcher)) {
        if (msg == S_("attr_modified") && data) {
            auto *name = static_cast<symbol *>(object_method(data, S_("getname")));
            if (name == S_("selectedboxes")) {
                // A change of selection made through the chooser also comes back here.
                // updateselection then sets the chooser with updating on, its "modified" is
                // ignored, and the exchange ends.
                updateselection(x);
            } else if (name == S_("presentation")) {
                rebuild(x);
                schedule_selection(x);
            }
        } else if ((msg == S_("boxnotify_newobject") || msg == S_("boxnotify_freeobject")) && data) {
            // A box made or freed where another was: nothing read from the other holds.
            auto gone = s->summaries.find(static_cast<t_jbox *>(data));
            if (gone != s->summaries.end()) {
                forget_summary(gone->second);
                s->summaries.erase(gone);
                // seen may hold the address of the entry just erased. The next rebuild then finds
                // its boxes through the map and fills seen again. The rows themselves are not
                // changed here.
                s->seen.clear();
            }
        } else if (msg == S_("endtransaction") && sender == s->target_view) {
            // An edit may have changed any box: its summaries are read again.
            forget_summaries(s);
            rebuild(x);
            schedule_selection(x);
        }
        return;
    }
    if (sender && sender == s->chooser) {
        // Ignores changes that updateselection makes itself, and leaves a locked view's selection
        // alone.
        if (msg != S_("modified") || s->updating || !s->target_view || patcherview_get_locked(s->target_view)) return;
        long ac = 0;
        atom *av = nullptr;
        object_method(s->chooser, S_("getselection"), &ac, &av);
        // One pass over the boxes serves all selected rows; calling box_of_row for each would scan
        // the whole patcher every time.
        std::unordered_map<symbol *, t_jbox *> by_id;
        for (t_jbox *box : target_boxes(s))
            if (symbol *id = jbox_get_id(box)) by_id[id] = box;
        std::vector<atom> boxes;
        for (long i = 0; i < ac; ++i) {
            const long row = static_cast<long>(atom_getlong(av + i));
            if (row < 0 || static_cast<size_t>(row) >= s->row_ids.size()) continue;
            auto it = by_id.find(s->row_ids[static_cast<size_t>(row)]);
            if (it == by_id.end()) continue;
            atom a;
            atom_setobj(&a, it->second);
            boxes.push_back(a);
        }
        if (av) sysmem_freeptr(av);
        // An empty list is passed on too, so clearing the chooser's selection clears the view's.
        object_attr_setvalueof(s->target_view, S_("selectedboxes"), static_cast<long>(boxes.size()), boxes.data());
        return;
    }
    if (msg == S_("modified") && s->chooser && sender) {
        auto watched = s->watched.find(sender);
        if (watched == s->watched.end()) return;
        // The object is watched while its box is listed: the box is alive
        // (its object's "free" ends the watch).
        t_jbox *box = watched->second;
        auto kept = s->summaries.find(box);
        if (kept == s->summaries.end()) return;
        summary_entry &e = kept->second;
        // Taken before read_summary, which replaces the id this is checked against. If the box's
        // id has changed, the row is -1 and the chooser is left alone until a rebuild.
        const long row = row_of(s, box);
        read_summary(box, e);
        e.row = row;
        if (row < 0 || !e.text) return;
        // Replaces the text of one row in place. The row is not filtered or sorted again, so a
        // changed value does not move it until the next rebuild.
        object_method(s->chooser, S_("setstring"), num(static_cast<t_atom_long>(row)), e.text);
    }
}

// Lets go of everything outside the owner but keeps the state, including sort, kind and search.
// Pointers and maps are cleared as it goes, so a second call, as from list_free after a "close",
// finds nothing left to detach.
void list_close(t_patcherlist *x) {
    drop_tinge(x);
    unwatch_all(x);
    detach_target(x);
    list_state *s = x->s;
    if (s->chooser) object_detach_byptr(&x->ob, s->chooser);
    s->chooser = s->sort_label = s->sort_value = s->sort_click = nullptr;
    s->kind_label = s->kind_value = s->kind_click = nullptr;
    s->browser_patcher = nullptr;
}

void list_selection_task(t_patcherlist *x) { updateselection(x); }

void list_free(t_patcherlist *x) {
    // The state is needed by list_close and by the queued task, so it is deleted last, after the
    // queue element that could still run that task.
    if (!x->s) return;
    list_close(x);
    if (x->s->selection_q) qelem_free(x->s->selection_q);
    delete x->s;
    x->s = nullptr;
}

}  // namespace qor::content::patcherlist_impl

namespace qor::content {


// Gives the untranslated name, and an empty string for an index outside the table.
const char *patcherlist_sortname(long order) { return order >= 0 && order < 12 ? patcherlist_impl::kSortNames[order] : ""; }
const char *patcherlist_kindname(long kind) { return kind >= 0 && kind < 8 ? patcherlist_impl::kKindNames[kind] : ""; }

// A copy of the present state; for a null owner or one without state the fields keep their
// defaults. The object pointers are borrowed and hold only while those boxes exist.
patcherlist_view patcherlist_state(object *owner) {
    patcherlist_view v;
    if (!owner || !patcherlist_impl::as_list(owner)->s) return v;
    patcherlist_impl::list_state *s = patcherlist_impl::as_list(owner)->s;
    v.chooser = s->chooser;
    v.sort_label = s->sort_label;
    v.sort_value = s->sort_value;
    v.sort_click = s->sort_click;
    v.kind_label = s->kind_label;
    v.kind_value = s->kind_value;
    v.kind_click = s->kind_click;
    v.rows = static_cast<long>(s->row_ids.size());
    v.arrow_width = s->arrow_width;
    return v;
}

// The row counts from 0 here, unlike in the chooser's cell calls.
object *patcherlist_rowbox(object *owner, long row) {
    t_jbox *box = owner ? patcherlist_impl::box_of_row(patcherlist_impl::as_list(owner)->s, row) : nullptr;
    return box ? &box->b_ob : nullptr;
}

void patcherlist_setsort(object *owner, long order) {
    // Out-of-range values are refused here because set_value_labels and the popups index the name
    // table with the stored value.
    if (!owner || order < 0 || order >= kPatcherlistSortOrders) return;
    patcherlist_impl::t_patcherlist *x = patcherlist_impl::as_list(owner);
    x->s->sort = order;
    patcherlist_impl::rebuild(x);
    // Reordering gives the selected boxes other row numbers, so the chooser's selection has to be
    // set again.
    patcherlist_impl::schedule_selection(x);
    patcherlist_impl::set_value_labels(x);
}

void patcherlist_setkind(object *owner, long kind) {
    if (!owner || kind < 0 || kind >= kPatcherlistKinds) return;
    patcherlist_impl::t_patcherlist *x = patcherlist_impl::as_list(owner);
    x->s->kind = kind;
    patcherlist_impl::rebuild(x);
    patcherlist_impl::schedule_selection(x);
    patcherlist_impl::set_value_labels(x);
}

void patcherlist_updateselection(object *owner) {
    if (owner) patcherlist_impl::updateselection(patcherlist_impl::as_list(owner));
}

}  // namespace qor::content

namespace qor::content::patcherlist_impl {

extern "C" {

object *patcherlist_categoryowner_new(symbol *, symbol *classnamespace) {
    // The class pointer is set only after registration has succeeded, so no owner can be made
    // before that.
    if (!g_list_class) return nullptr;
    auto *x = static_cast<t_patcherlist *>(object_alloc(g_list_class));
    if (!x) return nullptr;
    x->s = new list_state;
    x->s->name_space = classnamespace ? classnamespace : S_("box");
    x->s->selection_q = qelem_new(x, as_method(list_selection_task));
    // Offered as an attribute and also used by list_cellclick to place the menu beside the clicked
    // row.
    x->rowheight = 20;
    x->detailsheight = 0;
    x->label = gensym_tr("List");
    x->description = gensym_tr("Patcher List View");
    x->omnistring = x->prefix = x->kind = S_("");
    x->results_classname = S_("");
    x->multiselect = 0;
    x->forcebrowserbar = 1;
    return &x->ob;
}

void patcherlist_categoryowner_initclass(void) {
    qorclass *c = class_new("patcherlist_categoryowner", as_method(patcherlist_categoryowner_new), as_method(list_free),
                            sizeof(t_patcherlist), nullptr, 0, 0);
    const std::pair<method, const char *> direct[] = {
        {as_method(list_close), "close"},
        {as_method(list_notify), "notify"},
        {as_method(list_layout), "layout"},
        {as_method(list_createobjects), "createobjects"},
        {as_method(list_targetviewchanged), "targetviewchanged"},
        {as_method(list_cellenter), "chooser_cellenter"},
        {as_method(list_cellexit), "chooser_cellexit"},
        {as_method(list_cellmoved), "chooser_cellmoved"},
        {as_method(list_cellclick), "chooser_cellclick"},
        {as_method(list_celldoubleclick), "chooser_celldoubleclick"},
        {as_method(list_cellreturn), "chooser_cellreturn"},
        {as_method(list_searchtext), "searchtext"},
        {as_method(list_clickscreen_mousedown), "clickscreen_mousedown"},
    };
    // These handlers take typed C arguments with no atom list, so each signature has to agree with
    // what the caller of that message passes.
    for (const auto &[m, name] : direct) class_addmethod(c, m, name, ARG_DIRECT, 0);
    // The chooser paints through a typed call.
    class_addmethod(c, as_method(list_cellpaint), "chooser_cellpaint", ARG_ATOMS, 0);
    using T = t_patcherlist;
    // Each attribute reads its field at a byte offset, so the type named here must match the
    // member's: "long" for t_atom_long, "symbol" for a symbol pointer, "char" for char.
    class_addattr(c, attr_offset_new("rowheight", S_("long"), 0, nullptr, nullptr, offsetof(T, rowheight)));
    class_addattr(c, attr_offset_new("detailsheight", S_("long"), 0, nullptr, nullptr, offsetof(T, detailsheight)));
    class_addattr(c, attr_offset_new("label", S_("symbol"), 0, nullptr, nullptr, offsetof(T, label)));
    class_addattr(c, attr_offset_new("description", S_("symbol"), 0, nullptr, nullptr, offsetof(T, description)));
    class_addattr(c, attr_offset_new("omnistring", S_("symbol"), 0, nullptr, nullptr, offsetof(T, omnistring)));
    class_addattr(c, attr_offset_new("prefix", S_("symbol"), 0, nullptr, nullptr, offsetof(T, prefix)));
    class_addattr(c, attr_offset_new("results_classname", S_("symbol"), 0, nullptr, nullptr,
                                     offsetof(T, results_classname)));
    class_addattr(c, attr_offset_new("multiselect", S_("char"), 0, nullptr, nullptr, offsetof(T, multiselect)));
    class_addattr(c, attr_offset_new("kind", S_("symbol"), 0, nullptr, nullptr, offsetof(T, kind)));
    class_addattr(c, attr_offset_new("forcebrowserbar", S_("char"), 0, nullptr, nullptr, offsetof(T, forcebrowserbar)));
    if (class_register(S_("nobox"), c) != 0) {
        // After a failed registration the class is released and g_list_class stays null; the
        // creator is not added either.
        class_free(c);
        return;
    }
    g_list_class = c;
    gensym("summary");
    gensym("appendstring");
    qor::content::categoryowner_addcreator(S_("browser_patcherlist"), patcherlist_categoryowner_new);
}

}  // extern "C"

}  // namespace qor::content::patcherlist_impl

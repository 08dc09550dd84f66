// "chooser": a one-column list of text items in a data view. Items come from
// messages, the saved "items" attribute, a named dictionary or files; the
// selection goes out of the outlets as an index and an item (or, with
// multiple selection, as "selectedindices" and "selecteditems").
//
// Messages may arrive on the scheduler thread while the data view paints on
// the main thread: the item list is only read or changed under the chooser's
// lock, and the data view's rows are rebuilt on the main thread by the
// chooser's own qelem, so that a rebuild still queued when the chooser is
// freed is dropped with it.
#include "objects/chooser/chooser.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <strings.h>

#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "qor/qor_internals.h"
#include "qor/qor_parameters.h"
#include "qor/qor_jpatcher_tree.h"

namespace qor::objects::chooser {

using qor::kernel::as_method;

namespace {

// Keeps a list of text items and lets a data view show it. Messages and attribute setters change
// x->items and then call refresh, which queues a rebuild that hands the view nothing but row
// numbers; the view calls back for the painting and text of each row. Rows count from 1, while the
// list and x->selected count from 0. Selections made by message go through select_indices, those
// made by the user through user_selected, and both end in output. Cleared items move to x->spare,
// from which later appends take them. chooser_initclass has to run first, since it sets the
// classes that boxes, items and drags are allocated from.
qorclass *g_chooser = nullptr;
qorclass *g_item = nullptr;
qorclass *g_drag = nullptr;

// The toolkit's double-click interval, in ms.
constexpr double kDoubleClickMs = 400;
// Rows of a multiple selection sent at most.
constexpr long kMostSelected = 1024;

double now_ms() {
    double t = 0;
    clock_getftime(&t);
    return t;
}

// --- Items ------------------------------------------------------------------

std::string text_of_atoms(long argc, atom *argv) {
    if (argc <= 0) return {};
    long size = 0;
    char *text = nullptr;
    // atom_gettext allocates the buffer because it gets a null pointer and a zero size, so the
    // text is copied into a std::string and the buffer freed here.
    atom_gettext(argc, argv, &size, &text, 0);
    std::string out = text ? text : "";
    if (text) sysmem_freeptr(text);
    return out;
}

void chooser_clear(t_chooser *x) {
    clear_items(x);
    refresh(x);
}

// All the atoms of the message become the text of one item. Path 0 says that the item has no
// folder of its own; drag_getname then falls back to the chooser's prefixpath.
void chooser_append(t_chooser *x, symbol *, long argc, atom *argv) {
    append_item(x, text_of_atoms(argc, argv).c_str(), 0);
    refresh(x);
}

// Copies the text; the string object is not freed here and stays with the caller.
void chooser_appendstring(t_chooser *x, object *str) {
    if (!str) return;
    const char *text = string_getptr(reinterpret_cast<t_string *>(str));
    append_item(x, text ? text : "", 0);
    refresh(x);
}

// The list made anew from string objects in one step (a caller that lists
// many rows at once): as a clear and an append of each, but under one lock
// and with one rebuild of the data view's rows.
void chooser_setstrings(t_chooser *x, long count, object **strs) {
    replace_items(x, count, reinterpret_cast<t_string **>(strs));
    refresh(x);
}

// An index for a message that changes the list: only a number names a
// position, and a message with anything else changes nothing.
bool is_index(t_chooser *x, const char *message, const atom *a) {
    if (a->type == ATOM_LONG || a->type == ATOM_FLOAT) return true;
    const std::string text = text_of_atoms(1, const_cast<atom *>(a));
    object_error(&x->box.b_ob, "%s: %s is not an index: the list is left as it was", message, text.c_str());
    return false;
}

// The first atom is the position and the remaining ones form the text of a single item, so fewer
// than two atoms insert nothing.
void chooser_insert(t_chooser *x, symbol *, long argc, atom *argv) {
    if (argc < 2 || !is_index(x, "insert", argv)) return;
    const t_atom_long at = atom_getlong(argv);
    // Made before the lock is taken, so that no allocation of an object happens while the painting
    // thread may be waiting for the list.
    t_chooseritem *item = item_new(text_of_atoms(argc - 1, argv + 1).c_str(), 0);
    if (!item) return;
    {
        std::lock_guard<std::mutex> g(*x->lock);
        const auto n = static_cast<t_atom_long>(x->items->size());
        // Positions outside the list are pulled to its ends: with 3 items, -5 inserts at 0 and 10
        // appends at 3.
        const t_atom_long pos = std::clamp<t_atom_long>(at, 0, n);
        x->items->insert(x->items->begin() + pos, item);
    }
    refresh(x);
}

// Checks every argument before touching the list, so one that is not a number leaves all the items
// in place. The doomed items are collected by pointer first, which keeps later indices valid: with
// a b c d, "delete 0 1" removes a and b, not a and c.
void chooser_delete(t_chooser *x, symbol *, long argc, atom *argv) {
    for (long i = 0; i < argc; ++i)
        if (!is_index(x, "delete", argv + i)) return;
    std::vector<t_chooseritem *> gone;
    {
        std::lock_guard<std::mutex> g(*x->lock);
        // Every position names an item as the list was before the message.
        for (long i = 0; i < argc; ++i) {
            const t_atom_long k = atom_getlong(argv + i);
            // An index outside the list is passed over without a message, and the others still
            // count.
            if (k < 0 || k >= static_cast<t_atom_long>(x->items->size())) continue;
            t_chooseritem *item = (*x->items)[static_cast<size_t>(k)];
            // A repeated index, as in "delete 1 1", must not enter the item twice, or the loop
            // below would free it twice.
            if (std::find(gone.begin(), gone.end(), item) == gone.end()) gone.push_back(item);
        }
        std::erase_if(*x->items, [&](t_chooseritem *i) { return std::find(gone.begin(), gone.end(), i) != gone.end(); });
    }
    // Freed only after they have left the list, so no other thread can reach them through it.
    // Unlike a clear, a delete does not keep its items as spares.
    for (t_chooseritem *item : gone) item_free(item);
    refresh(x);
}

// Replaces the text of one item in place. The number of rows stays the same, so a redraw is enough
// and no rebuild is queued. An index outside the list does nothing.
void chooser_setstring(t_chooser *x, t_atom_long index, object *str) {
    if (!str) return;
    const char *text = string_getptr(reinterpret_cast<t_string *>(str));
    {
        std::lock_guard<std::mutex> g(*x->lock);
        if (index < 0 || index >= static_cast<t_atom_long>(x->items->size())) return;
        *(*x->items)[static_cast<size_t>(index)]->text = text ? text : "";
    }
    redraw(x);
}

// The flag is stored inverted: 0 disables the item, anything else enables it. draw_item_text reads
// the stored value and halves the opacity of the text.
void chooser_enableitem(t_chooser *x, t_atom_long index, t_atom_long flag) {
    {
        std::lock_guard<std::mutex> g(*x->lock);
        if (index < 0 || index >= static_cast<t_atom_long>(x->items->size())) return;
        (*x->items)[static_cast<size_t>(index)]->disabled = flag == 0;
    }
    redraw(x);
}

// Sorts without regard to case, upward when the argument is above zero and downward otherwise, so
// 0 sorts downward as well. The sort is stable: b, A, a sorted upward gives A, a, b, with A still
// ahead of a.
void chooser_sort(t_chooser *x, t_atom_long ascending) {
    {
        std::lock_guard<std::mutex> g(*x->lock);
        std::stable_sort(x->items->begin(), x->items->end(), [&](t_chooseritem *a, t_chooseritem *b) {
            const int c = strcasecmp(a->text->c_str(), b->text->c_str());
            return ascending > 0 ? c < 0 : c > 0;
        });
    }
    refresh(x);
}

// The count goes out of the last outlet, the dump outlet, so it cannot be mistaken for a selected
// index from the first.
void chooser_count(t_chooser *x) {
    atom a;
    atom_setlong(&a, item_count(x));
    outlet_anything(x->out[5], S("count"), 1, &a);
}

// "items": one item per run of atoms between commas; "<empty>" for none.
t_qor_err items_get(t_chooser *x, object *, long *ac, atom **av) {
    std::vector<atom> out;
    {
        std::lock_guard<std::mutex> g(*x->lock);
        for (t_chooseritem *item : *x->items) {
            // The comma goes in before an item, not after it, so the result has no trailing one:
            // the items "a 1" and "b" give a 1 , b.
            if (!out.empty()) {
                atom comma{};
                comma.type = ATOM_COMMA;
                out.push_back(comma);
            }
            long n = 0;
            atom *parsed = nullptr;
            // Each text is parsed back into typed atoms, so the item "a 1" is returned as a symbol
            // and an integer and not as one symbol.
            if (atom_setparse(&n, &parsed, item->text->c_str()) == 0 && parsed) {
                out.insert(out.end(), parsed, parsed + n);
                sysmem_freeptr(parsed);
            }
        }
    }
    // A list with no items, or whose items all parse to nothing, holds at most commas. It is
    // reported as the one symbol that items_set recognises as an empty list.
    bool any = false;
    for (const atom &a : out) any = any || a.type != ATOM_COMMA;
    if (!any) {
        out.clear();
        atom e;
        atom_setsym(&e, S("<empty>"));
        out.push_back(e);
    }
    char alloc = 0;
    if (atom_alloc_array(static_cast<long>(out.size()), ac, av, &alloc) != 0) return -1;
    std::copy(out.begin(), out.end(), *av);
    *ac = static_cast<long>(out.size());
    return 0;
}

// Takes what items_get returns, so a saved list comes back as it was stored. The old list is
// dropped first, whatever the new value holds.
t_qor_err items_set(t_chooser *x, object *, long ac, atom *av) {
    clear_items(x);
    if (!(ac == 1 && av[0].type == ATOM_SYM && av[0].value.w_sym == S("<empty>"))) {
        long start = 0;
        // The loop runs one step past the last atom so that the final run is added without a
        // closing comma. For a 1 , b the comma at 2 adds "a 1" and the end at 4 adds "b". Two
        // commas in a row leave an empty run, which adds nothing.
        for (long i = 0; i <= ac; ++i) {
            const bool comma =
                i < ac && (av[i].type == ATOM_COMMA || (av[i].type == ATOM_SYM && av[i].value.w_sym == S(",")));
            if (i < ac && !comma) continue;
            if (i > start) append_item(x, text_of_atoms(i - start, av + start).c_str(), 0);
            start = i + 1;
        }
    }
    refresh(x);
    return 0;
}

// Replaces the list with the atoms under "items" in a registered dictionary, one item per atom,
// where items_set makes one item per comma-separated run. If the key is missing or holds nothing,
// the present list stays.
void chooser_dictionary(t_chooser *x, symbol *name) {
    t_dictionary *d = dictobj_findregistered_retain(name);
    if (!d) return;
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, S("items"), &ac, &av) == 0 && ac > 0) {
        clear_items(x);
        for (long i = 0; i < ac; ++i) append_item(x, text_of_atoms(1, av + i).c_str(), 0);
        refresh(x);
        // The list was changed without going through the attribute's setter, so those watching
        // "items" are told here.
        if (object *attr = static_cast<object *>(object_attr_get(x, S("items"))))
            object_notify(x, S("attr_modified"), attr);
    }
    // Balances the retain made by the lookup. It comes last because the atoms read above came from
    // the dictionary.
    dictobj_release(d);
}

// --- Output -----------------------------------------------------------------

void output_one(t_chooser *x, t_atom_long i, bool dbl) {
    std::string text;
    short path = 0;
    symbol *sel = S("");
    symbol *arg = nullptr;
    if (item_at(x, static_cast<long>(i), &text, &path)) sel = prefixed(x, text, path, false, &arg);
    atom a;
    if (arg) atom_setsym(&a, arg);
    outlet_anything(x->out[dbl ? 3 : 1], sel, arg ? 1 : 0, arg ? &a : nullptr);
    outlet_int(x->out[dbl ? 2 : 0], i);
}

// Sends every selected item in one message and their indices in a second one, in the same order,
// so the two lists match position by position.
void output_multiple(t_chooser *x, bool dbl) {
    std::vector<atom> items, indices;
    if (t_atom_long *rows = x->dv.getselectedrows()) {
        // The view returns rows counted from 1 and ended by a 0: 2 4 0 stands for the indices 1
        // and 3. The cap also keeps the sizes below within the short they are cast to.
        for (long k = 0; rows[k] && k < kMostSelected; ++k) {
            const long i = static_cast<long>(rows[k] - 1);
            std::string text;
            short path = 0;
            // A selected row may have lost its item while a rebuild is still queued. It is then
            // left out of both lists, which keeps them the same length.
            if (!item_at(x, i, &text, &path)) continue;
            atom s, n;
            atom_setsym(&s, prefixed(x, text, path, true, nullptr));
            atom_setlong(&n, i);
            items.push_back(s);
            indices.push_back(n);
        }
        // The row array is handed over by the view and has to be freed here.
        sysmem_freeptr(rows);
    }
    outlet_anything(x->out[dbl ? 3 : 1], S("selecteditems"), static_cast<short>(items.size()), items.data());
    outlet_anything(x->out[dbl ? 2 : 0], S("selectedindices"), static_cast<short>(indices.size()), indices.data());
}

void output(t_chooser *x, t_atom_long i, bool dbl) {
    if (x->multiselect)
        output_multiple(x, dbl);
    else
        output_one(x, i, dbl);
}

// --- Selecting ----------------------------------------------------------------

// Selects the indices (only the first without multiple selection); true when
// at least one was in range.
bool select_indices(t_chooser *x, long argc, const t_atom_long *indices) {
    // With no indices the view's selection is cleared. The false result keeps callers such as
    // chooser_int from sending anything.
    if (argc <= 0) {
        x->dv.selectnone();
        return false;
    }
    const long count = item_count(x);
    std::vector<t_atom_long> rows;
    const long n = x->multiselect ? argc : 1;
    for (long k = 0; k < n; ++k) {
        const t_atom_long i = indices[k];
        // Indices outside the list are dropped one by one, and the rest are still selected.
        if (i < 0 || i >= count) continue;
        // x->selected holds a single index even with multiple selection: the first one given. The
        // view gets the same index plus one, which leaves 0 free to end the row list.
        if (k == 0) x->selected = i;
        rows.push_back(i + 1);
    }
    if (rows.empty()) return false;
    object_notify(x, S("modified"), nullptr);
    // While this is set, user_selected ignores what the view reports. Without it, a selection made
    // by a message would be taken for the user's and send output, which would defeat "set".
    x->selecting = 1;
    if (rows.size() == 1 && !x->multiselect) {
        x->dv.selectcell(column_name(), rows[0]);
    } else {
        // The view expects a closing 0 after the rows, and the count passed with them leaves that
        // 0 out.
        rows.push_back(0);
        x->dv.selectmulti(static_cast<t_atom_long>(rows.size() - 1), rows.data());
    }
    x->selecting = 0;
    redraw(x);
    return true;
}

bool select_atoms(t_chooser *x, long argc, atom *argv) {
    std::vector<t_atom_long> v;
    for (long i = 0; i < argc; ++i) v.push_back(atom_getlong(argv + i));
    return select_indices(x, argc, v.data());
}

bool select_one(t_chooser *x, t_atom_long i) { return select_indices(x, 1, &i); }

// Selects without sending anything, whereas an int selects and then outputs.
void chooser_set(t_chooser *x, symbol *, long argc, atom *argv) { select_atoms(x, argc, argv); }
// Sends only when the index named an item, so a number outside the list is silent and leaves the
// selection as it was.
void chooser_int(t_chooser *x, t_atom_long n) {
    if (select_one(x, n)) output(x, x->selected, false);
}
// Fractions are cut toward zero: 2.9 selects index 2.
void chooser_float(t_chooser *x, double f) { chooser_int(x, static_cast<t_atom_long>(std::trunc(f))); }
// Repeats the current selection. The test keeps a bang silent when the list is empty or has become
// shorter than the stored index.
void chooser_bang(t_chooser *x) {
    if (x->selected < item_count(x)) output(x, x->selected, false);
}
void chooser_deselect(t_chooser *x) { x->dv.selectnone(); }
// There is no wrapping: past the last item, or before the first, select_indices finds nothing in
// range, so the selection stays and nothing is sent.
void chooser_next(t_chooser *x) { chooser_int(x, x->selected + 1); }
void chooser_prev(t_chooser *x) { chooser_int(x, x->selected - 1); }
void chooser_setnext(t_chooser *x) { select_one(x, x->selected + 1); }
void chooser_setprev(t_chooser *x) { select_one(x, x->selected - 1); }

// Selects an item by its text. The message name and its arguments are joined with a space and
// compared exactly, case included; the first of several equal items wins, and a text not in the
// list does nothing.
void chooser_anything(t_chooser *x, symbol *s, long argc, atom *argv) {
    std::string text = s ? s->name : "";
    if (argc > 0) text += " " + text_of_atoms(argc, argv);
    long found = -1;
    {
        std::lock_guard<std::mutex> g(*x->lock);
        for (size_t i = 0; i < x->items->size(); ++i)
            if (*(*x->items)[i]->text == text) {
                found = static_cast<long>(i);
                break;
            }
    }
    // Called after the lock is released, because chooser_int takes it again through item_count and
    // a std::mutex locked twice by one thread hangs.
    if (found >= 0) chooser_int(x, found);
}

// The user selected a row of the data view (rows count from 1).
void user_selected(t_chooser *x, t_atom_long row, bool dbl) {
    // The view may also report selections that select_indices asked for; those are not the user's.
    if (x->selecting) return;
    // chooser_click compares against this time, so it has to be stored for each selection the user
    // makes.
    x->lastselection = now_ms();
    x->selected = row - 1;
    object_notify(x, S("modified"), nullptr);
    output(x, x->selected, dbl);
}

void chooser_selectedrow(t_chooser *x, t_atom_long row) { user_selected(x, row, false); }

// The data view's clicks and pointer reports come as direct calls: the cell's
// rectangle and the point as doubles.
void chooser_doubleclick(t_chooser *x, symbol *column, t_atom_long row, t_rect *, double px, double py) {
    t_pt point{px, py};
    t_pt *pt = &point;
    // Tested here as well as in user_selected, because the listener must not hear of a double
    // click that is being ignored.
    if (x->selecting) return;
    user_selected(x, row, true);
    if (x->listener) ui::call(x->listener, "chooser_celldoubleclick", column, ui::num(row), pt);
}

void chooser_click(t_chooser *x, symbol *column, t_atom_long row, t_rect *, double px, double py) {
    t_pt point{px, py};
    t_pt *pt = &point;
    const double t = now_ms();
    // A click on the row already selected sends it again only if selectedclick is on and the last
    // selection is more than 400 ms old. With a selection at 1000 ms, a click at 1300 is dropped
    // and one at 1500 is sent. This keeps the click that selected the row, and the second half of
    // a double click, from being reported twice.
    if (row - 1 == x->selected && x->selectedclick && t - x->lastselection > kDoubleClickMs && !x->selecting) {
        // Restarts the interval, so quick repeated clicks on the row do not each send.
        x->lastselection = t;
        output(x, row - 1, false);
    }
    if (pt) preview_click(x, static_cast<long>(row), pt->x, pt->y);
    if (x->listener) ui::call(x->listener, "chooser_cellclick", column, ui::num(row), pt);
}

// Passes a pointer report on to the listener and then redraws the column, since the listener can
// paint into the cells through chooser_cellpaint and its drawing may depend on where the pointer
// is.
void listener_cell(t_chooser *x, const char *what, symbol *column, t_atom_long row, t_pt *pt) {
    if (!x->listener) return;
    ui::call(x->listener, what, column, ui::num(row), pt);
    x->dv.redrawcolumn(column_name());
}
void chooser_cellenter(t_chooser *x, symbol *c, t_atom_long r, double px, double py) {
    t_pt p{px, py};
    listener_cell(x, "chooser_cellenter", c, r, &p);
}
void chooser_cellexit(t_chooser *x, symbol *c, t_atom_long r, double px, double py) {
    t_pt p{px, py};
    listener_cell(x, "chooser_cellexit", c, r, &p);
}
void chooser_cellmoved(t_chooser *x, symbol *c, t_atom_long r, double px, double py) {
    t_pt p{px, py};
    listener_cell(x, "chooser_cellmoved", c, r, &p);
}
void chooser_cellreturn(t_chooser *x, t_atom_long row) {
    if (x->listener) ui::call(x->listener, "chooser_cellreturn", ui::num(row));
}

// --- Value interface ------------------------------------------------------------

t_qor_err chooser_getvalueof(t_chooser *x, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    atom_setlong(*av, x->selected);
    *ac = 1;
    return 0;
}

// Goes through chooser_int, so restoring a value sends output as if the number had arrived in the
// inlet.
t_qor_err chooser_setvalueof(t_chooser *x, long ac, atom *av) {
    if (ac > 0) chooser_int(x, atom_getlong(av));
    return 0;
}

// The selected index goes into the preset being stored.
void chooser_preset(t_chooser *x) { preset_int(&x->box.b_ob, x->selected); }

// The selected index, or with multiple selection the selected rows.
void chooser_getselection(t_chooser *x, long *ac, atom **av) {
    if (!ac || !av) return;
    std::vector<t_atom_long> rows;
    if (x->multiselect) {
        if (t_atom_long *r = x->dv.getselectedrows()) {
            // The array ends at the first 0. Rows are turned into indices by taking one off, and
            // the array is freed afterwards.
            for (long k = 0; r[k]; ++k) rows.push_back(r[k] - 1);
            sysmem_freeptr(r);
        }
    } else {
        rows.push_back(x->selected);
    }
    char alloc = 0;
    *ac = 0;
    // The count is set to zero beforehand, so with no selection or a failed allocation the caller
    // sees an empty result.
    if (rows.empty() || atom_alloc_array(static_cast<long>(rows.size()), ac, av, &alloc) != 0) return;
    for (size_t i = 0; i < rows.size(); ++i) atom_setlong(*av + i, rows[i]);
    *ac = static_cast<long>(rows.size());
}

// --- Painting -------------------------------------------------------------------

double font_height(t_chooser *x) {
    const double size = jbox_get_fontsize(&x->box);
    return size > 0 ? size : 12.0;
}

// Derives the row height and the effective margin from the font: size 12 gives rows of 19.2 and a
// margin of 9 (9.6 cut to a whole number). A margin other than 0 set by the user takes the place
// of the derived one. Has to run again whenever the font changes, which chooser_notify sees to.
void measure(t_chooser *x) {
    const double f = font_height(x);
    x->dv.setheight(1.6 * f);
    x->rowheight = 1.6 * f;
    x->effmargin = x->margin ? x->margin : static_cast<t_atom_long>(0.8 * f);
    x->measurepending = 0;
}

// Returns null for a view that offers no drawing context, and the paint methods then draw nothing.
t_jgraphics *context_of(object *view) {
    if (!view || !zgetfn(view, S("get_jgraphics"))) return nullptr;
    return static_cast<t_jgraphics *>(ui::call(view, "get_jgraphics"));
}

void fill_cell(t_jgraphics *g, const double *c, double w, double h) {
    jgraphics_set_source_rgba(g, c[0], c[1], c[2], c[3]);
    jgraphics_rectangle(g, 0, 0, w, h);
    jgraphics_fill(g);
}

// The item's text on one line, cut with an ellipsis, after the margin and
// the preview, in the box font and the text colour (half as opaque for a
// disabled item), justified by the box's "textjustification".
void draw_item_text(t_chooser *x, t_jgraphics *g, t_atom_long row, double offset, double w, double h) {
    std::string text;
    bool disabled = false;
    {
        const std::lock_guard<std::mutex> hold(*x->lock);
        const t_atom_long i = row - 1;
        // The view can still ask for a row whose item has just been removed; nothing is drawn for
        // it until the rebuild runs.
        if (i < 0 || i >= static_cast<t_atom_long>(x->items->size())) return;
        const t_chooseritem *item = (*x->items)[static_cast<size_t>(i)];
        if (item->text) text = *item->text;
        disabled = item->disabled != 0;
    }
    if (text.empty()) return;
    symbol *name = jbox_get_fontname(&x->box);
    t_jfont *font = jfont_create(name && name->name[0] ? name->name : "Arial", 0, 0, font_height(x));
    t_jtextlayout *layout = jtextlayout_create();
    if (!font || !layout) {
        // Either one may have been made without the other, so each is released on its own.
        if (font) jfont_destroy(font);
        if (layout) jtextlayout_destroy(layout);
        return;
    }
    long justification = JGRAPHICS_TEXT_JUSTIFICATION_VCENTERED;
    // Values other than 0, 1 and 2 add no horizontal flag and leave only the vertical centring.
    switch (object_attr_getlong(x, S("textjustification"))) {
        case 0: justification |= JGRAPHICS_TEXT_JUSTIFICATION_LEFT; break;
        case 1: justification |= JGRAPHICS_TEXT_JUSTIFICATION_HCENTERED; break;
        case 2: justification |= JGRAPHICS_TEXT_JUSTIFICATION_RIGHT; break;
        default: break;
    }
    const double margin = static_cast<double>(x->effmargin);
    // The text starts after the left margin and the preview, and the width gives up both margins
    // and the preview. With a cell 100 wide, a margin of 9 and an offset of 24, it starts at 33
    // and is 58 wide.
    jtextlayout_set(layout, text.c_str(), font, margin + offset, 0, w - (2 * margin + offset), h, justification,
                    JGRAPHICS_TEXTLAYOUT_USEELLIPSIS);
    t_jrgba colour{x->textcolor[0], x->textcolor[1], x->textcolor[2], x->textcolor[3] * (disabled ? 0.5 : 1.0)};
    jtextlayout_settextcolor(layout, &colour);
    jtextlayout_draw(layout, g);
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

// As the data view paints a custom cell: patcher view, column, row, selected,
// the row's index, width and height.
void chooser_paintitem(t_chooser *x, object *view, symbol *column, t_atom_long row, t_atom_long selected, void *,
                       t_atom_long width, t_atom_long height) {
    t_jgraphics *g = context_of(view);
    if (!g) return;
    const auto w = static_cast<double>(width), h = static_cast<double>(height);
    x->rowheight = h;
    if (selected) {
        // Without a custom selection colour the cell is filled with full transparency, so the
        // selection shown by the view itself is not covered.
        static const double clear[4] = {0, 0, 0, 0};
        fill_cell(g, x->useselectioncolor ? x->selectioncolor : clear, w, h);
    } else {
        fill_cell(g, (row % 2) ? x->stripecolor : x->bgcolor, w, h);
    }
    // The text below uses the effective margin, so an outstanding measurement has to be made
    // before it is drawn.
    if (x->measurepending) measure(x);
    double offset = 0;
    if (x->preview) {
        preview_paint(x, g, static_cast<long>(row), h);
        // The preview takes up 1.2 row heights, and both the listener and the text are told to
        // start after it: 24 for a row 20 high.
        offset = 1.2 * h;
    }
    if (x->listener) {
        atom args[6];
        atom_setsym(args, column);
        atom_setlong(args + 1, row);
        atom_setobj(args + 2, g);
        atom_setfloat(args + 3, offset);
        atom_setfloat(args + 4, w);
        atom_setfloat(args + 5, h);
        // Sent only if the listener has the method, so a listener may take clicks without
        // painting. It runs before the text is drawn and so cannot cover it.
        if (zgetfn(x->listener, S("chooser_cellpaint"))) typedmess(x->listener, S("chooser_cellpaint"), 6, args);
    }
    draw_item_text(x, g, row, offset, w, h);
}

void chooser_paint(t_chooser *x, object *view) {
    t_jgraphics *g = context_of(view);
    if (!g) return;
    t_rect r{};
    jbox_get_rect_for_view(&x->box, view, &r);
    fill_cell(g, x->bgcolor, r.width, r.height);
}

// The single column is kept as wide as the box, cut to whole pixels.
long chooser_oksize(t_chooser *x, t_rect *r) {
    if (r) x->dv.column_set(column_name(), "width", ui::num(static_cast<t_atom_long>(r->width)));
    return 0;
}

void chooser_getrowcolor(t_chooser *x, t_atom_long, t_atom_long flag, t_jrgba *c) {
    if (!c) return;
    const double *v = flag ? x->bgcolor : x->stripecolor;
    *c = t_jrgba{v[0], v[1], v[2], v[3]};
}

// Writes at most size bytes including the closing zero, so long texts are cut. A row without an
// item gives an empty string.
void chooser_getcelltext(t_chooser *x, symbol *, t_atom_long row, char *out, long size) {
    if (!out || size <= 0) return;
    std::string text;
    short path = 0;
    if (!item_at(x, static_cast<long>(row - 1), &text, &path)) text.clear();
    std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
}

// Serves both the cells and the empty background, so the box's hint appears everywhere. The text
// is a fresh allocation that passes to the caller, or null when there is no hint.
void chooser_tooltip(t_chooser *x, symbol *, t_atom_long, t_atom_long, char **text) {
    if (!text) return;
    symbol *hint = object_attr_getsym(x, S("hint"));
    *text = nullptr;
    if (!hint || !hint->name[0]) return;
    const size_t n = std::strlen(hint->name) + 1;
    if ((*text = sysmem_newptr(static_cast<long>(n)))) std::memcpy(*text, hint->name, n);
}

void chooser_nothing(t_chooser *) {}
void chooser_mouseenter(t_chooser *x) { object_method(x, S("show_annotation")); }
void chooser_mouseleave(t_chooser *x) { object_method(x, S("clear_annotation")); }
void chooser_focusgained(t_chooser *x) {
    x->focus = 1;
    redraw(x);
}
void chooser_focuslost(t_chooser *x) {
    x->focus = 0;
    redraw(x);
}

// Answers 1 only when a "jspainter" object is attached to the box; the method after it hands the
// painting to that same object.
long chooser_haspaintoverchildren(t_chooser *x) {
    object *painter = nullptr;
    return object_obex_lookup(x, S("jspainter"), &painter) == 0 && painter ? 1 : 0;
}
void chooser_performpaintoverchildren(t_chooser *x, object *view) {
    object *painter = nullptr;
    if (object_obex_lookup(x, S("jspainter"), &painter) == 0 && painter) ui::call(painter, "paint", x, view);
}

void chooser_newpatcherview(t_chooser *x, object *view) { ui::call(x->dv.view, "patchervis", view, x); }
void chooser_freepatcherview(t_chooser *x, object *view) { ui::call(x->dv.view, "patcherinvis", view); }

// --- Dragging -------------------------------------------------------------------

struct t_chooserdrag {
    object ob;
    t_atom_long row;
    t_chooser *chooser;
    symbol *dragrole;
};

symbol *drag_getname(t_chooserdrag *d) {
    std::string text;
    short path = 0;
    if (!d->chooser || !item_at(d->chooser, static_cast<long>(d->row - 1), &text, &path)) return S("");
    // The item's own folder comes before the chooser's prefix folder. With neither, or when no
    // absolute path can be made, the bare text is the name.
    const short folder = path ? path : d->chooser->prefixpath;
    if (folder) {
        char abs[QOR_PATH_CHARS];
        if (path_toabsolutesystempath(folder, text.c_str(), abs) == 0) return S(abs);
    }
    return S(text.c_str());
}
void drag_dropaction(t_chooserdrag *) {}

// Makes the object the view drags for a row, or returns null to refuse the drag: when dragging is
// off, when the row has no item, or when the text does not name a file of a known kind. That kind
// becomes the drag role.
object *chooser_getrowobject(t_chooser *x, t_atom_long row) {
    if (!x->enabledrag) return nullptr;
    std::string text;
    short path = 0;
    if (!item_at(x, static_cast<long>(row - 1), &text, &path)) return nullptr;
    symbol *kind = nullptr;
    if (filekind_getname_fromfilename(text.c_str(), 0, &kind) != 0 || !kind || !kind->name[0]) return nullptr;
    auto *d = static_cast<t_chooserdrag *>(object_alloc(g_drag));
    if (!d) return nullptr;
    d->row = row;
    d->chooser = x;
    d->dragrole = kind;
    return &d->ob;
}

// --- Attributes -----------------------------------------------------------------

constexpr long kMostMargin = 1000;

t_qor_err margin_set(t_chooser *x, object *, long ac, atom *av) {
    if (ac < 1) return 0;
    // The text is laid out between the margins: one below zero or wider
    // than any box lays it out millions of pixels long.
    const double v = atom_getfloat(av);
    // Written as the negation of the valid range so that a not-a-number value, for which every
    // comparison is false, is refused too.
    if (!(v >= 0 && v <= kMostMargin)) {
        object_error(&x->box.b_ob, "margin: %g is not between 0 and %ld: the margin is left as it was", v, kMostMargin);
        return 0;
    }
    x->margin = atom_getlong(av);
    // The effective margin is worked out again at once, since painting reads that and not the
    // attribute. A margin of 0 means one derived from the font.
    const double f = font_height(x);
    x->effmargin = x->margin ? x->margin : static_cast<t_atom_long>(0.8 * f);
    return 0;
}

t_qor_err headerheight_set(t_chooser *x, object *, long ac, atom *av) {
    if (ac < 1) return 0;
    const t_atom_long v = atom_getlong(av);
    // Heights outside 0 to 99 are ignored without a message, and the present height stays.
    if (v < 0 || v > 99) return 0;
    x->headerheight = v;
    ui::call(x->dv.view, "setcolumnheaderheight", ui::num(v));
    return 0;
}

t_qor_err headerlabel_set(t_chooser *x, object *, long ac, atom *av) {
    symbol *s = ac > 0 && av[0].type == ATOM_SYM ? av[0].value.w_sym : S("");
    // Equal symbols share one pointer, so comparing pointers is enough to tell that the label has
    // not changed.
    if (s == x->headerlabel) return 0;
    x->headerlabel = s;
    x->dv.column_set(column_name(), "label", s);
    return 0;
}

t_qor_err multiselect_set(t_chooser *x, object *, long ac, atom *av) {
    const char v = ac > 0 && atom_getlong(av) != 0;
    if (v == x->multiselect) return 0;
    x->multiselect = v;
    x->dv.setflag("canselectmultiple", v);
    // Prefix mode 1 and multiple selection exclude each other, so switching the selection on sets
    // the mode back to 0 and says so.
    if (v && x->prefixmode == 1) {
        object_warn(&x->box.b_ob, "multiple selection disables prefix mode 1");
        x->prefixmode = 0;
    }
    return 0;
}

t_qor_err keynavigate_set(t_chooser *x, object *, long ac, atom *av) {
    const char v = ac > 0 && atom_getlong(av) != 0;
    if (v == x->keynavigate) return 0;
    x->keynavigate = v;
    // The search column is what lets typed keys find an item; passing null switches the search
    // off.
    ui::call(x->dv.view, "setsearchcolumn", v ? column_name() : nullptr);
    return 0;
}

t_qor_err enabledrag_set(t_chooser *x, object *, long ac, atom *av) {
    x->enabledrag = ac > 0 && atom_getlong(av) != 0;
    // The setting is kept in two places: the view uses its flag to start drags, and
    // chooser_getrowobject checks the field.
    x->dv.setflag("dragenabled", x->enabledrag);
    return 0;
}

// Offers each notification to the preview first and stops there if it was meant for it. The rest
// go on to the box's own handler, after a font change of the chooser itself has caused the rows to
// be measured again.
t_qor_err chooser_notify(t_chooser *x, symbol *s, symbol *msg, void *sender, void *data) {
    if (preview_notify(x, msg, sender)) return 0;
    if (msg == S("attr_modified") && sender == x && data) {
        symbol *name = static_cast<symbol *>(object_method(data, S("getname")));
        if (name == S("fontname") || name == S("fontsize") || name == S("fontface")) measure(x);
    }
    return jbox_notify(&x->box, s, msg, sender, data);
}

// The caller's buffer must hold 500 characters. The outlet texts depend on multiselect, because
// the same outlets then carry lists.
void chooser_assist(t_chooser *x, void *, long m, long a, char *s) {
    if (!s) return;
    static const char *const single[6] = {"Index (Message or Single-Click)", "Item (Message or Single-Click)",
                                          "Index (Double-Click)", "Item (Double-Click)", "Preview Control",
                                          "Dump Outlet"};
    static const char *const multiple[6] = {"selectedindices Message (Message or Single-Click)",
                                            "selecteditems Message (Message or Single-Click)",
                                            "selectedindices Message (Double-Click)",
                                            "selecteditems Message (Double-Click)", "Preview Control", "Dump Outlet"};
    if (m == 1) {
        std::snprintf(s, 500, "Messages");
    } else if (a >= 0 && a < 6) {
        std::snprintf(s, 500, "%s", (x->multiselect ? multiple : single)[a]);
    }
}

// --- Creation -------------------------------------------------------------------

void *chooser_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_chooser) return nullptr;
    auto *x = static_cast<t_chooser *>(object_alloc(g_chooser));
    if (!x) return nullptr;
    // object_alloc returns plain memory on which no C++ constructor has run, so these members are
    // constructed in place, and the containers and the lock are held by pointer.
    new (&x->dv) ui::dataview;
    new (&x->selected) std::atomic<t_atom_long>(0);
    new (&x->selecting) std::atomic<char>(0);
    x->items = new std::vector<t_chooseritem *>;
    x->spare = new std::vector<t_chooseritem *>;
    x->lock = new std::mutex;
    // 1. The data view and its one column.
    x->dv.view = ui::make("jdataview");
    ui::call(x->dv.view, "setclient", x);
    ui::call(x->dv.view, "addcolumn", column_name());
    x->dv.column_set(column_name(), "label", S(""));
    // The names given to the view here are messages it sends back to the chooser. Each has to
    // match a method name registered in chooser_initclass, so a change to one needs the same
    // change there.
    x->dv.column_set(column_name(), "custompaint", S("paintitem"));
    x->dv.column_set(column_name(), "maxwidth", ui::num(8000));
    x->dv.column_set(column_name(), "cellclickmsg", S("click"));
    x->dv.column_set(column_name(), "cellentermsg", S("cellenter"));
    x->dv.column_set(column_name(), "cellexitmsg", S("cellexit"));
    x->dv.column_set(column_name(), "cellmovedmsg", S("cellmoved"));
    // Set here directly because keynavigate_set does nothing when the value is unchanged, and the
    // default is already on.
    ui::call(x->dv.view, "setsearchcolumn", column_name());
    ui::call(x->dv.view, "setreturnkeycolumn", column_name());
    ui::call(x->dv.view, "setreturnkeymessage", S("cellreturn"));
    x->dv.setflag("autosizerightcolumn", 1);
    ui::call(x->dv.view, "setcolumnheaderheight", ui::num(0));
    // 2. The box, the outlets, the rebuild and the preview.
    if (jbox_new(&x->box, 0x147, argc, argv) != 0) {
        // The box could not be made, so what was built so far is taken down by hand. Setting the
        // lock to null tells chooser_free, which object_free runs, to return at once.
        if (x->dv.view) object_free(x->dv.view);
        delete x->items;
        delete x->spare;
        delete x->lock;
        x->items = nullptr;
        x->spare = nullptr;
        x->lock = nullptr;
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    // Outlets are added from right to left, so the loop counts down and out[0] ends up leftmost.
    for (int i = 5; i >= 0; --i) x->out[i] = outlet_new(x, nullptr);
    // Runs on the main thread and gives the view the row numbers 1 to n in place of its old rows.
    // The texts are not passed; they are fetched when a row is painted.
    x->rebuild = qelem_new(x, as_method(+[](t_chooser *c) {
        const long n = item_count(c);
        c->dv.clear();
        std::vector<t_atom_long> ids(static_cast<size_t>(n));
        for (long i = 0; i < n; ++i) ids[static_cast<size_t>(i)] = i + 1;
        if (n) c->dv.addrows(n, ids.data());
        c->dv.redrawcolumn(column_name());
        redraw(c);
    }));
    x->redrawq = qelem_new(x, as_method(+[](t_chooser *c) { jbox_redraw(&c->box); }));
    // Defaults come before the saved attributes are processed, so that stored values win over
    // them.
    x->keynavigate = 1;
    x->enabledrag = 1;
    x->headerlabel = S("");
    x->measurepending = 1;
    x->connectflags = 1;
    x->listener = nullptr;
    files_init(x);
    // 3. Listening to the patcher's boxes, then the saved attributes.
    if (x->box.b_patcher) jpatcher_addboxlistener(x->box.b_patcher, &x->box.b_ob);
    // The setters called from here append items and ask for a rebuild. refresh does nothing
    // without its queue element, so the elements have to exist by now.
    attr_dictionary_process(x, d);
    // 4. The row height and margin from the font.
    measure(x);
    jbox_ready(&x->box);
    return x;
}

void chooser_free(t_chooser *x) {
    if (!x->lock) return;  // not made: the constructor gave back what it had
    // The queued callbacks go first, so none can run on a chooser that is half taken down.
    if (x->rebuild) qelem_free(x->rebuild);
    x->rebuild = nullptr;
    if (x->redrawq) qelem_free(x->redrawq);
    x->redrawq = nullptr;
    files_free(x);
    if (x->box.b_patcher) jpatcher_removeboxlistener(x->box.b_patcher, &x->box.b_ob);
    if (x->items) {
        // clear_items only moves the items to the spares, so it takes the second call to free
        // them. Both lock the list, which is why the lock is deleted last.
        clear_items(x);
        free_spare_items(x);
        delete x->items;
        x->items = nullptr;
        delete x->spare;
        x->spare = nullptr;
    }
    jbox_free(&x->box);
    if (x->dv.view) object_free(x->dv.view);
    x->dv.view = nullptr;
    delete x->lock;
    x->lock = nullptr;
}

// Called when an item object is freed. The text is a separate C++ allocation and would otherwise
// stay behind.
void item_free_method(t_chooseritem *item) {
    delete item->text;
    item->text = nullptr;
}

// Adds the attribute to the class first, because the properties that follow are attached to it by
// name. A null label, category, style or default leaves that property out. Every attribute added
// this way is marked to be saved with the box.
void add_attr(qorclass *c, object *attr, const char *label, const char *category, const char *style,
              const char *def) {
    class_addattr(c, attr);
    symbol *name = static_cast<symbol *>(object_method(attr, S("getname")));
    const char *n = name ? name->name : "";
    // Labels contain spaces, so they are passed as one ready symbol; parsing the text would split
    // them into several atoms.
    if (label) class_attr_addattr_format(c, n, "label", S("symbol"), 0, "s", S(label));
    if (category) class_attr_addattr_format(c, n, "category", S("symbol"), 0, "s", S(category));
    if (style) class_attr_addattr_parse(c, n, "style", S("symbol"), 0, style);
    if (def) class_attr_addattr_parse(c, n, "default", S("atom"), 0, def);
    class_attr_addattr_parse(c, n, "save", S("long"), 0, "1");
}

void add_color(qorclass *c, const char *name, long offset, const char *label, const char *def, const char *preview) {
    add_attr(c, attr_offset_array_new(name, S("float64"), 4, 0, nullptr, nullptr, 0, offset), label, "Color", "rgba",
             def);
    class_attr_addattr_parse(c, name, "preview", S("symbol"), 0, preview);
    class_attr_addattr_parse(c, name, "paint", S("long"), 0, "1");
}

// Drops the function's type, so nothing checks that its parameters agree with the argument types
// in class_addmethod. They have to be kept in step by hand.
template <class F>
method M(F f) {
    return as_method(f);
}

}  // namespace

symbol *column_name() {
    static symbol *s = gensym("list");
    return s;
}

// Copies the text into a new item, which starts out enabled. Returns null if the item class has
// not been registered or the allocation fails, and callers then leave the list without it.
t_chooseritem *item_new(const char *text, short path) {
    if (!g_item) return nullptr;
    auto *item = static_cast<t_chooseritem *>(object_alloc(g_item));
    if (!item) return nullptr;
    item->text = new std::string(text ? text : "");
    item->path = path;
    item->disabled = 0;
    return item;
}

void item_free(t_chooseritem *item) {
    if (item) object_free(item);
}

void clear_items(t_chooser *x) {
    // The list's items are kept for the appends that follow: there are never
    // more of them than the longest list the chooser had.
    std::lock_guard<std::mutex> g(*x->lock);
    // Stored in reverse, since append_item takes spares from the back: a b c is kept as c b a, and
    // the next append reuses a. A list refilled with similar rows thus gets each item back in its
    // old place.
    x->spare->insert(x->spare->end(), x->items->rbegin(), x->items->rend());
    x->items->clear();
}

// Takes the spares out under the lock and frees them after it is released, so no free method runs
// while the list is locked.
void free_spare_items(t_chooser *x) {
    std::vector<t_chooseritem *> gone;
    {
        std::lock_guard<std::mutex> g(*x->lock);
        gone.swap(*x->spare);
    }
    for (t_chooseritem *item : gone) item_free(item);
}

// Adds an item at the end, reusing a spare if there is one and allocating only otherwise, outside
// the lock. It does not ask for a rebuild: the caller calls refresh once after its last append.
void append_item(t_chooser *x, const char *text, short path) {
    {
        std::lock_guard<std::mutex> g(*x->lock);
        if (!x->spare->empty()) {
            t_chooseritem *item = x->spare->back();
            x->spare->pop_back();
            item->text->assign(text ? text : "");
            // A spare still carries the state of its former row, so the path and the disabled flag
            // are reset along with the text.
            item->path = path;
            item->disabled = 0;
            x->items->push_back(item);
            return;
        }
    }
    t_chooseritem *item = item_new(text, path);
    if (!item) return;
    std::lock_guard<std::mutex> g(*x->lock);
    x->items->push_back(item);
}

void replace_items(t_chooser *x, long count, t_string **strs) {
    // A null array or a count of zero or less makes the new list empty.
    const size_t n = count > 0 && strs ? static_cast<size_t>(count) : 0;
    // The items the list and its spares cannot give are made before the lock
    // is taken.
    size_t have = 0;
    {
        std::lock_guard<std::mutex> g(*x->lock);
        have = x->items->size() + x->spare->size();
    }
    std::vector<t_chooseritem *> made;
    // Only the shortfall is allocated: with 3 items, 2 spares and 8 strings, 3 are made here.
    for (size_t i = have; i < n; ++i)
        if (t_chooseritem *item = item_new("", 0)) made.push_back(item);
    std::lock_guard<std::mutex> g(*x->lock);
    std::vector<t_chooseritem *> &items = *x->items;
    // Items past the new end wait for later appends, as a clear leaves them.
    if (items.size() > n) {
        // Reversed as in clear_items, but only past the new end: with a b c d cut to 2, d and then
        // c are added, and c is the next to be reused.
        x->spare->insert(x->spare->end(), items.rbegin(), items.rend() - static_cast<std::ptrdiff_t>(n));
        items.resize(n);
    }
    items.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // A null entry, or a string without text, gives an empty item and does not shift the rows
        // after it.
        const char *text = strs[i] ? string_getptr(strs[i]) : nullptr;
        // The string knows its length.
        const size_t length = text ? static_cast<size_t>(std::max<t_atom_long>(strs[i]->length, 0)) : 0;
        if (!text) text = "";
        t_chooseritem *item = nullptr;
        if (i < items.size()) {
            item = items[i];
        } else {
            // Spares are used up before the newly made items. Another thread may have changed
            // their number since it was counted, so both sources can run dry, and the list then
            // ends early.
            std::vector<t_chooseritem *> &from = x->spare->empty() ? made : *x->spare;
            if (from.empty()) break;  // an item could not be made
            item = from.back();
            from.pop_back();
            items.push_back(item);
        }
        // An item that already shows the text keeps it.
        if (item->text->size() != length || std::memcmp(item->text->data(), text, length) != 0)
            item->text->assign(text, length);
        // Reset even when the text is unchanged, because the row now stands for a new entry.
        item->path = 0;
        item->disabled = 0;
    }
    // Made while another thread's change took spares: kept for later.
    x->spare->insert(x->spare->end(), made.begin(), made.end());
}

void refresh(t_chooser *x) {
    if (x->rebuild) qelem_set(x->rebuild);
}

// Takes the lock itself, so it must not be called by code that already holds it; the same goes for
// item_at.
long item_count(t_chooser *x) {
    std::lock_guard<std::mutex> g(*x->lock);
    return static_cast<long>(x->items->size());
}

// Copies the item's text and path out under the lock, so callers can work on them without holding
// it. Either output may be null, and both are left untouched when the index is outside the list.
bool item_at(t_chooser *x, long i, std::string *text, short *path) {
    std::lock_guard<std::mutex> g(*x->lock);
    if (i < 0 || i >= static_cast<long>(x->items->size())) return false;
    const t_chooseritem *item = (*x->items)[static_cast<size_t>(i)];
    if (text) *text = *item->text;
    if (path) *path = item->path;
    return true;
}

// The box is redrawn on the main thread only: other threads ask for it.
void redraw(t_chooser *x) {
    if (systhread_ismainthread())
        jbox_redraw(&x->box);
    else if (x->redrawq)
        qelem_set(x->redrawq);
}

}  // namespace qor::objects::chooser

using namespace qor::objects::chooser;

// Registers the chooser class and the two helper classes for drags and items. Later calls return
// at once, since g_chooser is set by the first that succeeds.
extern "C" void chooser_initclass(void) {
    if (g_chooser) return;
    qorclass *c = class_new("chooser", M(chooser_new), M(chooser_free), sizeof(t_chooser), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    // Makes the constructor receive the box's dictionary, without which chooser_new returns null.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0x240000);
    class_addmethod(c, M(chooser_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_freepatcherview), "freepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_clear), "clear", 0);
    class_addmethod(c, M(chooser_append), "append", ARG_ATOMS, 0);
    class_addmethod(c, M(chooser_insert), "insert", ARG_ATOMS, 0);
    class_addmethod(c, M(chooser_delete), "delete", ARG_ATOMS, 0);
    class_addmethod(c, M(chooser_paintitem), "paintitem", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_oksize), "oksize", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_appendstring), "appendstring", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_setstring), "setstring", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_setstrings), "setstrings", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_selectedrow), "selectedrow", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_doubleclick), "doubleclick", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_getrowobject), "getrowobject", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_getcelltext), "getcelltext", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_getrowcolor), "getrowcolor", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_getselection), "getselection", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_focusgained), "focusgained", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_focuslost), "focuslost", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_int), "int", ARG_LONG, 0);
    class_addmethod(c, M(chooser_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, M(chooser_bang), "bang", 0);
    class_addmethod(c, M(chooser_set), "set", ARG_ATOMS, 0);
    class_addmethod(c, M(chooser_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(c, M(chooser_setnext), "setnext", 0);
    class_addmethod(c, M(chooser_setprev), "setprev", 0);
    class_addmethod(c, M(chooser_next), "next", 0);
    class_addmethod(c, M(chooser_prev), "prev", 0);
    class_addmethod(c, M(chooser_sort), "sort", ARG_LONG, 0);
    class_addmethod(c, M(chooser_count), "count", 0);
    class_addmethod(c, M(chooser_deselect), "deselect", 0);
    class_addmethod(c, M(chooser_enableitem), "enableitem", ARG_LONG, ARG_LONG, 0);
    files_initclass(c);  // patchlineupdate and link
    class_addmethod(c, M(chooser_nothing), "mousedown", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_mouseenter), "mouseenter", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_mouseleave), "mouseleave", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_click), "click", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_cellenter), "cellenter", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_cellexit), "cellexit", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_cellmoved), "cellmoved", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_cellreturn), "cellreturn", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_nothing), "getcellrect", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_tooltip), "getcelltooltip", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_tooltip), "getbackgroundtooltip", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_dictionary), "dictionary", ARG_SYM, 0);
    class_addmethod(c, M(chooser_preset), "preset", 0);
    class_addmethod(c, M(chooser_setvalueof), "setvalueof", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_getvalueof), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_haspaintoverchildren), "haspaintoverchildren", ARG_DIRECT, 0);
    class_addmethod(c, M(chooser_performpaintoverchildren), "performpaintoverchildren", ARG_DIRECT, 0);

    add_color(c, "bgcolor", offsetof(t_chooser, bgcolor), "Background Color", "0.2 0.2 0.2 1.", "rect_fill");
    add_color(c, "stripecolor", offsetof(t_chooser, stripecolor), "Background Color 2", "0.25 0.25 0.25 1.",
              "rect_fill");
    add_color(c, "textcolor", offsetof(t_chooser, textcolor), "Text Color", "0.9 0.9 0.9 1.", "text_letter");
    class_attr_addattr_parse(c, "textcolor", "stylemap", S("symbol"), 0, "textcolor_inverse");
    add_color(c, "selectioncolor", offsetof(t_chooser, selectioncolor), "Selection Color", "0.4 0.6 0.9 1.",
              "rect_fill");
    add_attr(c, attr_offset_new("useselectioncolor", S("char"), 0, nullptr, nullptr, offsetof(t_chooser, useselectioncolor)),
             "Use Custom Selection Color", "Color", "onoff", "0");
    add_attr(c, attr_offset_new("margin", S("long"), 0, nullptr, M(margin_set), offsetof(t_chooser, margin)),
             "Text Margin", "Appearance", nullptr, "0");
    add_attr(c, attr_offset_new("headerheight", S("long"), 0, nullptr, M(headerheight_set),
                                offsetof(t_chooser, headerheight)),
             "Header Height", "Appearance", nullptr, "0");
    add_attr(c, attr_offset_new("headerlabel", S("symbol"), 0, nullptr, M(headerlabel_set),
                                offsetof(t_chooser, headerlabel)),
             "Header Label", "Appearance", "text_onesymbol", nullptr);
    add_attr(c, attr_offset_new("preview", S("char"), 0, nullptr, nullptr, offsetof(t_chooser, preview)),
             "Show Preview", "Appearance", "onoff", "0");
    add_attr(c, attr_offset_new("enabledrag", S("char"), 0, nullptr, M(enabledrag_set), offsetof(t_chooser, enabledrag)),
             "Enable Drag", "Behavior", "onoff", "1");
    add_attr(c, attr_offset_new("selectedclick", S("char"), 0, nullptr, nullptr, offsetof(t_chooser, selectedclick)),
             "Report Clicks on Selected Items", "Behavior", "onoff", "0");
    add_attr(c, attr_offset_new("multiselect", S("char"), 0, nullptr, M(multiselect_set), offsetof(t_chooser, multiselect)),
             "Multiple Selection", "Behavior", "onoff", "0");
    add_attr(c, attr_offset_new("keynavigate", S("char"), 0, nullptr, M(keynavigate_set), offsetof(t_chooser, keynavigate)),
             "Keys Select Matching Items", "Behavior", "onoff", "1");
    // Has no storage offset: the value is built from the item list by items_get and taken apart by
    // items_set.
    add_attr(c, attribute_new("items", S("atom"), 0, M(items_get), M(items_set)), "Items", "Items", "text_large",
             nullptr);
    class_attr_addattr_parse(c, "items", "basic", S("long"), 0, "1");
    class_attr_addattr_parse(c, "items", "paint", S("long"), 0, "1");
    files_attributes(c);
    // Added directly and not through add_attr, so it is not marked to be saved: it refers to a
    // live object.
    class_addattr(c, attr_offset_new("listener", S("object"), 0, nullptr, nullptr, offsetof(t_chooser, listener)));
    class_attr_addattr_parse(c, "listener", "invisible", S("long"), 0, "1");
    class_addattr(c, attr_offset_new("param_connect_flags", S("long"), 0x100, nullptr, nullptr,
                                     offsetof(t_chooser, connectflags)));
    class_attr_addattr_parse(c, "param_connect_flags", "default", S("atom"), 0, "1");
    class_attr_addattr_parse(c, "patching_rect", "default", S("atom"), 0, "0. 0. 100. 100.");
    class_register(S("box"), c);
    g_chooser = c;

    // Has no constructor, because chooser_getrowobject allocates the object and fills in its
    // fields itself.
    qorclass *d = class_new("chooserdrag", nullptr, nullptr, sizeof(t_chooserdrag), nullptr, 0);
    if (d) {
        class_addmethod(d, M(drag_getname), "getname", ARG_DIRECT, 0);
        class_addmethod(d, M(drag_dropaction), "dropaction", ARG_DIRECT, 0);
        class_addattr(d, attr_offset_new("dragrole", S("symbol"), 0, nullptr, nullptr, offsetof(t_chooserdrag, dragrole)));
        class_register(S("nobox"), d);
        g_drag = d;
    }
    qorclass *i = class_new("chooseritem", nullptr, M(item_free_method), sizeof(t_chooseritem), nullptr, 0);
    if (i) {
        // Registered apart from the "box" classes, as items are made by item_new and not by typing
        // a name into a patcher.
        class_register(S("nobox"), i);
        g_item = i;
    }
}

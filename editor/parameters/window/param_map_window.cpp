// The Mappings window of a top-level patcher, "parameter_map_window": a tab
// selector (MIDI, Keyboard) over the table box "parameter_map_windata", one
// row per mapping of the shown kind and one column per setting. Edits go to
// the mapping engine, which records them as undoable steps. Also the
// keyboard source's reading of a typed key text.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/dataview/dataview_box.h"
#include "editor/parameters/mapping/parameter_map.h"
#include "editor/parameters/window/param_window.h"
#include "editor/parameters/window/table_window.h"
#include "kernel/model/object_model.h"
#include "qor/qor_accessors.h"
#include "qor/qor_boxcreation.h"
#include "qor/qor_colors.h"
#include "qor/qor_controller.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_jpatcher.h"
#include "qor/qor_jpatcher_tree.h"
#include "qor/qor_menus.h"

using qor::kernel::as_method;

namespace map_window_impl {

// Shows a patcher's mappings in a table and passes edits in it to the mapping engine, whose
// functions are found by symbol name at call time. The engine's records reach w_addsomerows, which
// stores copies in x->rows; show_rows then puts those of the current kind in the data view, so a
// table row is a pointer to one of these copies. The data view calls the map_ methods for text,
// values, menus and edits. Notifications from the table, tab, view, patcher and top patcher arrive
// in w_notify, which switches the kind, lays out the boxes and drops pointers to freed objects.
// The table must be cleared before x->rows is freed, and the table's owner must be set before
// edits can reach the engine.
symbol *M(const char *s) { return gensym(s); }

// The mapping engine, reached by the bindings of its names.
template <typename F>
F engine(const char *name) {
    // The name is looked up on each call, so a function bound later is still found. F has to match
    // the bound function's real signature, and callers test the result for null before using it.
    return qor::kernel::bound_function<F>(name);
}
using verify_fn = long (*)(symbol *);
using readable_fn = symbol *(*)(symbol *, symbol *);
using updatesrcdst_fn = long (*)(object *, t_parameter_mapinfo *, symbol *, long, t_parameter_mapinfo **);
using active_fn = long (*)(object *, t_parameter_mapinfo *, long);
using updatemap_fn = long (*)(object *, t_parameter_mapinfo *, t_parameter_mapinfo *);
using deletemaps_fn = long (*)(object *, t_linklist *);
using file_fn = long (*)(object *, symbol *);
using learning_fn = long (*)(object *, symbol *);
using ismapping_fn = long (*)(object *, symbol **);
using enabled_fn = long (*)(object *, symbol *, long);
using count_fn = long (*)(object *, symbol *);

// A flat copy: the symbols inside are shared, not duplicated. The caller owns the block and
// releases it with sysmem_freeptr or a list flagged OWNFLAG_MEMORY. Null input or a failed
// allocation gives null.
t_parameter_mapinfo *mapinfo_copy(const t_parameter_mapinfo *m) {
    auto *c = m ? reinterpret_cast<t_parameter_mapinfo *>(sysmem_newptr(sizeof(t_parameter_mapinfo))) : nullptr;
    if (c) std::memcpy(c, m, sizeof *c);
    return c;
}

// Falls back to the raw source name when the engine function is not bound, and to the empty symbol
// when there is no name, so callers may read ->name without a test.
symbol *readable_source(const t_parameter_mapinfo *m) {
    auto f = engine<readable_fn>("parameter_map_readablesrcname_fromsrcname");
    symbol *r = f ? f(m->srctype, m->srcname) : m->srcname;
    return r ? r : M("");
}

// An unbound engine function counts as mapping being off, and then kind is left as the caller set
// it. Callers therefore start it at null.
bool ismapping(object *top, symbol **kind) {
    auto f = engine<ismapping_fn>("parameter_map_ismapping");
    return f && f(top, kind) != 0;
}

long mapcount(object *top, const char *kind) {
    auto f = engine<count_fn>("parameter_map_mapcount_forsource");
    return f ? f(top, M(kind)) : 0;
}

qorclass *g_map_window_class = nullptr;
qorclass *g_map_table_class = nullptr;

// Rows are the record pointers that show_rows handed to the data view, so the cast holds just for
// rows of this table.
t_parameter_mapinfo *record_of(void *row) { return static_cast<t_parameter_mapinfo *>(row); }

// The name is the key by which the cell methods recognise a column, while the label goes through
// str_tr for display. Renaming a column means changing the comparisons in those methods too.
struct column_def {
    const char *name, *label;
    long width;
    bool numeric, hideable, hidden;
};
// Columns are added to the data view in this order. The type column starts hidden, since the tab
// already limits the rows to one kind.
const column_def kColumns[] = {
    {"active", "On", 30, false, false, false},           {"type", "Type", 40, false, true, true},
    {"source", "Source", 60, false, false, false},       {"parameter", "Parameter", 60, false, false, false},
    {"min", "Min.", 50, true, false, false},             {"max", "Max.", 50, true, false, false},
    {"exponent", "Exponent", 50, true, true, false},     {"steps", "Steps", 40, true, true, false},
    {"relative", "Relative Mode", 70, false, true, false}, {"trigger", "Trigger Mode", 70, false, true, false},
    {"pickup", "Pickup Mode", 70, false, true, false}};

// The position in a list is the value stored in the record, so reordering or inserting items
// changes the meaning of existing mappings: a trigger of 2 reads as "Cycle". An empty list marks a
// column that has no menu.
const std::vector<const char *> &mode_items(symbol *col) {
    static const std::vector<const char *> relative{"Off", "Dolen User / Arturia REL 2", "Arturia REL 1",
                                                    "Arturia REL 3"};
    static const std::vector<const char *> trigger{"Toggle", "Momentary Switch", "Cycle", "Retrigger"};
    static const std::vector<const char *> pickup{"Off", "Pickup", "Scale"};
    static const std::vector<const char *> none;
    if (col == M("relative")) return relative;
    if (col == M("trigger")) return trigger;
    if (col == M("pickup")) return pickup;
    return none;
}

// Has to name the same columns as mode_items. A column known here but not there would show
// "INVALID", because its list would be empty.
uint32_t *mode_field(t_parameter_mapinfo *m, symbol *col) {
    if (col == M("relative")) return &m->relative;
    if (col == M("trigger")) return &m->trigger;
    if (col == M("pickup")) return &m->pickup;
    return nullptr;
}

// Cuts the text to fit and always ends it with a zero byte. A null string is written as empty
// text, and a missing or zero-sized buffer is left alone.
void copy_text(const char *s, char *text, long size) {
    if (text && size > 0) std::snprintf(text, static_cast<size_t>(size), "%s", s ? s : "");
}

// --- Table box ----------------------------------------------------------------------------------------

void map_getcelltext(t_parameter_map_windata *, symbol *col, void *row, char *text, long size) {
    t_parameter_mapinfo *m = record_of(row);
    // Written first, so that a null row, an unknown column or a source type the engine does not
    // verify ends with this text without a branch of its own.
    copy_text("INVALID", text, size);
    if (!m) return;
    char buf[64];
    if (col == M("active")) {
        std::snprintf(buf, sizeof buf, "%d", m->active ? 1 : 0);
        copy_text(buf, text, size);
    } else if (col == M("type")) {
        auto verify = engine<verify_fn>("parameter_map_global_verify_srctype");
        if (verify && verify(m->srctype)) copy_text(m->srctype->name, text, size);
    } else if (col == M("source")) {
        copy_text(readable_source(m)->name, text, size);
    } else if (col == M("parameter")) {
        copy_text(m->dstname ? m->dstname->name : "", text, size);
    } else if (col == M("min") || col == M("max") || col == M("exponent")) {
        // Three decimals are for display alone: 0.12345 is shown as 0.123, while map_getcellvalue
        // hands out the stored number.
        std::snprintf(buf, sizeof buf, "%0.3f", col == M("min") ? m->min : col == M("max") ? m->max : m->scale);
        copy_text(buf, text, size);
    } else if (col == M("steps")) {
        std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(m->steps));
        copy_text(buf, text, size);
    } else if (uint32_t *f = mode_field(m, col)) {
        const auto &items = mode_items(col);
        // The stored number is checked against the list before it is used as an index. A pickup of
        // 3 lies past the three items and shows "INVALID".
        copy_text(*f < items.size() ? items[*f] : "INVALID", text, size);
    }
}

// The typed counterpart of map_getcelltext: numbers stay numbers and mode columns give their
// index, not the item's text.
void map_getcellvalue(t_parameter_map_windata *, symbol *col, void *row, long *argc, atom *argv) {
    // On entry argc is the room in argv, on return the number of atoms written, which is one even
    // for a null row.
    if (!argc || !argv || *argc < 1) return;
    *argc = 1;
    t_parameter_mapinfo *m = record_of(row);
    if (!m) {
        atom_setsym(argv, M("INVALID"));
    } else if (col == M("active")) {
        atom_setlong(argv, m->active ? 1 : 0);
    } else if (col == M("type")) {
        atom_setsym(argv, m->srctype);
    } else if (col == M("source")) {
        atom_setsym(argv, readable_source(m));
    } else if (col == M("parameter")) {
        atom_setsym(argv, m->dstname);
    } else if (col == M("min")) {
        atom_setfloat(argv, m->min);
    } else if (col == M("max")) {
        atom_setfloat(argv, m->max);
    } else if (col == M("exponent")) {
        atom_setfloat(argv, m->scale);
    } else if (col == M("steps")) {
        atom_setlong(argv, m->steps);
    } else if (uint32_t *f = mode_field(m, col)) {
        atom_setlong(argv, *f);
    } else {
        atom_setsym(argv, M("INVALID"));
    }
}

// Exponent and steps do not apply with flag bit 0; the relative mode only
// with flag bit 1.
bool cell_applies(t_parameter_mapinfo *m, symbol *col) {
    // With flags 1 neither exponent, steps nor relative applies; with flags 2 they all do; with
    // flags 0 exponent and steps apply and relative does not.
    if (col == M("exponent") || col == M("steps")) return (m->flags & 1) == 0;
    if (col == M("relative")) return (m->flags & 2) != 0;
    return true;
}

// Uses the same test as map_getcelltextcolor, so a cell drawn in the disabled colour is also one
// that cannot be edited.
long map_getcelleditable(t_parameter_map_windata *, symbol *col, void *row) {
    t_parameter_mapinfo *m = record_of(row);
    if (!m || col == M("type")) return 0;
    return cell_applies(m, col) ? 1 : 0;
}

void map_getcelltextcolor(t_parameter_map_windata *, symbol *col, void *row, t_jrgba *color) {
    t_parameter_mapinfo *m = record_of(row);
    // For a cell that applies, the colour is left untouched and the caller's own choice stands.
    if (m && color && !cell_applies(m, col)) jcolor_getcolor(M("inspector_disabled_text"), color, nullptr);
}

void map_getcellmenu(t_parameter_map_windata *, symbol *col, void *, long *count, atom *items, char **enabled,
                     long *) {
    if (!count || !items) return;
    const auto &names = mode_items(col);
    // On entry count is the room in items. With room for 2 and the four trigger items, n is 2 and
    // the rest are left out. Columns without a list give 0.
    const long n = std::min(*count, static_cast<long>(names.size()));
    for (long i = 0; i < n; ++i) atom_setsym(items + i, M(names[static_cast<size_t>(i)]));
    *count = n;
    // One byte per item, each set to 1, so every entry can be chosen. The array is not kept here;
    // it passes to the caller. With no items the pointer is not written.
    if (enabled && n > 0) {
        *enabled = static_cast<char *>(sysmem_newptr(n));
        if (*enabled) std::memset(*enabled, 1, static_cast<size_t>(n));
    }
}

// Picks the cell's control by column: 1 for the on/off column, 5 with option 1 for columns that
// have a menu list, and 2 for the rest. A new mode column gets its control as soon as mode_items
// knows it.
void map_rowcomponent(t_parameter_map_windata *, symbol *col, void *, long *kind, long *options, symbol **) {
    long k = 2, o = 0;
    if (col == M("active")) {
        k = 1;
    } else if (!mode_items(col).empty()) {
        k = 5;
        o = 1;
    }
    if (kind) *kind = k;
    if (options) *options = o;
}

void *map_getrowobject(t_parameter_map_windata *, void *row) { return row; }

// The owner is stored in window_make as the address of the window's ob member, so this cast needs
// ob to stay at the start of the window struct. It is null until window_make has set it.
t_parameter_map_window *window_of(t_parameter_map_windata *x) {
    return x->owner ? reinterpret_cast<t_parameter_map_window *>(x->owner) : nullptr;
}

// A record's copy waits for the table to be refilled; then the row of the
// same mapping gets the edited cell selected.
void selectrow_deferred(t_parameter_map_windata *x, symbol *col, short argc, atom *argv) {
    // The atom carries a copy made by select_later, and this function owns it from here on. It is
    // null when that copy could not be allocated.
    auto *m = argc > 0 ? reinterpret_cast<t_parameter_mapinfo *>(atom_getobj(argv)) : nullptr;
    if (!m) return;
    if (x->dv) {
        t_jdv_section *s = jdataview_getnthsection(x->dv, 0);
        t_atom_long n = 0;
        void **rows = s ? jdataview_section_getallrows(x->dv, s, &n) : nullptr;
        for (t_atom_long i = 0; rows && i < n; ++i) {
            t_parameter_mapinfo *r = record_of(rows[i]);
            // Rows are matched by their three symbols and not by address, because a refill
            // replaces the records with new copies. Symbols are unique per name, so comparing
            // pointers is enough.
            if (r && r->srctype == m->srctype && r->srcname == m->srcname && r->dstname == m->dstname) {
                jdataview_selectcell(x->dv, col, rows[i]);
                break;
            }
        }
        // Frees the array the data view returned, not the records its entries point to; those
        // belong to the window's list.
        if (rows) sysmem_freeptr(rows);
    }
    sysmem_freeptr(m);
}

void select_later(t_parameter_map_windata *x, symbol *col, const t_parameter_mapinfo *m) {
    if (!m) return;
    atom a;
    // Copied because the record may be gone by the time the deferred call runs: map_setvalue frees
    // its scratch copy at once, and a refill frees the window's records.
    atom_setobj(&a, reinterpret_cast<object *>(mapinfo_copy(m)));
    // Deferring to the low-priority queue lets an update of the table come first, so that the
    // search runs over the new rows.
    defer_low(x, as_method(selectrow_deferred), col, 1, &a);
}

object *top_of(t_parameter_map_windata *x) {
    t_parameter_map_window *w = window_of(x);
    return w ? w->top : nullptr;
}

void map_setvalue(t_parameter_map_windata *x, symbol *col, void *row, long argc, atom *argv) {
    t_parameter_mapinfo *m = record_of(row);
    object *top = top_of(x);
    // busy stops an edit that comes back in while the engine is still working on the first one.
    // Without an owner or a top patcher there is no mapping to change, and the edit is dropped.
    if (!m || x->busy || col == M("type") || !top) return;
    x->busy = 1;
    if (col == M("source") || col == M("parameter")) {
        symbol *text = argc > 0 && argv ? atom_getsym(argv) : nullptr;
        t_parameter_mapinfo *made = nullptr;
        // Source and parameter together identify a mapping, so a change to either goes through its
        // own engine call, with 0 for the source and 1 for the parameter. Empty text never reaches
        // the engine and counts as a failure.
        auto update = engine<updatesrcdst_fn>("parameter_map_updatesrcdst");
        const long r = update && text && text->name[0] ? update(top, m, text, col == M("parameter") ? 1 : 0, &made)
                                                       : -1;
        if (r != 0) {
            // The edit was refused and the record is unchanged, so drawing the cell again brings
            // back the old text.
            if (x->dv) jdataview_redrawcell(x->dv, col, row);
        } else if (made) {
            select_later(x, col, made);
        }
    } else if (col == M("active")) {
        const long on = argc > 0 && argv ? static_cast<long>(atom_getlong(argv)) : 0;
        auto active = engine<active_fn>("parameter_map_active");
        if (active && active(top, m, on) == 0) select_later(x, col, m);
    } else if (argc > 0 && argv) {
        // The edit is made on a scratch copy so that the engine receives both the old and the new
        // state. Writing into the row itself would lose the old values and leave a wrong row
        // behind if the engine refused.
        t_parameter_mapinfo *copy = mapinfo_copy(m);
        if (copy) {
            if (col == M("min")) copy->min = atom_getfloat(argv);
            else if (col == M("max")) copy->max = atom_getfloat(argv);
            else if (col == M("exponent")) copy->scale = atom_getfloat(argv);
            else if (col == M("steps")) copy->steps = std::max<t_atom_long>(0, atom_getlong(argv));
            else if (uint32_t *f = mode_field(copy, col)) {
                const t_atom_long v = atom_getlong(argv);
                // An index outside the column's list is ignored and the copy keeps its old mode.
                // For trigger, with four items, 3 is accepted and 4 is not.
                if (v >= 0 && v < static_cast<t_atom_long>(mode_items(col).size())) *f = static_cast<uint32_t>(v);
            }
            auto update = engine<updatemap_fn>("parameter_map_updatemap");
            if (update && update(top, m, copy) == 0)
                select_later(x, col, copy);
            else if (x->dv)
                jdataview_redrawcell(x->dv, col, row);
            // Can be freed here even after success, because select_later made a copy of its own.
            sysmem_freeptr(copy);
        }
    }
    x->busy = 0;
}

// The notification carries the row's parameter name as its data. The window, attached to the
// table, receives it in w_notify and passes it to the engine for learning.
void map_selectedrow(t_parameter_map_windata *x, void *row) {
    t_parameter_mapinfo *m = record_of(row);
    object_notify(x, M("selectedrow"), m ? m->dstname : nullptr);
}

void map_unselected(t_parameter_map_windata *x) { object_notify(x, M("unselected"), nullptr); }

void *map_table_new(symbol *, long argc, atom *argv) {
    auto *x = qor::parameters::table_box_alloc<t_parameter_map_windata>(g_map_table_class, argc, argv);
    if (!x) return nullptr;
    x->busy = 0;
    // Has to run before the data view is made, since the selection colour and row height handed to
    // it come from the box's attributes.
    attr_dictionary_process(x, object_dictionaryarg(argc, argv));
    if (t_jdataview *dv = qor::parameters::table_dataview_new(&x->box.b_ob, &x->selectcolor, x->rowheight)) {
        x->dv = dv;
        jdataview_setcanselectmultiple(dv, 1);
        for (const column_def &c : kColumns) {
            t_jcolumn *col = jdataview_addcolumn(dv, M(c.name), nullptr);
            if (!col) continue;
            jcolumn_setlabel(col, M(str_tr(c.label)));
            jcolumn_setwidth(col, c.width);
            // These messages are sent by name, so the strings here must match the names registered
            // for the table class in initclass.
            jcolumn_setrowcomponentmsg(col, M("map_rowcomponent"));
            jcolumn_setvaluemsg(col, M("map_setvalue"), nullptr, nullptr);
            jcolumn_setcelltextcolormsg(col, M("getcelltextcolor"));
            jcolumn_setsortable(col, 1);
            jcolumn_setdraggable(col, 0);
            jcolumn_setnumeric(col, c.numeric ? 1 : 0);
            jcolumn_sethideable(col, c.hideable ? 1 : 0);
            if (c.hidden) jcolumn_setvisible(col, 0);
        }
    }
    // Comes last, when the box already has its data view and columns.
    jbox_ready(&x->box);
    return x;
}

// The data view goes first, while the box it was made for still exists.
void map_table_free(t_parameter_map_windata *x) {
    if (x->dv) object_free(x->dv);
    x->dv = nullptr;
    jbox_free(&x->box);
}

// --- The window controller ------------------------------------------------------------------------------

t_jdataview *dv_of(t_parameter_map_window *x) { return x->table ? x->table->dv : nullptr; }

// Refills from the stored copies without asking the engine, which is what lets a tab change be
// answered at once. With no kind or no rows the table stays empty.
void show_rows(t_parameter_map_window *x) {
    t_jdataview *dv = dv_of(x);
    if (!dv) return;
    jdataview_clear(dv);
    if (!x->kind || !x->kind->name[0] || !x->rows) return;
    // Kinds are compared as symbols. The null test also skips an entry whose copy could not be
    // allocated in w_addsomerows.
    for (long i = 0, n = static_cast<long>(linklist_getsize(x->rows)); i < n; ++i)
        if (auto *m = record_of(linklist_getindex(x->rows, i)); m && m->srctype == x->kind) jdataview_addrow(dv, m);
}

void w_addsomerows(t_parameter_map_window *x, t_linklist *list) {
    if (!dv_of(x)) return;
    // When handed its own list the window just shows it again; copying and then freeing it would
    // be wasted work. A null list while rows exist takes this branch and leaves an empty list.
    if (list != x->rows) {
        // The window keeps copies: the engine frees its records when a
        // mapping goes, possibly before the window is refilled.
        t_linklist *copies = linklist_new();
        linklist_flags(copies, OWNFLAG_MEMORY);
        for (long i = 0, n = list ? static_cast<long>(linklist_getsize(list)) : 0; i < n; ++i)
            if (auto *m = record_of(linklist_getindex(list, i)))
                linklist_append(copies, mapinfo_copy(m));
        // The data view still points into the old copies, so it is emptied before the list that
        // owns them is freed.
        jdataview_clear(dv_of(x));
        if (x->rows) object_free(x->rows);
        x->rows = copies;
    }
    show_rows(x);
}

void w_clear(t_parameter_map_window *x) {
    if (!dv_of(x)) return;
    // Same order as in w_addsomerows: the view lets go of the rows first, then their memory goes.
    jdataview_clear(dv_of(x));
    if (x->rows) object_free(x->rows);
    x->rows = nullptr;
}

void *w_getviewer(t_parameter_map_window *x) { return x->table; }
void *w_getpatcherview(t_parameter_map_window *x) { return x->view; }

long w_updatecommand(t_parameter_map_window *x, symbol *command, long *answered) {
    if (answered) *answered = 1;
    return object_commandenabled(&x->ob, command);
}

// Works before the tab exists too: the kind is remembered, and w_makepatcherview calls again once
// the tab is there.
void update_filter(t_parameter_map_window *x, symbol *kind) {
    if (!kind) return;
    x->kind = kind;
    if (!x->tab) return;
    symbol *text = kind == M("midi") ? M("MIDI") : kind == M("key") ? M("Keyboard") : kind;
    // Sending the name only when it differs avoids a needless round through the tab's own change
    // notification.
    if (object_attr_getsym(x->tab, M("activetabname")) != text) {
        atom a;
        atom_setsym(&a, text);
        typedmess(x->tab, M("symbol"), 1, &a);
    }
}

// Fits the boxes to the view's current rectangle. A view of 600 by 400 gives the tab the top 30
// units, the table 370 below it, and the line two units across the seam at 29.
void layout(t_parameter_map_window *x) {
    if (!x->view) return;
    t_rect r{};
    object_attr_get_rect(x->view, M("rect"), &r);
    auto place = [](object *box, double px, double py, double w, double h) {
        if (!box) return;
        // A view lower than 30 units would give the table a negative height, so it is held at 0.
        t_rect b{px, py, w, std::max(0.0, h)};
        jbox_set_patching_rect(reinterpret_cast<t_jbox *>(box), &b);
    };
    place(x->table ? &x->table->box.b_ob : nullptr, 0, 30, r.width, r.height - 30);
    place(x->line, 0, 29, r.width, 2);
    place(x->tab, 0, 0, r.width, 30);
}

// The pointers returned belong to x->rows and are good only until the next refill or clear. The
// array from the data view is freed here.
std::vector<t_parameter_mapinfo *> selected(t_parameter_map_window *x) {
    std::vector<t_parameter_mapinfo *> out;
    t_jdataview *dv = dv_of(x);
    if (!dv) return out;
    const t_atom_long n = jdataview_selectedrowcount(dv);
    void **rows = n > 0 ? jdataview_getselectedrows(dv) : nullptr;
    for (t_atom_long i = 0; rows && i < n; ++i) out.push_back(record_of(rows[i]));
    if (rows) sysmem_freeptr(rows);
    return out;
}

long cmd_removemap(t_parameter_map_window *x, symbol *, long, atom *, atom *) {
    if (!dv_of(x) || !x->top) return 0;
    const std::vector<t_parameter_mapinfo *> rows = selected(x);
    // An empty selection must stop here, because cmd_removeallmaps uses the same engine function
    // with a null list to remove everything.
    if (rows.empty()) return 0;
    t_linklist *list = linklist_new();
    // The records stay owned by x->rows. This list merely borrows them, so freeing it below must
    // not free them as well.
    linklist_flags(list, OWNFLAG_DATA);
    for (t_parameter_mapinfo *m : rows) linklist_append(list, m);
    if (auto del = engine<deletemaps_fn>("parameter_map_deletemaps")) del(x->top, list);
    object_free(list);
    return 0;
}

long cmd_removeallmaps(t_parameter_map_window *x, symbol *, long, atom *, atom *) {
    auto del = engine<deletemaps_fn>("parameter_map_deletemaps");
    if (x->top && del) del(x->top, nullptr);
    return 0;
}

// Undo and redo act on the controller of the patcher that holds the mappings, not on the one of
// the window's own patcher.
object *controller_of(t_parameter_map_window *x) { return x->top ? jpatcher_get_controller(x->top) : nullptr; }

long cmd_undo(t_parameter_map_window *x, symbol *, long, atom *, atom *) {
    object *c = controller_of(x);
    return c ? jpatchercontroller_undo(c) : -1;
}

long cmd_redo(t_parameter_map_window *x, symbol *, long, atom *, atom *) {
    object *c = controller_of(x);
    return c ? jpatchercontroller_redo(c) : -1;
}

long cmd_save(t_parameter_map_window *x, symbol *, long, atom *, atom *) {
    auto save = engine<file_fn>("parameter_map_savemappings");
    return x->top && save ? save(x->top, nullptr) : -1;
}

long cmd_load(t_parameter_map_window *x, symbol *, long, atom *, atom *) {
    auto load = engine<file_fn>("parameter_map_loadmappings");
    return x->top && load ? load(x->top, nullptr) : -1;
}

long cmd_closesidebar(t_parameter_map_window *x, symbol *, long, atom *, atom *) {
    if (object *v = x->top ? jpatcher_get_firstview(x->top) : nullptr) object_method(v, M("closesidebar"));
    return 0;
}

// The titleenabler command exists for its enabler, en_titleenabler, so there is nothing to do when
// it is run.
long cmd_nothing(t_parameter_map_window *, symbol *, long, atom *, atom *) { return 0; }

long en_always(t_parameter_map_window *, symbol *) { return 1; }

// Undo is offered only while the newest step on the patcher's undo stack is a mapping step, so
// that the window does not offer to take back an unrelated patcher edit. The menu text names the
// step and is cut at 511 characters.
long en_undo(t_parameter_map_window *x, symbol *s) {
    object *c = controller_of(x);
    if (!c) return 0;
    const bool mapping = jpatchercontroller_topundocategory(c) == M("parameter_map");
    if (mapping) {
        char text[512];
        std::snprintf(text, sizeof text, "%s %s", str_tr("Undo"), jpatchercontroller_topundoname(c));
        jmenu_command_settext(s, text);
    }
    return mapping && jpatchercontroller_canundo(c) ? 1 : 0;
}

long en_redo(t_parameter_map_window *x, symbol *s) {
    object *c = controller_of(x);
    if (!c) return 0;
    if (jpatchercontroller_topredocategory(c) == M("parameter_map")) {
        char text[512];
        std::snprintf(text, sizeof text, "%s %s", str_tr("Redo"), jpatchercontroller_topredoname(c));
        jmenu_command_settext(s, text);
    }
    return jpatchercontroller_canredo(c) ? 1 : 0;
}

// Always enabled; the command's state is what carries information, being 1 while the view has the
// focus.
long en_titleenabler(t_parameter_map_window *x, symbol *s) {
    const bool focused = x->view && object_method(x->view, M("hasfocus")) != nullptr;
    jmenu_command_setstate(s, focused ? 1 : 0);
    return 1;
}

// Ends the attachment and clears the field, but does not free the object. The field is taken by
// reference, so a caller that wants to free the object must save the pointer first.
void forget(t_parameter_map_window *x, object *&field) {
    if (field) object_detach_byptr(x, field);
    field = nullptr;
}

void w_free(t_parameter_map_window *x) {
    object *table = x->table ? &x->table->box.b_ob : nullptr;
    forget(x, x->tab);
    forget(x, x->line);
    // This clears just the local variable, as the field has another type, so x->table is reset
    // separately.
    forget(x, table);
    x->table = nullptr;
    if (x->view) {
        object *v = x->view;
        // Detached before it is freed, so that the view's free notification does not come back
        // into a window that is being torn down.
        forget(x, x->view);
        object_free(v);
    }
    forget(x, x->top);
    if (object *p = x->patcher) {
        forget(x, x->patcher);
        object_free(p);
    }
    // Last, after the patcher and with it the table are gone, since the table's rows point into
    // this list.
    if (x->rows) object_free(x->rows);
    x->rows = nullptr;
}

// The data of an attr_modified notification is the attribute object, which is asked for its name.
// Null data gives null, which matches no attribute name.
symbol *changed_name(void *data) {
    return data ? static_cast<symbol *>(object_method(data, M("getname"))) : nullptr;
}

t_qor_err w_notify(t_parameter_map_window *x, symbol *, symbol *msg, void *sender, void *data) {
    auto *from = static_cast<object *>(sender);
    object *table = x->table ? &x->table->box.b_ob : nullptr;
    // A freed object must not be used again, so its pointer is dropped here. The methods test
    // these pointers for null and then do nothing or report failure.
    if (msg == M("free")) {
        if (from == x->top) forget(x, x->top);
        else if (from == x->patcher) {
            forget(x, x->patcher);
            // The boxes live in the patcher and go with it, so their pointers are dropped together
            // with it.
            x->table = nullptr;
            x->tab = x->line = x->view = nullptr;
        } else if (from == x->view) forget(x, x->view);
        else if (table && from == table) x->table = nullptr;
        else if (from == x->tab) forget(x, x->tab);
        else if (from == x->line) forget(x, x->line);
        return 0;
    }
    if (msg == M("selectedrow") && table && from == table) {
        auto learn = engine<learning_fn>("parameter_map_setlearning_forparameter");
        // Selecting a row makes its parameter the one being learned. A null row carries no name
        // and leaves learning as it was.
        if (x->top && data && learn) learn(x->top, static_cast<symbol *>(data));
    } else if (msg == M("updatewindow")) {
        // The sender is asked to fill this window, which is passed along as the argument.
        if (from) object_method(from, M("updatewindow"), x);
    } else if (msg == M("updatefilter")) {
        update_filter(x, static_cast<symbol *>(data));
    } else if (msg == M("attr_modified")) {
        symbol *name = changed_name(data);
        if (from == x->view && name == M("rect")) {
            layout(x);
        } else if (x->tab && from == x->tab && name == M("activetab")) {
            const long active = static_cast<long>(object_attr_getlong(x->tab, M("activetab")));
            // Tab 0 is MIDI and tab 1 is the keyboard, in the order of the names given to
            // table_window_tabs. Any further tab would use its own name as the kind.
            x->kind = active == 0 ? M("midi") : active == 1 ? M("key") : object_attr_getsym(x->tab, M("activetabname"));
            show_rows(x);
            symbol *mode = nullptr;
            auto enable = engine<enabled_fn>("parameter_map_mappingenabled");
            // If a mapping mode is already on, it follows the tab to the newly shown kind. With
            // mapping off, changing the tab only changes the rows.
            if (x->top && ismapping(x->top, &mode) && x->kind && x->kind->name[0] && enable)
                enable(x->top, x->kind, 1);
        }
    }
    return 0;
}

std::string map_title(object *top) {
    symbol *name = top ? jpatcher_get_name(top) : nullptr;
    char title[1024];
    std::snprintf(title, sizeof title, str_tr("Mappings in %s"), name ? name->name : "");
    return title;
}

// Builds the window's patcher and its table (nothing without a top patcher).
long window_make(t_parameter_map_window *x) {
    if (!x->top) return -1;
    t_jrgba bg{1, 1, 1, 1};
    jcolor_getcolor(M("inspector_background"), &bg, nullptr);
    const double rect[4] = {600, 100, 600, 600};
    x->patcher = qor::parameters::table_window_patcher(rect, bg, "mappings", map_title(x->top));
    if (!x->patcher) return -1;
    jcolor_linkcolor(x->patcher, M("inspector_background"), M("locked_bgcolor"));
    object_attach_byptr_register(x, x->patcher, M("nobox"));
    object *box = newobject_sprintf(x->patcher,
                                    "@qorclass parameter_map_windata @patching_rect 0. 30. 600. 570. @fontname Arial "
                                    "@fontsize 12. @rowheight 18. @selectcolor 0.57 0.54 0.31 1.");
    object *o = box ? jbox_get_object(box) : nullptr;
    // The created box is checked by class name before the cast, because treating another kind of
    // object as the table would read the wrong memory.
    x->table = o && object_classname(o) == M("parameter_map_windata") ? reinterpret_cast<t_parameter_map_windata *>(o)
                                                                      : nullptr;
    if (!x->table) {
        object_error(nullptr, "could not make the Mappings window's table");
        return -1;
    }
    // Attaching is what brings the table's selectedrow and free notifications to w_notify.
    object_attach_byptr(x, x->table);
    // Lets the table find the window and its top patcher; until then map_setvalue ignores every
    // edit.
    x->table->owner = &x->ob;
    object_attr_setsym(x->patcher, M("title"), M(str_tr("mappings")));
    return 0;
}

// Can be called again for the same window: the old view is replaced, while the patcher, table,
// line and tab are kept, so the rows remain.
object *w_makepatcherview(t_parameter_map_window *x, long sidebar) {
    if (x->view) {
        object *v = x->view;
        forget(x, x->view);
        object_free(v);
    }
    if (!x->patcher && window_make(x) != 0) return nullptr;
    atom a[2];
    atom_setobj(a, x->patcher);
    // The sidebar's view is created with an extra empty symbol argument; a window of its own
    // instead gets a toolbar id set on the patcher first.
    if (sidebar) {
        atom_setsym(a + 1, M(""));
        x->view = static_cast<object *>(object_new_typed(M("nobox"), M("patcherview"), 2, a));
    } else {
        object_attr_setsym(x->patcher, M("toolbarid"), M("mappings_notitle"));
        x->view = static_cast<object *>(object_new_typed(M("nobox"), M("patcherview"), 1, a));
    }
    if (!x->view) return nullptr;
    object_attr_setobj(x->view, M("owner"), &x->ob);
    object_attach_byptr_register(x, x->view, M("nobox"));
    // The size used for the line and tab if the view does not fill in its own.
    t_rect canvas{0, 0, 600, 600};
    object_method(x->view, M("getvisiblecanvasrect"), &canvas);
    // The line is optional: without its class the window works the same, and layout skips the
    // missing box.
    if (!x->line && class_findbyname(M("box"), M("tarv.line"), nullptr)) {
        x->line = newobject_sprintf(x->patcher,
                                    "@qorclass tarv.line @patching_rect 0. 29. %.2f 2. @linecolor 0.5 0.5 0.5 1.0",
                                    canvas.width);
        if (x->line) object_attach_byptr(x, x->line);
    }
    if (!x->tab) {
        x->tab = qor::parameters::table_window_tabs(x->patcher, canvas.width, "MIDI Keyboard",
                                                    str_tr("View Selector"),
                                                    str_tr("Use this tab to filter the mappings you are viewing"));
        if (x->tab) object_attach_byptr(x, x->tab);
    }
    // Only now can the tab be set to the kind chosen in w_new, since it may have just been
    // created.
    update_filter(x, x->kind);
    return x->view;
}

void *w_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_parameter_map_window *>(object_alloc(g_map_window_class));
    if (!x) return nullptr;
    x->top = argc > 0 && argv && atom_gettype(argv) == ATOM_OBJ ? atom_getobj(argv) : nullptr;
    // These have to be null before window_make runs, because a failure there leads to w_free,
    // which reads each of them.
    x->patcher = x->view = x->tab = x->line = nullptr;
    x->table = nullptr;
    x->rows = nullptr;
    // The kind of the mode that is on; else the keyboard's when there are
    // only key mappings; else MIDI.
    symbol *mode = nullptr;
    if (x->top && ismapping(x->top, &mode) && mode && mode->name[0])
        x->kind = mode;
    else if (x->top && mapcount(x->top, "midi") == 0 && mapcount(x->top, "key") > 0)
        x->kind = M("key");
    else
        x->kind = M("midi");
    if (window_make(x) != 0 && !x->table) {
        // Freeing the object runs w_free, which also releases a patcher that was made before the
        // table failed.
        object_free(x);
        return nullptr;
    }
    if (x->top) object_attach_byptr_register(x, x->top, M("nobox"));
    return x;
}

}  // namespace

namespace map_window_impl {

void initclass() {
    // Once per program, while the classes are still the ones registered.
    if (g_map_window_class && class_getifloaded(M("nobox"), M("parameter_map_window"), nullptr) == g_map_window_class &&
        class_getifloaded(M("box"), M("parameter_map_windata"), nullptr) == g_map_table_class)
        return;
    // Takes over classes registered under these names earlier. Only when one of them is missing
    // does the code go on to build both.
    g_map_table_class = class_getifloaded(M("box"), M("parameter_map_windata"), nullptr);
    g_map_window_class = class_getifloaded(M("nobox"), M("parameter_map_window"), nullptr);
    if (g_map_window_class && g_map_table_class) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // The data view and the columns call these methods by the names given here.
    qorclass *t = qor::parameters::table_box_class<t_parameter_map_windata>(
        "parameter_map_windata", as_method(map_table_new), as_method(map_table_free),
        {{as_method(map_getcelltext), "getcelltext"},
         {as_method(map_getcellmenu), "getcellmenu"},
         {as_method(map_getcellvalue), "getcellvalue"},
         {as_method(map_getcelleditable), "getcelleditable"},
         {as_method(map_getcelltextcolor), "getcelltextcolor"},
         {as_method(map_getrowobject), "getrowobject"},
         {as_method(map_rowcomponent), "map_rowcomponent"},
         {as_method(map_setvalue), "map_setvalue"},
         {as_method(map_selectedrow), "selectedrow"},
         {as_method(map_unselected), "unselected"}});
    // The owner is a plain pointer stored in the struct, and marking it opaque keeps it out of
    // what users can set.
    class_addattr(t, attr_offset_new("owner", M("object"), ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                     offsetof(t_parameter_map_windata, owner)));
#pragma GCC diagnostic pop
    class_register(M("box"), t);
    g_map_table_class = t;

    qorclass *c = class_new("parameter_map_window", as_method(w_new), as_method(w_free),
                            sizeof(t_parameter_map_window), nullptr, ARG_ATOMS, 0);
    struct entry {
        method fn;
        const char *name;
    };
    const entry window[] = {{as_method(w_notify), "notify"},
                            {as_method(w_getviewer), "getviewer"},
                            {as_method(w_getpatcherview), "getpatcherview"},
                            {as_method(w_makepatcherview), "makepatcherview"},
                            {as_method(w_updatecommand), "updatecommand"},
                            {as_method(w_addsomerows), "addsomerows"},
                            {as_method(w_clear), "clear"}};
    for (const entry &e : window) class_addmethod(c, e.fn, e.name, ARG_DIRECT, 0);
    // Each command pairs an action with the function that decides whether it is enabled. en_always
    // leaves the checks to the action, so cmd_removemap has to cope with an empty selection
    // itself.
    class_addcommand(c, as_method(cmd_removemap), as_method(en_always), nullptr, "removemap");
    class_addcommand(c, as_method(cmd_removeallmaps), as_method(en_always), nullptr, "removeallmaps");
    class_addcommand(c, as_method(cmd_undo), as_method(en_undo), nullptr, "undo");
    class_addcommand(c, as_method(cmd_redo), as_method(en_redo), nullptr, "redo");
    class_addcommand(c, as_method(cmd_save), as_method(en_always), nullptr, "savemappings");
    class_addcommand(c, as_method(cmd_load), as_method(en_always), nullptr, "loadmappings");
    class_addcommand(c, as_method(cmd_closesidebar), as_method(en_always), nullptr, "closesidebar");
    class_addcommand(c, as_method(cmd_nothing), as_method(en_titleenabler), nullptr, "titleenabler");
    class_register(M("nobox"), c);
    g_map_window_class = c;
}

}  // namespace map_window_impl

extern "C" void parameter_map_window_initclass(void) { map_window_impl::initclass(); }

namespace map_window_impl {
const bool g_map_window_step_filed = [] {
    // Runs during static initialisation and only stores the function's address under this symbol.
    // The classes are not built until something looks the name up and calls it.
    gensym("##parameter_map_window_initclass##")->binding = reinterpret_cast<void *>(&parameter_map_window_initclass);
    return true;
}();
}  // namespace

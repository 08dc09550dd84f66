// The data view model: sections of rows, notifications to the views, the
// selection and scrolling that the views hold, and the appearance settings.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include "editor/dataview/dataview_records.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "qor/qor_accessors.h"
#include "qor/qor_colors.h"
#include "qor/qor_jbox.h"
#include "qor/qor_threads.h"

namespace qor::editor::dataview {

using qor::kernel::as_method;

namespace {

qorclass *g_dataview_class = nullptr;
// Null until dataview_set_view_maker is called; until then jdataview_patchervis makes no view.
make_view_fn g_view_maker = nullptr;

// The data views alive: a redraw handed to the main thread may arrive after
// its data view is gone, and is then dropped.
std::mutex g_live_lock;
std::unordered_set<const void *> g_live;
// The pointer is used as a key and not followed, so the address of a data view already freed may
// be asked about.
bool is_live(const void *dv) {
    std::lock_guard<std::mutex> g(g_live_lock);
    return g_live.count(dv) != 0;
}

// The section owns its row map; data and icon are kept as given and belong to the caller. The
// flags are reduced to 0 or 1, which jdataview_section_setopen relies on when it compares.
t_jdv_section *section_new(const char *name, void *data, void *icon, char open, char headervisible) {
    auto *s = reinterpret_cast<t_jdv_section *>(sysmem_newptrclear(sizeof(t_jdv_section)));
    s->name = gensym(name ? name : "");
    s->open = open ? 1 : 0;
    s->headervisible = headervisible ? 1 : 0;
    s->rows = indexmap_new();
    s->data = data;
    s->icon = icon;
    return s;
}

// Frees the map and the record. The row pointers, data and icon are the client's and are left
// alone.
void section_free(t_jdv_section *s) {
    object_free(s->rows);
    sysmem_freeptr(s);
}

void theme_colour(const char *name, t_jrgba *out) { jcolor_getcolor(gensym(name), out, nullptr); }

// Runs from the queue element that request_redraw sets, so a burst of requests ends in one refresh
// of the cells.
void redraw_fire(t_jdataview *dv) { jdataview_notify(dv, S("cellschanged"), nullptr); }

// A copy closed by a null pointer, which the caller frees with sysmem_freeptr. The extra place
// means that even an empty list gives a valid array; callers walk it until the null.
void **row_array(const std::vector<void *> &rows) {
    auto **out = reinterpret_cast<void **>(sysmem_newptr(static_cast<long>((rows.size() + 1) * sizeof(void *))));
    std::copy(rows.begin(), rows.end(), out);
    out[rows.size()] = nullptr;
    return out;
}

// The constructor, also used by jdataview_new. The data view joins the live set last, when its
// state is complete.
void *dv_alloc() {
    if (!g_dataview_class) jdataview_initclass();
    auto *dv = static_cast<t_jdataview *>(object_alloc(g_dataview_class));
    if (!dv) return nullptr;
    dv->d = new dv_state;
    dv_state &d = *dv->d;
    theme_colour("inspector_background", &d.rowcolor1);
    theme_colour("refbar_stripe2", &d.rowcolor2);
    theme_colour("inspector_selectedrow", &d.selectcolor);
    d.fontname = systemfontsym();
    d.redraw = qelem_new(dv, as_method(redraw_fire));
    // This first section is what the functions without a section argument work on through
    // sections.front(), so the list must not become empty. jdataview_clear keeps it for that
    // reason.
    d.sections.push_back(section_new("default", nullptr, nullptr, 1, 0));
    {
        std::lock_guard<std::mutex> g(g_live_lock);
        g_live.insert(dv);
    }
    return dv;
}

// The order matters: leave the live set so late hand-overs are dropped, let go of the views, then
// free columns, queue element and sections, and delete the state last because those steps still
// use it.
void dv_free(t_jdataview *dv) {
    {
        std::lock_guard<std::mutex> g(g_live_lock);
        g_live.erase(dv);
    }
    if (!dv->d) return;
    dv_state &d = *dv->d;
    d.by_name.clear();
    // A cell change is still under way, so the views are told before they are let go. The name
    // table is already empty here, so a handler that looks up a column by name gets null.
    if (d.incellchange && !d.suspended) jdataview_notify(dv, S("wantfree"), nullptr);
    // Views that outlive the data view forget it.
    const std::vector<view_of_dataview *> views = d.views;
    // The list is emptied before the views are released, so a view that calls back finds no views
    // and a notification goes nowhere.
    d.views.clear();
    for (view_of_dataview *v : views) v->released();
    // Cleared before the columns are freed, so that no id leads to a freed column.
    d.by_id.clear();
    free_columns(dv);
    if (d.redraw) qelem_free(d.redraw);
    drop_typeahead(dv);
    for (t_jdv_section *s : d.sections) section_free(s);
    delete dv->d;
    // Left null because jdataview_notify and the deferred handlers test it before they touch the
    // state.
    dv->d = nullptr;
}

void dv_showhidden(t_jdataview *dv) { jdataview_notify(dv, S("showallcolumns"), nullptr); }
void dv_notifycomponents(t_jdataview *dv, symbol *what, void *arg) { jdataview_notify(dv, what, arg); }
// The height of a row, returned as a pointer-sized integer because message results travel as
// pointers.
void *dv_getheight(t_jdataview *dv) { return reinterpret_cast<void *>(static_cast<intptr_t>(jdataview_getheight(dv))); }

// The hand-over of row and column redraws to the main thread: atoms are
// {kind (0 row, 1 column), row pointer or column name}. Both are looked up on
// the main thread, where the section maps and column tables may be read.
void redraw_on_main(t_jdataview *dv, symbol *, short argc, atom *argv) {
    // The live test must come before dv->d is read: the data view may have been freed since the
    // hand-over.
    if (argc < 2 || !is_live(dv) || !dv->d) return;
    // -1 marks the part that does not apply: a row redraw goes out with column -1, a column redraw
    // with row -1.
    t_celldesc desc{-1, -1, dv->d->sections.front(), 0};
    if (atom_getlong(argv) == 0) {
        void *row = atom_getobj(argv + 1);
        t_jdv_section *section = nullptr;
        t_atom_long index = -1;
        // The row was removed between the request and now, so there is nothing to redraw.
        if (!locate_row(dv, row, &section, &index)) return;
        desc.row = index;
        desc.section = section;
        jdataview_notify(dv, S("rowchanged"), &desc);
    } else {
        desc.column = jdataview_colname2id(dv, atom_getsym(argv + 1));
        // A column that is unknown by now turns into a refresh of the cells as a whole.
        if (desc.column < 0)
            jdataview_notify(dv, S("cellschanged"), nullptr);
        else
            jdataview_notify(dv, S("columnchanged"), &desc);
    }
}

// The deferred start of a cell edit: {column name, row}.
void editcell_fire(t_jdataview *dv, symbol *, short argc, atom *argv) {
    if (argc < 2 || !is_live(dv) || !dv->d) return;
    // Looked up when the delay is over, not when the edit was asked for, since rows may have moved
    // or gone meanwhile. A missing row cancels the edit; an unknown column goes to the views as
    // -1.
    t_celldesc desc{0, jdataview_colname2id(dv, atom_getsym(argv)), nullptr, 0};
    if (!locate_row(dv, atom_getobj(argv + 1), &desc.section, &desc.row)) return;
    jdataview_notify(dv, S("editcell"), &desc);
}

// Sends the row pointer or column name and not an index, which could be out of date when
// redraw_on_main runs.
void hand_to_main(t_jdataview *dv, t_atom_long kind, void *row, symbol *column) {
    atom a[2];
    atom_setlong(a, kind);
    if (kind == 0)
        atom_setobj(a + 1, row);
    else
        atom_setsym(a + 1, column);
    defer(dv, as_method(redraw_on_main), nullptr, 2, a);
}

symbol *numrowschanged() {
    static symbol *const s = gensym("numrowschanged");
    return s;
}

// A single null row is not added, but the views are still told. With more than one row the array
// goes to the map as it is, so callers that may hold nulls filter first, as m_addrows does.
void add_rows(t_jdataview *dv, t_jdv_section *s, t_atom_long count, void **rows) {
    if (!s || count <= 0 || !rows) return;
    if (count > 1)
        indexmap_append_multi(s->rows, count, rows);
    else if (rows[0])
        indexmap_append(s->rows, rows[0]);
    jdataview_notify(dv, numrowschanged(), nullptr);
}

// Looks in the given section alone; a row held by another section stays. The notification goes out
// whether or not a row was found.
void delete_rows(t_jdataview *dv, t_jdv_section *s, t_atom_long count, void **rows) {
    if (!s || count <= 0 || !rows) return;
    if (count == 1)
        indexmap_delete(s->rows, rows[0]);
    else
        indexmap_delete_multi(s->rows, count, rows);
    jdataview_notify(dv, numrowschanged(), nullptr);
}

// Removes the rows from whichever section holds each; answers whether any went.
bool delete_from_their_sections(t_jdataview *dv, const std::vector<void *> &rows) {
    bool any = false;
    for (void *row : rows) {
        // indexmap_delete answers 0 when it removed the row, and the search for that row ends at
        // the first section that held it.
        for (t_jdv_section *s : st(dv).sections)
            if (indexmap_delete(s->rows, row) == 0) {
                any = true;
                break;
            }
    }
    return any;
}

// Takes the selected rows as a list first, since deleting changes what the view holds. Nothing is
// sent when no row was removed. Afterwards the selection is cleared in the other views too, as
// they may have had the same rows selected.
void delete_selected(t_jdataview *dv, view_of_dataview *view) {
    if (!view) return;
    const std::vector<void *> rows = view->selected_rows();
    if (!delete_from_their_sections(dv, rows)) return;
    jdataview_notify(dv, S("numrowschanged"), nullptr);
    for (view_of_dataview *v : std::vector<view_of_dataview *>(st(dv).views)) v->select_none();
}

// With fewer than two views there is nothing to match. The syncing flag is up while the others
// follow the active view, so their calls to jdataview_selected, jdataview_selectedrow and
// jdataview_unselected return at once and neither recurse nor tell the client again.
void sync_selection(t_jdataview *dv) {
    dv_state &d = st(dv);
    if (d.views.size() < 2) return;
    d.syncing = 1;
    jdataview_notify(dv, S("syncselected"), active_view(dv));
    d.syncing = 0;
}

// Asked before optional messages, so a client implements just the ones it wants.
bool client_has(t_jdataview *dv, symbol *msg) {
    object *c = st(dv).client;
    return c && msg && zgetfn(c, msg);
}

void scroll_all(t_jdataview *dv, bool horizontal, double start, double size) {
    for (view_of_dataview *v : st(dv).views) v->set_scroll_values(horizontal, start, size);
}

// Reads the first view. The results come in the order minimum, maximum, start and size, and a null
// pointer skips one. On -1 the caller's variables are untouched.
long scroll_values(t_jdataview *dv, bool horizontal, double *a, double *b, double *c, double *e) {
    view_of_dataview *v = st(dv).views.empty() ? nullptr : st(dv).views.front();
    double values[4] = {0, 0, 0, 0};
    if (!v || !v->scroll_values(horizontal, values)) return -1;
    if (a) *a = values[0];
    if (b) *b = values[1];
    if (c) *c = values[2];
    if (e) *e = values[3];
    return 0;
}

char flag(long v) { return v ? 1 : 0; }

// --- The messages of boxes that reach their data view by class name --------------
// Rows are the boxes' non-zero ids; numbers come as pointer-sized integers.

long as_long(void *v) { return static_cast<long>(reinterpret_cast<intptr_t>(v)); }

void m_setclient(t_jdataview *dv, object *client) { jdataview_setclient(dv, client); }
void *m_addcolumn(t_jdataview *dv, symbol *name) { return jdataview_addcolumn(dv, name, nullptr); }

// The value is an integer or a symbol depending on the setting's name; the cast to a symbol is
// harmless for numbers because those branches do not use it. The cell message settings are written
// straight into the column and the views are not notified. An unknown setting is reported on the
// data view.
void m_column_set(t_jdataview *dv, symbol *name, symbol *setting, void *value) {
    t_jcolumn *col = name ? jdataview_getnamedcolumn(dv, name) : nullptr;
    if (!col || !setting) return;
    const std::string what = setting->name;
    auto *sym = static_cast<symbol *>(value);
    if (what == "width") jcolumn_setwidth(col, as_long(value));
    else if (what == "maxwidth") jcolumn_setmaxwidth(col, as_long(value));
    else if (what == "minwidth") jcolumn_setminwidth(col, as_long(value));
    else if (what == "label") jcolumn_setlabel(col, sym ? sym : gensym(""));
    else if (what == "custompaint") jcolumn_setcustompaint(col, sym);
    else if (what == "cellclickmsg") col->cellclickmsg = sym;
    else if (what == "cellentermsg") col->cellentermsg = sym;
    else if (what == "cellexitmsg") col->cellexitmsg = sym;
    else if (what == "cellmovedmsg") col->cellmovedmsg = sym;
    else object_error(&dv->ob, "jdataview: no column setting %s", setting->name);
}

// The value arrives as a pointer-sized integer. A new flag needs a branch here as well as its
// setter.
void m_setflag(t_jdataview *dv, symbol *name, void *value) {
    if (!name) return;
    const std::string what = name->name;
    const long v = as_long(value);
    if (what == "canselectmultiple") jdataview_setcanselectmultiple(dv, v);
    else if (what == "dragenabled") jdataview_setdragenabled(dv, v);
    else if (what == "autosizerightcolumn") jdataview_setautosizerightcolumn(dv, v);
    else object_error(&dv->ob, "jdataview: no flag %s", name->name);
}

// The height comes through a pointer to a double and is rounded to the nearest whole number for
// positive values: 17.4 gives 17 and 17.6 gives 18.
void m_setheight(t_jdataview *dv, double *h) {
    if (h) jdataview_setheight(dv, static_cast<long>(*h + 0.5));
}
void m_clear(t_jdataview *dv) { jdataview_clear(dv); }
void m_addrows(t_jdataview *dv, void *count, t_atom_long *ids) {
    const long n = as_long(count);
    if (n <= 0 || !ids) return;
    std::vector<void *> rows;
    rows.reserve(static_cast<size_t>(n));
    // An id becomes the row pointer itself, so id 0 would be a null row and is left out: {5, 0, 7}
    // adds two rows. If nothing remains, the count of 0 makes add_rows return without a
    // notification.
    for (long i = 0; i < n; ++i)
        if (ids[i]) rows.push_back(reinterpret_cast<void *>(static_cast<intptr_t>(ids[i])));
    jdataview_addrows(dv, static_cast<t_atom_long>(rows.size()), rows.data());
}
void m_redrawcolumn(t_jdataview *dv, symbol *name) { jdataview_redrawcolumn(dv, name); }
void m_selectnone(t_jdataview *dv) { jdataview_selectnone(dv); }
void m_selectcell(t_jdataview *dv, symbol *name, void *row) { jdataview_selectcell(dv, name, row); }
// No column name goes along, so the views get column -1 and the client is not sent "selected" for
// these rows.
void m_selectmulti(t_jdataview *dv, void *count, t_atom_long *ids) {
    const long n = as_long(count);
    if (n <= 0 || !ids) return;
    std::vector<void *> rows;
    for (long i = 0; i < n; ++i) rows.push_back(reinterpret_cast<void *>(static_cast<intptr_t>(ids[i])));
    jdataview_selectmulti(dv, nullptr, n, rows.data());
}
void *m_getselectedrows(t_jdataview *dv) { return jdataview_getselectedrows(dv); }
void m_patchervis(t_jdataview *dv, object *pv, object *box) { jdataview_patchervis(dv, pv, box); }
void m_patcherinvis(t_jdataview *dv, object *pv) { jdataview_patcherinvis(dv, pv); }
void m_setcolumnheaderheight(t_jdataview *dv, void *h) {
    jdataview_setcolumnheaderheight(dv, static_cast<double>(as_long(h)));
}
// A null or unknown name leaves the data view without a search column.
void m_setsearchcolumn(t_jdataview *dv, symbol *name) {
    jdataview_setsearchcolumn(dv, name ? jdataview_getnamedcolumn(dv, name) : nullptr);
}
void m_setreturnkeycolumn(t_jdataview *dv, symbol *name) {
    jdataview_setreturnkeycolumn(dv, name ? jdataview_getnamedcolumn(dv, name) : nullptr);
}
void m_setreturnkeymessage(t_jdataview *dv, symbol *msg) { jdataview_setreturnkeymessage(dv, msg); }

// The colour attributes: each four numbers, set from one to four (the rest
// 0, 0, 0 and an alpha of 1) without notifying the views, as the drawing
// API's colour attributes are; the setter functions notify.
struct colour_attribute {
    const char *name;
    // A pointer to member, so one getter and one setter serve the whole table; colour_of applies
    // it to the state of the data view at hand.
    t_jrgba dv_state::*field;
};
// jdataview_initclass registers an attribute for each entry and colour_of searches the same table,
// so a new colour needs one entry here and its field in dv_state.
constexpr colour_attribute kColourAttributes[] = {
    {"rowcolor1", &dv_state::rowcolor1},         {"rowcolor2", &dv_state::rowcolor2},
    {"selectcolor", &dv_state::selectcolor},     {"bordercolor", &dv_state::bordercolor},
    {"headerbgcolor", &dv_state::headerbgcolor}, {"headertextcolor", &dv_state::headertextcolor},
    {"headerlinecolor", &dv_state::headerlinecolor},
};

// Finds the field by the attribute's own name; symbols are unique, so comparing pointers is
// enough. Null when the state is gone or the name is not in the table.
t_jrgba *colour_of(t_jdataview *dv, object *attr) {
    symbol *name = attr ? static_cast<symbol *>(object_method(attr, S("getname"))) : nullptr;
    if (!dv || !dv->d || !name) return nullptr;
    for (const colour_attribute &a : kColourAttributes)
        if (name == S(a.name)) return &(st(dv).*a.field);
    return nullptr;
}

t_qor_err colour_get(t_jdataview *dv, object *attr, long *ac, atom **av) {
    const t_jrgba *c = colour_of(dv, attr);
    char alloc = 0;
    if (!c || atom_alloc_array(4, ac, av, &alloc)) return -1;
    atom_setfloat(*av, c->red);
    atom_setfloat(*av + 1, c->green);
    atom_setfloat(*av + 2, c->blue);
    atom_setfloat(*av + 3, c->alpha);
    *ac = 4;
    return 0;
}

t_qor_err colour_set(t_jdataview *dv, object *attr, long ac, atom *av) {
    t_jrgba *c = colour_of(dv, attr);
    if (!c || ac <= 0 || !av) return -1;
    // The defaults fill what the caller leaves out: one number 0.5 gives red 0.5, green 0, blue 0
    // and alpha 1. Numbers after the fourth are ignored.
    double values[4] = {0, 0, 0, 1};
    for (long i = 0; i < std::min(ac, 4L); ++i) values[i] = atom_getfloat(av + i);
    *c = t_jrgba{values[0], values[1], values[2], values[3]};
    return 0;
}

}  // namespace

// The model's width, or 0 for a null column. jdataview_savecolumnwidths stores what this answers.
long view_of_dataview::header_width(t_jcolumn *col) const { return col ? static_cast<long>(col->width) : 0; }

void dataview_set_view_maker(make_view_fn fn) { g_view_maker = fn; }

// May be called repeatedly; after the first time it returns at once. The messages added here are
// how boxes that know the data view by class name reach it, so their names and argument order are
// an interface.
void jdataview_initclass() {
    if (g_dataview_class) return;
    qorclass *c = class_new("jdataview", as_method(dv_alloc), as_method(dv_free), sizeof(t_jdataview), nullptr, 0);
    class_addmethod(c, as_method(dv_showhidden), "showhidden", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dv_notifycomponents), "notifycomponents", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dv_getheight), "getheight", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_setclient), "setclient", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_addcolumn), "addcolumn", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_column_set), "column_set", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_setflag), "setflag", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_setheight), "setheight", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_clear), "clear", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_addrows), "addrows", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_redrawcolumn), "redrawcolumn", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_selectnone), "selectnone", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_selectcell), "selectcell", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_selectmulti), "selectmulti", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_getselectedrows), "getselectedrows", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_patchervis), "patchervis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_patcherinvis), "patcherinvis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_setcolumnheaderheight), "setcolumnheaderheight", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_setsearchcolumn), "setsearchcolumn", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_setreturnkeycolumn), "setreturnkeycolumn", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_setreturnkeymessage), "setreturnkeymessage", ARG_DIRECT, 0);
    for (const colour_attribute &a : kColourAttributes) {
        class_addattr(c, attribute_new(a.name, S("float64"), 0, as_method(colour_get), as_method(colour_set)));
        class_attr_addattr_parse(c, a.name, "paint", S("long"), 0, "1");
    }
    class_register(gensym("nobox"), c);
    g_dataview_class = c;
    // Registers the column class together with this one, before a first column is asked for.
    column_class();
}

// The active view is kept as a position, which may lie past the end once views have left. Then, or
// when it is negative, the first view stands in; null means there are no views.
view_of_dataview *active_view(t_jdataview *dv) {
    dv_state &d = st(dv);
    if (d.views.empty()) return nullptr;
    if (d.activeview >= 0 && d.activeview < static_cast<t_atom_long>(d.views.size()))
        return d.views[static_cast<size_t>(d.activeview)];
    return d.views.front();
}

// A null patcher view stands for the first view, while one that has no view here gives null.
view_of_dataview *view_for(t_jdataview *dv, object *pv) {
    dv_state &d = st(dv);
    if (d.views.empty()) return nullptr;
    if (!pv) return d.views.front();
    for (view_of_dataview *v : d.views)
        if (v->patcherview() == pv) return v;
    return nullptr;
}

// Searches the sections in order and stops at the first that holds the row. On failure the two
// results keep what the caller put there, which jdataview_row2id uses for its fallback.
bool locate_row(t_jdataview *dv, void *row, t_jdv_section **section, t_atom_long *index) {
    if (!row) return false;
    for (t_jdv_section *s : st(dv).sections) {
        t_atom_long at = 0;
        if (indexmap_indexfromdata(s->rows, row, &at) == 0) {
            if (section) *section = s;
            if (index) *index = at;
            return true;
        }
    }
    return false;
}

void redraw_column_on_main(t_jdataview *dv, symbol *colname) { hand_to_main(dv, 1, nullptr, colname); }

void request_redraw(t_jdataview *dv) {
    if (st(dv).redraw) qelem_set(st(dv).redraw);
}

void jdataview_attachview(t_jdataview *dv, view_of_dataview *view) {
    if (!dv || !view) return;
    dv_state &d = st(dv);
    // The settings handed over one by one each ask the view to refresh its
    // rows: it does so once, with all of them.
    view->hold_refresh(true);
    // Sent just when the setting is on. These calls go to the new view directly, which is not in
    // the list yet, so the other views do not refresh.
    if (d.usecharheightfont) view->handle(dv, S("usecharheight"), nullptr);
    for (const char *what : {"rowheightchanged", "fontnamechanged", "fontsizechanged", "canselectchanged", "update",
                             "keyfocuschanged", "borderchanged"})
        view->handle(dv, S(what), nullptr);
    d.views.push_back(view);
    if (d.scrollvisibilityset) view->set_scroll_visible(d.vscrollshown, d.hscrollshown);
    // A sort asked for before there was a view. It is taken by the first view to attach and
    // cleared, so that later views do not repeat it.
    if (t_jcolumn *pending = d.pendingsort) {
        d.pendingsort = nullptr;
        view->handle(dv, S("sortcolumn"), pending);
    }
    view->hold_refresh(false);
}

void jdataview_detachview(t_jdataview *dv, view_of_dataview *view) {
    if (!dv || !view) return;
    // The view is told first; after that its pointer is merely compared to find the entry in the
    // list.
    view->released();
    std::erase(st(dv).views, view);
}

}  // namespace qor::editor::dataview

using namespace qor::editor::dataview;

// --- Functions of the application only -------------------------------------------

object *jdataview_getclient(t_jdataview *dv) { return st(dv).client; }
void jdataview_setcontext(t_jdataview *dv, void *context) { st(dv).context = context; }
void *jdataview_getcontext(t_jdataview *dv) { return st(dv).context; }
// Notifications between begin and end are dropped, not stored; the "init" sent at the end stands
// in for them. The flag does not count, so after nested pairs the first end already resumes.
void jdataview_init_nonotify_begin(t_jdataview *dv) { st(dv).suspended = 1; }
void jdataview_init_nonotify_end(t_jdataview *dv) {
    // Must be cleared before the next line, or jdataview_notify would drop "init" as well.
    st(dv).suspended = 0;
    jdataview_notify(dv, S("init"), nullptr);
}

// Calls the views directly, one after another in the order they attached. The argument often
// points to a local of the caller, such as a t_celldesc, so a view must not keep it after
// handling.
void jdataview_notify(t_jdataview *dv, symbol *what, void *arg) {
    if (!dv || !dv->d || st(dv).suspended || st(dv).views.empty()) return;
    // A view may leave while handling: walk a copy.
    const std::vector<view_of_dataview *> views = st(dv).views;
    for (view_of_dataview *v : views) v->handle(dv, what, arg);
}

// Works on the first section. An index past the end appends: index 10 in a section of 4 rows
// inserts at 4.
void jdataview_insertrow(t_jdataview *dv, t_atom_long index, void *row) {
    if (!row) return;
    t_jdv_section *s = st(dv).sections.front();
    indexmap_insert(s->rows, std::min(index, indexmap_getsize(s->rows)), row);
    jdataview_notify(dv, S("numrowschanged"), nullptr);
}

// Rows in the display order of the first view, section by section; null without a view, but a list
// holding just the closing null when there are no rows. The caller frees it.
void **jdataview_getallrows(t_jdataview *dv) {
    if (st(dv).views.empty()) return nullptr;
    view_of_dataview *v = st(dv).views.front();
    std::vector<void *> all;
    for (t_jdv_section *s : st(dv).sections) {
        const std::vector<void *> rows = v->display_rows(s);
        all.insert(all.end(), rows.begin(), rows.end());
    }
    return row_array(all);
}

// The index counts in the section's own map, which need not match the order a view shows after
// sorting.
void *jdataview_id2row(t_jdataview *dv, t_jdv_section *section, t_atom_long index) {
    (void)dv;
    return section ? indexmap_datafromindex(section->rows, index) : nullptr;
}

// Answers 1 as soon as one view shows the row; a null data view, a row it does not hold or no
// views give 0.
long jdataview_rowshown(t_jdataview *dv, void *row) {
    if (!dv || !dv->d || st(dv).views.empty()) return 0;
    t_jdv_section *s = nullptr;
    t_atom_long index = 0;
    if (!locate_row(dv, row, &s, &index)) return 0;
    for (view_of_dataview *v : st(dv).views)
        if (v->shows_row(s, index)) return 1;
    return 0;
}

std::vector<void *> jdataview_shownrows(t_jdataview *dv) {
    std::vector<void *> out;
    if (!dv || !dv->d) return out;
    const auto &views = st(dv).views;
    for (view_of_dataview *v : views) {
        std::vector<void *> rows = v->shown_rows();
        // With a single view its list needs no search for duplicates. With two showing {1, 2, 3}
        // and {2, 3, 4} the loop below gives {1, 2, 3, 4}, in order of first appearance.
        if (views.size() == 1) return rows;
        for (void *r : rows)
            if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
    }
    return out;
}

void jdataview_holdrefresh(t_jdataview *dv, long hold) {
    if (!dv || !dv->d) return;
    // A view may leave while releasing: walk a copy.
    const std::vector<view_of_dataview *> views = st(dv).views;
    for (view_of_dataview *v : views) v->hold_refresh(hold != 0);
}

// A view that is not attached changes nothing, so the earlier active view remains.
void jdataview_setactivecomponent(t_jdataview *dv, view_of_dataview *view) {
    auto &views = st(dv).views;
    auto it = std::find(views.begin(), views.end(), view);
    if (it != views.end()) st(dv).activeview = it - views.begin();
}

// The selection of the active view, as a null-closed list the caller frees. Unlike
// jdataview_getallrows, an empty selection gives null, so callers test the pointer alone.
void **jdataview_getselectedrows(t_jdataview *dv) {
    view_of_dataview *v = active_view(dv);
    if (!v) return nullptr;
    const std::vector<void *> rows = v->selected_rows();
    return rows.empty() ? nullptr : row_array(rows);
}

long jdataview_has_selection(t_jdataview *dv) {
    view_of_dataview *v = active_view(dv);
    return v && !v->selected_rows().empty();
}

// Walks a copy of the list, since a view may leave while it handles the call.
void jdataview_selectnone(t_jdataview *dv) {
    for (view_of_dataview *v : std::vector<view_of_dataview *>(st(dv).views)) v->select_none();
}

// The client gets no message from here. A null row with deselect_others set is how
// jdataview_section_setopen clears the selection.
void jdataview_selectrow(t_jdataview *dv, void *row, long deselect_others) {
    for (view_of_dataview *v : std::vector<view_of_dataview *>(st(dv).views)) v->select_row(row, deselect_others);
}

void jdataview_selectmulti(t_jdataview *dv, symbol *colname, t_atom_long count, void **rows) {
    if (count <= 0 || !rows) return;
    // The first row goes through jdataview_selectcell and starts a new selection; the others are
    // appended to it one by one. With a column name, the client hears "selected" for each row.
    jdataview_selectcell(dv, colname, rows[0]);
    for (t_atom_long i = 1; i < count; ++i) {
        t_celldesc desc{0, jdataview_colname2id(dv, colname), st(dv).sections.front(), 0};
        locate_row(dv, rows[i], &desc.section, &desc.row);
        jdataview_notify(dv, S("appendselectcell"), &desc);
        if (client_has(dv, S("selected")) && colname && rows[i])
            dv_send(st(dv).client, S("selected"), colname, rows[i]);
    }
}

// This and the two functions after it report a change of selection: the client is told first if it
// has the method, then the other views follow. During that following they return at once.
void jdataview_selected(t_jdataview *dv, symbol *colname, void *row) {
    if (st(dv).syncing) return;
    if (colname && row && client_has(dv, S("selected"))) dv_send(st(dv).client, S("selected"), colname, row);
    sync_selection(dv);
}

void jdataview_selectedrow(t_jdataview *dv, void *row) {
    if (st(dv).syncing) return;
    if (row && client_has(dv, S("selectedrow"))) dv_send(st(dv).client, S("selectedrow"), row);
    sync_selection(dv);
}

void jdataview_unselected(t_jdataview *dv) {
    if (st(dv).syncing) return;
    if (client_has(dv, S("unselected"))) dv_send(st(dv).client, S("unselected"));
    sync_selection(dv);
}

long jdataview_getheight(t_jdataview *dv) { return static_cast<long>(st(dv).rowheight); }
void jdataview_getselectcolor(t_jdataview *dv, t_jrgba *c) {
    if (c) *c = st(dv).selectcolor;
}
void jdataview_getrowcolors(t_jdataview *dv, t_jrgba *c1, t_jrgba *c2) {
    if (c1) *c1 = st(dv).rowcolor1;
    if (c2) *c2 = st(dv).rowcolor2;
}
void jdataview_setcanselectmultiple(t_jdataview *dv, long way) {
    st(dv).canselectmultiple = flag(way);
    jdataview_notify(dv, S("canselectchanged"), nullptr);
}
long jdataview_getcanselectmultiple(t_jdataview *dv) { return st(dv).canselectmultiple; }
// The colour is handed out in both cases; the answer says whether jdataview_setbordercolor has
// been called.
long jdataview_getbordercolor(t_jdataview *dv, t_jrgba *c) {
    if (c) *c = st(dv).bordercolor;
    return st(dv).bordercolorset;
}
void jdataview_setsearchcolumn(t_jdataview *dv, t_jcolumn *col) {
    // The pointer is not owned; jdataview_deletecolumn resets it when the column goes.
    st(dv).searchcolumn = col;
    drop_typeahead(dv);
}
void jdataview_setreturnkeycolumn(t_jdataview *dv, t_jcolumn *col) { st(dv).returnkeycolumn = col; }
t_jcolumn *jdataview_getreturnkeycolumn(t_jdataview *dv) { return st(dv).returnkeycolumn; }
void jdataview_setreturnkeymessage(t_jdataview *dv, symbol *msg) { st(dv).returnkeymsg = msg; }

// Answers 0 when neither direction follows the container. A box with its own containersizechange
// method decides by itself; otherwise the wanted directions take the full patcher size.
long jdataview_containersize(t_jdataview *dv, object *box, double *width, double *height, double pw, double ph) {
    dv_state &d = st(dv);
    if (!d.autosizeright && !d.autosizebottom) return 0;
    if (box && zgetfn(box, S("containersizechange"))) {
        using fn = long (*)(object *, double *, double *, long, long, double, double);
        // Called through a pointer of the exact signature because doubles are among the arguments.
        // The type must stay in step with jdataview_containersizechange, which has the same
        // parameters.
        return reinterpret_cast<fn>(reinterpret_cast<void (*)()>(zgetfn(box, S("containersizechange"))))(box, width, height, d.autosizeright,
                                                                          d.autosizebottom, pw, ph);
    }
    if (d.autosizeright && width) *width = pw;
    if (d.autosizebottom && height) *height = ph;
    return 1;
}

// --- The exported interface --------------------------------------------------------

extern "C" {

t_jdataview *jdataview_new(void) { return static_cast<t_jdataview *>(dv_alloc()); }

void jdataview_setclient(t_jdataview *dv, object *client) { st(dv).client = client; }

// Appends the section without notifying the views; the record stays owned by the data view and is
// freed by jdataview_clear or with the data view.
t_jdv_section *jdataview_newsection(t_jdataview *dv, const char *name, void *data, void *icon, char open,
                                    char headervisible) {
    t_jdv_section *s = section_new(name, data, icon, open, headervisible);
    st(dv).sections.push_back(s);
    return s;
}

t_atom_long jdataview_numsections(t_jdataview *dv) { return static_cast<t_atom_long>(st(dv).sections.size()); }

t_jdv_section *jdataview_getnthsection(t_jdataview *dv, t_atom_long n) {
    if (n < 0 || n >= jdataview_numsections(dv)) return nullptr;
    return st(dv).sections[static_cast<size_t>(n)];
}

char jdataview_section_isopen(t_jdataview *, t_jdv_section *section) { return section ? section->open : 0; }

void jdataview_section_setopen(t_jdataview *dv, t_jdv_section *section, char open) {
    // Compared after reduction to 0 or 1, so opening an open section with 5 instead of 1 is no
    // change.
    if (!section || section->open == flag(open)) return;
    // Opening or closing shifts the rows a view shows, so the active view's selection is saved as
    // row pointers, cleared after the notification and rebuilt row by row. With nothing selected
    // this is skipped.
    void **saved = jdataview_getselectedrows(dv);
    section->open = flag(open);
    drop_typeahead(dv);
    jdataview_notify(dv, S("numrowschanged"), nullptr);
    if (saved) {
        jdataview_selectrow(dv, nullptr, 1);
        for (void **r = saved; *r; ++r) jdataview_selectrow(dv, *r, 0);
        sysmem_freeptr(saved);
    }
}

// One byte for each section in order, plus a closing zero. Closed sections are zeros too, so open,
// closed, open reads 1 0 1 0 and the length has to come from jdataview_numsections. The caller
// frees the block.
void jdataview_getsectionopenness(t_jdataview *dv, char **state) {
    if (!state) return;
    const size_t n = st(dv).sections.size();
    *state = reinterpret_cast<char *>(sysmem_newptrclear(static_cast<long>(n + 1)));
    for (size_t i = 0; i < n; ++i) (*state)[i] = st(dv).sections[i]->open;
}

// The state needs at least one byte for each present section. The list is copied because
// jdataview_section_setopen notifies the views as it goes.
void jdataview_setsectionopenness(t_jdataview *dv, const char *state) {
    if (!state) return;
    const std::vector<t_jdv_section *> sections = st(dv).sections;
    for (size_t i = 0; i < sections.size(); ++i) jdataview_section_setopen(dv, sections[i], state[i]);
}

char jdataview_section_headervisible(t_jdataview *, t_jdv_section *section) {
    return section ? section->headervisible : 0;
}
void jdataview_section_setheadervisible(t_jdataview *, t_jdv_section *section, char visible) {
    if (section) section->headervisible = flag(visible);
}
symbol *jdataview_section_getname(t_jdataview *, t_jdv_section *section) { return section ? section->name : nullptr; }
void *jdataview_section_geticon(t_jdataview *, t_jdv_section *section) { return section ? section->icon : nullptr; }
t_atom_long jdataview_section_getnumrows(t_jdataview *, t_jdv_section *section) {
    return section ? indexmap_getsize(section->rows) : 0;
}

void **jdataview_section_getallrows(t_jdataview *dv, t_jdv_section *section, t_atom_long *count) {
    // Set before the early return, so the caller has a valid count even when the result is null.
    // An empty section with a view gives count 0 and a list with just the closing null.
    if (count) *count = 0;
    if (!section || st(dv).views.empty()) return nullptr;
    const std::vector<void *> rows = st(dv).views.front()->display_rows(section);
    if (count) *count = static_cast<t_atom_long>(rows.size());
    return row_array(rows);
}

// The address of the parameter serves as a list of one; add_rows reads it during the call.
void jdataview_addrow(t_jdataview *dv, void *row) { jdataview_addrows(dv, 1, &row); }
void jdataview_addrows(t_jdataview *dv, t_atom_long count, void **rows) {
    add_rows(dv, st(dv).sections.front(), count, rows);
}
void jdataview_addrowtosection(t_jdataview *dv, t_jdv_section *section, void *row) {
    add_rows(dv, section, 1, &row);
}
void jdataview_addrowstosection(t_jdataview *dv, t_jdv_section *section, t_atom_long count, void **rows) {
    add_rows(dv, section, count, rows);
}
// Searches the first section alone; a row elsewhere needs jdataview_deleterowfromsection.
void jdataview_deleterow(t_jdataview *dv, void *row) { jdataview_deleterows(dv, 1, &row); }
void jdataview_deleterows(t_jdataview *dv, t_atom_long count, void **rows) {
    delete_rows(dv, st(dv).sections.front(), count, rows);
}
void jdataview_deleterowfromsection(t_jdataview *dv, t_jdv_section *section, void *row) {
    delete_rows(dv, section, 1, &row);
}
void jdataview_deleterowsfromsection(t_jdataview *dv, t_jdv_section *section, t_atom_long count, void **rows) {
    delete_rows(dv, section, count, rows);
}

// Empties the sections and frees those after the first, so section pointers a client has kept from
// jdataview_newsection are no longer valid. The first section and the columns stay.
void jdataview_clear(t_jdataview *dv) {
    dv_state &d = st(dv);
    for (t_jdv_section *s : d.sections) indexmap_clear(s->rows);
    for (size_t i = 1; i < d.sections.size(); ++i) section_free(d.sections[i]);
    d.sections.resize(1);
    drop_typeahead(dv);
    jdataview_notify(dv, S("numrowschanged"), nullptr);
}

// Rows in closed sections count as well.
t_atom_long jdataview_getnumrows(t_jdataview *dv) {
    t_atom_long n = 0;
    for (t_jdv_section *s : st(dv).sections) n += indexmap_getsize(s->rows);
    return n;
}

// A row that is not held answers index 0 in the first section, the same as the first row. Where
// the difference matters, use locate_row.
t_atom_long jdataview_row2id(t_jdataview *dv, void *row, t_jdv_section **section) {
    t_jdv_section *s = st(dv).sections.front();
    t_atom_long index = 0;
    if (!locate_row(dv, row, &s, &index)) index = 0;
    if (section) *section = s;
    return index;
}

// Joins the cells of each row in view order and ends the row with a carriage return. Empty cells
// add no separator: "a", "" and "c" with "," give "a,c". A row without text adds no line.
void jdataview_gettextinrows(t_jdataview *dv, void **rows, const char *separator, char **text) {
    if (!rows || !text) return;
    const std::vector<t_jcolumn *> columns = columns_in_view_order(dv);
    const std::string sep = separator ? separator : "";
    std::string out;
    char cell[512];
    for (void **r = rows; *r; ++r) {
        bool any = false;
        for (t_jcolumn *col : columns) {
            cell[0] = 0;
            jdataview_getcelltext(dv, col->name, *r, cell, sizeof cell);
            if (!cell[0]) continue;
            if (any) out += sep;
            out += cell;
            any = true;
        }
        if (any) out += "\r";
    }
    // Without text the caller's pointer is not written, so it should be null before the call.
    // Otherwise the block is the caller's to free.
    if (out.empty()) return;
    *text = reinterpret_cast<char *>(sysmem_newptr(static_cast<long>(out.size() + 1)));
    std::memcpy(*text, out.c_str(), out.size() + 1);
}

// With percell the client gets the message once for each column, with column name and row;
// otherwise once for each row, with the row alone. The column order is fixed before the first
// message is sent.
void jdataview_applytorows(t_jdataview *dv, symbol *msg, char percell, void **rows) {
    object *client = st(dv).client;
    if (!client || !rows || !msg) return;
    const std::vector<t_jcolumn *> columns = percell ? columns_in_view_order(dv) : std::vector<t_jcolumn *>{};
    for (void **r = rows; *r; ++r) {
        if (!percell) {
            dv_send(client, msg, *r);
            continue;
        }
        for (t_jcolumn *col : columns) dv_send(client, msg, col->name, *r);
    }
}

// Works on the active view's selection; the list is a copy, so the client may change the selection
// while it handles the messages.
void jdataview_applytoselectedrows(t_jdataview *dv, symbol *msg, char percell) {
    void **rows = jdataview_getselectedrows(dv);
    if (!rows) return;
    jdataview_applytorows(dv, msg, percell, rows);
    sysmem_freeptr(rows);
}

void jdataview_redrawrow(t_jdataview *dv, void *row) {
    if (!row) {
        request_redraw(dv);
        return;
    }
    hand_to_main(dv, 0, row, nullptr);
}

void jdataview_redrawcell(t_jdataview *dv, symbol *colname, void *row) {
    if (row && colname && colname != gensym("")) {
        t_jdv_section *s = nullptr;
        // A cell in a closed section is not on display, so no redraw is asked for. In the other
        // cases the request is for the cells as a whole.
        if (locate_row(dv, row, &s, nullptr) && !s->open) return;
    }
    request_redraw(dv);
}

void jdataview_enablerow(t_jdataview *dv, void *row, char enable) {
    // Column -1 stands for the row as a whole; jdataview_enablecell names one column instead.
    t_celldesc desc{0, -1, nullptr, flag(enable)};
    // A row the data view does not hold (a table's search left it out) has
    // no cells to enable: its index would name the first row instead.
    if (!locate_row(dv, row, &desc.section, &desc.row)) return;
    jdataview_notify(dv, S("rowenabled"), &desc);
    // The cells are read again once for any number of rows and cells
    // enabled together (a table of thousands enables each of its cells).
    request_redraw(dv);
}

void jdataview_enablecell(t_jdataview *dv, symbol *colname, void *row, char enable) {
    t_celldesc desc{0, jdataview_colname2id(dv, colname), nullptr, flag(enable)};
    if (!locate_row(dv, row, &desc.section, &desc.row)) return;
    jdataview_notify(dv, S("cellenabled"), &desc);
    request_redraw(dv);
}

// Starts the edit after a delay of 300 and carries the name and the row pointer, which
// editcell_fire looks up again when it runs.
void jdataview_editcell(t_jdataview *dv, symbol *colname, void *row) {
    if (!dv || !row) return;
    atom a[2];
    atom_setsym(a, colname ? colname : gensym(""));
    atom_setobj(a + 1, row);
    schedule_defer(dv, as_method(editcell_fire), 300, nullptr, 2, a);
}

void jdataview_showrow(t_jdataview *dv, void *row) { jdataview_notify(dv, S("showrow"), row); }

void jdataview_patchervis(t_jdataview *dv, object *pv, object *box) {
    // Without a view maker, or when it gives no view, the data view stays without one for this
    // patcher view.
    if (!g_view_maker) return;
    if (view_of_dataview *v = g_view_maker(dv, pv, box)) jdataview_attachview(dv, v);
}

void jdataview_patcherinvis(t_jdataview *dv, object *pv) {
    // A null patcher view detaches the first view, by the rule of view_for.
    if (view_of_dataview *v = view_for(dv, pv)) jdataview_detachview(dv, v);
}

void jdataview_obscuring(t_jdataview *dv, object *pv) {
    if (view_of_dataview *v = view_for(dv, pv)) v->obscuring();
}

void jdataview_repaintforview(t_jdataview *dv, object *pv) {
    if (view_of_dataview *v = view_for(dv, pv)) v->repaint();
}

void **jdataview_getselectedrowsforview(t_jdataview *dv, object *pv) {
    view_of_dataview *v = view_for(dv, pv);
    if (!v) return nullptr;
    const std::vector<void *> rows = v->selected_rows();
    return rows.empty() ? nullptr : row_array(rows);
}

t_atom_long jdataview_selectedrowcount(t_jdataview *dv) {
    view_of_dataview *v = active_view(dv);
    return v ? static_cast<t_atom_long>(v->selected_rows().size()) : 0;
}

t_atom_long jdataview_selectedrowcountforview(t_jdataview *dv, object *pv) {
    view_of_dataview *v = view_for(dv, pv);
    return v ? static_cast<t_atom_long>(v->selected_rows().size()) : 0;
}

void jdataview_selectcell(t_jdataview *dv, symbol *colname, void *row) {
    t_celldesc desc{0, jdataview_colname2id(dv, colname), nullptr, 0};
    // A row the data view does not hold (a search left it out) is not
    // selected: its index would name the first row instead.
    if (row && !locate_row(dv, row, &desc.section, &desc.row)) return;
    // A null row selects row 0 of the first section, the fallback of jdataview_row2id.
    if (!row) desc.row = jdataview_row2id(dv, row, &desc.section);
    jdataview_notify(dv, S("selectcell"), &desc);
    // Sent whether or not a view is attached, and also for selections made by the program. It
    // needs both a column name and a row.
    if (colname && row && client_has(dv, S("selected"))) dv_send(st(dv).client, S("selected"), colname, row);
}

// Selects the row in the given view first, replacing its selection, then the cell in the attached
// views through jdataview_selectcell.
void jdataview_selectcellinview(t_jdataview *dv, object *pv, symbol *colname, void *row) {
    if (view_of_dataview *v = view_for(dv, pv)) v->select_row(row, true);
    jdataview_selectcell(dv, colname, row);
}

void jdataview_deleteselectedrows(t_jdataview *dv) { delete_selected(dv, active_view(dv)); }
void jdataview_deleteselectedrowsforview(t_jdataview *dv, object *pv) { delete_selected(dv, view_for(dv, pv)); }

long jdataview_gethorizscrollvalues(t_jdataview *dv, double *min, double *max, double *start, double *size) {
    return scroll_values(dv, true, min, max, start, size);
}
long jdataview_getvertscrollvalues(t_jdataview *dv, double *min, double *max, double *start, double *size) {
    return scroll_values(dv, false, min, max, start, size);
}
void jdataview_sethorizscrollvalues(t_jdataview *dv, double start, double size) { scroll_all(dv, true, start, size); }
void jdataview_setvertscrollvalues(t_jdataview *dv, double start, double size) { scroll_all(dv, false, start, size); }

void jdataview_setscrollvisible(t_jdataview *dv, long vertical, long horizontal) {
    dv_state &d = st(dv);
    d.vscrollshown = flag(vertical);
    d.hscrollshown = flag(horizontal);
    // Remembers that the choice was made, so jdataview_attachview passes it to later views; until
    // then a new view keeps its own setting.
    d.scrollvisibilityset = 1;
    for (view_of_dataview *v : d.views) v->set_scroll_visible(d.vscrollshown, d.hscrollshown);
}

void jdataview_scrolltotop(t_jdataview *dv) {
    for (view_of_dataview *v : st(dv).views) v->scroll_to_section(st(dv).sections.front());
}
void jdataview_scrolltosection(t_jdataview *dv, t_jdv_section *section) {
    for (view_of_dataview *v : st(dv).views) v->scroll_to_section(section);
}

void jdataview_forcecellvisible(t_jdataview *dv, symbol *colname, void *row) {
    // The fourth field, the enable flag in other calls, carries the number of columns here. With
    // fewer than two columns the column stays -1 and just the row matters.
    t_celldesc desc{0, -1, nullptr, st(dv).columncount};
    desc.row = jdataview_row2id(dv, row, &desc.section);
    if (st(dv).columncount >= 2) desc.column = jdataview_colname2id(dv, colname);
    for (view_of_dataview *v : st(dv).views) v->scroll_to_cell(desc);
}

// Stretches the box from its own corner to the patcher's edge: in a patcher 400 wide, a box at x
// 20 becomes 380 wide. A direction not asked for keeps its size. The new size is both reported and
// set on the box.
long jdataview_containersizechange(object *box, double *width, double *height, long right, long bottom,
                                   double patcherwidth, double patcherheight) {
    t_rect r{};
    if (box) jbox_get_patching_rect(reinterpret_cast<t_jbox *>(box), &r);
    const double w = right ? patcherwidth - r.x : r.width;
    const double h = bottom ? patcherheight - r.y : r.height;
    if (right && width) *width = w;
    if (bottom && height) *height = h;
    if (box) {
        t_size size{w, h};
        jbox_set_patching_size(box, &size);
    }
    return 1;
}

void jdataview_setheight(t_jdataview *dv, long height) {
    st(dv).rowheight = static_cast<double>(height);
    jdataview_notify(dv, S("rowheightchanged"), nullptr);
}
void jdataview_setcolumnheaderheight(t_jdataview *dv, double height) {
    st(dv).columnheaderheight = height;
    jdataview_notify(dv, S("columnheaderheightchanged"), nullptr);
}
double jdataview_getcolumnheaderheight(t_jdataview *dv) { return st(dv).columnheaderheight; }

// A null colour keeps the old one but still notifies the views. These setters notify, while the
// colour attributes of the same fields do not.
#define QOR_DV_COLOUR_SETTER(fn, field)                          \
    void fn(t_jdataview *dv, const t_jrgba *c) {                 \
        if (c) st(dv).field = *c;                                \
        jdataview_notify(dv, S("rowcolorchanged"), nullptr);     \
    }
QOR_DV_COLOUR_SETTER(jdataview_setrowcolor1, rowcolor1)
QOR_DV_COLOUR_SETTER(jdataview_setrowcolor2, rowcolor2)
QOR_DV_COLOUR_SETTER(jdataview_setselectcolor, selectcolor)
#undef QOR_DV_COLOUR_SETTER

// Flags: stored as 0 or 1 (raw low byte where marked), with the notification
// named, if any.
#define QOR_DV_FLAG(setter, getter, field, note, raw)                                 \
    void setter(t_jdataview *dv, long way) {                                          \
        st(dv).field = (raw) ? static_cast<char>(way) : flag(way);                   \
        if (note) jdataview_notify(dv, S(note ? note : ""), nullptr);                 \
    }                                                                                 \
    long getter(t_jdataview *dv) { return st(dv).field; }
QOR_DV_FLAG(jdataview_setusegradient, jdataview_getusegradient, usegradient, nullptr, false)
QOR_DV_FLAG(jdataview_setcancopy, jdataview_getcancopy, cancopy, "cancopychanged", false)
QOR_DV_FLAG(jdataview_setcanpaste, jdataview_getcanpaste, canpaste, "canpastechanged", false)
QOR_DV_FLAG(jdataview_setautosizerightcolumn, jdataview_getautosizerightcolumn, autosizerightcolumn, nullptr, false)
QOR_DV_FLAG(jdataview_setkeyfocusable, jdataview_getkeyfocusable, keyfocusable, "keyfocuschanged", false)
QOR_DV_FLAG(jdataview_setusesystemfont, jdataview_getusesystemfont, usesystemfont, nullptr, false)
QOR_DV_FLAG(jdataview_setdrawgrid, jdataview_getdrawgrid, drawgrid, nullptr, true)
QOR_DV_FLAG(jdataview_setcustomselectcolor, jdataview_getcustomselectcolor, customselectcolor, nullptr, true)
QOR_DV_FLAG(jdataview_setdragenabled, jdataview_getdragenabled, dragenabled, nullptr, false)
#undef QOR_DV_FLAG

void jdataview_setautosizeright(t_jdataview *dv, long way) { st(dv).autosizeright = flag(way); }
// Like the setting before it, read by jdataview_containersize when the container changes size, so
// no notification is needed here.
void jdataview_setautosizebottom(t_jdataview *dv, long way) { st(dv).autosizebottom = flag(way); }
// Not announced to attached views; jdataview_attachview passes it on, so it should be set before a
// view is made.
void jdataview_setusecharheightfont(t_jdataview *dv, long way) { st(dv).usecharheightfont = flag(way); }

void jdataview_setborderthickness(t_jdataview *dv, long thickness) {
    st(dv).borderthickness = thickness;
    jdataview_notify(dv, S("borderchanged"), nullptr);
}
long jdataview_getborderthickness(t_jdataview *dv) { return static_cast<long>(st(dv).borderthickness); }
// A null colour leaves the stored one but still marks the border colour as set, which
// jdataview_getbordercolor then reports.
void jdataview_setbordercolor(t_jdataview *dv, const t_jrgba *c) {
    if (c) st(dv).bordercolor = *c;
    st(dv).bordercolorset = 1;
    jdataview_notify(dv, S("borderchanged"), nullptr);
}

void jdataview_setfontname(t_jdataview *dv, symbol *name) {
    st(dv).fontname = name;
    jdataview_notify(dv, S("fontnamechanged"), nullptr);
}
symbol *jdataview_getfontname(t_jdataview *dv) { return st(dv).fontname; }
void jdataview_setfontsize(t_jdataview *dv, double size) {
    st(dv).fontsize = size;
    jdataview_notify(dv, S("fontsizechanged"), nullptr);
}
double jdataview_getfontsize(t_jdataview *dv) { return st(dv).fontsize; }
void jdataview_setcolumnheadercluemsg(t_jdataview *dv, symbol *msg) { st(dv).columnheadercluemsg = msg; }

}  // extern "C"

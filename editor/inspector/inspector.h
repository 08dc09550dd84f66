// The inspector: a box ("inspector") that lists, in a three-column data view
// (attribute name, label, value), the attributes its inspected objects share.
// One attribute editor ("attreditor") backs each listed attribute; views,
// a search text and category sections choose and group the rows; the
// attributes the user changed lately and the look of the inspector on one
// object are remembered.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_dataview.h"
#include "qor/qor_jbox.h"

namespace qor::editor::inspector {

inline symbol *S(const char *s) { return gensym(s); }
// A symbol spelled by a literal, looked up once: sym<"label">(). For the
// paths that run per row and per cell, where a lookup of the text each time
// shows.
template <size_t N>
struct literal_text {
    char text[N];
    constexpr literal_text(const char (&s)[N]) {
        for (size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};
template <literal_text L>
symbol *sym() {
    static symbol *const s = gensym(L.text);
    return s;
}
inline bool empty(symbol *s) { return !s || !s->name[0]; }
inline object *as_object(void *p) { return static_cast<object *>(p); }

struct t_attreditor {
    object ob;
    object *attr;
    object *inspector;
    t_objectlist *list;
    symbol *name;
    symbol *dragrole;
    atom *revert_values;
    symbol *filetype;
    t_atom_long revert_count;
    char hasdefault;
    char listed;
    char fromobjects;
    char boxattr;
    char basic;
    // The attribute-attributes the sort, the views and the label cells read
    // for every row, taken from the attribute object `read_from` (the first
    // object's attribute of this name): read again when the object answers
    // another attribute object for the name, when the attribute reports a
    // change (`reread`, for an attribute of the object's own, which `attr`
    // then is), or when any class attribute whose attribute-attributes are
    // kept reports one (`read_changes`, their count of changes then).
    object *read_from;
    symbol *read_label;     // the label, else the name
    symbol *read_category;  // the category, else the class name or "Uncategorized"
    t_atom_long read_order;
    uint64_t read_changes;
    char reread;
    char read_basic;    // the "basic" mark of read_from
    char read_boxattr;  // its "jboxattr" mark
};

struct t_category {
    t_jdv_section *section = nullptr;
    char marked = 0;
    long item = 0;
};

struct t_jinspector {
    t_jbox box;
    t_jrgba brgba;
    t_jrgba frgba;
    t_jrgba selectedrow;
    t_jdataview *dv;
    t_objectlist *inspectees;
    t_objectlist *objects;
    std::unordered_map<symbol *, t_attreditor *> *editors;
    double name_width, name_minwidth, name_maxwidth;
    double attrname_width, attrname_minwidth, attrname_maxwidth;
    double value_width, value_minwidth, value_maxwidth;
    double rowheight;
    char autosize, boxtarget, attrvisible, cluelookupattr, showsaveable, sectionheaders;
    t_atom_long untitled;
    symbol *clueclass;
    char objtype, modal, justify;
    int32_t top_inset, bottom_inset;
    char savelasttab;
    char changing;
    char ready;
    object *controller;
    object *client;
    symbol *viewname;
    long viewindex;
    std::unordered_map<symbol *, t_category> *categories;
    symbol *filtertext;
    t_atom_long tabclick;
    t_dictionary *disclosure;
    // The view pass the rows are of: its view, search text and the count of
    // changes that could alter a pass (inspector_view_inputs) then.
    long shown_index;
    symbol *shown_view;
    symbol *shown_filter;
    uint64_t shown_inputs;
    char shown;
};

inline object *first_of(t_attreditor *e) { return e && e->list ? objectlist_getfirst(e->list) : nullptr; }
// The attribute object a row shows: its first object's attribute of the name.
inline object *attreditor_attr(t_attreditor *e) {
    object *o = first_of(e);
    return o && e->name ? object_attr_get(o, e->name) : nullptr;
}
// The patcher of an object: itself when it is one, else its box's (or the
// one it was made in).
object *inspectee_patcher(object *o);

// --- Value functions ---------------------------------------------------------------------

symbol *object_attr_geteditortype(object *x, symbol *name);
// The text of the current (frozen 0) or frozen (1) value, newly allocated for
// the caller; null and 0 when there is nothing.
long object_attr_gettext_frozen(object *x, symbol *name, long frozen, long *length, char **text);
long object_attr_gettext(object *x, symbol *name, long *length, char **text);
t_qor_err object_attr_getenumvals(object *x, symbol *name, long *count, atom **atoms);
long objectlist_attr_hasdefault_deviating(t_objectlist *list, symbol *name);
long frozen_comparevalue(object *x, symbol *name);
long atoms_could_be_rgba(long count, atom *atoms);

// --- Attribute editors and the listing ---------------------------------------------------

void attreditor_initclass();
t_attreditor *attreditor_make(t_jinspector *x, t_objectlist *list, symbol *name, long listed, long fromobjects);
void attreditor_release(t_attreditor *e);
void inspector_build_listing(t_jinspector *x);
void inspector_free_editors(t_jinspector *x);
t_attreditor *inspector_editor(t_jinspector *x, symbol *name);
// The label of an editor: its "label" attribute-attribute, else its name.
symbol *attreditor_label(t_attreditor *e);
// Renames an instance attribute of the editor's objects; false when refused.
bool inspector_rename(t_jinspector *x, t_attreditor *e, symbol *to);
// The clue of a cell and of a column header.
void attreditor_cellclue(t_jinspector *x, t_attreditor *e, symbol *col, const char **title, const char **text,
                         char *lookup, char *second);
void inspector_columnheaderclue(t_jcolumn *col, const char **title, const char **name, char *flag);
symbol *attreditor_category(t_attreditor *e);
// The "order" attribute-attribute of an editor's attribute, 0 without one.
t_atom_long attreditor_order(t_attreditor *e);
// Whether a goes first; with sort column and direction of the data view's
// last sort (none: ascending by label).
bool attreditor_before(t_attreditor *a, t_attreditor *b);
// The data view's sort in progress, for the name column's custom sort.
void inspector_set_sort(symbol *column, long direction, bool sorting);
std::vector<t_attreditor *> inspector_sorted_editors(t_jinspector *x);
// A count that grows with every change that could alter a view pass: an
// editor made, released or renamed, attribute-attributes changed, a
// notification to an inspector, the recent attributes changed.
uint64_t inspector_view_inputs();
void inspector_inputs_changed();
// Following attributes that appear, disappear or change visibility.
void inspector_attr_added(t_jinspector *x, symbol *name);
void inspector_attr_deleted(t_jinspector *x, symbol *name);
void inspector_attr_setinvisible(t_jinspector *x, object *sender, symbol *name);
void inspector_attr_setdisabled(t_jinspector *x, object *sender, symbol *name);
void inspector_checkattrdisabled(t_jinspector *x, symbol *classname, symbol *name);

// --- Views, filters and sections ---------------------------------------------------------

symbol *view_basic();
symbol *view_recent();
symbol *view_all_tab();  // "All ▾"
symbol *view_all();
symbol *view_uncategorized();
// Whether category a comes before b (names beginning "#" last).
bool category_before(symbol *a, symbol *b);
// The section title of a category: no leading "#", no ".svg".
std::string category_title(symbol *category);
bool inspector_search_matches(t_jinspector *x, t_attreditor *e, symbol *text);
bool inspector_filter_passes(t_jinspector *x, long index, t_attreditor *e);
void inspector_selectview(t_jinspector *x, long index, symbol *view);
void inspector_selectcategory(t_jinspector *x, symbol *name);
void inspector_scrolltonamedcategory(t_jinspector *x, symbol *name);
void inspector_setfilter(t_jinspector *x, symbol *text);
// The remembered view of a class (null: none).
symbol *inspector_remembered_tab(symbol *classname);
// Called by the view tab: only the All tab opens the category popup.
void inspector_tabdragcallback(t_jinspector *x, object *tab, symbol *tabname, double offset);
// The moment, in milliseconds, the popup opens; tests and the tab box call
// this one with the time of the click.
void inspector_tabclick_at(t_jinspector *x, symbol *tabname, double offset, t_atom_long now_ms,
                           long (*popup)(t_jinspector *, double offset));
void symobj_initclass();

// Hands the objects and the view to the font panel as its targets.
void inspector_hand_font_target(long count, atom *objects, object *view);

// --- Cells ------------------------------------------------------------------------------

// The text of a cell of the column.
std::string attreditor_celltext(t_jinspector *x, t_attreditor *e, symbol *col);
// The value column's component kind and options (the caller presets both).
void attreditor_rowcomponent(t_attreditor *e, long *kind, long *options);
// Fill at most *argc atoms (the room the caller has) and set *argc to the
// count written.
long attreditor_cellvalue(t_attreditor *e, long *argc, atom *argv);
long attreditor_cellmenu(t_attreditor *e, long *argc, atom *argv, char **enabled, long *ticked);
void attreditor_textcolor(t_attreditor *e, symbol *col, t_jrgba *color);
long attreditor_filetypes(t_attreditor *e, long *count, t_atom_long **types, char *flag);
// 0 with the selected row, -1 without one.
long inspector_selected_row(t_jinspector *x, t_attreditor **out);

// --- Edits ------------------------------------------------------------------------------

void inspector_register_live(t_jinspector *x, bool alive);
bool inspector_alive(t_jinspector *x);
void inspector_value_beginchange(t_jinspector *x, symbol *col, t_attreditor *e);
void inspector_value_setvalue(t_jinspector *x, symbol *col, t_attreditor *e, long ac, atom *av);
void inspector_value_endchange(t_jinspector *x);
// The row's first object's value differs from the one it had before the edits.
long attreditor_changed(t_attreditor *e);
void inspector_revert(t_jinspector *x, t_attreditor *e);
void inspector_setdefault(t_jinspector *x, t_attreditor *e);
void inspector_setnameddefault(t_jinspector *x, t_attreditor *e);
void inspector_setfrozen(t_jinspector *x, t_attreditor *e);
// mode 0 unfreezes on all objects; otherwise toggles.
void inspector_freeze(t_jinspector *x, t_attreditor *e, long mode);
// {"attributes": {name: value}} of the row's first object; null for no value.
t_dictionary *attreditor_copydictionary(t_attreditor *e);
long inspector_copyattr(t_jinspector *x);
long inspector_pasteattr(t_jinspector *x);
// The setter's result, or -1 when no value of the dictionary fits.
long dictionary_applyattributes(t_dictionary *d, object *o, symbol *name);
long objectlist_apply(t_objectlist *list, symbol *name, t_dictionary *d);

// --- Recent attributes and saved state --------------------------------------------------

void inspector_add_recent(object *o, symbol *name, long boxattr);
std::vector<symbol *> inspector_recent_box();
std::vector<symbol *> inspector_recent_class(symbol *classname);
bool inspector_is_recent(symbol *name, long boxattr, symbol *classname);
void inspector_clear_recent();
// Reads and writes "inspector_recent.qorpref" in the folder.
void inspector_load_recent(t_path folder);
long inspector_save_recent(t_path folder);
// The same from and to a dictionary (the file's contents).
void inspector_recent_fromdictionary(t_dictionary *d);
t_dictionary *inspector_recent_todictionary();
t_dictionary *inspector_getstate(t_jinspector *x);
void inspector_restorestate(t_jinspector *x, t_dictionary *d);
void inspector_update_disclosure(t_jinspector *x);
void inspector_restore_disclosure(t_jinspector *x);

inline constexpr size_t kRecentBoxCapacity = 4;
inline constexpr size_t kRecentClassCapacity = 10;

}  // namespace qor::editor::inspector

extern "C" void jinspector_initclass(void);

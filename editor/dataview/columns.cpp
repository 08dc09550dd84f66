// The columns of a data view ("jcolumn"): names, ids shared by all data
// views, widths, permissions and the messages that serve their cells.
#include <algorithm>
#include <atomic>

#include "editor/dataview/dataview_records.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "qor/qor_dictionary.h"

namespace qor::editor::dataview {

namespace {

// Ids start at 1 and come from one counter, so two columns of different data views do not share an
// id. 0 is left for a null column in jcolumn_getid and -1 for an unknown name in
// jdataview_colname2id.
std::atomic<long> g_next_id{1};
qorclass *g_column_class = nullptr;

// Registered as the class's free method in column_class, so object_free leads here both for one
// deleted column and for free_columns.
void column_free(t_jcolumn *col) { sort_forget_column(col); }

char col_flag(long v) { return v ? 1 : 0; }

// Makes the column with its defaults and enters it in the ordered list, the name table and the id
// table before the views are told, so that a view handling the notification can already look it
// up. A second column of the same name takes over the name entry; the first stays reachable by id
// and by position.
t_jcolumn *add_column(t_jdataview *dv, symbol *name, symbol *before, bool hidden) {
    if (!dv || !name) return nullptr;
    auto *col = static_cast<t_jcolumn *>(object_alloc(column_class()));
    if (!col) return nullptr;
    col->name = name;
    col->owner = dv;
    col->id = g_next_id.fetch_add(1);
    col->width = 50;
    col->maxwidth = 100;
    col->minwidth = 50;
    col->label = gensym("");
    col->sortable = 1;
    col->sortdirection = 1;
    col->draggable = 1;
    col->justification = 1;
    col->insertbefore = before;
    dv_state &d = st(dv);
    auto at = d.columns.end();
    // An unknown name in `before` leaves the position at the end: with columns A and B, adding C
    // before B gives A C B, while adding C before X gives A B C. The wish is kept in insertbefore
    // either way.
    if (before) {
        auto found = d.by_name.find(before);
        if (found != d.by_name.end()) at = std::find(d.columns.begin(), d.columns.end(), found->second);
    }
    d.columns.insert(at, col);
    d.by_name[name] = col;
    d.by_id[col->id] = col;
    // Set straight in the field, not through jcolumn_setvisible, so the views get one notification
    // whose name already says whether the column starts hidden.
    col->hidden = hidden ? 1 : 0;
    jdataview_notify(dv, S(hidden ? "columnadded_hidden" : "columnadded"), col);
    ++d.columncount;
    return col;
}

// Stores the value and notifies when it changed.
template <typename T>
void set_notify(t_jcolumn *col, T &field, T value, const char *note) {
    // An unchanged value sends nothing, so setting the same width again costs the views no work.
    // The field is written before the notification because the views read the new value from the
    // column.
    if (!col || field == value) return;
    field = value;
    if (col->owner) jdataview_notify(col->owner, S(note), col);
}

}  // namespace

// Registers the class on first use. It has no constructor, so the fields of a new column are
// filled by add_column.
qorclass *column_class() {
    if (!g_column_class) {
        g_column_class = class_new("jcolumn", nullptr, qor::kernel::as_method(column_free), sizeof(t_jcolumn),
                                   nullptr, 0);
        class_register(gensym("nobox"), g_column_class);
    }
    return g_column_class;
}

// Empties the list before the first object_free, so that code reached from a column's free method
// does not find half-freed columns there. No view is notified; dv_free calls this after clearing
// the name and id tables, which would otherwise still point at the columns.
void free_columns(t_jdataview *dv) {
    std::vector<t_jcolumn *> columns;
    columns.swap(st(dv).columns);
    st(dv).columncount = 0;
    for (t_jcolumn *col : columns) object_free(col);
}

// The order the first view's header gives, or the model's own order when there is no view or its
// header is empty. Copied text and per-cell messages follow this order.
std::vector<t_jcolumn *> columns_in_view_order(t_jdataview *dv) {
    dv_state &d = st(dv);
    if (!d.views.empty()) {
        std::vector<t_jcolumn *> header = d.views.front()->header_columns();
        if (!header.empty()) return header;
    }
    return d.columns;
}

}  // namespace qor::editor::dataview

using namespace qor::editor::dataview;

void jdataview_movecolumn(t_jdataview *dv, t_jcolumn *col, t_atom_long index) {
    auto &columns = st(dv).columns;
    auto it = std::find(columns.begin(), columns.end(), col);
    if (it == columns.end() || index < 0) return;
    col->insertbefore = index < static_cast<t_atom_long>(columns.size()) ? columns[static_cast<size_t>(index)]->name
                                                                         : nullptr;
    columns.erase(it);
    // The index counts places in the list with the column already taken out, and is clamped to its
    // end: with A B C, moving A to 1 gives B A C, and moving it to 9 gives B C A.
    columns.insert(columns.begin() + std::min(index, static_cast<t_atom_long>(columns.size())), col);
    jdataview_notify(dv, S("columnmoved"), col);
}

t_jcolumn *jdataview_id2column(t_jdataview *dv, t_atom_long id) {
    auto it = st(dv).by_id.find(static_cast<long>(id));
    return it == st(dv).by_id.end() ? nullptr : it->second;
}

// Position in the model's order, hidden columns included, which can differ from the order of a
// view's header. -1 means no such name.
t_atom_long jdataview_colname2index(t_jdataview *dv, symbol *name) {
    const auto &columns = st(dv).columns;
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i]->name == name) return static_cast<t_atom_long>(i);
    return -1;
}

// Counts the shown columns of the first view's header. With A, B hidden and C, the answer for C is
// 1 and for B it is -1, because hidden columns are skipped before the comparison.
t_atom_long jdataview_column2visibleindex(t_jdataview *dv, t_jcolumn *col) {
    if (st(dv).views.empty()) return -1;
    t_atom_long i = 0;
    for (t_jcolumn *c : st(dv).views.front()->header_columns()) {
        if (c->hidden) continue;
        if (c == col) return i;
        ++i;
    }
    return -1;
}

// The getters from here to jcolumn_getindentspacing read the column directly and need a non-null
// one; jcolumn_getname, jcolumn_getid, jcolumn_getreference and jcolumn_getvisible accept null.
symbol *jcolumn_getlabel(t_jcolumn *col) { return col->label; }
long jcolumn_getwidth(t_jcolumn *col) { return static_cast<long>(col->width); }
long jcolumn_getminwidth(t_jcolumn *col) { return static_cast<long>(col->minwidth); }
long jcolumn_getmaxwidth(t_jcolumn *col) { return static_cast<long>(col->maxwidth); }
long jcolumn_getsortable(t_jcolumn *col) { return col->sortable; }
long jcolumn_getdraggable(t_jcolumn *col) { return col->draggable; }
long jcolumn_gethideable(t_jcolumn *col) { return col->hideable; }
long jcolumn_getnumeric(t_jcolumn *col) { return col->numeric; }
long jcolumn_getcomponent(t_jcolumn *col) { return static_cast<long>(col->component); }
long jcolumn_getsortdirection(t_jcolumn *col) { return static_cast<long>(col->sortdirection); }
long jcolumn_getinitiallysorted(t_jcolumn *col) { return static_cast<long>(col->initiallysorted); }
symbol *jcolumn_getinsertbefore(t_jcolumn *col) { return col->insertbefore; }
double jcolumn_getindentspacing(t_jcolumn *col) { return col->indentspacing; }

extern "C" {

t_jcolumn *jdataview_addcolumn(t_jdataview *dv, symbol *name, symbol *before) {
    return add_column(dv, name, before, false);
}
t_jcolumn *jdataview_addcolumn_hidden(t_jdataview *dv, symbol *name, symbol *before) {
    return add_column(dv, name, before, true);
}

// Answers 0 when the column was removed and -1 when it is null or not in this data view. The views
// are told first, while the column is still alive and in the tables.
long jdataview_deletecolumn(t_jdataview *dv, t_jcolumn *col) {
    if (!dv || !col) return -1;
    dv_state &d = st(dv);
    auto it = std::find(d.columns.begin(), d.columns.end(), col);
    if (it == d.columns.end()) return -1;
    jdataview_notify(dv, S("columndeleted"), col);
    // Searched again instead of reusing `it`, since a view's handler may have changed the list and
    // made the iterator invalid.
    d.columns.erase(std::find(d.columns.begin(), d.columns.end(), col));
    d.by_name.erase(col->name);
    const long found = d.by_id.erase(col->id) ? 0 : -1;
    --d.columncount;
    // The state's other pointers to the column must be dropped before it is freed. A new field of
    // dv_state that holds a column needs the same treatment here.
    if (d.searchcolumn == col) d.searchcolumn = nullptr;
    if (d.returnkeycolumn == col) d.returnkeycolumn = nullptr;
    if (d.pendingsort == col) d.pendingsort = nullptr;
    object_free(col);
    return found;
}

void jdataview_colname_delete(t_jdataview *dv, symbol *name) {
    t_jcolumn *col = name ? jdataview_getnamedcolumn(dv, name) : nullptr;
    if (!col) {
        object_error(&dv->ob, "jdataview: no column %s to delete", name ? name->name : "");
        return;
    }
    jdataview_deletecolumn(dv, col);
}

// Hidden columns count too.
t_atom_long jdataview_getnumcolumns(t_jdataview *dv) { return st(dv).columncount; }

t_jcolumn *jdataview_getnamedcolumn(t_jdataview *dv, symbol *name) {
    auto it = st(dv).by_name.find(name);
    return it == st(dv).by_name.end() ? nullptr : it->second;
}

// Counts in the order of the first view's header; an n beyond that header is tried in the model's
// own order before null is given.
t_jcolumn *jdataview_getnthcolumn(t_jdataview *dv, t_atom_long n) {
    if (n < 0) return nullptr;
    dv_state &d = st(dv);
    if (!d.views.empty()) {
        const std::vector<t_jcolumn *> header = d.views.front()->header_columns();
        if (n < static_cast<t_atom_long>(header.size())) return header[static_cast<size_t>(n)];
    }
    return n < static_cast<t_atom_long>(d.columns.size()) ? d.columns[static_cast<size_t>(n)] : nullptr;
}

symbol *jdataview_id2colname(t_jdataview *dv, t_atom_long id) {
    t_jcolumn *col = jdataview_id2column(dv, id);
    return col ? col->name : nullptr;
}

t_atom_long jdataview_colname2id(t_jdataview *dv, symbol *name) {
    t_jcolumn *col = name ? jdataview_getnamedcolumn(dv, name) : nullptr;
    return col ? col->id : -1;
}

void jdataview_colname_setvisible(t_jdataview *dv, symbol *name, long way) {
    if (t_jcolumn *col = dv && name ? jdataview_getnamedcolumn(dv, name) : nullptr) jcolumn_setvisible(col, way);
}
long jdataview_colname_getvisible(t_jdataview *dv, symbol *name) {
    t_jcolumn *col = dv && name ? jdataview_getnamedcolumn(dv, name) : nullptr;
    return col ? jcolumn_getvisible(col) : 0;
}

// Sends the caller's message to the views with the column as its argument; the column itself is
// not changed.
void jcolumn_update(t_jcolumn *col, symbol *msg) {
    if (col && col->owner) jdataview_notify(col->owner, msg, col);
}

// No name means the whole view, through the queued redraw. A named column is handed to the main
// thread and looked up there.
void jdataview_redrawcolumn(t_jdataview *dv, symbol *colname) {
    if (!colname || colname == gensym("")) {
        request_redraw(dv);
        return;
    }
    redraw_column_on_main(dv, colname);
}

// Makes a dictionary for the caller even without a view, in which case it stays empty and
// restoring from it changes nothing. A hidden column is written as width 0, which
// jdataview_restorecolumnwidths reads as hidden.
void jdataview_savecolumnwidths(t_jdataview *dv, t_dictionary **d) {
    if (!d) return;
    *d = dictionary_new();
    if (st(dv).views.empty()) return;
    view_of_dataview *v = st(dv).views.front();
    for (t_jcolumn *col : v->header_columns())
        dictionary_appendlong(*d, col->name, col->hidden ? 0 : v->header_width(col));
}

// The counterpart of jdataview_savecolumnwidths. With {a: 120, b: 0}, column a is shown at 120 and
// b is hidden. Names the data view does not have are skipped, and columns without a key stay as
// they are.
void jdataview_restorecolumnwidths(t_jdataview *dv, t_dictionary *d) {
    if (!d) return;
    long count = 0;
    symbol **keys = nullptr;
    dictionary_getkeys(d, &count, &keys);
    for (long i = 0; i < count; ++i) {
        t_jcolumn *col = jdataview_getnamedcolumn(dv, keys[i]);
        if (!col) continue;
        t_atom_long w = 0;
        dictionary_getlong(d, keys[i], &w);
        if (w) {
            // The column is shown before its width is set, so the views hear of the width for a
            // column that is already visible.
            if (col->hidden) {
                col->hidden = 0;
                jdataview_notify(dv, S("visibilitychanged"), col);
            }
            set_notify<t_atom_long>(col, col->width, w, "columnwidthchanged");
        } else if (!col->hidden) {
            col->hidden = 1;
            jdataview_notify(dv, S("visibilitychanged"), col);
        }
    }
    if (keys) dictionary_freekeys(d, count, keys);
}

// The note speaks of the name, but what changes is the label; the name stays the key of the lookup
// tables.
void jcolumn_setlabel(t_jcolumn *col, symbol *label) { set_notify(col, col->label, label, "columnnamechanged"); }
// The type is given explicitly because the field is a t_atom_long and the argument a long, from
// which the template could not settle on one type. The width is not held to minwidth and maxwidth
// here.
void jcolumn_setwidth(t_jcolumn *col, long width) {
    set_notify<t_atom_long>(col, col->width, width, "columnwidthchanged");
}
void jcolumn_setminwidth(t_jcolumn *col, long width) {
    set_notify<t_atom_long>(col, col->minwidth, width, "columnminmaxchanged");
}
void jcolumn_setmaxwidth(t_jcolumn *col, long width) {
    set_notify<t_atom_long>(col, col->maxwidth, width, "columnminmaxchanged");
}
// The field stores the opposite of the argument: way 5 becomes hidden 0, way 0 becomes hidden 1.
void jcolumn_setvisible(t_jcolumn *col, long way) { set_notify<char>(col, col->hidden, !way, "visibilitychanged"); }
long jcolumn_getvisible(t_jcolumn *col) { return col && !col->hidden; }
void jcolumn_setsortable(t_jcolumn *col, long way) { set_notify(col, col->sortable, col_flag(way), "sortablechanged"); }
void jcolumn_setdraggable(t_jcolumn *col, long way) {
    set_notify(col, col->draggable, col_flag(way), "draggablechanged");
}
void jcolumn_sethideable(t_jcolumn *col, long way) { set_notify(col, col->hideable, col_flag(way), "hideablechanged"); }
// The setters from here on store without notifying. A caller that wants a change shown at once has
// to send one itself, for instance with jcolumn_update or a redraw.
void jcolumn_setinitiallysorted(t_jcolumn *col, long way) {
    if (col) col->initiallysorted = way;
}
void jcolumn_setnumeric(t_jcolumn *col, long way) {
    if (col) col->numeric = col_flag(way);
}
void jcolumn_setcustomsort(t_jcolumn *col, symbol *msg) {
    if (col) col->customsort = msg;
}
void jcolumn_setoverridesort(t_jcolumn *col, char way) {
    if (col) col->overridesort = way;
}
void jcolumn_setcustompaint(t_jcolumn *col, symbol *msg) {
    if (col) col->custompaint = msg;
}
// A null message turns the checkbox off again. The numeric flag is overwritten both ways, so an
// earlier jcolumn_setnumeric does not survive this call.
long jcolumn_setcheckbox(t_jcolumn *col, symbol *msg) {
    if (!col) return 0;
    col->valuemsg = msg;
    col->component = msg ? 1 : 0;
    col->numeric = msg ? 1 : 0;
    return msg != nullptr;
}
// Shares valuemsg with jcolumn_setcheckbox: called after it, this replaces the checkbox's message
// but leaves the component kind as it was.
void jcolumn_setvaluemsg(t_jcolumn *col, symbol *msg, symbol *beginmsg, symbol *endmsg) {
    if (!col) return;
    col->valuemsg = msg;
    col->beginchangemsg = beginmsg;
    col->endchangemsg = endmsg;
}
void jcolumn_setrowcomponentmsg(t_jcolumn *col, symbol *msg) {
    if (col) col->rowcomponentmsg = msg;
}
void jcolumn_setindentspacing(t_jcolumn *col, double spacing) {
    if (col) col->indentspacing = spacing;
}
void jcolumn_setcellcluemsg(t_jcolumn *col, symbol *msg) {
    if (col) col->cellcluemsg = msg;
}
void jcolumn_setcelltextcolormsg(t_jcolumn *col, symbol *msg) {
    if (col) col->textcolormsg = msg;
}
void jcolumn_setcelltextstylemsg(t_jcolumn *col, symbol *msg) {
    if (col) col->textstylemsg = msg;
}
void jcolumn_setreference(t_jcolumn *col, void *ref) {
    if (col) col->reference = ref;
}
void *jcolumn_getreference(t_jcolumn *col) { return col ? col->reference : nullptr; }
symbol *jcolumn_getname(t_jcolumn *col) { return col ? col->name : nullptr; }
long jcolumn_getid(t_jcolumn *col) { return col ? col->id : 0; }

}  // extern "C"

// The data view's records and the functions of it that only the application
// uses (views, cell components, the sorting and type-ahead of the views).
// The exported ones are in qor/qor_dataview.h.
#pragma once

#include <vector>

#include "editor/dataview/indexmap.h"
#include "qor/qor.h"
#include "qor/qor_dataview.h"

struct _jdv_section {
    symbol *name;
    char open;
    char headervisible;
    qor::editor::dataview::t_indexmap *rows;
    void *data;
    void *icon;
};

// The record handed to the client with "sortdata" while a custom sort runs
// (null once it has run).
struct t_dv_sortrecord {
    t_jcolumn *column;
    char fwd;
    object *client;
    t_jdataview *dv;
};

// The argument of the cell notifications.
struct t_celldesc {
    t_atom_long row;  // index within the section
    t_atom_long column;  // column id, -1 for none
    t_jdv_section *section;
    t_atom_long extra;  // column count for scroll requests, the flag for "rowenabled"/"cellenabled"
};

namespace qor::editor::dataview {

// What the model asks of an on-screen view. The view owns the selection, the
// scroll position and its header's sort column and column arrangement.
class view_of_dataview {
public:
    virtual ~view_of_dataview() = default;
    // A model notification; the view acts, then tells the data view's listeners.
    virtual void handle(t_jdataview *dv, symbol *what, void *arg) = 0;
    virtual object *patcherview() const = 0;
    // Selected rows in display order.
    virtual std::vector<void *> selected_rows() const { return {}; }
    // Selects the row's list row (null: the first list row alone).
    virtual void select_row(void *, bool /*deselect_others*/) {}
    virtual void select_none() {}
    // The section's rows in this view's display order.
    virtual std::vector<void *> display_rows(t_jdv_section *) const { return {}; }
    // Whether the row is on screen here (it has its cells' components).
    virtual bool shows_row(t_jdv_section *, t_atom_long /*index*/) const { return false; }
    // The rows that are on screen here, as shows_row answers, in display order.
    virtual std::vector<void *> shown_rows() const { return {}; }
    // The header's columns in header order, hidden ones included, and a
    // visible column's width there.
    virtual std::vector<t_jcolumn *> header_columns() const { return {}; }
    virtual long header_width(t_jcolumn *col) const;
    virtual long sort_column_id() const { return 0; }
    // {range start, range end, visible start, visible size}; false without that bar.
    virtual bool scroll_values(bool /*horizontal*/, double * /*values4*/) const { return false; }
    virtual void set_scroll_values(bool /*horizontal*/, double /*start*/, double /*size*/) {}
    virtual void set_scroll_visible(bool /*vertical*/, bool /*horizontal*/) {}
    virtual void scroll_to_section(t_jdv_section *) {}
    virtual void scroll_to_cell(const t_celldesc &) {}
    virtual void released() {}  // leaves the data view: drop its listeners
    // While held, the view's refreshes of its rows wait; the last release
    // makes the one refresh they asked for.
    virtual void hold_refresh(bool /*hold*/) {}
    virtual void obscuring() {}
    virtual void repaint() {}
    // The text editor of the cell being edited, if one has the focus.
    enum class cell_text_action { cut, copy, paste };
    virtual bool cell_text_selected(bool /*check_focus_only*/) const { return false; }
    virtual void cell_text(cell_text_action) {}
};

// Made by the on-screen layer: builds and attaches the component for the
// patcher view and hands it to the box. Null until that layer is there.
using make_view_fn = view_of_dataview *(*)(t_jdataview *dv, object *pv, object *box);
void dataview_set_view_maker(make_view_fn fn);

// Adds an attached view as a new one does (initial notifications, pending
// sort) and removes it.
void jdataview_attachview(t_jdataview *dv, view_of_dataview *view);
void jdataview_detachview(t_jdataview *dv, view_of_dataview *view);

void jdataview_initclass();

}  // namespace qor::editor::dataview

using qor::editor::dataview::view_of_dataview;

// Functions of the application only.
object *jdataview_getclient(t_jdataview *dv);
void jdataview_setcontext(t_jdataview *dv, void *context);
void *jdataview_getcontext(t_jdataview *dv);
void jdataview_init_nonotify_begin(t_jdataview *dv);
void jdataview_init_nonotify_end(t_jdataview *dv);
void jdataview_notify(t_jdataview *dv, symbol *what, void *arg);
void jdataview_insertrow(t_jdataview *dv, t_atom_long index, void *row);
void **jdataview_getallrows(t_jdataview *dv);
void *jdataview_id2row(t_jdataview *dv, t_jdv_section *section, t_atom_long index);
// Whether any view has the row on screen. Enabling a row or a cell reaches
// only the components of rows on screen: a client can spare the work of
// deciding for the others.
long jdataview_rowshown(t_jdataview *dv, void *row);
// The rows on screen in any view, each once (in the views' display order).
std::vector<void *> jdataview_shownrows(t_jdataview *dv);
// Holds (1) and releases (0) the views' updates of their rows: changes made
// in between (rows emptied and added again) reach them as one update at the
// release, and their cell components serve the rows in their places.
void jdataview_holdrefresh(t_jdataview *dv, long hold);
void jdataview_setactivecomponent(t_jdataview *dv, view_of_dataview *view);
void **jdataview_getselectedrows(t_jdataview *dv);
long jdataview_has_selection(t_jdataview *dv);
void jdataview_selectnone(t_jdataview *dv);
void jdataview_selectrow(t_jdataview *dv, void *row, long deselect_others);
void jdataview_selectmulti(t_jdataview *dv, symbol *colname, t_atom_long count, void **rows);
void jdataview_selected(t_jdataview *dv, symbol *colname, void *row);
void jdataview_selectedrow(t_jdataview *dv, void *row);
void jdataview_unselected(t_jdataview *dv);
long jdataview_getheight(t_jdataview *dv);
void jdataview_getselectcolor(t_jdataview *dv, t_jrgba *c);
void jdataview_getrowcolors(t_jdataview *dv, t_jrgba *c1, t_jrgba *c2);
void jdataview_setcanselectmultiple(t_jdataview *dv, long way);
long jdataview_getcanselectmultiple(t_jdataview *dv);
long jdataview_getbordercolor(t_jdataview *dv, t_jrgba *c);
void jdataview_setsearchcolumn(t_jdataview *dv, t_jcolumn *col);
void jdataview_setreturnkeycolumn(t_jdataview *dv, t_jcolumn *col);
t_jcolumn *jdataview_getreturnkeycolumn(t_jdataview *dv);
void jdataview_setreturnkeymessage(t_jdataview *dv, symbol *msg);
long jdataview_containersize(t_jdataview *dv, object *box, double *width, double *height, double pw, double ph);

// Columns (application only).
void jdataview_movecolumn(t_jdataview *dv, t_jcolumn *col, t_atom_long index);
t_jcolumn *jdataview_id2column(t_jdataview *dv, t_atom_long id);
t_atom_long jdataview_colname2index(t_jdataview *dv, symbol *name);
t_atom_long jdataview_column2visibleindex(t_jdataview *dv, t_jcolumn *col);
symbol *jcolumn_getlabel(t_jcolumn *col);
long jcolumn_getwidth(t_jcolumn *col);
long jcolumn_getminwidth(t_jcolumn *col);
long jcolumn_getmaxwidth(t_jcolumn *col);
long jcolumn_getsortable(t_jcolumn *col);
long jcolumn_getdraggable(t_jcolumn *col);
long jcolumn_gethideable(t_jcolumn *col);
long jcolumn_getnumeric(t_jcolumn *col);
long jcolumn_getcomponent(t_jcolumn *col);
long jcolumn_getsortdirection(t_jcolumn *col);
long jcolumn_getinitiallysorted(t_jcolumn *col);
symbol *jcolumn_getinsertbefore(t_jcolumn *col);
double jcolumn_getindentspacing(t_jcolumn *col);

// Client protocol.
long jdataview_getcelltext(t_jdataview *dv, symbol *colname, void *row, char *text, long size);
long jdataview_getcellvalue(t_jdataview *dv, symbol *colname, void *row, long *argc, atom *argv);
long jdataview_getcellfiletypes(t_jdataview *dv, symbol *colname, void *row, long *count, t_atom_long **types,
                                char *flag);
symbol *jdataview_getcellfilterval(t_jdataview *dv, symbol *colname, void *row);
long jdataview_getcelleditable(t_jdataview *dv, symbol *colname, void *row);
long jdataview_getcelltextlength(t_jdataview *dv, symbol *colname, void *row, long *length);
// The client hands over an array of unit names (its own to keep).
long jdataview_getcellunitsyms(t_jdataview *dv, symbol *colname, void *row, long *count, atom **atoms);
void jdataview_getcellicon(t_jdataview *dv, symbol *colname, void *row, struct _jsurface **surface);
long jdataview_getcelldescription(t_jdataview *dv, symbol *colname, void *row, char *buffer);
// Sets the client's "modal" attribute around a cell's modal editing window.
void jdataview_entermodalstate(t_jdataview *dv, long way);
// The text of the cell being edited in the first view (cut, copy, selection)
// or in every view (paste). With check_focus_only: whether a cell's text
// editor has the keyboard focus; otherwise whether it has text highlighted.
long jdataview_iscelltextselected(t_jdataview *dv, long check_focus_only);
void jdataview_cellcut(t_jdataview *dv);
void jdataview_cellcopy(t_jdataview *dv);
void jdataview_cellpaste(t_jdataview *dv);
void jdataview_getcelltextcolor(t_jdataview *dv, symbol *colname, void *row, t_jrgba *color);
void jdataview_getcelltextstyle(t_jdataview *dv, symbol *colname, void *row, long *style, long *second);
double jdataview_getcellindent(t_jdataview *dv, symbol *colname, void *row);
void jdataview_getrowcolor(t_jdataview *dv, void *row, long parity, t_jrgba *color);
long jdataview_getcellcomponent(t_jdataview *dv, symbol *colname, void *row, long *options, symbol **label);
long jdataview_setcellvalue(t_jdataview *dv, symbol *colname, void *row, long argc, atom *argv);
void jdataview_cellenter(t_jdataview *dv, symbol *colname, void *row, double x, double y);
void jdataview_getcellclue(t_jdataview *dv, symbol *colname, void *row, char **text);
void jdataview_updatefontpanelforclient(t_jdataview *dv, long show);

// Sorting and type-ahead.
long jdataview_keynavigate(t_jdataview *dv, const char *text);
// The type-ahead text of one view: a key typed more than a second after the
// last one starts a new text. Answers the text to navigate with; empty when
// the key adds nothing. *reset tells that the cache must be dropped first.
struct t_typeahead {
    char text[64];
    double last_ms;
};
const char *typeahead_key(t_typeahead *t, const char *key, double now_ms, bool *reset);

// 300 ms later on the main thread, every view selects the row and edits the
// cell (dropped when the data view is gone by then).
extern "C" void jdataview_editcell(t_jdataview *dv, symbol *colname, void *row);

// What the views and cell components ask of the client and report to it.
long jdataview_getcelldefaultvalue(t_jdataview *dv, symbol *colname, void *row, long *argc, atom *argv);
long jdataview_getcellmenu(t_jdataview *dv, symbol *colname, void *row, long *argc, atom *argv, char **enabled,
                           long *ticked);
long jdataview_colorbycell(t_jdataview *dv);
void jdataview_getcellcolor(t_jdataview *dv, symbol *colname, void *row, long parity, t_jrgba *color);
void jdataview_clientpaintcell(t_jdataview *dv, symbol *msg, object *pv, symbol *colname, void *row, long width,
                               long height, long selected, long rowindex);
long jdataview_getcelltooltip(t_jdataview *dv, symbol *colname, void *row, t_rect *cell, char *text, long size);
long jdataview_getbackgroundtooltip(t_jdataview *dv, char *text, long size);
void jdataview_begincellchange(t_jdataview *dv, symbol *colname, void *row);
void jdataview_endcellchange(t_jdataview *dv, symbol *colname, void *row);
void jdataview_setfontmenurow(t_jdataview *dv, void *row);
void jdataview_doubleclick(t_jdataview *dv, symbol *colname, void *row, double x, double y, t_rect *cell);
void jdataview_contextualclick(t_jdataview *dv, symbol *colname, void *row);
void jdataview_cellclick(t_jdataview *dv, symbol *colname, void *row, double x, double y, t_rect *cell);
long jdataview_handlereturnkey(t_jdataview *dv, void *row);
void jdataview_cellexit(t_jdataview *dv, symbol *colname, void *row, double x, double y);
void jdataview_cellmove(t_jdataview *dv, symbol *colname, void *row, double x, double y);
void jdataview_getcolumnheaderclue(t_jdataview *dv, t_jcolumn *col, const char **headline, const char **text);
long jdataview_getshowcolumnheadercaptions(t_jdataview *dv);
void jdataview_setshowcolumnheadercaptions(t_jdataview *dv, long way);
void jdataview_focusgained(t_jdataview *dv, object *pv);
void jdataview_focuslost(t_jdataview *dv, object *pv);
long jdataview_getpaintoverchildren(t_jdataview *dv);
void jdataview_paintoverchildren(t_jdataview *dv, object *pv);
object *jdataview_getrowobject(t_jdataview *dv, void *row);
object *jdataview_getdragreceiver(t_jdataview *dv);

// Settings of rows and cells the views paint by.
void jdataview_setrowinset(t_jdataview *dv, long top, long bottom);
void jdataview_getrowinset(t_jdataview *dv, long *top, long *bottom);
void jdataview_setinset(t_jdataview *dv, long inset);
long jdataview_getinset(t_jdataview *dv);
void jdataview_setpaintcellseparator(t_jdataview *dv, long way);
long jdataview_getpaintcellseparator(t_jdataview *dv);
void jdataview_setheadersolidcolor(t_jdataview *dv, long way);
long jdataview_getheadersolidcolor(t_jdataview *dv);
void jdataview_setoverridefocus(t_jdataview *dv, long way);
void jdataview_setdrawheadertopline(t_jdataview *dv, long way);
long jdataview_getdrawheadertopline(t_jdataview *dv);
void jdataview_setdrawheaderbottomline(t_jdataview *dv, long way);
long jdataview_getdrawheaderbottomline(t_jdataview *dv);
void jdataview_setheadertextcolor(t_jdataview *dv, const t_jrgba *c);
void jdataview_getheadertextcolor(t_jdataview *dv, t_jrgba *c);
void jdataview_getheaderbgcolor(t_jdataview *dv, t_jrgba *c);
long jdataview_getusecharheightfont(t_jdataview *dv);
void jcolumn_setjustification(t_jcolumn *col, long justification);  // 1 left, 2 right, 3 centred
long jcolumn_getjustification(t_jcolumn *col);
void jcolumn_setshowinfobutton(t_jcolumn *col, long way);
long jcolumn_getshowinfobutton(t_jcolumn *col);
void jcolumn_setautosize(t_jcolumn *col, long way);
long jcolumn_getautosize(t_jcolumn *col);
symbol *jcolumn_getcustompaint(t_jcolumn *col);
symbol *jcolumn_getrowcomponentmsg(t_jcolumn *col);
symbol *jcolumn_getcellclickmsg(t_jcolumn *col);
void jcolumn_setcellclickmsg(t_jcolumn *col, symbol *msg);

// The demonstration boxes "jdatatest" and "fcb" (the first registers both).
extern "C" void jdatatest_initclass(void);
extern "C" void fcb_initclass(void);

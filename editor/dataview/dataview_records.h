// The records behind a data view and its columns, shared by the data view's
// own sources.
#pragma once

#include <unordered_map>
#include <vector>

#include "editor/dataview/dataview.h"

struct _jcolumn {
    object ob;
    symbol *name;
    t_jdataview *owner;
    long id;
    t_atom_long width, maxwidth, minwidth;
    char autosize;
    symbol *label;
    symbol *customsort;
    char overridesort;
    symbol *custompaint;
    symbol *valuemsg, *beginchangemsg, *endchangemsg;
    symbol *rowcomponentmsg;
    char sortable;
    t_atom_long initiallysorted;
    t_atom_long sortdirection;
    t_atom_long component;
    char hideable, hidden, numeric, draggable, showinfobutton;
    void *reference;
    double indentspacing;
    long justification;
    symbol *insertbefore;
    symbol *cellcluemsg, *textcolormsg, *textstylemsg, *cellentermsg, *cellexitmsg, *cellmovedmsg, *cellclickmsg;
};

namespace qor::editor::dataview {

struct cache_entry {
    char name[32];
    void *row;
};

struct dv_state {
    std::vector<view_of_dataview *> views;
    object *client = nullptr;
    std::unordered_map<symbol *, t_jcolumn *> by_name;
    std::unordered_map<long, t_jcolumn *> by_id;
    std::vector<t_jcolumn *> columns;
    t_atom_long columncount = 0;
    double rowheight = 18;
    t_jrgba rowcolor1{}, rowcolor2{}, selectcolor{}, bordercolor{};
    char bordercolorset = 0, canselectmultiple = 0, cancopy = 0, canpaste = 0;
    t_atom_long inset = 0;
    char autosizeright = 0, autosizebottom = 0, dragenabled = 0;
    symbol *fontname = nullptr;
    double fontsize = 14;
    symbol *columnheadercluemsg = nullptr;
    char autosizerightcolumn = 0, customselectcolor = 0;
    void *redraw = nullptr;  // qelem
    double columnheaderheight = 22;
    char drawgrid = 1;
    t_atom_long rowinsettop = 0, rowinsetbottom = 0, borderthickness = 0;
    char keyfocusable = 1, usegradient = 0, incellchange = 0;
    char hscrollshown = 1, vscrollshown = 1, scrollvisibilityset = 0, overridefocus = 0, usesystemfont = 1;
    t_jcolumn *searchcolumn = nullptr, *returnkeycolumn = nullptr;
    symbol *returnkeymsg = nullptr;
    // The type-ahead cache, while built, in row order until a search needs it
    // sorted; its storage is kept between builds.
    std::vector<cache_entry> typeahead;
    bool typeahead_built = false, typeahead_sorted = false;
    char usecharheightfont = 0;
    std::vector<t_jdv_section *> sections;
    char paintcellseparator = 0;
    t_jcolumn *pendingsort = nullptr;
    char headersolidcolor = 0;
    t_jrgba headerbgcolor{}, headertextcolor{}, headerlinecolor{};
    void *context = nullptr;
    char drawheadertopline = 1, drawheaderbottomline = 0, showcolumnheadercaptions = 0;
    char suspended = 0, syncing = 0;
    t_atom_long activeview = 0;
};

// Rows are only ever read and changed on the main thread; the scheduler's
// redraw requests are handed over to it.
inline dv_state &st(t_jdataview *dv);

view_of_dataview *active_view(t_jdataview *dv);
view_of_dataview *view_for(t_jdataview *dv, object *pv);
// The columns in the first view's header order, else in model order.
std::vector<t_jcolumn *> columns_in_view_order(t_jdataview *dv);
// The section holding the row and its index there; false when none does.
bool locate_row(t_jdataview *dv, void *row, t_jdv_section **section, t_atom_long *index);
void request_redraw(t_jdataview *dv);
// "columnchanged" for the column, at once on the main thread, else queued to it
// (the name is looked up there).
void redraw_column_on_main(t_jdataview *dv, symbol *colname);
void free_columns(t_jdataview *dv);
void drop_typeahead(t_jdataview *dv);
void sort_forget_column(t_jcolumn *col);
qorclass *column_class();

// A message to the client with its arguments, the rest of the eight passed
// as null.
inline void *dv_send(object *x, symbol *selector, void *a1 = nullptr, void *a2 = nullptr, void *a3 = nullptr,
                     void *a4 = nullptr, void *a5 = nullptr, void *a6 = nullptr) {
    return object_method(x, selector, a1, a2, a3, a4, a5, a6, nullptr, nullptr);
}

}  // namespace qor::editor::dataview

struct _jdataview {
    object ob;
    qor::editor::dataview::dv_state *d;
};

inline qor::editor::dataview::dv_state &qor::editor::dataview::st(t_jdataview *dv) { return *dv->d; }

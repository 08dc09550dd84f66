// Two boxes that put a data view in a patcher and answer it with small fixed
// data: "jdatatest", a five-column table in two sections showing every cell
// kind, and "fcb", a grid of numbers with one selected cell.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/dataview/dataview.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "qor/qor_accessors.h"
#include "qor/qor_jbox.h"
#include "qor/qor_jpatcher_tree.h"

using qor::kernel::as_method;

namespace dvdemo {

// Rows are plain integers carried in the pointer that the data view hands back as its row, so they
// are not to be dereferenced. num(3) becomes a pointer with the value 3 and row_number turns it
// back into 3.
void *num(long v) { return reinterpret_cast<void *>(static_cast<intptr_t>(v)); }
long row_number(void *r) { return static_cast<long>(reinterpret_cast<intptr_t>(r)); }

// --- fcb ---------------------------------------------------------------------------------

struct t_fcb {
    // Has to stay the first member, because the object pointer from object_alloc is used both as
    // this struct and as the box.
    t_jbox box;
    void *outlet;
    t_jdataview *dv;
    int rows, columns;
    // Row-major, rows * columns doubles: cell (r, c) is at r * columns + c. The selected array has
    // one byte per cell in the same layout, so both are replaced together whenever the size
    // changes.
    double *grid;
    char *selected;
};

// Null until fcb_initclass has registered the class; fcb_new returns null while it is.
qorclass *g_fcb_class = nullptr;

// Reads the index back out of a name made by fcb_addcolumn_named: for "c 7" the first character is
// skipped, atol passes over the blank and 7 results. A null or empty name gives -1, which the
// range checks of the callers reject.
long column_number(symbol *col) { return col && col->name[0] ? std::atol(col->name + 1) : -1; }

// Takes zero-based indices, so a caller holding a row from the data view subtracts 1 first. A miss
// is reported on the box, which makes this the check for edits, selections and messages; the text
// and colour handlers test the range themselves and stay silent.
bool in_grid(t_fcb *x, long r, long c) {
    if (r >= 0 && r < x->rows && c >= 0 && c < x->columns) return true;
    object_error(&x->box.b_ob, "fcb: no cell at row %ld column %ld of a grid of %d by %d", r, c, x->rows,
                 x->columns);
    return false;
}

// The number in the name is the column's only link to the grid, since column_number parses it on
// each callback. Changing the format here means changing the parser too.
void fcb_addcolumn_named(t_fcb *x, long n) {
    char name[32];
    std::snprintf(name, sizeof name, "c %ld", n);
    t_jcolumn *col = jdataview_addcolumn(x->dv, gensym(name), nullptr);
    jcolumn_setlabel(col, gensym(name));
    jcolumn_setsortable(col, 0);
    jcolumn_sethideable(col, 0);
    jcolumn_setdraggable(col, 0);
    // Edits come back under this message name, which must match the one fcb_initclass registers
    // for fcb_setcellvalue.
    jcolumn_setvaluemsg(col, gensym("setcellvalue"), nullptr, nullptr);
}

// Builds both arrays anew at the requested size, zero-filled, copies the cells that old and new
// have in common, then frees the old arrays. It must run before the data view learns of a new row
// or column, so that the cells behind it exist. On the first call the old size is 0 by 0 and the
// null arrays are not read.
void fcb_resize(t_fcb *x, int rows, int columns) {
    auto *grid = reinterpret_cast<double *>(sysmem_newptrclear(static_cast<long>(sizeof(double)) * rows * columns));
    auto *sel = reinterpret_cast<char *>(sysmem_newptrclear(static_cast<long>(rows) * columns));
    for (int i = 0; i < std::min(rows, x->rows); ++i)
        for (int j = 0; j < std::min(columns, x->columns); ++j) {
            // The two sides use different strides. Going from 10 to 11 columns, cell (2, 3) moves
            // from index 23 to index 25, so a flat copy of the block would shift the rows.
            grid[i * columns + j] = x->grid[i * x->columns + j];
            sel[i * columns + j] = x->selected[i * x->columns + j];
        }
    if (x->grid) sysmem_freeptr(x->grid);
    if (x->selected) sysmem_freeptr(x->selected);
    x->grid = grid;
    x->selected = sel;
    x->rows = rows;
    x->columns = columns;
}

void *fcb_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_fcb_class) return nullptr;
    auto *x = static_cast<t_fcb *>(object_alloc(g_fcb_class));
    if (!x) return nullptr;
    // fcb_resize reads the old arrays and the old size, so these need to be null and zero before
    // its first call.
    x->grid = nullptr;
    x->selected = nullptr;
    x->rows = x->columns = 0;
    if (jbox_new(&x->box, 0, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    fcb_resize(x, 10, 10);
    // Gives each cell a recognisable start value: row 3, column 4 holds 20 + 3 * 4 = 32 and is
    // shown as "32.00".
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) x->grid[i * 10 + j] = 20 + i * j;
    attr_dictionary_process(x, d);
    x->dv = jdataview_new();
    // Makes the box the receiver of the data view's messages, such as getcelltext and selected,
    // which fcb_initclass binds to the functions here.
    jdataview_setclient(x->dv, &x->box.b_ob);
    // Goes with fcb_getcellcolor, which ignores the selection flag it is passed and shades from
    // the box's own selected array.
    jdataview_setcustomselectcolor(x->dv, 1);
    jdataview_setborderthickness(x->dv, 1);
    // Columns are numbered from 0, "c 0" to "c 9", but rows from 1 to 10, as num(0) would be a
    // null pointer. Grid index and row value therefore differ by one throughout this box.
    for (long j = 0; j < 10; ++j) fcb_addcolumn_named(x, j);
    for (long i = 1; i <= 10; ++i) jdataview_addrow(x->dv, num(i));
    x->outlet = outlet_new(x, nullptr);
    jbox_ready(&x->box);
    return x;
}

// The data view goes first, while the box it has as its client and the grid its cells are read
// from still exist.
void fcb_free(t_fcb *x) {
    if (x->dv) object_free(x->dv);
    jbox_free(&x->box);
    if (x->grid) sysmem_freeptr(x->grid);
    if (x->selected) sysmem_freeptr(x->selected);
}

void fcb_newpatcherview(t_fcb *x, object *pv) { jdataview_patchervis(x->dv, pv, &x->box.b_ob); }
void fcb_freepatcherview(t_fcb *x, object *pv) { jdataview_patcherinvis(x->dv, pv); }

// Row value 4 reads grid row 3. Outside the grid, or with no room in the buffer, the text is left
// as the caller had it; a number too long for the buffer is cut off and still terminated.
void fcb_getcelltext(t_fcb *x, symbol *col, void *r, char *text, long size) {
    const long row = row_number(r) - 1, c = column_number(col);
    if (row < 0 || row >= x->rows || c < 0 || c >= x->columns || size <= 0) return;
    std::snprintf(text, static_cast<size_t>(size), "%.2f", x->grid[row * x->columns + c]);
}

// Stores a float only: an edit arriving as an integer or a symbol is dropped without a message,
// while a float for a cell outside the grid is reported by in_grid.
void fcb_setcellvalue(t_fcb *x, symbol *col, void *r, long argc, atom *argv) {
    const long row = row_number(r) - 1, c = column_number(col);
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_FLOAT) return;
    if (!in_grid(x, row, c)) return;
    x->grid[row * x->columns + c] = atom_getfloat(argv);
}

// argc carries the room in argv on the way in and the number of atoms written on the way out. The
// answer is 0 for every cell; the number a user sees comes from fcb_getcelltext.
void fcb_getcellvalue(t_fcb *, symbol *, void *, long *argc, atom *argv) {
    if (!argc || *argc < 1) return;
    atom_setlong(argv, 0);
    *argc = 1;
}

// Here the row stays one-based, which is why the lookup subtracts 1. Odd rows are white and even
// rows 0.8 grey, a selected cell is 0.67, and odd columns lose 0.1 of red. A selected cell in row
// 2, column 5 thus gets red 0.57 and green and blue 0.67.
void fcb_getcellcolor(t_fcb *x, symbol *col, void *r, long, t_jrgba *color) {
    const long row = row_number(r), c = column_number(col);
    if (!color) return;
    color->alpha = 1;
    double grey = (row % 2) ? 1.0 : 0.8;
    if (row >= 1 && row <= x->rows && c >= 0 && c < x->columns && x->selected[(row - 1) * x->columns + c])
        grey = 0.67;
    color->red = color->green = color->blue = grey;
    if (c % 2) color->red = grey - 0.1;
}

// Clears the whole map before setting one byte, which keeps at most one cell selected. The indices
// are zero-based and not checked here; both callers pass them through in_grid first.
void fcb_select(t_fcb *x, long row, long c, bool redraw) {
    std::memset(x->selected, 0, static_cast<size_t>(x->rows) * x->columns);
    x->selected[row * x->columns + c] = 1;
    if (redraw) jdataview_redrawrow(x->dv, num(row + 1));
}

// Called by the data view when a cell is selected. Selecting the cell that is already marked
// changes nothing.
void fcb_selected(t_fcb *x, symbol *col, void *r) {
    const long row = row_number(r) - 1, c = column_number(col);
    if (!in_grid(x, row, c)) return;
    if (x->selected[row * x->columns + c]) return;
    bool same_row = false;
    // Has to be worked out before fcb_select wipes the map. A redraw is requested only if the old
    // cell lies in the same row; a move to another row makes no request from here.
    for (long j = 0; j < x->columns; ++j) same_row = same_row || x->selected[row * x->columns + j];
    fcb_select(x, row, c, same_row);
}

void fcb_setcell(t_fcb *x, long row, long c, double v) {
    if (!in_grid(x, row, c)) return;
    x->grid[row * x->columns + c] = v;
    // Back from the zero-based index to the row value the data view was given: grid row 0 is row 1
    // there.
    jdataview_redrawrow(x->dv, num(row + 1));
}

// Row and column are zero-based, so "setcell 0 2 5.5" writes the third cell of the first row.
// Atoms beyond the third are ignored.
void fcb_setcell_msg(t_fcb *x, symbol *, long argc, atom *argv) {
    if (argc < 3) {
        object_error(&x->box.b_ob, "fcb: setcell needs a row, a column and a value");
        return;
    }
    fcb_setcell(x, static_cast<long>(atom_getlong(argv)), static_cast<long>(atom_getlong(argv + 1)),
                atom_getfloat(argv + 2));
}

// The length picks the action: three or more atoms set a cell like setcell, two read and select
// one, fewer are ignored. On a fresh grid the list "3 4" sends out 3, 4 and 32. and then marks
// that cell.
void fcb_list(t_fcb *x, symbol *s, long argc, atom *argv) {
    if (argc >= 3) {
        fcb_setcell_msg(x, s, argc, argv);
        return;
    }
    if (argc != 2) return;
    const long row = static_cast<long>(atom_getlong(argv)), c = static_cast<long>(atom_getlong(argv + 1));
    if (!in_grid(x, row, c)) return;
    atom out[3];
    atom_setlong(out, row);
    atom_setlong(out + 1, c);
    atom_setfloat(out + 2, x->grid[row * x->columns + c]);
    outlet_list(x->outlet, nullptr, 3, out);
    fcb_select(x, row, c, true);
}

void fcb_addrow(t_fcb *x) {
    // The grid grows first, so the new row has storage by the time the data view can ask for its
    // cells. Afterwards x->rows is also the one-based value of the last row: from 10 rows it
    // becomes 11, for grid row 10.
    fcb_resize(x, x->rows + 1, x->columns);
    jdataview_addrow(x->dv, num(x->rows));
}

void fcb_addcolumn(t_fcb *x) {
    // The old count is the zero-based index of the new column, so a grid of ten columns gains "c
    // 10".
    const int old = x->columns;
    fcb_resize(x, x->rows, x->columns + 1);
    fcb_addcolumn_named(x, old);
}

void fcb_setscroll(t_fcb *x, long vertical, long horizontal) {
    jdataview_setscrollvisible(x->dv, vertical, horizontal);
    post("scroller call succeeded");
}

void fcb_nothing(t_fcb *) {}

// --- jdatatest ---------------------------------------------------------------------------

struct t_jdatatest {
    t_jbox box;
    t_jdataview *dv;
    void *outlet;
    int next;
};

// Set at the end of jdatatest_initclass; jdatatest_new returns null while it is null.
qorclass *g_jdatatest_class = nullptr;

// One check byte per row number (rows 0 to 63), values of rows 1 and 3 of "five".
char g_checks[64];
// Like the check bytes and the editable toggle, this belongs to the program and not to a box: all
// jdatatest boxes share it, and it outlives them.
long g_five[2];
bool g_editable_toggle = false;
symbol *g_sortdata = nullptr;

// Limits the row to the four fixed ones. A row such as 7 becomes 0, so it reads "1--0" in column
// "one" and "0" in column "two".
long shown_row(void *r) {
    const long n = row_number(r);
    return n >= 1 && n <= 4 ? n : 0;
}

// Compares the text, so a plain literal will do; a null symbol matches nothing.
bool is(symbol *s, const char *name) { return s && std::strcmp(s->name, name) == 0; }

void *jdatatest_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_jdatatest_class) return nullptr;
    auto *x = static_cast<t_jdatatest *>(object_alloc(g_jdatatest_class));
    if (!x) return nullptr;
    if (jbox_new(&x->box, 0, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    attr_dictionary_process(x, d);
    t_jdataview *dv = x->dv = jdataview_new();
    jdataview_setclient(dv, &x->box.b_ob);
    jdataview_setcolumnheaderheight(dv, 40);
    jdataview_setoverridefocus(dv, 1);
    t_jcolumn *c = jdataview_addcolumn(dv, gensym("one"), nullptr);
    jcolumn_setlabel(c, gensym("one"));
    c = jdataview_addcolumn(dv, gensym("two"), nullptr);
    jcolumn_setlabel(c, gensym("two"));
    jcolumn_setnumeric(c, 1);
    jcolumn_setinitiallysorted(c, 1);
    c = jdataview_addcolumn(dv, gensym("three"), nullptr);
    jcolumn_setlabel(c, gensym("three"));
    jcolumn_setcustompaint(c, gensym("paint3"));
    jcolumn_setsortable(c, 0);
    jcolumn_sethideable(c, 1);
    c = jdataview_addcolumn(dv, gensym("four"), nullptr);
    jcolumn_setlabel(c, gensym("checked?"));
    // The message that delivers a click on the box; jdatatest_check4 stores the state and
    // jdatatest_getcellvalue reports it for column "four".
    jcolumn_setcheckbox(c, gensym("check4"));
    c = jdataview_addcolumn(dv, gensym("five"), nullptr);
    jcolumn_setlabel(c, gensym("five"));
    // Lets the client choose the cell's component row by row through jdatatest_rowcomp5, while
    // edits in the column arrive at jdatatest_value5 by the message set next.
    jcolumn_setrowcomponentmsg(c, gensym("rowcomp5"));
    jcolumn_setvaluemsg(c, gensym("value5"), nullptr, nullptr);
    jcolumn_setdraggable(c, 0);
    t_jdv_section *one = jdataview_newsection(dv, "section one", nullptr, nullptr, 1, 1);
    t_jdv_section *two = jdataview_newsection(dv, "section two", nullptr, nullptr, 1, 1);
    // The row values run on across the sections, 1 and 2 in the first, 3 and 4 in the second, so a
    // value alone identifies a row.
    jdataview_addrowtosection(dv, one, num(1));
    jdataview_addrowtosection(dv, one, num(2));
    jdataview_addrowtosection(dv, two, num(3));
    jdataview_addrowtosection(dv, two, num(4));
    x->next = 3;
    x->outlet = outlet_new(x, nullptr);
    // A box without a patcher skips this. The registration is undone in jdatatest_free.
    if (object *p = jbox_get_patcher(&x->box)) jpatcher_addboxlistener(p, &x->box.b_ob);
    jbox_ready(&x->box);
    return x;
}

void jdatatest_free(t_jdatatest *x) {
    // Done while the box can still name its patcher, that is before jbox_free; otherwise the
    // patcher would keep a listener pointer to a freed box.
    if (object *p = jbox_get_patcher(&x->box)) jpatcher_removeboxlistener(p, &x->box.b_ob);
    if (x->dv) object_free(x->dv);
    jbox_free(&x->box);
}

void jdatatest_newpatcherview(t_jdatatest *x, object *pv) { jdataview_patchervis(x->dv, pv, &x->box.b_ob); }
void jdatatest_freepatcherview(t_jdatatest *x, object *pv) { jdataview_patcherinvis(x->dv, pv); }

// Column "two" shows twice the row number, the others a pair whose first part is 1 for "one" and
// "three" and 0 elsewhere. Row 3 reads "6" in "two", "1--3" in "one" and "0--3" in "four".
void jdatatest_getcelltext(t_jdatatest *, symbol *col, void *r, char *text, long size) {
    if (size <= 0) return;
    const long n = shown_row(r);
    if (is(col, "two"))
        std::snprintf(text, static_cast<size_t>(size), "%ld", 2 * n);
    else
        std::snprintf(text, static_cast<size_t>(size), "%d--%ld", is(col, "one") || is(col, "three") ? 1 : 0, n);
}

// Sets argc to 0 where a cell has no value: columns "one" and "three", added columns, and column
// "five" outside rows 1 and 3. Column "four" uses the raw row number, as its checks reach beyond
// the four fixed rows; a row outside 0 to 63 reads as unchecked.
void jdatatest_getcellvalue(t_jdatatest *, symbol *col, void *r, long *argc, atom *argv) {
    if (!argc || *argc < 1) return;
    const long n = row_number(r);
    if (is(col, "two")) {
        atom_setlong(argv, 2 * shown_row(r));
    } else if (is(col, "four")) {
        atom_setlong(argv, n >= 0 && n < 64 ? g_checks[n] : 0);
    } else if (is(col, "five") && (n == 1 || n == 3)) {
        atom_setlong(argv, g_five[n == 1 ? 0 : 1]);
    } else {
        *argc = 0;
        return;
    }
    *argc = 1;
}

void jdatatest_getcellcolor(t_jdatatest *, symbol *col, void *, long selected, t_jrgba *color) {
    if (!color) return;
    double r = 239, g = 211, b = 225;
    if (is(col, "one")) r = g = b = 198;
    else if (is(col, "two")) { r = 215; g = 232; b = 137; }
    else if (is(col, "three")) { r = 185; g = 206; b = 226; }
    // The components are on a 0 to 255 scale and are brought to 0 to 1 below, a selected cell at
    // nine tenths. Column "one" has 198 / 255 = 0.776, or 0.699 when selected.
    const double k = selected ? 0.9 : 1.0;
    *color = {r / 255 * k, g / 255 * k, b / 255 * k, 1};
}

// Row 2 changes its answer with every query, first 0, then 1, then 0 again, whichever column or
// box asks. Asking therefore has a side effect: one extra call reverses the next answer. The other
// rows are always editable.
long jdatatest_getcelleditable(t_jdatatest *, symbol *, void *r) {
    if (row_number(r) != 2) return 1;
    g_editable_toggle = !g_editable_toggle;
    return g_editable_toggle ? 0 : 1;
}

void jdatatest_check4(t_jdatatest *x, symbol *, void *r, long argc, atom *argv) {
    const long n = row_number(r);
    // The bound is the size of g_checks. It has to match the one in jdatatest_getcellvalue.
    if (n < 0 || n >= 64) {
        object_error(&x->box.b_ob, "jdatatest: no check for row %ld", n);
        return;
    }
    // Any nonzero value is stored as 1. A message without atoms leaves the check as it was.
    if (argc >= 1) g_checks[n] = atom_getlong(argv) ? 1 : 0;
}

// Uses the row number itself as the kind, so rows 1 to 4 each get a different one and later rows
// get 0. Either result pointer may be null, and the symbol result is left untouched.
void jdatatest_rowcomp5(t_jdatatest *, symbol *, void *r, long *kind, long *options, symbol **) {
    if (kind) *kind = shown_row(r);
    if (options) *options = 0;
}

// Only rows 1 and 3 keep the value, in g_five[0] and g_five[1], where jdatatest_getcellvalue finds
// it. Other rows are just posted, with the number in hexadecimal: row 10 appears as "a".
void jdatatest_value5(t_jdatatest *, symbol *, void *r, long argc, atom *argv) {
    const long n = row_number(r);
    if (n == 1) {
        post("row one value5");
        if (argc >= 1) g_five[0] = static_cast<long>(atom_getlong(argv));
    } else if (n == 3) {
        post("row three value5");
        if (argc >= 1) g_five[1] = static_cast<long>(atom_getlong(argv));
    } else {
        post("some other value row %lx", static_cast<unsigned long>(n));
    }
}

void jdatatest_sortdata(t_jdatatest *, symbol *col, void *) { g_sortdata = col; }
long jdatatest_sort3(void *a, void *b) { return row_number(a) < row_number(b); }

// The arguments go by position and may be left off from the end: name, label, width, minimum,
// maximum, and the column to insert before. A name or label that is missing or not a symbol
// becomes "col N", N being one more than the present count, so "col 6" after the first five.
void jdatatest_addcolumn(t_jdatatest *x, symbol *, long argc, atom *argv) {
    char name[64];
    std::snprintf(name, sizeof name, "col %ld", static_cast<long>(jdataview_getnumcolumns(x->dv)) + 1);
    symbol *colname = argc > 0 && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : gensym(name);
    symbol *label = argc > 1 && atom_gettype(argv + 1) == ATOM_SYM ? atom_getsym(argv + 1) : gensym(name);
    const long width = argc > 2 ? static_cast<long>(atom_getlong(argv + 2)) : 100;
    const long minimum = argc > 3 ? static_cast<long>(atom_getlong(argv + 3)) : 50;
    const long maximum = argc > 4 ? static_cast<long>(atom_getlong(argv + 4)) : 200;
    symbol *before = argc > 5 && atom_gettype(argv + 5) == ATOM_SYM ? atom_getsym(argv + 5) : nullptr;
    // The column is added hidden and shown by the last call, when its label, limits and width are
    // in place, so it does not appear half configured.
    t_jcolumn *c = jdataview_addcolumn_hidden(x->dv, colname, before);
    if (!c) return;
    jcolumn_setlabel(c, label);
    jcolumn_setmaxwidth(c, maximum);
    jcolumn_setminwidth(c, minimum);
    jcolumn_setwidth(c, width);
    jcolumn_setvisible(c, 1);
}

void jdatatest_addrow(t_jdatatest *x) { jdataview_addrow(x->dv, num(++x->next)); }

// Changes the label only. The column keeps the name "three", so a second colname message still
// finds it, and column tests by name go on working.
void jdatatest_colname(t_jdatatest *x) {
    if (t_jcolumn *c = jdataview_getnamedcolumn(x->dv, gensym("three"))) {
        jcolumn_setlabel(c, gensym("oof!"));
        jcolumn_update(c, gensym("columnnamechanged"));
    }
}

void jdatatest_deletecolumn(t_jdatatest *x, symbol *name) { jdataview_colname_delete(x->dv, name); }

// Looks a column up for the setters below and reports an unknown name on the box, so they can
// simply do nothing on null.
t_jcolumn *named(t_jdatatest *x, symbol *name) {
    t_jcolumn *c = jdataview_getnamedcolumn(x->dv, name);
    if (!c) object_error(&x->box.b_ob, "jdatatest: no column %s", name ? name->name : "");
    return c;
}

// Generates a message handler that finds the column by name and passes the number on to one
// jcolumn setter. The parameters must stay a symbol and a long, to match the ARG_SYM, ARG_LONG
// registration in jdatatest_initclass.
#define JDT_SETTER(fn, call)                                       \
    void fn(t_jdatatest *x, symbol *name, long v) {                \
        if (t_jcolumn *c = named(x, name)) call(c, v);             \
    }
JDT_SETTER(jdatatest_setcolumnvisible, jcolumn_setvisible)
JDT_SETTER(jdatatest_setcolumndraggable, jcolumn_setdraggable)
JDT_SETTER(jdatatest_setcolumnsortable, jcolumn_setsortable)
JDT_SETTER(jdatatest_setcolumnhideable, jcolumn_sethideable)
JDT_SETTER(jdatatest_setcolumnwidth, jcolumn_setwidth)
#undef JDT_SETTER
void jdatatest_setcolumnresizable(t_jdatatest *, symbol *, long) {}

void jdatatest_scrollstuff(t_jdatatest *x) {
    double a = 0, b = 0, c = 0, d = 0;
    jdataview_gethorizscrollvalues(x->dv, &a, &b, &c, &d);
    post("horiz %.2f %.2f %.2f %.2f", a, b, c, d);
    // Cleared so that a value the second call does not fill in prints as 0 and not as the
    // horizontal one.
    a = b = c = d = 0;
    jdataview_getvertscrollvalues(x->dv, &a, &b, &c, &d);
    post("vert %.2f %.2f %.2f %.2f", a, b, c, d);
}

// Reads each direction first, because the setter takes two values and only the first is being
// changed: the fourth value read is handed back as it was. The vertical read overwrites d, so the
// horizontal setter has to come before it.
void jdatatest_setscroll(t_jdatatest *x, double h, double v) {
    double a = 0, b = 0, c = 0, d = 0;
    jdataview_gethorizscrollvalues(x->dv, &a, &b, &c, &d);
    jdataview_sethorizscrollvalues(x->dv, h, d);
    jdataview_getvertscrollvalues(x->dv, &a, &b, &c, &d);
    jdataview_setvertscrollvalues(x->dv, v, d);
}

// The row is passed on as the data view's own one-based value, without the shift by one that
// setcell has in the other box.
void jdatatest_editcell(t_jdatatest *x, symbol *col, long row) { jdataview_editcell(x->dv, col, num(row)); }
void jdatatest_bang(t_jdatatest *) { post("test"); }
void jdatatest_key(t_jdatatest *) { post("key!"); }
void jdatatest_boxmouseenter(t_jdatatest *, object *b) { post("boxmouseenter %lx", reinterpret_cast<unsigned long>(b)); }
void jdatatest_boxmousemove(t_jdatatest *, object *b) { post("boxmousemove %lx", reinterpret_cast<unsigned long>(b)); }
void jdatatest_boxmouseleave(t_jdatatest *, object *b) { post("boxmouseleave %lx", reinterpret_cast<unsigned long>(b)); }

}  // namespace dvdemo

using namespace dvdemo;

// May be called repeatedly: once the class pointer is set it returns at once. If class_new fails
// the pointer stays null, and a later call tries again.
extern "C" void fcb_initclass(void) {
    if (g_fcb_class) return;
    qorclass *c = class_new("fcb", as_method(fcb_new), as_method(fcb_free), sizeof(t_fcb), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    // fcb_new takes its arguments from a dictionary and returns null without one, so the class is
    // marked for creation by dictionary.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(fcb_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fcb_freepatcherview), "freepatcherview", ARG_DIRECT, 0);
    // From here to "selected" the names are the ones the data view calls its client by, and the
    // functions' parameters must fit those calls. A misspelt name would leave the cells without an
    // answer.
    class_addmethod(c, as_method(fcb_getcelltext), "getcelltext", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fcb_setcellvalue), "setcellvalue", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fcb_getcellvalue), "getcellvalue", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fcb_getcellcolor), "getcellcolor", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fcb_selected), "selected", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fcb_addrow), "addrow", 0);
    class_addmethod(c, as_method(fcb_addcolumn), "addcolumn", 0);
    class_addmethod(c, as_method(fcb_nothing), "deleterow", 0);
    class_addmethod(c, as_method(fcb_nothing), "deletecolumn", 0);
    class_addmethod(c, as_method(fcb_nothing), "bang", 0);
    class_addmethod(c, as_method(fcb_setcell_msg), "setcell", ARG_ATOMS, 0);
    class_addmethod(c, as_method(fcb_list), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(fcb_setscroll), "setscroll", ARG_LONG, ARG_LONG, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 200. 200.");
    class_register(gensym("box"), c);
    g_fcb_class = c;
}

extern "C" void jdatatest_initclass(void) {
    // Comes before the guard and brings in the second class, so start-up needs to file only this
    // one function for both boxes.
    fcb_initclass();
    if (g_jdatatest_class) return;
    qorclass *c = class_new("jdatatest", as_method(jdatatest_new), as_method(jdatatest_free), sizeof(t_jdatatest),
                            nullptr, ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(jdatatest_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jdatatest_freepatcherview), "freepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jdatatest_getcelltext), "getcelltext", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jdatatest_getcellvalue), "getcellvalue", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jdatatest_getcellcolor), "getcellcolor", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jdatatest_getcelleditable), "getcelleditable", ARG_DIRECT, 0);
    // These three names repeat the symbols that jdatatest_new gives to columns "four" and "five";
    // a change on one side needs the same change on the other.
    class_addmethod(c, as_method(jdatatest_check4), "check4", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jdatatest_rowcomp5), "rowcomp5", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jdatatest_value5), "value5", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jdatatest_sortdata), "sortdata", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jdatatest_sort3), "sort3", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jdatatest_addcolumn), "addcolumn", ARG_ATOMS, 0);
    class_addmethod(c, as_method(jdatatest_addrow), "addrow", 0);
    class_addmethod(c, as_method(jdatatest_colname), "colname", 0);
    class_addmethod(c, as_method(jdatatest_deletecolumn), "deletecolumn", ARG_SYM, 0);
    class_addmethod(c, as_method(jdatatest_setcolumnvisible), "setcolumnvisible", ARG_SYM, ARG_LONG, 0);
    class_addmethod(c, as_method(jdatatest_setcolumndraggable), "setcolumndraggable", ARG_SYM, ARG_LONG, 0);
    class_addmethod(c, as_method(jdatatest_setcolumnsortable), "setcolumnsortable", ARG_SYM, ARG_LONG, 0);
    class_addmethod(c, as_method(jdatatest_setcolumnhideable), "setcolumnhideable", ARG_SYM, ARG_LONG, 0);
    class_addmethod(c, as_method(jdatatest_setcolumnwidth), "setcolumnwidth", ARG_SYM, ARG_LONG, 0);
    class_addmethod(c, as_method(jdatatest_setcolumnresizable), "setcolumnresizable", ARG_SYM, ARG_LONG, 0);
    class_addmethod(c, as_method(jdatatest_editcell), "editcell", ARG_SYM, ARG_LONG, 0);
    class_addmethod(c, as_method(jdatatest_scrollstuff), "scrollstuff", 0);
    class_addmethod(c, as_method(jdatatest_setscroll), "setscroll", ARG_FLOAT, ARG_FLOAT, 0);
    class_addmethod(c, as_method(jdatatest_bang), "bang", 0);
    class_addmethod(c, as_method(jdatatest_key), "key", 0);
    class_addmethod(c, as_method(jdatatest_boxmouseenter), "boxmouseenter", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jdatatest_boxmousemove), "boxmousemove", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jdatatest_boxmouseleave), "boxmouseleave", ARG_DIRECT, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 320. 240.");
    class_register(gensym("box"), c);
    g_jdatatest_class = c;
}

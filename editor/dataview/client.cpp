// The client protocol: every cell's content, look and component is asked of
// the data view's client by message. Out arguments are preset; a client that
// lacks a message leaves them as they are. What a client answers into the
// data view's buffers is bounded by their capacity.
#include <cstring>

#include "editor/dataview/dataview_records.h"
#include "kernel/messaging/symbol_by_text.h"
#include "qor/qor_clue.h"
#include "qor/qor_colors.h"

using namespace qor::editor::dataview;

namespace {

object *client_for(t_jdataview *dv, symbol *colname, void *row) {
    if (!dv || !colname || !row) return nullptr;
    return st(dv).client;
}

// Null counts as not answering for either argument, so a column's message symbol may be passed in
// even when it is unset.
bool has(object *client, symbol *msg) { return client && msg && zgetfn(client, msg); }

t_jcolumn *column(t_jdataview *dv, symbol *colname) { return colname ? jdataview_getnamedcolumn(dv, colname) : nullptr; }

void *num(long v) { return reinterpret_cast<void *>(static_cast<intptr_t>(v)); }

}  // namespace

// The buffer is emptied before anything can fail, so an early return still leaves a valid string
// if there is room for one. A client that lacks the message gives 0 with empty text, not -1.
long jdataview_getcelltext(t_jdataview *dv, symbol *colname, void *row, char *text, long size) {
    if (text && size > 0) text[0] = 0;
    object *client = client_for(dv, colname, row);
    if (!client || !text || size <= 0) return -1;
    static symbol *const m_getcelltext = S("getcelltext");  // asked for every cell
    if (has(client, m_getcelltext)) dv_send(client, m_getcelltext, colname, row, text, num(size));
    // The last byte is forced to zero whatever the client wrote: with size 4, a client that fills
    // in abcd leaves abc.
    text[size - 1] = 0;
    return 0;
}

long jdataview_getcelltextlength(t_jdataview *dv, symbol *colname, void *row, long *length) {
    if (length) *length = 0;
    object *client = client_for(dv, colname, row);
    static symbol *const m_getcelltextlength = S("getcelltextlength");  // asked for every cell
    if (!length || !has(client, m_getcelltextlength)) return -1;
    dv_send(client, m_getcelltextlength, colname, row, length);
    if (*length < 0) *length = 0;
    return 0;
}

long jdataview_getcellunitsyms(t_jdataview *dv, symbol *colname, void *row, long *count, atom **atoms) {
    if (count) *count = 0;
    if (atoms) *atoms = nullptr;
    object *client = client_for(dv, colname, row);
    if (!count || !atoms || !has(client, S("getcellunitsyms"))) return -1;
    dv_send(client, S("getcellunitsyms"), colname, row, count, atoms);
    // Count and pointer are made to agree: a null array forces the count to 0, so a loop over the
    // count never reads through null. The array itself is handed on and not freed here.
    if (*count < 0 || !*atoms) *count = 0;
    return 0;
}

void jdataview_getcellicon(t_jdataview *dv, symbol *colname, void *row, struct _jsurface **surface) {
    if (!surface) return;
    *surface = nullptr;
    object *client = client_for(dv, colname, row);
    if (has(client, S("getcellicon"))) dv_send(client, S("getcellicon"), colname, row, surface);
}

// The buffer comes without its size: it is the caller's to make large enough
// for what its client writes.
long jdataview_getcelldescription(t_jdataview *dv, symbol *colname, void *row, char *buffer) {
    if (!buffer) return 0;
    buffer[0] = 0;
    object *client = client_for(dv, colname, row);
    if (has(client, S("getcelldescription"))) dv_send(client, S("getcelldescription"), colname, row, buffer);
    return 0;
}

// The modal state concerns the client as a whole, so client_for, which wants a column and a row,
// is bypassed and dv->d is tested here. A non-zero way is sent as 1.
void jdataview_entermodalstate(t_jdataview *dv, long way) {
    object *client = dv && dv->d ? st(dv).client : nullptr;
    if (client) object_attr_setlong(client, S("modal"), way ? 1 : 0);
}

long jdataview_getcellvalue(t_jdataview *dv, symbol *colname, void *row, long *argc, atom *argv) {
    object *client = client_for(dv, colname, row);
    if (!client || !argc || !argv) return -1;
    // argc is read and written: on entry it holds the room in argv, after an answer the number of
    // atoms. The room must be saved before the send, because the client overwrites it; with room
    // for 16, an answer of 20 becomes 16 and -1 becomes 0.
    const long capacity = *argc;
    static symbol *const m_getcellvalue = S("getcellvalue");  // asked for every cell
    if (has(client, m_getcellvalue)) dv_send(client, m_getcellvalue, colname, row, argc, argv);
    if (*argc > capacity) *argc = capacity;
    if (*argc < 0) *argc = 0;
    return 0;
}

// Nothing is preset and the return is 0 either way, so a caller must initialise its own outputs to
// tell whether the client answered.
long jdataview_getcellfiletypes(t_jdataview *dv, symbol *colname, void *row, long *count, t_atom_long **types,
                                char *flag) {
    object *client = client_for(dv, colname, row);
    if (client && has(client, S("getcellfiletypes")))
        dv_send(client, S("getcellfiletypes"), colname, row, count, types, flag);
    return 0;
}

symbol *jdataview_getcellfilterval(t_jdataview *dv, symbol *colname, void *row) {
    object *client = client_for(dv, colname, row);
    if (!has(client, S("getcellfilterval"))) return nullptr;
    return static_cast<symbol *>(dv_send(client, S("getcellfilterval"), colname, row));
}

// Cells are editable by default: a missing argument, client or message gives 1, and only the
// client's own answer can give 0.
long jdataview_getcelleditable(t_jdataview *dv, symbol *colname, void *row) {
    object *client = client_for(dv, colname, row);
    static symbol *const m_getcelleditable = S("getcelleditable");  // asked for every cell
    if (!has(client, m_getcelleditable)) return 1;
    using fn = long (*)(object *, symbol *, void *);
    // The method is called through its exact signature so that its long comes back as a long, not
    // as the pointer dv_send returns.
    return reinterpret_cast<fn>(reinterpret_cast<void (*)()>(zgetfn(client, m_getcelleditable)))(client, colname, row);
}

void jdataview_getcelltextcolor(t_jdataview *dv, symbol *colname, void *row, t_jrgba *color) {
    if (!color) return;
    static symbol *const m_qorwindow_posttext = S("qorwindow_posttext");  // asked for every cell
    jcolor_getcolor(m_qorwindow_posttext, color, nullptr);
    t_jcolumn *col = column(dv, colname);
    object *client = client_for(dv, colname, row);
    if (col && has(client, col->textcolormsg)) dv_send(client, col->textcolormsg, colname, row, color);
}

void jdataview_getcelltextstyle(t_jdataview *dv, symbol *colname, void *row, long *style, long *second) {
    if (style) *style = 0;
    if (second) *second = 0;
    t_jcolumn *col = column(dv, colname);
    object *client = client_for(dv, colname, row);
    if (col && has(client, col->textstylemsg)) dv_send(client, col->textstylemsg, colname, row, style, second);
}

double jdataview_getcellindent(t_jdataview *dv, symbol *colname, void *row) {
    t_jcolumn *col = column(dv, colname);
    // A spacing of 0 makes the indent 0 at any level, so the client is not asked. Otherwise the
    // indent is spacing times level: 12 and level 3 give 36.
    if (!col || col->indentspacing == 0) return 0;
    object *client = client_for(dv, colname, row);
    static symbol *const m_getcellindentlevel = S("getcellindentlevel");  // asked for every cell
    if (!has(client, m_getcellindentlevel)) return 0;
    const auto level = reinterpret_cast<intptr_t>(dv_send(client, m_getcellindentlevel, colname, row));
    return col->indentspacing * static_cast<double>(level);
}

// A client with the message replaces the default wholly: color is not preset then, so it keeps the
// caller's value if the client writes nothing. Otherwise odd parity gives rowcolor1 and even
// parity rowcolor2.
void jdataview_getrowcolor(t_jdataview *dv, void *row, long parity, t_jrgba *color) {
    if (!dv || !color) return;
    object *client = st(dv).client;
    static symbol *const m_getrowcolor = S("getrowcolor");  // asked for every row
    if (has(client, m_getrowcolor)) {
        dv_send(client, m_getrowcolor, row, num(parity), color);
        return;
    }
    *color = (parity % 2) ? st(dv).rowcolor1 : st(dv).rowcolor2;
}

// The kind has two sources. Without a rowcomponentmsg the column's fixed component serves each
// row, with options 0 and an empty label; with one, the client chooses row by row, and a client
// lacking that message gives 0.
long jdataview_getcellcomponent(t_jdataview *dv, symbol *colname, void *row, long *options, symbol **label) {
    static symbol *const empty = gensym("");  // asked for every cell
    if (options) *options = 0;
    if (label) *label = empty;
    t_jcolumn *col = column(dv, colname);
    object *client = client_for(dv, colname, row);
    if (!col) return 0;
    if (!col->rowcomponentmsg) return client ? static_cast<long>(col->component) : 0;
    if (!has(client, col->rowcomponentmsg)) return 0;
    // The client writes into locals, so options and label may be null here, and a null label from
    // it is turned into the empty symbol.
    long kind = 0, opts = 0;
    symbol *sym = empty;
    dv_send(client, col->rowcomponentmsg, colname, row, &kind, &opts, &sym);
    if (options) *options = opts;
    if (label) *label = sym ? sym : empty;
    return kind;
}

long jdataview_setcellvalue(t_jdataview *dv, symbol *colname, void *row, long argc, atom *argv) {
    t_jcolumn *col = column(dv, colname);
    object *client = client_for(dv, colname, row);
    // A column without a value message has nothing to send.
    if (!col || !client || !col->valuemsg) return -1;
    dv_send(client, col->valuemsg, colname, row, num(argc), argv);
    jdataview_redrawcell(dv, colname, row);
    return 0;
}

namespace {

// The client writes through the addresses of these fields, so their types are part of the message:
// two string pointers, then two one-byte flags.
struct clue_answer {
    char *headline = nullptr;
    char *text = nullptr;
    char ismessage = 0;
    char isusertext = 0;
};

// True means that the client was asked, not that it answered: headline and text may still be null.
bool ask_clue(t_jdataview *dv, symbol *colname, void *row, clue_answer &a) {
    t_jcolumn *col = column(dv, colname);
    object *client = client_for(dv, colname, row);
    if (!col || !has(client, col->cellcluemsg)) return false;
    dv_send(client, col->cellcluemsg, colname, row, &a.headline, &a.text, &a.ismessage, &a.isusertext);
    return true;
}

}  // namespace

void jdataview_cellenter(t_jdataview *dv, symbol *colname, void *row, double x, double y) {
    clue_answer a;
    if (ask_clue(dv, colname, row, a) && a.headline && a.text) {
        if (a.ismessage)
            jclue_writemessage(a.headline, a.text);
        else
            jclue_writetext(a.isusertext, st(dv).client, a.headline, a.text);
    }
    t_jcolumn *col = column(dv, colname);
    object *client = client_for(dv, colname, row);
    if (col && has(client, col->cellentermsg)) {
        using fn = void (*)(object *, symbol *, void *, double, double);
        // x and y are doubles, which the pointer-sized slots of a message cannot carry portably;
        // hence the call through the exact signature.
        reinterpret_cast<fn>(reinterpret_cast<void (*)()>(zgetfn(client, col->cellentermsg)))(client, colname, row, x, y);
    }
}

void jdataview_getcellclue(t_jdataview *dv, symbol *colname, void *row, char **text) {
    clue_answer a;
    if (ask_clue(dv, colname, row, a) && text) *text = a.text;
}

void jdataview_updatefontpanelforclient(t_jdataview *dv, long show) {
    object *client = dv ? st(dv).client : nullptr;
    if (!has(client, S("getfonttarget"))) return;
    long count = 0;
    atom *targets = nullptr;
    object *view = nullptr;
    dv_send(client, S("getfonttarget"), &count, &targets, &view);
    if (count && targets) {
        if (auto *panel = static_cast<object *>(S("fontpanel")->binding)) {
            dv_send(panel, S("set"), num(count), targets, view);
            if (show) dv_send(panel, S("show"));
        }
    }
    // The client gives the array away: it must come from the sysmem allocator, and it is freed
    // here even with a count of 0 or no panel, once the panel has had its chance to read it.
    if (targets) sysmem_freeptr(targets);
}

long jdataview_iscelltextselected(t_jdataview *dv, long check_focus_only) {
    if (!dv || !dv->d || st(dv).views.empty()) return 0;
    return st(dv).views.front()->cell_text_selected(check_focus_only != 0) ? 1 : 0;
}

void jdataview_cellcut(t_jdataview *dv) {
    if (dv && dv->d && !st(dv).views.empty()) st(dv).views.front()->cell_text(view_of_dataview::cell_text_action::cut);
}

void jdataview_cellcopy(t_jdataview *dv) {
    if (dv && dv->d && !st(dv).views.empty()) st(dv).views.front()->cell_text(view_of_dataview::cell_text_action::copy);
}

void jdataview_cellpaste(t_jdataview *dv) {
    if (!dv || !dv->d) return;
    // Paste goes to each view, while cut and copy go to the first one only. The loop walks a copy
    // of the list, so its iterators do not depend on the list staying unchanged during a paste.
    for (view_of_dataview *v : std::vector<view_of_dataview *>(st(dv).views))
        v->cell_text(view_of_dataview::cell_text_action::paste);
}

// The rest of the client protocol: what the on-screen views and their cell
// components ask of the client (menus, default values, cell colours, custom
// painting) and what they report to it (changes of a cell, clicks, mouse
// tracking, focus, drags), with the settings of rows and cells they paint by.
#include <cstring>

#include "editor/dataview/dataview_records.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "qor/qor_clue.h"
#include "qor/qor_colors.h"

using namespace qor::editor::dataview;

namespace {

// Null for a null view as well as for one without its record, so callers can pass whatever they
// were given and test only the result.
object *cp_client_of(t_jdataview *dv) { return dv && dv->d ? st(dv).client : nullptr; }

// The guard for messages about one cell: without both a column name and a row there is no cell to
// ask about, and the null client makes every caller stop before it sends.
object *cp_client_for(t_jdataview *dv, symbol *colname, void *row) {
    if (!colname || !row) return nullptr;
    return cp_client_of(dv);
}

// A null message is a plain "no". Callers rely on this when they pass a column's message field or
// the return key message without checking that one was set.
bool cp_has(object *client, symbol *msg) { return client && msg && zgetfn(client, msg); }

t_jcolumn *cp_column(t_jdataview *dv, symbol *colname) {
    return dv && colname ? jdataview_getnamedcolumn(dv, colname) : nullptr;
}

// Carries an integer in a pointer-sized message argument. Widening through intptr_t keeps the sign
// where long is narrower than a pointer, so -1 arrives as -1.
void *cp_num(long v) { return reinterpret_cast<void *>(static_cast<intptr_t>(v)); }

// The client's method as a typed function, for messages that carry doubles: these must be passed
// as doubles, not as pointer-sized arguments. Nothing checks Fn against the real method, and the
// lookup is not tested for null here, so call cp_has for the same message first.
template <typename Fn>
Fn cp_direct(object *client, symbol *msg) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(zgetfn(client, msg)));
}

}  // namespace

// On entry *argc is the room in argv, on return the number of atoms to read. -1 means the question
// could not be put, and *argc is then left as it was; a client without the method gives 0 and no
// atoms.
long jdataview_getcelldefaultvalue(t_jdataview *dv, symbol *colname, void *row, long *argc, atom *argv) {
    object *client = cp_client_for(dv, colname, row);
    if (!client || !argc || !argv) return -1;
    // Taken before the send, because the client writes its count over the same variable. With room
    // for 4, an answer of 6 is cut to 4 and an answer of -1 becomes 0.
    const long capacity = *argc;
    if (!cp_has(client, S("getcelldefaultvalue"))) {
        *argc = 0;
        return 0;
    }
    dv_send(client, S("getcelldefaultvalue"), colname, row, argc, argv);
    if (*argc > capacity) *argc = capacity;
    if (*argc < 0) *argc = 0;
    return 0;
}

// Uses *argc as room and then count, as the default value does. `enabled` and `ticked` go to the
// client as they are, null included.
long jdataview_getcellmenu(t_jdataview *dv, symbol *colname, void *row, long *argc, atom *argv, char **enabled,
                           long *ticked) {
    // Cleared ahead of the checks, so the caller finds null here on every path where the client
    // supplies no array. `ticked` gets no such reset and keeps the caller's value.
    if (enabled) *enabled = nullptr;
    object *client = cp_client_for(dv, colname, row);
    if (!client || !argc || !argv) return -1;
    const long capacity = *argc;
    if (!cp_has(client, S("getcellmenu"))) {
        *argc = 0;
        return 0;
    }
    dv_send(client, S("getcellmenu"), colname, row, argc, argv, enabled, ticked);
    if (*argc > capacity) *argc = capacity;
    if (*argc < 0) *argc = 0;
    return 0;
}

long jdataview_colorbycell(t_jdataview *dv) { return cp_has(cp_client_of(dv), S("getcellcolor")); }

// Without an answering client the colour is not touched, so the caller should fill in its default
// before the call.
void jdataview_getcellcolor(t_jdataview *dv, symbol *colname, void *row, long parity, t_jrgba *color) {
    object *client = cp_client_for(dv, colname, row);
    if (color && cp_has(client, S("getcellcolor"))) dv_send(client, S("getcellcolor"), colname, row, cp_num(parity), color);
}

// The message name comes from the caller, and a null or unanswered one paints nothing.
void jdataview_clientpaintcell(t_jdataview *dv, symbol *msg, object *pv, symbol *colname, void *row, long width,
                               long height, long selected, long rowindex) {
    object *client = cp_client_for(dv, colname, row);
    if (!cp_has(client, msg)) return;
    // The order differs from this function's own parameters: selected and rowindex go before width
    // and height. Client paint methods depend on it.
    object_method(client, msg, pv, colname, row, cp_num(selected), cp_num(rowindex), cp_num(width), cp_num(height));
}

// The text is emptied first, so it is a valid empty string even when -1 is returned. A client that
// lacks the method also gives -1.
long jdataview_getcelltooltip(t_jdataview *dv, symbol *colname, void *row, t_rect *cell, char *text, long size) {
    if (text && size > 0) text[0] = 0;
    object *client = cp_client_for(dv, colname, row);
    if (!client || !text || size <= 0) return -1;
    if (!cp_has(client, S("getcelltooltip"))) return -1;
    dv_send(client, S("getcelltooltip"), colname, row, cell, text, cp_num(size));
    // Ends the text inside the buffer even if the client filled all of it; with a size of 1 the
    // result is always empty.
    text[size - 1] = 0;
    return 0;
}

// Unlike the cell tooltip, a client that lacks the method still gives 0, with an empty text.
long jdataview_getbackgroundtooltip(t_jdataview *dv, char *text, long size) {
    if (text && size > 0) text[0] = 0;
    object *client = cp_client_of(dv);
    if (!client || !text || size <= 0) return -1;
    if (cp_has(client, S("getbackgroundtooltip"))) dv_send(client, S("getbackgroundtooltip"), text, cp_num(size));
    text[size - 1] = 0;
    return 0;
}

// The flag goes up before the client is told, so its method already sees the change under way, and
// it goes up even when no column or client is there to tell.
void jdataview_begincellchange(t_jdataview *dv, symbol *colname, void *row) {
    if (!dv || !dv->d) return;
    st(dv).incellchange = 1;
    t_jcolumn *col = cp_column(dv, colname);
    object *client = cp_client_for(dv, colname, row);
    if (col && cp_has(client, col->beginchangemsg)) dv_send(client, col->beginchangemsg, colname, row);
}

// The flag is down before the client hears of the end. It is a flag and not a count: after two
// begins, a single end clears it.
void jdataview_endcellchange(t_jdataview *dv, symbol *colname, void *row) {
    if (!dv || !dv->d) return;
    st(dv).incellchange = 0;
    t_jcolumn *col = cp_column(dv, colname);
    object *client = cp_client_for(dv, colname, row);
    if (col && cp_has(client, col->endchangemsg)) dv_send(client, col->endchangemsg, colname, row);
}

void jdataview_setfontmenurow(t_jdataview *dv, void *row) {
    object *client = cp_client_of(dv);
    if (cp_has(client, S("fontmenu_row"))) dv_send(client, S("fontmenu_row"), row);
}

// The client's method takes the cell rectangle before x and y, and the doubles are why it is
// called directly.
void jdataview_doubleclick(t_jdataview *dv, symbol *colname, void *row, double x, double y, t_rect *cell) {
    object *client = cp_client_for(dv, colname, row);
    if (!cp_has(client, S("doubleclick"))) return;
    cp_direct<void (*)(object *, symbol *, void *, t_rect *, double, double)>(client, S("doubleclick"))(client, colname,
                                                                                                   row, cell, x, y);
}

void jdataview_contextualclick(t_jdataview *dv, symbol *colname, void *row) {
    object *client = cp_client_for(dv, colname, row);
    if (cp_has(client, S("contextualclick"))) dv_send(client, S("contextualclick"), colname, row);
}

// The message is the column's own, so a name that finds no column, or a column with no click
// message, reports nothing.
void jdataview_cellclick(t_jdataview *dv, symbol *colname, void *row, double x, double y, t_rect *cell) {
    t_jcolumn *col = cp_column(dv, colname);
    object *client = cp_client_for(dv, colname, row);
    if (!col || !cp_has(client, col->cellclickmsg)) return;
    cp_direct<void (*)(object *, symbol *, void *, t_rect *, double, double)>(client, col->cellclickmsg)(client, colname,
                                                                                                    row, cell, x, y);
}

// 1 when the client answers with anything but zero, 0 when no message is set or the client lacks
// it. The answer is compared at pointer width, so no high bits are lost in a narrower long.
long jdataview_handlereturnkey(t_jdataview *dv, void *row) {
    object *client = cp_client_of(dv);
    symbol *msg = dv && dv->d ? st(dv).returnkeymsg : nullptr;
    if (!cp_has(client, msg)) return 0;
    return reinterpret_cast<intptr_t>(dv_send(client, msg, row)) != 0;
}

void jdataview_cellexit(t_jdataview *dv, symbol *colname, void *row, double x, double y) {
    // Done before any check, so the clue goes away even when the column has no exit message.
    jclue_clear(0, 0);
    t_jcolumn *col = cp_column(dv, colname);
    object *client = cp_client_for(dv, colname, row);
    if (col && cp_has(client, col->cellexitmsg))
        cp_direct<void (*)(object *, symbol *, void *, double, double)>(client, col->cellexitmsg)(client, colname, row, x,
                                                                                             y);
}

void jdataview_cellmove(t_jdataview *dv, symbol *colname, void *row, double x, double y) {
    t_jcolumn *col = cp_column(dv, colname);
    object *client = cp_client_for(dv, colname, row);
    if (col && cp_has(client, col->cellmovedmsg))
        cp_direct<void (*)(object *, symbol *, void *, double, double)>(client, col->cellmovedmsg)(client, colname, row,
                                                                                              x, y);
}

void jdataview_getcolumnheaderclue(t_jdataview *dv, t_jcolumn *col, const char **headline, const char **text) {
    if (headline) *headline = nullptr;
    if (text) *text = nullptr;
    object *client = cp_client_of(dv);
    // A client implies the view has its record, so st(dv) is read only then.
    symbol *msg = client ? st(dv).columnheadercluemsg : nullptr;
    if (!col || !cp_has(client, msg)) return;
    // The client writes to locals, so it gets valid pointers even when the caller wants just one
    // of the two texts.
    const char *h = nullptr, *t = nullptr;
    char ismessage = 0;
    dv_send(client, msg, col, nullptr, &h, &t, &ismessage);
    // With the flag set, the two strings are a key to look up, not the text to show. If the lookup
    // fails, they are passed on unchanged.
    if (h && t && ismessage) {
        const char *mh = nullptr, *mt = nullptr;
        if (jclue_getmessage(h, t, &mh, &mt) == 0) {
            h = mh;
            t = mt;
        }
    }
    // Only the pointers are handed over; no text is copied here.
    if (headline) *headline = h;
    if (text) *text = t;
}

long jdataview_getshowcolumnheadercaptions(t_jdataview *dv) { return dv && dv->d ? st(dv).showcolumnheadercaptions : 0; }
// Needs a view with its record, unlike the getter. Only the low byte is kept, so 256 reads back as
// 0.
void jdataview_setshowcolumnheadercaptions(t_jdataview *dv, long way) {
    st(dv).showcolumnheadercaptions = static_cast<char>(way);
}

void jdataview_focusgained(t_jdataview *dv, object *pv) {
    object *client = cp_client_of(dv);
    if (cp_has(client, S("focusgained"))) dv_send(client, S("focusgained"), pv);
}

void jdataview_focuslost(t_jdataview *dv, object *pv) {
    object *client = cp_client_of(dv);
    if (cp_has(client, S("focuslost"))) dv_send(client, S("focuslost"), pv);
}

// Answering the message is not enough: the client must also return nonzero.
long jdataview_getpaintoverchildren(t_jdataview *dv) {
    object *client = cp_client_of(dv);
    return cp_has(client, S("haspaintoverchildren")) &&
           reinterpret_cast<intptr_t>(dv_send(client, S("haspaintoverchildren"))) != 0;
}

void jdataview_paintoverchildren(t_jdataview *dv, object *pv) {
    object *client = cp_client_of(dv);
    if (cp_has(client, S("performpaintoverchildren"))) dv_send(client, S("performpaintoverchildren"), pv);
}

object *jdataview_getrowobject(t_jdataview *dv, void *row) {
    object *client = cp_client_of(dv);
    if (!row || !cp_has(client, S("getrowobject"))) return nullptr;
    return static_cast<object *>(dv_send(client, S("getrowobject"), row));
}

object *jdataview_getdragreceiver(t_jdataview *dv) {
    object *client = cp_client_of(dv);
    if (!cp_has(client, S("dragreceiver"))) return nullptr;
    return static_cast<object *>(dv_send(client, S("dragreceiver")));
}

// --- Row and cell settings the views paint by -------------------------------------

void jdataview_setrowinset(t_jdataview *dv, long top, long bottom) {
    // Both insets are stored before the notification, so whoever reads them in response gets the
    // new pair.
    st(dv).rowinsettop = top;
    st(dv).rowinsetbottom = bottom;
    jdataview_notify(dv, S("rowchanged"), nullptr);
}
void jdataview_getrowinset(t_jdataview *dv, long *top, long *bottom) {
    if (top) *top = static_cast<long>(st(dv).rowinsettop);
    if (bottom) *bottom = static_cast<long>(st(dv).rowinsetbottom);
}
void jdataview_setinset(t_jdataview *dv, long inset) {
    st(dv).inset = inset;
    jdataview_notify(dv, S("insetchanged"), nullptr);
}
long jdataview_getinset(t_jdataview *dv) { return static_cast<long>(st(dv).inset); }
// These settings keep the low byte of what they are given.
void jdataview_setpaintcellseparator(t_jdataview *dv, long way) { st(dv).paintcellseparator = static_cast<char>(way); }
long jdataview_getpaintcellseparator(t_jdataview *dv) { return st(dv).paintcellseparator; }
void jdataview_setheadersolidcolor(t_jdataview *dv, long way) { st(dv).headersolidcolor = static_cast<char>(way); }
long jdataview_getheadersolidcolor(t_jdataview *dv) { return st(dv).headersolidcolor; }
void jdataview_setdrawheadertopline(t_jdataview *dv, long way) { st(dv).drawheadertopline = static_cast<char>(way); }
long jdataview_getdrawheadertopline(t_jdataview *dv) { return st(dv).drawheadertopline; }
void jdataview_setdrawheaderbottomline(t_jdataview *dv, long way) {
    st(dv).drawheaderbottomline = static_cast<char>(way);
}
long jdataview_getdrawheaderbottomline(t_jdataview *dv) { return st(dv).drawheaderbottomline; }
// A null colour leaves the present one in place. No notification is sent from here.
void jdataview_setheadertextcolor(t_jdataview *dv, const t_jrgba *c) {
    if (c) st(dv).headertextcolor = *c;
}
void jdataview_getheadertextcolor(t_jdataview *dv, t_jrgba *c) {
    if (c) *c = st(dv).headertextcolor;
}
void jdataview_getheaderbgcolor(t_jdataview *dv, t_jrgba *c) {
    if (c) *c = st(dv).headerbgcolor;
}
// Any nonzero value is stored as 1, so 256 turns this on where a low-byte setting would take it as
// 0.
void jdataview_setoverridefocus(t_jdataview *dv, long way) { st(dv).overridefocus = way ? 1 : 0; }
long jdataview_getusecharheightfont(t_jdataview *dv) { return st(dv).usecharheightfont; }

void jcolumn_setjustification(t_jcolumn *col, long justification) {
    if (col) col->justification = justification;
}
// A missing column reads as 1, not 0 as in the other numeric column getters.
long jcolumn_getjustification(t_jcolumn *col) { return col ? col->justification : 1; }
void jcolumn_setshowinfobutton(t_jcolumn *col, long way) {
    if (col) col->showinfobutton = way ? 1 : 0;
}
long jcolumn_getshowinfobutton(t_jcolumn *col) { return col ? col->showinfobutton : 0; }
void jcolumn_setautosize(t_jcolumn *col, long way) {
    if (col) col->autosize = way ? 1 : 0;
}
long jcolumn_getautosize(t_jcolumn *col) { return col ? col->autosize : 0; }
symbol *jcolumn_getcustompaint(t_jcolumn *col) { return col ? col->custompaint : nullptr; }
symbol *jcolumn_getrowcomponentmsg(t_jcolumn *col) { return col ? col->rowcomponentmsg : nullptr; }
symbol *jcolumn_getcellclickmsg(t_jcolumn *col) { return col ? col->cellclickmsg : nullptr; }
// The message is looked up at each click, so a change applies from the next one, and null stops
// the reports.
void jcolumn_setcellclickmsg(t_jcolumn *col, symbol *msg) {
    if (col) col->cellclickmsg = msg;
}

// The watchpoints window: its controller, the viewer box and its rows, and
// the viewer's answers to the data view's cell messages.
#include "editor/console/tapwindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "editor/dataview/dataview_box.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::editor::console {

namespace {

using qor::app::t_wiretap;
using qor::kernel::as_method;

symbol *T(const char *s) { return gensym(s); }

qorclass *g_display_class = nullptr;
qorclass *g_viewer_class = nullptr;
qorclass *g_controller_class = nullptr;
t_tapviewer *g_viewer = nullptr;
t_tapcontroller *g_controller = nullptr;
// Position and size as x, y, width, height. Used for a new window, and replaced when the patcher
// is freed or the preference is set.
double g_rect[4] = {300, 100, 380, 400};

constexpr const char *kWidthsFile = "tapwindow.qorpref";

// Rows live from their making to their freeing, on the main thread; a
// redraw asked for elsewhere is carried here by name of the row.
std::set<t_tapdisplay *> &live_rows() {
    static std::set<t_tapdisplay *> rows;
    return rows;
}
// Guards g_dirty and g_flush_pending, which any thread may touch through ask_redraw. The set of
// live rows has no lock and must stay on the main thread.
std::mutex g_dirty_lock;
std::set<t_tapdisplay *> g_dirty;
// True from the first request until the flush takes the set, so a burst of requests from other
// threads queues one flush and not one for each message.
bool g_flush_pending = false;

t_jrgba rgba(double r, double g, double b, double a) { return t_jrgba{r, g, b, a}; }

const t_jrgba kPost = rgba(95 / 255.0, 173 / 255.0, 210 / 255.0, 1);
const t_jrgba kMonitor = rgba(235 / 255.0, 161 / 255.0, 88 / 255.0, 1);
const t_jrgba kBreak = rgba(221 / 255.0, 70 / 255.0, 82 / 255.0, 1);
const t_jrgba kDisabled = rgba(204 / 255.0, 219 / 255.0, 204 / 255.0, 1);

// Draws at once, so it belongs on the main thread. A row whose viewer was cleared by viewer_free,
// or whose viewer has no data view, is skipped.
void redraw_row(t_tapdisplay *r) {
    if (r && r->viewer && r->viewer->dv) jdataview_redrawrow(r->viewer->dv, r);
}

// Adapts the flush to the signature defer_low calls. It needs no object, because the rows to draw
// are in g_dirty.
void flush_deferred(object *, symbol *, long, atom *) { tapwindow_flush_redraws(); }

// On the main thread the row is drawn directly. Elsewhere its pointer is filed in g_dirty, without
// being looked into, and a flush is deferred. The set drops repeats: ten messages to one
// watchpoint before the flush cost one redraw.
void ask_redraw(t_tapdisplay *r) {
    if (systhread_ismainthread()) {
        redraw_row(r);
        return;
    }
    bool schedule = false;
    {
        std::lock_guard<std::mutex> g(g_dirty_lock);
        g_dirty.insert(r);
        schedule = !g_flush_pending;
        g_flush_pending = true;
    }
    // Deferred after the lock is released, so no outside call is made while g_dirty_lock is held.
    if (schedule) defer_low(nullptr, as_method(flush_deferred), nullptr, 0, nullptr);
}

// --- Rows ----------------------------------------------------------------------------------------

void display_free(t_tapdisplay *r) {
    live_rows().erase(r);
    std::lock_guard<std::mutex> g(g_dirty_lock);
    g_dirty.erase(r);
}

// A row follows its own watchpoint: a changed last message or changed flags redraw it, and the
// watchpoint's end ends the row. Messages from any other sender are ignored, as are those that
// arrive after the wiretap field was cleared.
t_qor_err display_notify(t_tapdisplay *r, symbol *, symbol *msg, void *sender, void *data) {
    if (!r->wiretap || sender != r->wiretap) return 0;
    if (msg == T("attr_modified")) {
        auto *name = data ? static_cast<symbol *>(object_method(data, T("getname"))) : nullptr;
        if (name == T("lastmessage") || name == T("flags")) ask_redraw(r);
    } else if (msg == T("free")) {
        t_tapviewer *v = r->viewer;
        // The data view and the viewer's list must forget the row before it is freed, as both hold
        // its bare pointer. After object_free the row may not be touched.
        if (v && v->dv) jdataview_deleterow(v->dv, r);
        if (v && v->rows) std::erase(*v->rows, r);
        r->wiretap = nullptr;
        object_free(r);
    }
    return 0;
}

// --- Cells ---------------------------------------------------------------------------------------

std::string atoms_text(long ac, atom *av, long flags) {
    if (ac <= 0 || !av) return {};
    long size = 0;
    char *text = nullptr;
    if (atom_gettext(ac, av, &size, &text, flags) != 0 || !text) return {};
    std::string out(text);
    sysmem_freeptr(text);
    return out;
}

// Cuts the text to fit and always terminates it when there is room for a byte: with size 8, a text
// of 10 bytes gives 7 bytes and the zero.
void copy_out(const std::string &s, char *text, long size) {
    if (!text || size <= 0) return;
    const size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
    std::memcpy(text, s.data(), n);
    text[n] = 0;
}

// The data view hands rows back as untyped pointers. The pointer is looked up before it is
// followed, so one that no longer names a row gives null. Every cell method that reads the row
// starts here.
t_tapdisplay *as_row(void *row) { return live_rows().count(static_cast<t_tapdisplay *>(row)) ? static_cast<t_tapdisplay *>(row) : nullptr; }

// Fills the text columns from a snapshot of the watchpoint. A column not named here leaves the
// buffer as it was, as does a history of fewer than two entries.
void viewer_getcelltext(t_tapviewer *, symbol *col, void *row, char *text, long size) {
    t_tapdisplay *r = as_row(row);
    if (!r || !r->wiretap || !text || size <= 0) return;
    t_wiretap *w = r->wiretap;
    if (col == T("classname")) {
        copy_out(w->classname ? w->classname->name : "", text, size);
    } else if (col == T("patchername")) {
        copy_out(r->patchertitle ? r->patchertitle->name : "", text, size);
    } else if (col == T("count")) {
        char buf[32];
        // The false and true passed to wiretap_read go with what is used: only the history column
        // asks with true and then reads the history.
        std::snprintf(buf, sizeof buf, "%ld", qor::app::wiretap_read(w, false).count);
        copy_out(buf, text, size);
    } else if (col == T("value")) {
        qor::app::wiretap_snapshot s = qor::app::wiretap_read(w, false);
        copy_out(atoms_text(static_cast<long>(s.last.size()), s.last.data(), 0), text, size);
    } else if (col == T("history")) {
        qor::app::wiretap_snapshot s = qor::app::wiretap_read(w, true);
        const long n = static_cast<long>(s.history.size());
        if (n < 2) return;
        std::vector<atom> recent;
        // Starts at the last entry but one and steps back over at most three: five entries give
        // indices 3, 2 and 1, and two entries give index 0 alone. The last entry is left out.
        for (long i = n - 2; i >= 0 && i >= n - 4; --i) recent.push_back(s.history[static_cast<size_t>(i)]);
        // However large the buffer is, at most 255 bytes and the terminator are written.
        copy_out(atoms_text(static_cast<long>(recent.size()), recent.data(), 1), text, std::min(size, 256L));
    }
}

// argc carries the room in argv on entry and the number of atoms on return. Only the action column
// has a value, the index of its ticked menu item; other columns return a count of 0.
void viewer_getcellvalue(t_tapviewer *, symbol *col, void *row, long *argc, atom *argv) {
    t_tapdisplay *r = as_row(row);
    if (!r || !r->wiretap || !argc || !argv || *argc < 1) return;
    if (col != T("action")) {
        *argc = 0;
        return;
    }
    atom_setlong(argv, tapwindow_action_index(r->wiretap->flags));
    *argc = 1;
}

// Builds the menus of the action and number columns. On entry count holds the room in items, and
// on return the number of items filled in. The order matters: a chosen item comes back as its
// position, which action_setvalue and number_setvalue read.
void viewer_getcellmenu(t_tapviewer *, symbol *col, void *row, long *count, atom *items, char **enabled,
                        long *ticked) {
    t_tapdisplay *r = as_row(row);
    if (!r || !r->wiretap || !count || !items) return;
    std::vector<std::string> texts;
    std::vector<char> on;
    if (col == T("action")) {
        // These positions are the indices of tapwindow_action_index and tapwindow_action_flags;
        // reorder all three together.
        for (const char *s : {"none", "watch", "break", "break/watch", "print"}) {
            texts.emplace_back(str_tr(s));
            on.push_back(1);
        }
        if (ticked) *ticked = tapwindow_action_index(r->wiretap->flags);
    } else if (col == T("number")) {
        const qor::app::wiretap_snapshot s = qor::app::wiretap_read(r->wiretap, false);
        const bool history = qor::app::wiretap_history_count(r->wiretap) > 0;
        // The separator takes position 3, so the history items are 4, 5 and 6 in number_setvalue.
        // The texts and the flags below must keep the same length and order.
        texts = {str_tr("Remove Watchpoint"), str_tr("Show in Patcher"), str_tr("Reset Count"), "-",
                 str_tr(s.historyon ? "Disable History" : "Enable History"), str_tr("Clear History"),
                 str_tr("Open History in Text Window")};
        // Removal is greyed while msg_debug_intraceloop reports a trace loop. The last two items
        // need at least one recorded entry; history can be switched on or off without any.
        on = {static_cast<char>(msg_debug_intraceloop() ? 0 : 1), 1, 1, 0, 1, history, history};
    } else {
        *count = 0;
        return;
    }
    const long n = std::min(*count, static_cast<long>(texts.size()));
    for (long i = 0; i < n; ++i) atom_setsym(items + i, gensym(texts[static_cast<size_t>(i)].c_str()));
    *count = n;
    // The array of flags is allocated here and left to the caller, with one byte per item and at
    // least one byte even for an empty menu.
    if (enabled) {
        *enabled = reinterpret_cast<char *>(sysmem_newptr(n > 0 ? n : 1));
        if (*enabled) std::memcpy(*enabled, on.data(), static_cast<size_t>(n));
    }
}

// A row is its own object, so the pointer goes back unchecked and unchanged.
void *viewer_getrowobject(t_tapviewer *, void *row) { return row; }
// Answers the selection messages, which need no action here.
void viewer_nothing(t_tapviewer *, void *) {}

void number_rowcomponent(t_tapviewer *, symbol *, void *, long *kind, long *options, symbol **) {
    if (kind) *kind = 5;
    if (options) *options = 13;
}

void action_rowcomponent(t_tapviewer *, symbol *, void *, long *kind, long *options, symbol **) {
    if (kind) *kind = 5;
    if (options) *options = 9;
}

// Turns the chosen index into flags and sets them through the cord with a label for the change.
// Choosing the current action makes no call: index 4 on a watchpoint with flags 5 maps to 5 again.
void action_setvalue(t_tapviewer *, symbol *, void *row, long argc, atom *argv) {
    t_tapdisplay *r = as_row(row);
    if (!r || !r->wiretap || argc < 1 || !argv) return;
    const long flags = tapwindow_action_flags(static_cast<long>(atom_getlong(argv)));
    if (flags != r->wiretap->flags)
        qor::app::wiretap_set_through_cord(r->wiretap, r->wiretap->id, flags, "Modify Watchpoint");
    // Setting the flags may have ended the watchpoint and with it the row, so the row is looked up
    // again before it is drawn.
    if (live_rows().count(r)) redraw_row(r);
}

// Runs some time after the menu choice, when the row may already be gone, so the pointer is looked
// up before it is read. Id 0 with flags 0 is what asks for removal.
void remove_deferred(t_tapdisplay *r, symbol *, long, atom *) {
    if (!live_rows().count(r) || !r->wiretap) return;
    qor::app::wiretap_set_through_cord(r->wiretap, 0, 0, "Remove Watchpoint");
}

std::string history_title(t_wiretap *w) {
    std::string title = str_tr("Wiretap History");
    title += " (";
    title += w->classname ? w->classname->name : "";
    title += ")";
    return title;
}

// An empty history opens no editor. The text object must outlive the settext call, which receives
// a bare character pointer.
void history_open(t_wiretap *w) {
    const std::string text = qor::app::wiretap_history_text(w);
    if (text.empty()) return;
    auto *editor = static_cast<object *>(object_new_typed(T("nobox"), T("jed"), 0, nullptr));
    if (!editor) return;
    object_method(editor, T("settext"), text.c_str(), T("utf-8"));
    object_attr_setsym(editor, T("title"), gensym(history_title(w).c_str()));
}

// Carries out the number column's menu by item position. Position 3 is the separator and falls to
// the default, like any unknown value.
void number_setvalue(t_tapviewer *, symbol *, void *row, long argc, atom *argv) {
    t_tapdisplay *r = as_row(row);
    if (!r || !r->wiretap || argc < 1 || !argv) return;
    t_wiretap *w = r->wiretap;
    switch (atom_getlong(argv)) {
        // The removal ends in the freeing of this row, whose cell is being handled right now, so
        // it is put off until this call has returned.
        case 0: defer_sys_low(r, as_method(remove_deferred), nullptr, 0, nullptr); break;
        case 1:
            if (w->patcher) object_method(w->patcher, T("vis"));
            break;
        case 2:
            qor::app::wiretap_reset_count(w);
            // Only the count cell is drawn again, as the other columns do not show the count.
            if (r->viewer && r->viewer->dv) jdataview_redrawcell(r->viewer->dv, T("count"), r);
            break;
        case 4: qor::app::wiretap_toggle_history(w); break;
        case 5: qor::app::wiretap_clear_history(w); break;
        case 6: history_open(w); break;
        default: break;
    }
}

// Paints the disc with the watchpoint's id. Both coordinates are derived from the width, which the
// column table fixes at 22, so the disc of 16 starts at 3 and ends at 19 both ways.
void number_paint(t_tapviewer *, object *pv, symbol *, void *row, long, long, long width, long) {
    t_tapdisplay *r = as_row(row);
    t_jgraphics *g = pv ? patcherview_get_jgraphics(pv) : nullptr;
    if (!r || !r->wiretap || !g) return;
    const long flags = r->wiretap->flags;
    const double w = static_cast<double>(width);
    t_jrgba colour = tapwindow_number_colour(flags);
    jgraphics_set_source_jrgba(g, &colour);
    jgraphics_ellipse(g, w / 2 - 8, w / 2 - 8, 16, 16);
    jgraphics_fill(g);
    // For flags of 3 the outer disc has the monitor colour, and a smaller one in the break colour
    // is laid over it: at width 22 it spans 6 to 15. It is fully opaque while the trace flag is on
    // and paler otherwise.
    if (flags == 3) {
        t_jrgba inner = kBreak;
        inner.alpha = msg_debug_gettraceflag() ? 1.0 : 0.68;
        jgraphics_set_source_jrgba(g, &inner);
        jgraphics_ellipse(g, w / 2 - 0.5 - 4.5, w / 2 - 0.5 - 4.5, 9, 9);
        jgraphics_fill(g);
    }
    char number[32];
    std::snprintf(number, sizeof number, "%ld", r->wiretap->id);
    t_jfont *font = jfont_create(interface_preferences_getsystemfontname()->name, 0, 1, 11.5);
    t_jtextlayout *layout = jtextlayout_withbgcolor(g, &colour);
    if (font && layout) {
        jtextlayout_set(layout, number, font, w / 2 - 4, w / 2 - 7, 20, 20, 9, 1);
        // White digits on the coloured discs, black on the pale disc of a watchpoint without
        // flags.
        const t_jrgba text = flags ? rgba(1, 1, 1, 1) : rgba(0, 0, 0, 1);
        jtextlayout_settextcolor(layout, &text);
        jtextlayout_draw(layout, g);
    }
    // Each is released on its own, since one may have been made while the other failed.
    if (layout) jtextlayout_destroy(layout);
    if (font) jfont_destroy(font);
}

// The clue is looked up by the column's own name under the category "tapwindow", so renaming a
// column also changes the clue it asks for.
void viewer_columnclue(t_tapviewer *, symbol *col, symbol **category, symbol **name, long *flag) {
    if (category) *category = T("tapwindow");
    if (name) *name = col;
    if (flag) *flag = 1;
}


// --- The viewer ----------------------------------------------------------------------------------

struct column_spec {
    const char *name, *label;
    long width, min, max;
    bool hideable;
};

const column_spec kColumns[] = {{"number", "", 22, 22, 22, false},
                                {"action", "Action", 50, 40, 100, true},
                                {"classname", "Sender", 75, 50, 150, true},
                                {"patchername", "Patcher", 75, 50, 150, true},
                                {"value", "Value", 75, 50, 250, false},
                                {"count", "Count", 60, 30, 100, true},
                                {"history", "History", 100, 30, 350, true}};

// Makes the data view and its columns from kColumns. The number and action columns also get
// messages for their menus and values; the names given here must match the methods registered in
// tapwindow_initclass.
void make_dataview(t_tapviewer *x) {
    t_jdataview *dv = qor::editor::dataview::dataview_box_makedataview(x);
    if (!dv) return;
    jdataview_setdragenabled(dv, 0);
    jdataview_setcolumnheadercluemsg(dv, T("columnclue"));
    qor::editor::dataview::dataview_box_linkcolours(dv);
    for (const column_spec &c : kColumns) {
        t_jcolumn *col = jdataview_addcolumn(dv, T(c.name), nullptr);
        // A column that cannot be made is left out and the others are still added.
        if (!col) continue;
        jcolumn_setlabel(col, gensym(c.label[0] ? str_tr(c.label) : ""));
        jcolumn_setwidth(col, c.width);
        jcolumn_setminwidth(col, c.min);
        jcolumn_setmaxwidth(col, c.max);
        if (c.hideable) jcolumn_sethideable(col, 1);
        if (std::strcmp(c.name, "number") == 0) {
            jcolumn_setcustompaint(col, T("number_paint"));
            jcolumn_setrowcomponentmsg(col, T("number_rowcomponent"));
            jcolumn_setvaluemsg(col, T("number_setvalue"), nullptr, nullptr);
        } else if (std::strcmp(c.name, "action") == 0) {
            jcolumn_setrowcomponentmsg(col, T("action_rowcomponent"));
            jcolumn_setvaluemsg(col, T("action_setvalue"), nullptr, nullptr);
        }
    }
}

void *viewer_new(symbol *, long argc, atom *argv) {
    auto *x = qor::editor::dataview::dataview_box_alloc<t_tapviewer>(g_viewer_class, argc, argv);
    if (!x) return nullptr;
    // Defaults come before the dictionary, which then overrides them: make_viewer passes a row
    // height of 21, so its box ends with 21 and not 18.
    x->rowheight = 18;
    x->brgba = rgba(1, 1, 1, 1);
    x->frgba = rgba(0.95, 0.95, 0.95, 1);
    x->frgba2 = rgba(0.65, 0.67, 0.75, 1);
    attr_dictionary_process(x, object_dictionaryarg(argc, argv));
    make_dataview(x);
    // The list must exist before the loop below, because tapviewer_addwiretap appends to it.
    x->rows = new std::vector<t_tapdisplay *>;
    g_viewer = x;
    // Catches up with watchpoints made before the viewer existed; those made later arrive through
    // the hook.
    for (t_wiretap *w : qor::app::wiretap_list()) tapviewer_addwiretap(w, x);
    jbox_ready(&x->box);
    return x;
}

// Frees the rows along with the viewer. Each is detached first, so that it no longer hears its
// watchpoint, and its viewer is cleared so that nothing is drawn through a dying box. display_free
// does not touch the list, so the loop may free as it goes.
void viewer_free(t_tapviewer *x) {
    if (x->rows) {
        for (t_tapdisplay *r : *x->rows) {
            if (r->wiretap) object_detach_byptr(r, r->wiretap);
            r->wiretap = nullptr;
            r->viewer = nullptr;
            object_free(r);
        }
        delete x->rows;
        x->rows = nullptr;
    }
    qor::editor::dataview::dataview_box_free(x);
    // Cleared only when this is the current viewer, so an older viewer that goes late does not
    // hide a newer one.
    if (g_viewer == x) g_viewer = nullptr;
}

// --- The controller ------------------------------------------------------------------------------

void controller_free(t_tapcontroller *x) {
    // The viewer is a box of the patcher: let go of it before the patcher
    // frees it.
    if (x->viewer) object_detach_byptr(x, x->viewer);
    x->viewer = nullptr;
    if (x->patcher) {
        // Detached and cleared before the free, so the patcher's own "free" message does not come
        // back to controller_notify and free the controller a second time.
        object_detach_byptr(x, x->patcher);
        object *p = x->patcher;
        x->patcher = nullptr;
        object_free(p);
    }
    if (x->widths) object_free(x->widths);
    x->widths = nullptr;
    if (g_controller == x) g_controller = nullptr;
}

// Reads the column widths from the data view, keeps them for the next opening and writes them to
// the preference file. The old dictionary is freed first because the call puts a new one in its
// place.
void controller_patcherview_invis(t_tapcontroller *x, object *) {
    if (x->widths) object_free(x->widths);
    x->widths = nullptr;
    if (!x->viewer || !x->viewer->dv) return;
    jdataview_savecolumnwidths(x->viewer->dv, &x->widths);
    if (x->widths) preferences_writedictionary(x->widths, kWidthsFile);
}

// Handles a patcher that goes first. Its window's place is kept for the next opening, then the
// controller frees itself.
t_qor_err controller_notify(t_tapcontroller *x, symbol *, symbol *msg, void *sender, void *) {
    if (msg != T("free") || !sender || sender != x->patcher) return 0;
    // The rectangle has to be read while the patcher still has its view; an empty one is not kept.
    if (object *view = jpatcher_get_firstview(x->patcher)) {
        t_rect r{};
        if (patcherview_get_rect(view, &r) == 0 && r.width > 0 && r.height > 0) {
            const double rect[4] = {r.x, r.y, r.width, r.height};
            tapwindow_set_default_rect(rect);
        }
    }
    object_detach_byptr(x, x->patcher);
    // Both are cleared before object_free, or controller_free would free the patcher again and
    // detach from a viewer that goes with it.
    x->patcher = nullptr;
    x->viewer = nullptr;
    object_free(x);
    return 0;
}

// Claims each command it is asked about and lets object_commandenabled decide whether it is
// enabled.
void controller_updatecommand(t_tapcontroller *x, symbol *command, long *handled, long *enabled) {
    if (handled) *handled = 1;
    const long on = object_commandenabled(&x->ob, command);
    if (enabled) *enabled = on;
}

// Builds the window's patcher from a dictionary at the remembered rectangle. On failure x->patcher
// stays null, which the caller must test.
void make_window_patcher(t_tapcontroller *x) {
    t_dictionary *d = dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @noedit 1 @presentation 0 "
        "@toolbarid \"\"",
        g_rect[0], g_rect[1], g_rect[2], g_rect[3], str_tr("Watchpoints"), 1.0, 1.0, 1.0, 1.0);
    if (!d) return;
    atom a;
    atom_setobj(&a, d);
    x->patcher = static_cast<object *>(object_new_typed(T("nobox"), T("jpatcher"), 1, &a));
    // The dictionary is freed here whether or not the patcher was made.
    object_free(d);
    if (!x->patcher) return;
    object_attr_setlong(x->patcher, T("locked"), 1);
    object_attr_setlong(x->patcher, T("enablehscroll"), 0);
    object_attr_setlong(x->patcher, T("enablevscroll"), 0);
    // The attachment brings the patcher's "free" to controller_notify. If the plain attachment is
    // refused, the patcher is registered and attached in one call.
    if (object_attach_byptr(x, x->patcher) != 0) object_attach_byptr_register(x, x->patcher, T("nobox"));
}

// Puts one viewer box over the whole patcher. On failure the box is removed and x->viewer stays
// null; the window can still open, and the later steps test for that.
void make_viewer(t_tapcontroller *x) {
    // Width and height from here stand if the patcher's rectangle is not filled in; the box itself
    // always starts at 0, 0.
    t_rect r{0, 0, g_rect[2], g_rect[3]};
    jpatcher_get_rect(x->patcher, &r);
    symbol *font = interface_preferences_getsystemfontname();
    object *box = newobject_sprintf(x->patcher,
                                    "@qorclass tapviewer @patching_rect %.6f %.6f %.6f %.6f @fontname %s \t\t@fontsize "
                                    "14. @rowheight 21. @frgba .97 .97 .89 1.0 @brgba 1.0 1.0 1.0 1.0",
                                    0.0, 0.0, r.width, r.height, font ? font->name : "Arial");
    object *o = box ? jbox_get_object(box) : nullptr;
    // A box whose class is missing holds a stand-in object of another class.
    x->viewer = o && object_classname(o) == T("tapviewer") ? reinterpret_cast<t_tapviewer *>(o) : nullptr;
    if (!x->viewer) {
        if (box) object_free(box);
        object_error(nullptr, "could not make tapviewer");
        return;
    }
    object_attach_byptr(x, x->viewer);
}

// A plain C function whose address can be bound to a symbol in tapwindow_initclass.
extern "C" void tapcontroller_show_bound(void) { tapcontroller_show(); }

}  // namespace

// --- Outside ---------------------------------------------------------------------------------------

t_tapviewer *tapviewer_current() { return g_viewer; }
t_tapcontroller *tapcontroller_current() { return g_controller; }

// Makes the row and ties it to the watchpoint and the viewer. Without a viewer nothing happens,
// and viewer_new picks the watchpoint up later from wiretap_list.
void tapviewer_addwiretap(t_wiretap *w, t_tapviewer *viewer) {
    if (!viewer) viewer = g_viewer;
    if (!viewer || !w || !g_display_class) return;
    auto *r = static_cast<t_tapdisplay *>(object_alloc(g_display_class));
    if (!r) return;
    r->wiretap = w;
    r->viewer = viewer;
    r->name = symbol_unique();
    // Filed before the data view learns of the row, since a cell message for a row not in this set
    // gets no answer.
    live_rows().insert(r);
    object_attach_byptr_register(r, w, T("nobox"));
    // Read once: a patcher renamed later keeps its old title in this row.
    r->patchertitle = w->patcher ? jpatcher_get_title(w->patcher) : nullptr;
    if (!r->patchertitle) r->patchertitle = T("");
    viewer->rows->push_back(r);
    if (viewer->dv) jdataview_addrow(viewer->dv, r);
}

// The first call builds the controller, the patcher and the viewer; later calls show the same
// window again. Once the patcher has been freed the controller is gone too, and the next call
// builds anew.
void tapcontroller_show() {
    if (!g_controller_class) return;
    if (!g_controller) {
        auto *x = static_cast<t_tapcontroller *>(object_alloc(g_controller_class));
        if (!x) return;
        g_controller = x;
        make_window_patcher(x);
        if (!x->patcher) {
            // controller_free clears g_controller, so a failed opening can be tried again.
            object_free(x);
            return;
        }
        t_dictionary *widths = nullptr;
        if (preferences_readdictionary(kWidthsFile, &widths) == 0) x->widths = widths;
        make_viewer(x);
    }
    t_tapcontroller *x = g_controller;
    if (!x->patcher) return;
    // Widths are restored only when no view is open; otherwise a second call would undo widths the
    // user has just dragged.
    if (!jpatcher_get_firstview(x->patcher) && x->widths && x->viewer && x->viewer->dv)
        jdataview_restorecolumnwidths(x->viewer->dv, x->widths);
    object_method(x->patcher, T("vis"));
    // The view exists only after "vis", so its owner is set last.
    if (object *view = jpatcher_get_firstview(x->patcher)) object_attr_setobj(view, T("owner"), &x->ob);
}

// An open window's present place wins over the remembered one; without a view, or with an unusable
// rectangle, g_rect is given.
void tapwindow_default_rect(double rect[4]) {
    if (g_controller && g_controller->patcher)
        if (object *view = jpatcher_get_firstview(g_controller->patcher)) {
            t_rect r{};
            if (patcherview_get_rect(view, &r) == 0 && r.width > 0) {
                rect[0] = r.x;
                rect[1] = r.y;
                rect[2] = r.width;
                rect[3] = r.height;
                return;
            }
        }
    std::copy(g_rect, g_rect + 4, rect);
}

void tapwindow_set_default_rect(const double rect[4]) { std::copy(rect, rect + 4, g_rect); }

t_jrgba tapwindow_number_colour(long flags) {
    // Must come first, as the watch test below would also accept these flags. A watchpoint with
    // both watch and break takes the watch colour, and number_paint adds the break disc.
    if ((flags & qor::app::WIRETAP_WATCH) && (flags & qor::app::WIRETAP_PRINT)) return kPost;
    if (flags & qor::app::WIRETAP_WATCH) return kMonitor;
    if (flags & qor::app::WIRETAP_BREAK) return kBreak;
    return kDisabled;
}

// Flags without a menu item of their own, such as 4 or 7, show as index 0.
long tapwindow_action_index(long flags) {
    switch (flags) {
        case 1: return 1;
        case 2: return 2;
        case 3: return 3;
        case 5: return 4;
        default: return 0;
    }
}

// The inverse for the five menu items: index 4 gives flags 5, and 5 gives index 4. An index
// outside 0 to 4 gives 0, which means no action.
long tapwindow_action_flags(long index) {
    static const long kFlags[] = {0, 1, 2, 3, 5};
    return index >= 0 && index < 5 ? kFlags[index] : 0;
}

void tapwindow_flush_redraws() {
    std::set<t_tapdisplay *> dirty;
    {
        std::lock_guard<std::mutex> g(g_dirty_lock);
        // The set is taken and the mark cleared under one lock, so a request that comes after it
        // finds no flush pending and queues its own. Drawing happens outside the lock, which is
        // not recursive and which display_free also takes.
        dirty.swap(g_dirty);
        g_flush_pending = false;
    }
    for (t_tapdisplay *r : dirty)
        if (live_rows().count(r)) redraw_row(r);
}

namespace {

// Getter of the window location preference: four floats, read through tapwindow_default_rect, so
// an open window reports where it is now.
t_qor_err rect_get(object *, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc_array(4, ac, av, &alloc) != 0) return -1;
    double r[4];
    tapwindow_default_rect(r);
    for (int i = 0; i < 4; ++i) atom_setfloat(*av + i, r[i]);
    *ac = 4;
    return 0;
}

// Fewer than four atoms change nothing and are not reported as an error. An open window is not
// moved; the values count for the next one.
t_qor_err rect_set(object *, object *, long ac, atom *av) {
    if (ac < 4 || !av) return 0;
    const double r[4] = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    tapwindow_set_default_rect(r);
    return 0;
}

// Draws directly and not through ask_redraw, so the hook that calls it must run on the main
// thread.
void redraw_all() {
    if (!g_viewer || !g_viewer->dv) return;
    for (t_tapdisplay *r : *g_viewer->rows) redraw_row(r);
}

// Passes null so that the current viewer, if there is one, takes the watchpoint.
void added(t_wiretap *w) { tapviewer_addwiretap(w, nullptr); }

}  // namespace

void tapwindow_initclass() {
    // The viewer class marks the setup as done; a second call returns before any class is
    // registered twice.
    if (g_viewer_class) return;
    g_display_class =
        class_new("tapdisplay", nullptr, as_method(display_free), sizeof(t_tapdisplay), nullptr, 0);
    class_addmethod(g_display_class, as_method(display_notify), "notify", ARG_DIRECT, 0);
    class_register(T("nobox"), g_display_class);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // The data view box helpers reach into t_tapviewer through their own record type, so dv has to
    // sit at the same offset in both.
    static_assert(offsetof(t_tapviewer, dv) == offsetof(qor::editor::dataview::t_dataview_box, dv));
    using qor::editor::dataview::dataview_box_addcolour;
    qorclass *c = qor::editor::dataview::dataview_box_class(
        "tapviewer", as_method(viewer_new), as_method(viewer_free), sizeof(t_tapviewer),
        {{as_method(viewer_getcelltext), "getcelltext"},
         {as_method(viewer_getcellvalue), "getcellvalue"},
         {as_method(viewer_getcellmenu), "getcellmenu"},
         {as_method(viewer_getrowobject), "getrowobject"},
         {as_method(viewer_nothing), "selected"},
         {as_method(viewer_nothing), "unselected"},
         {as_method(number_paint), "number_paint"},
         {as_method(number_rowcomponent), "number_rowcomponent"},
         {as_method(number_setvalue), "number_setvalue"},
         {as_method(action_rowcomponent), "action_rowcomponent"},
         {as_method(action_setvalue), "action_setvalue"},
         {as_method(viewer_columnclue), "columnclue"}});
    qor::editor::dataview::dataview_box_addrowheight(c, offsetof(t_tapviewer, rowheight), "18");
    dataview_box_addcolour(c, "brgba", offsetof(t_tapviewer, brgba), nullptr, true);
    dataview_box_addcolour(c, "frgba", offsetof(t_tapviewer, frgba), nullptr, true);
    dataview_box_addcolour(c, "frgba2", offsetof(t_tapviewer, frgba2), nullptr, true);
#pragma GCC diagnostic pop
    class_register(T("box"), c);
    g_viewer_class = c;

    qorclass *k = class_new("tapcontroller", nullptr, as_method(controller_free), sizeof(t_tapcontroller), nullptr,
                            0);
    class_addmethod(k, as_method(controller_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(k, as_method(controller_patcherview_invis), "patcherview_invis", ARG_DIRECT, 0);
    class_addmethod(k, as_method(controller_updatecommand), "updatecommand", ARG_DIRECT, 0);
    class_register(T("nobox"), k);
    g_controller_class = k;

    interface_preferences_define("tapwindow_rect", "atom", "Wiretap Window Location", "rect", "Windows", 0,
                                 as_method(rect_get), as_method(rect_set), 1);
    // Makes the opening function reachable by name through the symbol's binding.
    T("tapcontroller_show")->binding = reinterpret_cast<void *>(&tapcontroller_show_bound);
    // Set last, so that no watchpoint arrives through the hooks before the classes exist.
    qor::app::wiretap_window_hooks_set({added, redraw_all});
}

}  // namespace qor::editor::console

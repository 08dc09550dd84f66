// The conflict window: its editor, the viewer box with the data view's cell
// answers, and the window's commands.
#include "editor/console/conflict_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/dataview/dataview.h"
#include "editor/dataview/dataview_box.h"
#include "files/kinds/collectives_internal.h"
#include "kernel/foundation/utilities.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor.h"

namespace qor::editor::console {

namespace {

using qor::files::collectives::entry_view;
using qor::kernel::as_method;

symbol *R(const char *s) { return gensym(s); }

// g_editor_class is set last in resolveconflicts_initclass and doubles as the sign that all three
// classes exist.
qorclass *g_editor_class = nullptr;
qorclass *g_viewer_class = nullptr;
qorclass *g_prefs_class = nullptr;

// One editor per patcher, kept in its extension (which does not free it:
// the editor goes when either of its patchers does).
symbol *editor_key() { return gensym("resolveconflicts_editor"); }

// The window's last x, y, width and height, in that order. store_rect leaves one in the patcher's
// extension when the window closes, and resolveconflicts_show reads it at the next opening.
struct t_rcpreferences {
    object ob;
    double rect[4];
};

// The action texts, translated once.
struct action_texts {
    // devicemenu and diskmenu are patterns that still hold a "%s" for the age word; the others are
    // finished texts.
    std::string choose, device, disk, none, devicemenu, diskmenu, newer, older;
};
const action_texts &texts() {
    // Built on the first call and kept, so the translations in force at that moment stay in use.
    static const action_texts t = [] {
        action_texts a;
        char buf[512];
        a.choose = str_tr("Choose...");
        std::snprintf(buf, sizeof buf, "\u2190 %s", str_tr("Use Device Version"));
        a.device = buf;
        std::snprintf(buf, sizeof buf, "%s \u2192", str_tr("Use Disk Version"));
        a.disk = buf;
        a.none = str_tr("No Action");
        std::snprintf(buf, sizeof buf, "\u2190 %s", str_tr("Use (%s) Device Version"));
        a.devicemenu = buf;
        std::snprintf(buf, sizeof buf, "%s \u2192", str_tr("Use (%s) Disk Version"));
        a.diskmenu = buf;
        a.newer = str_tr("Newer");
        a.older = str_tr("Older");
        return a;
    }();
    return t;
}

// The menu text with its one "%s" filled.
std::string filled(const std::string &pattern, const std::string &word) {
    // A plain replacement rather than a printf, so other percent signs in a translation are
    // harmless. A translation without the placeholder comes back unchanged.
    const size_t at = pattern.find("%s");
    if (at == std::string::npos) return pattern;
    return pattern.substr(0, at) + word + pattern.substr(at + 2);
}

// Cuts the text to fit and always terminates it: with size 8, "abcdefghij" leaves "abcdefg" and
// the zero.
void copy_out(const std::string &s, char *text, long size) {
    if (!text || size <= 0) return;
    const size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
    std::memcpy(text, s.data(), n);
    text[n] = 0;
}

// A row's identity in the data view is its conflict number, starting at 1, carried in a pointer.
// It is never an address to read from, and starting at 1 keeps a real row from looking like null.
long row_number(void *row) { return static_cast<long>(reinterpret_cast<intptr_t>(row)); }
void *row_of(long n) { return reinterpret_cast<void *>(static_cast<intptr_t>(n)); }

// Looks the conflict up anew for each question instead of keeping entry pointers in the rows. It
// answers null while the viewer is not tied to an editor, as during creation and teardown, so the
// cell methods must cope with that.
t_xpcentry *entry_of(t_rcviewer *x, void *row) {
    if (!x || !x->editor || !x->editor->collective) return nullptr;
    return qor::files::collectives::conflict_at(x->editor->collective, row_number(row));
}

// A name from the collective file may become part of a path only when it
// names a file of the folder itself.
bool plain_name(const symbol *name) {
    // "lead.txt" passes; "..", "../lead.txt", "a\\b" and "c:lead" do not. Both kinds of slash and
    // the colon are refused on every platform.
    if (!name || !*name->name) return false;
    const std::string s = name->name;
    return s != "." && s != ".." && s.find('/') == std::string::npos && s.find('\\') == std::string::npos &&
           s.find(':') == std::string::npos;
}

// --- Cells ---------------------------------------------------------------------------------------

void viewer_getcelltext(t_rcviewer *x, symbol *col, void *row, char *text, long size) {
    if (!text || size <= 0) return;
    // Emptied first, so a row without an entry or an unknown column shows as blank.
    text[0] = 0;
    t_xpcentry *e = entry_of(x, row);
    if (!e) return;
    const entry_view v = qor::files::collectives::view_of(e);
    if (col == R("name")) {
        copy_out(v.name ? v.name->name : "", text, size);
    } else if (col == R("device")) {
        // Both version columns use the entry's one type; only date and size differ between the
        // collective and the disk.
        copy_out(resolveconflicts_infostr(v.type, v.date, v.size), text, size);
    } else if (col == R("disk")) {
        copy_out(resolveconflicts_infostr(v.type, v.diskdate, v.disksize), text, size);
    } else if (col == R("action")) {
        const long action = xpcentry_mergeaction(e);
        copy_out(action == XPCENTRY_MERGE_USECOLLECTIVE ? texts().device
                 : action == XPCENTRY_MERGE_USEDISK     ? texts().disk
                                                        : texts().choose,
                 text, size);
    }
}

// True for an entry whose action is neither of the two versions. A row without an entry is not
// marked, since there is nothing to choose.
bool unchosen(t_rcviewer *x, void *row) {
    t_xpcentry *e = entry_of(x, row);
    if (!e) return false;
    const long action = xpcentry_mergeaction(e);
    return action != XPCENTRY_MERGE_USECOLLECTIVE && action != XPCENTRY_MERGE_USEDISK;
}

void viewer_getcelltextcolor(t_rcviewer *x, symbol *col, void *row, t_jrgba *color) {
    // The colour is written only for a row still waiting for a choice; otherwise the caller's
    // value stands. The style method below follows the same rule, so both marks appear and vanish
    // together.
    if (color && col == R("action") && unchosen(x, row)) *color = t_jrgba{1, 0, 0, 1};
}

void viewer_getcelltextstyle(t_rcviewer *x, symbol *col, void *row, long *style, long *) {
    if (style && col == R("action") && unchosen(x, row)) *style = 1;
}

// argc is the room in argv on the way in and the number of values on the way out. The value is the
// position in the cell's menu: 0 no action, 1 device, 2 disk.
void viewer_getcellvalue(t_rcviewer *x, symbol *col, void *row, long *argc, atom *argv) {
    if (!argc || !argv || *argc < 1) return;
    t_xpcentry *e = entry_of(x, row);
    if (!e || col != R("action")) {
        *argc = 0;
        return;
    }
    const long action = xpcentry_mergeaction(e);
    atom_setlong(argv, action == XPCENTRY_MERGE_USECOLLECTIVE ? 1 : action == XPCENTRY_MERGE_USEDISK ? 2 : 0);
    *argc = 1;
}

// The items must keep the order that viewer_getcellvalue reports and action_setvalue accepts,
// since only the position travels between them.
void viewer_getcellmenu(t_rcviewer *x, symbol *col, void *row, long *count, atom *items, char **enabled,
                        long *ticked) {
    if (!count || !items) return;
    t_xpcentry *e = entry_of(x, row);
    if (!e || col != R("action")) {
        *count = 0;
        return;
    }
    const entry_view v = qor::files::collectives::view_of(e);
    // Each side is named by comparing the two dates: a device date of 100 and a disk date of 200
    // offer "Older" for the device and "Newer" for the disk.
    const std::string device = filled(texts().devicemenu, v.diskdate >= v.date ? texts().older : texts().newer);
    const std::string disk = filled(texts().diskmenu, v.date >= v.diskdate ? texts().older : texts().newer);
    const std::string all[3] = {texts().none, device, disk};
    // The caller states its room in count, and fewer than three places get only the first items.
    // The texts become symbols because the local strings end with this call.
    const long n = std::min(*count, 3L);
    for (long i = 0; i < n; ++i) atom_setsym(items + i, gensym(all[i].c_str()));
    *count = n;
    // The flags are allocated here and handed to the caller, one byte per item and all switched
    // on.
    if (enabled) {
        *enabled = reinterpret_cast<char *>(sysmem_newptr(3));
        if (*enabled) std::memset(*enabled, 1, 3);
    }
    // Ticks the current choice by asking viewer_getcellvalue, so tick and value cannot disagree.
    if (ticked) {
        atom a;
        long one = 1;
        viewer_getcellvalue(x, col, row, &one, &a);
        *ticked = one == 1 ? static_cast<long>(atom_getlong(&a)) : 0;
    }
}

// Turns a menu position back into a merge action. Position 0 sets the unknown action, which
// returns the row to its unchosen look; 1 and 2 pick a version.
void action_setvalue(t_rcviewer *x, symbol *, void *row, long argc, atom *argv) {
    t_xpcentry *e = entry_of(x, row);
    if (!e || argc < 1 || !argv) return;
    static const long kActions[] = {XPCENTRY_MERGE_UNKNOWN, XPCENTRY_MERGE_USECOLLECTIVE, XPCENTRY_MERGE_USEDISK};
    const long index = static_cast<long>(atom_getlong(argv));
    // The value comes from outside and indexes kActions, so anything but 0 to 2 is ignored.
    if (index < 0 || index > 2) return;
    xpcentry_setmergeaction(e, kActions[index]);
    // The cell's text, colour and style all depend on the action, so the whole row is drawn again.
    if (x->dv) jdataview_redrawrow(x->dv, row);
}

void action_rowcomponent(t_rcviewer *, symbol *, void *, long *kind, long *options, symbol **) {
    if (kind) *kind = 5;
    if (options) *options = 5;
}

// Opens the named file of the folder: its window when one shows it, else
// loaded. Null when it cannot be.
object *open_file(symbol *name, t_path folder, t_fourcc type) {
    // The name is tested before it is joined to a folder, and a folder of zero counts as none.
    if (!plain_name(name) || !folder) return nullptr;
    char file[QOR_PATH_CHARS];
    std::snprintf(file, sizeof file, "%s", name->name);
    object *p = fileload_unique(file, folder, type, 1);
    if (p) object_method(p, R("vis"));
    return p;
}

void viewer_doubleclick(t_rcviewer *x, symbol *col, void *row, t_rect *, double, double) {
    t_xpcentry *e = entry_of(x, row);
    if (!e) return;
    const entry_view v = qor::files::collectives::view_of(e);
    // The two columns open the same name from different folders: vol for the device version,
    // diskpath for the one on disk. Only a disk file that did open is added to the recent files.
    if (col == R("device")) {
        open_file(v.name, v.vol, v.type);
    } else if (col == R("disk")) {
        if (open_file(v.name, v.diskpath, v.type)) qorpatcher_recent_add(v.name->name, v.diskpath, v.type, 0);
    }
}

void *viewer_getrowobject(t_rcviewer *, void *row) { return row; }


// --- The viewer ----------------------------------------------------------------------------------

struct column_spec {
    const char *name, *label;
    long width, min, max;
};

// The first name in each line is the symbol the cell methods compare against, so renaming a column
// means changing them too. The action column sits between the versions because its arrows point
// left to the device and right to the disk.
const column_spec kColumns[] = {{"name", "Name", 200, 35, 450},
                                {"device", "Device Version", 160, 35, 250},
                                {"action", "Action", 140, 35, 250},
                                {"disk", "Disk Version", 160, 35, 250}};

void make_dataview(t_rcviewer *x) {
    t_jdataview *dv = qor::editor::dataview::dataview_box_makedataview(x);
    if (!dv) return;
    jdataview_setautosizerightcolumn(dv, 1);
    jdataview_setdragenabled(dv, 0);
    jdataview_setcanselectmultiple(dv, 1);
    qor::editor::dataview::dataview_box_linkcolours(dv);
    for (const column_spec &c : kColumns) {
        t_jcolumn *col = jdataview_addcolumn(dv, R(c.name), nullptr);
        if (!col) continue;
        jcolumn_setlabel(col, R(c.label));
        jcolumn_setwidth(col, c.width);
        jcolumn_setminwidth(col, c.min);
        jcolumn_setmaxwidth(col, c.max);
        jcolumn_sethideable(col, 1);
        // Only this column can be edited. The message names set here must match the methods that
        // resolveconflicts_initclass adds to the viewer class.
        if (std::strcmp(c.name, "action") == 0) {
            jcolumn_setrowcomponentmsg(col, R("action_rowcomponent"));
            jcolumn_setvaluemsg(col, R("action_setvalue"), nullptr, nullptr);
            jcolumn_setcelltextcolormsg(col, R("getcelltextcolor"));
            jcolumn_setcelltextstylemsg(col, R("getcelltextstyle"));
        }
    }
}

void *viewer_new(symbol *, long argc, atom *argv) {
    auto *x = qor::editor::dataview::dataview_box_alloc<t_rcviewer>(g_viewer_class, argc, argv);
    if (!x) return nullptr;
    x->editor = nullptr;
    // These defaults come before the attributes are read, so the box text can override them:
    // make_window asks for a row height of 22, which replaces the 14.
    x->rowheight = 14;
    x->brgba = t_jrgba{1, 1, 1, 1};
    x->frgba = t_jrgba{0.96, 0.96, 0.96, 1};
    x->frgba2 = t_jrgba{0.65, 0.67, 0.75, 1};
    attr_dictionary_process(x, object_dictionaryarg(argc, argv));
    // The data view has to exist before the box is declared ready and can be drawn.
    make_dataview(x);
    jbox_ready(&x->box);
    return x;
}

void viewer_free(t_rcviewer *x) {
    // Cut first, so that a cell question arriving during the teardown finds no entry through
    // entry_of.
    x->editor = nullptr;
    qor::editor::dataview::dataview_box_free(x);
}

// --- The editor ----------------------------------------------------------------------------------

void editor_free(t_rceditor *x) {
    // Takes the editor out of the owner's extension, but only if the key still leads to this
    // editor. The owner is null when resolveconflicts_show gave up before attaching.
    if (x->owner) {
        object *kept = nullptr;
        if (object_obex_lookup(x->owner, editor_key(), &kept) == 0 && kept == &x->ob)
            object_obex_chuck(x->owner, editor_key());
        object_detach_byptr(x, x->owner);
        x->owner = nullptr;
    }
    // The viewer box belongs to the window's patcher and outlives this step, so its link back to
    // the editor is cut before the editor goes.
    if (x->viewer) {
        object_detach_byptr(x, x->viewer);
        x->viewer->editor = nullptr;
        x->viewer = nullptr;
    }
    if (x->patcher) {
        // Detached and forgotten before it is freed; otherwise its "free" notification would reach
        // editor_notify, which would free the editor a second time.
        object_detach_byptr(x, x->patcher);
        object *p = x->patcher;
        x->patcher = nullptr;
        object_free(p);
    }
}

// Remembers where the window was. The open view's rectangle is preferred, and the patcher's
// default one stands in when there is no view or it has no size.
void store_rect(t_rceditor *x) {
    if (!x->owner || !x->patcher || !g_prefs_class) return;
    t_rect r{};
    object *view = jpatcher_get_firstview(x->patcher);
    if (!view || patcherview_get_rect(view, &r) != 0 || r.width <= 0 || r.height <= 0) {
        if (jpatcher_get_defrect(x->patcher, &r) != 0 || r.width <= 0) return;
    }
    // Allocated before the old record is removed, so a failed allocation leaves the previous
    // position in place.
    auto *prefs = static_cast<t_rcpreferences *>(object_alloc(g_prefs_class));
    if (!prefs) return;
    prefs->rect[0] = r.x;
    prefs->rect[1] = r.y;
    prefs->rect[2] = r.width;
    prefs->rect[3] = r.height;
    object *old = nullptr;
    // Taking a record out of the extension does not free it, so that is done here before the new
    // one goes in.
    if (object_obex_lookup(x->owner, R("resolveconflicts_editor_prefs"), &old) == 0 && old) {
        object_obex_chuck(x->owner, R("resolveconflicts_editor_prefs"));
        object_free(old);
    }
    // Once stored, the record belongs to the owner's extension; if storing fails it is still ours
    // to free.
    if (object_obex_store(x->owner, R("resolveconflicts_editor_prefs"), &prefs->ob) != 0) object_free(prefs);
}

// The window closing and the owner going both end the editor; losing only the viewer box does not.
t_qor_err editor_notify(t_rceditor *x, symbol *, symbol *msg, void *sender, void *) {
    if (msg != R("free") || !sender) return 0;
    if (sender == x->patcher) {
        // Must run first, since store_rect needs both the patcher and the owner. Clearing the
        // patcher pointer afterwards keeps editor_free from freeing it again.
        store_rect(x);
        object_detach_byptr(x, x->patcher);
        x->patcher = nullptr;  // it is being freed
        if (x->viewer) object_detach_byptr(x, x->viewer);
        x->viewer = nullptr;
        object_free(x);
    } else if (sender == x->owner) {
        // The owner takes the conflict window with it: editor_free frees the window's patcher.
        object_free(x);
    } else if (x->viewer && sender == x->viewer) {
        // The editor stays, and resolveconflicts_refresh then only keeps the count up to date.
        object_detach_byptr(x, x->viewer);
        x->viewer = nullptr;
    }
    return 0;
}

// Claims every command it is asked about; whether one is enabled is left to the test registered
// with it.
void editor_updatecommand(t_rceditor *x, symbol *command, long *handled, long *enabled) {
    if (handled) *handled = 1;
    const long on = object_commandenabled(&x->ob, command);
    if (enabled) *enabled = on;
}

// Reveals only the first of the selected rows, and only when its name is a plain file name and its
// disk folder is known.
long editor_revealinfinder(t_rceditor *x, symbol *, long, atom *, atom *) {
    if (!x->viewer || !x->viewer->dv || !x->patcher) return 0;
    object *view = jpatcher_get_firstview(x->patcher);
    void **rows = view ? jdataview_getselectedrowsforview(x->viewer->dv, view) : nullptr;
    if (!rows) return 0;
    // The row is a number in pointer form, not something inside the array, so it stays usable
    // after the array is freed.
    void *first = rows[0];
    sysmem_freeptr(rows);
    t_xpcentry *e = entry_of(x->viewer, first);
    if (!e) return 0;
    const entry_view v = qor::files::collectives::view_of(e);
    if (!plain_name(v.name) || !v.diskpath) return 0;
    // Made for this one message and freed right after it. The folder number is widened to pointer
    // size because the message's arguments are untyped.
    auto *workspace = static_cast<object *>(object_new(R("nobox"), R("workspace")));
    if (!workspace) return 0;
    object_method(workspace, R("revealinfinder"), reinterpret_cast<void *>(static_cast<t_ptr_int>(v.diskpath)),
                  const_cast<char *>(v.name->name));
    object_free(workspace);
    return 0;
}

// Asks for the same viewer, view and selection that editor_revealinfinder needs, so the command is
// offered only when there is a row to work on.
long editor_reveal_enabled(t_rceditor *x, symbol *) {
    object *view = x->patcher ? jpatcher_get_firstview(x->patcher) : nullptr;
    return x->viewer && x->viewer->dv && view && jdataview_selectedrowcountforview(x->viewer->dv, view) > 0;
}

long editor_listconflicts(t_rceditor *x, symbol *, long, atom *, atom *) {
    if (!x->collective) return 0;
    const long n = xpcoll_numconflicts(x->collective);
    // Counts from 1 like the rows, so "conflict 3" in the posted list is row number 3 of the
    // window, whatever the sorting.
    for (long k = 1; k <= n; ++k) {
        t_xpcentry *e = qor::files::collectives::conflict_at(x->collective, k);
        if (!e) break;
        const entry_view v = qor::files::collectives::view_of(e);
        object_post(nullptr, "conflict %ld: %s: device (%s), disk (%s)", k, v.name ? v.name->name : "",
                    resolveconflicts_infostr(v.type, v.date, v.size).c_str(),
                    resolveconflicts_infostr(v.type, v.diskdate, v.disksize).c_str());
    }
    return 0;
}

long editor_refreshconflicts(t_rceditor *x, symbol *, long, atom *, atom *) {
    resolveconflicts_refresh(x);
    return 0;
}

// The enabling test for commands that have no condition of their own.
long editor_always(t_rceditor *, symbol *) { return 1; }

// Makes the window's patcher and the viewer box in it. On failure x->patcher stays null, which is
// how resolveconflicts_show finds out.
void make_window(t_rceditor *x, const double rect[4]) {
    char title[512];
    symbol *name = jpatcher_get_name(x->owner);
    std::snprintf(title, sizeof title, str_tr("%s Conflicts"), name ? name->name : "");
    t_dictionary *d = dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 "
        "@toolbarid resolveconflictswindow",
        rect[0], rect[1], rect[2], rect[3], title, 1.0, 1.0, 1.0, 1.0);
    if (!d) return;
    atom a;
    atom_setobj(&a, d);
    x->patcher = static_cast<object *>(object_new_typed(R("nobox"), R("jpatcher"), 1, &a));
    object_free(d);
    if (!x->patcher) return;
    object_attr_setlong(x->patcher, R("locked"), 1);
    object_attr_setlong(x->patcher, R("enablehscroll"), 0);
    object_attr_setlong(x->patcher, R("enablevscroll"), 0);
    // If the plain attach is refused, the patcher is registered and attached in one step. Without
    // the attachment editor_notify would not hear of the window closing, and neither the rectangle
    // nor the editor would be dealt with.
    if (object_attach_byptr(x, x->patcher) != 0) object_attach_byptr_register(x, x->patcher, R("nobox"));
    symbol *font = interface_preferences_getsystemfontname();
    // The box starts at the origin and takes the window's width and height, so it fills the
    // window.
    object *box = newobject_sprintf(x->patcher,
                                    "@qorclass rcviewer @patching_rect %.6f %.6f %.6f %.6f @fontname %s \t\t@fontsize "
                                    "14. @rowheight 22.",
                                    0.0, 0.0, rect[2], rect[3], font ? font->name : "Arial");
    object *o = box ? jbox_get_object(box) : nullptr;
    // The box made may hold an object of another class when rcviewer is not available, so the
    // class is checked before the cast.
    x->viewer = o && object_classname(o) == R("rcviewer") ? reinterpret_cast<t_rcviewer *>(o) : nullptr;
    if (!x->viewer) {
        if (box) object_free(box);
        object_error(nullptr, "could not make rcviewer");
        return;
    }
    // From here on entry_of can find conflicts, and the cells get their contents.
    x->viewer->editor = x;
    object_attach_byptr(x, x->viewer);
}

void show_bound(object *patcher) { resolveconflicts_show(patcher); }

}  // namespace

// --- Outside ---------------------------------------------------------------------------------------

std::string resolveconflicts_infostr(t_fourcc type, uint64_t date, uint64_t size) {
    t_datetime when{};
    systime_secondstodate(date, &when);
    char datetext[256] = {};
    sysdateformat_formatdatetime(&when, SYSDATEFORMAT_RELATIVE, 0, datetext, sizeof datetext);
    char sizetext[256] = {};
    // Entries of this type show the date alone.
    if (type != qor::kernel::fourcc("iLaX")) {
        // Division rounds down: 1023 gives " - 1023 bytes", 1536 gives " - 1 KB", 1048575 gives "
        // - 1023 KB" and 1048576 gives " - 1 MB".
        if (size < 1024)
            std::snprintf(sizetext, sizeof sizetext, str_tr(" - %ld bytes"), static_cast<long>(size));
        else if (size < 1048576)
            std::snprintf(sizetext, sizeof sizetext, str_tr(" - %ld KB"), static_cast<long>(size / 1024));
        else
            std::snprintf(sizetext, sizeof sizetext, str_tr(" - %ld MB"), static_cast<long>(size / 1048576));
    }
    char out[512];
    std::snprintf(out, sizeof out, "%s%s", datetext, sizetext);
    return out;
}

// Null means that no editor is open for this patcher. The class name is checked because the cast
// would accept any object stored under the key.
t_rceditor *resolveconflicts_editor(object *patcher) {
    object *kept = nullptr;
    if (!patcher || object_obex_lookup(patcher, editor_key(), &kept) != 0 || !kept ||
        object_classname(kept) != R("resolveconflicts"))
        return nullptr;
    return reinterpret_cast<t_rceditor *>(kept);
}

// Brings the data view's rows in line with the number of conflicts. Going from 2 to 5 adds rows 3,
// 4 and 5; going from 5 to 2 deletes 5, 4 and 3; an equal count only redraws. Row numbers
// therefore always run from 1 without gaps.
void resolveconflicts_refresh(t_rceditor *x) {
    if (!x) return;
    const long n = x->collective ? xpcoll_numconflicts(x->collective) : 0;
    t_jdataview *dv = x->viewer ? x->viewer->dv : nullptr;
    if (x->rows < n) {
        for (long r = x->rows + 1; r <= n; ++r) {
            if (dv) {
                jdataview_addrow(dv, row_of(r));
                jdataview_showrow(dv, row_of(r));
            }
        }
    } else if (x->rows > n) {
        for (long r = x->rows; r > n; --r)
            if (dv) jdataview_deleterow(dv, row_of(r));
    } else if (dv) {
        for (long r = 1; r <= n; ++r) jdataview_redrawrow(dv, row_of(r));
    }
    x->rows = n;
    // Comes after the rows have changed, so that added or redrawn rows take their place in the
    // current sorting.
    if (dv) jdataview_resort(dv);
}

// Opens the window for a patcher, or brings the existing one forward, so there is one window per
// patcher. Both ways end in a refresh.
void resolveconflicts_show(object *patcher) {
    resolveconflicts_initclass();
    if (!patcher) return;
    t_rceditor *x = resolveconflicts_editor(patcher);
    if (x) {
        if (x->patcher) object_method(x->patcher, R("vis"));
    } else {
        x = static_cast<t_rceditor *>(object_alloc(g_editor_class));
        if (!x) return;
        // The class has no constructor, so every field is set by hand before anything can read it.
        x->patcher = nullptr;
        x->viewer = nullptr;
        x->owner = patcher;
        // May be null for a patcher without a collective; the refresh then counts no conflicts and
        // the list stays empty.
        x->collective = reinterpret_cast<t_xpcoll *>(object_attr_getobj(patcher, R("collective")));
        x->rows = 0;
        // x, y, width and height for a first opening. The width of 660 is the sum of the column
        // widths: 200 + 160 + 140 + 160.
        double rect[4] = {200, 100, 660, 380};
        object *saved = nullptr;
        if (object_obex_lookup(patcher, R("resolveconflicts_editor_prefs"), &saved) == 0 && saved &&
            object_classname(saved) == R("rcpreferences"))
            std::copy(reinterpret_cast<t_rcpreferences *>(saved)->rect, reinterpret_cast<t_rcpreferences *>(saved)->rect + 4,
                      rect);
        make_window(x, rect);
        if (!x->patcher) {
            // The owner is neither attached nor holding the key yet, so it is cleared to make
            // editor_free leave it alone.
            x->owner = nullptr;
            object_free(x);
            return;
        }
        // Done only once the window exists, so a failed opening leaves no trace in the owner and
        // the next call starts afresh.
        object_attach_byptr(x, patcher);
        object_obex_storeflags(patcher, editor_key(), &x->ob, OWNFLAG_KEEP);
        object_method(x->patcher, R("vis"));
        // Asked for after the window is shown, when the patcher can have a view.
        if (object *view = jpatcher_get_firstview(x->patcher)) object_attr_setobj(view, R("owner"), &x->ob);
    }
    resolveconflicts_refresh(x);
}

void resolveconflicts_initclass() {
    if (g_editor_class) return;
    g_prefs_class = class_new("rcpreferences", nullptr, nullptr, sizeof(t_rcpreferences), nullptr, 0);
    class_register(R("nobox"), g_prefs_class);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // The shared data view code treats the viewer as a t_dataview_box, so dv must lie at the same
    // offset in both; a field moved ahead of it stops the build here.
    static_assert(offsetof(t_rcviewer, dv) == offsetof(qor::editor::dataview::t_dataview_box, dv));
    using qor::editor::dataview::dataview_box_addcolour;
    // These names are what the data view sends; the action_ ones and the two text look ones are
    // also named by make_dataview, so they change together.
    qorclass *c = qor::editor::dataview::dataview_box_class(
        "rcviewer", as_method(viewer_new), as_method(viewer_free), sizeof(t_rcviewer),
        {{as_method(viewer_getcelltext), "getcelltext"},
         {as_method(viewer_getcellmenu), "getcellmenu"},
         {as_method(viewer_getcellvalue), "getcellvalue"},
         {as_method(viewer_getcelltextcolor), "getcelltextcolor"},
         {as_method(viewer_getcelltextstyle), "getcelltextstyle"},
         {as_method(viewer_getrowobject), "getrowobject"},
         {as_method(action_setvalue), "action_setvalue"},
         {as_method(action_rowcomponent), "action_rowcomponent"},
         {as_method(viewer_doubleclick), "doubleclick"}});
    // The default texts here and for the colours below repeat the numbers set in viewer_new;
    // change them together.
    qor::editor::dataview::dataview_box_addrowheight(c, offsetof(t_rcviewer, rowheight), "14");
    dataview_box_addcolour(c, "brgba", offsetof(t_rcviewer, brgba), "1. 1. 1. 1.", true);
    dataview_box_addcolour(c, "frgba", offsetof(t_rcviewer, frgba), "0.96 0.96 0.96 1.", true);
    dataview_box_addcolour(c, "frgba2", offsetof(t_rcviewer, frgba2), "0.65 0.67 0.75 1.", true);
#pragma GCC diagnostic pop
    class_register(R("box"), c);
    g_viewer_class = c;

    // Made without a constructor, because resolveconflicts_show allocates the editor itself.
    qorclass *k = class_new("resolveconflicts", nullptr, as_method(editor_free), sizeof(t_rceditor), nullptr, 0);
    class_addmethod(k, as_method(editor_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(k, as_method(editor_updatecommand), "updatecommand", ARG_DIRECT, 0);
    class_addcommand(k, as_method(editor_revealinfinder), as_method(editor_reveal_enabled), nullptr,
                     "revealinfinder");
    class_addcommand(k, as_method(editor_listconflicts), as_method(editor_always), nullptr, "listconflicts");
    class_addcommand(k, as_method(editor_refreshconflicts), as_method(editor_always), nullptr, "refreshconflicts");
    class_register(R("nobox"), k);
    // Set once everything is registered, as the test at the top takes it to mean that the work is
    // done.
    g_editor_class = k;
    (void)texts();
    R("##resolveconflicts_show##")->binding = reinterpret_cast<void *>(&show_bound);
}

namespace {
// Binds the symbol while the program is starting, before resolveconflicts_initclass has run. A
// call through it still works, since resolveconflicts_show sets up the classes first.
const bool g_bound = [] {
    R("##resolveconflicts_show##")->binding = reinterpret_cast<void *>(&show_bound);
    return true;
}();
}  // namespace

}  // namespace qor::editor::console

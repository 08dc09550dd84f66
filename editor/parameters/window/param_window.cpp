// The Parameters window object "param_hub_window": the patcher that serves
// as the window, its rows in step with the hub, the search, the commands on
// the owner patcher, and the layout kept between runs.
#include "editor/parameters/window/param_window.h"
#include "editor/parameters/window/table_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/model/object_model.h"
#include "qor/qor_accessors.h"
#include "qor/qor_boxcreation.h"
#include "qor/qor_colors.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_jpatcher.h"
#include "qor/qor_jpatcher_tree.h"
#include "qor/qor_menus.h"
#include "qor/qor_parameters.h"

using namespace qor::parameters;
using qor::kernel::as_method;

extern "C" void param_hub_windata_initclass(void);

namespace {

// Symbols are interned: the same text gives the same pointer. That is why message, attribute and
// class names are compared with == in this code.
symbol *ws(const char *s) { return gensym(s); }

// Null until param_hub_window_initclass has run. It is both the guard against registering twice
// and the class that window_new allocates from.
qorclass *g_window_class = nullptr;

// The window rectangle of this run: the layout file's once it has been read,
// then the last closed window's.
double g_rect[4] = {50, 100, 1050, 300};
// Set at the first window whether or not the file gave a rectangle, so a missing or refused file
// leaves the initial values in place. param_hub_window_forget_layout clears it again.
bool g_rect_read = false;

// The hub's own getowner answer comes first. A hub without that method, or one that answers null,
// falls back to the stored owner field, so the result can still be null.
object *hub_owner(t_param_hub *hub) {
    if (!hub) return nullptr;
    if (zgetfn(&hub->ob, ws("getowner")))
        if (auto *owner = static_cast<object *>(object_method(&hub->ob, ws("getowner")))) return owner;
    return hub->owner;
}

// The owner holds its own hub: a top-level patcher or a device.
bool own_hub_holder(t_param_hub_window *x) {
    // False without an owner, and false when the holder found for the owner is another object. The
    // snapshot, restore and default commands then do nothing.
    return x->owner && jpatcher_get_hubholder_ext(x->owner, 0) == x->owner;
}

// Saving counts as allowed unless the owner has a cansave attribute that reads 0. A missing owner
// or a missing attribute gives true.
bool owner_cansave(t_param_hub_window *x) {
    return !x->owner || !object_attr_get(x->owner, ws("cansave")) || object_attr_getlong(x->owner, ws("cansave")) != 0;
}

// Returns a copy of the list without its null entries. The pointers are borrowed, so the vector
// must not outlive the parameters.
std::vector<t_param_object *> hub_parameters(t_param_hub *hub) {
    std::vector<t_param_object *> out;
    if (!hub) return out;
    // Gathers when there is no finished list yet. The result is tested again below, because
    // current may still be null afterwards.
    if (!hub->current || !hub->current->has_list) param_hub_gather(hub, 1);
    if (hub->current)
        for (t_param_object *p : hub->current->list)
            if (p) out.push_back(p);
    return out;
}

void set_disabled(t_param_hub_window *x) {
    if (x->table) object_attr_setlong(x->table, ws("disabled"), owner_cansave(x) ? 0 : 1);
}

// The rows are handed to the view, whose cells of the rows in sight are made
// enabled as their parameters allow (see the table's row components): they
// need no enabling of their own.
void add_rows(t_param_hub_window *x, const std::vector<t_param_object *> &rows) {
    t_param_hub_windata *t = x->table;
    if (!t || !t->dv) return;
    // Set before the rows go in, so that cells made for them already find the right disabled
    // state.
    set_disabled(x);
    // The parameter pointers themselves are the row handles. An empty vector is skipped, so a
    // search without matches leaves the table empty.
    if (!rows.empty())
        jdataview_addrows(t->dv, static_cast<t_atom_long>(rows.size()),
                          reinterpret_cast<void **>(const_cast<t_param_object **>(rows.data())));
}

// The window title: one attribute value, whatever the patcher's name holds.
std::string window_title(object *owner) {
    // A missing owner, name or name text gives an empty string after the "in". The format passes
    // through str_tr, so a translation must keep exactly one %s. Titles over 1023 bytes are cut.
    symbol *name = owner ? jpatcher_get_name(owner) : nullptr;
    char title[1024];
    std::snprintf(title, sizeof title, str_tr("Parameter Objects in %s"), name && name->name[0] ? name->name : "");
    return title;
}

// Hides the hideable columns, then shows the saved ones in file order. With columns tool, A, B, C
// and a saved list C, A, tool goes to position 0, C to 1 and A to 2, while B stays hidden. A
// layout without state leaves the table's own columns as they are.
void apply_state(t_param_hub_window *x, const window_layout &layout) {
    t_param_hub_windata *t = x->table;
    if (!t || !t->dv || !layout.has_state) return;
    // Raised for the whole rearrangement and lowered before the rows are enabled. The early return
    // stands above it, so the flag cannot be left raised.
    t->setting_up = 1;
    const t_atom_long n = jdataview_getnumcolumns(t->dv);
    // The pointers are collected before anything moves, as indexing by position while moving
    // columns could skip one or meet it twice.
    std::vector<t_jcolumn *> all;
    for (t_atom_long i = 0; i < n; ++i)
        if (t_jcolumn *c = jdataview_getnthcolumn(t->dv, i)) all.push_back(c);
    for (t_jcolumn *c : all)
        if (jcolumn_gethideable(c)) jcolumn_setvisible(c, 0);
    // The tool column cannot be hidden: it stays first.
    t_atom_long position = 0;
    for (t_jcolumn *c : all)
        if (!jcolumn_gethideable(c)) jdataview_movecolumn(t->dv, c, position++);
    for (const window_layout::column &saved : layout.columns) {
        t_jcolumn *c = jdataview_getnamedcolumn(t->dv, ws(saved.name.c_str()));
        // A saved list also names the tool column when that was visible. It already has its place,
        // so moving it again here would push it behind others.
        if (!c || !jcolumn_gethideable(c)) continue;
        // A width of 0 means that the file gave no usable one, and the column keeps its own.
        if (saved.width > 0) jcolumn_setwidth(c, saved.width);
        jcolumn_setvisible(c, 1);
        jdataview_movecolumn(t->dv, c, position++);
    }
    if (layout.sorted) jdataview_sortcolumn(t->dv, ws(layout.sortcolumn.c_str()), layout.sortdirection);
    t->setting_up = 0;
    param_hub_windata_enable_rows(t);
}

// Builds the window, its patcher and its table, but adds no rows and does not store itself in the
// hub: param_hub_show_window does both afterwards. Returns null when a part it cannot do without
// fails.
t_param_hub_window *window_new(t_param_hub *hub) {
    param_hub_windata_initclass();
    window_layout layout;
    const bool read = param_window_read_layout(layout);
    // The file is read for every new window, since apply_state needs its columns, but its
    // rectangle is taken just once. Later windows use g_rect, which remember_rect has updated
    // since.
    if (!g_rect_read) {
        g_rect_read = true;
        if (read && layout.has_rect) {
            std::copy(layout.rect, layout.rect + 4, g_rect);
            param_window_place_on_display(g_rect);
        }
    }
    auto *x = static_cast<t_param_hub_window *>(object_alloc(g_window_class));
    if (!x) return nullptr;
    // Cleared before anything can fail, because object_free leads to window_free, which tests
    // these fields to decide what to release.
    x->patcher = x->view = x->owner = x->line = nullptr;
    x->table = nullptr;
    x->hub = hub;
    x->owner = hub_owner(hub);
    x->patcher = table_window_patcher(g_rect, t_jrgba{1, 1, 1, 1}, "parameterwindow", window_title(x->owner));
    if (!x->patcher) {
        object_free(x);
        return nullptr;
    }
    jcolor_linkcolor(x->patcher, ws("inspector_background"), ws("locked_bgcolor"));
    object_attach_byptr_register(x, x->patcher, ws("nobox"));
    x->line = newobject_sprintf(x->patcher, "@qorclass tarv.line @patching_rect 0. 0. %.2f 1.", g_rect[2]);
    if (x->line) jcolor_linkcolor(jbox_get_object(x->line), ws("toolbar_disabled_active"), ws("linecolor"));
    symbol *font = interface_preferences_getsystemfontname();
    // The table starts at y 1 to leave room for the line above it: a window of 1050 by 300 gets a
    // table of 1050 by 299. The font name is quoted, as it may contain spaces.
    object *box = newobject_sprintf(x->patcher,
                                    "@qorclass param_hub_windata @patching_rect %.6f %.6f %.6f %.6f @fontname %s "
                                    "@fontsize 12. @rowheight 18.",
                                    0.0, 1.0, g_rect[2], g_rect[3] - 1,
                                    mayquote(font && font->name[0] ? font->name : "Arial"));
    object *o = box ? jbox_get_object(box) : nullptr;
    // The class name is checked before the cast. A box of another class would otherwise be read
    // and written as if it had the table's fields.
    x->table = o && object_classname(o) == ws("param_hub_windata") ? reinterpret_cast<t_param_hub_windata *>(o) : nullptr;
    if (!x->table) {
        object_error(nullptr, "could not make the Parameters window's table");
        object_free(x);
        return nullptr;
    }
    // The patcher is shown before its first view is asked for. A null view is tolerated: the
    // window then neither follows resizing nor remembers its rectangle.
    object_method(x->patcher, ws("vis"));
    x->view = jpatcher_get_firstview(x->patcher);
    if (x->view) object_attr_setobj(x->view, ws("owner"), &x->ob);
    apply_state(x, layout);
    if (x->owner) object_attach_byptr_register(x, x->owner, ws("nobox"));
    if (x->view) object_attach_byptr_register(x, x->view, ws("nobox"));
    // Attached after apply_state, so a visibilitychanged sent by the table during the column
    // set-up does not reach window_notify, which would write the layout file.
    object_attach_byptr(x, x->table);
    // The table listens to the hub directly. window_forget_table undoes this, and needs x->hub to
    // do so.
    if (hub) object_attach_byptr(x->table, hub);
    x->table->floatprecision = hub ? hub->floatprecision : 0;
    return x;
}

// Undoes both attachments made in window_new, then drops the pointer. A second call returns at
// once, so the closing paths can each call it. It must run while x->hub is still set.
void window_forget_table(t_param_hub_window *x) {
    if (!x->table) return;
    object_detach_byptr(x, x->table);
    if (x->hub) object_detach_byptr(x->table, x->hub);
    x->table = nullptr;
}

// Releases in dependency order: the table while the hub is known, then the owner and view, then
// the hub's pointer back to this window, and the patcher last.
void window_free(t_param_hub_window *x) {
    window_forget_table(x);
    if (x->owner) {
        object_detach_byptr(x, x->owner);
        x->owner = nullptr;
    }
    table_window_release_view(&x->ob, x->view);
    x->view = nullptr;
    // Cleared only when it points to this window. One that failed inside window_new was not stored
    // there, and must not erase another's entry.
    if (x->hub && x->hub->parameters_window == &x->ob) x->hub->parameters_window = nullptr;
    x->hub = nullptr;
    if (object *p = x->patcher) {
        // Detached before it is freed, as its "free" message would otherwise come back to
        // window_notify and free this window a second time. When the patcher was the one to go
        // first, x->patcher is already null and this block is skipped.
        object_detach_byptr(x, p);
        x->patcher = nullptr;
        x->line = nullptr;
        object_free(p);
    }
}

// Takes the size from the view and, when the patcher gives a rectangle, the position from that. A
// view of 1050 by 300 in a patcher placed at 50, 100 is kept as 50, 100, 1050, 300. An empty or
// unreadable view leaves the earlier rectangle in place.
void remember_rect(t_param_hub_window *x) {
    t_rect r{};
    if (x->view && patcherview_get_rect(x->view, &r) == 0 && r.width > 0 && r.height > 0) {
        t_rect w{};
        // The view's place on screen is its window's.
        if (x->patcher && jpatcher_get_defrect(x->patcher, &w) == 0 && w.width > 0) {
            r.x = w.x;
            r.y = w.y;
        }
        g_rect[0] = r.x;
        g_rect[1] = r.y;
        g_rect[2] = r.width;
        g_rect[3] = r.height;
    }
}

t_qor_err window_notify(t_param_hub_window *x, symbol *, symbol *msg, void *sender, void *data) {
    if (msg == ws("free")) {
        if (sender && sender == x->patcher) {
            // The order matters: the rectangle needs the view and patcher, and saving needs the
            // patcher and table, so both come before those pointers are dropped. After
            // object_free, x must not be touched.
            remember_rect(x);
            param_hub_window_savestate(x);
            window_forget_table(x);
            object_detach_byptr(x, x->patcher);
            x->patcher = nullptr;
            // The view is freed after this window: it must not tell it.
            table_window_release_view(&x->ob, x->view);
            x->view = nullptr;
            object_free(x);
        } else if (sender && sender == x->view) {
            object_detach_byptr(x, x->view);
            x->view = nullptr;
        } else if (sender && sender == x->owner) {
            object_detach_byptr(x, x->owner);
            x->owner = nullptr;
        } else if (sender && x->table && sender == x->table) {
            window_forget_table(x);
        }
        return 0;
    }
    if (msg == ws("attr_modified") && data) {
        // The data of an attr_modified message is the attribute object, which is asked for its
        // name.
        symbol *name = static_cast<symbol *>(object_method(data, ws("getname")));
        if (sender == x->view && name == ws("rect")) {
            t_rect r{};
            if (patcherview_get_rect(x->view, &r) == 0) {
                if (x->table) {
                    t_rect tr{0, 1, r.width, r.height - 1};
                    jbox_set_patching_rect(&x->table->box, &tr);
                }
                if (x->line) {
                    t_rect lr{0, 0, r.width, 1};
                    jbox_set_patching_rect(reinterpret_cast<t_jbox *>(x->line), &lr);
                }
            }
        } else if (sender == x->owner && name == ws("autosavesnapshot")) {
            // Passed on under another name, for whoever listens to this window rather than to the
            // owner.
            object_notify(x, ws("updateautosavesnapshotstate"), nullptr);
        } else if (sender == x->owner && name == ws("cansave")) {
            set_disabled(x);
        }
        return 0;
    }
    if (msg == ws("visibilitychanged") && x->table && sender == x->table) param_hub_window_savestate(x);
    return 0;
}

void *window_getviewer(t_param_hub_window *x) { return x->table; }
void *window_getpatcherview(t_param_hub_window *x) { return x->view; }

// Matches against the hub's current parameters. Null text is searched as an empty string, and a
// window without a hub ends up with an empty table.
void window_performsearch(t_param_hub_window *x, symbol *text) {
    if (!x->table || !x->table->dv) return;
    std::vector<t_param_object *> kept;
    if (x->hub) {
        // Made at the first search and kept on the hub, so later searches use the same object.
        if (!x->hub->names) x->hub->names = new search_names;
        x->hub->names->match(hub_parameters(x->hub), text ? text->name : "", kept);
    }
    // The rows are replaced in one update of the view, whose cells then
    // serve the rows in their places (emptied first, it dropped them all).
    t_jdataview *dv = x->table->dv;
    jdataview_holdrefresh(dv, 1);
    jdataview_clear(dv);
    add_rows(x, kept);
    jdataview_holdrefresh(dv, 0);
}

// Reports 0 when the owner does not hold its own hub, which a caller cannot tell apart from the
// option being off.
long window_getautosavesnapshotstate(t_param_hub_window *x) {
    return own_hub_holder(x) ? static_cast<long>(object_attr_getlong(x->owner, ws("autosavesnapshot"))) : 0;
}

void window_setautosavesnapshotstate(t_param_hub_window *x, long state) {
    if (own_hub_holder(x)) object_attr_setlong(x->owner, ws("autosavesnapshot"), state);
}

// --- Commands ---------------------------------------------------------------------------------

long cmd_snapshot(t_param_hub_window *x, symbol *, long, atom *, atom *) {
    // The same test as in en_holder, repeated so that the command has no effect when it is run
    // without asking for its enabled state.
    if (own_hub_holder(x)) object_method(x->owner, ws("snapshot"));
    return 0;
}
long cmd_restore(t_param_hub_window *x, symbol *, long, atom *, atom *) {
    if (own_hub_holder(x)) object_method(x->owner, ws("restore"));
    return 0;
}
long cmd_backtodefault(t_param_hub_window *x, symbol *, long, atom *, atom *) {
    if (own_hub_holder(x)) object_method(x->owner, ws("backtodefault"));
    return 0;
}
// Flips the table's flag, redraws the two columns named below, then passes the value to the hub,
// from which window_new sets up the next table. Without a table the hub is left unchanged too.
long cmd_floatprecision(t_param_hub_window *x, symbol *, long, atom *, atom *) {
    if (!x->table) return 0;
    x->table->floatprecision = x->table->floatprecision ? 0 : 1;
    if (x->table->dv) {
        jdataview_redrawcolumn(x->table->dv, ws("parameter_tarvval"));
        jdataview_redrawcolumn(x->table->dv, ws("parameter_qorval"));
    }
    if (x->hub) object_attr_setlong(x->hub, ws("floatprecision"), x->table->floatprecision);
    return 0;
}
// Stands in as the action of commands that are registered for their enabled state alone.
long cmd_nothing(t_param_hub_window *, symbol *, long, atom *, atom *) { return 0; }

long en_holder(t_param_hub_window *x, symbol *) { return own_hub_holder(x) ? 1 : 0; }
// The method is looked up first, so an owner without it counts as not restorable. Its pointer
// result is read as a yes or no: null means disabled.
long en_restore(t_param_hub_window *x, symbol *) {
    if (!own_hub_holder(x) || !zgetfn(x->owner, ws("restoreenabled"))) return 0;
    return object_method(x->owner, ws("restoreenabled")) != nullptr ? 1 : 0;
}
// Besides enabling the command, this sets its menu state from the table's flag, 0 when there is no
// table. It must run before the menu is drawn for the mark to be right.
long en_floatprecision(t_param_hub_window *x, symbol *s) {
    jmenu_command_setstate(s, x->table && x->table->floatprecision ? 1 : 0);
    return 1;
}
long en_always(t_param_hub_window *, symbol *) { return 1; }

// Marks every command as answered, including disabled ones. The return value alone carries the
// enabled state.
long window_updatecommand(t_param_hub_window *x, symbol *command, long *answered) {
    if (answered) *answered = 1;
    return object_commandenabled(&x->ob, command);
}

long hub_show_window(t_param_hub *hub) { return param_hub_show_window(hub); }

// The hub's way to open its window.
void hub_register_window(qorclass *hub) { class_addmethod(hub, as_method(hub_show_window), "show_window", ARG_DIRECT, 0); }

}  // namespace

namespace qor::parameters {

// Null rect values are not expected: four numbers are read. Without a view or columns, the state
// entry is still written, as an empty dictionary.
t_dictionary *param_window_layout_dictionary(const double rect[4], t_jdataview *dv) {
    t_dictionary *d = dictionary_new();
    if (!d) return nullptr;
    atom r[4];
    for (int i = 0; i < 4; ++i) atom_setfloat(r + i, rect[i]);
    dictionary_appendatoms(d, ws("rect"), 4, r);
    t_dictionary *state = dictionary_new();
    const t_atom_long n = dv ? jdataview_getnumcolumns(dv) : 0;
    if (n > 0) {
        std::vector<atom> columns;
        std::vector<t_jcolumn *> ordered;
        for (t_atom_long i = 0; i < n; ++i)
            if (t_jcolumn *c = jdataview_getnthcolumn(dv, i)) ordered.push_back(c);
        for (t_jcolumn *c : ordered) {
            // Hidden columns are left out, and their absence is what apply_state reads as hidden.
            // The order of the entries is the order of the columns on screen.
            if (!jcolumn_getvisible(c)) continue;
            t_dictionary *entry = dictionary_new();
            dictionary_appendsym(entry, ws("name"), jcolumn_getname(c));
            dictionary_appendlong(entry, ws("width"), jcolumn_getwidth(c));
            atom a;
            atom_setobj(&a, reinterpret_cast<object *>(entry));
            columns.push_back(a);
        }
        dictionary_appendatoms(state, ws("columns"), static_cast<long>(columns.size()), columns.data());
        const long sortid = jdataview_getsortcolumn(dv);
        // An id of 0 or below means no sorting, and both sort entries are then left out.
        t_jcolumn *sorted = sortid > 0 ? jdataview_id2column(dv, sortid) : nullptr;
        if (sorted) {
            dictionary_appendsym(state, ws("sortcolumn"), jcolumn_getname(sorted));
            // Narrowed to a signed char so that a descending direction held in one byte keeps its
            // sign: 255 is written as -1.
            dictionary_appendlong(state, ws("sortdirection"), static_cast<signed char>(jcolumn_getsortdirection(sorted)));
        }
    }
    dictionary_appenddictionary(d, ws("state"), reinterpret_cast<object *>(state));
    return d;
}

}  // namespace qor::parameters

extern "C" {

// Returns 0 when a window was opened or already exists, -1 without a hub or when building fails. A
// hub has at most one window at a time through parameters_window.
long param_hub_show_window(t_param_hub *hub) {
    param_hub_window_initclass();
    if (!hub) return -1;
    if (object *w = hub->parameters_window) {
        auto *x = reinterpret_cast<t_param_hub_window *>(w);
        if (x->patcher) object_method(x->patcher, ws("vis"));
        return 0;
    }
    t_param_hub_window *x = window_new(hub);
    if (!x) return -1;
    hub->parameters_window = &x->ob;
    object_attach_byptr_register(hub, x, ws("nobox"));
    add_rows(x, hub_parameters(hub));
    // apply_state chose the sort column while the table was still empty, so the rows added since
    // have to be sorted now.
    if (x->table && x->table->dv) jdataview_resort(x->table->dv);
    return 0;
}

// Writes the remembered g_rect, not the live rectangle. On closing, window_notify calls
// remember_rect first; a save after a column change keeps the rectangle remembered before. Without
// patcher, table or folder nothing is written.
void param_hub_window_savestate(t_param_hub_window *x) {
    if (!x || !x->patcher || !x->table) return;
    const t_path folder = param_window_settings_folder(true);
    if (!folder) return;
    t_dictionary *d = param_window_layout_dictionary(g_rect, x->table->dv);
    if (!d) return;
    dictionary_write(d, kLayoutFileName, folder);
    object_free(d);
}

void param_hub_window_remembered_rect(double rect[4]) { std::copy(g_rect, g_rect + 4, rect); }

void param_hub_window_forget_layout(void) {
    g_rect_read = false;
    // The same numbers as in the initialiser of g_rect: change both together.
    const double initial[4] = {50, 100, 1050, 300};
    std::copy(initial, initial + 4, g_rect);
}

void param_hub_window_initclass(void) {
    // Safe to call repeatedly, and param_hub_show_window does so each time.
    if (g_window_class) return;
    param_hub_windata_initclass();
    // A class already registered under this name is taken over as it is, and the set-up below is
    // skipped.
    if ((g_window_class = class_getifloaded(ws("nobox"), ws("param_hub_window"), nullptr))) return;
    qorclass *c = class_new("param_hub_window", nullptr, as_method(window_free), sizeof(t_param_hub_window), nullptr, 0);
    struct entry {
        method fn;
        const char *name;
    };
    const entry direct[] = {{as_method(window_notify), "notify"},
                            {as_method(window_getviewer), "getviewer"},
                            {as_method(window_getpatcherview), "getpatcherview"},
                            {as_method(window_updatecommand), "updatecommand"},
                            {as_method(window_getautosavesnapshotstate), "getautosavesnapshotstate"}};
    for (const entry &e : direct) class_addmethod(c, e.fn, e.name, ARG_DIRECT, 0);
    class_addmethod(c, as_method(window_performsearch), "performsearch", ARG_SYM, 0);
    class_addmethod(c, as_method(window_setautosavesnapshotstate), "setautosavesnapshotstate", ARG_LONG, 0);
    // Each command is registered with its action first and its enabling test second.
    class_addcommand(c, as_method(cmd_snapshot), as_method(en_holder), nullptr, "snapshotpatcher");
    class_addcommand(c, as_method(cmd_restore), as_method(en_restore), nullptr, "restorepatchersnapshot");
    class_addcommand(c, as_method(cmd_backtodefault), as_method(en_holder), nullptr, "backtodefault");
    class_addcommand(c, as_method(cmd_floatprecision), as_method(en_floatprecision), nullptr, "floatprecision");
    class_addcommand(c, as_method(cmd_nothing), as_method(en_always), nullptr, "sidebarsearchbarenabler");
    class_addcommand(c, as_method(cmd_nothing), as_method(en_always), nullptr, "autosavesnapshotenabler");
    class_register(ws("nobox"), c);
    g_window_class = c;
    // A hub class made before this one gets its way to open the window here;
    // one made later, through its registration hook (below).
    if (qorclass *hub = class_findbyname(ws("nobox"), ws("param_hub"), nullptr)) hub_register_window(hub);
}

}  // extern "C"

namespace {
// The start-up reaches the class set-up by this name.
const bool g_window_step_filed = [] {
    // Runs during static initialisation, so it just files the function's address and a hook and
    // makes no class. The address is stored untyped: the function must keep its signature without
    // arguments or result.
    gensym("##param_hub_window_initclass##")->binding = reinterpret_cast<void *>(&param_hub_window_initclass);
    register_class_registration_hook("param_hub", hub_register_window);
    return true;
}();
}  // namespace

// The snapshot window "snapshotwindow": a small patcher of its own holding
// one snapshot list view, shown in a side panel of a patcher window (or in
// a window of its own). It follows the window's current tab: one selected
// box that can take snapshots, else (unless switched off) the tab's
// top-level patcher. Its commands act on the shown client; undo and redo
// serve only snapshot edits.
#include <cstdint>
#include <string>

#include "editor/frame/snapshots/snapshot_views.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::editor::frame {

namespace {

// Keeps one client on show in a small patcher that holds a snapshot list, and runs the snapshot
// commands on it. window_notify drives it: a new active window goes to follow, which picks the tab
// to watch, and a changed selection, client or list goes to pick, which chooses the client. Both
// end in set_snapshotobject, the place where the list, the title and the autosave state learn of
// the client. The commands read the selected row from the list view and send the client messages,
// so they need both. The window attaches to the objects it watches, and clears its pointers as
// they are freed.
qorclass *g_window_class = nullptr;

// Valid because ob is the first member of t_snapshotwindow; it must stay there, as the commands
// get only the object.
t_snapshotwindow *of(object *o) { return reinterpret_cast<t_snapshotwindow *>(o); }

object *receiver() { return static_cast<object *>(snapsym("qor")->binding); }

// Both are needed: the list view supplies the row and the client receives the message.
bool ready(t_snapshotwindow *x) { return x->snapshotobject && x->listview; }

// No list view gives -1, which en_selected treats like a list without a selection.
long selected(t_snapshotwindow *x) {
    return x->listview ? static_cast<long>(object_attr_getlong(x->listview, snapsym("selectedsnapshot"))) : -1;
}

// This is the controller of the followed tab's patcher, not of the window's own one, so undo and
// redo act on the document. Null until a view is followed.
object *controller_of(t_snapshotwindow *x) {
    object *patcher = x->followedview ? patcherview_get_patcher(x->followedview) : nullptr;
    return patcher ? jpatcher_get_controller(patcher) : nullptr;
}

// Having the method is not enough: the object must also answer it with something other than null.
bool can_snapshot(object *o) { return o && zgetfn(o, snapsym("cansnapshot")) && object_method(o, snapsym("cansnapshot")); }

// Returns 1 whatever the state is: the command stays enabled and only its check mark changes.
long checked(symbol *command, bool on) {
    jmenu_command_setstate(command, on ? 1 : 0);
    return 1;
}

void fit_list(t_snapshotwindow *x) {
    if (!x->listview || !x->view) return;
    long ac = 0;
    atom *av = nullptr;
    t_rect r{0, 0, 0, 0};
    // The rectangle is x, y, width, height, and only the size is taken, so the list fills the view
    // from its origin: a view at 600 100 250 600 gives the list 0 0 250 600. The atoms are
    // allocated by the call and released below.
    if (object_attr_getvalueof(x->view, snapsym("rect"), &ac, &av) == 0 && ac >= 4) {
        r.width = atom_getfloat(av + 2);
        r.height = atom_getfloat(av + 3);
    }
    if (av) sysmem_freeptr(av);
    // A size that could not be read, or is empty, leaves the list as it was.
    if (r.width <= 0 || r.height <= 0) return;
    jbox_set_rect_for_view(reinterpret_cast<t_jbox *>(x->listview), x->view, &r);
}

void set_title(t_snapshotwindow *x) {
    if (!x->patcher) return;
    std::string title;
    object *o = x->snapshotobject;
    if (!o) {
        title = str_tr("snapshots");
    } else {
        std::string name;
        if (object_classname(o) == snapsym("jpatcher")) {
            name = "patcher";
        } else if (zgetfn(o, snapsym("helpname"))) {
            // The client writes its name into this buffer, which starts zeroed so that an
            // untouched one reads as empty and the class name takes over.
            char text[512] = {0};
            object_method(o, snapsym("helpname"), text);
            name = text;
        }
        if (name.empty()) name = object_classname(o)->name;
        char text[1024];
        // The translated text must keep exactly one %s. With the untranslated text a patcher gives
        // "patcher snapshots"; a longer result is cut at 1023 characters.
        std::snprintf(text, sizeof text, str_tr("%s snapshots"), name.c_str());
        title = text;
    }
    object_attr_setsym(x->patcher, snapsym("title"), gensym(title.c_str()));
}

// Accepts null for no client. It does its work even when the client is the same as before, and
// pick relies on that to bring a changed list to the view.
void set_snapshotobject(t_snapshotwindow *x, object *client) {
    if (x->snapshotobject) object_detach_byptr(x, x->snapshotobject);
    x->snapshotobject = client;
    if (client) object_attach_byptr_register(x, client, snapsym("nobox"));
    if (x->listview) object_attr_setobj(x->listview, snapsym("refobject"), client);
    // Reads the field set above, so it must come after the assignment.
    set_title(x);
    // Whoever is attached to this window hears that the autosave state may differ for the new
    // client.
    object_notify(x, snapsym("updateautosavesnapshotstate"), nullptr);
}

// The client the followed view asks for: its one selected box's object when
// that can take snapshots, else with nothing selected the tab's top-level
// patcher.
void pick(t_snapshotwindow *x) {
    // While its view is hidden the window keeps the client it had.
    if (!x->view || !patcherview_get_visible(x->view)) return;
    object *candidate = nullptr;
    long ac = 0;
    atom *av = nullptr;
    // A failed read counts as nothing selected, which can lead to the patcher below.
    if (x->followedview && object_attr_getvalueof(x->followedview, snapsym("selectedboxes"), &ac, &av) != 0) ac = 0;
    // Two or more selected boxes match neither branch and leave no client. One box that cannot
    // take snapshots does the same; it does not fall back to the patcher.
    if (ac == 1) {
        object *box = atom_getobj(av);
        object *o = box ? jbox_get_object(box) : nullptr;
        if (can_snapshot(o)) candidate = o;
    } else if (ac == 0 && x->followedview && snapshotwindow_showpatchersnapshots()) {
        auto *root = static_cast<object *>(object_method(x->followedview, snapsym("rootpatcherview")));
        object *patcher = root ? patcherview_get_patcher(root) : nullptr;
        // For the patcher it is enough to have the method; its answer is not asked for.
        if (patcher && zgetfn(patcher, snapsym("cansnapshot"))) candidate = patcher;
    }
    if (av) sysmem_freeptr(av);
    // A rename in progress on the same client is left alone.
    if (candidate == x->snapshotobject && x->listview && object_attr_getlong(x->listview, snapsym("rowtoedit")) != -1)
        return;
    // Reached with an unchanged client too, so that the list is set again after
    // "snapshotlistchanged".
    set_snapshotobject(x, candidate);
    fit_list(x);
}

void follow(t_snapshotwindow *x, object *window) {
    object *assoc = window && zgetfn(window, snapsym("getassoc")) ? static_cast<object *>(object_method(window, snapsym("getassoc")))
                                                             : nullptr;
    // Activating the snapshot window itself must not change what it follows.
    if (assoc && assoc == x->view) return;
    // Without a host there is no tab to follow, so followedview stays null for a floating window.
    if (!x->hostview) return;
    object *holder = nullptr;
    if (assoc && zgetfn(assoc, snapsym("getholder"))) object_method(assoc, snapsym("getholder"), &holder);
    // Only views held by the host's window count; activating some other patcher window is ignored.
    if (!holder || holder != x->hostwindow) return;
    auto *tab = static_cast<object *>(object_method(x->hostview, snapsym("currenttabpatcherview")));
    // A host that names no current tab is followed itself.
    if (!tab) tab = x->hostview;
    if (tab == x->followedview) return;
    // The old tab is let go first, so its selection changes no longer arrive here.
    if (x->followedview) object_detach_byptr(x, x->followedview);
    x->followedview = tab;
    if (tab) object_attach_byptr_register(x, tab, snapsym("nobox"));
    pick(x);
}

void make_view(t_snapshotwindow *x, bool floating) {
    if (x->view) {
        // Detached before it is freed, so that this deliberate end does not come back to
        // window_notify as "free".
        object_detach_byptr(x, x->view);
        object_free(x->view);
        x->view = nullptr;
    }
    atom a[2];
    atom_setobj(a, x->patcher);
    atom_setsym(a + 1, snapsym(""));
    // A view docked in the host's side panel has no window of its own (the
    // empty holder class); a floating one gets its window.
    x->view = static_cast<object *>(object_new_typed(snapsym("nobox"), snapsym("patcherview"), floating ? 1 : 2, a));
    if (!x->view) return;
    // Brings the "rect" changes that fit_list answers, and the "free" that clears the pointer.
    object_attach_byptr_register(x, x->view, snapsym("nobox"));
    object_attr_setobj(x->view, snapsym("owner"), &x->ob);
}

void *window_new(symbol *, long argc, atom *argv) {
    if (!g_window_class) return nullptr;
    auto *x = static_cast<t_snapshotwindow *>(object_alloc(g_window_class));
    if (!x) return nullptr;
    // Two optional arguments: the client first, then the host view. Anything but an object counts
    // as absent.
    object *client = argc > 0 && atom_gettype(argv) == ATOM_OBJ ? atom_getobj(argv) : nullptr;
    object *host = argc > 1 && atom_gettype(argv + 1) == ATOM_OBJ ? atom_getobj(argv + 1) : nullptr;
    object *app = receiver();
    // Read before any view is made, so that follow at the end gets the window that was active when
    // creation began, not one opened here.
    object *active = app ? object_attr_getobj(app, snapsym("activewindow")) : nullptr;
    x->hostview = host;
    x->dragging = 0;
    // x, y, width and height, used for the patcher's default rectangle and for the list's first
    // one; fit_list later sizes the list to the view.
    const double r[4] = {600, 100, 250, 600};
    if (t_dictionary *d = dictionary_sprintf(
            "@defrect %.6f %.6f %.6f %.6f @title snapshots @presentation 0 @noedit 1 @toolbarid snapshots", r[0],
            r[1], r[2], r[3])) {
        atom a;
        atom_setobj(&a, d);
        x->patcher = static_cast<object *>(object_new_typed(snapsym("nobox"), snapsym("jpatcher"), 1, &a));
        // The dictionary is only needed while the patcher is made and is released whether or not
        // that worked.
        object_free(d);
    }
    if (!x->patcher) {
        object_free(x);
        return nullptr;
    }
    jcolor_linkcolor(x->patcher, snapsym("inspector_background"), snapsym("locked_bgcolor"));
    // The patcher is only a frame for the list: locked, and without scroll bars of its own because
    // fit_list makes the list as large as the view.
    object_attr_setlong(x->patcher, snapsym("locked"), 1);
    object_attr_setlong(x->patcher, snapsym("enablehscroll"), 0);
    object_attr_setlong(x->patcher, snapsym("enablevscroll"), 0);
    object_attach_byptr_register(x, x->patcher, snapsym("nobox"));
    if (object *box = newobject_sprintf(x->patcher, "@qorclass snapshotlistview @patching_rect %.2f %.2f %.2f %.2f",
                                        r[0], r[1], r[2], r[3])) {
        // newobject_sprintf gives the box; the attributes used here belong to the object inside
        // it.
        x->listview = jbox_get_object(box);
        object_attr_setobj(x->listview, snapsym("owner"), &x->ob);
        object_attach_byptr_register(x, x->listview, snapsym("box"));
    }
    // Comes after the patcher and the list view, because it sets the title of one and the client
    // of the other.
    set_snapshotobject(x, client);
    if (host) {
        make_view(x, false);
        // follow compares holders with this window, so it must be known before the call at the
        // end.
        object_method(host, snapsym("getholder"), &x->hostwindow);
        // Into the host window's side panel (its drawer, where the host has
        // no "setdocwindowview").
        if (zgetfn(host, snapsym("setdocwindowview")))
            object_method(host, snapsym("setdocwindowview"), x->view);
        else
            object_method(host, snapsym("opendrawerwithpatcherview"), x->view);
    } else {
        make_view(x, true);
        // With no host to dock into, the patcher opens its own window.
        object_method(x->patcher, snapsym("vis"));
    }
    x->application = app;
    // Attached only now, so changes of the active window caused by the steps above do not start
    // follow on a half-made window.
    if (app) object_attach_byptr_register(x, app, snapsym("nobox"));
    follow(x, active);
    return x;
}

void window_free(t_snapshotwindow *x) {
    // The window lets go of what it watches before it frees anything, so the frees below send no
    // notices back into it.
    if (x->application) object_detach_byptr(x, x->application);
    x->application = nullptr;
    if (x->followedview) object_detach_byptr(x, x->followedview);
    x->followedview = nullptr;
    if (x->snapshotobject) object_detach_byptr(x, x->snapshotobject);
    x->snapshotobject = nullptr;
    if (x->listview) object_detach_byptr(x, x->listview);
    // Only the pointer is dropped: the list's box lives in the patcher and goes with it.
    x->listview = nullptr;
    if (x->view) object_detach_byptr(x, x->view);
    // A null patcher means that it is already being freed and window_notify started this call;
    // freeing it again here would be a double free.
    if (object *p = x->patcher) {
        x->patcher = nullptr;
        object_detach_byptr(x, p);
        // The view goes with its patcher.
        if (x->view) object_free(x->view);
        x->view = nullptr;
        object_free(p);
    }
}

t_qor_err window_notify(t_snapshotwindow *x, symbol *, symbol *msg, void *sender, void *data) {
    if (msg == snapsym("free")) {
        if (sender == x->patcher) {
            // The patcher going away takes the window with it. The pointers are cleared before
            // object_free so that window_free finds nothing left to free, and x must not be
            // touched after that call.
            object_detach_byptr(x, x->patcher);
            if (x->view) object_detach_byptr(x, x->view);
            x->patcher = nullptr;
            x->view = nullptr;
            x->listview = nullptr;
            object_free(x);
            return QOR_ERR_NONE;
        }
        if (sender == x->followedview) x->followedview = nullptr;
        if (sender == x->snapshotobject) {
            x->snapshotobject = nullptr;
            // The list view holds the client as well and has to drop it at the same time.
            if (x->listview) object_attr_setobj(x->listview, snapsym("refobject"), nullptr);
        }
        if (sender == x->view) x->view = nullptr;
        if (sender == x->listview) x->listview = nullptr;
        if (sender == x->application) x->application = nullptr;
        return QOR_ERR_NONE;
    }
    if (msg == snapsym("attr_modified")) {
        // The data of "attr_modified" is the attribute, which gives its name; without data the
        // name is null and matches none of the cases.
        symbol *name = data ? static_cast<symbol *>(object_method(data, snapsym("getname"))) : nullptr;
        if (sender == x->application && name == snapsym("activewindow"))
            follow(x, object_attr_getobj(x->application, snapsym("activewindow")));
        else if (sender == x->view && name == snapsym("rect"))
            fit_list(x);
        else if (sender == x->followedview && name == snapsym("selectedboxes") && !x->dragging)
            pick(x);
        else if (sender == x->snapshotobject && name == snapsym("snapshotvalid"))
            pick(x);
    } else if (sender == x->followedview && msg == snapsym("startdrag")) {
        // Selection changes during a drag are passed over, so the client on show does not switch
        // while boxes move.
        x->dragging = 1;
    } else if (sender == x->followedview && msg == snapsym("enddrag")) {
        x->dragging = 0;
        // One pick makes up for the selection changes skipped during the drag.
        pick(x);
    } else if (sender == x->snapshotobject && msg == snapsym("snapshotlistchanged")) {
        // Usually finds the same client again; setting it anew is what refreshes the list, unless
        // a row is being renamed.
        pick(x);
    }
    return QOR_ERR_NONE;
}

// --- Commands -----------------------------------------------------------------------------------

long cmd_none(object *, symbol *, long, atom *, atom *) { return 0; }
long en_always(object *, symbol *) { return 1; }

long cmd_closesidebar(object *o, symbol *, long, atom *, atom *) {
    if (object *v = of(o)->followedview) object_method(v, snapsym("closesidebar"));
    return 0;
}

long en_title(object *o, symbol *s) {
    object *v = of(o)->view;
    // The title is checked while this window's view has the focus.
    return checked(s, v && object_method(v, snapsym("hasfocus")) != nullptr);
}

long cmd_showpatcher(object *o, symbol *, long, atom *, atom *) {
    // The switch is shared by the whole process, but only this window picks again at once; others
    // see the new value at their next pick.
    snapshotwindow_showpatchersnapshots() = !snapshotwindow_showpatchersnapshots();
    pick(of(o));
    return 0;
}
long en_showpatcher(object *, symbol *s) { return checked(s, snapshotwindow_showpatchersnapshots()); }

// Row 0 is a valid selection, hence >= 0.
long en_selected(object *o, symbol *) { return ready(of(o)) && selected(of(o)) >= 0 ? 1 : 0; }

long cmd_restore(object *o, symbol *, long, atom *, atom *) {
    t_snapshotwindow *x = of(o);
    // -1 reports that there was no client or no list to act on; the same holds for the commands
    // below that start with ready.
    if (!ready(x)) return -1;
    snapshot_send(x->snapshotobject, "restore", {selected(x)});
    return 0;
}

long cmd_snapshot(object *o, symbol *, long, atom *, atom *) {
    t_snapshotwindow *x = of(o);
    if (!ready(x)) return -1;
    const long s = selected(x);
    {
        snapshot_gesture gesture(x->snapshotobject);
        snapshot_send(x->snapshotobject, "snapshot", {s < -1 ? snapshot_current(x->snapshotobject) : s});
    }
    object_method(x->snapshotobject, snapsym("setcurrentsnapshot"), reinterpret_cast<void *>(static_cast<intptr_t>(s)));
    return 0;
}

long cmd_add(object *o, symbol *, long, atom *, atom *) {
    t_snapshotwindow *x = of(o);
    if (!ready(x)) return -1;
    // The proposed name is based on the last selected row, since adding is also allowed with
    // nothing selected.
    const t_atom_long last = object_attr_getlong(x->listview, snapsym("lastselectedrow"));
    auto *name = static_cast<symbol *>(
        object_method(x->snapshotobject, snapsym("proposename"), reinterpret_cast<void *>(static_cast<intptr_t>(last))));
    {
        snapshot_gesture gesture(x->snapshotobject);
        // The count serves as the index after the last one, so with 3 snapshots the new one is
        // added at 3.
        snapshot_send(x->snapshotobject, "addsnapshot", {snapshot_count(x->snapshotobject)}, name ? name : snapsym(""));
    }
    // The client may be gone with the gesture's end.
    if (x->snapshotobject)
        object_attr_setlong(x->listview, snapsym("selectedsnapshot"), snapshot_current(x->snapshotobject));
    return 0;
}
// Needs no selected row, but the client must say at this moment that it can take snapshots.
long en_add(object *o, symbol *) { return ready(of(o)) && can_snapshot(of(o)->snapshotobject) ? 1 : 0; }

long cmd_edit(object *o, symbol *, long, atom *, atom *) {
    t_snapshotwindow *x = of(o);
    if (!ready(x)) return -1;
    // Gives the list the row to rename. While "rowtoedit" is not -1, pick leaves the same client
    // alone, so the edit is not cut short.
    object_attr_setlong(x->listview, snapsym("rowtoedit"), selected(x));
    return 0;
}

long cmd_toggleembed(object *o, symbol *, long, atom *, atom *) {
    t_snapshotwindow *x = of(o);
    if (!ready(x)) return -1;
    const long s = selected(x);
    // Sends the index and the opposite of the present state: snapshot 2 goes out as 2 0 when
    // embedded and as 2 1 when not.
    snapshot_send(x->snapshotobject, "setembedsnapshot", {s, snapshot_embedded(x->snapshotobject, s) ? 0 : 1});
    return 0;
}

long cmd_delete(object *o, symbol *, long, atom *, atom *) {
    t_snapshotwindow *x = of(o);
    if (!ready(x)) return -1;
    // Lives until the function returns, so the deletion falls inside the gesture.
    snapshot_gesture gesture(x->snapshotobject);
    snapshot_send(x->snapshotobject, "deletesnapshot", {selected(x)});
    return 0;
}

// Clients answer "exportsnapshot" per snapshot: each is exported in turn.
long cmd_exportall(object *o, symbol *, long, atom *, atom *) {
    t_snapshotwindow *x = of(o);
    if (!ready(x)) return -1;
    const long n = snapshot_count(x->snapshotobject);
    // The count is taken once, but the client is tested on each turn: window_notify clears the
    // field if the client is freed during an export.
    for (long i = 0; i < n && x->snapshotobject; ++i) snapshot_send(x->snapshotobject, "exportsnapshot", {i});
    return 0;
}
long en_exportall(object *o, symbol *) { return ready(of(o)) && snapshot_count(of(o)->snapshotobject) > 0 ? 1 : 0; }

long cmd_export(object *o, symbol *, long, atom *, atom *) {
    t_snapshotwindow *x = of(o);
    if (!ready(x)) return -1;
    snapshot_send(x->snapshotobject, "exportsnapshot", {selected(x)});
    return 0;
}

// ... and "importsnapshot", which asks for the file itself.
long cmd_import(object *o, symbol *, long, atom *, atom *) {
    t_snapshotwindow *x = of(o);
    // The list view is not needed here, because an import uses no row; en_client tests the same
    // thing.
    if (!x->snapshotobject) return -1;
    snapshot_send(x->snapshotobject, "importsnapshot", {});
    return 0;
}
long en_client(object *o, symbol *) { return of(o)->snapshotobject ? 1 : 0; }

// Undo and redo of the followed patcher, only for snapshot edits.
long undoable(object *o, bool undo) {
    object *c = controller_of(of(o));
    // No followed patcher, or nothing to undo or redo, disables the command.
    if (!c || !object_method(c, snapsym(undo ? "canundo" : "canredo"))) return 0;
    auto *category = static_cast<symbol *>(object_method(c, snapsym(undo ? "topundocategory" : "topredocategory")));
    // Only the topmost step counts. If a snapshot was deleted and a box moved afterwards, the move
    // is on top, its category differs, and undo stays disabled here until that step is gone.
    return category == snapsym("snapshotlist") ? 1 : 0;
}
long en_undo(object *o, symbol *) { return undoable(o, true); }
long en_redo(object *o, symbol *) { return undoable(o, false); }

// Expects undoable to have said yes for the same direction, since the category is not looked at
// here.
long step(object *o, bool undo) {
    object *c = controller_of(of(o));
    if (!c) return -1;
    object_method(c, snapsym(undo ? "undo" : "redo"));
    return 0;
}
long cmd_undo(object *o, symbol *, long, atom *, atom *) { return step(o, true); }
long cmd_redo(object *o, symbol *, long, atom *, atom *) { return step(o, false); }

// --- Other methods ------------------------------------------------------------------------------

void window_makepatcherview(t_snapshotwindow *x, long floating) {
    // make_view frees the present view, so a pointer to it taken earlier is dead after this call.
    make_view(x, floating != 0);
}

long window_getautosave(t_snapshotwindow *x) {
    // No client reads as autosave off.
    return x->snapshotobject ? static_cast<long>(object_attr_getlong(x->snapshotobject, snapsym("autosave"))) : 0;
}

// The list's own attribute "autosave", undoable through the controller.
void window_setautosave(t_snapshotwindow *x, long on) {
    if (!x->snapshotobject) return;
    object *c = controller_of(x);
    // The controller is tried first. Without one, or when it answers with a negative number, the
    // attribute is set directly, so the change still happens.
    if (!c || jpatchercontroller_autosavesnapshot(c, x->snapshotobject, on ? 1 : 0) < 0)
        object_attr_setlong(x->snapshotobject, snapsym("autosave"), on ? 1 : 0);
    // Sent on both paths, so that a control showing the state can read it again.
    object_notify(x, snapsym("updateautosavesnapshotstate"), nullptr);
}

long window_toolbarcommandvisible(t_snapshotwindow *x, symbol *command) {
    if (command != snapsym("sidebarpatchersnapshots")) return 1;
    // The switch for patcher snapshots is hidden while the client is something other than a
    // patcher; with no client it stays visible, so that it can be turned back on.
    return !x->snapshotobject || object_classname(x->snapshotobject) == snapsym("jpatcher") ? 1 : 0;
}

long window_updatecommand(t_snapshotwindow *x, symbol *command, long *answered) {
    // Tells the caller that this object has dealt with the question; the pointer may be null.
    if (answered) *answered = 1;
    return object_commandenabled(&x->ob, command);
}

void window_refreshcommands(t_snapshotwindow *x) {
    // Goes to the first view of the window's own patcher, and does nothing when there is no
    // patcher or no view.
    if (object *v = x->patcher ? jpatcher_get_firstview(x->patcher) : nullptr) object_method(v, snapsym("commandupdate"));
}

void window_doubleclicked(t_snapshotwindow *x) {
    // The same test and message as the restore command, for a double click in the list.
    if (ready(x) && selected(x) >= 0) snapshot_send(x->snapshotobject, "restore", {selected(x)});
}

void window_deleteselected(t_snapshotwindow *x) {
    // Tests the selection itself because this call does not come through the command's enabler;
    // going on through cmd_delete keeps the deletion inside a gesture.
    if (en_selected(&x->ob, nullptr)) cmd_delete(&x->ob, snapsym("snapshotwindowdeletesnapshot"), 0, nullptr, nullptr);
}

}  // namespace

bool &snapshotwindow_showpatchersnapshots() {
    // Made on first use and on by default. Callers get a reference and can assign to it, as
    // cmd_showpatcher does.
    static bool on = true;
    return on;
}

void snapshotwindow_initclass() {
    // window_new creates a snapshotlistview box in its patcher, so that class is set up first.
    snapshotlistview_initclass();
    if (g_window_class) return;
    qorclass *c = class_new("snapshotwindow", as_method(window_new), as_method(window_free), sizeof(t_snapshotwindow),
                            nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addattr(c, attr_offset_new("patcherview", snapsym("object"), ATTR_GET_OPAQUE_USER | ATTR_SET_OPAQUE_USER,
                                     nullptr, nullptr, offsetof(t_snapshotwindow, view)));
    class_addmethod(c, as_method(window_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(window_makepatcherview), "makepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(window_getautosave), "getautosavesnapshotstate", ARG_DIRECT, 0);
    class_addmethod(c, as_method(window_setautosave), "setautosavesnapshotstate", ARG_DIRECT, 0);
    class_addmethod(c, as_method(window_toolbarcommandvisible), "toolbarcommandvisible", ARG_DIRECT, 0);
    class_addmethod(c, as_method(window_updatecommand), "updatecommand", ARG_DIRECT, 0);
    class_addmethod(c, as_method(window_refreshcommands), "refreshcommands", ARG_DIRECT, 0);
    class_addmethod(c, as_method(window_doubleclicked), "doubleclicked", ARG_DIRECT, 0);
    class_addmethod(c, as_method(window_deleteselected), "deleteselectedsnapshot", ARG_DIRECT, 0);
    using action = long (*)(object *, symbol *, long, atom *, atom *);
    using enabler = long (*)(object *, symbol *);
    struct row {
        const char *name;
        action a;
        enabler e;
    };
    // Each row ties a command name to its action and its enabler. Rows with cmd_none do nothing
    // when run and exist for their enabler's answer. A command that needs a selected row should
    // use en_selected, as the actions do not test the row themselves.
    static const row kRows[] = {
        {"closesidebar", cmd_closesidebar, en_always},
        {"titleenabler", cmd_none, en_title},
        {"sidebarpatchersnapshots", cmd_showpatcher, en_showpatcher},
        {"snapshotwindowrestore", cmd_restore, en_selected},
        {"snapshotwindowsnapshot", cmd_snapshot, en_selected},
        {"snapshotwindowaddsnapshot", cmd_add, en_add},
        {"snapshotwindoweditsnapshot", cmd_edit, en_selected},
        {"snapshotwindowtoggleembedsnapshot", cmd_toggleembed, en_selected},
        {"snapshotwindowdeletesnapshot", cmd_delete, en_selected},
        {"exportallsnapshots", cmd_exportall, en_exportall},
        {"exportsnapshot", cmd_export, en_selected},
        {"importsnapshots", cmd_import, en_client},
        {"autosavesnapshotenabler", cmd_none, en_client},
        {"undo", cmd_undo, en_undo},
        {"redo", cmd_redo, en_redo},
    };
    for (const row &r : kRows) class_addcommand(c, as_method(r.a), as_method(r.e), nullptr, r.name);
    class_register(snapsym("nobox"), c);
    // Set last: until then window_new returns null, and a failed class_new leaves the way open for
    // another try.
    g_window_class = c;
}

}  // namespace qor::editor::frame

// The console controller's commands and their enable rules: the clipboard
// commands on the selected rows, clearing, saving, revealing and inspecting
// a row's object, and the toggles (errors only, follow the newest row, time
// stamps, command line, this patcher only) with their check marks.
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "app/console/qorwindow.h"
#include "editor/console/list_view.h"
#include "editor/console/qorwindow_controller.h"
#include "editor/console/repler.h"
#include "editor/console/viewer_box.h"
#include "kernel/model/object_model.h"
#include "qor/qor_menus.h"
#include "qor/qor_preferences.h"

namespace qor::editor::console {

namespace {

using qor::kernel::as_method;

// Looks a name up in the symbol table, where gensym gives the same pointer for the same text, so
// symbols can be compared by address.
symbol *cs(const char *s) { return gensym(s); }

// The handlers are registered on the controller's class, so the generic object they receive is a
// controller and its pointer can be reread as one.
t_qorwindowcontroller *of(object *x) { return reinterpret_cast<t_qorwindowcontroller *>(x); }

bool is_standalone(t_qorwindowcontroller *x) { return x == controller_standalone(); }

// The selection is read afresh on each call, and a controller without a viewer gives an empty
// list, which the callers below treat as nothing selected.
std::vector<t_postrow *> selected_rows(t_qorwindowcontroller *x) {
    std::vector<t_postrow *> rows;
    if (x->viewer) qorviewerbox_makeselectedarray(x->viewer, rows);
    return rows;
}

object *console_of(t_qorwindowcontroller *x) { return x->viewer ? x->viewer->console : nullptr; }

// Deletes through the console object that the viewer shows, not through the viewer. An empty list
// or a missing console makes this a no-op, so callers need no check of their own.
void delete_rows(t_qorwindowcontroller *x, std::vector<t_postrow *> &rows) {
    if (object *console = console_of(x); console && !rows.empty())
        qorwindow_delete(console, rows.data(), static_cast<long>(rows.size()));
}

// A command may be called without a result atom, so the answer is written only when there is room
// for it.
void answer(atom *rv, long value) {
    if (rv) atom_setlong(rv, value);
}

// Used by the toggles' enable rules: it sets the menu item's check mark as a side effect and
// answers 1, because a toggle stays enabled whether it is on or off. With on = 5 the mark gets 1,
// with 0 it gets 0, and both return 1.
long checked(symbol *s, long on) {
    jmenu_command_setstate(s, on ? 1 : 0);
    return 1;
}

// The view and the command target of the application's active window.
object *active_command_target() {
    // The binding is null until an object is bound to the name, and there may be no active window.
    // Both cases end in null, which the callers test.
    object *receiver = static_cast<object *>(cs("qor")->binding);
    object *window = receiver ? object_attr_getobj(receiver, cs("activewindow")) : nullptr;
    if (!window) return nullptr;
    // The attribute is looked up before it is read because not every window has it. If it is
    // missing or holds null, the window's associated object stands in as the target.
    if (object_attr_get(window, cs("commandtarget")))
        if (object *target = object_attr_getobj(window, cs("commandtarget"))) return target;
    return static_cast<object *>(object_method(window, cs("getassoc")));
}

// Passes null through, so it can be chained directly onto active_command_target.
object *root_view_of(object *target) {
    return target ? static_cast<object *>(object_method(target, cs("rootpatcherview"))) : nullptr;
}

// --- Clipboard and rows -----------------------------------------------------------------------------

long cmd_copy(object *o, symbol *, long, atom *, atom *rv) {
    t_qorwindowcontroller *x = of(o);
    std::vector<t_postrow *> rows = selected_rows(x);
    // With nothing selected the clipboard keeps what it had. The command still answers 1.
    if (x->viewer && !rows.empty()) qorviewerbox_copyfromrows(x->viewer, rows);
    answer(rv, 1);
    return 0;
}

// Copying has to come first, since the rows' text is needed before they are deleted. cmd_copy also
// writes the answer, and the selection is then collected again for the deletion.
long cmd_cut(object *o, symbol *s, long argc, atom *argv, atom *rv) {
    cmd_copy(o, s, argc, argv, rv);
    std::vector<t_postrow *> rows = selected_rows(of(o));
    delete_rows(of(o), rows);
    return 0;
}

long cmd_clr(object *o, symbol *, long, atom *, atom *rv) {
    std::vector<t_postrow *> rows = selected_rows(of(o));
    delete_rows(of(o), rows);
    answer(rv, 1);
    return 0;
}

// Shared by cut, copy and clr. It asks the viewer for the selection each time, so no cached state
// has to be kept in step.
long en_selection(object *o, symbol *) { return selected_rows(of(o)).empty() ? 0 : 1; }

long cmd_selectall(object *o, symbol *, long, atom *, atom *rv) {
    t_qorwindowcontroller *x = of(o);
    if (EventViewerComponent *c = x->viewer ? viewerbox_component(x->viewer) : nullptr) {
        juce::IrregularListBox &list = c->getListBox();
        // The range is inclusive, so 10 rows select 0 to 9. An empty list is skipped, because its
        // last index would be -1.
        if (list.getNumRows() > 0) list.selectRangeOfRows(0, list.getNumRows() - 1, true);
    }
    answer(rv, 1);
    return 0;
}

long en_always(object *, symbol *) { return 1; }

// Sends a plain message to the window that holds the console's view. It answers 1 even when there
// is no view or window and nothing was sent.
long send_to_window(t_qorwindowcontroller *x, const char *message, atom *rv) {
    object *window = x->patcherview ? static_cast<object *>(object_method(x->patcherview, cs("getwind"))) : nullptr;
    if (window) object_method(window, cs(message));
    answer(rv, 1);
    return 0;
}

long cmd_windsaveas(object *o, symbol *, long, atom *, atom *rv) { return send_to_window(of(o), "saveas", rv); }
long cmd_windsave(object *o, symbol *, long, atom *, atom *rv) { return send_to_window(of(o), "save", rv); }

// --- Reveal and inspect -----------------------------------------------------------------------------

long cmd_reveal(object *o, symbol *, long, atom *, atom *rv) {
    if (of(o)->viewer) qorviewerbox_reveal(of(o)->viewer);
    answer(rv, 1);
    return 0;
}

// Exactly one row must be selected and its object must still exist. The size is tested first, so
// front() is not reached on an empty list.
long en_reveal(object *o, symbol *) {
    const std::vector<t_postrow *> rows = selected_rows(of(o));
    return rows.size() == 1 && postrow_alive(rows.front()) ? 1 : 0;
}

// The box stays null if the lookup finds none, for example for an object that is not in a patcher
// box. Callers must test for that.
object *box_of(object *referent) {
    object *box = nullptr;
    object_obex_lookup(referent, cs("#B"), &box);
    return box;
}

// With rows selected, the first row decides. If the root view itself is the command target, the
// row is revealed and its object inspected directly; if something else is, the root view's
// inspector is opened on the object's box. With no row selected, the inspector is opened without
// an argument, and only when the target is not the root view.
long cmd_dialog(object *o, symbol *, long, atom *, atom *rv) {
    answer(rv, 1);
    object *target = active_command_target();
    object *root = root_view_of(target);
    const std::vector<t_postrow *> rows = selected_rows(of(o));
    if (!rows.empty()) {
        t_postrow *row = rows.front();
        // A row can outlive the object that posted it, so the referent is checked before it is
        // handed on. The answer was already written above, so leaving here still reports the
        // command as handled.
        if (!row->referent || !postrow_alive(row)) return 0;
        if (target && target == root) {
            postrow_reveal(row);
            object_inspect(1, &row->referent);
        } else if (root) {
            if (object *box = box_of(row->referent)) {
                atom a;
                atom_setobj(&a, box);
                object_method_typed(root, cs("inspector"), 1, &a, nullptr);
            }
        }
        return 0;
    }
    if (root && target != root) object_method_typed(root, cs("inspector"), 0, nullptr, nullptr);
    return 0;
}

// When the target is something other than its root view, the command is enabled whatever the
// selection. On the root view itself it needs one row with a live object, the same rule as
// en_reveal.
long en_dialog(object *o, symbol *) {
    object *target = active_command_target();
    if (!target) return 0;
    if (target != root_view_of(target)) return 1;
    const std::vector<t_postrow *> rows = selected_rows(of(o));
    return rows.size() == 1 && postrow_alive(rows.front()) ? 1 : 0;
}

// --- Console-wide commands ----------------------------------------------------------------------------

long cmd_qorclearall(object *o, symbol *, long, atom *, atom *rv) {
    if (object *console = console_of(of(o))) object_method(console, cs("clear"));
    answer(rv, 1);
    return 0;
}

long cmd_closesidebar(object *, symbol *, long, atom *, atom *rv) {
    if (object *root = root_view_of(active_command_target())) object_method(root, cs("closesidebar"));
    answer(rv, 1);
    return 0;
}

// Does nothing but answer. It serves the entries that exist for the sake of their enable rule.
long cmd_nothing(object *, symbol *, long, atom *, atom *rv) {
    answer(rv, 1);
    return 0;
}

// The check mark shows whether the console's view has the focus. The result of the call is only
// compared with null, as it comes back pointer-sized.
long en_title(object *o, symbol *s) {
    object *view = of(o)->patcherview;
    return checked(s, view && object_method(view, cs("hasfocus")) != nullptr);
}

long cmd_addsearchrow(object *o, symbol *, long, atom *, atom *rv) {
    // The search rows supply this function through a shared table. Until they do the entry is null
    // and the command has no effect. A null second argument means no row is given to insert after.
    if (auto insert = search_row_table().insert) insert(of(o), nullptr);
    answer(rv, 1);
    return 0;
}

// --- Toggles -------------------------------------------------------------------------------------------

long cmd_showonlyerrors(object *o, symbol *, long, atom *, atom *rv) {
    t_qorwindowcontroller *x = of(o);
    x->showonlyerrors = !x->showonlyerrors;
    // The filter is set first, then the model works out its last row again, and only then is the
    // list refreshed, so that it draws with the new row count.
    if (x->viewer) {
        qorviewerbox_showonlyerrors(x->viewer, x->showonlyerrors);
        if (x->viewer->model) x->viewer->model->recalculateLastRow();
        qorviewerbox_refresh(x->viewer);
    }
    // Only the standalone console writes the preference. Toggling the filter in a sidebar changes
    // that sidebar alone.
    if (is_standalone(x)) preferences_setchar("qorwindow_showonlyerrors", x->showonlyerrors);
    answer(rv, 1);
    return 0;
}
long en_showonlyerrors(object *o, symbol *s) { return checked(s, of(o)->showonlyerrors); }

long cmd_now(object *o, symbol *, long, atom *, atom *rv) {
    t_qorwindowcontroller *x = of(o);
    x->now = !x->now;
    // Turning the toggle on jumps to the newest row at once instead of waiting for the next one.
    // Turning it off leaves the list where it is.
    if (x->now && x->viewer) object_method(x->viewer, cs("scrolltoend"));
    answer(rv, 1);
    return 0;
}
long en_now(object *o, symbol *s) { return checked(s, of(o)->now); }

long cmd_showtimestamps(object *o, symbol *, long, atom *, atom *rv) {
    t_qorwindowcontroller *x = of(o);
    x->showtimestamps = !x->showtimestamps;
    if (x->viewer && x->viewer->model) {
        // The controller's flag is the source and the model follows it; setShowTimes is called
        // only when the two differ. The refresh and repaint run either way.
        if (x->viewer->model->getShowTimes() != (x->showtimestamps != 0))
            x->viewer->model->setShowTimes(x->showtimestamps != 0);
        qorviewerbox_refresh(x->viewer);
        if (EventViewerComponent *c = viewerbox_component(x->viewer)) c->repaint();
    }
    if (is_standalone(x)) preferences_setchar("qorwindow_showtime", x->showtimestamps);
    answer(rv, 1);
    return 0;
}
long en_showtimestamps(object *o, symbol *s) { return checked(s, of(o)->showtimestamps); }

// Has the signature defer_low needs, so that the saving can run from the queue.
void save_preferences(void *, symbol *, long, atom *) { preferences_savenow(); }

long cmd_showrepl(object *o, symbol *, long, atom *, atom *rv) {
    t_qorwindowcontroller *x = of(o);
    // The presence of the command line decides the direction, not the showrepl flag. If the flag
    // is 1 but no command line could be made, the command tries again to make one.
    if (!x->repler) {
        x->showrepl = 1;
        controller_show_command_line(x);
    } else {
        x->showrepl = 0;
        // The command line's state is kept in a new dictionary that replaces the previous one.
        // make_command_line passes it to init when the command line is shown again, so this has to
        // happen before the box is deleted.
        if (x->replstate) object_free(x->replstate);
        x->replstate = dictionary_new();
        object *repler = reinterpret_cast<object *>(x->repler);
        object_method(repler, cs("appendtodictionary"), x->replstate);
        // Detaching and clearing the pointer come before the deletion, so the controller is not
        // notified of a removal it makes itself and the layout below no longer counts the box.
        object_detach_byptr(x, repler);
        x->repler = nullptr;
        if (x->patcher) jpatcher_deleteobj(x->patcher, reinterpret_cast<t_jbox *>(repler));
    }
    // Laid out after both branches, as the viewer gives up or regains the height of the command
    // line.
    controller_layout(x);
    if (is_standalone(x)) {
        // In this mode the flag has its own preference name, so the two settings do not overwrite
        // each other, and the file is saved soon after through the low-priority queue.
        if ((qor_target_flags_get() & QOR_TARGET_QTX) != 0) {
            preferences_setchar("qorwindow_showreplintarv", x->showrepl);
            defer_low(nullptr, as_method(save_preferences), nullptr, 0, nullptr);
        } else {
            preferences_setchar("qorwindow_showrepl", x->showrepl);
        }
    }
    answer(rv, 1);
    return 0;
}
long en_showrepl(object *o, symbol *s) { return checked(s, of(o)->showrepl); }

long cmd_sidebarpatcherqorwindow(object *o, symbol *, long, atom *, atom *rv) {
    t_qorwindowcontroller *x = of(o);
    answer(rv, 1);
    // The flag flips before the checks, so it changes even when no tab's patcher is found. If it
    // was turned on, controller_set_active_patcher applies the filter when it next receives a
    // patcher.
    x->currentpatcheronly = !x->currentpatcheronly;
    object *tab = x->rootpatcherview
                      ? static_cast<object *>(object_method(x->rootpatcherview, cs("currenttabpatcherview")))
                      : nullptr;
    object *patcher = tab ? object_attr_getobj(tab, cs("patcher")) : nullptr;
    if (!patcher || !x->viewer || !x->viewer->model) return 0;
    // A null patcher in the model means no filtering by patcher. updateData has to follow to
    // rebuild the rows, then the refresh shows them.
    x->viewer->model->currentPatcher = x->currentpatcheronly ? patcher : nullptr;
    x->viewer->model->updateData();
    qorviewerbox_refresh(x->viewer);
    return 0;
}
long en_sidebarpatcherqorwindow(object *o, symbol *s) { return checked(s, of(o)->currentpatcheronly); }

// Sets answered to tell the caller that this object deals with the command, then returns the
// result of the command's enable rule.
long controller_updatecommand(object *o, symbol *s, long *answered) {
    if (answered) *answered = 1;
    return object_commandenabled(o, s);
}

}  // namespace

// Ties each command name to its action and its enable rule. as_method drops the function types, so
// the two pointer types in the row struct are what make the compiler check the signatures. The
// name must match the one the menus use, and a rule built on checked puts its mark on the symbol
// it is called with.
void controller_register_commands(qorclass *c) {
    struct row {
        const char *name;
        long (*command)(object *, symbol *, long, atom *, atom *);
        long (*enabler)(object *, symbol *);
    };
    const row rows[] = {
        {"cut", cmd_cut, en_selection},
        {"copy", cmd_copy, en_selection},
        {"clr", cmd_clr, en_selection},
        {"selectall", cmd_selectall, en_always},
        {"windsaveas", cmd_windsaveas, en_always},
        {"windsave", cmd_windsave, en_always},
        {"showonlyerrors", cmd_showonlyerrors, en_showonlyerrors},
        {"reveal", cmd_reveal, en_reveal},
        {"dialog", cmd_dialog, en_dialog},
        {"qorclearall", cmd_qorclearall, en_always},
        {"closesidebar", cmd_closesidebar, en_always},
        {"sidebarpatcherqorwindow", cmd_sidebarpatcherqorwindow, en_sidebarpatcherqorwindow},
        {"sidebarsearchbarenabler", cmd_nothing, en_always},
        {"titleenabler", cmd_nothing, en_title},
        {"addsearchrow", cmd_addsearchrow, en_always},
        {"now", cmd_now, en_now},
        {"showtimestamps", cmd_showtimestamps, en_showtimestamps},
        {"showrepl", cmd_showrepl, en_showrepl},
    };
    for (const row &r : rows) class_addcommand(c, as_method(r.command), as_method(r.enabler), nullptr, r.name);
    class_addmethod(c, as_method(controller_updatecommand), "updatecommand", ARG_DIRECT, 0);
}

}  // namespace qor::editor::console

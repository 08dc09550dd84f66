// The receiver's side of the menus: reading the interface definition at
// start-up, the default and per-window states of the commands, the answers
// to "updatecommand", the Window menu's list of open windows, and the
// window-arrangement commands of that menu.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/console/console_window.h"
#include "app/pending_services.h"
#include "app/qor_receiver.h"
#include "app/receiver/receiver.h"
#include "app/shell/quit_road.h"
#include "kernel/foundation/logged_step.h"
#include "kernel/foundation/utilities.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "kernel/scheduling/scheduler.h"
#include "patcher/editing/editor_services.h"
#include "qor/qor.h"
#include "qor/qor_menus.h"
#include "qor/qor_themefiles.h"
#include "qor/qor_window_list.h"

namespace {

using qor::app::doc_mark;
using qor::app::receiver_addmethod;
using qor::kernel::as_method;
using qor::kernel::fn_cast;
using qor::kernel::fourcc;
using qor::kernel::is_object;

// What the menu code remembers between calls. There is one instance, reached through state().
struct menu_state {
    // While set, the edit commands stay enabled whatever window is in front, and
    // interface_setmenus_forwindow stops after applying the defaults.
    bool editmenu_override = false;
    // The snippet submenus of the object box, the two code-generating
    // patchers and the exported patch: enumerated again once per update of
    // the object database.
    bool pastefrom[4] = {false, false, false, false};
    // Working list for one run of interface_listwindows, filled by collect_window. The windows are
    // not owned and may close later, so do not read it outside that run.
    std::vector<object *> windows;
    // Stored as "hide" so that the zero state shows the item; qor_qorinwmenu and
    // console_in_window_menu both turn the sense round.
    bool hide_console_item = false;
};

menu_state &state() {
    // Made on first use and not deleted, so no destructor runs at exit while late callers may
    // still ask for it.
    static menu_state &s = *new menu_state;
    return s;
}

// interface_init publishes the address of this variable through a symbol, so it needs static
// storage and this type. Change it through qor_snaptogrid; a plain assignment would leave the menu
// check and the patchers behind.
t_atom_long g_qor_snaptogrid = 0;

object *bound(const char *name) {
    // A symbol's binding need not be an object: "g_qor_snaptogrid" is bound to a plain integer.
    // The is_object test turns such a binding into null.
    void *b = S(name)->binding;
    return b && is_object(b) ? static_cast<object *>(b) : nullptr;
}

object *active_window() {
    // Null both when no receiver is bound yet and when no window is active.
    object *qor = qor::app::bound_receiver();
    return qor ? object_attr_getobj(qor, S("activewindow")) : nullptr;
}

// Only methods called with pointer arguments are asked this way.
bool answers(object *x, const char *selector) {
    // Null and non-objects end up without an entry, so callers may pass a pointer they have not
    // checked.
    t_messlist *e = x && is_object(x) ? object_mess(x, S(selector)) : nullptr;
    // A method registered with typed arguments is refused here, because the untyped object_method
    // call does no conversion for it.
    return e && e->fun && e->argtypes[0] == ARG_DIRECT;
}

// A message without arguments, when the object takes it: called directly
// when the object's method is a direct one (a typed call refuses those:
// a window chosen from the Window menu was never brought to the front).
void send_plain(object *x, const char *selector) {
    // The direct form is tried first and the typed form second. An object that takes neither is
    // passed over silently, so this suits optional messages.
    if (answers(x, selector))
        object_method(x, S(selector));
    else if (x && is_object(x) && typedmess_lookup_quiet(x, S(selector), 1))
        object_method_typed(x, S(selector), 0, nullptr, nullptr);
}

object *ask_object(object *x, const char *selector) {
    // Null has two meanings here: the object does not answer the selector, or it answered with
    // null.
    return answers(x, selector) ? static_cast<object *>(object_method(x, S(selector))) : nullptr;
}

long ask_long(object *x, const char *selector, void *arg = nullptr) {
    // Not answering counts as 0, so a yes-or-no question defaults to no: a window without
    // "canclose" gets its Close command disabled.
    if (!answers(x, selector)) return 0;
    return static_cast<long>(reinterpret_cast<t_ptr_int>(object_method(x, S(selector), arg)));
}

// The commands of the Window menu carry the id of the chosen item as their first atom. Sent
// without atoms, for instance from a script, they do their work and the menu bar hears nothing.
void notify_from_args(long argc, atom *argv) {
    if (argc > 0 && argv) interface_menubar_process(atom_getlong(argv));
}

// --- The Window menu ------------------------------------------------------------------

std::string window_title(object *w) {
    // The attribute is looked up before it is read, since a listed window need not have a title. A
    // missing or empty title becomes "<untitled>".
    symbol *title = object_attr_get(w, S("title")) ? object_attr_getsym(w, S("title")) : nullptr;
    std::string t = title && title->name[0] ? title->name : "<untitled>";
    // Cut before sorting, so two titles that differ after byte 511 compare as equal.
    if (t.size() > 511) t.resize(511);
    return t;
}

void collect_window(object *w, void *) {
    // Both attributes have to exist as well as be nonzero, so a window of a class without
    // "listwindow" stays off the list.
    if (!w || !object_attr_get(w, S("listwindow")) || !object_attr_get(w, S("visible"))) return;
    if (object_attr_getlong(w, S("listwindow")) && object_attr_getlong(w, S("visible")))
        state().windows.push_back(w);
}

// --- Receiver methods ---------------------------------------------------------------------

void qor_updatemenu(t_qor *x, t_jm *menu) {
    if (!menu) return;
    // The object behind the native menu; a menu without one skips the snippet step.
    if (object *reference = static_cast<object *>(jm_getreference(menu))) {
        static const char *const kSnippetMenus[] = {"patchercontextmenu_box", "patchercontextmenu_dsp.tresk",
                                                    "patchercontextmenu_brz.tresk", "patchercontextmenu_velk"};
        static const char *const kSnippetCommands[] = {"pastefrom_box", "pastefrom_dsp.tresk", "pastefrom_brz.tresk",
                                                       "pastefrom_velk"};
        // The cast comes before the class is known. It is harmless because m->id is read after the
        // "menu" test in the condition below; keep that order.
        auto *m = reinterpret_cast<t_jmenu *>(reference);
        // One index ties the two name tables and the flags together: i = 1 pairs
        // "patchercontextmenu_dsp.tresk" with "pastefrom_dsp.tresk" and pastefrom[1]. New entries
        // go into all three at the same place.
        for (int i = 0; i < 4; ++i)
            if (object_classname(reference) == S("menu") && m->id == S(kSnippetMenus[i]) && !state().pastefrom[i]) {
                // Marks the submenu as current, so opening it again does not enumerate it again
                // until the flags are cleared.
                state().pastefrom[i] = true;
                jmenu_command_invalidate(S(kSnippetCommands[i]), nullptr, &x->ob);
            }
    }
    interface_setmenus_forwindow(x->activewindow, menu);
}

void qor_refreshmenu(t_qor *, t_jcommand *command) {
    // Invalidated without a menu or receiver, in contrast to the other refreshes here that pass
    // &x->ob.
    if (command) jmenu_command_invalidate(command->message, nullptr, nullptr);
}

// Answers 1 for enabled and 0 for disabled where the receiver can tell, and -1 where it leaves the
// state alone. The submenu commands of the first branch are invalidated and then run on to the -1
// at the end.
long qor_updatecommand(t_qor *x, symbol *message, long *) {
    if (!message) return -1;
    // Symbols are unique per text, so comparing pointers is enough.
    const auto is = [message](std::initializer_list<const char *> names) {
        for (const char *n : names)
            if (message == S(n)) return true;
        return false;
    };
    if (is({"openrecent", "openrecentproject", "openrecenthelpfile", "opentutorial", "subwindow", "subwindow2"}))
        jmenu_command_invalidate(message, nullptr, &x->ob);
    else if (is({"tracestep", "tracecontinue", "traceabort"}))
        return msg_debug_canstep() ? 1 : 0;
    else if (is({"tracepause"}))
        return msg_debug_canpause() ? 1 : 0;
    else if (is({"disablealldebugging"}))
        return static_cast<long>(msg_debug_gettraceflag());
    else if (is({"stopscheduler"}))
        return qor::kernel::sched_stopped() ? 0 : 1;
    else if (is({"resume"}))
        return qor::kernel::sched_stopped() ? 1 : 0;
    else if (is({"reference"}))
        return x->activewindow ? ask_long(x->activewindow, "reference_enable", jcommand_lookup(message)) : 1;
    else if (is({"documentation", "newproj"}))
        return 1;
    // A command named after an integer setting of the receiver shows it.
    if (object_attr_get(&x->ob, message)) {
        // The setting's value becomes the command's check mark. A setting that is not a
        // single-typed integer, such as a symbol or a float, changes nothing, and the memory is
        // freed in either case.
        long ac = 0;
        atom *av = nullptr;
        if (object_attr_getvalueof(&x->ob, message, &ac, &av) == 0 && ac > 0 && atom_gettype(av) == ATOM_LONG)
            jmenu_command_setstate(message, atom_getlong(av));
        if (av) sysmem_freeptr(av);
    }
    return -1;
}

void qor_dbupdated(t_qor *x) {
    // The snippets may have changed with the database, so the four submenus are enumerated afresh
    // when next opened.
    std::fill(std::begin(state().pastefrom), std::end(state().pastefrom), false);
    // Touching the attribute announces the update to whoever watches it, with no value changed.
    if (object_attr_get(&x->ob, S("dbupdatecomplete"))) object_attr_touch(&x->ob, S("dbupdatecomplete"));
}

long snaptogrid_notify(object *patcher, void *) {
    // A patcher that does not take the message is skipped by send_plain.
    send_plain(patcher, "snaptogrid_notify");
    return 0;
}

void qor_snaptogrid(t_qor *, long on) {
    // Sending the present value again costs nothing. Values are compared as they come, so going
    // from 1 to 2 counts as a change.
    if (on == g_qor_snaptogrid) return;
    // Stored before the patchers are told, since they may read the new value while handling the
    // notice.
    g_qor_snaptogrid = on;
    jmenu_command_setstate(S("snaptogrid"), on);
    patcher_eachdo(snaptogrid_notify, nullptr);
}

void qor_listwindows(t_qor *, t_jmenu *menu, t_jcommand *command) { interface_listwindows(menu, command); }

void qor_selectwindow(t_qor *, symbol *, long argc, atom *argv) {
    // The item id is the second atom here, not the first. The menu bar is told by
    // interface_selectwindow_fromcmd, so notify_from_args is not called as well.
    if (argc > 1 && argv) interface_selectwindow_fromcmd(atom_getlong(argv + 1));
}

void qor_closeall(t_qor *, symbol *, long argc, atom *argv) {
    // The window class is looked up without loading it; if it is not there, no window of it needs
    // closing.
    if (qorclass *c = class_getifloaded(S("nobox"), S("jwind"), nullptr)) {
        method m = class_method(c, S("closeall"));
        // A class without the message can yield method_false instead of null, so both are tested.
        // The method is called with no arguments: it acts for the class and not on one window.
        if (m && m != reinterpret_cast<method>(method_false)) fn_cast<long (*)()>(m)();
    }
    notify_from_args(argc, argv);
}

// Only the menu bar hears.
void qor_windowmenu_notify(t_qor *, symbol *, long argc, atom *argv) { notify_from_args(argc, argv); }

// The window work runs on the main thread; the menu bar hears at once.
void minimize_all(t_qor *, symbol *, short, atom *) { cocoa_utils_miniaturizeall(); }
void bring_all_to_front(t_qor *, symbol *, short, atom *) { cocoa_utils_bringalltofront(); }
void move_all_to_main_display(t_qor *, symbol *, short, atom *) { jwind_moveallwindowstomaindisplay(); }

void qor_minimizeall(t_qor *x, symbol *s, long argc, atom *argv) {
    // The deferred call gets no atoms, as the wrapper needs none; the item id is used right below,
    // while argv is still valid.
    defer(x, as_method(minimize_all), s, 0, nullptr);
    notify_from_args(argc, argv);
}
void qor_bringalltofront(t_qor *x, symbol *s, long argc, atom *argv) {
    defer(x, as_method(bring_all_to_front), s, 0, nullptr);
    notify_from_args(argc, argv);
}
// Unlike its neighbours, this command ignores its atoms and does not tell the menu bar.
void qor_moveallwindowstomaindisplay(t_qor *x, symbol *s, long, atom *) {
    defer(x, as_method(move_all_to_main_display), s, 0, nullptr);
}

void show_console(t_qor *, symbol *, short, atom *) { qorwindowcontroller_showstandalone_frominterface(); }

void qor_qorwindow(t_qor *x, symbol *s, long argc, atom *argv) {
    defer(x, as_method(show_console), s, 0, nullptr);
    notify_from_args(argc, argv);
}

void qor_showclue(t_qor *, symbol *, long argc, atom *argv) {
    // When the target is hosted the clue window is left closed, yet the menu bar is still told
    // that the item was used.
    if (!(qor_target_flags_get() & QOR_TARGET_HOSTED)) jclue_show(nullptr, nullptr, nullptr);
    notify_from_args(argc, argv);
}

// Commands registered with this are accepted without effect.
void qor_accepted(t_qor *, symbol *, long, atom *) {}

// Shows or hides the magnifier lens (the editor's, when it is there).
void qor_magnifier(t_qor *, symbol *, long, atom *) {
    // Looked up at each use; with no function bound to the name the command does nothing.
    if (auto toggle = qor::kernel::bound_function<void (*)()>("##magnifier_toggle##")) toggle();
}

// "qorinwmenu 0" sets the hide flag, and console_in_window_menu then answers false; any other
// number shows the item.
void qor_qorinwmenu(t_qor *, long shown) { state().hide_console_item = shown == 0; }

void qor_updateclippings(t_qor *x) { jmenu_command_invalidate(S("pastefrom"), nullptr, &x->ob); }

}  // namespace

namespace qor::app {

// The argument types matter beyond the call itself: answers() accepts a method when its first type
// is ARG_DIRECT, and the handlers taking t_jm, t_jmenu or t_jcommand pointers need that form.
void menu_commands_add(qorclass *c) {
    const doc_mark none = doc_mark::unmarked;
    receiver_addmethod(c, none, as_method(qor_updatemenu), "updatemenu", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_refreshmenu), "refreshmenu", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_updatecommand), "updatecommand", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_dbupdated), "dbupdated", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_snaptogrid), "snaptogrid", ARG_LONG);
    receiver_addmethod(c, none, as_method(qor_listwindows), "listwindows", ARG_DIRECT);
    // The submenu commands select a window just as the main one does, so the three names share a
    // handler.
    for (const char *s : {"window", "subwindow", "subwindow2"})
        receiver_addmethod(c, none, as_method(qor_selectwindow), s, ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_closeall), "closeall", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_minimizeall), "minimizeall", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_bringalltofront), "bringalltofront", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_windowmenu_notify), "hidesubs", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_moveallwindowstomaindisplay), "moveallwindowstomaindisplay", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_magnifier), "magnifier", ARG_ATOMS);
    // Arrangement commands that are taken without doing anything.
    for (const char *s : {"cascade", "tilehorizontally", "tilevertically", "restoreall"})
        receiver_addmethod(c, none, as_method(qor_accepted), s, ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_qorwindow), "qorwindow", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_showclue), "showclue", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_qorinwmenu), "qorinwmenu", ARG_LONG);
    receiver_addmethod(c, none, as_method(qor_updateclippings), "updateclippings");
    receiver_addmethod(c, none, as_method(qor_accepted), "editmenustatus", ARG_ATOMS);
}

bool console_in_window_menu() { return !state().hide_console_item; }

}  // namespace qor::app

extern "C" {

void interface_linkfunctions(void) {
    // Later calls return at once; interface_init calls this too, so an earlier call from elsewhere
    // does no harm.
    static bool done = false;
    if (done) return;
    done = true;
    // Interns the names and drops the results; nothing is bound to them here.
    for (const char *s : {"openrecent", "tracestep", "tracecontinue", "traceabort", "tracepause", "traceenable",
                          "tracedisable", "stopscheduler", "resume", "removeallwiretaps", "movetomainscreen", "prev",
                          "openrecentproject", "openrecenthelpfile", "opentutorial", "newproj", "treskaudio",
                          "treskbrizel", "snippetinfo", "disablealldebugging"})
        gensym(s);
}

void interface_init(void) {
    // Done before the folder is looked for, so the setting and the command names are there even if
    // the return below is taken.
    gensym("g_qor_snaptogrid")->binding = &g_qor_snaptogrid;
    interface_linkfunctions();
    t_path folder = 0;
    // A nonzero result means not found. No menus, colours or themes are set up in that case.
    if (path_sysnameinpath("interfaces", &folder) != 0) {
        cpost("no interfaces folder, you are in serious trouble!");
        return;
    }
    jmenu_init();
    // The definition is read after jmenu_init and before the ids are given, which refer to
    // commands by their names.
    jmenu_interface_fromfile("qorinterface.json", folder);
    jmenu_command_setid(S("quit"), fourcc("quit"));
    jmenu_command_setid(S("about"), fourcc("abou"));
    jmenu_command_setid(S("preferences"), fourcc("pref"));
    // The named interface colours, then the themes that may change them.
    t_ptr_size size = 0;
    // The size itself is not used; asking for it tests whether the file exists, so a missing
    // colour file is passed over.
    if (path_getfilesize("qorcolors.json", folder, &size) == 0) jcolor_interface_fromfile("qorcolors.json", folder);
    qor::kernel::logged_step("jcolor_initthemes", [folder] { jcolor_initthemes(folder); });
    // The file browser's per-package categories need the toolbars read above.
    if (auto categories = qor::patcher::interface_step_get("browsercategories_startup")) categories();
}

short interface_process(t_atom_long id, object *window) {
    // The result is kept until the menus have been updated, so they already show what the command
    // changed when the caller gets it, narrowed to a short.
    const long result = jmenu_process(id, window);
    jm_update();
    return static_cast<short>(result);
}

object *interface_gettopwindow(void) { return active_window(); }

object *interface_gettopnonfloatingwindow(void) {
    object *qor = qor::app::bound_receiver();
    return qor ? object_attr_getobj(qor, S("activenonfloatingwindow")) : nullptr;
}

void interface_setmenus_default(void) {
    // Everything is switched off first and the six edit commands come back on after it; the other
    // way round, they could be switched off again.
    jmenu_command_enableall_fortarget(S("owner"), 0);
    jmenu_command_enableall_fortarget(S("window"), 0);
    if (state().editmenu_override)
        for (const char *s : {"cut", "copy", "paste", "undo", "redo", "selectall"}) jmenu_command_enable(S(s), 1);
    // The snippet flags are cleared here too, not just by qor_dbupdated, so a fall back to the
    // defaults also causes a fresh enumeration.
    std::fill(std::begin(state().pastefrom), std::end(state().pastefrom), false);
}

void interface_setmenus_forwindow(object *window, t_jm *menu) {
    // With the override on, the window and the menu are not looked at: Close, the release notes
    // text and the menu's own "update" are all skipped.
    if (state().editmenu_override) {
        interface_setmenus_default();
        return;
    }
    object *reference = nullptr;
    // A null menu means a general refresh and goes on without a reference. A menu that has no
    // object behind it is left alone entirely.
    if (menu) {
        reference = static_cast<object *>(jm_getreference(menu));
        if (!reference) return;
    }
    // A target window set by the menu code takes precedence over the one passed in.
    if (object *target = jmenu_gettargetwind()) window = target;
    object *assoc = nullptr;
    if (window) {
        // A jwind gets the "window" commands enabled; any other object, like no window at all,
        // gets the defaults with both groups off.
        if (object_classname(window) == S("jwind"))
            jmenu_command_enableall_fortarget(S("window"), 1);
        else
            interface_setmenus_default();
        assoc = ask_object(window, "getassoc");
        // An object bound to "closetarget" decides about Close in place of the window, even if it
        // does not answer and so counts as no.
        object *closetarget = bound("closetarget");
        const long canclose = closetarget ? ask_long(closetarget, "enableclose") : ask_long(window, "canclose");
        // Set after the group calls above, which would otherwise overwrite these two single
        // commands.
        jmenu_command_enable(S("close"), canclose != 0);
        jmenu_command_enable(S("selectwindow"), window != active_window());
    } else {
        interface_setmenus_default();
    }
    // The menu's object may adjust itself for the window's associated object, which is null
    // without a window or when the window has none.
    if (reference && answers(reference, "update")) object_method(reference, S("update"), assoc);
    // The class is checked before the cast, since the id field exists in a t_jmenu alone.
    if (reference && object_classname(reference) == S("menu")) {
        symbol *id = reinterpret_cast<t_jmenu *>(reference)->id;
        // Windows open, close and change titles between uses, so the list is marked stale each
        // time one of these menus is prepared.
        if (id == S("windowmenu") || id == S("windowsubmenu")) jmenu_command_invalidate(S("window"), nullptr, nullptr);
    }
    // The translated text is copied because a symbol's text is shared and must not be edited.
    // English gives "Qor 9.1.2 Release Notes"; a translation without "%s" is used as it stands.
    std::string notes = symbol_tr(S("Qor %s Release Notes"))->name;
    if (const size_t at = notes.find("%s"); at != std::string::npos) notes.replace(at, 2, "9.1.2");
    jmenu_command_settext(S("doctesting"), notes.c_str());
    jmenu_command_setstate(S("showmatrixprobe"), bound("__brz_matrix_probe_receive") ? 1 : 0);
}

// Just stores the flag; the menus follow at the next interface_setmenus call.
void interface_editmenuoverride_enable(long flag) { state().editmenu_override = flag != 0; }

char interface_qor_is_in_startup(void) {
    // Walks from the current event context outwards, so an event nested inside start-up still
    // counts as start-up.
    for (t_eventcontext *c = eventcontext_get(); c; c = c->previous)
        if (c->kind == EVENTCONTEXT_CLASS_STARTUP) return 1;
    return 0;
}

void interface_listwindows(t_jmenu *menu, t_jcommand *command) {
    // Emptied even when the arguments are refused, so no window pointers from an earlier run stay
    // behind.
    state().windows.clear();
    if (!menu || !command) return;
    // The old entries go first, or each refresh would append the list once more.
    jmenu_clearenums(menu, command);
    qor::app::each_window(collect_window, nullptr);
    std::vector<std::pair<std::string, object *>> sorted;
    // The titles are fetched once and kept beside the windows, so the order and the shown text
    // agree.
    for (object *w : state().windows) sorted.emplace_back(window_title(w), w);
    // Byte order puts "Zeta" before "alpha". Windows with equal titles, such as several
    // "<untitled>", keep the order in which each_window gave them.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return std::strcmp(a.first.c_str(), b.first.c_str()) < 0; });
    for (const auto &[title, w] : sorted) {
        t_jmenuitem *item = nullptr;
        jmenu_addenum2(menu, command, title.c_str(), &item);
        // The window's address is kept as a number in the item; interface_selectwindow_fromcmd
        // turns it back when the entry is chosen.
        if (item) item->value = reinterpret_cast<t_ptr_int>(w);
    }
    cocoa_utils_updatewindowsmenu();
}

// The standalone menu-bar object hears which Window-menu entry was used.
void interface_menubar_process(t_atom_long id) {
    t_jmenuitem *item = jmenuitem_fromid(id);
    object *menubar = bound("menubar");
    if (!item || !menubar) return;
    atom a;
    // The menu bar gets the item's position in the menu, not the id this function was called with.
    atom_setlong(&a, item->position);
    object_method_typed(menubar, S("windowmenuindex"), 1, &a, nullptr);
}

void interface_selectwindow_fromcmd(t_atom_long id) {
    t_jmenuitem *item = jmenuitem_fromid(id);
    // An item without a value is not a window entry; it skips to the notice at the end.
    if (item && item->value) {
        auto *assoc = reinterpret_cast<object *>(item->value);
        // The window may have closed since the list was built, so the stored address is checked
        // before it is asked for its window. If that fails, the function returns and the menu bar
        // is not told.
        object *window = is_object(assoc) ? ask_object(assoc, "getwind") : nullptr;
        if (!window) return;
        // With the option key held, the window is moved to the main screen before it is brought to
        // the front.
        if (jm_optionheld()) send_plain(window, "movetomainscreen");
        send_plain(window, "bringtofront");
    }
    interface_menubar_process(id);
}

}  // extern "C"

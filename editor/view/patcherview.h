// The patcher view: the object that binds one patcher to one place on
// screen (a window, a tab, a pop-up, a view embedded in a box). Its messages
// and attributes are how the rest of the program talks to the editor; its
// canvas (PatcherComponent) draws and takes the mouse and keys.
#pragma once

#include <string>
#include <vector>

#include "editor/canvas/selection_info.h"
#include "qor/qor.h"

namespace juce {
class Component;
}

namespace qor::editor {

class PatcherComponent;
class PatcherviewMouseListener;

struct patcherview {
    object ob;
    void *obex;
    object *patcher;
    object *owner;
    object *holder;
    long ownsholder;
    PatcherComponent *canvas;
    void *patcherframe;  // the window's frame; none until the frame exists
    void *jgraphics;
    symbol *title;
    char visible;
    char locked;
    char autolockunselected;
    char operateselected;
    char unlockedinteraction;
    char patchingmargin;
    char presentation;
    char ismappingenabled;
    char enablehscroll, enablevscroll;
    char skipactivatereport;
    char listwindow;
    char rebuildingwindow;
    char grid;
    char gridsnap;
    char snaptoobjects;
    char toolbarvisible;
    char active;
    char closing;
    char showcpuusage;
    symbol *toolbarid;
    object *findmaster;
    void *findqelem;
    char findvisible, findselectall;
    long findcount, findsubcount, findcursor;
    atom *findresults;  // a box id per match of this patcher
    atom *findsubs;     // per subpatcher with matches: its id and its count
    char findvisible_locked;
    long drawerwidth;
    double minimumviewspan[4];
    std::vector<PatcherviewMouseListener *> *mouselisteners;
    object *drawercontroller;
    object *keydelegate;
    std::vector<object *> *tempwindows;
    object *captionowner;
    char fitinwindow;
    char overridelockedcommandenable;
    object *commandupdatetask;
    long selinfo_context;
    char console_hasmessages, console_error, console_warning;
    object *mapping_ctx_box;
    object *targetbox;
    char inhibitosboundsconstraints;
    long aspectwidth, aspectheight;
    symbol *aspectcmd;
    object *savingtab;
    long commandupdate_requests;  // how often the command update was scheduled
    // --- Commands: the selection summary the enablers share within one event
    _pvselinfo selinfo;
    char selinfo_known;  // selinfo_context names the event selinfo was made in
    object *qorsidebar;  // the console's view in this window's drawer, made on first use
    // Where the canvas was on screen when its window was last hidden: what
    // the view answers for its rectangle while the window is closed.
    t_rect hiddenrect;
    char hashiddenrect;
};

inline patcherview *as_view(object *x) { return reinterpret_cast<patcherview *>(x); }

// Whether x is a view of this class (this copy's class, in tests that carry
// their own).
bool is_patcherview(object *x);

// Schedules the view's command update once on the main thread.
void patcherview_commandupdate(patcherview *x);

// The file browser's pop-up that serves the view: shrunk out of the way
// (flags bit 0, while a drag is active over the view) or freed (the view
// deactivated or locked). Nothing while Shift is held.
void patcherview_hideslideouts(patcherview *x, long flags);

// The count of views in existence.
long patcherview_instances();

// The window's root view: the one the holder names, else the view itself.
object *patcherview_rootview(patcherview *x);
// Shows the view (front: bring it forward and give it the focus) or hides it.
void patcherview_dovisible(patcherview *x, long front);
void patcherview_invis(patcherview *x);
// The messages of showing, activating, closing and saving.
void patcherview_register_visibility(qorclass *c);
// The messages through which the view's drawing context is set and read.
void patcherview_register_context(qorclass *c);
// The box components' side of the view: layers, contained components, progress.
void patcherview_register_boxes(qorclass *c);

// Geometry: the attribute accessors of the rectangles, the span, the
// visible canvas rectangle and the pixel scale, and the messages of toolbar
// item bounds and pop-up menus.
t_qor_err patcherview_rect_set(patcherview *x, object *attr, long ac, atom *av);
// What the view's rectangle measures: the frame's tabs while the window
// shows tabs (they take the canvas's place), else the canvas; null without
// a canvas.
juce::Component *patcherview_measured_component(patcherview *x);
t_qor_err patcherview_windowrect_set(patcherview *x, object *attr, long ac, atom *av);
t_qor_err patcherview_viewspan_get(patcherview *x, object *attr, long *ac, atom **av);
t_qor_err patcherview_visiblecanvasrect_get(patcherview *x, object *attr, long *ac, atom **av);
t_qor_err patcherview_visiblecanvasrect_set(patcherview *x, object *attr, long ac, atom *av);
t_qor_err patcherview_pixelscalefactor_get(patcherview *x, object *attr, long *ac, atom **av);
void patcherview_register_geometry(qorclass *c);
// The aspect command ("aspect_none", "aspect_square", "aspect_W:H"): sizes
// the window to the ratio at its present height; the same command again
// does nothing.
void patcherview_aspect(patcherview *x, symbol *aspect);

// The toolbar bits the patcher keeps for its next opening: each toolbar that
// is not pinned (1 left, 2 top, 4 right, 8 bottom), written to the patcher's
// "toolbars_unpinned_last_save".
void patcherview_update_unpinned_toolbars(patcherview *x);

// What a view asks of its window's frame, filled in by the frame's source;
// a view without a frame asks nothing.
struct patcherframe_calls {
    // The frame of a view shown in a window of its own, around its canvas,
    // and its end; the frame bounds that hold a canvas rectangle.
    void *(*make)(object *view) = nullptr;
    void (*destroy)(void *frame) = nullptr;
    void (*bounds_for_canvas)(void *frame, t_rect *r) = nullptr;
    // The bits of the frame's toolbars that are not pinned (a missing
    // toolbar counts as pinned).
    long (*unpinned_toolbars)(void *frame) = nullptr;
    void (*toolbar_changed)(void *frame) = nullptr;  // rebuild the window's toolbars
    void (*repaint_toolbars)(void *frame) = nullptr;  // they paint the active view's commands
    void (*restart_toolbar_timers)(void *frame) = nullptr;  // the four toolbars update again soon
    void (*update_toolbars)(void *frame) = nullptr;  // the four toolbars' items follow their commands now
    void (*show_obtrusive_errors)(void *frame) = nullptr;   // the latest in the message bar
    void (*rebuild_tabs)(void *frame) = nullptr;
    void (*reorient_tabs)(void *frame) = nullptr;  // the tab bar where the patcher asks
    // The frame's tab component while the window shows tabs, else null.
    juce::Component *(*tabs_component)(void *frame) = nullptr;
    // After the view's lock changed: the find bar follows the mode (its
    // master, whether it shows and whether it offers Select All), and a
    // locked view closes the format palette of the frame's bar when it shows.
    void (*find_follow_mode)(void *frame, object *master, bool visible, bool selectall) = nullptr;
    void (*close_format_palette)(void *frame) = nullptr;
    // Closes the drawer when it shows the tab of that name (none: any).
    void (*close_patcher_drawer)(void *frame, symbol *name) = nullptr;
    // Opens the drawer showing that view's component.
    void (*show_in_drawer)(void *frame, object *shown) = nullptr;
    // Whether the drawer is open; whether the frame itself lies in another
    // frame's drawer (the frame of a view shown there).
    bool (*drawer_open)(void *frame) = nullptr;
    bool (*in_drawer)(void *frame) = nullptr;
    // The view of the frame's shown tab; null when the frame has no tabs or
    // that tab's view is gone.
    object *(*current_tab_view)(void *frame) = nullptr;
    // Grows a saved window rectangle by the frame's bars: the top bars that
    // take the patcher's space, the left-hand bar and the shown clue bar.
    void (*grow_saverect)(void *frame, t_rect *r) = nullptr;
    // The name of the tab the drawer shows; null when it is closed.
    symbol *(*drawer_tab)(void *frame) = nullptr;
    // The find bar: shown for a master (with Select All or without) or
    // slid closed; its text, flags, two result texts and stepping buttons.
    void (*find_show)(void *frame, object *master, bool selectall) = nullptr;
    void (*find_hide)(void *frame) = nullptr;
    // Whether the bar shows, fully slid in and not closing.
    bool (*find_is_open)(void *frame) = nullptr;
    bool (*find_get_text)(void *frame, std::string *text) = nullptr;
    void (*find_set_text)(void *frame, const char *text) = nullptr;
    unsigned long (*find_get_flags)(void *frame) = nullptr;
    void (*find_set_flags)(void *frame, unsigned long flags) = nullptr;
    void (*find_set_result)(void *frame, int which, const char *text) = nullptr;
    void (*find_set_enablement)(void *frame, bool on) = nullptr;
    // Makes the tab that shows the view's canvas the current one; false when
    // no tab shows it.
    bool (*show_tab_of_view)(void *frame, object *view) = nullptr;
    // Shows the info bar's menu when the bar offers one.
    void (*show_info_menu)(void *frame) = nullptr;
    // The info bar: an entry of a kind for an inlet or outlet index, with a
    // title and text (UTF-8); cleared after the kind's delay or at once.
    void (*write_info)(void *frame, long kind, long index, const char *title, const char *text) = nullptr;
    void (*clear_info)(void *frame, long kind, long atonce) = nullptr;
    // Shows or hides the clue bar under the canvas.
    void (*set_cluebar_visible)(void *frame, bool show) = nullptr;
    // Opens the save-by-name field for its owner object.
    void (*show_save_by_name)(void *frame, object *owner) = nullptr;
    // The click screen for an owner (border: top, left, bottom, right), and
    // its removal.
    void (*add_click_screen)(void *frame, object *owner, const long border[4]) = nullptr;
    void (*remove_click_screen)(void *frame) = nullptr;
};
patcherframe_calls &patcherframe_table();

// --- Modes, selection and insertion (patcherview_modes.cpp) ---
// Lock or unlock (editor target only; an associated object may keep the
// view locked), and switch between patching and presentation layouts.
void patcherview_setlocked(patcherview *x, long lock);
void patcherview_setpresentation(patcherview *x, long on);
// The selection services other code calls on a view (whether a box is
// selected: the exported patcherview_isboxselected).
void patcherview_addboxestoselection(object *view, long count, atom *boxes);
void patcherview_addlinestoselection(object *view, long count, atom *cords);
void patcherview_deselectall(object *view);
// Scrolls to the boxes (or tints them); the tint component when asked for.
void *patcherview_showboxes(object *view, long count, atom *boxes, atom *perbox, bool scroll, bool animate,
                            bool tint, bool returnComponent);
object *patcherview_getpatcherowner(object *view);
object *patcherview_getmixerpatcherowner(object *view);
// Inserting boxes at a canvas point, each one undoable edit of the patcher's
// controller that selects the new box.
void patcherview_insertobjectat(object *view, long count, atom *atoms, t_pt pt);
void patcherview_insertobj_withdictionary(object *view, long count, atom *atoms, t_pt pt, t_dictionary *d);
object *patcherview_inserttextobj_autocomplete(object *view, long count, atom *atoms, t_pt pt, long completion);
void patcherview_insertmessageat(object *view, long count, atom *atoms, t_pt pt);
void patcherview_doinsert(object *view, t_dictionary *box);
// The next insertion does not count as one at an unmoved mouse (which the
// controller would place beside the previous box).
void patcherview_forget_insertion_mouse();
// The flags an insertion passes to the controller: 2137, +1024 with
// patching mechanics and Shift outside presentation, +32 when the mouse
// (global position) has not moved since the previous insertion.
long patcherview_insertion_flags(object *view, bool shift, int mousex, int mousey);
// The view's messages of file types, and (editor target) of insertion.
void patcherview_register_filetypes(qorclass *c);
void patcherview_register_insertion(qorclass *c);

// --- Key commands (patcherview_keycommands.cpp) ---
// Centre insertion and drops, delegated keys, the key-command and recent
// menus, cords under boxes, pasting a file, the info bar's menu.
void patcherview_register_keycommands(qorclass *c);
// How the view's menus open: the popup call (a test may play it; null: the
// desktop's popup), answering the chosen id or 0.
struct patcherview_menu_calls {
    int (*popup)(t_jpopupmenu *menu, t_pt screen, int defitem) = nullptr;
};
patcherview_menu_calls &patcherview_menus();
int patcherview_popupmenu(t_jpopupmenu *menu, t_pt screen, int defitem);

// --- Find bar (patcherview_find.cpp) ---
void patcherview_register_find(qorclass *c);
// Shows the window's find bar for this view (its find master's when locked).
void patcherview_find(patcherview *x);
// The commands "find" (shows the bar), "findnext" and "findprev" (step
// through the results), and their enablers.
void *patcherview_find_command(patcherview *x, symbol *s, long argc, atom *argv, atom *rv);
void *patcherview_findstep_command(patcherview *x, symbol *s, long argc, atom *argv, atom *rv);
long patcherview_find_enable(patcherview *x, symbol *s);
long patcherview_findstep_enable(patcherview *x, symbol *s);
// The deferred search the view's find task runs; the results' end.
void patcherview_findqfn(patcherview *x);
void patcherview_findfree(patcherview *x);
// The subpatcher menu's item: the patcher's description (at most 512 bytes,
// cut between characters) and its count of matches.
std::string patcherview_find_menu_item(object *patcher, t_atom_long count);

// --- Mapping (patcherview_mapping.cpp) ---
// The mapping commands with their enablers, the engine's "mappingenabled"
// and the learning-focus box.
void patcherview_register_mapping(qorclass *c);

// --- Tints (patcherview_tints.cpp) ---
// "tinge", "fadetinge", "tingeobject" and "showtarget".
void patcherview_register_tints(qorclass *c);

// --- Component services and the edit box (patcherview_services.cpp) ---
// The window's frame: the view's own, else its root view's; null.
void *patcherview_framecomponent(patcherview *x);
// The view of the tab the window shows: the root view's frame tells; the
// view itself without a frame, the root view when the frame shows no tab.
object *patcherview_currenttabview(patcherview *x);
// The messages reaching the view's components and a box's text editing.
void patcherview_register_services(qorclass *c);
// --- Commands (patcherview_commands.cpp) ---
// Registers the command selectors with their enablers, the dispatcher
// ("command", "anything"), "updatecommand" and the toolbar visibility.
void patcherview_register_commands(qorclass *c);
// --- Window services (patcherview_window_services.cpp) ---
// The holder's messages, the boxes' re-creation and the temporary windows.
void patcherview_register_window_services(qorclass *c);
// The window rectangle a patcher saves for the view.
void patcherview_getsaverect(patcherview *x, t_rect *r);
// The part of the canvas that shows on screen, in canvas units: the content
// clipped by every component around it (all zeros when nothing shows).
void patcherview_getvisiblecanvasrect(patcherview *x, t_rect *r);
// Every command passes here: dropped (and logged) while an edit is open,
// routed, offered to the owner, else run by the class; then a command update.
void *patcherview_command(patcherview *x, symbol *s, long argc, atom *argv, atom *rv);
// Nonzero when the command is enabled for the view (the owner may answer).
long patcherview_updatecommand(patcherview *x, symbol *s, long *unused);
// A command added at run time (extensions, browser categories): routing 4,
// no method of its own; a later one of the same name replaces it.
void patcherview_addcommand_dynamic(method command, method enabler, symbol *name);
// In a locked view, or for a box of this canvas that keeps the focus while
// unlocked, the focused box decides the item (handled is set); 0 otherwise.
long patcherview_focusedbox_menu_enable(patcherview *x, symbol *item, long *handled);
// 1 when the command shows on the frame's toolbars; with apply_mods the
// patcher's own additions and exclusions count.
long patcherview_toolbarcommandvisible(patcherview *x, symbol *command, long apply_mods);
void patcherview_updatevisibletoolbarcommands(patcherview *x);

}  // namespace qor::editor

extern "C" {
// Registers the class "patcherview" in "nobox"; a second call does nothing.
void patcherview_initclass(void);
// The command function that does nothing and the enable function that always enables.
long patcherview_donothing_enabler(object *x, symbol *s);
long patcherview_always_enable(object *x, symbol *s);
}

// The console controller "qorwindowcontroller": the object behind every
// console window. It builds a small locked patcher holding the row viewer
// box, the search rows and the command line, shows it as the standalone
// console window or inside the sidebar of a patcher window, carries the
// console's commands with their enable rules, keeps the console preferences
// and lays the boxes out whenever the window changes size. One standalone
// controller at most; a sidebar controller per patcher window.
// Main thread only.
#pragma once

#include "qor/qor.h"

struct t_qorviewerbox;

namespace qor::editor::console {

struct t_repler;

struct t_qorwindowcontroller {
    object ob;
    object *patcher;          // the console's own patcher
    object *patcherview;      // the view that shows it
    object *rootpatcher;      // in a sidebar: the host window's root patcher
    object *rootpatcherview;  // in a sidebar: the host window's root view
    object *activepatcher;    // the host's current tab: the command line's controllee
    t_qorviewerbox *viewer;
    t_repler *repler;         // the command line while it shows
    void *saveclock;
    t_dictionary *replstate;  // the command line's shortcuts while it is hidden
    char showonlyerrors;
    char currentpatcheronly;
    char popupguard;          // set while a search row's menu is open
    char now;                 // follow the newest row
    char showtimestamps;
    char showrepl;
    char fontguard;
    t_atom_long sidebar;
    t_linklist *searchrows;   // top row first
    void *windowlistener;     // the standalone window's component listener
    object *activeview;       // set by the patcher view around a command
    symbol *fontname;         // the font the font panel shows for the console
    double fontsize;
    char fontface;
};

// A search row's band in the console patcher.
constexpr double kSearchRowHeight = 30;

// What the search rows give the controller. Their source fills the table
// when the library loads; an empty entry does nothing (no rows are made,
// the filter is the viewer's own).
struct search_row_calls {
    // A new row just below `after`, or at the top when it is null; the row.
    object *(*insert)(t_qorwindowcontroller *x, object *after) = nullptr;
    // Frees the row's boxes and the row; -1 when the row is not the controller's.
    long (*remove)(t_qorwindowcontroller *x, object *row) = nullptr;
    // Hands the rows' criteria to the viewer's list and shows the rows again.
    void (*recompute)(t_qorwindowcontroller *x) = nullptr;
    // Places the row's boxes in its band (index from the top, view width).
    void (*layout)(t_qorwindowcontroller *x, object *row, long index, double width) = nullptr;
    // A row following "this patcher" takes the new patcher; whether it changed.
    bool (*follow)(t_qorwindowcontroller *x, object *row, object *patcher) = nullptr;
    // One row, criterion (1 class, 2 patcher, 3 object, 4 device) is value.
    void (*filter_to_one)(t_qorwindowcontroller *x, long criterion, object *value) = nullptr;
};
search_row_calls &search_row_table();

// Lays the boxes out in the view's rectangle: the search rows from the top,
// the viewer below them, the command line at the bottom.
void controller_layout(t_qorwindowcontroller *x);
// The rows' filter again (through the search rows, else the viewer's list).
void controller_recompute_filter(t_qorwindowcontroller *x);
// The host window's current tab changed (or the console entered a drawer).
void controller_set_active_patcher(t_qorwindowcontroller *x, object *patcher);
// Makes the command line (kept shortcuts back) with the active patcher as
// its controllee.
void controller_show_command_line(t_qorwindowcontroller *x);
// Applies a font (name may be null, a size not above 0 keeps the size); a
// null controller or the standalone one also stores the preferences.
void controller_setfont(t_qorwindowcontroller *x, symbol *name, double size);

// The standalone console: opened (from_interface: the Window menu, where
// Option moves an open window to the main display); 0, or -1 when this
// program does not open one.
long controller_showstandalone(bool from_interface);
t_qorwindowcontroller *controller_standalone();
// Whether x is a controller that has not been freed (a deferred call that
// names one asks first).
bool controller_alive(const t_qorwindowcontroller *x);
// The standalone console's patcher, or null.
object *controller_standalonepatcher();
// Makes a sidebar console for the host view; the console's view for the drawer.
object *qorwindowcontroller_drawer(object *hostview);
// Opens the console in the sidebar of the object's window filtered on it.
void controller_showoutput(object *x);
// Clears the console object's rows from the main thread.
void qorwindowcontroller_clearall();

// The process-wide console settings.
void controller_saved_rect(double r[4]);
symbol *controller_fontname();
double controller_fontsize();

// The class and its preferences (the console's class set-up calls it).
void qorwindowcontroller_initclass();
// The commands and their enablers, on the class.
void controller_register_commands(qorclass *c);

}  // namespace qor::editor::console

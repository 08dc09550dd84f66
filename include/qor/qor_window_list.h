/* The window list: the program's top-level windows, the holders among them,
   "Untitled" numbers for new documents, and bringing windows back onto the
   main display. Main thread only.

   The "jwind" class also answers these messages (see the holder's class):
   per window "close" (0 closed or hidden, -1 refused or cancelled),
   "minimize", "restore", "zoomwindow", "refresh", "selectwindow",
   "sendwindowtoback", "previouswindow", "nextwindow" (atom lists), and
   "save", "saveas" (0 saved, -1 not), "withnativehandle", "movetomainscreen",
   "bringtofront", "sendtoback", "sendbehind", "canclose" (direct calls).
   The class methods "closeall" (long (*)(void): 0 when every window closed,
   -1 at the first refusal) and "iterate" (void *(*)(fn, arg), fn called as
   long fn(object *owner, void *arg, object *holder) until one answers
   non-zero, which is then the answer) are called through the class, with no
   holder. */
#ifndef QOR_WINDOW_LIST_H
#define QOR_WINDOW_LIST_H

#include "qor_types.h"

QOR_BEGIN_C

/* The number of top-level windows (holders' windows and others). */
QOR_API long jwind_getcount(void);
/* The holder of the window at that index, or null when it is no holder's. */
QOR_API object *jwind_getat(long index);
/* The holder of the active top-level window, or null. */
QOR_API object *jwind_getactive(void);
/* 0 while a holder's window is zoomed (full screen), else 1. */
QOR_API long jwind_canfullscreen(void);
/* "Untitled1", "Untitled2", ...: each call takes the next number. */
QOR_API symbol *jwind_nextuntitled(void);
/* "Untitled". */
QOR_API const char *jwind_getuntitledprefix(void);
/* A restored window uses Untitled<n>: later numbers start above it. */
QOR_API void jwind_setuntitlednum_inuse(long n);

/* Window order among the holders' windows (front to back). */
QOR_API object *jwind_getnext(object *holder);
QOR_API object *jwind_getprev(object *holder);
QOR_API object *jwind_gettopwindow(void);
QOR_API object *jwind_getbottomwindow(void);
/* Clears the receiver's active-window attributes that hold the holder. */
QOR_API void jwind_checkactive(object *holder);
/* For a toolkit top-level window (a juce::TopLevelWindow *): 1 when it is a
   holder's window and its holder is the receiver's
   "activenonfloatingwindow", else 0. */
QOR_API long jwind_isactivenonfloatingwindow(void *window);
/* For a toolkit top-level window: 1 when it is a holder's floating window,
   else 0. */
QOR_API long jwind_isfloating(void *window);
/* Tells the window layer whether the program is in front (1) or not (0). */
QOR_API void jwind_notifyprocessactive(long active);
/* Hides every temporary window (menus, bubbles, pop-ups); at shut-down. */
QOR_API void jwind_close_temporaries(void);
/* Every holder's window re-reads its look. */
QOR_API void jwind_refreshall(void);
/* Every owner is sent "refreshscrollbarmode". */
QOR_API void jwind_refreshscrollbarmode(void);

/* Moves a toolkit component (a juce::Component *) that lies off the main
   display's user area to (left + dx, top + dy) of that area, 100 and 100
   without offset pointers. Given pointers receive the offsets plus the
   title-bar height, so the next component lands one title bar further. */
QOR_API void jwind_movecomponenttomainscreen(void *component, long *xoffset, long *yoffset);
/* The same for every window on the desktop, cascading. */
QOR_API void jwind_moveallwindowstomaindisplay(void);
/* Minimises every holder's window. */
QOR_API void cocoa_utils_miniaturizeall(void);
/* Brings the program in front: the holders' windows rise above the other
   programs' windows in their order, and the frontmost becomes active. */
QOR_API void cocoa_utils_bringalltofront(void);

/* The menu layer's part in the window commands chosen from a menu: tells
   the standalone menu-bar object (bound to "menubar") the position of the
   menu item with that id as "windowmenuindex"; nothing when there is no
   such item or no such object. */
QOR_API void interface_menubar_process(t_atom_long id);

QOR_END_C

#endif

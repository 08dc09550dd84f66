/* Popup holders: the class "jpopupholder" ("nobox"), with which a patcher
   view shows itself as a borderless panel attached to another window (a
   palette, a colour popup, a help overlay) instead of in a window of its
   own. It is made with the view object and, optionally, a dictionary of its
   attributes (autodismiss, followownerview, ownerview, toolbarcmd, drawarrow,
   borderthickness, animationtime and the like), and answers the holder
   messages a view sends its window: "vis", "invis", "getrect", "setrect",
   "willsetwindowrect", "didsetwindowrect", "getdefaultfocuscomponent",
   "getcomponentpeer", "paintsbackground", "helpok" and "notify". Hiding
   stores the panel's bounds as the view's patcher's "defrect". Main thread
   only. */
#pragma once

#include "qor_export.h"

QOR_BEGIN_C

/* Registers "jpopupholder" in the "nobox" name space. */
QOR_API void jpopupholder_initclass(void);

QOR_END_C

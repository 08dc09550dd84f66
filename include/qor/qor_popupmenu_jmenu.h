/* Popup menus built from the menus of the interface definition: each item
   of the interface menu becomes a popup item with the same text, check mark
   and enabled state (separators, section headers and submenus alike), so a
   menu of the menu bar can also be shown as a context menu. Main thread
   only. */
#pragma once

#include "qor_jdrawing.h"
#include "qor_menus.h"
#include "qor_popupmenu.h"

QOR_BEGIN_C

/* A new menu of the interface menu's items, each answering its command id
   when chosen; every item takes the text colour (null: the menu's own) and
   section headers the header colour (null: the menu's own). The caller
   shows and destroys it. */
QOR_API t_jpopupmenu *jpopupmenu_makefromjmenu_idbased(t_jmenu *menu, const t_jrgba *textcolor,
                                                       const t_jrgba *headercolor);
/* Add one item of an interface menu to the popup, answering its position in
   the interface menu, or its command id, when chosen. */
QOR_API void jpopupmenu_addjmenuitem(t_jmenuitem *item, t_jpopupmenu *menu);
QOR_API void jpopupmenu_addjmenuitem_idbased(t_jmenuitem *item, t_jpopupmenu *menu);

QOR_END_C

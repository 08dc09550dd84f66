/* Popup menus: context and choice menus that views, boxes and externals
   build, show modally at a place on the screen and read the chosen item id
   back from. Item ids are chosen by the caller and never 0: every popup call
   answers the chosen id, or 0 when the menu was dismissed (a click outside,
   Escape, jpopupmenu_closeall). Main thread only. */
#ifndef QOR_POPUPMENU_H
#define QOR_POPUPMENU_H

#include <stdint.h>

#include "qor_accessors.h"
#include "qor_jdrawing.h"
#include "qor_jfont.h"
#include "qor_jgraphics.h"
#include "qor_types.h"

QOR_BEGIN_C

typedef struct _jpopupmenu t_jpopupmenu;

/* Low 32 bits: flags (bit 0: scale the popup with the view's zoom); high 32
   bits: the default item id (signed; -1 for none). */
typedef uint64_t t_jpopupmenu_options;
enum { JPOPUPMENU_OPTIONS_ZOOM = 1 };

/* The hover callback: called each time an item becomes the highlighted item
   of an open popup, by mouse or keys. The text is valid during the call. */
typedef void (*t_jpopupmenu_itemcallback)(void *data, const char *text, long id, char enabled, char ticked,
                                          char separator);

QOR_API t_jpopupmenu *jpopupmenu_create(void);
/* Destroys the menu with the submenus it owns; null does nothing. */
QOR_API void jpopupmenu_destroy(t_jpopupmenu *menu);
/* Removes every item; look, colours, font and owned submenus stay. */
QOR_API void jpopupmenu_clear(t_jpopupmenu *menu);

QOR_API void jpopupmenu_additem(t_jpopupmenu *menu, long id, const char *text, const t_jrgba *textcolor,
                                long ticked, long disabled, t_jsurface *icon);
/* Carriage returns in the text show as spaces. An icon surface wins over an
   SVG icon (an empty surface shows none). The shortcut's last character,
   with the command key, is shown after "shortcut: ". */
QOR_API void jpopupmenu_additemwithshortcut(t_jpopupmenu *menu, long id, const char *text,
                                            const t_jrgba *textcolor, long ticked, long disabled,
                                            t_jsurface *icon, t_jsvg *svgicon, const char *shortcut);
/* Shows a copy of the submenu's items as they are now; the submenu stays the
   caller's and keeps its own look only while it lives. */
QOR_API void jpopupmenu_addsubmenu(t_jpopupmenu *menu, const char *title, t_jpopupmenu *submenu, long disabled);
/* The same, and the menu owns (and destroys) the submenu from now on. */
QOR_API void jpopupmenu_addsubmenu_owned(t_jpopupmenu *menu, const char *title, t_jpopupmenu *submenu,
                                         long disabled);
QOR_API void jpopupmenu_addseparator(t_jpopupmenu *menu);
QOR_API void jpopupmenu_addseperator(t_jpopupmenu *menu);
QOR_API void jpopupmenu_addheader(t_jpopupmenu *menu, const char *text);
/* The owner is sent "createitemcomponent" (menu, a pointer that receives a
   toolkit custom menu component, a pointer to a byte) and then "gettitle"
   (a pointer that receives a text); no component adds nothing, no title
   gives "ugh". The menu owns the component. */
QOR_API void jpopupmenu_addownerdrawitem(t_jpopupmenu *menu, long id, object *owner);

/* Style 1 (theme colours, the bold interface font, 10.5 points by default)
   or 2 (the compact look, 9.5 points by default); an inset other than 0
   also sets the row height factor to 1.4. Another style posts a warning and
   changes nothing. */
QOR_API void jpopupmenu_setstandardstyle(t_jpopupmenu *menu, long style, int inset, double fontsize);
/* Each colour whose alpha is not 0 replaces the menu's. */
QOR_API void jpopupmenu_setcolors(t_jpopupmenu *menu, t_jrgba text, t_jrgba bg, t_jrgba highlightedtext,
                                  t_jrgba highlightedbg);
QOR_API void jpopupmenu_setheadercolor(t_jpopupmenu *menu, t_jrgba hc);
/* Copies the font (the caller keeps its own). */
QOR_API void jpopupmenu_setfont(t_jpopupmenu *menu, t_jfont *font);
/* The least width of every row (0: none). */
QOR_API void jpopupmenu_setfixedwidth(t_jpopupmenu *menu, int width);
/* The height of the style-1 font at the size (0: 10.5), truncated. */
QOR_API int jpopupmenu_standardstyle_fontheight(double fontsize);
/* Installs the hover callback for every later popup (null: none). */
QOR_API void jpopupmenu_setitemcallback(t_jpopupmenu_itemcallback fn, void *data);

/* Below the screen point. */
QOR_API int jpopupmenu_popup(t_jpopupmenu *menu, t_pt screen, int defitemid);
/* The menu's vertical centre at the point. */
QOR_API int jpopupmenu_popup_centered(t_jpopupmenu *menu, t_pt screen, int defitemid);
QOR_API int jpopupmenu_popup_belowrect(t_jpopupmenu *menu, t_rect rect, int defitemid);
/* Opens above the rectangle's top edge. */
QOR_API int jpopupmenu_popup_aboverect(t_jpopupmenu *menu, t_rect rect, int defitemid);
/* Below the box's rectangle in the view, on the screen. */
QOR_API int jpopupmenu_popup_nearbox(t_jpopupmenu *menu, object *box, object *view, int defitemid);
QOR_API int jpopupmenu_popup_nearbox_with_options(t_jpopupmenu *menu, object *box, object *view,
                                                  t_jpopupmenu_options options);
/* Above the box's top-left corner moved right by the offset (canvas units). */
QOR_API int jpopupmenu_popup_abovebox(t_jpopupmenu *menu, object *box, object *view, int offset, int defitemid);
/* The menu's right edge at the point, its middle level with it; tight sets
   row height factor 1.3 and inset 5 on the menu. */
QOR_API int jpopupmenu_popup_leftofpt(t_jpopupmenu *menu, t_pt screen, int defitemid, int tight);
/* Dismisses every open popup menu. */
QOR_API void jpopupmenu_closeall(void);
QOR_API t_jpopupmenu_options jpopupmenu_default_options(void);

/* For owner-drawn items and toolkit code: the menu's juce::PopupMenu (the
   record itself), a new copy of it (the caller deletes it), the ideal size
   of a row with the text, and one row painted into a juce::Graphics. */
QOR_API void *jpopupmenu_getjucemenu(t_jpopupmenu *menu);
QOR_API void *jpopupmenu_copyjucemenu(t_jpopupmenu *menu);
QOR_API void jpopupmenu_getdrawinfo(t_jpopupmenu *menu, const char *text, int *width, int *height,
                                    t_jfont **font);
QOR_API void jpopupmenu_paintitem(t_jpopupmenu *menu, void *graphics, int x, int y, int width, int height,
                                  const char *text, char highlighted, char ticked);

QOR_END_C

#endif

/* Commands, menus and the menu bar of the application's interface.

   A command (class "command") is a named message with a label, a target
   ("owner", "window" or the name of a bound object, "qor" by default), a
   keyboard shortcut, a check state and flags. A menu (class "menu") holds
   command items, submenu items and separators, each paired with an item of a
   platform menu. Everything is defined by the interface definition file,
   "qorinterface.json" in the "interfaces" folder, and added to at run time.
   Menus and commands are used on the main thread only.

   The platform menu model (jm_) keeps the platform menus as "_jm" objects
   and the menu bars as toolkit menu-bar models, shown inside the windows;
   the sysmenu_ calls are the programming interface over it. */
#ifndef QOR_MENUS_H
#define QOR_MENUS_H

#include "qor_types.h"

QOR_BEGIN_C

/* --- Platform menu model ---------------------------------------------------- */

typedef struct _jm t_jm;          /* a platform menu */
typedef struct _jm_bar t_jm_bar;  /* a platform menu bar */

QOR_API t_jm *jm_new(long ignored, const char *title);
QOR_API void jm_delete(t_jm *menu);
QOR_API void jm_appenditem(t_jm *menu, const char *text);
QOR_API void jm_appendseparator(t_jm *menu);
QOR_API long jm_itemcount(t_jm *menu);
/* Positions are 1-based; nothing happens for a position without item. */
QOR_API void jm_settext(t_jm *menu, long position, const char *text);
QOR_API void jm_gettext(t_jm *menu, long position, char *text);
QOR_API void jm_gettitle(t_jm *menu, char *text);
QOR_API void jm_deleteitem(t_jm *menu, long position);
QOR_API void jm_deleteallitems(t_jm *menu);
QOR_API void jm_assignsubmenu(t_jm *menu, long position, t_jm *submenu);
QOR_API void jm_setitem(t_jm *menu, long position, long enabled);
QOR_API void jm_checkitem(t_jm *menu, long position, long checked);
QOR_API void jm_setheader(t_jm *menu, long position, long header);
QOR_API long jm_getcheck(t_jm *menu, long position, long *checked);
QOR_API void jm_setcmdid(t_jm *menu, long position, long id);
QOR_API long jm_getid(t_jm *menu);
QOR_API void jm_setreference(t_jm *menu, void *reference);
QOR_API void *jm_getreference(t_jm *menu);
/* Defines the key press of a command id once (a later definition is kept
   out): kind 1 a character key with the command modifier, kind 2 a function
   key. */
QOR_API void jm_setshortcut(t_jm *menu, long id, long kind, long key, long modifiers, long function, long extra);
QOR_API long jm_gethelp(void);
QOR_API void jm_copyitems(void);
QOR_API void jm_initclass(void);
QOR_API t_jm_bar *jm_getbar(void);
QOR_API void jm_setbar(t_jm_bar *bar);
QOR_API void jm_destroybar(t_jm_bar *bar);
QOR_API void jm_shutdown(void);
QOR_API void jm_insertmenu(t_jm *menu, long position);
/* Lets the application update the menu, then shows it: the chosen command
   id, 0 when nothing was chosen. */
QOR_API long jm_popup(t_jm *menu, void *window, long x, long y, long item);
QOR_API void jm_update(void);
/* The toolkit's standard command id of an edit command, else 0. */
QOR_API long jmenu_jucecommandid(symbol *message);

/* What the model shows, read by its callers and the tests: the item's
   enabled flag, check mark, header flag, command id and submenu; whether it
   is a separator; 0 (null) for a position without item. */
QOR_API long jm_isenabled(t_jm *menu, long position);
QOR_API long jm_isseparator(t_jm *menu, long position);
QOR_API long jm_isheader(t_jm *menu, long position);
QOR_API long jm_getcmdid(t_jm *menu, long position);
QOR_API t_jm *jm_getsubmenu(t_jm *menu, long position);
/* The key press defined for a command id: 0 when none, else 1 with the key
   code and the modifiers (1 shift, 2 option, 4 control, 8 command). */
QOR_API long jm_getkeypress(long id, long *keycode, long *modifiers);
/* The menus of a bar in order, the application menu not among them. */
QOR_API long jm_bar_menucount(t_jm_bar *bar);
QOR_API t_jm *jm_bar_getmenu(t_jm_bar *bar, long index);
QOR_API t_jm *jm_bar_getappmenu(t_jm_bar *bar);
QOR_API long jm_bar_isinstalled(t_jm_bar *bar);
/* A handler that answers popups in place of the toolkit's popup menu: it
   gets the menu and the position of the item to show and answers a command
   id, 0 for nothing. Without a handler the toolkit shows the popup when it
   can show windows, and nothing is chosen otherwise. */
typedef long (*t_jm_popuphandler)(t_jm *menu, long item);
QOR_API void jm_setpopuphandler(t_jm_popuphandler handler);

/* Desktop services the menus ask. Until the window layer is written the
   count of open modal windows is settable state. The Option key counts as
   held while the keyboard holds it or while it is set held here. */
QOR_API long jwind_anymodalwindowsactive(void);
QOR_API void jwind_setmodalwindowcount(long count);
QOR_API long jm_optionheld(void);
QOR_API void jm_setoptionheld(long held);
QOR_API void cocoa_utils_updatewindowsmenu(void);

/* --- System menus --------------------------------------------------------- */

QOR_API void sysmenu_init(void);
QOR_API void sysmenu_shutdown(void);
QOR_API void sysmenu_update(void);
QOR_API t_jm *sysmenu_new(long ignored, const char *title);
QOR_API void sysmenu_dispose(t_jm *menu);
QOR_API void sysmenu_appendseparator(t_jm *menu);
/* An empty text reads as one blank; a text of two or more characters that
   begins with "-" gets a leading blank (it is no separator). */
QOR_API void sysmenu_appenditem(t_jm *menu, const char *text);
QOR_API void sysmenu_appendrawitem(t_jm *menu, const char *text);
QOR_API long sysmenu_itemcount(t_jm *menu);
QOR_API void sysmenu_settext(t_jm *menu, long position, const char *text);
QOR_API void sysmenu_gettext(t_jm *menu, long position, char *text);
QOR_API void sysmenu_gettitle(t_jm *menu, char *text);
QOR_API void sysmenu_deleteitem(t_jm *menu, long position);
QOR_API void sysmenu_deleteallitems(t_jm *menu);
QOR_API void sysmenu_setitem(t_jm *menu, long position, long enabled);
QOR_API void sysmenu_checkitem(t_jm *menu, long position, long checked);
QOR_API long sysmenu_getcheck(t_jm *menu, long position, long *checked);
QOR_API void sysmenu_setheader(t_jm *menu, long position, long header);
QOR_API void sysmenu_cmdid_set(t_jm *menu, long position, long id);
QOR_API short sysmenu_getid(t_jm *menu);
QOR_API void sysmenu_assignsubmenu(t_jm *menu, long position, t_jm *submenu);
QOR_API void sysmenu_insert(t_jm *menu, long position);
QOR_API void sysmenu_insertsubmenu(t_jm *menu);
QOR_API t_jm_bar *sysmenu_getbar(void);
QOR_API void sysmenu_setbar(t_jm_bar *bar);
QOR_API void sysmenu_clearbar(void);
QOR_API void sysmenu_destroybar(t_jm_bar *bar);
QOR_API long sysmenu_cmdid_popup(t_jm *menu, long x, long y, long item);
QOR_API void sysmenu_copyitems(void);
QOR_API void sysmenu_setreference(t_jm *menu, long key, void *reference);
/* Kinds 1 (character key) and 2 (function key) only. */
QOR_API void sysmenu_setshortcut(t_jm *menu, long id, long position, long kind, long key, long modifiers,
                                 long function, long extra);
QOR_API long sysmenu_gethelp(void);

/* --- Commands ------------------------------------------------------------- */

/* A keyboard shortcut: kind 0 none, 1 character key, 2 function key; key the
   character (16 for a function key, 9 for "del"); modifiers 1 shift,
   2 option, 4 control; extra 23 for "del". */
typedef struct _jshortcut {
    t_atom_long key;
    short kind;
    short function;
    short modifiers;
    short extra;
} t_jshortcut;

enum {
    JCOMMAND_FLAG_TOGGLE = 0x1,
    JCOMMAND_FLAG_NOOPTIONSDIRTY = 0x2,
    JCOMMAND_FLAG_ENUMSUBMENU = 0x8,
    JCOMMAND_FLAG_INITIALSTATE = 0x10,
    JCOMMAND_FLAG_HEADER = 0x200
};

typedef struct _jcommand {
    object ob;
    void *obex;
    symbol *message;
    symbol *label;
    symbol *target;
    symbol *invmsg;
    symbol *invlabel;
    symbol *enummsg;
    symbol *enumtarget;
    symbol *icon;
    symbol *downicon;
    symbol *downcaption;
    symbol *caption;
    symbol *cluename;
    symbol *color;
    t_atom_long flags;
    t_jshortcut shortcut;
    t_atom_long state;
    t_atom_long navkey;
    t_atom_long id;
    void *menus;       /* the menus holding its items (internal) */
    void *enummenus;   /* the menus its enumeration fills, or null (internal) */
    void *watchers;    /* its folder watchers, or null (internal) */
    t_atomarray *topics;
} t_jcommand;

QOR_API t_jcommand *jcommand_fromdictionary(t_dictionary *d);
QOR_API t_jcommand *jcommand_new(symbol *message, symbol *label, symbol *target, symbol *enumtarget, symbol *enummsg,
                                 symbol *invmsg, symbol *invlabel, symbol *shortcut, t_atom_long flags,
                                 t_atom_long navkey, symbol *icon, symbol *downicon, symbol *caption,
                                 symbol *downcaption, symbol *cluename, symbol *color, t_atomarray *topics,
                                 long attrcount, atom *attrs);
QOR_API void jcommand_free(t_jcommand *x);
QOR_API t_jcommand *jcommand_lookup(symbol *message);
QOR_API void jcommand_setshortcut(t_jcommand *x, const char *text);
QOR_API void jmenu_parseshortcut(symbol *text, t_jshortcut *out);
QOR_API void jmenu_command_setid(symbol *message, t_atom_long id);
QOR_API long jmenu_command_enable(symbol *message, long enabled);
QOR_API long jcommand_enable(t_jcommand *x, long enabled);
QOR_API void jmenu_command_enableall_fortarget(symbol *target, long enabled);
QOR_API long jmenu_command_setstate(symbol *message, t_atom_long state);
QOR_API long jmenu_command_getstate(symbol *message, t_atom_long *state);
QOR_API long jmenu_command_settext(symbol *message, const char *text);
QOR_API long jmenu_command_invert(symbol *message, long inverted);
QOR_API long jcommand_getenable(t_jcommand *x, object *owner);
QOR_API void jmenu_inhibitupdates(long flag);
QOR_API object *jmenu_gettargetwind(void);
QOR_API void jmenu_cleartargetwind(object *window);
QOR_API void jmenu_showcmdclue(long id);
QOR_API void jcommand_watchpath(t_jcommand *x, t_path path, void *data);
QOR_API long jcommand_iswatchingpath(t_jcommand *x, t_path path);

QOR_API void jcommandgroup_fromdictionary(t_dictionary *d);
QOR_API object *jcommandgroup_new(symbol *id, long count, atom *atoms);
QOR_API long jcommandgroup_contains(symbol *id, symbol *message);
QOR_API void jcommandgroup_append(symbol *id, symbol *message);

/* --- Menus ---------------------------------------------------------------- */

enum {
    JMENU_FLAG_NOUPDATE = 0x1,
    JMENU_FLAG_FOLDER = 0x2,
    JMENU_FLAG_NOPOPUP = 0x8
};

enum { JMENUITEM_COMMAND = 1, JMENUITEM_SUBMENU = 2, JMENUITEM_SEPARATOR = 3 };

typedef struct _jmenu {
    object ob;
    symbol *id;
    symbol *label;
    symbol *enabler;
    symbol *icon;
    symbol *downicon;
    symbol *downcaption;
    symbol *caption;
    symbol *defaultcommand;
    t_atom_long navkey;
    void *items;  /* the items in display order (internal) */
    t_atom_long flags;
    t_jm *platform;
} t_jmenu;

typedef struct _jmenuitem {
    object ob;
    t_atom_long kind;
    t_jmenu *menu;
    t_jmenu *submenu;
    t_jcommand *command;
    t_atom_long id;
    t_atom_long enabled;
    t_jshortcut shortcut;
    short position;
    short relabelled;
    t_atom_long enumerated;
    t_ptr_int value;
} t_jmenuitem;

QOR_API void jmenu_init(void);
QOR_API t_jmenu *jmenu_fromdictionary(t_dictionary *d);
QOR_API t_jmenu *jmenu_new(symbol *id, symbol *label, symbol *enabler, symbol *icon, symbol *downicon,
                           symbol *caption, symbol *downcaption, symbol *defaultcommand, t_atom_long navkey,
                           t_atom_long flags, long count, atom *atoms);
QOR_API void jmenu_free(t_jmenu *x);
QOR_API t_jmenu *jmenu_lookup(symbol *id);
QOR_API void jmenu_addsymarray(t_jmenu *x, long count, atom *atoms);
QOR_API t_jmenuitem *jmenu_add(t_jmenu *x, t_jcommand *command);
QOR_API t_jmenuitem *jmenu_addsubmenu(t_jmenu *x, t_jmenu *submenu, t_jcommand *command);
QOR_API void jmenu_addseparator(t_jmenu *x);
QOR_API void jmenu_appenditem(t_jmenu *x, t_jmenuitem *item, const char *text);
QOR_API void jmenu_clearcommands(t_jmenu *x, t_jcommand *command);
QOR_API void jmenu_clearenums(t_jmenu *x, t_jcommand *command);
QOR_API void jmenu_update(t_jmenu *x, object *target);
/* The items of a menu in display order. */
QOR_API long jmenu_getitemcount(t_jmenu *x);
QOR_API t_jmenuitem *jmenu_getitem(t_jmenu *x, long index);
QOR_API t_jmenuitem *jmenuitem_fromid(t_atom_long id);
QOR_API void jmenuitem_enable(t_jmenuitem *item, long enabled);
QOR_API void jmenuitem_getcheck(t_jmenuitem *item, long *state);
QOR_API void jmenuitem_setshortcut(t_jmenuitem *item);
QOR_API long jmenuitem_process(t_jcommand *command, t_jmenuitem *item, t_atom_long id, object *window);
QOR_API long jmenu_command_process(t_jcommand *command, t_atom_long id, object *window);
QOR_API void jmenu_checkitem(t_jmenu *x, long position, long state);
QOR_API void jmenu_enableitem(t_jmenu *x, long position, long enabled);
QOR_API long jmenu_process(t_atom_long id, object *window);
QOR_API long jmenu_processitem(t_jmenu *x, t_atom_long id, object *window);
QOR_API t_jmenuitem *jmenu_finditemwithid(t_jmenu *x, t_atom_long id);
QOR_API long jmenu_popup(t_jmenu *x, object *window, long px, long py, symbol *command);
QOR_API void jmenu_startup(void);

typedef struct _jmenubar t_jmenubar;
QOR_API t_jmenubar *jmenubar_new(symbol *id, long position, long count, atom *atoms);
QOR_API t_jmenubar *jmenubar_fromdictionary(t_dictionary *d, symbol *id, symbol *key);
QOR_API void jmenubar_addmenu(t_jmenubar *bar, t_jmenu *menu, long position);
QOR_API void jmenubar_free(t_jmenubar *bar);

/* --- The interface definition file --------------------------------------- */

QOR_API long jmenu_interface_fromfile(const char *name, t_path path);
QOR_API long jmenu_interface_fromjsonfile(const char *name, t_path path);
QOR_API long jmenu_interface_fromdictionary(t_dictionary *interface);
QOR_API t_dictionary *jmenu_interface_getdictionary(void);
QOR_API long jmenu_platform_getatomarray(t_dictionary *d, symbol *key, t_atomarray **out);

/* --- Enumerated items ----------------------------------------------------- */

enum {
    JMENU_ENUM_SUBFOLDERS = 0x1,
    JMENU_ENUM_STRIPSUFFIX = 0x2,
    JMENU_ENUM_ELLIPSIS = 0x4,
    JMENU_ENUM_KEEP = 0x8
};

/* A file behind an enumerated item. */
typedef struct _jenum {
    object ob;
    t_fourcc type;
    symbol *name;
    t_path path;
    t_ptr_int extra;
} t_jenum;

typedef long (*t_jmenu_enumerate_fn)(long index, void *data, char *text, void **extra);
typedef long (*t_jmenu_filter_fn)(t_fourcc type, const char *name, t_path path);

QOR_API void jmenu_enumerate(t_jmenu *x, t_jcommand *command);
QOR_API t_atom_long jmenu_addenum(t_jmenu *x, t_jcommand *command, const char *text);
QOR_API t_atom_long jmenu_addenum2(t_jmenu *x, t_jcommand *command, const char *text, t_jmenuitem **item);
QOR_API t_atom_long jmenu_addenum3(t_jmenu *x, t_jcommand *command, const char *text, t_jmenuitem **item,
                                   long enabled);
QOR_API void jmenu_enumerate_symbolarray(t_jmenu *x, t_jcommand *command, long count, symbol **symbols,
                                         t_atom_long *ids);
QOR_API void jmenu_enumerate_data(t_jmenu *x, t_jcommand *command, long ignored, t_jmenu_enumerate_fn fn, void *data,
                                  t_hashtab *table);
QOR_API void jmenu_enumerate_path(t_jmenu *x, t_jcommand *command, t_path path, long flags, t_jmenu_filter_fn filter,
                                  long typeflags, t_hashtab *table, const char *suffix);
QOR_API void jmenu_enumerate_path_ext(t_jmenu *x, t_jcommand *command, t_path path, long flags,
                                      t_jmenu_filter_fn filter, t_jmenu_filter_fn folderfilter, long typeflags,
                                      t_hashtab *table, long dbmode, const char *suffix);
QOR_API t_jenum *jenum_new(t_fourcc type, const char *name, t_path path, t_ptr_int extra);
QOR_API long jmenu_enumerate_getfile(t_hashtab *table, t_atom_long id, t_fourcc *type, char *name, t_path *path,
                                     t_ptr_int *extra);
QOR_API long jmenu_enumerate_getfilebyname(t_hashtab *table, symbol *name, t_fourcc *type, char *outname,
                                           t_path *path, t_ptr_int *extra);
QOR_API void jmenu_invalidate(t_jmenu *x, object *target);
QOR_API void jmenu_command_invalidate(symbol *message, t_jmenu *x, object *target);
QOR_API long jmenu_proxy_popup(long count, symbol **symbols, object *requester, long x, long y);

/* --- Toolbars, toolbar groups, toolbar items and controls ----------------- */

/* A control: a custom widget of a toolbar, made by a "nobox" class of its own. */
typedef struct _jcontrol {
    object ob;
    symbol *id;
    symbol *label;
    symbol *classname;
    symbol *updatemessage;
    symbol *target;
    symbol *extra;
    t_atom_long length;
    t_atom_long minlength;
    double initial;
    double min;
    double max;
    symbol *enabler;
    t_jcommand *enablercommand; /* looked up on first use, kept once found */
    symbol *color;
    t_atom_long flags;
    t_atomarray *topics;
} t_jcontrol;

/* One item of a toolbar: a command, a menu (with its default command) or a
   control, found by name; none of them for separators and unknown names. */
typedef struct _jtoolbaritem {
    object ob;
    symbol *name;
    t_jcommand *command;
    t_jmenu *menu;
    symbol *dragrole;
    t_jcontrol *control;
} t_jtoolbaritem;

typedef struct _jtoolbar {
    object ob;
    symbol *id;
    void *items; /* the items in order, owned (internal) */
    t_atom_long flags;
} t_jtoolbar;

/* The toolbars of a window's four edges under one name. */
typedef struct _jtoolbargroup {
    object ob;
    symbol *id;
    symbol *bottom;
    symbol *top;
    symbol *left;
    symbol *right;
} t_jtoolbargroup;

enum { JTOOLBAR_EDGE_BOTTOM = 0, JTOOLBAR_EDGE_TOP = 1, JTOOLBAR_EDGE_LEFT = 2, JTOOLBAR_EDGE_RIGHT = 3 };

typedef void (*t_jtoolbar_fn)(t_jtoolbaritem *item, void *arg);

QOR_API t_jtoolbar *jtoolbar_fromdictionary(t_dictionary *d);
QOR_API t_jtoolbar *jtoolbar_new(symbol *id, long count, atom *atoms);
QOR_API void jtoolbar_free(t_jtoolbar *x);
QOR_API t_jtoolbar *jtoolbar_lookup(symbol *id);
QOR_API long jtoolbar_appendcommand(t_jtoolbar *x, symbol *name);
QOR_API long jtoolbar_insertcommand(t_jtoolbar *x, symbol *name, long index);
QOR_API void jtoolbar_funall(t_jtoolbar *x, t_jtoolbar_fn fn, void *arg);
QOR_API long jtoolbar_getitemcount(t_jtoolbar *x);
QOR_API t_jtoolbaritem *jtoolbar_getitem(t_jtoolbar *x, long index);
QOR_API t_jtoolbaritem *jtoolbaritem_new(symbol *name);
QOR_API void jtoolbaritem_getname(t_jtoolbaritem *x, symbol **name);
QOR_API void jtoolbaritem_getlabel(t_jtoolbaritem *x, symbol **label);
QOR_API long jtoolbaritem_getstatus(t_jtoolbaritem *x, object *target, long *state, long *enabled);
QOR_API void jtoolbaritem_processclick(t_jtoolbaritem *x, object *window, object *target, long popup, long px,
                                       long py);
QOR_API t_jtoolbargroup *jtoolbargroup_fromdictionary(t_dictionary *d);
QOR_API t_jtoolbargroup *jtoolbargroup_new(symbol *id, symbol *bottom, symbol *top, symbol *left, symbol *right);
QOR_API t_jtoolbargroup *jtoolbargroup_lookup(symbol *id);
/* The toolbar of a window's edge for a name chosen by its view: a group's
   toolbar of that edge, else the named toolbar for the bottom edge only. */
QOR_API t_jtoolbar *jtoolbar_foredge(symbol *name, long edge);
QOR_API t_jcontrol *jcontrol_fromdictionary(t_dictionary *d);
QOR_API t_jcontrol *jcontrol_new(symbol *id, symbol *label, symbol *classname, symbol *updatemessage, symbol *target,
                                 t_atom_long length, double initial, double min, double max, t_atom_long minlength,
                                 symbol *enabler, symbol *color, t_atom_long flags, symbol *extra,
                                 t_atomarray *topics);
QOR_API t_jcontrol *jcontrol_lookup(symbol *id);

/* The "menubar" box class and its receiver, bound to "menubar". */
QOR_API void menubar_initclass(void);
/* A new, empty platform menu bar (installed with jm_setbar). */
QOR_API t_jm_bar *jm_bar_new(void);

/* --- Key commands and recent items ---------------------------------------- */

/* The key that inserts objects of a class, or null. */
QOR_API symbol *interface_lookupinsertobj(symbol *classname);
/* The enabled keys of a context in case-insensitive order and their
   instructions (the empty symbol for none): two new arrays the caller frees
   with sysmem_freeptr, none when the count is 0. */
QOR_API long interface_getkeycommands(symbol *classnamespace, symbol *context, long *count, symbol ***keys,
                                      symbol ***instructions);
/* Whether a command entry applies in a patcher of the class name space. */
QOR_API long interface_keycommand_enabled(atom *entry, symbol *classnamespace);

/* Records nothing: the recent lists stay as the preferences left them. */
QOR_API void *recent_add(const char *filename, t_path path, t_fourcc type, short flags);
QOR_API long recent_getlist(symbol *message, long *count, atom **atoms);
QOR_API void recent_enumerate(t_jmenu *menu, t_jcommand *command);
QOR_API void recent_fromcmd(symbol *message, t_atom_long id);
QOR_API void recent_fromname(symbol *message, symbol *name);
QOR_API void recent_openfile(const char *name, t_path path, t_fourcc type);
QOR_API long recent_initializing(void);
QOR_API void recent_save(void);

/* --- The application's side ----------------------------------------------- */

/* Reads the interface definition at start-up. */
QOR_API void interface_init(void);
/* A chosen menu item: runs its command for the window, refreshes the menus. */
QOR_API short interface_process(t_atom_long id, object *window);
QOR_API void interface_setmenus_default(void);
QOR_API void interface_setmenus_forwindow(object *window, t_jm *menu);
QOR_API void interface_editmenuoverride_enable(long flag);
QOR_API object *interface_gettopwindow(void);
QOR_API object *interface_gettopnonfloatingwindow(void);
QOR_API char interface_qor_is_in_startup(void);
QOR_API void interface_listwindows(t_jmenu *menu, t_jcommand *command);
QOR_API void interface_selectwindow_fromcmd(t_atom_long id);

QOR_END_C

#endif

/* Drag and drop inside the program and in from other programs.

   One drag object ("jdrag" in "nobox", made on first use, never freed)
   carries a gesture: the dragged things (items, each wrapping an object that
   tells its kind through its "dragrole" attribute) and, while it hovers over
   a target, the drop actions that target offers. A drag source calls
   jdrag_new, jdrag_addsource per object and hands the toolkit the text of
   jdrag_tostring ("0x" and the drag's address in lower-case hexadecimal);
   a target turns the text back with jdrag_fromstring, asks the roles, adds
   its actions and, on the drop, runs one with jdrag_process_drop. Files,
   colours and web addresses dropped from other programs become items of the
   classes "filedrag", "colordrag" and "urldrag" of a keyed drag, reused as
   long as the same content comes back.

   The patcher edit controller is reached through the bindings of the names
   "jpatchercontroller_setpatcherview", "jpatchercontroller_begintransaction_localized",
   "jpatchercontroller_createobject" and "jpatchercontroller_endtransaction"
   (types below); without them a drop makes no box. Main thread only. */
#ifndef QOR_DRAG_H
#define QOR_DRAG_H

#include "qor_types.h"

QOR_BEGIN_C

typedef struct _jdrag t_jdrag;

/* Start-up: the "jdrag", "dragitem", "dropaction", "filedrag",
   "colordrag" and "urldrag" classes (also made on first use). */
QOR_API void jdrag_initclass(void);

/* --- The drag and its items ----------------------------------------------- */

/* The drag, made on first use and emptied (items, actions, key, forcemenu). */
QOR_API t_jdrag *jdrag_new(void);
/* Appends an item for an object the drag does not own. */
QOR_API void jdrag_addsource(t_jdrag *x, object *source);
/* The text form, in a buffer the next text form overwrites. */
QOR_API const char *jdrag_tostring(t_jdrag *x);
/* The drag the text names, or null: only the text of the one drag object
   resolves; nothing at the address a text names is ever read. */
QOR_API t_jdrag *jdrag_fromstring(const char *text);
QOR_API long jdrag_itemcount(t_jdrag *x);
QOR_API object *jdrag_getobject(t_jdrag *x, long index);
/* flags 0: every item with an object must have the role (no items: 0);
   flags 1: one item with the role suffices, items without a role are skipped. */
QOR_API long jdrag_matchdragrole(t_jdrag *x, symbol *role, long flags);
/* The item's name ("getname"), quoted on request, in a 2,048-byte buffer the
   next call overwrites; "" for a missing item or name. */
QOR_API const char *jdrag_getitemstring(t_jdrag *x, long index, long quote, char escaped);
/* The item's name without folder and patcher-document suffix. */
QOR_API symbol *jdrag_getitemsymbol(t_jdrag *x, long index);
/* One symbol atom per item (the empty symbol where an item gives no name),
   in a new array freed with sysmem_freeptr. */
QOR_API void jdrag_attribute_getnames(t_jdrag *x, long *count, atom **names);

/* --- Drop actions ----------------------------------------------------------- */

/* A "%s" in the description stands for the first item's name in the menu. */
QOR_API void jdrag_add(t_jdrag *x, object *target, symbol *selector, const char *description, void *data);
QOR_API void jdrag_add_iterated(t_jdrag *x, object *target, symbol *selector, const char *description, void *data);
/* The standard actions of an object (or a box) that reads a dropped item with
   a message: read it, and connect a message box to it while its patcher is
   unlocked. */
QOR_API void jdrag_object_add(t_jdrag *x, object *target, symbol *message);
QOR_API void jdrag_box_add(t_jdrag *x, object *box, symbol *message);
QOR_API void jdrag_clearactions(t_jdrag *x);
QOR_API long jdrag_actioncount(t_jdrag *x);
/* An action's description, selector, target, data and iterate flag; 0, or -1
   for no such action. */
QOR_API long jdrag_getaction(t_jdrag *x, long index, const char **description, symbol **selector, object **target,
                             void **data, char *iterate);

/* --- Where the drop lands ------------------------------------------------- */

/* The drop point in the view's canvas (whole units); the view is not read. */
QOR_API void jdrag_getlocation(t_jdrag *x, object *view, double *px, double *py);
/* The next box made by the drop goes relative to this box. */
QOR_API void jdrag_setboxlocation(t_jdrag *x, object *box);
QOR_API void jdrag_setglobalcoords(t_jdrag *x, long gx, long gy);
QOR_API void jdrag_getglobalcoords(t_jdrag *x, long *gx, long *gy);
QOR_API void jdrag_setforcemenu(t_jdrag *x, long on);

/* --- Keyed drags: content from other programs ---------------------------- */

/* The drag for the key: kept whole (*isnew 0) while the key is the drag's,
   else emptied and keyed (*isnew 1). */
QOR_API t_jdrag *jdrag_newhash(symbol *key, char *isnew);
/* The key of the drag, or null. */
QOR_API symbol *jdrag_getkey(t_jdrag *x);
/* Appends an item the drag owns and frees with itself. */
QOR_API void jdrag_addowned(t_jdrag *x, object *item);
QOR_API const char *jdrag_color_tostring(symbol *label, char dynamic_mode, symbol *dynamic_name, char dynamic_on,
                                         double red, double green, double blue, double alpha);
QOR_API const char *jdrag_url_tostring(const char *text);
/* Dropped text: "color: " and hexadecimal AARRGGBB makes a colour drag, any
   other text a web-address drag; the drag's text form. */
QOR_API const char *jdrag_text_tostring(const char *text);

/* --- Running a drop --------------------------------------------------------- */

/* Stores the rounded drop point, chooses an action (the first, or from a
   menu when the Option key is held or forcemenu is set with two or more
   actions) and runs it, once or once per item. */
QOR_API void jdrag_process_drop(t_jdrag *x, object *target, object *view, symbol *unused1, void *unused2, double px,
                                double py);
QOR_API object *jdrag_createobject(t_jdrag *x, object *view, t_dictionary *box, long index);
QOR_API object *jdrag_createnewobj(t_jdrag *x, object *view, const char *classname, const char *args, long index);
QOR_API object *jdrag_createmessage(t_jdrag *x, object *view, symbol *message, long ac, atom *av, long index);

/* The drop menu: entry texts and 10 by 10 ARGB icons (0xAARRGGBB, row by
   row), shown at a screen point; the chosen entry's position from 1, 0 when
   dismissed. */
typedef long (*t_jdrag_menufn)(long count, const char *const *texts, const unsigned int *const *icons, long x,
                               long y);
/* Replaces the menu (null: the program's theme-coloured popup menu, nothing chosen without
   a display); returns the one before. */
QOR_API t_jdrag_menufn jdrag_setmenufn(t_jdrag_menufn fn);

/* The edit controller's operations, bound by name (see above). */
typedef void (*t_jdrag_setpatcherview)(object *controller, object *view);
typedef void (*t_jdrag_begintransaction)(object *controller, symbol *name);
typedef object *(*t_jdrag_createobject)(object *controller, t_dictionary *box, long flags);
typedef long (*t_jdrag_endtransaction)(object *controller);

QOR_END_C

#endif

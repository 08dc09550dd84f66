/* Patchers as documents and trees: box drawing order, fonts and scripting
   names, ids, name paths and monikers, walking the patcher tree, the views
   and their accessors, dirty state and titles. */
#ifndef QOR_JPATCHER_TREE_H
#define QOR_JPATCHER_TREE_H

#include "qor_jbox.h"
#include "qor_jpatchline.h"
#include "qor_string.h"
#include "qor_threads.h"
#include "qor_types.h"

QOR_BEGIN_C

/* --- Box drawing order (0 or -1; the "can" tests 0 or 1) ------------------- */

QOR_API long jbox_bringtofront(t_jbox *b);
QOR_API long jbox_sendtoback(t_jbox *b);
QOR_API long jbox_bringforward(t_jbox *b);
QOR_API long jbox_sendbackward(t_jbox *b);
QOR_API long jbox_canmoveforward(t_jbox *b);
QOR_API long jbox_canmovebackward(t_jbox *b);
QOR_API long jbox_orderafter(t_jbox *b, t_jbox *other);
QOR_API long jbox_orderbefore(t_jbox *b, t_jbox *other);
QOR_API long jbox_orderincrement(t_jbox *b);
QOR_API long jbox_orderdecrement(t_jbox *b);

/* --- Box names, fonts, presentation, summary -------------------------------- */

/* The scripting-name setter: a taken name becomes name[1], name[2], ... */
QOR_API void jbox_setname(t_jbox *b, symbol *name);
/* The legacy colour message: a palette index, or red green blue [alpha]. */
QOR_API void jbox_color(t_jbox *b, symbol *s, long argc, atom *argv);
/* A new string owned by the caller. */
QOR_API void jbox_summary(t_jbox *b, t_string **out);
/* The ids of the boxes holding the box, outermost first: obj-7::obj-3. */
QOR_API symbol *jbox_get_boxpath(t_jbox *b);
QOR_API long jbox_containsbpatcher(t_jbox *b);
QOR_API long jbox_containsvsttilde(t_jbox *b);
QOR_API long jbox_containsqortilde(t_jbox *b);

typedef struct _jbox_fontchange {
    char measured;
    char presentation_measured;
    long patching_lines;
    double patching_ratio;
    long presentation_lines;
    double presentation_ratio;
} t_jbox_fontchange;

QOR_API void jbox_setfontsize(t_jbox *b, double size);
/* 2 right, 1 center, anything else 0 (left). */
QOR_API long jbox_settextjustification(t_jbox *b, long j);
QOR_API void jbox_updatefont(t_jbox *b, symbol *attrname, symbol *fontname, long face, long justification,
                             double size);
QOR_API void jbox_prepareforfontchanges(t_jbox *b, t_jbox_fontchange *out);
QOR_API void jbox_updatesizeafterfontchanges(t_jbox *b, t_jbox_fontchange *record);
QOR_API void jbox_fontchanged(t_jbox *b, symbol *attrname);
QOR_API void jbox_bfont(t_jbox *b, long size, long fontnumber);
QOR_API void jbox_settext(t_jbox *b, const char *text);
QOR_API void jbox_updatetextfield_lock(t_jbox *b, long lock, t_systhread_mutex mutex);
QOR_API void jbox_updatetextfield(t_jbox *b);
QOR_API void jbox_updatetextfield_lockmutex(t_jbox *b, t_systhread_mutex mutex);
QOR_API void jbox_updatetextfield_safe(t_jbox *b, long flag);

/* --- Ids, names, paths and monikers ----------------------------------------- */

QOR_API long jpatcher_getboxnames(object *p, long *count, symbol ***names);
/* A free name (name, name[1], name[2], ...); null for a name too long to hold. */
QOR_API symbol *jpatcher_uniqueboxname(object *p, symbol *name);
QOR_API void jpatcher_forceboxname(object *p, t_jbox *b, symbol *name);
QOR_API void jpatcher_varname_set(object *p, symbol *name);
QOR_API void jpatcher_varname_unset(object *p, symbol *name);
QOR_API long jpatcher_getnewobjectssize(object *p);
QOR_API void jpatcher_setoffset(object *p, double x, double y);
QOR_API t_jbox *jpatcher_getnamedbox_ex(object *p, symbol *name, object **instance);
QOR_API t_jbox *jpatcher_getboxfromid_ex(object *p, symbol *id, object **instance);
/* The elements of a name path and a final null; the caller frees the array
   with sysmem_freeptr. -1 for an element too long to hold. */
QOR_API long jpatcher_namepath_symarray_new(symbol *path, symbol ***elements);
QOR_API t_jbox *jpatcher_resolvebox_symarray_ex(object *p, symbol **elements, symbol **attrname, object **outpatcher);
QOR_API t_jbox *jpatcher_resolvebox(object *p, symbol *path, symbol **attrname);
QOR_API t_jbox *jpatcher_resolvebox_ex(object *p, symbol *path, symbol **attrname, object **outpatcher);
QOR_API object *jpatcher_resolveobj(object *p, symbol *path, symbol **attrname);
QOR_API object *jpatcher_resolvepatcher(object *p, symbol *path);
QOR_API t_jbox *jpatcher_resolvebox_boxpath(object *p, symbol *path);
QOR_API object *jpatcher_resolveobj_boxpath(object *p, symbol *path);
QOR_API object *jpatcher_boxfromatom(object *p, atom *a);
QOR_API t_dictionary *jpatcher_monikerforobject(object *p, object *o);
QOR_API object *jpatcher_objectformoniker(object *p, object *moniker);
QOR_API long jpatcher_comparemonikers(object *p, object *a, object *b);
QOR_API long jpatcher_compareboxatoms(object *p, atom *a, atom *b);

/* --- Walking the tree --------------------------------------------------------- */

typedef long (*t_jpatcher_traverse_fn)(object *patcher, void *data);
typedef long (*t_jpatcher_iterate_fn)(void *data, object *target);

/* Traverse flags. */
#define JPATCHER_TRAVERSE_SKIPFILES 1 /* not into patchers saved in a file of their own */
#define JPATCHER_TRAVERSE_POSTORDER 2 /* the callback after a subpatcher's contents */
#define JPATCHER_TRAVERSE_SKIPONLY 4  /* a non-zero pre-order answer only skips that subpatcher */

typedef struct _jpatcher_traverse {
    t_jpatcher_traverse_fn fn;
    void *data;
    long flags;
    t_hashtab *visited;
} t_jpatcher_traverse;

/* Iterate flags. */
#define JPATCHER_ITERATE_DESCEND 0x01
#define JPATCHER_ITERATE_SKIPEMPTY 0x02
#define JPATCHER_ITERATE_BOXES 0x04
#define JPATCHER_ITERATE_BOXNAMESPACE 0x08
#define JPATCHER_ITERATE_ASKFIRST 0x10
#define JPATCHER_ITERATE_PLAINSUBPATCHERS 0x20

typedef struct _jpatcher_iterate {
    t_jpatcher_iterate_fn fn;
    void *data;
    long flags;
} t_jpatcher_iterate;

QOR_API long jpatcher_traverse_iterfun(t_jbox *b, t_jpatcher_traverse *record);
QOR_API t_jbox *jpatcher_iterate_iterfun(t_jbox *b, t_jpatcher_iterate *record);
/* Runs the iterate callback over the patcher's boxes; the box it stopped at, or null. */
QOR_API t_jbox *jpatcher_iterate(object *p, t_jpatcher_iterate *record);
QOR_API void jpatcher_clearvisited(object *p);
QOR_API long jpatcher_traverse_flags(object *p, t_jpatcher_traverse_fn fn, void *data, long *result, long flags);

/* A function with three values, applied to each item of a walk
   (`jpatcher_applyfunc` as the walk's callback). */
typedef void (*t_jpatcher_apply_fn)(void *item, void *a, void *b, void *c);
typedef struct _jpatcher_applyfunc {
    t_jpatcher_apply_fn fn;
    void *a, *b, *c;
} t_jpatcher_applyfunc;
QOR_API long jpatcher_applyfunc(void *item, t_jpatcher_applyfunc *record);

/* --- Hierarchy, views and lookups -------------------------------------------- */

QOR_API object *jpatcher_getparentpatcher(object *p);
QOR_API object *jpatcher_get_parentpatcher(object *p);
/* The box that holds the patcher in its parent patcher; null for a top patcher. */
QOR_API object *jpatcher_get_box(object *p);
QOR_API object *jpatcher_gettoppatcher(object *p);
QOR_API object *jpatcher_gettopfilepatcher(object *p);
QOR_API long jpatcher_containedwithin(object *p, symbol *classname, long directonly);
QOR_API object *jpatcher_get_hubholder_ext(object *p, long stopatowner);
QOR_API object *jpatcher_gettabcontroller(object *p);
/* A default of the object defaults: a class and one of its attributes. */
typedef struct _defaults_record {
    symbol *classname;
    symbol *attrname;
} t_defaults_record;
/* When the object is of the record's class and its attribute carries a
   "defaultname", the attribute takes its default anew. */
QOR_API void jpatcher_box_updatedefaultvalue(t_defaults_record *record, object *o);
/* Each box whose text layout waited for the patcher to be shown is laid out now. */
QOR_API void jpatcher_update_boxes_before_vis(object *p);
/* Tinges the patcher's other unlocked views whose presentation mode differs
   from the view's with its selected boxes (the view at index skip is left
   out). With collect, the tinges made, for jpatcher_fadetinges; else null. */
QOR_API void *jpatcher_checktinge(object *p, object *view, long viewcount, long skip, long collect);
/* Ends the tinges jpatcher_checktinge collected and frees the list. */
QOR_API void jpatcher_fadetinges(void *tinges);
QOR_API long jpatcher_enabletracing(object *p, long on);
QOR_API void jpatcher_updatealltitles(object *p);
QOR_API void *jpatcher_getnextobexprototype(void);
QOR_API void *jpatcher_setnextobexprototype(void *table);
QOR_API symbol *jpatcher_getfilepath(object *p);
QOR_API symbol *jpatcher_getpathname(object *p);
QOR_API symbol *jpatcher_getfiletype(object *p);
QOR_API t_fourcc jpatcher_filetype(object *p);
QOR_API long jpatcher_getboxes(object *p, long *count, atom **boxes);
QOR_API long jpatcher_getconnectedlines(object *p, t_jbox *b, long index, long outletside, long *count, atom **lines);
QOR_API void jpatcher_redraw(object *p);
QOR_API void jpatcher_redrawqfn(object *p);
QOR_API object *jpatcher_getview(object *p, long flags);
QOR_API long jpatcher_canbevisible(object *p);
typedef struct _jpatcher_linequery {
    object *obj1;
    object *obj2;
    long outlet;
} t_jpatcher_linequery;

QOR_API long jpatcher_linefromobjects_cb(t_jpatchline *l, t_jpatcher_linequery *query);
QOR_API void jpatcher_updatetallnewobj(t_jbox *b, object *p);
QOR_API void jpatcher_notifyview_fun(object *view, symbol *message);
QOR_API void jpatcher_dosetviewzoomfactor(object *view, double factor);
QOR_API void jpatcher_clearifunlocked(object *view, long *flag);
QOR_API void jpatcher_countfgboxes(t_jbox *b, long *counter);
QOR_API void jpatcher_countbgboxes(t_jbox *b, long *counter);
QOR_API long jpatcher_setabstraction_fun(object *p, long flag);
QOR_API long jpatcher_noedit_fun(object *p);
QOR_API long jpatcher_allowedit_fun(object *p);
QOR_API object *jpatcher_get_box_loadsafe(object *p);
QOR_API long jpatcher_is_patcher(object *o);
QOR_API long jpatcher_is_box_namespace(object *p);

/* --- View accessors ----------------------------------------------------------- */

QOR_API char patcherview_get_locked(object *view);
QOR_API t_qor_err patcherview_set_locked(object *view, char locked);
QOR_API char patcherview_get_presentation(object *view);
QOR_API t_qor_err patcherview_set_presentation(object *view, char presentation);
QOR_API double patcherview_get_zoomfactor(object *view);
QOR_API t_qor_err patcherview_set_zoomfactor(object *view, double zoom);
QOR_API t_qor_err patcherview_get_rect(object *view, t_rect *r);
QOR_API t_qor_err patcherview_set_rect(object *view, t_rect *r);

/* --- Dirty state, listeners, closing and titles ----------------------------- */

QOR_API void jpatcher_updatedirty(object *p);
QOR_API void jbox_boxnotifyredrawifspooled(t_jbox *b);
QOR_API void jpatcher_redrawpendingnow(object *p);
QOR_API void jpatcher_doredraw(object *p);
QOR_API void jpatcher_dorefresh(object *p);
QOR_API t_jbox *jpatcher_getjboxfromobj(void *ignored, object *o);
QOR_API void jpatcher_addboxlistener(object *p, object *listener);
QOR_API void jpatcher_removeboxlistener(object *p, object *listener);
QOR_API long jpatcher_getboxlisteners(object *p, long *count, object ***listeners);
QOR_API void jpatcher_notifybegintransaction(object *p, object *view);
QOR_API void jpatcher_notifyendtransaction(object *p, object *view);
QOR_API long jpatcher_forbidclose(object *p);
QOR_API void jpatcher_close_canceled(object *p);
/* A display name in at most 512 bytes. */
QOR_API void jpatcher_namestring(object *p, char *out);
QOR_API symbol *jpatcher_get_windowtitle(object *p, long *istitle);
QOR_API void jpatcher_getdescription(object *p, char *out, long size);
QOR_API long jpatcher_file_contains_bpatcher(const char *filename);
QOR_API long jpatcher_is_tresk_patcher(object *p);
QOR_API long jpatcher_is_velk_patcher(object *p);
QOR_API long jpatcher_is_inside_velk_patcher(object *p);
QOR_API void jpatcher_subenabletracing(object *p, long on);

/* The device attributes of a host-sequencer device patcher, attached under
   "##qtxattrs##" (object_obex_store of a "qtxattrs" object). */
typedef struct _qtxattrs {
    object ob;
    t_atom_long latency;
    char is_mpe;
    char external_mpe_tuning_enabled;
    symbol *minimum_tarv_version;
    symbol *minimum_qor_version;
    t_atom_long platform_compatibility;
} t_qtxattrs;

QOR_API object *jpatcher_qtxattrs_new(object *p);
QOR_API t_qor_err jpatcher_qorfortarv_attribute_getter(object *p, object *attr, long *argc, atom **argv);
QOR_API t_qor_err jpatcher_qorfortarv_attribute_setter(object *p, object *attr, long argc, atom *argv);

/* Global patcher names: the name itself when free or already this patcher's, else name[1], ... */
QOR_API symbol *jpatcher_uniqueglobalpatchername(object *p, symbol *name);

QOR_END_C

#endif

/* Object lists: a selection of boxes, the objects they hold, patch cords or
   patchers that the inspector, the format palette and the edit controller
   ask about together and change together (t_objectlist is declared in
   qor_attr.h). Members keep the order they were given in and may repeat;
   they are not owned.

   "Shows" is the inspector's test of an attribute (object_attr_inspectable,
   flags passed on); "mapped" names are the attributes a style attribute maps
   to in each object. Functions that answer a new list or a names array hand
   it to the caller. */
#ifndef QOR_OBJECTLIST_H
#define QOR_OBJECTLIST_H

#include "qor_attr.h"
#include "qor_types.h"

QOR_BEGIN_C

/* Undoable edits of the edit controller, published by the editing layer as
   the bindings of their names; without them the edits that need them do
   nothing (a patcher member is then set directly). */
typedef t_qor_err (*t_jpatchercontroller_setattr)(object *controller, long count, object **objects, symbol *name,
                                                  long inherit, long ac, atom *av);
typedef t_qor_err (*t_jpatchercontroller_dictionary_setattr)(object *controller, long count, object **objects,
                                                             t_dictionary *d);
typedef t_qor_err (*t_jpatchercontroller_setpatcherattr)(object *controller, symbol *name, long ac, atom *av);

/* --- Making and comparing --- */
/* A copy of the array; with none, count empty slots for the caller to fill. */
QOR_API t_objectlist *objectlist_new(long count, object **objects);
/* From object atoms; with asints set the atoms hold the pointers as integers. */
QOR_API t_objectlist *objectlist_new_fromatoms(long count, atom *av, long asints);
QOR_API void objectlist_free(t_objectlist *list);
/* The members as object atoms, newly allocated. */
QOR_API t_qor_err objectlist_toatoms(t_objectlist *list, long *ac, atom **av);
/* The objects the boxes hold (an interface box stands for itself). */
QOR_API t_objectlist *objectlist_fromboxobjectlist(t_objectlist *boxes);
QOR_API long objectlist_count(t_objectlist *list);
QOR_API object *objectlist_getfirst(t_objectlist *list);
QOR_API long objectlist_same(t_objectlist *a, t_objectlist *b);
QOR_API long objectlist_atom_sameobjects(t_objectlist *list, long count, atom *av);
/* Counts agree and every element is a member (order ignored). */
QOR_API long objectlist_matchlist(t_objectlist *list, long count, object **objects);
QOR_API long objectlist_matchatomlist(t_objectlist *list, long count, atom *av);
QOR_API long objectlist_contains(t_objectlist *list, object *o);
/* Removes the object's last occurrence; a non-member changes nothing. */
QOR_API void objectlist_remove(t_objectlist *list, object *o);
QOR_API long objectlist_sameclass(t_objectlist *list);
QOR_API symbol *objectlist_classname(t_objectlist *list);

/* --- Attribute questions --- */
QOR_API t_qor_err objectlist_getcommonboxattributes(t_objectlist *list, long flags, long *count, symbol ***names);
QOR_API t_qor_err objectlist_getallboxattributes(t_objectlist *list, long flags, long *count, symbol ***names);
QOR_API t_qor_err objectlist_getcommonobjattributes(t_objectlist *list, long flags, long *count, symbol ***names);
QOR_API object *objectlist_firstwithattr(t_objectlist *list, symbol *name, long flags);
QOR_API object *objectlist_firstwithstyleattr(t_objectlist *list, symbol *name);
QOR_API object *objectlist_firstwithmappedstyleattr(t_objectlist *list, symbol *name, symbol **mapped);
/* A new list of the members that qualify; null (not an empty list) for none. */
QOR_API t_qor_err objectlist_allwithattr(t_objectlist *list, symbol *name, long flags, t_objectlist **out);
QOR_API t_qor_err objectlist_allwithmappedattr(t_objectlist *list, symbol *name, long flags, t_objectlist **out);
QOR_API long objectlist_anyhasattr(t_objectlist *list, symbol *name, long flags);
QOR_API long objectlist_readonly(t_objectlist *list, symbol *name);
QOR_API long objectlist_allhavestyle(t_objectlist *list);
QOR_API long objectlist_anyhasstyle(t_objectlist *list);
QOR_API long objectlist_isstyleattr(t_objectlist *list, symbol *name);
QOR_API long objectlist_getinherited(t_objectlist *list, symbol *name);
QOR_API long objectlist_attr_style_isdefault(t_objectlist *list, symbol *name);

/* --- Changes --- */
QOR_API t_qor_err objectlist_attr_setvalueof(t_objectlist *list, symbol *name, long ac, atom *av);
QOR_API t_qor_err objectlist_setattr(t_objectlist *list, symbol *name, object *controller, long ac, atom *av);
QOR_API t_qor_err objectlist_setmappedattr(t_objectlist *list, symbol *stylename, object *controller, long ac,
                                           atom *av);
QOR_API t_qor_err objectlist_setinherited(t_objectlist *list, symbol *stylename, object *controller, long flag);
QOR_API object *objectlist_addattr(t_objectlist *list, symbol *name, symbol *type, long attrflags, long ac,
                                   atom *av);
QOR_API t_qor_err objectlist_deleteattr(t_objectlist *list, symbol *name);
QOR_API void objectlist_notify(t_objectlist *list, symbol *message, void *data);
QOR_API void objectlist_redraw(t_objectlist *list);
QOR_API void objectlist_attach(t_objectlist *list, object *client);
QOR_API void objectlist_detach(t_objectlist *list, object *client);

QOR_END_C

#endif

/* Colour attributes bound to named theme colours. A theme-capable colour
   attribute is, per object, either bound to a theme colour (it takes that
   colour's value and follows every change of it) or holds a colour of its
   own, the regular colour. A binding other than the class's default is saved
   with the object as the attribute's "expression" "themecolor.<id>". */
#ifndef QOR_DYNAMICCOLORS_H
#define QOR_DYNAMICCOLORS_H

#include "qor_types.h"

QOR_BEGIN_C

/* Makes a class's colour attribute (carrying "dynamiccolor_default", the
   default colour's name) theme-capable; flags 1: bound by default, 2: only
   inside the host. 0, or -1 without such an attribute or for an alias. */
QOR_API long class_attr_dynamiccolor_init(qorclass *c, symbol *attrname, long flags);
QOR_API long object_attr_dynamiccolor_supported(object *x, symbol *attrname);
QOR_API symbol *object_attr_dynamiccolor_getname(object *x, symbol *attrname);
QOR_API symbol *object_attr_dynamiccolor_gethumanname(object *x, symbol *attrname);
/* A label is stored as its colour's id; nothing is re-applied. */
QOR_API long object_attr_dynamiccolor_setname(object *x, symbol *attrname, symbol *name);
QOR_API long object_attr_dynamiccolor_geton(object *x, symbol *attrname);
QOR_API long object_attr_dynamiccolor_seton(object *x, symbol *attrname, long on);
/* The colour the attribute has while unbound: four float atoms. */
QOR_API long object_attr_dynamiccolor_getregular(object *x, symbol *attrname, long *argc, atom **argv);
QOR_API long object_attr_dynamiccolor_setregular(object *x, symbol *attrname, long argc, atom *argv);
QOR_API t_jrgba object_attr_dynamiccolor_getregularrgba(object *x, symbol *attrname);
QOR_API long object_attr_dynamiccolor_setregularrgba(object *x, symbol *attrname, const t_jrgba *c);
/* Bound: follows the colour from now on; unbound: takes the regular colour. */
QOR_API void object_attr_dynamiccolor_apply(object *x, symbol *attrname);
/* A colour attribute's value offered as a theme colour's name: 1 when it
   was taken (the attribute is now bound), else 0. */
QOR_API long object_attr_dynamiccolor_setsym_setup(object *x, symbol *attrname, long argc, atom *argv);
QOR_API long object_attr_dynamiccolor_equalsdefault(object *x, symbol *attrname);
/* What the inspector shows: an attribute that is not theme-capable gives its
   value; a capable one never bound gives its value's first four atoms and
   the symbol "dynamiccolor" (a fill: the symbol alone); otherwise 12 atoms:
   the regular colour (4), the colour's id, whether bound, the named colour's
   value (4; zeros when there is none), its label (its id when the label is
   empty; a null symbol when there is no such colour) and the gradient flag
   kept while a fill is bound (-1 when none). 0, or -4 without memory. */
QOR_API long object_attr_dynamiccolor_getatomsforinspector(object *x, symbol *attrname, long *argc, atom **argv);
QOR_API long object_attr_dynamiccolor_getdefaultatoms(object *x, symbol *attrname, long *argc, atom **argv);
QOR_API t_jrgba dynamiccolor_rgba_from_colorname(symbol *name);
QOR_API symbol *dynamiccolor_humanname_to_colorname(symbol *label);
QOR_API symbol *dynamiccolor_colorname_to_humanname(symbol *id);
/* Loading: the attribute's own attributes for the saved ones (before they
   are set), then the bindings checked against the saved colours. */
QOR_API void dynamiccolor_process_saved_attr_attributes(object *x, t_dictionary *saved);
QOR_API void object_dynamiccolor_postprocess(object *x, t_dictionary *d);

/* The menu of every labelled theme colour, by category: a header per
   category, then its labels with their colour icons. Ids count from 1, each
   category's header taking a number, ORed with idbits; the item of the
   current colour is checked (*checkedid its id without the bits, *checkedflag
   1; else -1 and 0). Null for a null context or when no colour has a label.
   essential: only the essential colours of the main categories. */
QOR_API struct _jpopupmenu *dynamiccolor_getmenu(object *context, symbol *current, int idbits, long *checkedid,
                                                 long *checkedflag, long essential);
/* The label of a chosen id of that menu (the empty symbol for none). */
QOR_API void dynamiccolor_handlemenu(void *unused, long id, symbol **label, long essential);

QOR_END_C

#endif

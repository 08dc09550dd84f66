/* Styles, inherited style attributes and fills.

   A style is a named bundle of appearance values. An object whose class
   declares style attributes takes each of them from the first holder that
   supplies it: the object itself when the attribute is set locally, its
   named style and that style's parents, its container (a box's patcher), and
   finally the global style, which supplies every style attribute.

   Attribute names are C strings in the class_attr_ functions and symbols in
   the object functions. Every chain of parents is cut after
   STYLE_CHAIN_LIMIT steps or when it comes back to a holder already passed;
   a cut chain supplies no value.

   A fill attribute holds a fill dictionary: "type" ("color", or a gradient
   for anything else), "color", "color1", "color2" (four floats each),
   "angle", "proportion", "autogradient" and optionally "pt1", "pt2". */
#ifndef QOR_STYLES_H
#define QOR_STYLES_H

#include "qor_types.h"

QOR_BEGIN_C

#define STYLE_CHAIN_LIMIT 64

/* A fill read from a fill dictionary. */
typedef struct _fillspec {
    char gradient;     /* "type" is not "color" */
    char haspoints;    /* the end points came from "pt1" and "pt2" */
    double pt1x, pt1y, pt2x, pt2y;
    double angle;      /* degrees */
    double proportion;
    t_jrgba color1, color2, color;
    double autogradient;
} t_fillspec;

/* --- Start-up, records and tables ------------------------------------------ */

QOR_API void style_initclass(void);
QOR_API object *style_new(symbol *name);
QOR_API void style_free(object *style);
QOR_API object *style_getglobal(void);
/* A style is found in the context's table (a patcher-scoped key), else by
   its plain name among the factory styles; null when none. */
QOR_API object *style_lookup(object *context, symbol *name);
QOR_API object *style_context(object *x);
QOR_API symbol *style_hash(object *context, symbol *name);
QOR_API t_hashtab *style_gethashtab(object *patcher, long create);
QOR_API t_hashtab *style_getfactorytab(long hidden);

/* The members of a style. */
QOR_API symbol *style_getname(object *style);
QOR_API symbol *style_getparentname(object *style);
QOR_API void style_setparentname(object *style, symbol *parent);
QOR_API long style_getmulti(object *style);
QOR_API void style_setmulti(object *style, long multi);
QOR_API t_dictionary *style_getvalues(object *style);
QOR_API char style_getmark(object *style);
QOR_API void style_setmark(object *style, char mark);

QOR_API void style_setvalueof(object *style, symbol *attrname, symbol *classname, long ac, atom *av);
QOR_API long style_getvalueof(object *style, symbol *attrname, symbol *ownname, symbol *classname, long *ac,
                              atom **av, object *x);
QOR_API long style_object_attr_containsvalue(object *holder, object *x, symbol *attrname);

/* The accessors of every style attribute. */
QOR_API t_qor_err object_style_getter(object *x, object *attr, long *ac, atom **av);
QOR_API t_qor_err object_style_setter(object *x, object *attr, long ac, atom *av);
QOR_API t_qor_err object_attr_invoke_setter(object *x, object *attr, long ac, atom *av, long usedefault);

/* Local and inherited. Bit 0 of an attribute's flags: set locally. */
QOR_API long inheritab_getflags(object *x, symbol *attrname);
QOR_API void inheritab_setflag(object *x, symbol *attrname, long bits, long set, long notify);
QOR_API long object_attr_getinherited(object *x, symbol *attrname);
QOR_API void object_attr_setinherited(object *x, symbol *attrname, long inherited, long touch);
QOR_API long object_attr_allinherited(object *x);

/* The global style. */
QOR_API void style_resetdefault(void);
QOR_API void style_setdefaultvalue(symbol *attrname, long ac, atom *av);
QOR_API void style_defaultcolors_appendtodictionary(t_dictionary *d);
QOR_API void style_defaultcolors_fromdictionary(t_dictionary *d);
/* The default colour table: its count, and row i's name, label and
   built-in colour (0 for a row out of range). */
QOR_API long style_defaultcolor_count(void);
QOR_API long style_defaultcolor_row(long i, symbol **name, const char **label, t_jrgba *color);

/* --- Style attributes on classes -------------------------------------------- */

QOR_API void class_attr_setstyle(qorclass *c, const char *attrname);
QOR_API void class_attr_stylemap(qorclass *c, const char *attrname, const char *stylename);
QOR_API void class_attr_style_alias(qorclass *c, const char *stylename, const char *aliasname, long legacy);
QOR_API void class_addstyleattr(qorclass *c);
QOR_API void style_override_custom_accessor(qorclass *c, const char *attrname, const char *which);
QOR_API symbol *object_attr_attrname_forstylemap(object *x, symbol *stylename);
QOR_API symbol *object_attr_stylemapname(object *x, symbol *attrname);
QOR_API void object_style_init(object *x);
QOR_API long object_hasstyle(object *x);
QOR_API long object_attr_isstyleattr(object *x, symbol *attrname);
QOR_API long attribute_isstyleattr(object *attr);
QOR_API long object_attr_style_isdefault(object *x, symbol *attrname);
QOR_API long object_style_identical(long count, object **objects);
QOR_API void object_updateinherited_forstyle(object *x);
QOR_API void object_attr_style_process(object *x, t_dictionary *d);
QOR_API t_qor_err object_style_attr_setnamedstyle(object *x, object *attr, long ac, atom *av);
QOR_API t_qor_err object_style_attr_getnamedstyle(object *x, object *attr, long *ac, atom **av);
QOR_API t_qor_err object_style_attr_getparentstyle(object *x, object *attr, long *ac, atom **av);
/* The holder that supplies attrname to x and the next holder of x's chain. */
QOR_API object *object_style_attrlookup(object *x, symbol *attrname);
QOR_API long object_style_getparent(object *x, object *resolving, object **next);
QOR_API void style_dump(object *x);
QOR_API void box_dumpstyle(object *x);
QOR_API void style_dumpcolors(object *box, symbol *filename);

/* --- Defining, storing and saving styles ------------------------------------ */

QOR_API object *style_define(long count, object **objects, symbol *name);
QOR_API void style_copy(object *context, object *source, object *destination);
QOR_API long style_mergevalue(object *source, object *destination, symbol *attrname, symbol *classname);
QOR_API void style_store(object *context, symbol *name, object *style);
QOR_API void style_remove(object *context, symbol *name, long deletefile);
QOR_API symbol *style_makeuniquename(object *x, long multi);
QOR_API void style_getnames(object *x, long *count, symbol ***names);
QOR_API void style_getfactorynames(long *count, symbol ***names);
QOR_API t_path style_getlibrarypath(void);
QOR_API t_path style_prefslibrarypath(void);
/* 1 when a style name may name a file: not empty, no "/", "\", ".." or
   control characters. */
QOR_API long style_name_isfilesafe(symbol *name);
QOR_API void style_appendtodictionary(object *style, t_dictionary *d);
QOR_API object *style_fromdictionary(t_dictionary *d);
QOR_API long style_equal(object *a, object *b);
QOR_API long style_color_equal(const atom *a, const atom *b);

/* --- Fills ------------------------------------------------------------------ */

QOR_API void class_attr_setfill(qorclass *c, const char *attrname, long flags);
QOR_API long object_attr_getfill(object *x, symbol *attrname);
QOR_API void fillspec_fromdictionary(t_dictionary *d, t_fillspec *spec);
QOR_API void fillspec_setdictionary(const t_fillspec *spec, t_dictionary *d);
QOR_API double fillspec_anglefrompoints(double *angle, double x1, double y1, double x2, double y2);
QOR_API void fillspec_pointsfromangle(double *pt1, double *pt2, double angle);
QOR_API long object_attr_getfillspec(object *x, symbol *attrname, t_fillspec *spec);
QOR_API void object_attr_getfillcolor_atposition(object *x, symbol *attrname, t_jrgba *color, double position);
QOR_API void object_style_fill_setvalueof(object *x, symbol *attrname, long ac, atom *av);
QOR_API long object_style_fill_getvalueof(object *x, symbol *attrname, long *ac, atom **av);
QOR_API void object_style_setfillcoloronly(object *x, symbol *attrname, long ac, atom *av);
QOR_API void object_style_setfillattribute(object *x, symbol *attrname, symbol *key, long ac, atom *av);
QOR_API t_qor_err fill_dictattr_getter(object *x, object *attr, long *ac, atom **av);
QOR_API t_qor_err fill_dictattr_setter(object *x, object *attr, long ac, atom *av);
QOR_API t_qor_err object_attr_getfilldictionary(object *x, object *attr, long *ac, atom **av);
QOR_API t_qor_err object_attr_setfilldictionary(object *x, object *attr, long ac, atom *av);
QOR_API t_qor_err fill_attr_getbgcolor(object *x, object *attr, long *ac, atom **av);
QOR_API t_qor_err fill_attr_setbgcolor(object *x, object *attr, long ac, atom *av);
QOR_API void fill_jsave(object *x, t_dictionary *d);
QOR_API void fill_appendtodictionary(t_dictionary *fill, symbol *attrname, t_dictionary *d);
QOR_API void fill_fromdictionary(object *x, symbol *attrname, t_dictionary *d, long legacytest);
QOR_API long fill_isqor7default(t_dictionary *d);
/* A copy of the built-in starting fill. */
QOR_API t_dictionary *fill_defaultgradient(void);

/* --- Patchers ---------------------------------------------------------------- */

QOR_API void jpatcher_initstyle(object *patcher);
QOR_API object *jpatcher_style_attrlookup(object *patcher, symbol *attrname);
QOR_API long jpatcher_style_getparent(object *patcher, object *resolving, object **next);

/* The style menu of an object's "style" cell: "No Style" (id 1), then the
   local styles (2000 + i), library styles (4000 + i) and factory styles
   (6000 + i) under their headers, each ORed with idbits; *checkedpos is the
   position of the checked item (counting separators and headers; -1 when
   none) and *checkedsection its section. Null for a null context; the
   caller destroys the menu. */
QOR_API struct _jpopupmenu *style_getmenu(object *context, symbol *current, long idbits, long *checkedpos,
                                          long *checkedsection);
/* The style name of a chosen id (a library style is first merged into the
   context's patcher); null for none. */
QOR_API void style_handlemenu(object *context, long id, symbol **result);

QOR_END_C

#endif

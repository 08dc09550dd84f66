/* Colour records, named theme colours, the legacy box palette and the
   legacy font numbers.

   A colour record is four doubles (red, green, blue, alpha), normally 0..1;
   nothing here clamps them. A named theme colour has an id (its key), a
   colour and an off colour, flags (bit 0: no off colour of its own), and
   optional label, category and visibility texts. A change of a named
   colour is announced with "color_modified" (the id as data) from the id
   table, the object bound to "jcolor_id2color". */
#ifndef QOR_COLORS_H
#define QOR_COLORS_H

#include "qor_types.h"

QOR_BEGIN_C

/* --- Colour records --------------------------------------------------------- */

QOR_API void jrgba_set(t_jrgba *c, double r, double g, double b, double a);
/* Nothing when either pointer is null. */
QOR_API void jrgba_copy(t_jrgba *dst, const t_jrgba *src);
/* 1 when both exist and all four components are equal (a NaN never is). */
QOR_API long jrgba_compare(const t_jrgba *a, const t_jrgba *b);
/* Four float atoms red, green, blue, alpha. */
QOR_API void jrgba_to_atoms(const t_jrgba *c, atom *atoms);
QOR_API void jrgbatoatoms(const t_jrgba *c, atom *atoms);
/* Fewer than 3 atoms: -1, c untouched; 3: alpha 1; 4 or more: the first
   four. Integers are converted, not scaled. */
QOR_API long atoms_to_jrgba(long argc, const atom *argv, t_jrgba *c);
/* Needs 4 atoms (-1 and c untouched otherwise). */
QOR_API long jrgba_attr_set(t_jrgba *c, long argc, const atom *argv);

/* --- Named theme colours ---------------------------------------------------- */

typedef struct _jcolor {
    object ob;
    symbol *id;
    t_jrgba oncolor;
    t_jrgba offcolor;
    long flags;             /* bit 0: no off colour of its own */
    const char *label;      /* interned texts, or null */
    const char *category;
    const char *visibility;
} t_jcolor;

enum { JCOLOR_FLAG_NO_OFFCOLOR = 1 };

/* Start-up: the colour class with its tables, and the listener class. A
   second call does nothing. */
QOR_API void jcolor_initclass(void);
QOR_API void jcolorlistener_initclass(void);

/* Makes (or replaces) the colour under id; no notification. The category
   "Qor Window" is kept as "Qor Console", "Tarv" as "Tarv Theme Colors". */
QOR_API t_jcolor *jcolor_new(symbol *id, const t_jrgba *oncolor, const t_jrgba *offcolor, long flags,
                             const char *label, const char *category, const char *visibility);
/* The same, then "color_modified" for id. */
QOR_API t_jcolor *jcolor_newnotify(symbol *id, const t_jrgba *oncolor, const t_jrgba *offcolor, long flags,
                                   const char *label, const char *category, const char *visibility);
QOR_API t_jcolor *jcolor_lookup(symbol *id);
QOR_API t_jcolor *jcolor_lookup_label(symbol *label);
/* -1 (outputs untouched) for an unknown id; off is filled only when the
   colour has an off colour of its own. */
QOR_API long jcolor_getcolor(symbol *id, t_jrgba *on, t_jrgba *off);
/* -1 for an unknown id; else sets what is given and notifies. */
QOR_API long jcolor_setcolor(symbol *id, const t_jrgba *on, const t_jrgba *off);
/* Every id, in a new block the caller frees with sysmem_freeptr. */
QOR_API void jcolor_getnames(long *count, symbol ***ids);
/* The owner's attribute follows the colour from now on (set at once; to
   0 0 0 0 while no colour has that id). */
QOR_API void jcolor_linkcolor(object *owner, symbol *id, symbol *attrname);
QOR_API void jcolor_linkcolor_fromdynamic(object *owner, symbol *id, symbol *attrname);
QOR_API void jcolor_unlinkcolor_fromdynamic(object *owner, symbol *id, symbol *attrname);
/* One entry of a colour or theme file; replace non-zero for the colour
   file (a new record), 0 for a theme (only the colours of a known id). */
QOR_API void jcolor_fromdictionary(t_dictionary *d, long replace);

/* The theme and syntax colour set lists. */
QOR_API void jcolor_theme_add(symbol *name, t_path path, symbol *filename);
QOR_API void jcolor_syntaxcolorset_add(symbol *name, t_path path, symbol *filename);
/* Names joined by spaces in a new block (sysmem_freeptr), null for none. */
QOR_API void jcolor_theme_getenumstring(char **text);
QOR_API void jcolor_syntaxcolorset_getenumstring(char **text);
/* The index of the first theme of that name (its file name in *filename
   when given), or -1. */
QOR_API long jcolor_getnamedtheme(symbol *name, symbol **filename);
QOR_API long jcolor_comparethemename(symbol *a, symbol *b);

/* Category -> (label -> id) of the listed colours, sorted, with
   "Qor Theme Colors" last; null when there are no colours. */
QOR_API t_dictionary *jcolor_get_categorized_labels(long essential_only);

/* The themecolor box. */
QOR_API void themecolor_initclass(void);

/* --- The legacy box palette ---------------------------------------------- */

/* Three 16-bit components. */
typedef struct _boxcolor16 { unsigned short red, green, blue; } t_boxcolor16;

/* Entry index (0-15) of the box palette; posts an internal-error report.
   Other indices leave the output alone. */
QOR_API void box_getcolor(void *context, short index, t_boxcolor16 *color);
/* Entry of the fixed legacy palette; other indices leave the output. */
QOR_API void palette_getcolor(void *context, short index, t_boxcolor16 *color);
/* The first exactly equal entry, or -1. */
QOR_API short boxcolor_rgb2index(const t_boxcolor16 *color);

/* --- Legacy font numbers and text encodings -------------------------------- */

/* The font name of a legacy number; "Arial" when there is none. */
QOR_API symbol *fontinfo_getname(long number);
/* The number of a name (any case), or -1. */
QOR_API long fontinfo_getnumber(const char *name);
/* The size scaled by the import font scale. */
QOR_API double fontinfo_getsize(double size);
QOR_API long fontinfo_getencoding(void);
QOR_API long fontinfo_prefcheckencoding(void);
/* Text in a legacy encoding (0 Mac Roman, see the encoding table) as a new
   zero-terminated UTF-8 text (sysmem_freeptr); 0, or an error (posted)
   with *out null. */
QOR_API long fontinfo_convert(object *x, const char *text, long length, long encoding, char **out);
/* Re-reads a handle's UTF-8 text as bytes of the given encoding; unchanged
   on failure. */
QOR_API long fontinfo_reconverthandle(object *x, t_handle text, long encoding);

QOR_END_C

#endif
